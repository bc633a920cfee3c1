// The real window, offscreen: its controls, and the bundled example compiled and run
// through the buttons with a real worker thread — solutions, Next, trace pages, the input
// line, Abort of a loop, a message box answered, and the ways the window closes; the
// keyboard (mnemonics, the focus after Stop), the editors' line numbers, drops, the recent
// programs, and vesk's own command line.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "workbench/controls.h"
#include "workbench/qt/help_window.h"
#include "workbench/qt/main_window.h"
#include "workbench/version.h"

using vesk::qt::MainWindow;
namespace ctl = vesk::wb::ctl;

namespace {

const QString kExamples = QStringLiteral(VESK_SOURCE_DIR "/examples/");
// How long a step of a short goal may take on a loaded machine (sanitizers, parallel ctest).
constexpr int kStepBoundMs = 30000;

// vesk run with args: its status, standard output and standard error. Without a display
// unless offscreen is asked for.
struct Ran {
  int status = -1;
  QString out, err;
};
Ran RunVesk(const QStringList& args, bool offscreen) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  if (offscreen) env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VESK_WINDOW_PATH), args);
  Ran ran;
  if (!process.waitForFinished(kStepBoundMs)) {
    process.kill();
    process.waitForFinished();
    return ran;
  }
  ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  ran.out = QString::fromUtf8(process.readAllStandardOutput());
  ran.err = QString::fromUtf8(process.readAllStandardError());
  return ran;
}

// Answers the next modal message box with button, noting its title and text.
struct BoxAnswerer {
  QString title, text;
  bool plain = false;
  bool answered = false;
  QTimer timer;
  void Arm(QMessageBox::StandardButton button) {
    answered = false;
    timer.disconnect();
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      plain = box->textFormat() == Qt::PlainText;
      answered = true;
      timer.stop();
      box->button(button)->click();
    });
    timer.start();
  }
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<MainWindow> window_;

  QPushButton* Button(int id) { return qobject_cast<QPushButton*>(window_->Control(id)); }
  QString BoxText(int id) {
    return qobject_cast<QPlainTextEdit*>(window_->Control(id))->toPlainText();
  }
  QComboBox* List(int id) { return qobject_cast<QComboBox*>(window_->Control(id)); }
  // Presses a button as the user can: only while it is shown and enabled.
  bool Press(int id) {
    QPushButton* b = Button(id);
    if (!b || !b->isVisible() || !b->isEnabled()) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }
  // Types a text into an editor (an edit the workbench hears of).
  void Type(int id, const QString& text) {
    qobject_cast<QPlainTextEdit*>(window_->Control(id))->setPlainText(text);
  }
  // Opens a copy of the bundled example, so that no answer can change the original.
  void OpenFamily() {
    for (const char* name : {"family.vkp", "family.vkg"})
      QVERIFY(QFile::copy(kExamples + name, dir_->filePath(name)));
    window_->OpenFiles(dir_->filePath("family.vkp"), dir_->filePath("family.vkg"));
  }
  // Selects the Next list's entry with text and presses Next.
  bool NextWith(const QString& entry) {
    const int index = List(ctl::NextList)->findText(entry);
    if (index < 0) return false;
    List(ctl::NextList)->setCurrentIndex(index);
    return Press(ctl::NextButton);
  }

  // A window shown and active, its files in the test's folder.
  void OpenWindow() {
    vesk::wb::WorkbenchPaths paths;
    paths.executableDir = dir_->path().toStdString();
    paths.configHome = dir_->path().toStdString();
    paths.stateHome = dir_->path().toStdString();
    paths.configOverride = (dir_->path() + "/VESK.cfg").toStdString();
    window_ = std::make_unique<MainWindow>(paths, dir_->path() + "/window.ini");
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    OpenWindow();
  }

  void cleanup() {
    window_.reset();
    dir_.reset();
  }

  // Every control of the table is a widget of its kind, with its text and mnemonic.
  void controlsFollowTheTable() {
    window_->OpenFiles({}, {});
    for (const vesk::wb::ControlInfo& c : vesk::wb::kControls) {
      QWidget* w = window_->Control(c.id);
      QVERIFY2(w, qPrintable(QString("control %1").arg(c.id)));
      const QString text = QString::fromLatin1(c.text.data(), c.text.size());
      using K = vesk::wb::ControlKind;
      switch (c.kind) {
        case K::Button:
        case K::DefaultButton:
          QVERIFY(qobject_cast<QPushButton*>(w));
          if (c.id != ctl::ErrorsButton && c.id != ctl::OutputButton)
            QCOMPARE(qobject_cast<QPushButton*>(w)->text(), text);
          if (c.mnemonic)
            QCOMPARE(QKeySequence::mnemonic(qobject_cast<QPushButton*>(w)->text()),
                     QKeySequence(QString("Alt+%1").arg(QChar(c.mnemonic))));
          break;
        case K::CheckBox:
          QCOMPARE(qobject_cast<QCheckBox*>(w)->text(), text);
          break;
        case K::GroupBox:
          QCOMPARE(qobject_cast<QGroupBox*>(w)->title(), text);
          break;
        case K::DropDown:
          QVERIFY(qobject_cast<QComboBox*>(w));
          break;
        case K::TextEditor:
        case K::TextView:
          QCOMPARE(qobject_cast<QPlainTextEdit*>(w)->isReadOnly(), c.kind == K::TextView);
          break;
        default:
          break;
      }
    }
    QCOMPARE(window_->windowTitle(), QString("VESK"));
    QCOMPARE(qobject_cast<QLabel*>(window_->Control(ctl::ProgramLabel))->buddy(),
             window_->Control(ctl::ProgramEdit));
    // Escape leaves the window open.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(window_->isVisible());
  }

  // A goal file alone (opened from the desktop without its program) fills the goal editor
  // and leaves the program editor empty.
  void aGoalAloneOpensInTheGoalEditor() {
    QVERIFY(QFile::copy(kExamples + "family.vkg", dir_->filePath("family.vkg")));
    window_->OpenFiles({}, dir_->filePath("family.vkg"));
    QVERIFY(BoxText(ctl::GoalEdit).contains("ancestor(tom, Who)."));
    QCOMPARE(BoxText(ctl::ProgramEdit), QString());
  }

  // Run shows the first solution, Next the second, and the run ends with the box that
  // says there are no more.
  void runShowsSolutionsAndNext() {
    OpenFamily();
    QCOMPARE(window_->windowTitle(), QString("VESK    family"));
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(BoxText(ctl::ResultBox).contains("Who: bob"));
    QVERIFY(!window_->StepRunning());
    QVERIFY(window_->Control(ctl::ResultBox)->isVisible());
    QCOMPARE(Button(ctl::RunButton)->text(), QString("Stop"));
    QCOMPARE(Button(ctl::NextButton)->text(), QString("&Next Solution:"));
    QVERIFY(List(ctl::NextList)->isVisible());
    QCOMPARE(List(ctl::NextList)->count(), 11);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // The Next list has the focus at a pause, and Return presses Next, the default button.
    QTRY_VERIFY(List(ctl::NextList)->hasFocus());
    QCOMPARE(List(ctl::NextList)->currentText(), QString("    1"));
    QTest::keyClick(List(ctl::NextList), Qt::Key_Return);
    QTRY_VERIFY(BoxText(ctl::ResultBox).contains("Solution 2"));
    QVERIFY(BoxText(ctl::ResultBox).contains("Who: liz"));
    // "<" goes back to the first solution; Result forward again.
    QVERIFY(Press(ctl::ResultBack));
    QVERIFY(BoxText(ctl::ResultBox).contains("Who: bob"));
    QVERIFY(Press(ctl::ResultButton));
    QVERIFY(BoxText(ctl::ResultBox).contains("Who: liz"));
    // A wheel turn towards the user over the Result view shows the previous solution, a
    // turn away the next; a touchpad's small steps count once they make a notch.
    QWidget* viewport = qobject_cast<QPlainTextEdit*>(window_->Control(ctl::ResultBox))->viewport();
    auto wheel = [&](int delta) {
      const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
      QWheelEvent event(at, viewport->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &event);
    };
    wheel(-120);
    QVERIFY(BoxText(ctl::ResultBox).contains("Who: bob"));
    wheel(60);
    QVERIFY(BoxText(ctl::ResultBox).contains("Who: bob"));
    wheel(60);
    QVERIFY(BoxText(ctl::ResultBox).contains("Who: liz"));

    BoxAnswerer box;
    box.Arm(QMessageBox::Ok);
    QVERIFY(NextWith("  500"));
    QTRY_VERIFY(box.answered);
    QCOMPARE(box.text, QString("No other Solution"));
    QTRY_COMPARE(Button(ctl::RunButton)->text(), QString("&Run"));
    QVERIFY(!List(ctl::NextList)->isVisible());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // Export... below the Result view saves the solutions as CSV through the save dialog.
    const std::string csv = dir_->filePath("family.csv").toStdString();
    window_->fileDialogHook = [&](const vesk::wb::FileDialogRequest& request) {
      return request.save ? std::optional<std::string>(csv) : std::nullopt;
    };
    QVERIFY(Press(ctl::ResultExport));
    QFile exported(QString::fromStdString(csv));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QVERIFY(exported.readAll().startsWith("Who\nbob\nliz\n"));
  }

  // With the Trace option the run stops at each page and offers the trace entries.
  void traceShowsPages() {
    OpenFamily();
    QVERIFY(Press(ctl::OptionsButton));
    QVERIFY(window_->Control(ctl::TraceCheck)->isVisible());
    qobject_cast<QCheckBox*>(window_->Control(ctl::TraceCheck))->click();
    QVERIFY(qobject_cast<QCheckBox*>(window_->Control(ctl::TraceCheck))->isChecked());
    QVERIFY(window_->Control(ctl::StacksCheck)->isEnabled());
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(window_->Control(ctl::TraceBox)->isVisible());
    QTRY_COMPARE(Button(ctl::NextButton)->text(), QString("&Next Trace:"));
    const QString first = BoxText(ctl::TraceBox);
    QVERIFY(!first.isEmpty());
    QCOMPARE(List(ctl::NextList)->count(), 26);
    QVERIFY(NextWith("   1"));
    QTRY_VERIFY(!window_->StepRunning() && BoxText(ctl::TraceBox) != first);
    QVERIFY(Button(ctl::TraceBack)->isEnabled());
    QVERIFY(Press(ctl::TraceBack));
    QCOMPARE(BoxText(ctl::TraceBox), first);
    QVERIFY(NextWith("  Stop"));
    QTRY_COMPARE(Button(ctl::RunButton)->text(), QString("&Run"));
  }

  // The goal's input shows the input line with its prompt; Return answers.
  void inputLineAnswersTheGoal() {
    window_->OpenFiles({}, {});
    Type(ctl::ProgramEdit, "ask(W) :- input('Word?') * token(ident, W).");
    Type(ctl::GoalEdit, "ask(W).");
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(window_->Control(ctl::InputEdit)->isVisible());
    QCOMPARE(qobject_cast<QLabel*>(window_->Control(ctl::InputLabel))->text(), QString("Word?"));
    QVERIFY(!Button(ctl::RunButton)->isVisible());
    QVERIFY(window_->Control(ctl::InputEdit)->hasFocus());
    QTest::keyClicks(window_->Control(ctl::InputEdit), "hello");
    QTest::keyClick(window_->Control(ctl::InputEdit), Qt::Key_Return);
    QTRY_VERIFY(BoxText(ctl::ResultBox).contains("W: hello"));
    QVERIFY(!window_->Control(ctl::InputEdit)->isVisible());
    QVERIFY(Button(ctl::CompileButton)->isVisible());
  }

  // Abort stops a goal that loops without end, at once.
  void abortStopsALoop() {
    OpenFamily();
    Type(ctl::GoalEdit, "repeat * fail.");
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(window_->Control(ctl::AbortButton)->isVisible());
    QVERIFY(window_->StepRunning());
    QVERIFY(!Button(ctl::RunButton)->isEnabled());
    QVERIFY(!Button(ctl::CompileButton)->isEnabled());
    QVERIFY(Press(ctl::AbortButton));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->StepRunning(), kStepBoundMs);
    QTRY_VERIFY(BoxText(ctl::ResultBox).contains("**** Aborted ****"));
    QVERIFY(!window_->Control(ctl::AbortButton)->isVisible());
    QCOMPARE(Button(ctl::RunButton)->text(), QString("&Run"));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // message raises its box on the window thread while the worker waits; the text is shown
  // as it stands (no markup), and the run goes on once it is answered.
  void messageBoxIsAnsweredBeforeTheRunGoesOn() {
    OpenFamily();
    Type(ctl::GoalEdit, "message('<b>x</b>') * write(done).");
    BoxAnswerer box;
    box.Arm(QMessageBox::Ok);
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(box.answered);
    QCOMPARE(box.text, QString("<b>x</b>"));
    QVERIFY(box.plain);
    QTRY_VERIFY(BoxText(ctl::ResultBox).contains("Solution"));
    QCOMPARE(BoxText(ctl::OutputBox), QString("done"));
    QCOMPARE(Button(ctl::OutputButton)->text(), QString("W"));
  }

  // A double click on an error puts the cursor on its place in the editor it names: of two
  // equal lines, the one the error was found in; on a line longer than the pieces the error
  // list echoes it in, the caret's column counted from the line's start.
  void errorDoubleClickGoesToItsPlace() {
    window_->OpenFiles({}, {});
    Type(ctl::GoalEdit, "p(X).");
    auto* errors = qobject_cast<QPlainTextEdit*>(window_->Control(ctl::ErrorsBox));
    auto* program = qobject_cast<QPlainTextEdit*>(window_->Control(ctl::ProgramEdit));
    const struct {
      QString text;
      int caretLine, block, position;
    } cases[] = {
        {"q(a).\np(X) :- q(X) * .\np(X) :- q(X) * .", 2, 2, 15},
        {"q(a).\np(X) :- q(X)" + QString(1100, ' ') + "r.", 1, 1, 1113},
    };
    for (const auto& c : cases) {
      Type(ctl::ProgramEdit, c.text);
      QVERIFY(Press(ctl::CompileButton));
      QTRY_VERIFY(errors->isVisible());
      QTextBlock caret = errors->document()->firstBlock();
      for (int seen = 0; caret.isValid(); caret = caret.next())
        if (caret.text().trimmed().startsWith('^') && ++seen == c.caretLine) break;
      QVERIFY2(caret.isValid(), qPrintable(errors->toPlainText()));
      const QPoint at = errors->cursorRect(QTextCursor(caret)).center() + QPoint(4, 0);
      QTest::mouseDClick(errors->viewport(), Qt::LeftButton, {}, at);
      QTRY_VERIFY(program->isVisible());
      QCOMPARE(program->textCursor().blockNumber(), c.block);
      QCOMPARE(program->textCursor().positionInBlock(), c.position);
    }
  }

  // vesk --help and --version answer without a display; a third file is wrong usage.
  void theCommandLineAnswersBeforeAWindowOpens() {
    const Ran version = RunVesk({"--version"}, false);
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QString(vesk::kVersionLine) + "\n");
    const Ran help = RunVesk({"--help"}, false);
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith("Usage: vesk [PROGRAM.vkp [GOAL.vkg]]\n"), qPrintable(help.out));
    const Ran three = RunVesk({"a.vkp", "a.vkg", "b.vkg"}, true);
    QCOMPARE(three.status, 64);
    QVERIFY2(three.err.contains("vesk: a program and a goal at most, not 3 files\n"),
             qPrintable(three.err));
    QCOMPARE(three.out, QString());
  }

  // The About box keeps its title and credit and shows the version of the build.
  void aboutShowsTheVersion() {
    window_->OpenFiles({}, {});
    BoxAnswerer box;
    box.Arm(QMessageBox::Ok);
    QVERIFY(Press(ctl::AboutButton));
    QTRY_VERIFY(box.answered);
    QCOMPARE(box.title, QString("VESK version 1.5"));
    QCOMPARE(box.text, QString("Written by the VESK developers.\n\n") + vesk::kVersionLine);
  }

  // The window opens with the focus in the program editor.
  void theFirstFocusIsInTheProgramEditor() {
    window_->OpenFiles({}, {});
    QTRY_COMPARE(QApplication::focusWidget(), window_->Control(ctl::ProgramEdit));
  }

  // When a button's changed text takes the mnemonic of another shown button, the key
  // presses the command button: Alt+R runs (Result reads "&Result"), Alt+A aborts (the
  // program's S&ave is shown beside Abort).
  void aShownCommandButtonWinsItsMnemonic() {
    OpenFamily();
    // A solution with output shows the Output view: Result is enabled and reads "&Result".
    Type(ctl::GoalEdit, "ancestor(tom, Who) * write(Who).");
    QVERIFY(Press(ctl::RunButton));
    QTRY_COMPARE(BoxText(ctl::OutputBox), QString("bob"));
    QVERIFY(NextWith(" Stop"));
    QTRY_COMPARE(Button(ctl::RunButton)->text(), QString("&Run"));
    QCOMPARE(Button(ctl::ResultButton)->text(), QString("&Result"));
    QVERIFY(Button(ctl::ResultButton)->isVisible() && Button(ctl::ResultButton)->isEnabled());
    QVERIFY(Button(ctl::RunButton)->isEnabled());
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(Button(ctl::RunButton)->text(), QString("Stop"), kStepBoundMs);
    QVERIFY(NextWith(" Stop"));
    QTRY_COMPARE(Button(ctl::RunButton)->text(), QString("&Run"));

    QVERIFY(Press(ctl::CompileButton));  // back to the Source view
    Type(ctl::GoalEdit, "repeat * fail.");
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(window_->Control(ctl::AbortButton)->isVisible());
    QVERIFY(Button(ctl::ProgramSave)->isVisible() && Button(ctl::ProgramSave)->isEnabled());
    QTest::keyClick(window_.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->StepRunning(), kStepBoundMs);
    QTRY_VERIFY(BoxText(ctl::ResultBox).contains("**** Aborted ****"));
  }

  // Stop (F5, or the Stop entry) ends the run with the focus on Compile, so that Return
  // does not close the window; a control that goes away with the focus never leaves it
  // on Quit.
  void stopLeavesTheFocusOffQuit() {
    OpenFamily();
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(List(ctl::NextList)->hasFocus());
    QTest::keyClick(window_.get(), Qt::Key_F5);
    QTRY_COMPARE(Button(ctl::RunButton)->text(), QString("&Run"));
    QTRY_VERIFY(Button(ctl::CompileButton)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(window_->isVisible());

    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(List(ctl::NextList)->hasFocus());
    QVERIFY(NextWith(" Stop"));
    QTRY_VERIFY(Button(ctl::CompileButton)->hasFocus());

    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(List(ctl::NextList)->hasFocus());
    window_->Show(ctl::NextList, false);  // as a step's end would
    QTRY_VERIFY(QApplication::focusWidget() != window_->Control(ctl::QuitButton));
    QTRY_VERIFY(Button(ctl::RunButton)->hasFocus());
  }

  // The Errors view's tab stop is one character, so that the caret stands under the
  // character it counts.
  void aTabInAnEchoedLineKeepsTheCaretUnderItsPlace() {
    window_->OpenFiles({}, {});
    Type(ctl::ProgramEdit, "p(1).\n\tq(X) :- .");
    Type(ctl::GoalEdit, "p(X).");
    QVERIFY(Press(ctl::CompileButton));
    QTRY_VERIFY(window_->Control(ctl::ErrorsBox)->isVisible());
    auto* errors = qobject_cast<QPlainTextEdit*>(window_->Control(ctl::ErrorsBox));
    QTextBlock caret = errors->document()->firstBlock();
    while (caret.isValid() && !caret.text().trimmed().startsWith('^')) caret = caret.next();
    QVERIFY2(caret.isValid(), qPrintable(errors->toPlainText()));
    const QTextBlock echo = caret.previous();
    QVERIFY2(echo.text().contains('\t'), qPrintable(echo.text()));
    const int column = static_cast<int>(caret.text().indexOf('^'));
    const int echoX = errors->cursorRect(QTextCursor(echo)).left();
    QTextCursor under(echo);
    under.setPosition(echo.position() + column);
    QTextCursor at(caret);
    at.setPosition(caret.position() + column);
    QCOMPARE(errors->cursorRect(under).left() - echoX, errors->cursorRect(at).left() - echoX);
  }

  // A disabled editor (it shows the notice of a text held outside) gets no colours.
  void aDisabledEditorIsNotColoured() {
    window_->OpenFiles({}, {});
    auto* editor = qobject_cast<QPlainTextEdit*>(window_->Control(ctl::ProgramEdit));
    auto formatted = [&] {
      for (QTextBlock b = editor->document()->firstBlock(); b.isValid(); b = b.next())
        if (!b.layout()->formats().isEmpty()) return true;
      return false;
    };
    window_->SetEditText(ctl::ProgramEdit, "p(X) :- member(X, [a]).");
    QTRY_VERIFY(formatted());
    window_->Enable(ctl::ProgramEdit, false);
    window_->SetEditText(ctl::ProgramEdit, "\r\n      Source text 'big.vkp'\r\n      is too long");
    QTest::qWait(50);
    QVERIFY(!formatted());
    window_->SetEditText(ctl::ProgramEdit, "p(X) :- member(X, [a]).");
    window_->Enable(ctl::ProgramEdit, true);
    QTRY_VERIFY(formatted());
  }

  // The editors number their lines and show the cursor's line and column.
  void theEditorsShowLineNumbersAndTheCursorsPlace() {
    window_->OpenFiles({}, {});
    for (int id : {ctl::ProgramEdit, ctl::GoalEdit}) {
      auto* editor = qobject_cast<QPlainTextEdit*>(window_->Control(id));
      QWidget* numbers = editor->findChild<QWidget*>("lineNumbers");
      QVERIFY(numbers && numbers->isVisible() && numbers->width() > 0);
      QVERIFY(editor->viewport()->geometry().left() >= numbers->geometry().right());
      editor->setPlainText("first\nsecond line\nthird");
      QTextCursor cursor(editor->document()->findBlockByNumber(1));
      cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
      editor->setTextCursor(cursor);
      auto* place =
          window_->findChild<QLabel*>(id == ctl::ProgramEdit ? "programPlace" : "goalPlace");
      QVERIFY(place && place->isVisible());
      QCOMPARE(place->text(), QString("Line 2, Column 3"));
    }
  }

  // A program dropped on the window while the Result view is shown loads with its goal
  // and shows the Source view.
  void aDroppedProgramShowsTheSourceView() {
    OpenFamily();
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(window_->Control(ctl::ResultBox)->isVisible());
    QVERIFY(NextWith(" Stop"));
    QTRY_COMPARE(Button(ctl::RunButton)->text(), QString("&Run"));
    QFile::copy(kExamples + "arith.vkp", dir_->filePath("arith.vkp"));
    QFile::copy(kExamples + "arith.vkg", dir_->filePath("arith.vkg"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_->filePath("arith.vkp"))});
    // A drop comes after the drag entered (and was accepted there).
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    QVERIFY(window_->Control(ctl::ProgramEdit)->isVisible());
    QVERIFY(BoxText(ctl::ProgramEdit).contains("gcd("));
    QVERIFY(BoxText(ctl::GoalEdit).contains("gcd(84, 36, G)"));
    QCOMPARE(window_->windowTitle(), QString("VESK    arith"));
  }

  // A program loaded through the Load dialog joins the recent programs, which the next
  // window lists; no list is written as "@Invalid()".
  void loadedProgramsJoinTheRecentPrograms() {
    window_->OpenFiles({}, {});
    window_->close();
    QTRY_VERIFY(!window_->isVisible());
    QFile ini(dir_->path() + "/window.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY2(!ini.readAll().contains("@Invalid()"), "an empty list");
    ini.close();

    OpenWindow();  // a new window on the same folder
    window_->OpenFiles({}, {});
    QVERIFY(QFile::copy(kExamples + "family.vkp", dir_->filePath("family.vkp")));
    const std::string chosen = dir_->filePath("family.vkp").toStdString();
    window_->fileDialogHook = [&](const vesk::wb::FileDialogRequest&) {
      return std::optional<std::string>(chosen);
    };
    QVERIFY(Press(ctl::ProgramLoad));
    QVERIFY(BoxText(ctl::ProgramEdit).contains("parent("));
    auto recentNames = [&] {
      QMenu* menu = window_->findChild<QToolButton*>("recentPrograms")->menu();
      emit menu->aboutToShow();
      QStringList names;
      for (QAction* a : menu->actions()) names << a->text();
      return names;
    };
    QCOMPARE(recentNames(), QStringList{"family.vkp"});
    window_->fileDialogHook = nullptr;
    window_->close();
    QTRY_VERIFY(!window_->isVisible());

    OpenWindow();
    QCOMPARE(recentNames(), QStringList{"family.vkp"});
  }

  // The help button opens the bundled manual.
  void helpShowsTheManual() {
    window_->OpenFiles({}, {});
    QVERIFY(Press(ctl::HelpButton));
    QTRY_VERIFY(window_->helpWindow()->isVisible());
    QVERIFY(window_->helpWindow()->Browser()->toPlainText().contains("Compile, Run, Next"));
  }

  // Closing asks about the unsaved program; Cancel keeps the window, Yes (abandon) closes
  // it and VESK.cfg is written.
  void closeAsksAboutUnsavedTexts() {
    window_->OpenFiles({}, {});
    Type(ctl::ProgramEdit, "p(a).");
    BoxAnswerer box;
    box.Arm(QMessageBox::No);
    window_->close();
    QVERIFY(box.answered);
    QCOMPARE(box.title, QString("Not saved"));
    QVERIFY(box.text.contains("not saved"));
    QVERIFY(window_->isVisible());
    box.Arm(QMessageBox::Yes);
    window_->close();
    QVERIFY(box.answered);
    QVERIFY(!window_->isVisible());
    QVERIFY(QFile::exists(dir_->path() + "/VESK.cfg"));
  }

  // Closing while a goal loops ends the run first; no thread is left running.
  void closeWhileAStepRuns() {
    OpenFamily();
    Type(ctl::GoalEdit, "repeat * fail.");
    QVERIFY(Press(ctl::RunButton));
    QTRY_VERIFY(window_->StepRunning());
    BoxAnswerer box;  // the edited goal is not saved: No goes on without saving
    box.Arm(QMessageBox::No);
    window_->close();
    QTRY_VERIFY(!window_->isVisible());
    QVERIFY(!window_->StepRunning());
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
