// The workbench's state, in one struct: what the window shows, the run in progress, the
// histories, the two texts and the settings. Readable by tests; written only by the
// workbench.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "workbench/compile_sequence.h"
#include "workbench/config.h"
#include "workbench/run_step.h"
#include "workbench/workbench.h"

namespace vesk::wb {

enum class RunState : uint8_t { Idle, TraceStepping, SolutionStepping, Ended };

constexpr uint32_t kResultRing = 100;  // solutions kept for browsing
constexpr uint32_t kTraceRing = 10;    // trace pages kept for browsing

// One of the two texts: the program or the goal.
struct TextState {
  std::string name;          // the name Save uses; "*.vkp" / "*.vkg" while none is chosen
  bool chosen = false;       // the name was chosen, loaded or derived
  bool saved = true;         // no edit since New, Load or Save
  bool heldOutside = false;  // too long for its editor: the stored copy is the text
  std::string fileOf;        // the file the text was loaded from or last saved to
  bool SaveEnabled() const { return chosen && !heldOutside; }
};

struct Workbench::State {
  View view = View::Source;
  RunState run = RunState::Idle;
  bool running = false;          // a run is in progress (from Run to its end)
  bool stepRunning = false;      // a step runs on the worker
  bool inputPending = false;     // the goal's input waits for the input line
  bool closing = false;          // Quit waits for the step to end: OnRunStep starts nothing
  bool hiddenAfterLast = false;  // Options, Help and "C" stay hidden after a last solution
  bool optionsFilled = false;    // the Options view was entered once
  int lastEditor = 0;            // 1001 or 1002, 0 for none
  TextState program, goal;
  CompileSession session;
  Settings settings;
  std::string configPath;  // where VESK.cfg is read and written
  // ---- the run ----
  uint32_t found = 0;                               // solutions found in this run
  uint32_t target = 1;                              // the solution count at which the run pauses
  uint32_t shown = 0;                               // the solution shown in the Result view
  std::array<SolutionRecord, kResultRing> results;  // slot = solution number mod 100
  std::string csvHeader;                            // the run's goal variables, for Export
  std::string exportPath;                           // the file Export wrote last
  uint32_t pages = 0;                               // trace pages of this run
  uint32_t pageShown = 0;                           // the page shown in the Trace view
  std::array<std::string, kTraceRing> pageRing;     // slot = page number mod 10
  bool solutionEntries = false;                     // the Next list holds the solution entries
  bool traceEntries = false;                        // … the trace entries
  int traceSelection = 0;                           // the stored selection of the Next Trace list
  std::FILE* resultFile = nullptr;
  bool resultFileTried = false;
  std::FILE* traceFile = nullptr;
  uint64_t stepMs = 0;   // the last step's time (written by the worker before 1124)
  uint64_t totalMs = 0;  // the run's total
  std::thread::id windowThread;
};

}  // namespace vesk::wb
