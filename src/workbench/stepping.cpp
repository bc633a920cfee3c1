// The run and its steps, the rings and the run's files.
#include "workbench/stepping.h"

#include <chrono>
#include <optional>
#include <span>

#include "backend/listing.h"
#include "backend/warnings.h"
#include "frontend/errors.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/run.h"
#include "machine/trace.h"
#include "model/phase.h"
#include "model/program.h"
#include "workbench/csv.h"
#include "workbench/files.h"
#include "workbench/workbench_parts.h"

namespace vesk::wb {

using namespace ctl;

namespace {

// Label and pattern alternate, divided by "|", and a double bar closes the list; a further file
// type needs both parts.
constexpr const char* kCsvFilter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";

// One line of the list beside Next. The value is either a number for the step or one of the two
// command codes below, so a new number must not equal 97 or 98.
struct NextEntry {
  const char* text;
  int32_t value;
};
constexpr int32_t kNextStop = 97;
constexpr int32_t kNextTrace = 98;
// The position in this table matters as well as the value: traceSelection keeps an index into it,
// and OnWheel takes its upper limit from the table's size. The values other than Stop go to
// NextTrace as they stand.
constexpr NextEntry kTraceEntries[] = {{"   1", 1},
                                       {"   2", 2},
                                       {"   5", 5},
                                       {"  10", 10},
                                       {"  20", 20},
                                       {"  50", 50},
                                       {" 100", 100},
                                       {" 200", 200},
                                       {" 500", 500},
                                       {"Skip 10", -10},
                                       {"Skip 30", -30},
                                       {"Ski 100", -100},
                                       {"Ski 300", -300},
                                       {"Sk 1000", -1000},
                                       {"Sk 3000", -3000},
                                       {"Ski 10T", -10000},
                                       {"Ski 30T", -30000},
                                       {"Sk 100T", -100000},
                                       {"Sk 300T", -300000},
                                       {"Skip 1M", -1000000},
                                       {"Skip 3M", -3000000},
                                       {"Ski 10M", -10000000},
                                       {"Ski 30M", -30000000},
                                       {"Sk 100M", -100000000},
                                       {"Notrace", 0},
                                       {"  Stop", kNextStop}};
// A number here is how many further solutions to look for. The index of the chosen entry is kept
// in the settings as nextIndex, so reordering the entries changes what a kept index selects.
constexpr NextEntry kSolutionEntries[] = {
    {"    1", 1},   {"    2", 2},           {"    5", 5},        {"   10", 10},
    {"   20", 20},  {"   50", 50},          {"  100", 100},      {"  200", 200},
    {"  500", 500}, {" Trace", kNextTrace}, {" Stop", kNextStop}};

// The buttons hidden while the input line waits (Next and its list besides, when shown).
constexpr int kMainButtons[] = {CompileButton, RunButton,  ErrorsButton, TraceBack,
                                TraceButton,   ResultBack, ResultButton, OutputButton};
// What a running step must not see changed: the texts' New and Load, and every option.
constexpr int kLockedWhileStepping[] = {
    ProgramNew,       ProgramLoad,       LoadWithGoal,   GoalNew,           GoalLoad,
    TraceCheck,       BuiltinTraceCheck, PageSizeList,   StacksCheck,       DsCheck,
    TraceToFile,      TracePathButton,   ListCodeCheck,  ExtendedListCheck, MapPlusCheck,
    DisplayTimeCheck, PromptSaveCheck,   PromptRunCheck, ToWindowCheck,     ResultToFile,
    ResultPathButton, MainCheck,         MainSizeEdit,   DataCheck,         DataSizeEdit};

// Uses the steady clock, so setting the system time during a step cannot distort its length. The
// value has no meaning as a time of day; it serves for differences.
uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The texts carry CR LF, but the files are opened in text mode, where LF alone stands for a line
// end: "a\r\nb" is written as "a\nb". The file must be open, as f is not checked here.
void WriteNoCr(std::FILE* f, const std::string& text) {
  for (char c : text)
    if (c != '\r') std::fputc(c, f);
  // Flushed after each text, so the file can be read up to this point while the run is still
  // waiting between steps.
  std::fflush(f);
}

// A history button's text: its label, then how many newer entries follow the shown one.
std::string CountedLabel(const char* label, uint32_t newer) {
  return newer ? std::string(label) + " " + std::to_string(newer) : std::string(label);
}

// One place back in a history (step < 0, when canBack) or on (step > 0, up to last).
void StepHistory(uint32_t& shown, uint32_t last, int step, bool canBack) {
  // The counter is unsigned, so going back from 0 would wrap; the callers' canBack requires at
  // least 2 and thereby rules that out. A step of 0 changes nothing.
  if (step < 0 && canBack) --shown;
  if (step > 0 && shown < last) ++shown;
}

}  // namespace

// ---- the command extras ----------------------------------------------------------------------

void Stepping::ShowCommandExtras(bool shown) {
  p_.tk.Show(OptionsButton, shown);
  p_.tk.Show(HelpButton, shown);
  p_.tk.Show(AboutButton, shown);
}

void Stepping::RestoreExtras() {
  // The flag is set when a run ends with its last solution, which leaves these buttons hidden
  // until the next command calls here. During a run they stay hidden whatever the flag says.
  if (!s_.hiddenAfterLast || s_.running) return;
  s_.hiddenAfterLast = false;
  ShowCommandExtras(true);
}

// ---- steps and the end of a run --------------------------------------------------------------

// The one routine that starts a step: it disables every control that could start another
// step or change what the worker reads, then hands Run to the worker. With focusAbort
// (Next and the input line, which the step disables or hides) the focus goes to Abort.
void Stepping::StartStep(bool focusAbort) {
  WindowToolkit& tk = p_.tk;
  // Set before the worker exists and cleared first thing in OnRunStep. Abort, Next, Export and
  // CancelStepping rely on it to tell a working machine from a waiting one.
  s_.stepRunning = true;
  SetPhase('R');
  tk.SetWaitCursor(true);
  tk.Enable(RunButton, false);
  tk.Enable(CompileButton, false);
  tk.Enable(NextButton, false);
  tk.Enable(NextList, false);
  tk.Enable(ResultExport, false);
  for (int id : kLockedWhileStepping) tk.Enable(id, false);
  Machine().AbortRequested.store(0);  // cleared before Abort can be pressed
  tk.Show(AbortButton, true);
  if (focusAbort) tk.SetFocus(AbortButton);
  SteppingState* state = &s_;
  // The lambda runs on the worker and touches no control. It holds a bare pointer to the stepping
  // state, which must therefore outlive the step. It stores stepMs before returning the code, so
  // OnRunStep finds both ready.
  tk.StartWorker([state] {
    uint64_t start = NowMs();
    int32_t code = Run();
    state->stepMs = NowMs() - start;
    return code;
  });
}

void Stepping::UnlockAfterStep() {
  // Everything is enabled first, and the two calls below then have the last word on the controls
  // that depend on options or on the texts. In the other order this loop would undo their work.
  for (int id : kLockedWhileStepping) p_.tk.Enable(id, true);
  p_.options.ApplyOptionEnabling();
  p_.files.RefreshTextButtons();
}

void Stepping::CloseRunFiles() {
  if (s_.traceFile) std::fclose(s_.traceFile);
  if (s_.resultFile) std::fclose(s_.resultFile);
  // The null pointers make a second call harmless, and they are also what WritePendingPage and
  // WriteResultFile test to see whether there is a file to write to.
  s_.traceFile = s_.resultFile = nullptr;
  CloseOutputFile();
}

void Stepping::ShowInputLine(bool shown) {
  WindowToolkit& tk = p_.tk;
  for (int id : {InputLabel, InputEdit, InputEnter, InputFail}) tk.Show(id, shown);
  for (int id : kMainButtons) tk.Show(id, !shown);
  // When the input line goes away, Next and its list return only if the run still waits for them;
  // the main buttons return in any case.
  bool next = WaitsForNext() && !shown;
  tk.Show(NextButton, next);
  tk.Show(NextList, next);
}

// The common end of a run, whether by Stop, by its last solution, by failure or by abort. It must
// not be called while a step is running, because it closes the files and resets the state that the
// step's return still uses. Where the focus goes is left to the caller.
void Stepping::EndRun(bool lastSolution) {
  WindowToolkit& tk = p_.tk;
  CloseRunFiles();
  s_.inputPending = false;
  s_.running = false;
  s_.run = RunState::Ended;
  // With both flags cleared, the next run's first OfferNext fills the list anew instead of taking
  // it as already filled.
  s_.solutionEntries = s_.traceEntries = false;
  ShowInputLine(false);
  tk.Show(NextButton, false);
  tk.Show(NextList, false);
  tk.SetText(RunButton, label::kRun);
  tk.Enable(RunButton, true);
  s_.hiddenAfterLast = lastSolution;
  if (!lastSolution) ShowCommandExtras(true);
  SetPhase('?');
  // The label depends on the view shown now, so a caller that wants to change the view has to do
  // so before ending the run, as OnEnd does.
  tk.SetText(CompileButton, p_.views.Shown() == View::Source ? label::kCompile : label::kSource);
  tk.Enable(CompileButton, true);
}

// Reached from the Run button while it reads "Stop", from the Stop entry of the list and after an
// overflow. In each case the worker has already returned.
void Stepping::StopRun() {
  EndRun();
  // Next, its list and Stop were where the focus stood; the run's end puts it on Compile,
  // so that Return never reaches Quit.
  p_.tk.SetFocus(CompileButton);
}

void Stepping::CancelStepping() {
  // A run that waits between steps is ended here; one whose step is still working is not, since
  // the worker is using the machine.
  if (s_.running && !s_.stepRunning) EndRun();
  p_.views.DisableHistories();
  // Set after EndRun, which leaves the state at Ended.
  s_.run = RunState::Idle;
}

// ---- Compile and Run -------------------------------------------------------------------------

// The compile sequence and what it shows; true when the goal is ready to run.
bool Stepping::CompileTexts(bool runMode) {
  WindowToolkit& tk = p_.tk;
  Views& views = p_.views;
  // Edits still standing in the controls are taken over first, then the options are applied, so
  // the compile below works with what the user sees.
  if (views.Shown() == View::Options) p_.options.TakeStackSizes();
  p_.files.TakeEditorTexts();
  p_.options.ApplyEngineOptions();
  tk.SetWaitCursor(true);
  CompileSession& session = p_.files.session();
  CompileOutcome outcome = RunCompileSequence(session);
  tk.SetWaitCursor(false);
  if (outcome == CompileOutcome::GoalErrors || outcome == CompileOutcome::ProgramErrors ||
      outcome == CompileOutcome::LinkErrors) {
    tk.RemoveTextLimit(ErrorsBox);
    views.SetViewText(ErrorsBox, Compile().errorList);
    views.DisableHistories();
    views.SetErrorsButton(label::kErrors, true);
    views.ShowView(View::Errors);
    return false;
  }
  views.DisableHistories();
  const Settings& st = p_.options.settings();
  // A run shows the warnings each time, a plain compile only when the session really recompiled.
  bool warnings = Program().warnings.total != 0 && (runMode || session.recompiled);
  if (warnings) {
    views.SetViewText(ErrorsBox, WarningsText());
    views.SetErrorsButton(label::kWarnings, true);
    views.ShowView(View::Errors);
    // A plain compile stops at its warnings. A run goes on with them in the box, so false from
    // this function does not mean that there were errors.
    if (!runMode) return false;
  } else if (st.listCode) {
    // The listing shares ErrorsBox with errors and warnings, so it appears only when there are no
    // warnings to show.
    views.SetViewText(ErrorsBox, ListProgram(st.extendedList));
    views.SetErrorsButton(label::kCode, views.Shown() != View::Errors);
  } else {
    views.SetErrorsButton(label::kNoErrors, false);
  }
  // Tested after the warnings and the listing, so a program without a goal still gets both before
  // the user is sent to the goal editor.
  if (outcome == CompileOutcome::NoGoal) {
    views.ShowView(View::Source);
    tk.SetFocus(GoalEdit);
    return false;
  }
  for (int id : {TraceBox, ResultBox, OutputBox}) tk.RemoveTextLimit(id);
  s_.totalMs = 0;
  return true;
}

void Stepping::OpenTraceFile() {
  const Settings& st = p_.options.settings();
  // Writing to the file needs the file option and at least one of the two kinds of trace; the
  // option alone opens nothing.
  if (!(st.traceToFile && (st.trace || st.builtinTrace))) return;
  std::string path = p_.files.BesideProgram(st.tracePath);
  s_.traceFile = std::fopen(path.c_str(), "w");
  // A file that cannot be opened does not stop the run: the pointer stays null and the pages are
  // kept in the ring alone.
  if (!s_.traceFile) p_.tk.Ask("Trace", CannotOpen(path), BoxIcon::Error, BoxButtons::Ok);
}

void Stepping::RunCommand() {
  RestoreExtras();
  if (s_.running) return StopRun();  // the button reads "Stop"
  if (!CompileTexts(true)) return;
  p_.files.FocusForRun();
  const Settings& st = p_.options.settings();
  // A true answer gives up the run. Nothing has been started at this point, so there is nothing to
  // undo.
  if (st.promptRun && p_.files.AskUnsaved(true, true, true)) return;
  StartTrace(st.trace, static_cast<uint32_t>(st.pageSize));
  // Solutions and pages are numbered from 1, and 0 means none yet. Number n lives in slot n modulo
  // the ring's size, so resetting the counters is enough and the old slots need no clearing.
  s_.found = s_.shown = s_.pages = s_.pageShown = 0;
  // The first step sequence stops at solution 1; NextCommand moves the target on from there.
  s_.target = 1;
  s_.resultFileTried = false;
  s_.solutionEntries = s_.traceEntries = false;
  p_.views.SetViewText(ResultBox, "");
  // Taken while the goal just compiled is in place, so that a later Export puts the header of this
  // run above the records of this run.
  s_.csvHeader = CsvHeader();
  StartRun();
  const TextState& goal = p_.files.Text(false);
  Output().messageTitle = goal.chosen ? BaseName(goal.name) : "";
  s_.running = true;
  ShowCommandExtras(false);
  // Opened before the first step, since that step may already bring a trace page.
  OpenTraceFile();
  StartStep();
}

// ---- OnRunStep -------------------------------------------------------------------------------

void Stepping::WritePendingPage(bool showView) {
  std::string& page = Trace().page;
  // An empty page counts for nothing, which makes a second call for the same page harmless.
  if (page.empty()) return;
  ++s_.pages;
  s_.pageShown = s_.pages;
  s_.pageRing[s_.pages % kTraceRing] = std::move(page);
  // A string that has been moved from has no defined content, so it is emptied explicitly; the
  // test at the top and the next page both depend on that.
  page.clear();
  if (s_.traceFile) WriteNoCr(s_.traceFile, s_.pageRing[s_.pages % kTraceRing]);
  if (showView) {
    p_.views.ShowView(View::Trace);
  } else {
    p_.views.SetViewText(TraceBox, s_.pageRing[s_.pages % kTraceRing]);
    p_.tk.SetText(TraceButton, label::kTrace);
    p_.tk.Enable(TraceButton, p_.views.Shown() != View::Trace);
  }
}

void Stepping::ShowOutput(const std::string& output) {
  WindowToolkit& tk = p_.tk;
  // Without output just the button changes; OutputBox keeps its earlier text behind the disabled
  // button.
  if (output.empty()) {
    tk.SetText(OutputButton, label::kOutputNone);
    tk.Enable(OutputButton, false);
    return;
  }
  p_.views.SetViewText(OutputBox, output);
  tk.SetText(OutputButton, label::kOutputSome);
  tk.Enable(OutputButton, p_.views.Shown() != View::Output);
}

void Stepping::WriteResultFile(const SolutionRecord& record) {
  const Settings& st = p_.options.settings();
  if (!st.toFile) return;
  // The file is opened at the first solution to be written, not at the start, so a run that finds
  // nothing leaves an earlier result file as it was. The flag is set before the attempt, so a
  // failed open is reported once per run and later solutions are skipped silently.
  if (!s_.resultFileTried) {
    s_.resultFileTried = true;
    std::string path = p_.files.BesideProgram(st.resultPath);
    s_.resultFile = std::fopen(path.c_str(), "w");
    if (!s_.resultFile) p_.tk.Ask("Result", CannotOpen(path), BoxIcon::Error, BoxButtons::Ok);
  }
  if (s_.resultFile) WriteNoCr(s_.resultFile, ResultFileText(record));
}

void Stepping::FillNextList(bool trace) {
  WindowToolkit& tk = p_.tk;
  tk.ClearList(NextList);
  // The two tables are arrays of different lengths, so both are turned into spans to give the
  // conditional one type.
  for (const NextEntry& e : trace ? std::span<const NextEntry>(kTraceEntries)
                                  : std::span<const NextEntry>(kSolutionEntries))
    tk.AppendEntry(NextList, e.text, e.value);
  tk.SelectEntry(NextList, trace ? s_.traceSelection : p_.options.settings().nextIndex);
  tk.SetText(NextButton, trace ? label::kNextTrace : label::kNextSolution);
  s_.traceEntries = trace;
  s_.solutionEntries = !trace;
}

void Stepping::OfferNext(bool trace) {
  WindowToolkit& tk = p_.tk;
  // Refilled only when the list holds the other table or none; otherwise the user's selection
  // would be lost at each pause.
  if (trace ? !s_.traceEntries : !s_.solutionEntries) FillNextList(trace);
  s_.run = trace ? RunState::TraceStepping : RunState::SolutionStepping;
  tk.Show(NextButton, true);
  tk.Show(NextList, true);
  tk.Enable(NextButton, true);
  tk.Enable(NextList, true);
  // OnWheel moves the selection of the trace entries only while the focus is here.
  tk.SetFocus(NextList);
}

void Stepping::OnSolution() {
  WindowToolkit& tk = p_.tk;
  tk.SetText(RunButton, label::kStop);
  tk.Enable(RunButton, true);
  ++s_.found;
  const Settings& st = p_.options.settings();
  // Milliseconds are cut to tenths for display: 1234 becomes 12 and prints as "1.2". The total is
  // summed in milliseconds, so the cuts do not add up: two steps of 60 ms show 0 tenths each but 1
  // in total.
  SolutionTimes times{st.displayTime, static_cast<uint32_t>(s_.stepMs / 100),
                      static_cast<uint32_t>(s_.totalMs / 100), true};
  // Once the ring is full, this slot still holds the solution found kResultRing solutions earlier,
  // which is replaced here.
  SolutionRecord& record = s_.results[s_.found % kResultRing];
  record = TakeSolution(s_.found, times, st.mapPlus);
  WriteResultFile(record);
  if (st.toWindow) {
    // Without the window option the shown number stays behind, and the Result button can then
    // count the newer solutions.
    s_.shown = s_.found;
    if (record.output.empty()) {
      p_.views.ShowView(View::Result, true);
    } else {
      // Output takes the screen before the solution; the solution's text is put into its box all
      // the same, and the Result button leads to it.
      ShowOutput(record.output);
      p_.views.ShowView(View::Output);
      p_.views.SetViewText(ResultBox, record.text);
      tk.SetText(ResultButton, label::kResult);
      tk.Enable(ResultButton, true);
    }
  }
  bool choices = ChoicesLeft();
  // Goes on without asking until the target is reached. With 3 found and "5" chosen the target is
  // 8, so solutions 4 to 7 are recorded and written and come through here, and the run waits at 8.
  if (s_.found < s_.target && choices) return StartStep();
  bool tracing = Trace().TraceOn;
  // The page is stored before EndRun can close the trace file.
  if (tracing) WritePendingPage(false);
  if (!choices) {
    EndRun(true);
    tk.SetFocus(CompileButton);
    return;
  }
  // OnTracePage finds the page already stored, so it leaves the solution in view and offers the
  // trace entries.
  if (tracing) return OnTracePage();
  OfferNext(false);
}

void Stepping::OnTracePage() {
  p_.tk.SetText(RunButton, label::kStop);
  p_.tk.Enable(RunButton, true);
  WritePendingPage(true);
  OfferNext(true);
}

void Stepping::OnEnd(int32_t code) {
  // Comes first because EndRun below closes the trace file.
  WritePendingPage(false);
  ShowOutput(Output().written);
  Output().written.clear();
  // The search had choices left after its last solution, but they led to none. A message says so,
  // and the Result box keeps that solution instead of being overwritten.
  if (s_.found > 0 && code == kRunNoMore) {
    p_.tk.Ask("Result", kNoOtherSolution, BoxIcon::Information, BoxButtons::Ok);
  } else {
    // "No Solution" appears only for a run that found nothing and was not aborted.
    p_.views.SetViewText(ResultBox,
                         code == kRunAborted || s_.found > 0 ? kAbortedText : kNoSolutionText);
    if (p_.views.Shown() != View::Result) p_.tk.Enable(ResultButton, true);
  }
  // The view changes before EndRun, which labels the Compile button by the view shown.
  if (p_.options.settings().toWindow) p_.views.ShowView(View::Result);
  EndRun();
  p_.tk.SetFocus(CompileButton);
}

void Stepping::OnInput() {
  WindowToolkit& tk = p_.tk;
  std::string& written = Output().written;
  if (!written.empty()) {
    ShowOutput(written);
    p_.views.ShowView(View::Output);
    // Emptied once shown, so what the following step shows holds only text written after this
    // question.
    written.clear();
  }
  // From here the run continues through AnswerInputLine, which ignores calls while this flag is
  // off.
  s_.inputPending = true;
  tk.SetText(InputLabel, InputPrompt());
  tk.SetText(InputEdit, "");
  ShowInputLine(true);
  tk.SetFocus(InputEdit);
}

// Each step started by StartStep comes back here with Run's code. The branches end the run, wait
// for the user or start the next step themselves.
void Stepping::OnRunStep(int32_t code) {
  WindowToolkit& tk = p_.tk;
  s_.stepRunning = false;
  tk.Show(AbortButton, false);
  if (s_.closing) {  // Quit waits for this step: nothing more starts
    tk.SetWaitCursor(false);
    return;
  }
  UnlockAfterStep();
  // Counted only while the option is on, so steps taken with it off are missing from the total.
  if (p_.options.settings().displayTime) s_.totalMs += s_.stepMs;
  switch (code) {
    case kRunSolution:
      OnSolution();
      break;
    case kRunNoMore:
    case kRunAborted:
      OnEnd(code);
      break;
    case kRunTracePause:
      OnTracePage();
      break;
    case kRunInput:
      OnInput();
      break;
    case kRunMainOverflow:
    case kRunDataOverflow:
      // The run is ended and its files are closed before the message waits for an answer.
      StopRun();
      tk.Ask("Overflow", code == kRunMainOverflow ? kMainOverflowText : kDataOverflowText,
             BoxIcon::Error, BoxButtons::Ok);
      break;
    default:
      tk.SetWaitCursor(false);
      if (code < 0) FatalFailure(kIllegalNegativeCode, static_cast<uint32_t>(-code));
      FatalFailure(kIllegalCode, static_cast<uint32_t>(code));
  }
  // A branch may have started the next step already, so stepRunning is read again here; Export
  // must stay disabled while the ring can change.
  tk.Enable(ResultExport, s_.found > 0 && !s_.stepRunning);
  tk.SetWaitCursor(false);
}

// ---- Next, input, Abort ----------------------------------------------------------------------

void Stepping::NextCommand() {
  WindowToolkit& tk = p_.tk;
  if (!WaitsForNext() || s_.stepRunning) return;
  int index = tk.SelectedIndex(NextList);
  if (index < 0) index = 0;
  int32_t value = tk.SelectedValue(NextList);
  // Tested before the kind of list, as both lists have this entry.
  if (value == kNextStop) return StopRun();
  if (s_.run == RunState::TraceStepping) {
    // Only positive entries are remembered. After a skip, a refilled list offers the last positive
    // choice again, not the skip.
    if (value > 0) s_.traceSelection = index;
    if (value == 0) tk.Enable(TracePathButton, false);
    NextTrace(value);
  } else if (value == kNextTrace) {
    TraceState& t = Trace();
    // Tracing is switched on within the run, with at least one step per pause and no skip
    // outstanding. The target stays where it is and is already reached, so the next solution also
    // stops.
    t.TraceOn = 1;
    if (t.StepsPerPause == 0) t.StepsPerPause = 1;
    t.StepsLeft = t.StepsPerPause;
    t.SkipCount = 0;
  } else {
    s_.target = s_.found + static_cast<uint32_t>(value);
    // An index beyond the range kept in the settings is stored as 0, the first entry.
    p_.options.settings().nextIndex = index < kPageSizeCount ? index : 0;
  }
  StartStep(true);
}

void Stepping::AnswerInputLine(bool fail) {
  if (!s_.inputPending) return;
  if (fail) {
    FailInput(Machine());
  } else {
    std::string line = p_.tk.Text(InputEdit);
    // Only the first line of the edit box is the answer: "ab\r\ncd" gives "ab". Without a line end
    // the whole text is taken, since substr accepts npos as a length.
    AnswerInput(Machine(), line.substr(0, line.find_first_of("\r\n")));
  }
  s_.inputPending = false;
  ShowInputLine(false);
  StartStep(true);
}

void Stepping::Abort() {
  // This only asks. The run ends when the step returns and OnRunStep sees its code.
  if (s_.stepRunning) RequestAbort();
}

// ---- Export ----------------------------------------------------------------------------------

// The name Export offers first: the file it wrote last, else the program's name with the
// extension csv.
std::string Stepping::ExportName() const {
  if (!s_.exportPath.empty()) return s_.exportPath;
  const TextState& program = p_.files.Text(true);
  if (!program.chosen) return "*.csv";
  const std::string& name = program.name;
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of('/');
  // A dot before the last slash belongs to a directory, not to an extension: "a.b/prog" becomes
  // "a.b/prog.csv", while "a/prog.x" becomes "a/prog.csv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  return name.substr(0, dot) + ".csv";
}

// Export...: the solutions the result ring holds (the last hundred of the run), as CSV
// under the goal's variables, into a file chosen in the save dialog.
void Stepping::ExportResults() {
  RestoreExtras();
  if (s_.found == 0 || s_.stepRunning) return;
  FileDialogRequest request{true, kCsvFilter, "csv", ExportName()};
  std::optional<std::string> chosen = p_.tk.FileDialog(request);
  if (!chosen || !ValidChosenName(*chosen)) return;
  std::string csv = s_.csvHeader;
  // The oldest solution still in the ring: with a ring of 100 and 250 found, this is 151. Up to
  // 100 found, it is 1.
  uint32_t first = s_.found > kResultRing ? s_.found - kResultRing + 1 : 1;
  for (uint32_t n = first; n <= s_.found; ++n) csv += s_.results[n % kResultRing].csv;
  std::string reason;
  if (!WriteFileReplacing(*chosen, csv, reason)) {
    p_.tk.Ask("Export", CannotOpen(*chosen, reason), BoxIcon::Error, BoxButtons::Ok);
    return;
  }
  // Remembered only after a successful write, so a path that failed is not offered next time.
  s_.exportPath = *chosen;
}

// ---- history ---------------------------------------------------------------------------------

bool Stepping::CanGoBackSolution() const {
  // Solution shown - 1 must exist and must not have been overwritten. With a ring of 100 and 250
  // found, 152 may go back to 151, as 250 - 152 is 98; from 151 the difference is 99 and the way
  // back ends.
  return s_.shown >= 2 && s_.found - s_.shown <= kResultRing - 2;
}
bool Stepping::CanGoBackPage() const {
  return s_.pageShown >= 2 && s_.pages - s_.pageShown <= kTraceRing - 2;
}

void Stepping::ShowSolution() {
  WindowToolkit& tk = p_.tk;
  // With no solution to show, both buttons are disabled and the box is left alone.
  if (s_.shown == 0) {
    tk.Enable(ResultButton, false);
    tk.Enable(ResultBack, false);
    return;
  }
  const SolutionRecord& record = s_.results[s_.shown % kResultRing];
  p_.views.SetViewText(ResultBox, record.text);
  uint32_t newer = s_.found - s_.shown;
  tk.SetText(ResultButton, CountedLabel(label::kResult, newer));
  tk.Enable(ResultButton, newer != 0);
  tk.Enable(ResultBack, CanGoBackSolution());
  // The output shown follows the solution shown, so the two boxes belong to the same step.
  ShowOutput(record.output);
}

void Stepping::ShowTracePage() {
  WindowToolkit& tk = p_.tk;
  if (s_.pageShown == 0) return;
  p_.views.SetViewText(TraceBox, s_.pageRing[s_.pageShown % kTraceRing]);
  uint32_t newer = s_.pages - s_.pageShown;
  tk.SetText(TraceButton, CountedLabel(label::kTrace, newer));
  tk.Enable(TraceButton, newer != 0);
  tk.Enable(TraceBack, CanGoBackPage());
}

void Stepping::ResultPressed(int step) {
  RestoreExtras();
  // The first press only brings the view to the front; the history moves once the view is already
  // showing.
  if (p_.views.Shown() != View::Result) return p_.views.ShowView(View::Result);
  StepHistory(s_.shown, s_.found, step, CanGoBackSolution());
  ShowSolution();
}

void Stepping::TracePressed(int step) {
  RestoreExtras();
  if (p_.views.Shown() != View::Trace) return p_.views.ShowView(View::Trace);
  StepHistory(s_.pageShown, s_.pages, step, CanGoBackPage());
  ShowTracePage();
}

void Stepping::OnWheel(int steps) {
  WindowToolkit& tk = p_.tk;
  if (steps == 0) return;
  RestoreExtras();
  if (s_.run == RunState::TraceStepping && tk.FocusedControl() == NextList) {
    // Only the direction counts, one entry per event, and the index is held within the table at
    // both ends.
    int index = tk.SelectedIndex(NextList) + (steps > 0 ? 1 : -1);
    int last = static_cast<int>(std::size(kTraceEntries)) - 1;
    tk.SelectEntry(NextList, index < 0 ? 0 : index > last ? last : index);
    return;
  }
  if (p_.views.Shown() == View::Result)
    ResultPressed(steps > 0 ? 1 : -1);
  else if (p_.views.Shown() == View::Trace)
    TracePressed(steps > 0 ? 1 : -1);
}

}  // namespace vesk::wb
