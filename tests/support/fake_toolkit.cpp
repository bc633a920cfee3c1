/*
 * Stands in for the window so that a test decides when things happen: StartWorker only stores a
 * step, and Pump or WaitForWorker runs it later and passes its code to deliver. Questions and file
 * dialogs are recorded and answered from queues, with fixed answers once these are empty.
 */
#include "support/fake_toolkit.h"

#include "workbench/controls.h"

namespace vesk::test {

namespace {

// Text ending in CR LF yields a last empty line, and empty text counts as one line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

}  // namespace

bool FakeWindow::Visible(int id) const {
  auto it = controls.find(id);
  if (it != controls.end() && !it->second.shown) return false;
  const wb::ControlInfo* info = wb::FindControl(id);
  // A control that isn't in the table, or is on no page, counts as visible on every page.
  return !info || !info->onPage() || info->page() == page;
}

int FakeWindow::Pump(int limit) {
  int ran = 0;
  while (pending && ran < limit) {
    std::function<int32_t()> step = std::move(pending);
    // Cleared before the step runs, so that a step started meanwhile is kept for the next round.
    pending = nullptr;
    int32_t code = step();
    ++ran;
    deliver(code);
  }
  return ran;
}

wb::BoxAnswer FakeWindow::Ask(const std::string& title, const std::string& text, BoxIcon icon,
                              wb::BoxButtons buttons) {
  asked.push_back({title, text, icon, buttons});
  if (!answers.empty()) {
    wb::BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  return buttons == wb::BoxButtons::YesNo ? wb::BoxAnswer::No : wb::BoxAnswer::Ok;
}

size_t FakeWindow::LineCount(int id) { return LinesOf(At(id).text).size(); }

std::string FakeWindow::Line(int id, size_t index) {
  std::vector<std::string> lines = LinesOf(At(id).text);
  return index < lines.size() ? lines[index] : std::string();
}

std::optional<std::string> FakeWindow::FileDialog(const wb::FileDialogRequest& request) {
  dialogs.push_back(request);
  if (dialogAnswers.empty()) return std::nullopt;
  std::optional<std::string> a = dialogAnswers.front();
  dialogAnswers.pop_front();
  return a;
}

void FakeWindow::StartWorker(std::function<int32_t()> step) {
  ++stepsStarted;
  pending = std::move(step);
  if (beforeStep) beforeStep();
}

bool FakeWindow::WaitForWorker(int) {
  if (!workerStops) return false;
  Pump(1);
  return true;
}

}  // namespace vesk::test
