// The workbench window's logic without a toolkit: views and run states, Compile, Run,
// Next, Abort and the input line, the result and trace rings, the Options view and
// VESK.cfg, New, Load, Save and Save As of the program and goal texts, and the caption.
// It reaches the screen only through WindowToolkit; the window calls the On… members
// below on the window thread. Behind this face the work is done by its parts
// (workbench_parts.h): the views, the options, the texts and their files, and the run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "workbench/controls.h"
#include "workbench/window_toolkit.h"

namespace vesk::wb {

// Where the workbench keeps its files.
struct WorkbenchPaths {
  std::string executableDir;   // VESK.cfg lives here when the folder is writable
  std::string configHome;      // else in configHome/vesk/ ($XDG_CONFIG_HOME, ~/.config)
  std::string stateHome;       // recovered texts go to stateHome/vesk/ ($XDG_STATE_HOME)
  std::string configOverride;  // $VESK_CONFIG: the configuration file itself, when set
  // The folders of the environment ($XDG_CONFIG_HOME, $XDG_STATE_HOME, $HOME,
  // $VESK_CONFIG) around the executable's folder.
  static WorkbenchPaths FromEnvironment(const std::string& executableDir);
};

struct WorkbenchParts;

class Workbench {
 public:
  Workbench(WindowToolkit& toolkit, WorkbenchPaths paths);
  ~Workbench();
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  // The window has opened: reads VESK.cfg, gives every control its start state, shows
  // the Source view and the caption.
  void Open();
  // Loads the files named on the command line: the program, and the goal (when goal is
  // empty: the program's goal file, as Load with Goal takes it).
  void OpenFiles(const std::string& program, const std::string& goal);

  // ---- what the window reports ------------------------------------------------------------
  // A press of button id, a click of check box id, a new selection in the page-size list
  // (1088) or a change of a size edit (1052, 1058). Return in the input line is 1105.
  void OnCommand(int id);
  // The user edited the program (1001) or goal (1002) text.
  void OnTextEdited(int id);
  // Control id got the focus.
  void OnFocus(int id);
  // A turn of the wheel by steps notches (120 units each): positive away from the user,
  // negative towards the user. The window reports it only when the view under the wheel
  // cannot scroll that way (or is not a text view).
  void OnWheel(int steps);
  // A right click in view box id (1068 or 1073).
  void OnRightClick(int id);
  // Message 1124: the step started by StartWorker returned code.
  void OnRunStep(int32_t code);
  // The Quit button, the title bar's close box, a logout: asks about unsaved texts, ends
  // a running goal, writes VESK.cfg and closes the window. False when the window stays.
  bool Quit();

  // Writes the unsaved texts into the recovery folder; the box text that names it ("" when
  // nothing was unsaved or nothing could be written). Window thread only.
  std::string WriteRecoveryCopies();

  struct State;
  const State& state() const { return *state_; }

 private:
  WorkbenchPaths paths_;
  std::unique_ptr<State> state_;
  std::unique_ptr<WorkbenchParts> parts_;
};

}  // namespace vesk::wb
