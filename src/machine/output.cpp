// The run's output state.
#include "machine/output.h"

namespace vesk {

namespace {
OutputState gOutput;
}

OutputState& Output() { return gOutput; }

void OutputState::Reset() {
  // Closing comes first because it can set failedFile, which is cleared below; messageTitle and
  // discardFiles keep their values.
  CloseOutputFile();
  written.clear();
  message.clear();
  failedFile.clear();
  messagesEnabled = true;
}

bool OpenOutputFile(const char* name) {
  CloseOutputFile();
  if (!*name) return false;
  // Without the cast, bytes from 128 up would be negative where char is signed, and refused.
  for (const char* p = name; *p; ++p)
    if (static_cast<unsigned char>(*p) < 32) return false;
  OutputState& out = Output();
  std::FILE* file = std::fopen(out.discardFiles ? "/dev/null" : name, "w");
  if (!file) return false;
  out.file = file;
  out.fileName = name;
  return true;
}

void CloseOutputFile() {
  OutputState& out = Output();
  if (!out.file) return;
  bool failed = std::ferror(out.file) != 0;
  // Flushing buffered text can fail only here, so fclose runs even after an earlier error.
  failed |= std::fclose(out.file) != 0;
  if (failed && out.failedFile.empty()) out.failedFile = out.fileName;
  out.file = nullptr;
  out.fileName.clear();
}

void StartRunOutput() {
  OutputState& out = Output();
  out.messagesEnabled = true;
  // Init closes the old file first, so its failure is dropped here too.
  out.failedFile.clear();
}

}  // namespace vesk
