// The run's output state.
#include "machine/output.h"

namespace vesk {

namespace {
OutputState gOutput;
}

OutputState& Output() { return gOutput; }

void OutputState::Reset() {
  CloseOutputFile();
  written.clear();
}

void CloseOutputFile() {
  OutputState& out = Output();
  if (!out.file) return;
  std::fclose(out.file);
  out.file = nullptr;
}

}  // namespace vesk
