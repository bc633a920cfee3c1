// The window toolkit over Qt: message boxes, controls by number, lists, multi-line
// edits, file dialogs, the wait cursor, the help viewer and the worker that runs one
// step of the machine and posts message 1124.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "machine/run.h"
#include "workbench/qt/help_window.h"
#include "workbench/qt/highlighter.h"
#include "workbench/qt/main_window.h"

namespace vesk::qt {

using namespace wb;

namespace {

// Message 1124: the step on the worker returned; it carries the result.
constexpr QEvent::Type kStepDone = static_cast<QEvent::Type>(1124);
static_assert(1124 >= QEvent::User && 1124 <= QEvent::MaxUser);

class StepDoneEvent final : public QEvent {
 public:
  explicit StepDoneEvent(int32_t code) : QEvent(kStepDone), code(code) {}
  const int32_t code;
};

// What a text box can hold before a text "does not fit", and what it holds once its limit
// is removed.
constexpr size_t kDefaultRoom = size_t{16} << 20;
constexpr size_t kUnlimitedRoom = size_t{64} << 20;

// CR LF (and a lone CR) become the widget's line feeds.
QString WithLineFeeds(QString text) {
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

// "Program Files (*.vkp)|*.vkp|All Files (*.*)|*.*||" as Qt's "A (*.vkp);;All Files (*)".
QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromUtf8(filter).split('|');
  QStringList names;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString name = parts[i];
    name.replace("(*.*)", "(*)");
    names << name;
  }
  return names.join(";;");
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The window whose Workbench writes the recovery copies when the process stops.
MainWindow* gStopWindow = nullptr;

std::string SaveTextsBeforeStop() {
  if (!gStopWindow) return {};
  std::string added;
  MainWindow* window = gStopWindow;
  gStopWindow = nullptr;  // once
  if (QThread::currentThread() == window->thread())
    added = window->workbench().WriteRecoveryCopies();
  else
    QMetaObject::invokeMethod(
        window, [&] { added = window->workbench().WriteRecoveryCopies(); },
        Qt::BlockingQueuedConnection);
  return added;
}

}  // namespace

void MainWindow::InstallEngineToolkit(bool on) {
  if (on) {
    InstallToolkit(this);
    // A stop from the worker saves the editors' texts as they are: the copies are taken
    // on the window thread, which reaches the widgets.
    gStopWindow = this;
    SetStopHook(&SaveTextsBeforeStop);
  } else if (gStopWindow == this || &CurrentToolkit() == this) {
    InstallToolkit(nullptr);
    SetStopHook(nullptr);
    gStopWindow = nullptr;
  }
}

void MainWindow::OnWindowThread(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread())
    fn();
  else
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

QString MainWindow::Decode(const std::string& bytes, int id) {
  // Bytes that are not UTF-8 are Latin-1 (every byte a character), so that nothing is
  // lost on the way back.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  const bool latin1 = utf8.hasError();
  if (latin1) text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (id >= 0) latin1_[id] = latin1;
  return text;
}

std::string MainWindow::Encode(const QString& text, int id) const {
  if (id >= 0 && latin1_.value(id, false)) {
    const QByteArray bytes = text.toLatin1();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
  }
  const QByteArray bytes = text.toUtf8();
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// ---- the engine's toolkit ------------------------------------------------------------------

void MainWindow::MessageBox(const std::string& title, const std::string& text, BoxIcon icon) {
  OnWindowThread([&] { Ask(title, text, icon, BoxButtons::Ok); });
}

bool MainWindow::AskOkCancel(const std::string& title, const std::string& text) {
  // The message built-in, on the worker: the box is raised on the window thread and the
  // worker waits for its answer.
  bool ok = true;
  OnWindowThread(
      [&] { ok = Ask(title, text, BoxIcon::None, BoxButtons::OkCancel) == BoxAnswer::Ok; });
  return ok;
}

void MainWindow::Terminate(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

// ---- message boxes ---------------------------------------------------------------------------

BoxAnswer MainWindow::Ask(const std::string& title, const std::string& text, BoxIcon icon,
                          BoxButtons buttons) {
  QMessageBox box(QtIcon(icon), Decode(title, -1), WithLineFeeds(Decode(text, -1)),
                  QMessageBox::NoButton, this);
  box.setObjectName("messageBox");
  box.setTextFormat(Qt::PlainText);  // a program's text is never markup
  QPushButton* fallback = nullptr;
  switch (buttons) {
    case BoxButtons::Ok:
      fallback = box.addButton(QMessageBox::Ok);
      box.setDefaultButton(fallback);
      box.setEscapeButton(fallback);
      break;
    case BoxButtons::OkCancel:
      box.setDefaultButton(box.addButton(QMessageBox::Ok));
      box.setEscapeButton(fallback = box.addButton(QMessageBox::Cancel));
      break;
    case BoxButtons::YesNo:
      box.addButton(QMessageBox::Yes);
      fallback = box.addButton(QMessageBox::No);
      box.setDefaultButton(fallback);
      box.setEscapeButton(fallback);
      break;
    case BoxButtons::YesNoCancel:
      box.setDefaultButton(box.addButton(QMessageBox::Yes));
      box.addButton(QMessageBox::No);
      box.setEscapeButton(fallback = box.addButton(QMessageBox::Cancel));
      break;
  }
  // The busy cursor of a running step would hide that the box waits for an answer.
  const bool cursor = QGuiApplication::overrideCursor() != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (cursor) QGuiApplication::restoreOverrideCursor();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
      return BoxAnswer::Ok;
    case QMessageBox::Yes:
      return BoxAnswer::Yes;
    case QMessageBox::No:
      return BoxAnswer::No;
    case QMessageBox::Cancel:
      return BoxAnswer::Cancel;
    default:
      break;
  }
  // Closed by the title bar: the escape answer.
  return buttons == BoxButtons::Ok      ? BoxAnswer::Ok
         : buttons == BoxButtons::YesNo ? BoxAnswer::No
                                        : BoxAnswer::Cancel;
}

// ---- controls by number --------------------------------------------------------------------

void MainWindow::Show(int id, bool shown) {
  QWidget* w = controls_.value(id);
  if (!w) return;
  w->setVisible(shown);
  if (shown && id == ctl::AbortButton) w->raise();
}

void MainWindow::Enable(int id, bool enabled) {
  QWidget* w = controls_.value(id);
  if (!w) return;
  w->setEnabled(enabled);
  // An editor is disabled only while it shows the notice of a text held outside it: the
  // notice is no program, so it gets no colours.
  Highlighter* colours = id == ctl::ProgramEdit ? programColours_
                         : id == ctl::GoalEdit  ? goalColours_
                                                : nullptr;
  auto* editor = qobject_cast<QPlainTextEdit*>(w);
  if (colours && editor && (colours->document() != nullptr) != enabled)
    colours->setDocument(enabled ? editor->document() : nullptr);
}

void MainWindow::SetText(int id, const std::string& text) {
  QWidget* w = controls_.value(id);
  if (!w) return;
  const QString t = Decode(text, id);
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(WithLineFeeds(t));
  else if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(t);
  else if (qobject_cast<QPlainTextEdit*>(w))
    SetEditText(id, text);
}

std::string MainWindow::Text(int id) {
  QWidget* w = controls_.value(id);
  if (!w) return {};
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return Encode(b->text(), id);
  if (auto* l = qobject_cast<QLabel*>(w)) return Encode(l->text(), id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return Encode(e->text(), id);
  if (auto* g = qobject_cast<QGroupBox*>(w)) return Encode(g->title(), id);
  if (qobject_cast<QPlainTextEdit*>(w)) return EditText(id);
  return {};
}

void MainWindow::SetFocus(int id) {
  if (QWidget* w = controls_.value(id)) w->setFocus(Qt::OtherFocusReason);
}

int MainWindow::FocusedControl() {
  QWidget* w = QApplication::focusWidget();
  // A list's or an edit's inner widget stands for the control.
  while (w && !ids_.contains(w) && w != this) w = w->parentWidget();
  return w ? ids_.value(w, 0) : 0;
}

void MainWindow::ShowPage(View view) { pages_->setCurrentIndex(static_cast<int>(view)); }

// ---- check boxes and lists -------------------------------------------------------------------

void MainWindow::SetChecked(int id, bool checked) {
  if (auto* c = qobject_cast<QCheckBox*>(controls_.value(id))) c->setChecked(checked);
}

bool MainWindow::Checked(int id) {
  auto* c = qobject_cast<QCheckBox*>(controls_.value(id));
  return c && c->isChecked();
}

void MainWindow::ClearList(int id) {
  if (auto* l = qobject_cast<QComboBox*>(controls_.value(id))) l->clear();
}

void MainWindow::AppendEntry(int id, const std::string& text, int32_t value) {
  if (auto* l = qobject_cast<QComboBox*>(controls_.value(id)))
    l->addItem(Decode(text, -1), QVariant::fromValue<int>(value));
}

void MainWindow::SelectEntry(int id, int index) {
  if (auto* l = qobject_cast<QComboBox*>(controls_.value(id))) l->setCurrentIndex(index);
}

int MainWindow::SelectedIndex(int id) {
  auto* l = qobject_cast<QComboBox*>(controls_.value(id));
  return l ? l->currentIndex() : -1;
}

int32_t MainWindow::SelectedValue(int id) {
  auto* l = qobject_cast<QComboBox*>(controls_.value(id));
  if (!l || l->currentIndex() < 0) return 0;
  return l->currentData().toInt();
}

// ---- multi-line edits ------------------------------------------------------------------------

void MainWindow::SetEditText(int id, const std::string& text) {
  auto* box = qobject_cast<QPlainTextEdit*>(controls_.value(id));
  if (!box) return;
  settingEdit_ = true;
  box->setPlainText(WithLineFeeds(Decode(text, id)));
  settingEdit_ = false;
  revision_[id] = box->document()->revision();
}

std::string MainWindow::EditText(int id) {
  auto* box = qobject_cast<QPlainTextEdit*>(controls_.value(id));
  if (!box) return {};
  QString text = box->toPlainText();
  text.replace('\n', "\r\n");
  return Encode(text, id);
}

size_t MainWindow::LineCount(int id) {
  auto* box = qobject_cast<QPlainTextEdit*>(controls_.value(id));
  return box ? static_cast<size_t>(box->document()->blockCount()) : 0;
}

std::string MainWindow::Line(int id, size_t index) {
  auto* box = qobject_cast<QPlainTextEdit*>(controls_.value(id));
  if (!box) return {};
  const QTextBlock block = box->document()->findBlockByNumber(static_cast<int>(index));
  return block.isValid() ? Encode(block.text(), id) : std::string();
}

size_t MainWindow::TextRoom(int id) { return room_.value(id, kDefaultRoom); }

void MainWindow::RemoveTextLimit(int id) { room_[id] = kUnlimitedRoom; }

// ---- dialogs and the rest of the window ----------------------------------------------------

std::optional<std::string> MainWindow::FileDialog(const FileDialogRequest& request) {
  if (pendingDialogAnswer_) {
    std::optional<std::string> answer = std::move(pendingDialogAnswer_);
    pendingDialogAnswer_.reset();
    return answer;
  }
  if (fileDialogHook) return fileDialogHook(request);
  QFileDialog dialog(this);
  dialog.setObjectName("fileDialog");
  dialog.setNameFilter(QtFilter(request.filter));
  dialog.setDefaultSuffix(QString::fromUtf8(request.defaultExtension));
  const QString initial = Decode(request.initialPath, -1);
  const QFileInfo info(initial);
  // A name with "*" stands for its folder and pattern only.
  if (initial.contains('*')) {
    if (!info.path().isEmpty()) dialog.setDirectory(info.absolutePath());
  } else if (!initial.isEmpty()) {
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The question comes after the default extension was added (see below).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    if (request.save && QFileInfo::exists(chosen) &&
        Ask("Save As",
            "File '" + Encode(QDir::toNativeSeparators(chosen), -1) + "' exists.\nReplace ?",
            BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
      continue;
    return Encode(chosen, -1);
  }
}

void MainWindow::SetWaitCursor(bool on) {
  // The busy cursor leaves the window usable: Abort can be pressed while a step runs.
  if (on) {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    ++waitCursors_;
  } else if (waitCursors_ > 0) {
    QGuiApplication::restoreOverrideCursor();
    --waitCursors_;
  }
}

void MainWindow::SetCaption(const std::string& caption) {
  // "[*]" in a title is Qt's modification mark; doubled it stands for itself.
  setWindowTitle(Decode(caption, -1).replace("[*]", "[*][*]"));
}

void MainWindow::OpenHelp() {
  if (!help_->Open(":/help/help.html"))
    Ask("Help", "The manual cannot be opened.", BoxIcon::Error, BoxButtons::Ok);
}

void MainWindow::CloseWindow() {
  closeApproved_ = true;
  if (!inCloseEvent_) close();  // inside closeEvent the event itself is accepted
}

// ---- the worker ------------------------------------------------------------------------------

void MainWindow::StartWorker(std::function<int32_t()> step) {
  if (worker_) return;  // the workbench starts one step at a time
  // The worker runs the step and posts its result; it never touches a widget.
  worker_ = QThread::create([this, step = std::move(step)] {
    const int32_t code = step();
    QCoreApplication::postEvent(this, new StepDoneEvent(code));
  });
  worker_->setObjectName("vesk step");
  worker_->start();
}

void MainWindow::customEvent(QEvent* event) {
  if (event->type() != kStepDone) {
    QDialog::customEvent(event);
    return;
  }
  const int32_t code = static_cast<StepDoneEvent*>(event)->code;
  // Posting was the thread's last act: it ends at once.
  if (worker_) {
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
  }
  workbench_->OnRunStep(code);
  if (waitLoop_ && !worker_) waitLoop_->quit();
}

bool MainWindow::WaitForWorker(int timeoutMs) {
  if (!worker_) return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(timeoutMs);
  QEventLoop* outer = waitLoop_;
  waitLoop_ = &loop;
  loop.exec();
  waitLoop_ = outer;
  return worker_ == nullptr;
}

}  // namespace vesk::qt
