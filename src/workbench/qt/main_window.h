// The workbench window over Qt 6 Widgets: one dialog holding every control of the
// control table, the pages of the central area, and the window toolkit that the
// workbench logic drives. The widgets only report; what a command does is the
// workbench's (workbench/workbench.h).
#pragma once
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "workbench/controls.h"
#include "workbench/window_toolkit.h"
#include "workbench/workbench.h"

class QAbstractButton;
class QComboBox;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QThread;
class QToolButton;
class QEventLoop;

namespace vesk::qt {

class HelpWindow;
class Highlighter;

class MainWindow final : public QDialog, public wb::WindowToolkit {
  Q_OBJECT
 public:
  // settingsFile: where the window keeps its geometry, splitter and recent programs
  // (never in VESK.cfg); "" for the user's default.
  explicit MainWindow(wb::WorkbenchPaths paths, QString settingsFile = {});
  ~MainWindow() override;

  // Opens the workbench (VESK.cfg, start states) and, when given, a program and its goal.
  void OpenFiles(const QString& program, const QString& goal);

  // The widget of control id (nullptr for a number that names none); for tests.
  QWidget* Control(int id) const { return controls_.value(id); }
  wb::Workbench& workbench() { return *workbench_; }
  HelpWindow* helpWindow() const { return help_; }
  // Tests answer file dialogs without a dialog.
  std::function<std::optional<std::string>(const wb::FileDialogRequest&)> fileDialogHook;
  // True while a step runs on the worker.
  bool StepRunning() const { return worker_ != nullptr; }

  // ---- the engine's toolkit (any thread) --------------------------------------------------
  void MessageBox(const std::string& title, const std::string& text, BoxIcon icon) override;
  bool AskOkCancel(const std::string& title, const std::string& text) override;
  [[noreturn]] void Terminate(int exitCode) override;

  // ---- the window toolkit (window thread) -------------------------------------------------
  wb::BoxAnswer Ask(const std::string& title, const std::string& text, BoxIcon icon,
                    wb::BoxButtons buttons) override;
  void Show(int id, bool shown) override;
  void Enable(int id, bool enabled) override;
  void SetText(int id, const std::string& text) override;
  std::string Text(int id) override;
  void SetFocus(int id) override;
  int FocusedControl() override;
  void ShowPage(wb::View view) override;
  void SetChecked(int id, bool checked) override;
  bool Checked(int id) override;
  void ClearList(int id) override;
  void AppendEntry(int id, const std::string& text, int32_t value) override;
  void SelectEntry(int id, int index) override;
  int SelectedIndex(int id) override;
  int32_t SelectedValue(int id) override;
  void SetEditText(int id, const std::string& text) override;
  std::string EditText(int id) override;
  size_t LineCount(int id) override;
  std::string Line(int id, size_t index) override;
  size_t TextRoom(int id) override;
  void RemoveTextLimit(int id) override;
  std::optional<std::string> FileDialog(const wb::FileDialogRequest& request) override;
  void SetWaitCursor(bool on) override;
  void SetCaption(const std::string& caption) override;
  void OpenHelp() override;
  void CloseWindow() override;
  void NoteLoadedProgram(const std::string& path) override;
  void StartWorker(std::function<int32_t()> step) override;
  bool WaitForWorker(int timeoutMs) override;

 public slots:
  // The commands, one slot per button; each hands the press to the workbench.
  void compile();
  void run();
  void showErrors();
  void previousPage();
  void showTrace();
  void previousSolution();
  void showResult();
  void abort();
  void showOutput();
  void exportResults();
  void next();
  void options();
  void help();
  void about();
  void quit();
  void newProgram();
  void loadProgram();
  void loadWithGoal();
  void saveProgram();
  void saveProgramAs();
  void newGoal();
  void loadGoal();
  void saveGoal();
  void saveGoalAs();
  void enterInput();
  void failInput();
  // Find in the text being edited or the view shown (Ctrl+F), and again (F3).
  void find();
  void findNext();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape does nothing
  void customEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildSourcePage();
  QWidget* BuildOptionsPage();
  QWidget* BuildResultPage();
  QLayout* BuildButtonColumn();
  QLayout* BuildInputRow();
  void ConnectCommands();
  void AddShortcuts();
  void readSettings();
  void writeSettings();
  void AddRecentProgram(const QString& path);
  void UpdateRecentMenu();
  // Answers the next file dialog with path, then presses button id (a Load button), so
  // that a dropped or recent file goes through the same prompts as a chosen one.
  void LoadThroughButton(int id, const QString& path);
  void OnErrorDoubleClick();
  // The text box that Find searches: the focused editor or view, else the view shown.
  QPlainTextEdit* FindTarget() const;
  void OnFocusChanged(QWidget* old, QWidget* now);
  // The shown, enabled button that key (Alt and a letter) presses when several carry it:
  // a command button before a button of a view, then the one whose own mnemonic the
  // letter is; nullptr when that does not decide.
  QAbstractButton* MnemonicOwner(const QKeySequence& key) const;
  // Quit took the focus from a control that went away: it goes to Abort, the Next list,
  // the input line, Compile or Run, the first that can take it.
  void FocusAwayFromQuit();
  void OnEditorChanged(int id);
  // Reports a wheel turn of delta units (120 a notch) to the workbench.
  void ReportWheel(int delta);
  void Command(int id);
  QString Decode(const std::string& bytes, int id);
  std::string Encode(const QString& text, int id) const;
  // Runs fn on the window thread, waiting for it when called from another thread.
  void OnWindowThread(const std::function<void()>& fn);
  // Makes the window the engine's toolkit (message boxes, fatal stops), or stops it.
  void InstallEngineToolkit(bool on);

  wb::WorkbenchPaths paths_;
  QString settingsFile_;
  QHash<int, QWidget*> controls_;
  QHash<QWidget*, int> ids_;
  QHash<int, bool> latin1_;  // texts that came as Latin-1 bytes go back as Latin-1
  QHash<int, size_t> room_;
  QHash<int, int> revision_;  // the editors' document revisions last reported
  QStackedWidget* pages_ = nullptr;
  QSplitter* editors_ = nullptr;
  QToolButton* recentButton_ = nullptr;
  HelpWindow* help_ = nullptr;
  Highlighter* programColours_ = nullptr;
  Highlighter* goalColours_ = nullptr;
  std::unique_ptr<wb::Workbench> workbench_;
  QThread* worker_ = nullptr;
  QEventLoop* waitLoop_ = nullptr;
  bool settingEdit_ = false;    // SetEditText is filling a box: no edit to report
  bool closeApproved_ = false;  // the workbench closes the window (CloseWindow)
  bool inCloseEvent_ = false;
  int wheelRest_ = 0;
  int waitCursors_ = 0;
  std::optional<std::string> pendingDialogAnswer_;
  QStringList recent_;
  QString findText_;
};

}  // namespace vesk::qt
