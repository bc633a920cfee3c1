// A toolkit for tests: records every message box; an internal stop throws instead of
// ending the process, so fatal paths can be tested.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "model/toolkit.h"

namespace vesk::test {

struct TerminatedError : std::runtime_error {
  int exitCode;
  std::string lastText;
  TerminatedError(int code, const std::string& text)
      : std::runtime_error(text), exitCode(code), lastText(text) {}
};

class FakeToolkit final : public Toolkit {
 public:
  struct Box {
    std::string title, text;
    BoxIcon icon;
  };
  std::vector<Box> boxes;
  bool answerOk = true;  // the answer to every OK/Cancel box
  void MessageBox(const std::string& title, const std::string& text, BoxIcon icon) override {
    boxes.push_back({title, text, icon});
  }
  bool AskOkCancel(const std::string& title, const std::string& text) override {
    boxes.push_back({title, text, BoxIcon::None});
    return answerOk;
  }
  [[noreturn]] void Terminate(int exitCode) override {
    throw TerminatedError(exitCode, boxes.empty() ? std::string() : boxes.back().text);
  }
};

// Installs a FakeToolkit for the lifetime of the object.
class ScopedFakeToolkit {
 public:
  ScopedFakeToolkit() { InstallToolkit(&fake); }
  ~ScopedFakeToolkit() { InstallToolkit(nullptr); }
  FakeToolkit fake;
};

}  // namespace vesk::test

// ---- the window ------------------------------------------------------------------------------
#include <deque>
#include <functional>
#include <map>

#include "workbench/window_toolkit.h"

namespace vesk::test {

// A window for the workbench logic without a display: it records every control's state,
// answers boxes and file dialogs from scripted queues (OK, No or cancel when a queue is
// empty), and runs each step synchronously when the test pumps it.
class FakeWindow final : public wb::WindowToolkit {
 public:
  struct Control {
    bool shown = true, enabled = true, checked = false;
    std::string text;
    std::vector<std::pair<std::string, int32_t>> entries;
    int selected = -1;
    size_t room = 30000;  // a text view's room before its limit is removed
  };
  struct AskedBox {
    std::string title, text;
    BoxIcon icon;
    wb::BoxButtons buttons;
  };

  std::map<int, Control> controls;
  wb::View page = wb::View::Source;
  int focus = 0;
  std::string caption;
  std::vector<AskedBox> asked;                           // boxes of Ask, in order
  std::deque<wb::BoxAnswer> answers;                     // answers to Ask
  std::deque<std::optional<std::string>> dialogAnswers;  // paths for file dialogs
  std::vector<wb::FileDialogRequest> dialogs;
  int waitCursor = 0;
  bool closed = false;
  int helpOpened = 0;
  size_t roomAfterRemoval = size_t{1} << 24;
  std::function<int32_t()> pending;      // the step started and not yet run
  std::function<void()> beforeStep;      // runs when a step is started (e.g. Abort)
  bool workerStops = true;               // WaitForWorker finishes the step
  std::function<void(int32_t)> deliver;  // OnRunStep of the workbench under test
  int stepsStarted = 0;

  Control& At(int id) { return controls[id]; }
  bool Visible(int id) const;  // shown, and on the shown page when it lives on one

  // Runs started steps until none is pending; the number run.
  int Pump(int limit = 100000);

  // ---- wb::WindowToolkit ----
  wb::BoxAnswer Ask(const std::string& title, const std::string& text, BoxIcon icon,
                    wb::BoxButtons buttons) override;
  void Show(int id, bool shown) override { At(id).shown = shown; }
  void Enable(int id, bool enabled) override { At(id).enabled = enabled; }
  void SetText(int id, const std::string& text) override { At(id).text = text; }
  std::string Text(int id) override { return At(id).text; }
  void SetFocus(int id) override { focus = id; }
  int FocusedControl() override { return focus; }
  void ShowPage(wb::View view) override { page = view; }
  void SetChecked(int id, bool checked) override { At(id).checked = checked; }
  bool Checked(int id) override { return At(id).checked; }
  void ClearList(int id) override { At(id).entries.clear(), At(id).selected = -1; }
  void AppendEntry(int id, const std::string& text, int32_t value) override {
    At(id).entries.emplace_back(text, value);
  }
  void SelectEntry(int id, int index) override { At(id).selected = index; }
  int SelectedIndex(int id) override { return At(id).selected; }
  int32_t SelectedValue(int id) override {
    Control& c = At(id);
    return c.selected < 0 || c.selected >= int(c.entries.size()) ? 0 : c.entries[c.selected].second;
  }
  void SetEditText(int id, const std::string& text) override { At(id).text = text; }
  std::string EditText(int id) override { return At(id).text; }
  size_t LineCount(int id) override;
  std::string Line(int id, size_t index) override;
  size_t TextRoom(int id) override { return At(id).room; }
  void RemoveTextLimit(int id) override { At(id).room = roomAfterRemoval; }
  std::optional<std::string> FileDialog(const wb::FileDialogRequest& request) override;
  void SetWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }
  void SetCaption(const std::string& text) override { caption = text; }
  void OpenHelp() override { ++helpOpened; }
  void CloseWindow() override { closed = true; }
  void StartWorker(std::function<int32_t()> step) override;
  bool WaitForWorker(int timeoutMs) override;
  // ---- Toolkit (the engine's boxes) ----
  void MessageBox(const std::string& title, const std::string& text, BoxIcon icon) override {
    asked.push_back({title, text, icon, wb::BoxButtons::Ok});
  }
  bool AskOkCancel(const std::string& title, const std::string& text) override {
    return Ask(title, text, BoxIcon::None, wb::BoxButtons::OkCancel) == wb::BoxAnswer::Ok;
  }
  [[noreturn]] void Terminate(int exitCode) override {
    throw TerminatedError(exitCode, asked.empty() ? std::string() : asked.back().text);
  }
};

}  // namespace vesk::test
