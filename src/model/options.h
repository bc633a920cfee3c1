// The options that the compiler and the machine read (the workbench's Options view
// and vesk-run's command line both set them).
#pragma once
#include <cstdint>

namespace vesk {

struct Options {
  bool mainChecked = false;  // Main stack size check box and value (units of 0x20000 bytes)
  uint32_t mainSize = 0;
  bool dataChecked = false;  // Data stack size check box and value (units of 0x40000 bytes)
  uint32_t dataSize = 0;
  bool listInternalCode = false;
  bool extendedList = false;
  bool trace = false;
  bool builtinTrace = false;
  bool stacks = false;
  bool ds = false;  // DS option: print the chain of cell addresses before variables
  bool mapPlus = false;
  bool displayTime = false;
};

Options& CurrentOptions();

}  // namespace vesk
