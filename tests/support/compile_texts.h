// Program and goal texts compiled the way loading stores them.
#pragma once
#include <string>

#include "workbench/compile_sequence.h"

namespace vesk::test {

// text with every LF turned into CR LF, as loading stores a file's lines.
std::string WithCrLf(const std::string& text);

// Runs the compile sequence over program and goal (LF line ends, stored as CR LF).
CompileOutcome CompileTexts(const std::string& program, const std::string& goal);

}  // namespace vesk::test
