// The window's widgets, their layout, and the slots that hand each command to the
// workbench; the toolkit operations live in qt_toolkit.cpp.
#include "workbench/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QShortcutEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>

#include "frontend/errors.h"
#include "machine/run.h"
#include "workbench/qt/code_editor.h"
#include "workbench/qt/help_window.h"
#include "workbench/qt/highlighter.h"

namespace vesk::qt {

using namespace wb;

namespace {

// AddRecentProgram puts the newest path first, so cutting the list to this length drops the oldest
// ones. readSettings applies the same limit to a stored list.
constexpr int kMaxRecent = 8;
// The largest stack sizes the size edits take, in units (0x20000 and 0x40000 bytes): both
// together stay well inside the 32-bit address space.
constexpr int kMaxMainUnits = 4096;
// 4096 units of 0x20000 bytes and 2048 units of 0x40000 bytes are 512 MiB each, so both limits
// together come to 1 GiB.
constexpr int kMaxDataUnits = 2048;

// The keys that do not clash with any button's mnemonic; shown in the tooltips.
struct ShortcutRow {
  // The control must be a QPushButton, because AddShortcuts casts to that without a check.
  int id;
  const char* keys;  // one or two sequences, "; "-separated
  const char* what;
};
// Each sequence in a row becomes a shortcut of its own. The Abort row gives two, and its tooltip
// reads "Abort the running goal (Shift+F5, Ctrl+Break)".
constexpr ShortcutRow kShortcuts[] = {
    {ctl::CompileButton, "F7", "Compile"},
    {ctl::RunButton, "F5", "Run, or Stop while the run waits"},
    {ctl::NextButton, "F6", "Next"},
    {ctl::AbortButton, "Shift+F5; Ctrl+Pause", "Abort the running goal"},
    {ctl::ProgramLoad, "Ctrl+O", "Load a program"},
    {ctl::LoadWithGoal, "Ctrl+Shift+O", "Load a program and its goal"},
    {ctl::HelpButton, "F1", "Help"},
    {ctl::QuitButton, "Ctrl+Q", "Save the options and quit"},
};

// The kind alone decides the widget's class, and the rest of the window relies on it: controls_ is
// read back with static_cast. If a kind is given another class here, the casts to the old one must
// change too, for example the one to CodeEditor in BuildSourcePage.
QWidget* MakeWidget(const ControlInfo& c, QWidget* parent) {
  // The length is passed along, so the table's text needs no closing zero. The bytes are read as
  // Latin-1, not as UTF-8.
  const QString text = QString::fromLatin1(c.text.data(), static_cast<int>(c.text.size()));
  switch (c.kind) {
    case ControlKind::GroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::Label:
      return new QLabel(text, parent);
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
      auto* b = new QPushButton(text, parent);
      b->setDefault(c.kind == ControlKind::DefaultButton);
      return b;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::DropDown: {
      auto* list = new QComboBox(parent);
      // StrongFocus leaves out the wheel, so turning it over a list does not pull the focus there.
      // That matters because the Next list reacts to the wheel according to its focus.
      list->setFocusPolicy(Qt::StrongFocus);
      return list;
    }
    case ControlKind::Edit:
    case ControlKind::NumberEdit:
    case ControlKind::ReadOnlyEdit: {
      auto* edit = new QLineEdit(text, parent);
      edit->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
      return edit;
    }
    case ControlKind::TextEditor:
    case ControlKind::TextView: {
      auto* box =
          c.kind == ControlKind::TextEditor ? new CodeEditor(parent) : new QPlainTextEdit(parent);
      // Without wrapping and in a fixed font, a caret printed on one line stays under the
      // character it marks on the line above.
      box->setLineWrapMode(QPlainTextEdit::NoWrap);
      box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      box->setTabChangesFocus(false);
      if (c.kind == ControlKind::TextView) {
        box->setReadOnly(true);
        // The program itself fills a view, so no undo history is kept for its text.
        box->setUndoRedoEnabled(false);
        // This must come after setReadOnly, which sets interaction flags of its own and would
        // replace these.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      }
      return box;
    }
  }
  // A kind that no case handles still gives a bare widget, so BuildControls has something it can
  // name, store and hide.
  return new QWidget(parent);
}

}  // namespace

// ---- building the window -----------------------------------------------------------------

MainWindow::MainWindow(WorkbenchPaths paths, QString settingsFile)
    : paths_(std::move(paths)), settingsFile_(std::move(settingsFile)) {
  setWindowTitle("VESK");
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  setAcceptDrops(true);
  // This comes before the layouts and connections, which look their widgets up in controls_. It
  // also creates pages_, and through the source page editors_ and recentButton_, which are needed
  // further down.
  BuildControls();

  auto* top = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout;
  middle->addWidget(pages_, 1);
  middle->addLayout(BuildButtonColumn());
  top->addLayout(middle, 1);
  top->addLayout(BuildInputRow());
  setMinimumSize(640, 420);
  resize(960, 620);

  // The connections are made while workbench_ is still null. OnFocusChanged and OnEditorChanged
  // test for that, since a signal can reach them before the constructor ends.
  ConnectCommands();
  AddShortcuts();
  connect(qApp, &QApplication::focusChanged, this, &MainWindow::OnFocusChanged);
  help_ = new HelpWindow(this);
  // The settings are read after the default size is set and the splitter exists, so a stored
  // geometry and split replace the defaults.
  readSettings();
  workbench_ = std::make_unique<Workbench>(*this, paths_);
  InstallEngineToolkit(true);
}

// The teardown order matters: first the worker ends, then its leftover events are dropped, then
// the toolkit is taken out, and last the widgets are cut off from this object. The child widgets
// are destroyed by the base class, when the members of this class are already gone.
MainWindow::~MainWindow() {
  // A step still running (a test that ends early) is stopped before the window goes.
  if (worker_) {
    // The wait goes in slices of 10 ms with events handled in between, so the window's thread does
    // not block while the worker still needs it. worker_ is tested again on each round because a
    // handled event may clear it.
    RequestAbort();
    while (worker_ && !worker_->wait(10)) QCoreApplication::processEvents();
  }
  // Events still queued for this window would otherwise be delivered by a later round of the event
  // loop in the middle of the teardown.
  QCoreApplication::removePostedEvents(this);
  delete worker_;
  InstallEngineToolkit(false);
  // The widgets go after this object: nothing they report may reach it any more.
  disconnect(qApp, nullptr, this, nullptr);
  for (QWidget* w : std::as_const(controls_)) {
    // The filter was put on the buttons and the two lists only. Removing it from a widget that
    // never had it does nothing, so no kind needs to be told apart here.
    w->removeEventFilter(this);
    disconnect(w, nullptr, this, nullptr);
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
      box->viewport()->removeEventFilter(this);
      // A document is an object of its own, so disconnecting the editor does not cut the
      // contentsChange connection made in ConnectCommands.
      disconnect(box->document(), nullptr, this, nullptr);
    }
  }
}

// Builds one widget for each entry of kControls, then hands them to the pages, whose layouts take
// over as parents. controls_ leads from id to widget and ids_ back from widget to id; both must be
// filled before any page is built.
void MainWindow::BuildControls() {
  pages_ = new QStackedWidget(this);
  for (const ControlInfo& c : kControls) {
    QWidget* w = MakeWidget(c, this);
    // A fixed object name lets a widget be found by its number: the control with id 7 would be
    // named "c7".
    w->setObjectName(QString("c%1").arg(c.id));
    controls_.insert(c.id, w);
    ids_.insert(w, c.id);
    // A child hidden explicitly stays hidden when its parent is shown, so this survives the
    // window's first show().
    if (c.start & kStartHidden) w->hide();
    if (c.start & kStartDisabled) w->setEnabled(false);
  }
  // The order of View: one page each.
  pages_->addWidget(BuildSourcePage());
  // FindTarget picks a box by the page's index, so its table must keep this order. Options is the
  // second page, index 1, and has a 0 there because it holds no text box.
  pages_->addWidget(BuildOptionsPage());
  pages_->addWidget(controls_[ctl::ErrorsBox]);
  pages_->addWidget(controls_[ctl::TraceBox]);
  pages_->addWidget(BuildResultPage());
  pages_->addWidget(controls_[ctl::OutputBox]);

  // With a buddy, the mnemonic in a label's text moves the focus to the editor below it.
  static_cast<QLabel*>(controls_[ctl::ProgramLabel])->setBuddy(controls_[ctl::ProgramEdit]);
  static_cast<QLabel*>(controls_[ctl::GoalLabel])->setBuddy(controls_[ctl::GoalEdit]);
  // A prompt written by a program is shown as it stands: no markup, no mnemonic.
  static_cast<QLabel*>(controls_[ctl::InputLabel])->setTextFormat(Qt::PlainText);
  // The validator still lets the field be emptied while typing, so the command sent on each edit
  // can arrive when there is no number in it.
  static_cast<QLineEdit*>(controls_[ctl::MainSizeEdit])
      ->setValidator(new QIntValidator(0, kMaxMainUnits, this));
  static_cast<QLineEdit*>(controls_[ctl::DataSizeEdit])
      ->setValidator(new QIntValidator(0, kMaxDataUnits, this));

  // Both highlighters are kept for changeEvent, which recolours them when the palette changes. It
  // tests them for null because a change event can come before they exist.
  programColours_ =
      new Highlighter(static_cast<QPlainTextEdit*>(controls_[ctl::ProgramEdit])->document());
  goalColours_ =
      new Highlighter(static_cast<QPlainTextEdit*>(controls_[ctl::GoalEdit])->document());

  for (int id : {ctl::ErrorsBox, ctl::ResultBox, ctl::TraceBox, ctl::OutputBox}) {
    auto* box = static_cast<QPlainTextEdit*>(controls_[id]);
    // The filter sits on the viewport because a scroll area gets its mouse and wheel events there,
    // not on the box itself.
    box->viewport()->installEventFilter(this);
    // The viewport is not in ids_. This property is how eventFilter knows that it has one of the
    // four views before it, and which one.
    box->viewport()->setProperty("veskId", id);
  }
  // The lists carry no veskId; eventFilter recognises them through ids_ and takes their wheel
  // events away.
  for (int id : {ctl::NextList, ctl::PageSizeList}) controls_[id]->installEventFilter(this);
  controls_[ctl::ErrorsBox]->setToolTip(tr("Double click an error to go to its place"));
  // An echoed line's tab takes one column, as the caret line below it counts it.
  auto* errors = static_cast<QPlainTextEdit*>(controls_[ctl::ErrorsBox]);
  errors->setTabStopDistance(errors->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  // Two shown buttons with one mnemonic: the filter decides which one the key presses.
  for (QWidget* w : std::as_const(controls_))
    if (qobject_cast<QAbstractButton*>(w)) w->installEventFilter(this);
}

// Puts the program's and the goal's panes side by side in a splitter inside the source group. The
// widgets already exist; this gives them their places and adds what has no id: the two place
// labels and the button for recent programs.
QWidget* MainWindow::BuildSourcePage() {
  auto* group = static_cast<QGroupBox*>(controls_[ctl::SourceGroup]);
  // A pane: label, editor, then two rows of buttons (the file commands, the saves), so
  // that a narrow pane still shows every button whole.
  auto pane = [&](int label, int edit, std::initializer_list<int> open,
                  std::initializer_list<int> save) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(controls_[label]);
    v->addWidget(controls_[edit], 1);
    auto* editor = static_cast<CodeEditor*>(controls_[edit]);
    // The text is set once here, because the signal connected below comes only when the cursor
    // moves.
    auto* place = new QLabel(editor->CursorPlace(), w);
    place->setObjectName(edit == ctl::ProgramEdit ? "programPlace" : "goalPlace");
    place->setAlignment(Qt::AlignRight);
    place->setEnabled(false);  // a quiet grey: it reports, it is not a control
    // The label is the connection's context object, so the lambda is no longer called once the
    // label is gone.
    connect(editor, &QPlainTextEdit::cursorPositionChanged, place,
            [place, editor] { place->setText(editor->CursorPlace()); });
    v->addWidget(place);
    for (const auto& ids : {open, save}) {
      auto* row = new QHBoxLayout;
      for (int id : ids) {
        row->addWidget(controls_[id], 1);
        // Only the program's pane contains this id, so recentButton_ is set once. ConnectCommands
        // uses its menu and must run after this.
        if (id == ctl::ProgramLoad) {
          recentButton_ = new QToolButton(w);
          recentButton_->setObjectName("recentPrograms");
          recentButton_->setText(QString::fromUtf8("\u25BE"));
          recentButton_->setToolTip(tr("Recent programs"));
          // The button has no action of its own: a click opens the menu at once.
          recentButton_->setPopupMode(QToolButton::InstantPopup);
          recentButton_->setMenu(new QMenu(recentButton_));
          row->addWidget(recentButton_);
        }
      }
      v->addLayout(row);
    }
    return w;
  };
  editors_ = new QSplitter(Qt::Horizontal, group);
  editors_->setObjectName("editors");
  // Neither pane can be dragged down to nothing, so both editors stay reachable on the source
  // page.
  editors_->setChildrenCollapsible(false);
  editors_->addWidget(pane(ctl::ProgramLabel, ctl::ProgramEdit,
                           {ctl::ProgramNew, ctl::ProgramLoad, ctl::LoadWithGoal},
                           {ctl::ProgramSave, ctl::ProgramSaveAs}));
  editors_->addWidget(pane(ctl::GoalLabel, ctl::GoalEdit, {ctl::GoalNew, ctl::GoalLoad},
                           {ctl::GoalSave, ctl::GoalSaveAs}));
  // The stretch favours the program's pane, 3 to 2. A split restored by readSettings replaces it.
  editors_->setStretchFactor(0, 3);
  editors_->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(editors_);
  return group;
}

QWidget* MainWindow::BuildOptionsPage() {
  auto* page = new QWidget;
  page->setObjectName("optionsPage");
  auto* grid = new QGridLayout(page);
  auto box = [&](int id) { return static_cast<QGroupBox*>(controls_[id]); };

  auto* trace = new QGridLayout(box(ctl::TraceGroup));
  trace->addWidget(controls_[ctl::TraceCheck], 0, 0);
  trace->addWidget(controls_[ctl::BuiltinTraceCheck], 0, 1);
  // This label is not in kControls, so it has no id and the workbench cannot address it.
  auto* pageLabel = new QLabel(tr("Lines per page:"));
  pageLabel->setBuddy(controls_[ctl::PageSizeList]);
  trace->addWidget(pageLabel, 1, 0);
  trace->addWidget(controls_[ctl::PageSizeList], 1, 1);
  trace->addWidget(controls_[ctl::StacksCheck], 2, 0);
  trace->addWidget(controls_[ctl::DsCheck], 2, 1);
  trace->addWidget(controls_[ctl::TraceToFile], 3, 0);
  trace->addWidget(controls_[ctl::TracePathButton], 4, 0);
  trace->addWidget(controls_[ctl::TracePathEdit], 4, 1);

  auto* listing = new QVBoxLayout(box(ctl::ListingGroup));
  listing->addWidget(controls_[ctl::ListCodeCheck]);
  listing->addWidget(controls_[ctl::ExtendedListCheck]);
  listing->addSpacing(8);
  listing->addWidget(controls_[ctl::PromptSaveCheck]);
  listing->addWidget(controls_[ctl::PromptRunCheck]);
  listing->addStretch(1);

  auto* results = new QGridLayout(box(ctl::ResultsGroup));
  results->addWidget(controls_[ctl::ToWindowCheck], 0, 0);
  results->addWidget(controls_[ctl::ResultToFile], 0, 1);
  results->addWidget(controls_[ctl::ResultPathButton], 1, 0);
  results->addWidget(controls_[ctl::ResultPathEdit], 1, 1);
  // The last two numbers make the check box span one row and both columns, so its long text does
  // not widen the first column.
  results->addWidget(controls_[ctl::MapPlusCheck], 2, 0, 1, 2);
  results->addWidget(controls_[ctl::DisplayTimeCheck], 3, 0, 1, 2);

  auto* stacks = new QGridLayout(box(ctl::StackGroup));
  stacks->addWidget(controls_[ctl::MainCheck], 0, 0);
  stacks->addWidget(controls_[ctl::MainSizeEdit], 0, 1);
  stacks->addWidget(controls_[ctl::MainUnitLabel], 0, 2);
  stacks->addWidget(controls_[ctl::DataCheck], 1, 0);
  stacks->addWidget(controls_[ctl::DataSizeEdit], 1, 1);
  stacks->addWidget(controls_[ctl::DataUnitLabel], 1, 2);
  stacks->setColumnStretch(2, 1);
  for (int id : {ctl::MainSizeEdit, ctl::DataSizeEdit}) controls_[id]->setMaximumWidth(80);
  for (int id : {ctl::TracePathButton, ctl::ResultPathButton})
    controls_[id]->setMinimumWidth(controls_[id]->sizeHint().width());

  grid->addWidget(box(ctl::TraceGroup), 0, 0);
  grid->addWidget(box(ctl::ListingGroup), 0, 1);
  grid->addWidget(box(ctl::ResultsGroup), 1, 0);
  grid->addWidget(box(ctl::StackGroup), 1, 1);
  // The empty row below the groups takes the spare height and keeps them together at the top.
  grid->setRowStretch(2, 1);
  return page;
}

// The Result view: the solution shown, Export below it.
QWidget* MainWindow::BuildResultPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(controls_[ctl::ResultBox], 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(controls_[ctl::ResultExport]);
  v->addLayout(row);
  controls_[ctl::ResultExport]->setToolTip(tr("Save the solutions kept for browsing as CSV"));
  return page;
}

QLayout* MainWindow::BuildButtonColumn() {
  auto* column = new QVBoxLayout;
  // Gives a button just the width of one "<" in its own font plus 24 pixels: where the sign is 8
  // pixels wide, the button gets 32.
  auto narrow = [&](int id) {
    controls_[id]->setFixedWidth(controls_[id]->fontMetrics().horizontalAdvance("<") + 24);
    return controls_[id];
  };
  column->addWidget(controls_[ctl::CompileButton]);
  column->addWidget(controls_[ctl::RunButton]);
  column->addWidget(controls_[ctl::ErrorsButton]);
  auto* traceRow = new QHBoxLayout;
  traceRow->addWidget(narrow(ctl::TraceBack));
  traceRow->addWidget(controls_[ctl::TraceButton], 1);
  column->addLayout(traceRow);
  // Abort stands in the place of the Result button while a step runs.
  auto* resultRow = new QGridLayout;
  resultRow->addWidget(narrow(ctl::ResultBack), 0, 0);
  resultRow->addWidget(controls_[ctl::ResultButton], 0, 1);
  // Both buttons are in cell (0, 1), so they cover each other when both are shown. Whoever shows
  // one has to hide the other.
  resultRow->addWidget(controls_[ctl::AbortButton], 0, 1);
  resultRow->setColumnStretch(1, 1);
  column->addLayout(resultRow);
  column->addWidget(controls_[ctl::OutputButton]);
  column->addSpacing(12);
  column->addWidget(controls_[ctl::NextButton]);
  column->addWidget(controls_[ctl::NextList]);
  column->addStretch(1);
  column->addWidget(controls_[ctl::OptionsButton]);
  auto* helpRow = new QHBoxLayout;
  helpRow->addWidget(controls_[ctl::HelpButton], 1);
  helpRow->addWidget(narrow(ctl::AboutButton));
  column->addLayout(helpRow);
  column->addWidget(controls_[ctl::QuitButton]);
  // The column keeps its shape while Next and the run-time hidden buttons come and go.
  for (int id :
       {ctl::NextButton, ctl::NextList, ctl::OptionsButton, ctl::HelpButton, ctl::AboutButton}) {
    // A size policy is a value: the copy is changed and has to be set again to take effect.
    QSizePolicy p = controls_[id]->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    controls_[id]->setSizePolicy(p);
  }
  for (int id : {ctl::CompileButton, ctl::RunButton, ctl::ErrorsButton, ctl::OutputButton,
                 ctl::NextButton, ctl::OptionsButton, ctl::QuitButton})
    controls_[id]->setMinimumWidth(120);
  return column;
}

// Unlike the column's buttons, these four keep no room while hidden, so the pages above gain the
// row's height when all of them are.
QLayout* MainWindow::BuildInputRow() {
  auto* row = new QHBoxLayout;
  row->addWidget(controls_[ctl::InputLabel]);
  row->addWidget(controls_[ctl::InputEdit], 1);
  row->addWidget(controls_[ctl::InputEnter]);
  row->addWidget(controls_[ctl::InputFail]);
  return row;
}

void MainWindow::ConnectCommands() {
  auto button = [&](int id) { return static_cast<QPushButton*>(controls_[id]); };
  using Slot = void (MainWindow::*)();
  // The slots do no work of their own; each sends its button's id through Command. A control
  // without a row here can still reach the workbench through the loops below.
  const std::pair<int, Slot> commands[] = {
      {ctl::CompileButton, &MainWindow::compile},
      {ctl::RunButton, &MainWindow::run},
      {ctl::ErrorsButton, &MainWindow::showErrors},
      {ctl::TraceBack, &MainWindow::previousPage},
      {ctl::TraceButton, &MainWindow::showTrace},
      {ctl::ResultBack, &MainWindow::previousSolution},
      {ctl::ResultButton, &MainWindow::showResult},
      {ctl::AbortButton, &MainWindow::abort},
      {ctl::OutputButton, &MainWindow::showOutput},
      {ctl::ResultExport, &MainWindow::exportResults},
      {ctl::NextButton, &MainWindow::next},
      {ctl::OptionsButton, &MainWindow::options},
      {ctl::HelpButton, &MainWindow::help},
      {ctl::AboutButton, &MainWindow::about},
      {ctl::QuitButton, &MainWindow::quit},
      {ctl::ProgramNew, &MainWindow::newProgram},
      {ctl::ProgramLoad, &MainWindow::loadProgram},
      {ctl::LoadWithGoal, &MainWindow::loadWithGoal},
      {ctl::ProgramSave, &MainWindow::saveProgram},
      {ctl::ProgramSaveAs, &MainWindow::saveProgramAs},
      {ctl::GoalNew, &MainWindow::newGoal},
      {ctl::GoalLoad, &MainWindow::loadGoal},
      {ctl::GoalSave, &MainWindow::saveGoal},
      {ctl::GoalSaveAs, &MainWindow::saveGoalAs},
      {ctl::InputEnter, &MainWindow::enterInput},
      {ctl::InputFail, &MainWindow::failInput},
  };
  for (const auto& [id, slot] : commands) connect(button(id), &QPushButton::clicked, this, slot);
  // The option controls report to the workbench as they are.
  for (const ControlInfo& c : kControls) {
    // clicked comes from the user's press and not from setChecked, so a box set by the program
    // does not come back as a command.
    if (c.kind == ControlKind::CheckBox)
      connect(static_cast<QCheckBox*>(controls_[c.id]), &QCheckBox::clicked, this,
              [this, id = c.id] { Command(id); });
    // This takes the buttons that belong to the Options view alone. Such a button must not have a
    // row in the table above as well, or one click would send its command twice.
    if (c.kind == ControlKind::Button && c.views == kInO)
      connect(button(c.id), &QPushButton::clicked, this, [this, id = c.id] { Command(id); });
  }
  // activated is sent for a choice by the user, not for an index set in code. The size edits below
  // use textEdited for the same reason.
  connect(static_cast<QComboBox*>(controls_[ctl::PageSizeList]), &QComboBox::activated, this,
          [this] { Command(ctl::PageSizeList); });
  for (int id : {ctl::MainSizeEdit, ctl::DataSizeEdit})
    connect(static_cast<QLineEdit*>(controls_[id]), &QLineEdit::textEdited, this,
            [this, id] { Command(id); });
  connect(static_cast<QLineEdit*>(controls_[ctl::InputEdit]), &QLineEdit::returnPressed, this,
          &MainWindow::enterInput);
  for (int id : {ctl::ProgramEdit, ctl::GoalEdit}) {
    auto* doc = static_cast<QPlainTextEdit*>(controls_[id])->document();
    // This signal also comes for changes of format alone, as the highlighters make them;
    // OnEditorChanged sorts those out.
    connect(doc, &QTextDocument::contentsChange, this, [this, id] { OnEditorChanged(id); });
  }
  // The menu is filled anew each time it opens, so it shows the present list and whether loading
  // is allowed at that moment.
  connect(recentButton_->menu(), &QMenu::aboutToShow, this, &MainWindow::UpdateRecentMenu);
}

void MainWindow::AddShortcuts() {
  for (const ShortcutRow& row : kShortcuts) {
    auto* b = static_cast<QPushButton*>(controls_[row.id]);
    QStringList keys = QString(row.keys).split("; ");
    for (const QString& k : keys) {
      auto* sc = new QShortcut(QKeySequence(k), this);
      // The key works wherever the focus is inside this window, but not while another window, such
      // as the help, is the active one.
      sc->setContext(Qt::WindowShortcut);
      // A key presses its button only where a click could.
      connect(sc, &QShortcut::activated, b, [b] {
        // click() does nothing on a disabled button but does work on a hidden one, so without the
        // visibility test a key could start a command that is not on offer.
        if (b->isVisible() && b->isEnabled()) b->click();
      });
    }
    // Ctrl+Pause is the key a keyboard marks Break.
    b->setToolTip(QString("%1 (%2)").arg(
        tr(row.what), QString(row.keys).replace("; ", ", ").replace("Ctrl+Pause", "Ctrl+Break")));
  }
  // Ctrl+S saves the text being edited: the goal when its editor had the focus last.
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this, [this] {
    // The focus is looked at when the key is pressed: with the focus anywhere outside the goal
    // editor, the program is saved.
    const int id = controls_[ctl::GoalEdit]->hasFocus() ? ctl::GoalSave : ctl::ProgramSave;
    auto* b = static_cast<QPushButton*>(controls_[id]);
    if (b->isVisible() && b->isEnabled()) b->click();
  });
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, &MainWindow::find);
  connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
          &MainWindow::findNext);
  controls_[ctl::ProgramSave]->setToolTip(tr("Save the program (Ctrl+S in its editor)"));
  controls_[ctl::GoalSave]->setToolTip(tr("Save the goal (Ctrl+S in its editor)"));
}

// ---- Find ----------------------------------------------------------------------------------

QPlainTextEdit* MainWindow::FindTarget() const {
  // The box with the focus comes first. The walk goes up through the parents, so a focused child
  // inside a box also leads to it; text boxes that are not among the window's controls are passed
  // over.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto* box = qobject_cast<QPlainTextEdit*>(w); box && ids_.contains(box)) return box;
  static constexpr int kPageBox[] = {
      ctl::ProgramEdit, 0, ctl::ErrorsBox, ctl::TraceBox, ctl::ResultBox, ctl::OutputBox};
  // Without a focused box, the page on view decides: index 3 gives the trace, index 0 the program
  // editor, and index 1, Options, gives null, which both callers accept.
  const int id = kPageBox[pages_->currentIndex()];
  return id ? static_cast<QPlainTextEdit*>(controls_[id]) : nullptr;
}

void MainWindow::find() {
  // The box is chosen before the question is asked, because the dialog takes the focus and the
  // user's place with it.
  QPlainTextEdit* box = FindTarget();
  if (!box) return;
  bool ok = false;
  const QString text =
      QInputDialog::getText(this, tr("Find"), tr("Find:"), QLineEdit::Normal, findText_, &ok);
  // Cancelling or leaving the field empty keeps the last text, so findNext goes on with that.
  if (!ok || text.isEmpty()) return;
  findText_ = text;
  // findNext asks FindTarget again. Giving the box the focus first makes sure that it gets the
  // same one.
  box->setFocus();
  findNext();
}

void MainWindow::findNext() {
  QPlainTextEdit* box = FindTarget();
  if (!box || findText_.isEmpty()) return;
  if (box->find(findText_)) return;
  // From the top once more: the search goes round.
  QTextCursor cursor = box->textCursor();
  // Moving to the start also drops the selection. When this second search fails too, the text does
  // not occur at all, and the cursor stays at the top.
  cursor.movePosition(QTextCursor::Start);
  box->setTextCursor(cursor);
  if (!box->find(findText_)) QApplication::beep();
}

// ---- settings kept beside VESK.cfg: geometry, splitter, recent programs --------------------

void MainWindow::readSettings() {
  // The settings come from the named INI file when there is one, otherwise from the platform's
  // usual store for this user. writeSettings makes the same choice, and the two must agree or
  // nothing saved is found again.
  QSettings s = settingsFile_.isEmpty() ? QSettings("vesk", "workbench")
                                        : QSettings(settingsFile_, QSettings::IniFormat);
  const QByteArray geometry = s.value("geometry").toByteArray();
  // On a first start the key is missing and the array is empty; the size set in the constructor
  // then stands.
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const QByteArray split = s.value("editors").toByteArray();
  if (!split.isEmpty()) editors_->restoreState(split);
  recent_ = s.value("recentPrograms").toStringList();
  while (recent_.size() > kMaxRecent) recent_.removeLast();
}

void MainWindow::writeSettings() {
  QSettings s = settingsFile_.isEmpty() ? QSettings("vesk", "workbench")
                                        : QSettings(settingsFile_, QSettings::IniFormat);
  s.setValue("geometry", saveGeometry());
  s.setValue("editors", editors_->saveState());
  // An empty list would be written as "@Invalid()": no list is no key.
  if (recent_.isEmpty())
    s.remove("recentPrograms");
  else
    s.setValue("recentPrograms", recent_);
}

void MainWindow::AddRecentProgram(const QString& path) {
  // The absolute path makes one file one entry, whichever relative name it was opened by.
  const QString full = QFileInfo(path).absoluteFilePath();
  // Removing the path before adding it moves it to the front instead of listing it twice: with A,
  // B, C in the list, opening C gives C, A, B.
  recent_.removeAll(full);
  recent_.prepend(full);
  while (recent_.size() > kMaxRecent) recent_.removeLast();
}

void MainWindow::UpdateRecentMenu() {
  QMenu* menu = recentButton_->menu();
  menu->clear();
  if (recent_.isEmpty()) menu->addAction(tr("(none)"))->setEnabled(false);
  for (const QString& path : recent_) {
    QAction* a = menu->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    // An entry does what Load with Goal does, so it is available exactly when that button is.
    a->setEnabled(controls_[ctl::LoadWithGoal]->isEnabled());
    // The lambda holds a copy of the path, since loading may reorder recent_ while the action is
    // still being handled.
    connect(a, &QAction::triggered, this,
            [this, path] { LoadThroughButton(ctl::LoadWithGoal, path); });
  }
}

void MainWindow::LoadThroughButton(int id, const QString& path) {
  auto* b = static_cast<QPushButton*>(controls_[id]);
  // Only the enabled state counts, not whether the button is visible: a file dropped while another
  // page is shown can be loaded too.
  if (!b->isEnabled()) return;
  // The path waits here as the answer for the duration of the command. It is cleared afterwards,
  // so a load that did not use it cannot pass it on to a later command.
  pendingDialogAnswer_ = Encode(path, -1);
  Command(id);
  pendingDialogAnswer_.reset();
}

// ---- opening -----------------------------------------------------------------------------

void MainWindow::OpenFiles(const QString& program, const QString& goal) {
  // The workbench is opened first and also when no file was named. A single name is enough for the
  // second call; the other one is then passed on empty.
  workbench_->Open();
  if (program.isEmpty() && goal.isEmpty()) return;
  workbench_->OpenFiles(Encode(program, -1), Encode(goal, -1));
}

void MainWindow::NoteLoadedProgram(const std::string& path) { AddRecentProgram(Decode(path, -1)); }

// ---- the commands ------------------------------------------------------------------------

void MainWindow::Command(int id) { workbench_->OnCommand(id); }

void MainWindow::compile() { Command(ctl::CompileButton); }
void MainWindow::run() { Command(ctl::RunButton); }
void MainWindow::showErrors() { Command(ctl::ErrorsButton); }
void MainWindow::previousPage() { Command(ctl::TraceBack); }
void MainWindow::showTrace() { Command(ctl::TraceButton); }
void MainWindow::previousSolution() { Command(ctl::ResultBack); }
void MainWindow::showResult() { Command(ctl::ResultButton); }
void MainWindow::abort() { Command(ctl::AbortButton); }
void MainWindow::showOutput() { Command(ctl::OutputButton); }
void MainWindow::exportResults() { Command(ctl::ResultExport); }
void MainWindow::next() { Command(ctl::NextButton); }
void MainWindow::options() { Command(ctl::OptionsButton); }
void MainWindow::help() { Command(ctl::HelpButton); }
void MainWindow::about() { Command(ctl::AboutButton); }
void MainWindow::quit() { Command(ctl::QuitButton); }
void MainWindow::newProgram() { Command(ctl::ProgramNew); }
void MainWindow::loadProgram() { Command(ctl::ProgramLoad); }
void MainWindow::loadWithGoal() { Command(ctl::LoadWithGoal); }
void MainWindow::saveProgram() { Command(ctl::ProgramSave); }
void MainWindow::saveProgramAs() { Command(ctl::ProgramSaveAs); }
void MainWindow::newGoal() { Command(ctl::GoalNew); }
void MainWindow::loadGoal() { Command(ctl::GoalLoad); }
void MainWindow::saveGoal() { Command(ctl::GoalSave); }
void MainWindow::saveGoalAs() { Command(ctl::GoalSaveAs); }
void MainWindow::enterInput() {
  // Return in the input line sends this slot a signal even when the Enter button is not shown;
  // without the test it would send a command that is not on offer.
  if (controls_[ctl::InputEnter]->isVisible()) Command(ctl::InputEnter);
}
void MainWindow::failInput() { Command(ctl::InputFail); }

// ---- window events -----------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close that was approved before the event arrived asks nothing more; it only stores the
  // settings.
  if (closeApproved_) {
    writeSettings();
    event->accept();
    return;
  }
  // The title bar's close box and a logout take the Quit path: prompts, the running goal
  // ended, VESK.cfg written. The window stays when the user cancels.
  event->ignore();
  // The flag is set just while Quit runs from here, which tells this case from a quit started by
  // its button.
  inCloseEvent_ = true;
  workbench_->Quit();
  inCloseEvent_ = false;
  // The flag is read again because Quit may have set it in the meantime. Accepting the event then
  // undoes the ignore() above.
  if (closeApproved_) {
    writeSettings();
    event->accept();
  }
}

// In a dialog, Escape calls reject(), which would hide the window without the questions that Quit
// asks. Doing nothing here keeps it open.
void MainWindow::reject() {}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    if (programColours_) programColours_->UpdateColours();
    if (goalColours_) goalColours_->UpdateColours();
  }
  QDialog::changeEvent(event);
}

// Gathers small turns until they make a full step of 120, the usual notch of a mouse wheel. Three
// turns of 50 leave 50, 100 and then 150, which reports one step and keeps 30.
void MainWindow::ReportWheel(int delta) {
  // A turn the other way drops the rest, so the new direction does not first have to pay off what
  // the old one left over.
  if ((delta > 0) != (wheelRest_ > 0)) wheelRest_ = 0;
  wheelRest_ += delta;
  const int steps = wheelRest_ / 120;
  if (steps == 0) return;
  // Division rounds toward zero, so this works downwards as well: -150 gives -1 step and leaves
  // -30.
  wheelRest_ -= steps * 120;
  workbench_->OnWheel(steps);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  ReportWheel(event->angleDelta().y());
  event->accept();
}

// The cases are tested in order: a mnemonic shared by several buttons, then the four views by
// their property, then wheel turns over the other filtered controls. Returning true keeps the
// event from its widget, false lets the widget handle it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    // Qt would only move the focus between the buttons that share the key.
    if (QAbstractButton* owner = MnemonicOwner(static_cast<QShortcutEvent*>(event)->key())) {
      owner->animateClick();
      return true;
    }
    // With no clear owner, Qt keeps its own way and moves the focus among the buttons.
    return false;
  }
  const QVariant viewId = watched->property("veskId");
  if (viewId.isValid()) {
    const int id = viewId.toInt();
    auto* box = static_cast<QPlainTextEdit*>(controls_[id]);
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const int delta = wheel->angleDelta().y();
      QScrollBar* bar = box->verticalScrollBar();
      // Away from the user scrolls up; at the top (or with nothing to scroll) the turn
      // goes to the workbench, which browses the history.
      const bool canScroll =
          delta > 0 ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
      // A purely sideways turn has a delta of 0 and stays with the box, as does a turn it can
      // still scroll by. For example, 120 at the top of the text cannot scroll, so it goes on to
      // ReportWheel.
      if (delta == 0 || canScroll) return false;
      ReportWheel(delta);
      return true;
    }
    if ((id == ctl::ResultBox || id == ctl::TraceBox)) {
      if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && !(mouse->modifiers() & Qt::ShiftModifier)) {
          // The press is used up here, and the context menu event that belongs to it is stopped
          // below, so the box's own menu does not open as well.
          workbench_->OnRightClick(id);
          return true;
        }
      }
      // Shift and a right click open the box's own menu (Copy, Select All).
      if (event->type() == QEvent::ContextMenu &&
          !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return true;
    }
    if (id == ctl::ErrorsBox && event->type() == QEvent::MouseButtonDblClick) {
      // The filter sees the double click before the box does. The zero timer waits until the box
      // has put its cursor on the clicked line, which OnErrorDoubleClick reads.
      QTimer::singleShot(0, this, &MainWindow::OnErrorDoubleClick);
      return false;
    }
    return false;
  }
  if (event->type() == QEvent::Wheel && ids_.contains(static_cast<QWidget*>(watched))) {
    // The drop-down lists never change their selection under a passing wheel: the
    // workbench decides (the Next list moves while it has the focus).
    ReportWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    // One fitting local file among those dragged is enough to accept. The suffix was lowered, so
    // "PROG.VKP" counts too.
    if (url.isLocalFile() && (suffix == "vkp" || suffix == "vkg")) {
      event->acceptProposedAction();
      return;
    }
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString path = url.toLocalFile();
    // For an address that is no local file the path is empty, and so is the suffix; it is skipped
    // like any file of another kind. The rest are loaded in the order given, so a goal that
    // follows a program is loaded after that program's own goal.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A program brings its goal along, as Load with Goal does; a goal replaces the goal.
    if (suffix == "vkp") {
      LoadThroughButton(ctl::LoadWithGoal, path);
    } else if (suffix == "vkg") {
      LoadThroughButton(ctl::GoalLoad, path);
    }
  }
  event->acceptProposedAction();
}

QAbstractButton* MainWindow::MnemonicOwner(const QKeySequence& key) const {
  QAbstractButton* best = nullptr;
  int bestRank = -1;
  bool tie = false;
  for (const ControlInfo& c : kControls) {
    auto* b = qobject_cast<QAbstractButton*>(controls_.value(c.id));
    // The mnemonic is taken from the text shown now, not from the table, because a button's text
    // can change while the program runs. Hidden and disabled buttons do not compete.
    if (!b || !b->isVisible() || !b->isEnabled() || QKeySequence::mnemonic(b->text()) != key)
      continue;
    // A command button beats a button of a view; then the button whose own letter it is
    // (Run's R beats the R that Result's changed text takes).
    const QKeySequence own(QString("Alt+%1").arg(QChar(c.mnemonic ? c.mnemonic : ' ')));
    // Ranks go from 0 to 3. A command button that merely shows the letter has 2 and beats a view's
    // button whose own letter it is, which has 1.
    const int rank = (c.views == kAllViews ? 2 : 0) + (c.mnemonic && own == key ? 1 : 0);
    tie = rank == bestRank;
    if (rank > bestRank) {
      best = b;
      bestRank = rank;
    }
  }
  return tie ? nullptr : best;
}

void MainWindow::FocusAwayFromQuit() {
  // The call comes late, through a timer, so the focus may have moved on by itself; then nothing
  // is done.
  if (!controls_[ctl::QuitButton]->hasFocus()) return;
  // The first of these that is visible and enabled takes the focus, so their order is their
  // priority. If none is, the focus stays on Quit.
  for (int id :
       {ctl::AbortButton, ctl::NextList, ctl::InputEdit, ctl::CompileButton, ctl::RunButton}) {
    QWidget* w = controls_[id];
    if (w->isVisible() && w->isEnabled()) return w->setFocus(Qt::OtherFocusReason);
  }
}

void MainWindow::OnFocusChanged(QWidget* old, QWidget* now) {
  // A control hidden or disabled with the focus passes it to the next one in the chain,
  // which after the Next list is Quit: Return would then close the window.
  if (now == controls_.value(ctl::QuitButton) && old && (!old->isVisible() || !old->isEnabled()))
    QTimer::singleShot(0, this, &MainWindow::FocusAwayFromQuit);
  // now is null when the focus leaves the application altogether; the workbench is not told about
  // that.
  if (!workbench_ || !now) return;
  const auto it = ids_.find(now);
  // Widgets without an id, such as the button for recent programs, are not reported either.
  if (it != ids_.end()) workbench_->OnFocus(it.value());
}

void MainWindow::OnEditorChanged(int id) {
  if (settingEdit_ || !workbench_) return;
  // Colouring marks blocks as changed without changing a character; only a new revision
  // of the document is an edit.
  auto* doc = static_cast<QPlainTextEdit*>(controls_[id])->document();
  // The default of -1 matches no real revision, so the first change of each editor gets through.
  if (doc->revision() == revision_.value(id, -1)) return;
  // The revision is noted before the workbench is told, so a mere recolouring that happens during
  // that call is not taken for another edit.
  revision_[id] = doc->revision();
  workbench_->OnTextEdited(id);
}

// A double click on a line of an error (its echo or its caret line) puts the cursor on the
// place the compiler recorded for it: its line and the caret's column, in the editor of its
// text (an error in an include file has no editor).
void MainWindow::OnErrorDoubleClick() {
  auto* box = static_cast<QPlainTextEdit*>(controls_[ctl::ErrorsBox]);
  QTextBlock block = box->textCursor().block();
  auto isCaretLine = [](const QString& line) {
    const QString t = line.trimmed();
    return line.startsWith("  ") && t.startsWith('^');
  };
  // The caret line at or after the clicked line (the echo lines come before it).
  while (block.isValid() && !isCaretLine(block.text())) {
    // A blank line, one without the indent or a heading ends the search, since the next caret line
    // would belong to another error. The clicked line itself is exempt, so a click on an error's
    // first line still finds its caret.
    const QString t = block.text();
    if (!t.startsWith("  ") || t.trimmed().isEmpty() || t.startsWith("  Errors in ")) {
      if (block.blockNumber() != box->textCursor().blockNumber()) return;
    }
    block = block.next();
  }
  if (!block.isValid()) return;
  // The n-th caret line of the list is the n-th error reported with a caret.
  int before = 0;
  for (QTextBlock b = block.previous(); b.isValid(); b = b.previous())
    if (isCaretLine(b.text())) ++before;
  std::optional<ErrorPlace> place;
  // Places without a caret are passed over and do not count. For the third caret line, before is
  // 2, and the third place with a caret is the one that finds it at 0.
  for (const ErrorPlace& p : Compile().places)
    if (p.caret && before-- == 0) {
      place = p;  // a copy: compiling again below replaces the places
      break;
    }
  // A recorded line of 0 means there is no place to go to.
  if (!place || !place->file.empty() || place->line == 0) return;
  auto* editor = static_cast<QPlainTextEdit*>(
      controls_[place->text == 'G' ? ctl::GoalEdit : ctl::ProgramEdit]);
  if (!editor->isEnabled()) return;
  const QTextBlock line = editor->document()->findBlockByNumber(static_cast<int>(place->line) - 1);
  if (!line.isValid()) return;
  if (pages_->currentIndex() != static_cast<int>(View::Source) &&
      controls_[ctl::CompileButton]->isEnabled())
    Command(ctl::CompileButton);
  // The command need not have led back to the source page. In that case the cursor is left alone,
  // since its editor is not on view.
  if (pages_->currentIndex() != static_cast<int>(View::Source)) return;
  // The column counts the bytes of the line as the compiler read it.
  const QByteArray bytes = line.text().toUtf8();
  // The bytes before the column are turned back into text and counted as characters. In "é = 1",
  // column 4 has three bytes before it, "é" taking two of them, which gives 2 characters.
  const int column =
      static_cast<int>(QString::fromUtf8(bytes.left(static_cast<int>(place->column) - 1)).size());
  QTextCursor cursor(line);
  // A block's length includes its line end, so a line of 5 characters has length 6 and the cursor
  // goes no further than 5. A column beyond a line that was shortened since ends up at its end.
  cursor.setPosition(line.position() + std::min<int>(column, static_cast<int>(line.length()) - 1));
  editor->setTextCursor(cursor);
  editor->setFocus();
  editor->centerCursor();
}

}  // namespace vesk::qt
