// The exit codes of vesk-run, with the texts that --help shows for them.
#pragma once

#include <csignal>

#include "model/toolkit.h"

namespace vesk::cli {

constexpr int kExitSolution = 0;  // at least one solution, or a clean compile with -c
constexpr int kExitNoSolution = 1;
constexpr int kExitCompileFailed = 2;  // compile errors, or the goal holds no goal formula
constexpr int kExitStackOverflow = 4;
constexpr int kExitAborted = 5;
constexpr int kExitUsage = 64;
constexpr int kExitCannotRead = 66;
constexpr int kExitCannotWrite = 74;  // a file or standard output did not take what was written
// Standard output was a pipe whose reader is gone: the process ends by SIGPIPE, quietly,
// as the status a shell then sees says.
constexpr int kExitPipeClosed = 128 + SIGPIPE;

struct ExitCodeInfo {
  int code;
  const char* meaning;
};

// The one table of exit codes (the internal stops come from the toolkit).
constexpr ExitCodeInfo kExitCodes[] = {
    {kExitSolution, "at least one solution (or a clean compile with -c)"},
    {kExitNoSolution, "no solution"},
    {kExitCompileFailed, "the compile failed, or the goal text holds no goal"},
    {kExitOutOfMemory, "out of memory"},
    {kExitStackOverflow, "main or data stack overflow"},
    {kExitAborted, "aborted"},
    {kExitUsage, "wrong usage"},
    {kExitCannotRead, "a file that cannot be read"},
    {kExitCannotWrite,
     "a result, trace or output file, or standard output, could\n"
     "not be written (after the run, whatever it found); a\n"
     "closed pipe ends the process quietly by SIGPIPE instead"},
    {kExitInternalFailure, "internal failure"},
};

}  // namespace vesk::cli
