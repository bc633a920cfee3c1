// vesk-run --watch: compiles and runs again whenever the program, the goal or an include
// file changes.
#pragma once
#include <cstdio>

#include "cli/command_line.h"

namespace vesk::cli {

// Runs the request (as CompileAndRun), then waits for a change of one of its files and runs
// it again, until Ctrl-C. A change during a run aborts it; a terminal on out is cleared
// before each run. Returns the exit code of the last run (5 when Ctrl-C aborted it), or 66
// when the files cannot be watched.
int WatchAndRun(const RunRequest& request, std::FILE* out, std::FILE* err);

}  // namespace vesk::cli
