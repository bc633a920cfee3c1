// Fuzz target: compile and run. The input is a program text, a NUL byte, a goal text, a
// NUL byte and the answers to input (one a line). The run's options (the traces, the map
// of alternatives) come from a hash of the input; the stacks are small, and a budget of
// abort polls and of solutions ends every run: written output is bounded by the machine,
// trace pages are taken and dropped as they come, output files go to the null device.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_common.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/run.h"
#include "machine/trace.h"
#include "model/options.h"
#include "model/phase.h"
#include "workbench/solution_text.h"

using namespace vesk;

namespace {

constexpr uint32_t kTracePageLines = 100;
constexpr uint32_t kMaxSolutions = 16;
// Candidate attempts and backtracking steps of one run. Between two polls a run may leave
// as many rules as the main stack holds frames, so the budget is kept small; a traced run
// writes a line for nearly every step and gets fewer.
constexpr uint64_t kPollBudget = 10000;
constexpr uint64_t kTracedPollBudget = 2000;

void SetOptions(uint32_t hash) {
  Options& o = CurrentOptions();
  o = Options{};
  o.mainChecked = o.dataChecked = true;
  o.mainSize = 1;  // 128 KiB of main stack, 256 KiB of data area (directives may differ)
  o.dataSize = 1;
  o.trace = (hash & 7) == 0;
  o.builtinTrace = (hash >> 3 & 7) == 0;
  o.stacks = hash >> 6 & 1;
  o.ds = hash >> 7 & 1;
  o.mapPlus = hash >> 8 & 1;
  o.displayTime = false;
}

// Takes the solution as vesk-run does (its text, the map), so that their builders run on
// every solution's bindings.
void TakeSolution(uint32_t n) {
  std::string text = SolutionText(n, ChoicesLeft(), SolutionTimes{});
  if (CurrentOptions().mapPlus) text += MapText();
  Output().written.clear();
}

void RunGoal(std::string_view answers) {
  const Options& o = CurrentOptions();
  SetPhase('R');
  StartRun();
  StartTrace(o.trace, kTracePageLines);
  Machine().pollBudget = o.trace || o.builtinTrace ? kTracedPollBudget : kPollBudget;
  uint32_t solutions = 0;
  for (bool running = true; running;) {
    int32_t code = Run();
    Trace().page.clear();
    switch (code) {
      case kRunSolution:
        if (!solutions) fuzz::CountOutcome("solution");
        TakeSolution(++solutions);
        running = solutions < kMaxSolutions && ChoicesLeft();
        break;
      case kRunTracePause:
        NextTrace(static_cast<int32_t>(kTracePageLines));
        break;
      case kRunInput: {
        Output().written.clear();
        if (answers.empty()) {
          FailInput(Machine());
          break;
        }
        size_t end = answers.find('\n');
        AnswerInput(Machine(), answers.substr(0, end));
        answers = end == std::string_view::npos ? std::string_view() : answers.substr(end + 1);
        break;
      }
      case kRunNoMore:
        fuzz::CountOutcome("no-more");
        running = false;
        break;
      case kRunAborted:
        fuzz::CountOutcome("budget-spent");
        running = false;
        break;
      case kRunMainOverflow:
      case kRunDataOverflow:
        fuzz::CountOutcome("overflow");
        running = false;
        break;
      default:
        std::fprintf(stderr, "== Run returned the unknown result %d\n", code);
        std::abort();
    }
  }
  CloseOutputFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUpProcess();
  std::vector<std::string_view> parts = fuzz::SplitInput(data, size, 3);
  if (parts.size() < 2) return 0;  // no goal: nothing to run
  SetOptions(fuzz::InputHash(data, size));
  try {
    if (fuzz::CompileInput(parts[0], parts[1]) == CompileOutcome::Compiled)
      RunGoal(parts.size() > 2 ? parts[2] : std::string_view());
    else
      fuzz::CountOutcome("not-compiled");
  } catch (const fuzz::OutOfMemoryStop&) {
    fuzz::CountOutOfMemory();
  }
  return 0;
}
