// The run: Compile and Run, the steps of the machine on the worker and what the window
// does with each result code, Next and its lists, Abort, the input line, the result and
// trace rings and browsing them, the result and trace files, and Export.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "workbench/run_step.h"

namespace vesk::wb {

struct WorkbenchParts;

enum class RunState : uint8_t { Idle, TraceStepping, SolutionStepping, Ended };

constexpr uint32_t kResultRing = 100;  // solutions kept for browsing
constexpr uint32_t kTraceRing = 10;    // trace pages kept for browsing

struct SteppingState {
  RunState run = RunState::Idle;
  bool running = false;          // a run is in progress (from Run to its end)
  bool stepRunning = false;      // a step runs on the worker
  bool inputPending = false;     // the goal's input waits for the input line
  bool closing = false;          // Quit waits for the step to end: OnRunStep starts nothing
  bool hiddenAfterLast = false;  // Options, Help and "C" stay hidden after a last solution
  uint32_t found = 0;            // solutions found in this run
  uint32_t target = 1;           // the solution count at which the run pauses
  uint32_t shown = 0;            // the solution shown in the Result view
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
};

class Stepping {
 public:
  Stepping(WorkbenchParts& parts, SteppingState& state) : p_(parts), s_(state) {}

  // The run waits for Next (trace or solution stepping).
  bool WaitsForNext() const {
    return s_.run == RunState::TraceStepping || s_.run == RunState::SolutionStepping;
  }
  bool StepRunning() const { return s_.stepRunning; }
  bool Running() const { return s_.running; }

  // The Compile button in the Source view: the compile sequence and what it shows.
  void CompileCommand() { CompileTexts(false); }
  // The Run button: a new run, or the end of the run when it reads "Stop".
  void RunCommand();
  // Message 1124: the step returned code.
  void OnRunStep(int32_t code);
  void NextCommand();
  // The input line's Enter (fail false) or Fail.
  void AnswerInputLine(bool fail);
  void Abort();
  // The Export... button below the Result view.
  void ExportResults();

  // The Result and Trace buttons (step 1) and their "<" (step -1).
  void ResultPressed(int step);
  void TracePressed(int step);
  void OnWheel(int steps);
  // Shows the solution / trace page the history stands at, with its buttons.
  void ShowSolution();
  void ShowTracePage();

  // Options, Help and "C" come back at the first press after a run ended on its last
  // solution.
  void RestoreExtras();
  // New, Load and stack-size changes: a run that waits for Next (or input) ends.
  void CancelStepping();
  // Ends the run (closes its files, hides Next, Run reads "&Run").
  void EndRun(bool lastSolution = false);
  // Stop, the Stop entries and an overflow: the run ends and the focus goes to Compile.
  void StopRun();
  // The Defaults button: the Next Trace list starts at its first entry again.
  void ForgetTraceSelection() { s_.traceSelection = 0; }
  // Quit waits for the step: OnRunStep then starts nothing more.
  void SetClosing(bool closing) { s_.closing = closing; }
  void CloseRunFiles();

 private:
  bool CompileTexts(bool runMode);
  void StartStep(bool focusAbort = false);
  void UnlockAfterStep();
  void ShowCommandExtras(bool shown);
  void ShowInputLine(bool shown);
  void OpenTraceFile();
  void WritePendingPage(bool showView);
  void ShowOutput(const std::string& output);
  void WriteResultFile(const SolutionRecord& record);
  void FillNextList(bool trace);
  void OfferNext(bool trace);
  void OnSolution();
  void OnTracePage();
  void OnEnd(int32_t code);
  void OnInput();
  std::string ExportName() const;
  bool CanGoBackSolution() const;
  bool CanGoBackPage() const;

  WorkbenchParts& p_;
  SteppingState& s_;
};

}  // namespace vesk::wb
