// Run: the resumable entry of the abstract machine. It runs the goal until there is a
// solution, a trace page, an input request, the end of the search, an abort or an
// overflow, returns a RunResult and keeps a resume label for its next call.
#pragma once
#include <cstdint>

#include "machine/state.h"

namespace vesk {

// Runs one step of the current run from the resume label: 0 starts a new run (the goal must
// be compiled and linked), -1 backtracks for the next solution, 777 and 888 go on after an
// input answer, any pause label goes on after its trace line. Returns a RunResult; a label
// that names no point ends the process with "Run - Illegal label".
int32_t Run();

// Prepares a new run: the run phase, resume label 0, no abort, no failed input.
void StartRun();
// True when the main stack holds anything above StackBottom (the last solution was not
// known to be the last).
bool ChoicesLeft();
// Asks a running or paused run to stop at its next candidate attempt or backtracking step;
// safe from any thread.
void RequestAbort();

}  // namespace vesk
