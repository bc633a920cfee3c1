// vesk-run: compiles a program and its goal from files as the window would, and prints
// what the window would show.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run_goal.h"
#include "workbench/compile_sequence.h"

namespace vesk::cli {

// The whole run of vesk-run over the arguments after the program name, writing to out
// and err; returns the process's exit code (see exit_codes.h).
int RunVeskRun(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// One compile of the request's files and, unless -c, one run: what RunVeskRun does
// without --watch. includes, when given, receives the paths of the include files that
// the program pass read (also when the compile failed after them); more, when given, is
// asked after each solution (see RunCompiledGoal).
int CompileAndRun(const RunRequest& request, std::FILE* out, std::FILE* err,
                  std::vector<std::string>* includes = nullptr, const MoreSolutions& more = {});

// Sets the process-wide options from the request.
void ApplyOptions(const RunRequest& request);

// Fills the session with the stored copies of the request's program and goal and the
// program's directory. Returns 0, or the exit code after writing the reason to err.
int LoadSession(const RunRequest& request, CompileSession& session, std::FILE* err);

}  // namespace vesk::cli
