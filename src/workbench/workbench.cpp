// The workbench's face: it opens the window's state, hands each command to the part that
// does it, and quits. The parts live in views.cpp, options_page.cpp, text_files.cpp and
// stepping.cpp.
#include "workbench/workbench.h"

#include <cstdlib>

#include "machine/run.h"
#include "workbench/files.h"
#include "workbench/load_text.h"
#include "workbench/version.h"
#include "workbench/workbench_parts.h"

namespace vesk::wb {

using namespace ctl;

namespace {

constexpr const char* kAboutTitle = "VESK version 1.5";
// The credit, and beside it the version of this build, as vesk --version prints it.
const std::string kAboutText = std::string("Written by the VESK developers.\n\n") + kVersionLine;
constexpr const char* kNotStopping = "The goal does not stop.\nQuit anyway ?";
constexpr int kQuitWaitMs = 2000;

// Null while no workbench is registered. A workbench constructed later takes the place of an
// earlier one.
Workbench* gActive = nullptr;  // the workbench the stop hook saves

// Every control as the window opens: hidden, disabled and labelled as its row says.
void StartState(WindowToolkit& tk) {
  // Hiding is one-way here: a row without kStartHidden is left as the toolkit created it, while
  // the enabled state is set for every row. A row without text keeps the label it has.
  for (const ControlInfo& c : kControls) {
    if (c.start & kStartHidden) tk.Show(c.id, false);
    tk.Enable(c.id, !(c.start & kStartDisabled));
    if (!c.text.empty()) tk.SetText(c.id, std::string(c.text));
  }
}

}  // namespace

std::string CannotOpen(const std::string& name, const std::string& reason) {
  std::string text = "Cannot open file '" + name + "'";
  return reason.empty() ? text : text + "\n" + reason;
}

bool ValidChosenName(const std::string& name) {
  // The empty test must stay first, since back() on an empty string is undefined.
  return !name.empty() && name.find('*') == std::string::npos && name.back() != '\\' &&
         name.back() != '/';
}

WorkbenchPaths WorkbenchPaths::FromEnvironment(const std::string& executableDir) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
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

// The parts hold references into the state, so state_ must be built before parts_ and outlive it.
// The declaration order in the class ensures both.
Workbench::Workbench(WindowToolkit& toolkit, WorkbenchPaths paths)
    : paths_(std::move(paths)),
      state_(std::make_unique<State>()),
      parts_(std::make_unique<WorkbenchParts>(toolkit, *state_)) {
  gActive = this;
  // The lambda captures nothing and finds the workbench through gActive, so the hook gives "" once
  // that pointer is cleared.
  SetStopHook([]() -> std::string { return gActive ? gActive->WriteRecoveryCopies() : ""; });
}

Workbench::~Workbench() {
  // The hook is taken down only by the workbench it serves. If a newer one has registered itself,
  // destroying this one leaves the newer registration in place.
  if (gActive == this) {
    gActive = nullptr;
    SetStopHook(nullptr);
  }
  parts_->stepping.CloseRunFiles();
}

// The order matters: the configuration's place is settled before it is read, and the engine gets
// its options after that. StartState writes the controls' start values, so it runs before
// EnterFirst, whose changes it could otherwise overwrite.
void Workbench::Open() {
  WorkbenchParts& p = *parts_;
  p.files.Start();
  p.options.PlaceConfiguration(paths_);
  p.options.ReadConfiguration();
  p.options.ApplyEngineOptions();
  StartState(p.tk);
  p.views.EnterFirst();
  p.files.UpdateCaption();
  p.tk.SetFocus(ProgramEdit);  // the user starts by writing or loading a program
}

// A program that loads brings the named goal, or else its derived one if that file exists:
// "fam.vkp" alone also loads "fam.vkg". If the program is missing or does not load, a named goal
// is still loaded, but none is derived.
void Workbench::OpenFiles(const std::string& program, const std::string& goal) {
  TextFiles& files = parts_->files;
  if (!program.empty() && files.LoadText(true, program)) {
    if (!goal.empty())
      files.LoadText(false, goal);
    else if (std::optional<std::string> derived = DefaultGoalPath(program);
             derived && PathExists(*derived))
      files.LoadText(false, *derived);
  } else if (!goal.empty()) {
    files.LoadText(false, goal);
  }
}

void Workbench::OnCommand(int id) {
  WorkbenchParts& p = *parts_;
  Stepping& run = p.stepping;
  TextFiles& files = p.files;
  switch (id) {
    case CompileButton:
      run.RestoreExtras();
      // From another view the first press only brings the Source view forward. Compiling takes a
      // press made there, and is skipped while a goal is running.
      if (p.views.Shown() != View::Source) return p.views.ShowView(View::Source);
      if (!run.Running()) run.CompileCommand();
      return;
    case RunButton:
      return run.RunCommand();
    case ErrorsButton:
      run.RestoreExtras();
      return p.views.ShowView(View::Errors);
    case TraceBack:
      // In the trace and result histories -1 steps back and 1 steps forward.
      return run.TracePressed(-1);
    case TraceButton:
      return run.TracePressed(1);
    case ResultBack:
      return run.ResultPressed(-1);
    case ResultButton:
      return run.ResultPressed(1);
    case OutputButton:
      run.RestoreExtras();
      return p.views.ShowView(View::Output);
    case ResultExport:
      return run.ExportResults();
    case AbortButton:
      return run.Abort();
    case NextButton:
      return run.NextCommand();
    case OptionsButton:
      // The button has two jobs: it opens the Options view, and pressed inside that view it
      // restores the defaults.
      return p.views.Shown() == View::Options ? p.options.Defaults()
                                              : p.views.ShowView(View::Options);
    case HelpButton:
      return p.tk.OpenHelp();
    case AboutButton:
      p.tk.Ask(kAboutTitle, kAboutText, BoxIcon::None, BoxButtons::Ok);
      return;
    case QuitButton:
      Quit();
      return;
    case InputEnter:
      return run.AnswerInputLine(false);
    case InputFail:
      return run.AnswerInputLine(true);
    case ProgramNew:
      // In the calls on files, true stands for the program text and false for the goal text.
      return files.New(true);
    case GoalNew:
      return files.New(false);
    case ProgramLoad:
      return files.Load(true);
    case GoalLoad:
      return files.Load(false);
    case LoadWithGoal:
      return files.LoadProgramAndGoal();
    case ProgramSave:
      files.Save(true);
      return;
    case GoalSave:
      files.Save(false);
      return;
    case ProgramSaveAs:
      return files.SaveAs(true);
    case GoalSaveAs:
      return files.SaveAs(false);
    case PageSizeList:
      return p.options.OnPageSizeSelected();
    case TracePathButton:
      return p.options.ChoosePath(true);
    case ResultPathButton:
      return p.options.ChoosePath(false);
    case MainSizeEdit:
    case DataSizeEdit:
      // An edit of either stack size cancels stepping.
      return run.CancelStepping();
    default:
      // Check boxes need no case of their own, because their kind is looked up in the control
      // table. An id that is unknown or of another kind is ignored.
      if (const ControlInfo* c = FindControl(id); c && c->kind == ControlKind::CheckBox)
        p.options.OnOptionClicked(id);
  }
}

void Workbench::OnTextEdited(int id) { parts_->files.OnTextEdited(id); }
void Workbench::OnFocus(int id) { parts_->files.OnFocus(id); }
void Workbench::OnWheel(int steps) { parts_->stepping.OnWheel(steps); }
// Acts like the matching back button, but only while the box's own view is in front.
void Workbench::OnRightClick(int id) {
  Stepping& run = parts_->stepping;
  View shown = parts_->views.Shown();
  if (id == ResultBox && shown == View::Result) run.ResultPressed(-1);
  if (id == TraceBox && shown == View::Trace) run.TracePressed(-1);
}
void Workbench::OnRunStep(int32_t code) { parts_->stepping.OnRunStep(code); }

bool Workbench::Quit() {
  WorkbenchParts& p = *parts_;
  Stepping& run = p.stepping;
  // True here means the user chose to keep the window, so nothing has been stopped or written yet.
  if (p.files.AskUnsaved(true, true, false)) return false;
  if (run.StepRunning()) {
    // Closing is marked before the abort is requested, because WaitForWorker handles message 1124
    // and so runs OnRunStep inside this function, which must already find the mark.
    run.SetClosing(true);
    RequestAbort();
    if (!p.tk.WaitForWorker(kQuitWaitMs)) {
      if (p.tk.Ask("Quit", kNotStopping, BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes) {
        // The window stays, so the closing mark is taken back. The abort request is not withdrawn.
        run.SetClosing(false);
        return false;
      }
      // The step is still on its worker, so the ordinary close below cannot be used. The
      // configuration and the buffered stdio output are written out before the process is ended.
      p.options.WriteConfiguration();
      std::fflush(nullptr);
      p.tk.Terminate(0);
    }
  }
  // Covers a goal that is paused between steps as well as one whose step has just been aborted.
  if (run.Running()) run.EndRun();
  // Sizes typed on the open Options page must be taken over before the configuration is written,
  // or they would be missing from it.
  if (p.views.Shown() == View::Options) p.options.TakeStackSizes();
  p.options.WriteConfiguration();
  p.tk.CloseWindow();
  return true;
}

std::string Workbench::WriteRecoveryCopies() {
  return parts_->files.WriteRecoveryCopies(paths_.stateHome + "/vesk");
}

}  // namespace vesk::wb
