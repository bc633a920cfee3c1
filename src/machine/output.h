// What a run writes: the written-output text of the current step and the output file of
// open, write and close.
#pragma once
#include <cstdio>
#include <string>

namespace vesk {

struct OutputState {
  std::string written;        // written since the host last took it (CR LF line ends)
  std::FILE* file = nullptr;  // the file opened by open, if any
  void Reset();
};

OutputState& Output();

// Closes and forgets the output file, if one is open; what was written to it is kept.
void CloseOutputFile();

}  // namespace vesk
