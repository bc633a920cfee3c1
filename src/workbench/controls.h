// The window's controls, listed once: number, kind, initial text, mnemonic, the views that
// show it and how it starts. The workbench logic addresses every control by its number;
// the Qt layer builds one widget per row. Texts are exact, blanks included.
#pragma once
#include <cstdint>
#include <string_view>

namespace vesk::wb {

// The views of the central area; one is shown at a time.
enum class View : uint8_t { Source, Options, Errors, Trace, Result, Output };
constexpr int kViewCount = 6;

// Which views show a control: one bit per View, kAllViews for the controls outside the
// central area (the command buttons, the Next list, the input line).
constexpr uint8_t ViewBit(View v) { return uint8_t(1u << static_cast<uint8_t>(v)); }
constexpr uint8_t kInS = ViewBit(View::Source);
constexpr uint8_t kInO = ViewBit(View::Options);
constexpr uint8_t kInE = ViewBit(View::Errors);
constexpr uint8_t kInT = ViewBit(View::Trace);
constexpr uint8_t kInR = ViewBit(View::Result);
constexpr uint8_t kInW = ViewBit(View::Output);
constexpr uint8_t kAllViews = 0x3f;

enum class ControlKind : uint8_t {
  GroupBox,
  Label,
  Button,
  DefaultButton,  // the one button that Return presses (only while it is shown and enabled)
  CheckBox,
  DropDown,      // a non-editable list of (text, 32-bit value) entries
  Edit,          // one line
  NumberEdit,    // one line of decimal digits
  ReadOnlyEdit,  // one line, shown only
  TextEditor,    // multi-line, editable: the program and goal texts
  TextView,      // multi-line, read-only: the Errors, Result, Trace and Output views
};

// ---- texts the buttons change to; the table below starts its buttons from these too -----
namespace label {
constexpr const char* kCompile = "Comp&ile";
constexpr const char* kSource = "&Source";
constexpr const char* kRun = "&Run";
constexpr const char* kStop = "Stop";
constexpr const char* kNoErrors = "---";
constexpr const char* kErrors = "&Errors";
constexpr const char* kWarnings = "Warn";
constexpr const char* kCode = "Cod&e";
constexpr const char* kTrace = "&Trace";    // "&Trace N" on older pages
constexpr const char* kResult = "&Result";  // "&Result N" on older solutions
constexpr const char* kOutputSome = "W";
constexpr const char* kOutputNone = "-";
constexpr const char* kNextTrace = "&Next Trace:";
constexpr const char* kNextSolution = "&Next Solution:";
constexpr const char* kOptions = "&Options";
constexpr const char* kDefaults = "De&faults";
}  // namespace label

// How a control starts when the window opens.
constexpr uint8_t kStartShown = 0;
constexpr uint8_t kStartHidden = 1;
constexpr uint8_t kStartDisabled = 2;

// X(name, id, kind, text, mnemonic, views, start)
// A control whose views are one view lives on that view's page of the central area and is
// visible exactly while its page is shown (and it is not hidden itself); the workbench
// never shows or hides such a control one by one. The ids 2001 and up are the port's own
// (unit labels and group boxes, which the original dialog left unnumbered, and the Result
// view's Export button).
#define VK_CONTROLS(X)                                                               \
  /* the Source view */                                                              \
  X(SourceGroup, 1000, GroupBox, "Source", 0, kInS, kStartShown)                     \
  X(ProgramLabel, 1006, Label, "&Program:", 'P', kInS, kStartShown)                  \
  X(ProgramEdit, 1001, TextEditor, "", 0, kInS, kStartShown)                         \
  X(GoalLabel, 1007, Label, "&Goal:", 'G', kInS, kStartShown)                        \
  X(GoalEdit, 1002, TextEditor, "", 0, kInS, kStartShown)                            \
  X(ProgramNew, 1008, Button, "New", 0, kInS, kStartShown)                           \
  X(ProgramLoad, 1004, Button, "&Load", 'L', kInS, kStartShown)                      \
  X(LoadWithGoal, 1084, Button, "L &w Goal", 'W', kInS, kStartShown)                 \
  X(ProgramSave, 1010, Button, "S&ave", 'A', kInS, kStartDisabled)                   \
  X(ProgramSaveAs, 1013, Button, "Save As ", 0, kInS, kStartShown)                   \
  X(GoalNew, 1009, Button, "New", 0, kInS, kStartShown)                              \
  X(GoalLoad, 1005, Button, "Loa&d", 'D', kInS, kStartShown)                         \
  X(GoalSave, 1011, Button, "Sa&ve", 'V', kInS, kStartDisabled)                      \
  X(GoalSaveAs, 1014, Button, "Save As", 0, kInS, kStartShown)                       \
  /* the text views */                                                               \
  X(ErrorsBox, 1061, TextView, "", 0, kInE, kStartShown)                             \
  X(ResultBox, 1068, TextView, "", 0, kInR, kStartShown)                             \
  X(TraceBox, 1073, TextView, "", 0, kInT, kStartShown)                              \
  X(OutputBox, 1085, TextView, "", 0, kInW, kStartShown)                             \
  X(ResultExport, 2020, Button, "E&xport...", 'X', kInR, kStartDisabled)             \
  /* the command buttons, visible in every view */                                   \
  X(CompileButton, 1003, Button, label::kCompile, 'I', kAllViews, kStartShown)       \
  X(RunButton, 1018, Button, label::kRun, 'R', kAllViews, kStartShown)               \
  X(ErrorsButton, 1019, Button, label::kNoErrors, 0, kAllViews, kStartDisabled)      \
  X(TraceBack, 1076, Button, "<", 0, kAllViews, kStartDisabled)                      \
  X(TraceButton, 1074, Button, label::kTrace, 'T', kAllViews, kStartDisabled)        \
  X(ResultBack, 1075, Button, "<", 0, kAllViews, kStartDisabled)                     \
  X(ResultButton, 1020, Button, "Res&ult", 'U', kAllViews, kStartDisabled)           \
  X(AbortButton, 1110, Button, "&Abort", 'A', kAllViews, kStartHidden)               \
  X(OutputButton, 1086, Button, "_", 0, kAllViews, kStartDisabled)                   \
  X(NextButton, 1069, DefaultButton, "&Next:", 'N', kAllViews, kStartHidden)         \
  X(NextList, 1072, DropDown, "", 0, kAllViews, kStartHidden)                        \
  X(OptionsButton, 1015, Button, label::kOptions, 'O', kAllViews, kStartShown)       \
  X(HelpButton, 57670, Button, "&Help", 'H', kAllViews, kStartShown)                 \
  X(AboutButton, 1107, Button, "C", 0, kAllViews, kStartShown)                       \
  X(QuitButton, 1, Button, "&Quit", 'Q', kAllViews, kStartShown)                     \
  /* the input line, shown while the goal's input waits for an answer */             \
  X(InputLabel, 1103, Label, "Input:", 0, kAllViews, kStartHidden)                   \
  X(InputEdit, 1104, Edit, "", 0, kAllViews, kStartHidden)                           \
  X(InputEnter, 1105, Button, "&Enter", 'E', kAllViews, kStartHidden)                \
  X(InputFail, 1106, Button, "&Fail", 'F', kAllViews, kStartHidden)                  \
  /* the Options view */                                                             \
  X(TraceGroup, 2010, GroupBox, "Trace", 0, kInO, kStartShown)                       \
  X(TraceCheck, 1021, CheckBox, "Tra&ce", 'C', kInO, kStartShown)                    \
  X(BuiltinTraceCheck, 1092, CheckBox, "Built-in Trace", 0, kInO, kStartShown)       \
  X(PageSizeList, 1088, DropDown, "", 0, kInO, kStartShown)                          \
  X(StacksCheck, 1089, CheckBox, "Stacks", 0, kInO, kStartDisabled)                  \
  X(DsCheck, 1096, CheckBox, "DS", 0, kInO, kStartDisabled)                          \
  X(TraceToFile, 1026, CheckBox, "To File", 0, kInO, kStartDisabled)                 \
  X(TracePathButton, 1029, Button, "Path of Trace File:", 0, kInO, kStartDisabled)   \
  X(TracePathEdit, 1027, ReadOnlyEdit, "", 0, kInO, kStartDisabled)                  \
  X(ListingGroup, 2011, GroupBox, "Listing", 0, kInO, kStartShown)                   \
  X(ListCodeCheck, 1030, CheckBox, "List Internal Code", 0, kInO, kStartShown)       \
  X(ExtendedListCheck, 1031, CheckBox, "Extended List", 0, kInO, kStartDisabled)     \
  X(MapPlusCheck, 1032, CheckBox, "&Map Connective Plus", 'M', kInO, kStartShown)    \
  X(DisplayTimeCheck, 1060, CheckBox, "Display Time", 0, kInO, kStartShown)          \
  X(PromptSaveCheck, 1094, CheckBox, "Prompt Save Changes", 0, kInO, kStartShown)    \
  X(PromptRunCheck, 1095, CheckBox, "Prompt Save before Run", 0, kInO, kStartShown)  \
  X(ResultsGroup, 2012, GroupBox, "Output of Results", 0, kInO, kStartShown)         \
  X(ToWindowCheck, 1042, CheckBox, "To Window", 0, kInO, kStartShown)                \
  X(ResultToFile, 1043, CheckBox, "To File", 0, kInO, kStartShown)                   \
  X(ResultPathButton, 1045, Button, "Path of Result File:", 0, kInO, kStartDisabled) \
  X(ResultPathEdit, 1044, ReadOnlyEdit, "", 0, kInO, kStartDisabled)                 \
  X(StackGroup, 2013, GroupBox, "Stack size", 0, kInO, kStartShown)                  \
  X(MainCheck, 1051, CheckBox, "Main:", 0, kInO, kStartShown)                        \
  X(MainSizeEdit, 1052, NumberEdit, "2", 0, kInO, kStartDisabled)                    \
  X(MainUnitLabel, 2001, Label, "", 0, kInO, kStartShown)                            \
  X(DataCheck, 1057, CheckBox, "Data:", 0, kInO, kStartShown)                        \
  X(DataSizeEdit, 1058, NumberEdit, "3", 0, kInO, kStartDisabled)                    \
  X(DataUnitLabel, 2002, Label, "", 0, kInO, kStartShown)

// The control numbers by name: ctl::RunButton == 1018.
namespace ctl {
#define VK_CONTROL_ID(name, id, kind, text, mnemonic, views, start) constexpr int name = id;
VK_CONTROLS(VK_CONTROL_ID)
#undef VK_CONTROL_ID
}  // namespace ctl

struct ControlInfo {
  int id;
  ControlKind kind;
  std::string_view name;  // the row's name, for tests and diagnostics
  std::string_view text;  // initial text ("&" marks the mnemonic)
  char mnemonic;          // the letter after "&", 0 for none
  uint8_t views;          // ViewBit()s, kAllViews outside the central area
  uint8_t start;          // kStartShown, kStartHidden or kStartDisabled
  bool onPage() const { return views != kAllViews; }
  View page() const;  // the one view of a control on a page
};

constexpr ControlInfo kControls[] = {
#define VK_CONTROL_ROW(name, id, kind, text, mnemonic, views, start) \
  {id, ControlKind::kind, #name, text, mnemonic, views, start},
    VK_CONTROLS(VK_CONTROL_ROW)
#undef VK_CONTROL_ROW
};

inline View ControlInfo::page() const {
  for (int v = 0; v < kViewCount; ++v)
    if (views == ViewBit(View(v))) return View(v);
  return View::Source;
}

// The row of control id, nullptr for a number that names no control.
inline const ControlInfo* FindControl(int id) {
  for (const ControlInfo& c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace vesk::wb
