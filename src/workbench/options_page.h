// The Options view and the settings behind it: the option controls and their enabling,
// the stack sizes, the trace and result paths, the engine's options, and VESK.cfg.
#pragma once
#include <string>

#include "workbench/config.h"

namespace vesk::wb {

struct WorkbenchParts;
struct WorkbenchPaths;

struct OptionsState {
  Settings settings;
  std::string configPath;      // where VESK.cfg is read and written
  bool optionsFilled = false;  // the Options view was entered once
};

class OptionsPage {
 public:
  OptionsPage(WorkbenchParts& parts, OptionsState& state) : p_(parts), s_(state) {}

  const Settings& settings() const { return s_.settings; }
  Settings& settings() { return s_.settings; }

  // Copies the settings the engine reads (stacks, listing, trace, map, time) into its
  // options.
  void ApplyEngineOptions();
  // The view is entered: the Options button reads "De&faults"; the first time, the unit
  // labels and the page-size list are filled; every control shows its setting.
  void Enter();
  // Takes the stack sizes from their edits (a value that is no size keeps the old one);
  // a new Data size relinks the goal.
  void TakeStackSizes();
  // The user clicked check box id.
  void OnOptionClicked(int id);
  // A new selection in the page-size list.
  void OnPageSizeSelected();
  // The Path of Trace File (trace) or Path of Result File button.
  void ChoosePath(bool trace);
  // The Defaults button: every setting but the four paths back to its default.
  void Defaults();
  // Enables the controls that depend on others (Stacks on Trace, …); nothing while a
  // step runs, when every option stays locked.
  void ApplyOptionEnabling();

  // Where VESK.cfg lives: $VESK_CONFIG, else beside the executable when that folder (or
  // the file there) is writable, else under the config folder.
  void PlaceConfiguration(const WorkbenchPaths& paths);
  // Reads VESK.cfg: defaults when it is missing, a box when it cannot be read.
  void ReadConfiguration();
  // Writes VESK.cfg; a box names the file when that fails.
  void WriteConfiguration();

 private:
  void SetOptionControls();
  uint32_t ReadSize(int id, uint32_t old, uint32_t max);

  WorkbenchParts& p_;
  OptionsState& s_;
};

}  // namespace vesk::wb
