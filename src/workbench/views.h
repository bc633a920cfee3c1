// The central area's views: which one is shown, what leaving and entering each does to
// the command buttons, and the texts set into the view boxes.
#pragma once
#include <string>

#include "workbench/controls.h"

namespace vesk::wb {

struct WorkbenchParts;

struct ViewsState {
  View view = View::Source;
};

class Views {
 public:
  Views(WorkbenchParts& parts, ViewsState& state) : p_(parts), s_(state) {}

  View Shown() const { return s_.view; }
  // Leaves the view shown (unless it is v) and enters v. A view left because a new
  // solution without output is shown keeps the Output button as the solution sets it.
  void ShowView(View v, bool forSolutionWithoutOutput = false);
  // The window opens: Source is entered as if another view had been shown before.
  void EnterFirst();
  // Sets the text of view box id, cut (as 100 characters at a time would cut it) until
  // it fits the box.
  void SetViewText(int id, const std::string& text);
  // Trace, Result and Output cannot be pressed; Output reads "-".
  void DisableHistories();
  void SetErrorsButton(const char* text, bool enabled);

 private:
  void Leave(bool forSolutionWithoutOutput);
  void Enter(View v);

  WorkbenchParts& p_;
  ViewsState& s_;
};

}  // namespace vesk::wb
