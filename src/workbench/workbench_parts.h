// The parts of the workbench behind its one face: the views, the options, the texts and
// their files, and the run. Each keeps its own state (a piece of Workbench::State) and
// reaches the others through this struct. Only the workbench's own files include it.
#pragma once
#include <string>

#include "workbench/options_page.h"
#include "workbench/stepping.h"
#include "workbench/text_files.h"
#include "workbench/views.h"
#include "workbench/window_toolkit.h"
#include "workbench/workbench_state.h"

namespace vesk::wb {

struct WorkbenchParts {
  WindowToolkit& tk;
  Views views;
  OptionsPage options;
  TextFiles files;
  Stepping stepping;

  WorkbenchParts(WindowToolkit& toolkit, Workbench::State& s)
      : tk(toolkit), views(*this, s), options(*this, s), files(*this, s), stepping(*this, s) {}
};

// "Cannot open file '" + name + "'": the box of a file that cannot be opened or written,
// with the system's reason on the next line when one is given.
std::string CannotOpen(const std::string& name, const std::string& reason = "");

// A name chosen in a file dialog that can name a file: not empty, no "*", not a folder.
bool ValidChosenName(const std::string& name);

}  // namespace vesk::wb
