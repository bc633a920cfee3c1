// What the window and vesk-run do alike after a step of Run: the end texts, the overflow
// and illegal-code texts, and a solution's record (its text, with the map, its CSV record,
// and the output the step wrote), as the Result view keeps it and the result file receives
// it.
#pragma once
#include <cstdint>
#include <string>

#include "workbench/solution_text.h"

namespace vesk {

constexpr const char* kNoSolutionText = "\r\n\r\n    **** No Solution ****";
constexpr const char* kAbortedText = "\r\n\r\n    **** Aborted ****";
constexpr const char* kNoOtherSolution = "No other Solution";
constexpr const char* kMainOverflowText = "Main stack overflow";
constexpr const char* kDataOverflowText = "Data stack overflow";
constexpr const char* kIllegalNegativeCode = "Run - Illegal return code of function";
constexpr const char* kIllegalCode = "Run - illegal return code of function";

// One solution as the result history keeps it.
struct SolutionRecord {
  std::string text;    // the solution text, the map of alternatives added when asked for
  std::string output;  // what the goal wrote during the step (CR LF), "" for nothing
  std::string csv;     // its CSV record (workbench/csv.h)
};

// The record of solution n just returned by Run: its text (with the map when withMap),
// its CSV record, and the output written since earlierOutput was taken (earlierOutput first: the
// output of trace pauses before it). Empties the machine's written-output text.
SolutionRecord TakeSolution(uint32_t n, const SolutionTimes& times, bool withMap,
                            const std::string& earlierOutput = "");

// What the result file receives for a solution, CR LF still in it: the text, then, when
// the step wrote output, a line end, the output and a line end.
std::string ResultFileText(const SolutionRecord& solution);

}  // namespace vesk
