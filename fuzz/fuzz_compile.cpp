// Fuzz target: the compile sequence (goal pass, program pass, linking) on a program text
// and a goal text, the input's parts before and after its first NUL byte; a compiled
// program is also listed, as vesk-run --listing (or --extended) lists it, with its
// warnings text.
#include <cstddef>
#include <cstdint>

#include "backend/listing.h"
#include "backend/warnings.h"
#include "fuzz_common.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUpProcess();
  std::vector<std::string_view> parts = fuzz::SplitInput(data, size, 2);
  bool extended = fuzz::InputHash(data, size) & 1;
  try {
    CompileOutcome outcome = fuzz::CompileInput(parts[0], parts.size() > 1 ? parts[1] : "");
    fuzz::CountOutcome(outcome == CompileOutcome::Compiled ? "compiled" : "not-compiled");
    if (outcome == CompileOutcome::Compiled) {
      std::string listing = ListProgram(extended);
      std::string warnings = WarningsText();
    }
  } catch (const fuzz::OutOfMemoryStop&) {
    fuzz::CountOutOfMemory();
  }
  return 0;
}
