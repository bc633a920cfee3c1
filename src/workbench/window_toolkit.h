// The window as the workbench logic sees it: every operation the workbench needs from a
// desktop toolkit, addressed by control number (workbench/controls.h). The Qt layer
// implements it; the tests implement it with a recording fake, so the whole workbench is
// tested without a display.
//
// Threading contract:
// - The window thread does all widget work. Every operation below except the engine's
//   Toolkit ones (MessageBox, AskOkCancel, Terminate) is called on the window thread only.
// - StartWorker runs one step of the machine on a worker thread. The worker never touches
//   a widget: it calls the step, then posts message 1124 to the window thread, which
//   handles it after the messages already queued by calling Workbench::OnRunStep(code)
//   with the step's result.
// - While the step runs, the worker may call the engine's Toolkit (the message built-in's
//   AskOkCancel, a fatal stop's MessageBox and Terminate): the implementation raises the
//   box on the window thread and blocks the worker until it is answered.
// - The only values the window thread changes during a step are the abort flag (atomic,
//   RequestAbort in machine/run.h; cleared before Abort is shown) and widget states.
// - Texts cross this interface as the engine's bytes with CR LF line ends; converting
//   line ends and encodings for the widgets is the toolkit's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/toolkit.h"
#include "workbench/controls.h"

namespace vesk::wb {

// The buttons of a message box. YesNo boxes have No as their default and escape button;
// YesNoCancel boxes Yes as default and Cancel as escape; OkCancel OK and Cancel.
enum class BoxButtons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer : uint8_t { Ok, Cancel, Yes, No };

// A file dialog: filter in the form "Program Files (*.vkp)|*.vkp|All Files (*.*)|*.*||",
// the extension added to a name given without one, the path it starts at (a name with
// "*" names only the folder and the pattern). An open dialog accepts only an existing
// file; a save dialog asks before it names an existing file.
struct FileDialogRequest {
  bool save = false;
  std::string filter;
  std::string defaultExtension;  // without the dot
  std::string initialPath;
};

class WindowToolkit : public Toolkit {
 public:
  // ---- message boxes ---------------------------------------------------------------------
  // A modal box with title, plain text (never rich text), icon and buttons; the button
  // pressed (Escape: Cancel, or No in a YesNo box).
  virtual BoxAnswer Ask(const std::string& title, const std::string& text, BoxIcon icon,
                        BoxButtons buttons) = 0;

  // ---- controls by number ----------------------------------------------------------------
  // Shows or hides control id. Controls on a page of the central area are shown with
  // their page; this hides them within it.
  virtual void Show(int id, bool shown) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  // The text of a button, label or one-line edit.
  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string Text(int id) = 0;
  virtual void SetFocus(int id) = 0;
  // The control that has the focus, 0 for none of the window's.
  virtual int FocusedControl() = 0;
  // Shows the page of view in the central area (and hides the other pages).
  virtual void ShowPage(View view) = 0;

  // ---- check boxes (a click is reported to Workbench::OnCommand) --------------------------
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool Checked(int id) = 0;

  // ---- drop-down lists (a selection is reported to Workbench::OnCommand; focus changes
  //      to Workbench::OnListFocus) --------------------------------------------------------
  virtual void ClearList(int id) = 0;
  virtual void AppendEntry(int id, const std::string& text, int32_t value) = 0;
  virtual void SelectEntry(int id, int index) = 0;
  // The selected entry's index, -1 when none is selected.
  virtual int SelectedIndex(int id) = 0;
  // The selected entry's value, 0 when none is selected.
  virtual int32_t SelectedValue(int id) = 0;

  // ---- multi-line edits (an edit by the user is reported to Workbench::OnTextEdited) ------
  // Sets the whole text; reports no edit. The text must fit (see TextRoom).
  virtual void SetEditText(int id, const std::string& text) = 0;
  // The whole text, lines joined by CR LF.
  virtual std::string EditText(int id) = 0;
  virtual size_t LineCount(int id) = 0;
  // Line index (from 0) without its line end; every character of it.
  virtual std::string Line(int id, size_t index) = 0;
  // The most bytes the box can show; a longer text "does not fit".
  virtual size_t TextRoom(int id) = 0;
  // Raises the box's room to the most the toolkit can show.
  virtual void RemoveTextLimit(int id) = 0;

  // ---- dialogs and the rest of the window ------------------------------------------------
  // The chosen path, nullopt when the dialog was cancelled.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;
  // On while a compilation or a step works, off afterwards; calls are balanced.
  virtual void SetWaitCursor(bool on) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Opens the bundled manual in the help viewer.
  virtual void OpenHelp() = 0;
  // Closes the window; the process ends after it.
  virtual void CloseWindow() = 0;
  // A program file was loaded (named on the command line, chosen in a Load dialog,
  // dropped or picked from the recent programs): the window may list it. Nothing by
  // default.
  virtual void NoteLoadedProgram(const std::string& path) { (void)path; }

  // ---- the worker ------------------------------------------------------------------------
  // Runs step on a new worker thread; when it returns, posts message 1124 carrying its
  // result to the window thread, which calls Workbench::OnRunStep(result). At most one
  // step runs at a time (the workbench sees to it).
  virtual void StartWorker(std::function<int32_t()> step) = 0;
  // Handles the window's messages (1124 included) until the running step's 1124 has been
  // handled or timeoutMs have passed; true when no step runs any longer. Used by Quit.
  virtual bool WaitForWorker(int timeoutMs) = 0;
};

}  // namespace vesk::wb
