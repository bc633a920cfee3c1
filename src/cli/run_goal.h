// vesk-run's side of a run: it calls Run step after step as the window does, prints each
// solution as the result file receives it (or as a CSV record), and ends with the
// window's end text.
#pragma once
#include <cstdio>
#include <functional>

#include "cli/command_line.h"

namespace vesk::cli {

// Asked after a solution that leaves choices (within -n): true goes on to the next one. A
// run that asks takes a second Ctrl-C as an abort too, instead of ending the process.
using MoreSolutions = std::function<bool()>;

// Runs the compiled goal to the end of the request (all solutions, or -n of them, or as
// long as more, when given, says so), writing solutions and end texts to out and messages
// to err. Returns the exit code: 0 at least one solution, 1 none, 4 stack overflow, 5
// aborted (Ctrl-C).
int RunCompiledGoal(const RunRequest& request, std::FILE* out, std::FILE* err,
                    const MoreSolutions& more = {});

// True when Ctrl-C stopped a run since the last call.
bool TakeInterrupt();

// A Ctrl-C that came before the run began (the toplevel's handler calls it during a goal's
// compile): the next run is aborted at once, and TakeInterrupt says so. Safe in a handler.
void InterruptComingRun();

}  // namespace vesk::cli
