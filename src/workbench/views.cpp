// Leaving and entering the views of the central area.
#include "workbench/views.h"

#include "workbench/workbench_parts.h"

namespace vesk::wb {

using namespace ctl;

namespace {

// The length a text is cut to so that it fits room, as cutting 100 characters at a time
// would leave it, moved back so that no CR LF pair or UTF-8 sequence is split.
size_t FittingLength(const std::string& text, size_t room) {
  if (text.size() <= room) return text.size();
  size_t over = text.size() - room;
  // Rounds up to whole steps of 100: 1250 characters in a room of 1000 are 250 over, which takes 3
  // steps and leaves 950.
  size_t steps = (over + 99) / 100;
  // The test keeps the unsigned subtraction from wrapping: 150 characters in a room of 20 need 2
  // steps, more than the text has, so nothing is left.
  size_t cut = steps * 100 >= text.size() ? 0 : text.size() - steps * 100;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // text[cut] is the first byte dropped; if it is the LF of a pair, its CR goes too.
  if (cut > 0 && text[cut - 1] == '\r' && cut < text.size() && text[cut] == '\n') --cut;
  return cut;
}

}  // namespace

void Views::SetViewText(int id, const std::string& text) {
  WindowToolkit& tk = p_.tk;
  size_t fit = FittingLength(text, tk.TextRoom(id));
  tk.SetEditText(id, fit == text.size() ? text : text.substr(0, fit));
}

void Views::Leave(bool forSolutionWithoutOutput) {
  WindowToolkit& tk = p_.tk;
  switch (s_.view) {
    case View::Source:
      // The stored copies are refreshed here, so that work done from another view finds the latest
      // edits.
      p_.files.TakeEditorTexts();
      tk.SetText(CompileButton, label::kSource);
      break;
    case View::Options:
      p_.options.TakeStackSizes();
      tk.SetText(OptionsButton, label::kOptions);
      break;
    case View::Errors:
      // The label tells whether there are errors to return to; without them the button stays
      // disabled.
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
      if (!forSolutionWithoutOutput) tk.Enable(OutputButton, true);
      break;
  }
}

void Views::Enter(View v) {
  WindowToolkit& tk = p_.tk;
  s_.view = v;
  tk.ShowPage(v);
  switch (v) {
    case View::Source:
      // During a step or a wait for Next, Compile is disabled and keeps its present label.
      if (p_.stepping.WaitsForNext() || p_.stepping.StepRunning()) {
        tk.Enable(CompileButton, false);
      } else {
        tk.Enable(RunButton, true);
        tk.SetText(CompileButton, label::kCompile);
        tk.Enable(CompileButton, true);
      }
      break;
    case View::Options:
      p_.options.Enter();
      break;
    case View::Errors:
      tk.Enable(ErrorsButton, false);
      break;
    case View::Trace:
      p_.stepping.ShowTracePage();
      break;
    case View::Result:
      p_.stepping.ShowSolution();
      break;
    case View::Output:
      tk.Enable(OutputButton, false);
      break;
  }
}

void Views::ShowView(View v, bool forSolutionWithoutOutput) {
  // Showing the current view again skips Leave but still runs Enter, which is how Result and Trace
  // redraw for a new solution or page.
  if (s_.view != v) Leave(forSolutionWithoutOutput);
  Enter(v);
}

void Views::EnterFirst() {
  // Enter is called directly, without Leave, so no editor text is taken at this point.
  s_.view = View::Errors;  // so that entering Source does its work
  Enter(View::Source);
}

void Views::DisableHistories() {
  WindowToolkit& tk = p_.tk;
  tk.Enable(TraceButton, false);
  tk.Enable(TraceBack, false);
  tk.Enable(ResultButton, false);
  tk.Enable(ResultBack, false);
  tk.SetText(OutputButton, label::kOutputNone);
  tk.Enable(OutputButton, false);
}

void Views::SetErrorsButton(const char* text, bool enabled) {
  p_.tk.SetText(ErrorsButton, text);
  p_.tk.Enable(ErrorsButton, enabled);
}

}  // namespace vesk::wb
