// The workbench's commands. Each handler reads as the list of its steps; the screen is
// reached only through the toolkit.
#include "workbench/workbench.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>

#include "backend/listing.h"
#include "backend/warnings.h"
#include "frontend/errors.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/run.h"
#include "machine/trace.h"
#include "model/options.h"
#include "model/phase.h"
#include "model/program.h"
#include "model/stacks.h"
#include "workbench/csv.h"
#include "workbench/files.h"
#include "workbench/load_text.h"
#include "workbench/workbench_state.h"

namespace vesk::wb {

namespace {

using namespace ctl;

// ---- fixed texts ---------------------------------------------------------------------------
constexpr const char* kNotSaved = "Not saved";
constexpr const char* kOpenProgram = "Open Program";
constexpr const char* kOpenGoal = "Open Goal";
constexpr const char* kAboutTitle = "VESK version 1.5";
constexpr const char* kAboutText = "Written by the VESK developers.";
constexpr const char* kProgramFilter = "Program Files (*.vkp)|*.vkp|All Files (*.*)|*.*||";
constexpr const char* kGoalFilter = "Goal Files (*.vkg)|*.vkg|All Files (*.*)|*.*||";
// A text's kind of file: its extension, bare and with the dot, the name Save uses while
// none is chosen, and the file dialog's filter.
struct TextFileKind {
  const char* ext;
  const char* dotExt;
  // The '*' makes this a pattern, not a file: a dialog started at it names just the folder and the
  // pattern, and ValidChosenName would refuse it.
  const char* unnamed;
  const char* filter;
};
constexpr TextFileKind kProgramFile{"vkp", ".vkp", "*.vkp", kProgramFilter};
constexpr TextFileKind kGoalFile{"vkg", ".vkg", "*.vkg", kGoalFilter};
constexpr const TextFileKind& FileKind(bool program) { return program ? kProgramFile : kGoalFile; }
constexpr const char* kTraceFilter = "Trace Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr const char* kResultFilter = "Result Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr const char* kCsvFilter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";
constexpr const char* kNotStopping = "The goal does not stop.\nQuit anyway ?";
// How long Quit lets an aborted step take to end before it asks whether to leave anyway.
constexpr int kQuitWaitMs = 2000;

// The text is what the list shows; the value is what NextCommand reads back. In the solution list
// a plain number is how many further solutions to look for, in the trace list the value goes to
// NextTrace unchanged.
struct NextEntry {
  const char* text;
  int32_t value;
};
// This code and the next share the value column with the counts, so they must differ from each
// count in both tables; 97 and 98 fall between the entries 50 and 100.
constexpr int32_t kNextStop = 97;
constexpr int32_t kNextTrace = 98;
// The order matters: OnWheel moves through this table by index, and NextCommand remembers the
// index of a positive entry for the next time the list is filled. Negative values are the skips,
// so "Ski 10T" hands -10000 to NextTrace.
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
// The index of the chosen count is kept in settings.nextIndex, so reordering these entries changes
// what a kept index selects.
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

Workbench* gActive = nullptr;  // the workbench the stop hook saves

// Uses the steady clock, so a change of the system time during a step cannot make the unsigned
// difference in StartStep wrap round.
uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Refuses what a dialog may return without naming a file: an empty name, a pattern such as
// "*.vkp", or a folder such as "texts/". The empty test must stay first, because back() needs at
// least one character.
bool ValidChosenName(const std::string& name) {
  return !name.empty() && name.find('*') == std::string::npos && name.back() != '\\' &&
         name.back() != '/';
}

// The comparison is by exact bytes: "maze.VKP" does not end with ".vkp". A name shorter than the
// suffix gives false before substr could be asked for a negative start.
bool EndsWith(const std::string& s, const char* suffix) {
  std::string_view sv = s, suf = suffix;
  return sv.size() >= suf.size() && sv.substr(sv.size() - suf.size()) == suf;
}

// Turns the name of one text into that of its partner: "maze.vkp" with 'g' becomes "maze.vkg". The
// name must not be empty.
std::string WithLastChar(std::string name, char c) {
  name.back() = c;
  return name;
}

// Changes the ASCII letters alone, so the result does not depend on the locale and the bytes of
// UTF-8 sequences stay whole.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string CannotOpen(const std::string& name) { return "Cannot open file '" + name + "'"; }

// Stands in the editor in place of a text that exceeds its room. LoadText sets heldOutside along
// with it, which keeps TakeEditorTexts from taking the notice for the program.
std::string ProgramNotice(const std::string& path) {
  return "\r\n\r\n\r\n\r\n      Source text '" + path +
         "'\r\n      is too long to be displayed.\r\n\r\n\r\n      Nevertheless can be processed.";
}
// The goal's notice has fewer blank lines than the program's but plays the same part.
std::string GoalNotice(const std::string& path) {
  return "\r\n      Source text '" + path +
         "'\r\n      is too long to be displayed.\r\n      Nevertheless can be processed.";
}

// The length a text is cut to so that it fits room, as cutting 100 characters at a time
// would leave it, moved back so that no CR LF pair or UTF-8 sequence is split.
size_t FittingLength(const std::string& text, size_t room) {
  if (text.size() <= room) return text.size();
  size_t over = text.size() - room;
  // Rounds up to whole hundreds: 1050 bytes in a room of 1000 are 50 over, which makes one step
  // and a cut at 950; 150 over would make two steps.
  size_t steps = (over + 99) / 100;
  // When the steps would remove the whole text or more, the cut is 0 instead of an unsigned value
  // below zero. For example 80 bytes in a room of 30 need one step of 100, so nothing is left.
  size_t cut = steps * 100 >= text.size() ? 0 : text.size() - steps * 100;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // text[cut] is the first byte left out. If it is the LF of a pair, the CR before it is left out
  // too, so the shown text does not end in half a line end.
  if (cut > 0 && text[cut - 1] == '\r' && cut < text.size() && text[cut] == '\n') --cut;
  return cut;
}

// Engine texts carry CR LF; leaving out each CR gives the files plain line feeds.
void WriteNoCr(std::FILE* f, const std::string& text) {
  for (char c : text)
    if (c != '\r') std::fputc(c, f);
  // Flushed after each piece, so that the file holds the run so far while the run waits for Next.
  std::fflush(f);
}

}  // namespace

// ---- the implementation, a view of the workbench ------------------------------------------

struct WorkbenchImpl {
  // The struct holds these three references and no state of its own: each public call builds one
  // on the stack and drops it on return. Whatever must outlive a handler belongs in
  // Workbench::State.
  Workbench& w;
  WindowToolkit& tk;
  Workbench::State& s;

  explicit WorkbenchImpl(Workbench& wb) : w(wb), tk(wb.tk_), s(*wb.state_) {}

  TextState& Text(bool program) { return program ? s.program : s.goal; }
  static int EditorOf(bool program) { return program ? ProgramEdit : GoalEdit; }
  // True from the moment OfferNext offers Next until the run ends or is cancelled. StartStep
  // leaves s.run as it is, so this is also true during a step started by Next, but not during the
  // first step of a fresh run; code that must know about a working step tests stepRunning as well.
  bool Stepping() const {
    return s.run == RunState::TraceStepping || s.run == RunState::SolutionStepping;
  }

  // ---- views --------------------------------------------------------------------------------

  void SetViewText(int id, const std::string& text) {
    // SetEditText demands a text that fits, so the cut is made here. The usual case, where it fits
    // whole, passes the text on without a copy.
    size_t fit = FittingLength(text, tk.TextRoom(id));
    tk.SetEditText(id, fit == text.size() ? text : text.substr(0, fit));
  }

  void TakeEditorTexts() {
    // A text held outside is already in the session and its editor shows a notice; reading the
    // editor then would replace the program with that notice.
    if (!s.program.heldOutside) s.session.programText = tk.EditText(ProgramEdit);
    if (!s.goal.heldOutside) s.session.goalText = tk.EditText(GoalEdit);
  }

  // Undoes what Enter did to the buttons of the page now in front, and takes over what was typed
  // on it. It works on s.view, so it must run before Enter sets the new view.
  void Leave(bool forSolutionWithoutOutput = false) {
    switch (s.view) {
      case View::Source:
        // Besides serving the next compilation, this refreshes the copies WriteRecoveryCopies
        // falls back on when it runs off the window thread.
        TakeEditorTexts();
        tk.SetText(CompileButton, label::kSource);
        break;
      case View::Options:
        // The size edits are read here, before a compilation and on Quit, not at each keystroke,
        // so a half-typed number does not reach the settings.
        TakeStackSizes();
        tk.SetText(OptionsButton, label::kOptions);
        break;
      case View::Errors:
        // The button's text doubles as its state: while it reads kNoErrors there is no page worth
        // returning to, and it stays disabled.
        if (tk.Text(ErrorsButton) != label::kNoErrors) tk.Enable(ErrorsButton, true);
        break;
      case View::Trace:
        tk.Enable(TraceBack, false);
        tk.Enable(TraceButton, true);
        break;
      case View::Result:
        tk.Enable(ResultBack, false);
        tk.Enable(ResultButton, true);
        break;
      case View::Output:
        // When a solution without output replaces the Output page, enabling the button would offer
        // a page with nothing on it. OnSolution passes true for that case.
        if (!forSolutionWithoutOutput) tk.Enable(OutputButton, true);
        break;
    }
  }

  void Enter(View v) {
    // Set before the switch because the routines below look at it: ShowSolution calls ShowOutput,
    // which enables the Output button according to the view now in front.
    s.view = v;
    tk.ShowPage(v);
    switch (v) {
      case View::Source:
        // Both tests are needed: Stepping covers a run that waits for Next, stepRunning the first
        // step of a run, when s.run still has its earlier value. Compiling in either state would
        // change the program under the run.
        if (Stepping() || s.stepRunning) {
          tk.Enable(CompileButton, false);
        } else {
          tk.Enable(RunButton, true);
          tk.SetText(CompileButton, label::kCompile);
          tk.Enable(CompileButton, true);
        }
        break;
      case View::Options:
        EnterOptions();
        break;
      case View::Errors:
        tk.Enable(ErrorsButton, false);
        break;
      case View::Trace:
        ShowTracePage();
        break;
      case View::Result:
        ShowSolution();
        break;
      case View::Output:
        tk.Enable(OutputButton, false);
        break;
    }
  }

  void ShowView(View v, bool forSolutionWithoutOutput = false) {
    // Enter runs even when v is already in front. WritePendingPage relies on that to bring a new
    // page into a Trace view that is open.
    if (s.view != v) Leave(forSolutionWithoutOutput);
    Enter(v);
  }

  // Disables the way to the pages but leaves the rings and their counters alone; RunCommand resets
  // the counters when a new run starts.
  void DisableHistories() {
    tk.Enable(TraceButton, false);
    tk.Enable(TraceBack, false);
    tk.Enable(ResultButton, false);
    tk.Enable(ResultBack, false);
    tk.SetText(OutputButton, label::kOutputNone);
    tk.Enable(OutputButton, false);
  }

  void SetErrorsButton(const char* text, bool enabled) {
    tk.SetText(ErrorsButton, text);
    tk.Enable(ErrorsButton, enabled);
  }

  void ShowCommandExtras(bool shown) {
    tk.Show(OptionsButton, shown);
    tk.Show(HelpButton, shown);
    tk.Show(AboutButton, shown);
  }

  // Options, Help and "C" come back at the first press after a run ended on its last
  // solution.
  void RestoreExtras() {
    if (!s.hiddenAfterLast || s.running) return;
    // Cleared at once, so the buttons are brought back once and later presses do nothing here.
    s.hiddenAfterLast = false;
    ShowCommandExtras(true);
  }

  void UpdateCaption() {
    std::string caption = "VESK";
    std::string programBase = s.program.chosen ? BaseName(s.program.name) : "";
    if (s.program.chosen) caption += "    " + programBase;
    if (s.goal.chosen) {
      std::string goalBase = BaseName(s.goal.name);
      // The goal is named only when its base name differs from the program's, ASCII case aside:
      // with the bases "Maze" and "maze" the caption shows one name.
      if (!s.program.chosen || Lower(goalBase) != Lower(programBase)) caption += "    " + goalBase;
    }
    tk.SetCaption(caption);
  }

  // ---- options ---------------------------------------------------------------------------

  void ApplyEngineOptions() {
    // A changed setting reaches the engine through this copy and not before, so code that changes
    // one of these settings has to call this afterwards. Settings missing here, such as the page
    // size, the paths, toWindow and toFile, are used by the workbench itself.
    Options& o = CurrentOptions();
    const Settings& st = s.settings;
    o.mainChecked = st.mainSet;
    o.mainSize = st.mainSize;
    o.dataChecked = st.dataSet;
    o.dataSize = st.dataSize;
    o.listInternalCode = st.listCode;
    o.extendedList = st.extendedList;
    o.trace = st.trace;
    o.builtinTrace = st.builtinTrace;
    o.stacks = st.stacks;
    o.ds = st.ds;
    o.mapPlus = st.mapPlus;
    o.displayTime = st.displayTime;
  }

  // A path that starts with '*' is still a pattern, meaning that no file was chosen; the edit then
  // stays empty instead of showing it.
  static std::string ShownPath(const std::string& path) {
    return path.starts_with("*") ? "" : path;
  }

  void SetOptionControls() {
    const Settings& st = s.settings;
    tk.SetChecked(TraceCheck, st.trace);
    tk.SetChecked(BuiltinTraceCheck, st.builtinTrace);
    // Needs the entries to be in the list already, so EnterOptions fills it before it calls this
    // method.
    tk.SelectEntry(PageSizeList, st.pageIndex);
    tk.SetChecked(StacksCheck, st.stacks);
    tk.SetChecked(DsCheck, st.ds);
    tk.SetChecked(TraceToFile, st.traceToFile);
    tk.SetText(TracePathEdit, ShownPath(st.tracePath));
    tk.SetChecked(ListCodeCheck, st.listCode);
    tk.SetChecked(ExtendedListCheck, st.extendedList);
    tk.SetChecked(MapPlusCheck, st.mapPlus);
    tk.SetChecked(DisplayTimeCheck, st.displayTime);
    tk.SetChecked(PromptSaveCheck, st.promptSave);
    tk.SetChecked(PromptRunCheck, st.promptRun);
    tk.SetChecked(ToWindowCheck, st.toWindow);
    tk.SetChecked(ResultToFile, st.toFile);
    tk.SetText(ResultPathEdit, ShownPath(st.resultPath));
    tk.SetChecked(MainCheck, st.mainSet);
    tk.SetText(MainSizeEdit, std::to_string(st.mainSize));
    tk.SetChecked(DataCheck, st.dataSet);
    tk.SetText(DataSizeEdit, std::to_string(st.dataSize));
    // Comes last: with the values in place, the controls that depend on another option are enabled
    // or disabled to match.
    ApplyOptionEnabling();
  }

  void ApplyOptionEnabling() {
    if (s.stepRunning) return;  // everything stays locked until the step ends
    const Settings& st = s.settings;
    // Stacks, DS and the trace file have an effect with either kind of trace, so one of the two is
    // enough to offer them. The path needs the file option besides.
    bool tracing = st.trace || st.builtinTrace;
    tk.Enable(StacksCheck, tracing);
    tk.Enable(DsCheck, tracing);
    tk.Enable(TraceToFile, tracing);
    tk.Enable(TracePathButton, tracing && st.traceToFile);
    tk.Enable(TracePathEdit, tracing && st.traceToFile);
    tk.Enable(ExtendedListCheck, st.listCode);
    tk.Enable(ResultPathButton, st.toFile);
    tk.Enable(ResultPathEdit, st.toFile);
    tk.Enable(MainSizeEdit, st.mainSet);
    tk.Enable(DataSizeEdit, st.dataSet);
  }

  void EnterOptions() {
    tk.SetText(OptionsButton, label::kDefaults);
    // The unit labels and the page sizes do not change while the program runs, so they are filled
    // in at the first visit only. The remaining controls are set from the settings at each visit.
    if (!s.optionsFilled) {
      s.optionsFilled = true;
      char unit[32];
      // The unit is shown in hexadecimal with a trailing H: a unit of 256 would read "x 100H".
      std::snprintf(unit, sizeof unit, "x %XH", kMainStackUnit);
      tk.SetText(MainUnitLabel, unit);
      std::snprintf(unit, sizeof unit, "x %XH", kDataAreaUnit);
      tk.SetText(DataUnitLabel, unit);
      tk.ClearList(PageSizeList);
      for (int i = 0; i < kPageSizeCount; ++i)
        tk.AppendEntry(PageSizeList, kPageSizeTexts[i], kPageSizes[i]);
    }
    SetOptionControls();
  }

  // Reads a size edit: its decimal value when it is one within max, else the old value.
  uint32_t ReadSize(int id, uint32_t old, uint32_t max) {
    std::string text = tk.Text(id);
    // Nine digits at most keep the value at or below 999999999, which fits uint32_t, so stoul
    // cannot overflow. An entry such as "12a", "-5" or an empty one leaves the old size.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return old;
    uint32_t v = static_cast<uint32_t>(std::stoul(text));
    return v <= max ? v : old;
  }

  void TakeStackSizes() {
    Settings& st = s.settings;
    st.mainSize = ReadSize(MainSizeEdit, st.mainSize, kMaxMainUnits);
    uint32_t data = ReadSize(DataSizeEdit, st.dataSize, kMaxDataUnits);
    if (data != st.dataSize) s.session.goalChanged = true;  // the data area is relinked
    st.dataSize = data;
    // Writing the accepted values back replaces a refused entry by the size in force and tidies
    // one like "007" to "7".
    tk.SetText(MainSizeEdit, std::to_string(st.mainSize));
    tk.SetText(DataSizeEdit, std::to_string(st.dataSize));
    ApplyEngineOptions();
  }

  void OnOptionClicked(int id) {
    Settings& st = s.settings;
    // The new state is read from the control, not toggled here, so the setting cannot drift from
    // what the window shows.
    bool on = tk.Checked(id);
    switch (id) {
      case TraceCheck:
        st.trace = on;
        break;
      case BuiltinTraceCheck:
        st.builtinTrace = on;
        break;
      case StacksCheck:
        st.stacks = on;
        break;
      case DsCheck:
        st.ds = on;
        break;
      case TraceToFile:
        st.traceToFile = on;
        break;
      case ListCodeCheck:
      case ExtendedListCheck:
        (id == ListCodeCheck ? st.listCode : st.extendedList) = on;
        tk.Enable(ErrorsButton, false);  // the listing shown there is out of date
        break;
      case MapPlusCheck:
        st.mapPlus = on;
        break;
      case DisplayTimeCheck:
        st.displayTime = on;
        break;
      case PromptSaveCheck:
        st.promptSave = on;
        break;
      case PromptRunCheck:
        st.promptRun = on;
        break;
      case ToWindowCheck:
        st.toWindow = on;
        break;
      case ResultToFile:
        st.toFile = on;
        break;
      case MainCheck:
      case DataCheck:
        (id == MainCheck ? st.mainSet : st.dataSet) = on;
        if (id == DataCheck) s.session.goalChanged = true;
        // A run that waits for Next was started with the old areas, so it ends here instead of
        // going on under changed settings.
        CancelStepping();
        break;
    }
    // Runs after the setting has changed, because one check box can open or close others: with
    // both traces off, the stacks, DS and trace file boxes are disabled.
    ApplyOptionEnabling();
    ApplyEngineOptions();
  }

  void OnPageSizeSelected() {
    int index = tk.SelectedIndex(PageSizeList);
    // An index of -1 (nothing selected) or one past the table falls back to the first size, which
    // keeps the lookup on the next line within kPageSizes.
    s.settings.pageIndex = index < 0 || index >= kPageSizeCount ? 0 : index;
    s.settings.pageSize = kPageSizes[s.settings.pageIndex];
  }

  void ChoosePath(bool trace) {
    // A reference to the setting itself: it is the dialog's starting point and is overwritten only
    // after the chosen name has passed the check, so cancelling leaves it unchanged.
    std::string& path = trace ? s.settings.tracePath : s.settings.resultPath;
    FileDialogRequest request{true, trace ? kTraceFilter : kResultFilter, "txt", path};
    std::optional<std::string> chosen = tk.FileDialog(request);
    if (!chosen || !ValidChosenName(*chosen)) return;
    path = *chosen;
    tk.SetText(trace ? TracePathEdit : ResultPathEdit, path);
  }

  void Defaults() {
    s.settings.ResetKeepingPaths();
    // The remembered trace entry lives in the state, not in the settings, and so has to be reset
    // separately.
    s.traceSelection = 0;
    SetOptionControls();
    ApplyEngineOptions();
  }

  // A relative result or trace path names a file beside the program (when it has a name).
  std::string ResolvedPath(const std::string& path) const {
    // An absolute path needs no folder, and without a chosen program there is none to use; such a
    // relative path is then taken from the process's current folder.
    if (path.starts_with("/") || !s.program.chosen) return path;
    std::string dir = DirectoryOf(s.program.name);
    // With dir "/work" and path "out.txt" the result is "/work/out.txt". An empty dir would
    // otherwise give "/out.txt", a file in the root folder.
    return dir.empty() ? path : dir + "/" + path;
  }

  // ---- the run ---------------------------------------------------------------------------

  // The one routine that starts a step: it disables every control that could start
  // another step or change what the worker reads, then hands Run to the worker.
  void StartStep() {
    // Set before anything else, because Enter, ApplyOptionEnabling and the command guards test it
    // to keep a second step from starting and the options locked.
    s.stepRunning = true;
    SetPhase('R');
    // Balanced by the call with false in OnRunStep. When OnSolution goes straight on to the next
    // step, this call comes before that one, so on and off nest and the cursor stays on.
    tk.SetWaitCursor(true);
    tk.Enable(RunButton, false);
    tk.Enable(CompileButton, false);
    tk.Enable(NextButton, false);
    tk.Enable(NextList, false);
    tk.Enable(ResultExport, false);
    for (int id : kLockedWhileStepping) tk.Enable(id, false);
    Machine().AbortRequested.store(0);  // cleared before Abort can be pressed
    tk.Show(AbortButton, true);
    // The worker gets the State pointer and not this: the WorkbenchImpl is a temporary of the
    // handler that started the step and is gone while the step runs. The State must outlive the
    // step.
    Workbench::State* state = &s;
    tk.StartWorker([state] {
      uint64_t start = NowMs();
      int32_t code = Run();
      // Written by the worker before it returns and read on the window thread only after message
      // 1124 has arrived, so the two threads do not touch it at the same time.
      state->stepMs = NowMs() - start;
      return code;
    });
  }

  void UnlockAfterStep() {
    // Enables the whole list first and lets the next two calls disable what the settings and texts
    // do not allow; the other order would leave dependent controls open. stepRunning must already
    // be false, or ApplyOptionEnabling returns without doing anything.
    for (int id : kLockedWhileStepping) tk.Enable(id, true);
    ApplyOptionEnabling();
    RefreshTextButtons();
  }

  void RefreshTextButtons() {
    for (bool program : {true, false}) {
      const TextState& t = Text(program);
      tk.Enable(program ? ProgramSave : GoalSave, t.SaveEnabled());
      // Saving reads the editor, and for a text held outside the editor has just the notice, so
      // Save as and the editor itself are closed.
      tk.Enable(program ? ProgramSaveAs : GoalSaveAs, !t.heldOutside);
      tk.Enable(EditorOf(program), !t.heldOutside);
    }
  }

  void CloseRunFiles() {
    if (s.traceFile) std::fclose(s.traceFile);
    if (s.resultFile) std::fclose(s.resultFile);
    // Setting both to null lets this run again without closing a file twice: EndRun calls it at
    // the end of a run and the destructor once more.
    s.traceFile = s.resultFile = nullptr;
    CloseOutputFile();
  }

  void ShowInputLine(bool shown) {
    // The input line and the main buttons take turns in the same call, so one of the two sets is
    // shown and the other hidden.
    for (int id : {InputLabel, InputEdit, InputEnter, InputFail}) tk.Show(id, shown);
    for (int id : kMainButtons) tk.Show(id, !shown);
    // Next comes back after an input only if the run had offered it before; a run that asks for
    // input during its first step has no Next yet.
    bool next = Stepping() && !shown;
    tk.Show(NextButton, next);
    tk.Show(NextList, next);
  }

  void EndRun(bool lastSolution = false) {
    CloseRunFiles();
    s.inputPending = false;
    s.running = false;
    // Must be set before ShowInputLine, which shows Next again as long as Stepping is true.
    s.run = RunState::Ended;
    // No list counts as filled any more, so the next OfferNext fills it afresh with the remembered
    // selection.
    s.solutionEntries = s.traceEntries = false;
    ShowInputLine(false);
    tk.Show(NextButton, false);
    tk.Show(NextList, false);
    tk.SetText(RunButton, label::kRun);
    tk.Enable(RunButton, true);
    s.hiddenAfterLast = lastSolution;
    if (!lastSolution) ShowCommandExtras(true);
    SetPhase('?');
    // The button has two meanings: on the Source page it compiles, on the others it leads back to
    // the source. Its text has to follow the page in front.
    tk.SetText(CompileButton, s.view == View::Source ? label::kCompile : label::kSource);
    tk.Enable(CompileButton, true);
  }

  // New, Load and stack-size changes: a run that waits for Next (or input) ends.
  void CancelStepping() {
    // A step that is working is left alone, since the worker is still using the machine; the
    // texts' New and Load and the options that lead here are locked meanwhile.
    if (s.running && !s.stepRunning) EndRun();
    DisableHistories();
    // After EndRun the state would be Ended; Idle also covers the case where no run was under way.
    s.run = RunState::Idle;
  }

  // ---- Compile and Run ---------------------------------------------------------------------

  // The compile sequence and what it shows; true when the goal is ready to run.
  bool CompileCommand(bool runMode) {
    // The sizes may still be in their edits when a command comes from the Options page. They, the
    // texts and the options all have to be in place before the sequence starts.
    if (s.view == View::Options) TakeStackSizes();
    TakeEditorTexts();
    ApplyEngineOptions();
    tk.SetWaitCursor(true);
    CompileOutcome outcome = RunCompileSequence(s.session);
    tk.SetWaitCursor(false);
    if (outcome == CompileOutcome::GoalErrors || outcome == CompileOutcome::ProgramErrors ||
        outcome == CompileOutcome::LinkErrors) {
      tk.RemoveTextLimit(ErrorsBox);
      SetViewText(ErrorsBox, Compile().errorList);
      DisableHistories();
      // The button is set before the page is shown, because entering the Errors page disables it
      // again; in the other order it would stay enabled on its own page.
      SetErrorsButton(label::kErrors, true);
      ShowView(View::Errors);
      return false;
    }
    // The solutions, trace pages and output on show belong to the program as it was before this
    // compilation.
    DisableHistories();
    // Run shows the warnings each time; Compile shows them only when something was recompiled, so
    // pressing Compile again on unchanged texts goes past them.
    bool warnings = Program().warnings.total != 0 && (runMode || s.session.recompiled);
    if (warnings) {
      SetViewText(ErrorsBox, WarningsText());
      SetErrorsButton(label::kWarnings, true);
      ShowView(View::Errors);
      // Compile stops at the warnings so that they can be read. Run leaves them on show and
      // carries on to the goal.
      if (!runMode) return false;
    } else if (s.settings.listCode) {
      SetViewText(ErrorsBox, ListProgram(s.settings.extendedList));
      // The button is enabled only if another page is in front; when the Errors page is open the
      // listing is already visible.
      SetErrorsButton(label::kCode, s.view != View::Errors);
    } else {
      SetErrorsButton(label::kNoErrors, false);
    }
    // Tested after the warnings and the listing, so a program without a goal still gets those
    // before the focus goes to the empty goal editor.
    if (outcome == CompileOutcome::NoGoal) {
      ShowView(View::Source);
      tk.SetFocus(GoalEdit);
      return false;
    }
    // Raised before the run, because SetViewText cuts each text to the room the box has at that
    // moment.
    for (int id : {TraceBox, ResultBox, OutputBox}) tk.RemoveTextLimit(id);
    s.totalMs = 0;
    return true;
  }

  // Puts the focus where the user most likely goes next: the Save as button of an unsaved text,
  // the program's first, else the editor used last.
  void RunFocus() {
    if (!s.program.saved && !s.program.heldOutside) return tk.SetFocus(ProgramSaveAs);
    if (s.goal.saved) {
      int editor = s.lastEditor ? s.lastEditor : GoalEdit;
      if (!Text(editor == ProgramEdit).heldOutside) return tk.SetFocus(editor);
    } else if (!s.goal.heldOutside) {
      return tk.SetFocus(GoalSaveAs);
    }
    // Reached when the favoured editor cannot take the focus because its text is held outside,
    // which disables the editor. The goal editor is the next choice, and the Source button if that
    // one is closed too.
    tk.SetFocus(s.goal.heldOutside ? CompileButton : GoalEdit);
  }

  void OpenTraceFile() {
    const Settings& st = s.settings;
    // With both kinds of trace off there is nothing to write, and an existing trace file is left
    // as it is instead of being emptied by the open below.
    if (!(st.traceToFile && (st.trace || st.builtinTrace))) return;
    std::string path = ResolvedPath(st.tracePath);
    s.traceFile = std::fopen(path.c_str(), "w");
    // A failed open does not stop the run: traceFile stays null and WritePendingPage then leaves
    // out the file.
    if (!s.traceFile) tk.Ask("Trace", CannotOpen(path), BoxIcon::Error, BoxButtons::Ok);
  }

  void RunCommand() {
    RestoreExtras();
    if (s.running) return EndRun();  // the button reads "Stop"
    if (!CompileCommand(true)) return;
    // Done before the question about unsaved texts, so that the focus rests on the matching Save
    // as button if the user cancels there.
    RunFocus();
    // The last argument forces the question even when promptSave is off, since promptRun asks for
    // it in its own right. Cancelling leaves the program compiled but not started.
    if (s.settings.promptRun && AskUnsaved(true, true, true)) return;
    const Settings& st = s.settings;
    StartTrace(st.trace, static_cast<uint32_t>(st.pageSize));
    // Solutions and pages are numbered from 1, so 0 means that there is none yet or none is shown.
    s.found = s.shown = s.pages = s.pageShown = 0;
    // The run first stops at solution 1; each later Next moves the target on.
    s.target = 1;
    // The result file is opened at the first solution and not here, so a run without solutions
    // does not empty an earlier file.
    s.resultFileTried = false;
    s.solutionEntries = s.traceEntries = false;
    SetViewText(ResultBox, "");
    // Kept now, from the goal that is about to run; by the time Export is pressed the goal may
    // have been changed or replaced.
    s.csvHeader = CsvHeader();
    StartRun();
    Output().messageTitle = s.goal.chosen ? BaseName(s.goal.name) : "";
    s.running = true;
    ShowCommandExtras(false);
    OpenTraceFile();
    StartStep();
  }

  // ---- OnRunStep ---------------------------------------------------------------------------

  void WritePendingPage(bool showView) {
    std::string& page = Trace().page;
    // Nothing traced since the last page was stored: no number is used up, and the view stays as
    // it is.
    if (page.empty()) return;
    ++s.pages;
    s.pageShown = s.pages;
    // A page's slot is its number modulo the ring size, so a new page overwrites the one
    // kTraceRing numbers before it. The page is moved, not copied.
    s.pageRing[s.pages % kTraceRing] = std::move(page);
    // A moved-from string has no guaranteed content. It must be emptied explicitly, or the empty
    // test above could store an old page again.
    page.clear();
    if (s.traceFile) WriteNoCr(s.traceFile, s.pageRing[s.pages % kTraceRing]);
    if (showView) {
      ShowView(View::Trace);
    } else {
      // The page is filled in behind the current view. The label carries no count because the
      // newest page is the one shown.
      SetViewText(TraceBox, s.pageRing[s.pages % kTraceRing]);
      tk.SetText(TraceButton, label::kTrace);
      tk.Enable(TraceButton, s.view != View::Trace);
    }
  }

  void ShowOutput(const std::string& output) {
    if (output.empty()) {
      tk.SetText(OutputButton, label::kOutputNone);
      tk.Enable(OutputButton, false);
      return;
    }
    SetViewText(OutputBox, output);
    tk.SetText(OutputButton, label::kOutputSome);
    // Disabled when the Output page is in front already, enabled when there is something to go to.
    tk.Enable(OutputButton, s.view != View::Output);
  }

  void WriteResultFile(const SolutionRecord& record) {
    if (!s.settings.toFile) return;
    // A flag separate from the file pointer: if the open fails the pointer stays null, and without
    // the flag the error box would come back at each solution.
    if (!s.resultFileTried) {
      s.resultFileTried = true;
      std::string path = ResolvedPath(s.settings.resultPath);
      s.resultFile = std::fopen(path.c_str(), "w");
      if (!s.resultFile) tk.Ask("Result", CannotOpen(path), BoxIcon::Error, BoxButtons::Ok);
    }
    if (s.resultFile) WriteNoCr(s.resultFile, ResultFileText(record));
  }

  void FillNextList(bool trace) {
    tk.ClearList(NextList);
    for (const NextEntry& e : trace ? std::span<const NextEntry>(kTraceEntries)
                                    : std::span<const NextEntry>(kSolutionEntries))
      tk.AppendEntry(NextList, e.text, e.value);
    // The trace list opens at the entry remembered for the session, the solution list at the one
    // kept in the settings.
    tk.SelectEntry(NextList, trace ? s.traceSelection : s.settings.nextIndex);
    tk.SetText(NextButton, trace ? label::kNextTrace : label::kNextSolution);
    s.traceEntries = trace;
    s.solutionEntries = !trace;
  }

  void OfferNext(bool trace) {
    // The list is refilled only when it holds the other kind of entries, so the user's selection
    // survives from one pause to the next.
    if (trace ? !s.traceEntries : !s.solutionEntries) FillNextList(trace);
    // Decides how NextCommand reads the selected value: as a trace count or as a number of
    // solutions.
    s.run = trace ? RunState::TraceStepping : RunState::SolutionStepping;
    tk.Show(NextButton, true);
    tk.Show(NextList, true);
    tk.Enable(NextButton, true);
    tk.Enable(NextList, true);
    tk.SetFocus(NextList);
  }

  void OnSolution() {
    tk.SetText(RunButton, label::kStop);
    // StartStep had disabled the button; between steps it serves to stop the run.
    tk.Enable(RunButton, true);
    ++s.found;
    const Settings& st = s.settings;
    // Integer division turns milliseconds into whole tenths of a second, rounding down: 1234 ms
    // becomes 12.
    SolutionTimes times{st.displayTime, static_cast<uint32_t>(s.stepMs / 100),
                        static_cast<uint32_t>(s.totalMs / 100), true};
    // The record goes into the ring at its number modulo the ring size, replacing the solution
    // kResultRing numbers earlier. It is stored even when the window is not to show it, because
    // Export reads the ring.
    SolutionRecord& record = s.results[s.found % kResultRing];
    record = TakeSolution(s.found, times, st.mapPlus);
    WriteResultFile(record);
    if (st.toWindow) {
      s.shown = s.found;
      // Without output the Result page comes to the front and loads the record itself. With output
      // the Output page comes forward and the Result page is filled behind it.
      if (record.output.empty()) {
        ShowView(View::Result, true);
      } else {
        ShowOutput(record.output);
        ShowView(View::Output);
        SetViewText(ResultBox, record.text);
        tk.SetText(ResultButton, label::kResult);
        tk.Enable(ResultButton, true);
      }
    }
    bool choices = ChoicesLeft();
    // Goes straight on while the requested number has not been reached: after Next 5 at solution 3
    // the target is 8, so solutions 4 to 7 pass without a pause.
    if (s.found < s.target && choices) return StartStep();
    bool tracing = Trace().TraceOn;
    // The trace so far joins the history without coming forward, so that the solution just shown
    // stays in view.
    if (tracing) WritePendingPage(false);
    // With no choices left there cannot be another solution, so the run ends here instead of
    // offering a Next that must fail.
    if (!choices) {
      EndRun(true);
      tk.SetFocus(CompileButton);
      return;
    }
    // The pending page was stored a few lines above, so OnTracePage finds nothing new to show and
    // just offers the trace entries.
    if (tracing) return OnTracePage();
    OfferNext(false);
  }

  void OnTracePage() {
    tk.SetText(RunButton, label::kStop);
    tk.Enable(RunButton, true);
    // The pause exists for this page, so it is brought to the front, unlike at a solution or at
    // the end.
    WritePendingPage(true);
    OfferNext(true);
  }

  void OnEnd(int32_t code) {
    WritePendingPage(false);
    ShowOutput(Output().written);
    Output().written.clear();
    // After at least one solution the results stay, and the end is told in a box. The branch below
    // covers a run without any solution and one that was aborted.
    if (s.found > 0 && code == kRunNoMore) {
      tk.Ask("Result", kNoOtherSolution, BoxIcon::Information, BoxButtons::Ok);
    } else {
      SetViewText(ResultBox, code == kRunAborted || s.found > 0 ? kAbortedText : kNoSolutionText);
      if (s.view != View::Result) tk.Enable(ResultButton, true);
    }
    if (s.settings.toWindow) ShowView(View::Result);
    EndRun();
    tk.SetFocus(CompileButton);
  }

  void OnInput() {
    std::string& written = Output().written;
    // What the goal has written so far is shown before it waits, since it may hold the question
    // the input is meant to answer. It is then cleared so that the next pause does not show it
    // again.
    if (!written.empty()) {
      ShowOutput(written);
      ShowView(View::Output);
      written.clear();
    }
    s.inputPending = true;
    tk.SetText(InputLabel, InputPrompt());
    tk.SetText(InputEdit, "");
    ShowInputLine(true);
    tk.SetFocus(InputEdit);
  }

  void OnRunStep(int32_t code) {
    // Cleared before anything else: unlocking the controls and starting the next step both depend
    // on it.
    s.stepRunning = false;
    tk.Show(AbortButton, false);
    if (s.closing) {  // Quit waits for this step: nothing more starts
      tk.SetWaitCursor(false);
      return;
    }
    // Must come before the switch. OnSolution may start the next step, which locks the controls
    // again; unlocking afterwards would open them while the worker runs.
    UnlockAfterStep();
    // The total grows only while times are displayed, so steps made with the option off are
    // missing from it.
    if (s.settings.displayTime) s.totalMs += s.stepMs;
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
        // The run is ended before the box opens, so its files are closed and the buttons restored
        // while the user reads the message.
        EndRun();
        tk.Ask("Overflow", code == kRunMainOverflow ? kMainOverflowText : kDataOverflowText,
               BoxIcon::Error, BoxButtons::Ok);
        break;
      default:
        // The wait cursor is taken off first, so the box of the fatal failure does not come up
        // under it.
        tk.SetWaitCursor(false);
        if (code < 0) FatalFailure(kIllegalNegativeCode, static_cast<uint32_t>(-code));
        FatalFailure(kIllegalCode, static_cast<uint32_t>(code));
    }
    // stepRunning is tested again because OnSolution may just have started another step, during
    // which the ring can change.
    tk.Enable(ResultExport, s.found > 0 && !s.stepRunning);
    tk.SetWaitCursor(false);
  }

  // ---- Next, input, Abort --------------------------------------------------------------

  void NextCommand() {
    // Next has a meaning only while the run waits at an offered pause; a press that arrives at
    // another time is dropped.
    if (!Stepping() || s.stepRunning) return;
    int index = tk.SelectedIndex(NextList);
    if (index < 0) index = 0;
    int32_t value = tk.SelectedValue(NextList);
    if (value == kNextStop) return EndRun();
    if (s.run == RunState::TraceStepping) {
      // Positive entries are remembered; a skip or "Notrace" counts for this once, and the list
      // opens at the last positive entry when it is next filled.
      if (value > 0) s.traceSelection = index;
      if (value == 0) tk.Enable(TracePathButton, false);
      NextTrace(value);
    } else if (value == kNextTrace) {
      TraceState& t = Trace();
      t.TraceOn = 1;
      // A pause after zero steps makes no sense, so the trace pauses after each step when no count
      // was set. SkipCount is cleared below so that an earlier skip does not carry on.
      if (t.StepsPerPause == 0) t.StepsPerPause = 1;
      t.StepsLeft = t.StepsPerPause;
      t.SkipCount = 0;
    } else {
      // Counts from the solutions already found: 3 found and the entry 5 give a target of 8.
      s.target = s.found + static_cast<uint32_t>(value);
      s.settings.nextIndex = index < kPageSizeCount ? index : 0;
    }
    StartStep();
  }

  void AnswerInputLine(bool fail) {
    // Enter and Fail count once per request: the flag is cleared below, so a second press does not
    // start another step.
    if (!s.inputPending) return;
    if (fail) {
      FailInput(Machine());
    } else {
      std::string line = tk.Text(InputEdit);
      // Only the first line is passed on, should the edit hold a line end. If there is none, the
      // search gives npos and the line is taken whole.
      AnswerInput(Machine(), line.substr(0, line.find_first_of("\r\n")));
    }
    s.inputPending = false;
    ShowInputLine(false);
    StartStep();
  }

  // ---- Export -----------------------------------------------------------------------------

  // The name Export offers first: the file it wrote last, else the program's name with
  // the extension csv.
  std::string ExportName() const {
    if (!s.exportPath.empty()) return s.exportPath;
    if (!s.program.chosen) return "*.csv";
    const std::string& name = s.program.name;
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/a.b/maze" becomes "/a.b/maze.csv",
    // whereas "/a/maze.vkp" loses its extension and becomes "/a/maze.csv".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    return name.substr(0, dot) + ".csv";
  }

  // Export...: the solutions the result ring holds (the last hundred of the run), as CSV
  // under the goal's variables, into a file chosen in the save dialog.
  void ExportResults() {
    RestoreExtras();
    if (s.found == 0 || s.stepRunning) return;
    FileDialogRequest request{true, kCsvFilter, "csv", ExportName()};
    std::optional<std::string> chosen = tk.FileDialog(request);
    if (!chosen || !ValidChosenName(*chosen)) return;
    std::string csv = s.csvHeader;
    // The oldest solution the ring still has: with a ring of 100 and 250 found it is number 151,
    // and the loop writes 151 to 250 in the order they were found.
    uint32_t first = s.found > kResultRing ? s.found - kResultRing + 1 : 1;
    for (uint32_t n = first; n <= s.found; ++n) csv += s.results[n % kResultRing].csv;
    std::string reason;
    if (!WriteFileReplacing(*chosen, csv, reason)) {
      tk.Ask("Export", "Cannot write file '" + *chosen + "'\n" + reason, BoxIcon::Error,
             BoxButtons::Ok);
      return;
    }
    // Remembered only after the write succeeded, so a failed attempt does not change the name
    // offered next time.
    s.exportPath = *chosen;
  }

  // ---- history -------------------------------------------------------------------------

  bool CanGoBackSolution() const { return s.shown >= 2 && s.found - s.shown <= kResultRing - 2; }
  // Going back is allowed only to a page the ring still holds. With a ring of 10 and 25 pages, 16
  // to 25 are held: from 17 there are 8 newer ones, which is within 10 - 2, so 16 can be reached;
  // from 16 there are 9, and it stops.
  bool CanGoBackPage() const { return s.pageShown >= 2 && s.pages - s.pageShown <= kTraceRing - 2; }

  // A history button's text: its label, then how many newer entries follow the shown one.
  static std::string CountedLabel(const char* label, uint32_t newer) {
    return newer ? std::string(label) + " " + std::to_string(newer) : std::string(label);
  }

  // One place back in a history (step < 0, when canBack) or on (step > 0, up to last).
  static void StepHistory(uint32_t& shown, uint32_t last, int step, bool canBack) {
    if (step < 0 && canBack) --shown;
    if (step > 0 && shown < last) ++shown;
  }

  void ShowSolution() {
    // Nothing to show from the ring: the buttons are disabled but the box keeps its text, such as
    // the message that there is no solution.
    if (s.shown == 0) {
      tk.Enable(ResultButton, false);
      tk.Enable(ResultBack, false);
      return;
    }
    const SolutionRecord& record = s.results[s.shown % kResultRing];
    SetViewText(ResultBox, record.text);
    uint32_t newer = s.found - s.shown;
    tk.SetText(ResultButton, CountedLabel(label::kResult, newer));
    tk.Enable(ResultButton, newer != 0);
    tk.Enable(ResultBack, CanGoBackSolution());
    // The Output page follows the history, so it holds what belongs to the solution now shown and
    // not to the newest one.
    ShowOutput(record.output);
  }

  void ShowTracePage() {
    if (s.pageShown == 0) return;
    SetViewText(TraceBox, s.pageRing[s.pageShown % kTraceRing]);
    uint32_t newer = s.pages - s.pageShown;
    tk.SetText(TraceButton, CountedLabel(label::kTrace, newer));
    tk.Enable(TraceButton, newer != 0);
    tk.Enable(TraceBack, CanGoBackPage());
  }

  void ResultPressed(int step) {
    RestoreExtras();
    // The first press just brings the page forward at the place where it was left; moving in the
    // history starts with the next one.
    if (s.view != View::Result) return ShowView(View::Result);
    StepHistory(s.shown, s.found, step, CanGoBackSolution());
    ShowSolution();
  }

  void TracePressed(int step) {
    RestoreExtras();
    if (s.view != View::Trace) return ShowView(View::Trace);
    StepHistory(s.pageShown, s.pages, step, CanGoBackPage());
    ShowTracePage();
  }

  void OnWheel(int steps) {
    if (steps == 0) return;
    RestoreExtras();
    // While the trace list has the focus the wheel picks an entry in it instead of turning pages.
    if (s.run == RunState::TraceStepping && tk.FocusedControl() == NextList) {
      int index = tk.SelectedIndex(NextList) + (steps > 0 ? 1 : -1);
      int last = static_cast<int>(std::size(kTraceEntries)) - 1;
      // The index is held within the table, so the wheel stops at the first and last entries and
      // does not run round.
      tk.SelectEntry(NextList, index < 0 ? 0 : index > last ? last : index);
      return;
    }
    if (s.view == View::Result)
      ResultPressed(steps > 0 ? 1 : -1);
    else if (s.view == View::Trace)
      TracePressed(steps > 0 ? 1 : -1);
  }

  // ---- texts ---------------------------------------------------------------------------

  // Asks about unsaved texts; true when the command is cancelled.
  bool AskUnsaved(bool program, bool goal, bool forced) {
    // With the option off, loading or clearing a text goes ahead unasked; forced overrides this
    // for the question before a run.
    if (!s.settings.promptSave && !forced) return false;
    bool p = program && !s.program.saved, g = goal && !s.goal.saved;
    if (!p && !g) return false;
    const char* what = p && g ? "Program and Goal" : p ? "Program" : "Goal";
    // Saving is offered only when each unsaved text can be saved under the name it has. Otherwise
    // the choice is to abandon the text or to stay.
    bool canSave = (!p || s.program.SaveEnabled()) && (!g || s.goal.SaveEnabled());
    std::string text = std::string(what) + " not saved.\n";
    if (!canSave) {
      BoxAnswer a = tk.Ask(kNotSaved, text + "Abandon ?", BoxIcon::Question, BoxButtons::YesNo);
      // Any answer but Yes cancels the command, so escaping from the box keeps the text.
      return a != BoxAnswer::Yes;
    }
    text += p && !g ? "Save?" : "Save ?";
    BoxAnswer a = tk.Ask(kNotSaved, text, BoxIcon::Question, BoxButtons::YesNoCancel);
    if (a == BoxAnswer::No) return false;
    if (a != BoxAnswer::Yes) return true;
    // A save that fails, or that the user refuses to let replace a file, cancels the command;
    // going on would lose the text. If the program was saved and the goal then fails, the program
    // stays saved.
    if (p && !Save(true)) return true;
    if (g && !Save(false)) return true;
    return false;
  }

  // The text as it would be saved: the editor's lines whole, separated by line feeds.
  std::string SavedBytes(bool program) {
    int id = EditorOf(program);
    std::string bytes;
    size_t lines = tk.LineCount(id);
    for (size_t i = 0; i < lines; ++i) {
      // The line feed goes between lines, so none is added after the last one.
      if (i) bytes += '\n';
      bytes += tk.Line(id, i);
    }
    return bytes;
  }

  // Saves the text under name; false (with its box) when that failed.
  bool SaveText(bool program, const std::string& name) {
    TextState& t = Text(program);
    std::string reason;
    if (!WriteFileReplacing(name, SavedBytes(program), reason)) {
      tk.Ask(program ? kOpenProgram : kOpenGoal, "Cannot write file '" + name + "'\n" + reason,
             BoxIcon::Error, BoxButtons::Ok);
      return false;
    }
    TextState& other = Text(!program);
    // Only a partner without a chosen name takes the derived one: saving the program as "maze.vkp"
    // names an unnamed goal "maze.vkg".
    if (!other.chosen &&
        (name.back() == (program ? 'p' : 'g') || name.back() == (program ? 'P' : 'G'))) {
      other.name = WithLastChar(name, program ? 'g' : 'p');
      other.chosen = true;
      // The partner's text was not read from that file, so its first Save must ask before it
      // replaces one that exists.
      other.fileOf.clear();
      tk.Enable(program ? GoalSave : ProgramSave, other.SaveEnabled());
    }
    (program ? s.settings.programPath : s.settings.goalPath) = name;
    t.fileOf = name;
    t.saved = true;
    UpdateCaption();
    return true;
  }

  // Save: a name the text was not read from or written to asks before it replaces
  // another file.
  bool Save(bool program) {
    TextState& t = Text(program);
    if (!t.SaveEnabled()) return false;
    // SameFile recognises the text's own file under a different spelling of its path, so no
    // question is asked there. A name that does not exist yet needs none either.
    if ((t.fileOf.empty() || !SameFile(t.fileOf, t.name)) && PathExists(t.name) &&
        t.fileOf != t.name) {
      BoxAnswer a =
          tk.Ask(program ? kOpenProgram : kOpenGoal, "File '" + t.name + "' exists.\nReplace ?",
                 BoxIcon::Question, BoxButtons::YesNo);
      if (a != BoxAnswer::Yes) return false;
    }
    return SaveText(program, t.name);
  }

  void SaveAs(bool program) {
    TextState& t = Text(program);
    FileDialogRequest request{true, FileKind(program).filter, FileKind(program).ext, t.name};
    std::optional<std::string> chosen = tk.FileDialog(request);
    if (!chosen) return;
    if (!ValidChosenName(*chosen)) {
      tk.Ask(program ? kOpenProgram : kOpenGoal, CannotOpen(*chosen), BoxIcon::Error,
             BoxButtons::Ok);
      return;
    }
    // The new name is taken over only after the write succeeded; on failure the text keeps its old
    // name and file. There is no question about replacing here, because a save dialog asks that
    // itself.
    if (!SaveText(program, *chosen)) return;
    t.name = *chosen;
    t.chosen = true;
    t.fileOf = *chosen;
    TextState& other = Text(!program);
    // Unlike SaveText, this renames the partner even when it has a name, so that program and goal
    // stay a pair. A name without the usual extension leaves the partner alone.
    if (EndsWith(*chosen, FileKind(program).dotExt)) {
      std::string derived = WithLastChar(*chosen, program ? 'g' : 'p');
      if (other.name != derived) other.fileOf.clear();  // its next Save asks before replacing
      other.name = derived;
      other.chosen = true;
    }
    RefreshTextButtons();
    UpdateCaption();
  }

  // Loads the file name into the text; false (with its box) when it cannot be read, and
  // then nothing has changed.
  bool LoadText(bool program, const std::string& name) {
    LoadResult loaded = LoadStoredCopy(name);
    if (!loaded.ok) {
      tk.Ask(program ? kOpenProgram : kOpenGoal, CannotOpen(name), BoxIcon::Error, BoxButtons::Ok);
      return false;
    }
    TextState& t = Text(program);
    t.name = t.fileOf = name;
    t.chosen = true;
    (program ? s.settings.programPath : s.settings.goalPath) = name;
    int editor = EditorOf(program);
    // The room has to be raised before it is measured on the next line, or a text could be held
    // outside although the box can show it.
    tk.RemoveTextLimit(editor);
    t.heldOutside = loaded.text.size() > tk.TextRoom(editor);
    if (t.heldOutside) {
      tk.SetEditText(editor, program ? ProgramNotice(name) : GoalNotice(name));
      // The editor is about to be disabled, so RunFocus must not pick it as the one used last.
      if (s.lastEditor == editor) s.lastEditor = 0;
    } else {
      tk.SetEditText(editor, loaded.text);
      s.lastEditor = editor;
    }
    if (program) {
      // The text is moved away here, so its size and its display had to be dealt with above. From
      // now on the session's copy is the text when it is held outside.
      s.session.programText = std::move(loaded.text);
      s.session.programDir = DirectoryOf(name);
      s.session.programChanged = true;
      // The included texts belonged to the program that has just been replaced.
      s.session.includes.clear();
    } else {
      s.session.goalText = std::move(loaded.text);
      s.session.goalChanged = true;
    }
    RefreshTextButtons();
    SetErrorsButton(label::kNoErrors, false);
    t.saved = true;
    // Ends a run that waits for Next and closes the histories, since both belong to the text
    // before the load.
    CancelStepping();
    UpdateCaption();
    return true;
  }

  std::optional<std::string> AskLoadName(bool program) {
    const std::string& last = program ? s.settings.programPath : s.settings.goalPath;
    FileDialogRequest request{false, FileKind(program).filter, FileKind(program).ext, last};
    std::optional<std::string> chosen = tk.FileDialog(request);
    // A pattern or a folder name is treated like a cancelled dialog.
    if (chosen && !ValidChosenName(*chosen)) return std::nullopt;
    return chosen;
  }

  void Load(bool program) {
    // Asks only about the text that is going to be replaced.
    if (AskUnsaved(program, !program, false)) return;
    if (std::optional<std::string> name = AskLoadName(program)) LoadText(program, *name);
  }

  void LoadProgramAndGoal() {
    // Asks about both before the dialog, because the goal may be replaced along with the program.
    if (AskUnsaved(true, true, false)) return;
    std::optional<std::string> name = AskLoadName(true);
    if (!name || !LoadText(true, *name)) return;
    // If the goal cannot be read, LoadText shows its box and the program stays loaded.
    if (std::optional<std::string> goal = DefaultGoalPath(*name)) LoadText(false, *goal);
  }

  void NewText(bool program) {
    TextState& t = Text(program);
    int editor = EditorOf(program);
    tk.SetEditText(editor, "");
    (program ? s.session.programText : s.session.goalText).clear();
    (program ? s.session.programChanged : s.session.goalChanged) = true;
    if (program) s.session.includes.clear();
    // Resets the name, the chosen mark, the file it came from and heldOutside in one go; the
    // placeholder name has to be given back afterwards. RefreshTextButtons then opens an editor
    // that was closed for a long text.
    t = TextState{};
    t.name = FileKind(program).unnamed;
    if (!program) s.session.goalPresent = false;
    RefreshTextButtons();
    SetErrorsButton(label::kNoErrors, false);
    CancelStepping();
  }

  void New(bool program) {
    // A new program clears the goal as well, so the goal is asked about in both cases.
    if (AskUnsaved(program, true, false)) return;
    NewText(program);
    if (program) NewText(false);
    UpdateCaption();
  }

  void OnTextEdited(int id) {
    bool program = id == ProgramEdit;
    if (!program && id != GoalEdit) return;
    // Only marks are set here; the typed text itself is fetched by TakeEditorTexts on a
    // compilation or when the Source page is left.
    Text(program).saved = false;
    if (program) {
      s.session.programChanged = true;
      s.session.includes.clear();
    } else {
      s.session.goalChanged = true;
    }
  }

  // ---- configuration ---------------------------------------------------------------------

  void ReadConfiguration() {
    std::FILE* f = std::fopen(s.configPath.c_str(), "rb");
    if (!f) {
      // A missing file is no error: a first start simply has the default settings, without a box.
      s.settings = Settings{};
      return;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20))
      text.append(chunk, got);
    // Must be asked before fclose, after which the stream can no longer be used. A failed read
    // gives the defaults instead of settings from half a file.
    bool failed = std::ferror(f);
    std::fclose(f);
    s.settings = failed ? Settings{} : ParseConfig(text);
    if (failed) tk.Ask("Options", CannotOpen(s.configPath), BoxIcon::Error, BoxButtons::Ok);
  }

  void WriteConfiguration() {
    std::string reason;
    size_t slash = s.configPath.find_last_of('/');
    // The folder may not exist at the first exit, so it is made before the file is written. A
    // slash at position 0 means the root folder, which needs no making.
    if (slash != std::string::npos && slash > 0) MakeFolders(s.configPath.substr(0, slash));
    if (!WriteFileReplacing(s.configPath, FormatConfig(s.settings), reason))
      tk.Ask("Options", "Cannot write file '" + s.configPath + "'\n" + reason, BoxIcon::Error,
             BoxButtons::Ok);
  }

  // ---- opening and quitting ----------------------------------------------------------------

  void StartState() {
    for (const ControlInfo& c : kControls) {
      if (c.start & kStartHidden) tk.Show(c.id, false);
      tk.Enable(c.id, !(c.start & kStartDisabled));
      if (!c.text.empty()) tk.SetText(c.id, std::string(c.text));
    }
  }

  void Open(const WorkbenchPaths& paths) {
    // WriteRecoveryCopies compares against this id to learn whether it may read the editors, so
    // Open must be called on the window thread.
    s.windowThread = std::this_thread::get_id();
    s.configPath = ConfigPathFor(paths);
    ReadConfiguration();
    ApplyEngineOptions();
    StartState();
    s.program.name = kProgramFile.unnamed;
    s.goal.name = kGoalFile.unnamed;
    s.session = CompileSession{};
    s.session.goalPresent = false;
    s.run = RunState::Idle;
    s.view = View::Errors;  // so that entering Source does its work
    // Enter is used and not ShowView, because no page is being left whose contents would have to
    // be taken over.
    Enter(View::Source);
    UpdateCaption();
  }

  static std::string ConfigPathFor(const WorkbenchPaths& paths) {
    // The order of choice: the override, then a file beside the executable if it or its folder can
    // be written, then the user's configuration folder. An empty executable folder stands for the
    // current one.
    if (!paths.configOverride.empty()) return paths.configOverride;
    std::string beside =
        (paths.executableDir.empty() ? "." : paths.executableDir) + "/" + kConfigName;
    if (FolderWritable(paths.executableDir.empty() ? "." : paths.executableDir) ||
        access(beside.c_str(), W_OK) == 0)
      return beside;
    return paths.configHome + "/vesk/" + kConfigName;
  }

  bool Quit() {
    if (AskUnsaved(true, true, false)) return false;
    if (s.stepRunning) {
      // Set before the wait, because WaitForWorker handles the step's message itself and OnRunStep
      // must then see that nothing more is to start.
      s.closing = true;
      RequestAbort();
      if (!tk.WaitForWorker(kQuitWaitMs)) {
        if (tk.Ask("Quit", kNotStopping, BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes) {
          // The user stays, so the step's message will be handled in the usual way again. The
          // abort request is not taken back.
          s.closing = false;
          return false;
        }
        WriteConfiguration();
        // This way out does not pass through EndRun, so what the open trace, result and other
        // output streams still buffer is written here.
        std::fflush(nullptr);
        tk.Terminate(0);
      }
    }
    if (s.running) EndRun();
    // Sizes typed on the Options page are otherwise taken when it is left, and would be missing
    // from the file written next.
    if (s.view == View::Options) TakeStackSizes();
    WriteConfiguration();
    tk.CloseWindow();
    return true;
  }

  void OnCommand(int id) {
    switch (id) {
      case CompileButton:
        RestoreExtras();
        if (s.view != View::Source) return ShowView(View::Source);
        // While a run waits for Next, a press on the Source page does nothing, since compiling
        // would change the program under it.
        if (!s.running) CompileCommand(false);
        return;
      case RunButton:
        return RunCommand();
      case ErrorsButton:
        RestoreExtras();
        return ShowView(View::Errors);
      case TraceBack:
        return TracePressed(-1);
      case TraceButton:
        return TracePressed(1);
      case ResultBack:
        return ResultPressed(-1);
      case ResultButton:
        return ResultPressed(1);
      case OutputButton:
        RestoreExtras();
        return ShowView(View::Output);
      case ResultExport:
        return ExportResults();
      case AbortButton:
        // A press that was still queued when the step ended finds no step and is dropped.
        if (s.stepRunning) RequestAbort();
        return;
      case NextButton:
        return NextCommand();
      case OptionsButton:
        // On its own page the button reads kDefaults and resets the options; elsewhere it opens
        // the page.
        return s.view == View::Options ? Defaults() : ShowView(View::Options);
      case HelpButton:
        return tk.OpenHelp();
      case AboutButton:
        tk.Ask(kAboutTitle, kAboutText, BoxIcon::None, BoxButtons::Ok);
        return;
      case QuitButton:
        Quit();
        return;
      case InputEnter:
        return AnswerInputLine(false);
      case InputFail:
        return AnswerInputLine(true);
      case ProgramNew:
        return New(true);
      case GoalNew:
        return New(false);
      case ProgramLoad:
        return Load(true);
      case GoalLoad:
        return Load(false);
      case LoadWithGoal:
        return LoadProgramAndGoal();
      case ProgramSave:
        Save(true);
        return;
      case GoalSave:
        Save(false);
        return;
      case ProgramSaveAs:
        return SaveAs(true);
      case GoalSaveAs:
        return SaveAs(false);
      case PageSizeList:
        return OnPageSizeSelected();
      case TracePathButton:
        return ChoosePath(true);
      case ResultPathButton:
        return ChoosePath(false);
      // An edit of a size ends a waiting run at once, while the value itself is read later by
      // TakeStackSizes.
      case MainSizeEdit:
      case DataSizeEdit:
        return CancelStepping();
      default:
        // Check boxes are recognised by their kind in the control table, so a new one needs a case
        // in OnOptionClicked but none here. An unknown number is ignored.
        if (const ControlInfo* c = FindControl(id); c && c->kind == ControlKind::CheckBox)
          OnOptionClicked(id);
    }
  }
};

// ---- the public side --------------------------------------------------------------------

WorkbenchPaths WorkbenchPaths::FromEnvironment(const std::string& executableDir) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    // getenv gives null for a variable that is not set, and a std::string must not be built from
    // null; unset and empty are treated alike.
    return std::string(v ? v : "");
  };
  WorkbenchPaths paths;
  paths.executableDir = executableDir;
  std::string home = env("HOME");
  paths.configHome = env("XDG_CONFIG_HOME");
  if (paths.configHome.empty()) paths.configHome = home + "/.config";
  paths.stateHome = env("XDG_STATE_HOME");
  if (paths.stateHome.empty()) paths.stateHome = home + "/.local/state";
  paths.configOverride = env("VESK_CONFIG");
  return paths;
}

Workbench::Workbench(WindowToolkit& toolkit, WorkbenchPaths paths)
    : tk_(toolkit), state_(new State) {
  paths_ = std::move(paths);
  gActive = this;
  // The lambda captures nothing and looks at gActive when it is called, so it finds the workbench
  // that is active at the stop, or gives an empty text when there is none.
  SetStopHook([]() -> std::string { return gActive ? gActive->WriteRecoveryCopies() : ""; });
}

Workbench::~Workbench() {
  // A workbench made later has put itself in gActive; destroying the earlier one must not take
  // away its hook.
  if (gActive == this) {
    gActive = nullptr;
    SetStopHook(nullptr);
  }
  // Files of a run that was still open are closed while the state that holds them exists; the
  // state is deleted next.
  WorkbenchImpl(*this).CloseRunFiles();
  delete state_;
}

void Workbench::Open() { WorkbenchImpl(*this).Open(paths_); }

void Workbench::OpenFiles(const std::string& program, const std::string& goal) {
  WorkbenchImpl impl(*this);
  // A program that cannot be loaded does not hold up the goal: the last branch then loads the goal
  // if one was named. A derived goal is tried only after a successful load and only if the file
  // exists.
  if (!program.empty() && impl.LoadText(true, program)) {
    if (!goal.empty())
      impl.LoadText(false, goal);
    else if (std::optional<std::string> derived = DefaultGoalPath(program);
             derived && PathExists(*derived))
      impl.LoadText(false, *derived);
  } else if (!goal.empty()) {
    impl.LoadText(false, goal);
  }
}

void Workbench::OnCommand(int id) { WorkbenchImpl(*this).OnCommand(id); }
void Workbench::OnTextEdited(int id) { WorkbenchImpl(*this).OnTextEdited(id); }
void Workbench::OnFocus(int id) {
  // Other controls, and 0 for none, leave the value alone, so RunFocus can return to the editor
  // used last even after buttons had the focus.
  if (id == ctl::ProgramEdit || id == ctl::GoalEdit) state_->lastEditor = id;
}
void Workbench::OnWheel(int steps) { WorkbenchImpl(*this).OnWheel(steps); }
void Workbench::OnRightClick(int id) {
  WorkbenchImpl impl(*this);
  // Tested against the view because ResultPressed would otherwise bring the page forward instead
  // of going one solution back.
  if (id == ctl::ResultBox && state_->view == View::Result) impl.ResultPressed(-1);
  if (id == ctl::TraceBox && state_->view == View::Trace) impl.TracePressed(-1);
}
void Workbench::OnRunStep(int32_t code) { WorkbenchImpl(*this).OnRunStep(code); }
bool Workbench::Quit() { return WorkbenchImpl(*this).Quit(); }

// Called through the stop hook, possibly on the worker thread, so widgets are read only after the
// thread has been checked. The returned text starts with a line feed so that it can follow a
// message, and is empty when nothing was written.
std::string Workbench::WriteRecoveryCopies() {
  State& s = *state_;
  bool onWindowThread = std::this_thread::get_id() == s.windowThread;
  std::string folder = paths_.stateHome + "/vesk";
  char stamp[32];
  std::time_t now = std::time(nullptr);
  // Both texts of one stop share the stamp and differ in their extension, while a stop at another
  // second gets names of its own.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  bool wrote = false;
  for (bool program : {true, false}) {
    const TextState& t = program ? s.program : s.goal;
    if (t.saved) continue;
    // Off the window thread the editors are out of reach: the copies taken last are saved.
    std::string text = program ? s.session.programText : s.session.goalText;
    if (onWindowThread && !t.heldOutside)
      text = tk_.EditText(program ? ctl::ProgramEdit : ctl::GoalEdit);
    // The folder is made only once there is an unsaved text to put in it. If that fails, no copy
    // can be written and nothing is reported.
    if (!MakeFolders(folder)) return "";
    std::string reason;
    std::string file = folder + "/recovered-" + stamp + FileKind(program).dotExt;
    // One written copy is enough for the message, and a failed write of the program does not keep
    // the goal from being tried.
    wrote |= WriteFileReplacing(file, text, reason);
  }
  return wrote ? "\nUnsaved texts were written to '" + folder + "'" : "";
}

}  // namespace vesk::wb
