// The two passes of a compile: the program pass and the goal pass over the current
// lexer input, each started with its error-list header.
#pragma once

namespace vesk {

// Program pass over the current lexer input. 0 on success, 1 when errors were found.
int CompileProgram();
// Goal pass over the current lexer input. 0 on success, 2 when it failed or found no goal.
int CompileGoal();

}  // namespace vesk
