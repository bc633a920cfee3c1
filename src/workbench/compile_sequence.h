// The compile sequence: the window's Compile command without a window, shared by the
// window's Compile and Run commands and by vesk-run.
#pragma once
#include <string>
#include <vector>

#include "frontend/directives.h"

namespace vesk {

// The texts and change marks of one workbench (or one vesk-run invocation).
struct CompileSession {
  std::string programText;  // stored copies, CR LF line ends
  std::string goalText;
  std::string programDir;  // include files named relative to it ("" = current directory)
  bool programChanged = true;
  bool goalChanged = true;
  bool goalPresent = true;  // the goal was edited or loaded, or its last pass found a formula
  bool needsLink = false;
  bool recompiled = false;  // the last compile sequence ran the passes (not only the link)
  std::vector<IncludeRecord> includes;
};

enum class CompileOutcome {
  Compiled,       // compiled and linked (or nothing needed recompiling)
  GoalErrors,     // the goal pass reported errors: show the error list
  NoGoal,         // the goal text holds no goal formula (the program was still compiled)
  ProgramErrors,  // the program pass reported errors
  LinkErrors,     // linking reported errors
};

// The compile sequence: recompiles when a text changed or an include file changed on
// disk, then links. The error list (Compile().errorList) holds the errors on failure.
CompileOutcome RunCompileSequence(CompileSession& session);

}  // namespace vesk
