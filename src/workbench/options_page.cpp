// The Options view, the settings and VESK.cfg.
#include "workbench/options_page.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "model/options.h"
#include "model/stacks.h"
#include "workbench/files.h"
#include "workbench/workbench_parts.h"

namespace vesk::wb {

using namespace ctl;

namespace {

constexpr const char* kTraceFilter = "Trace Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr const char* kResultFilter = "Result Files (*.txt)|*.txt|All Files (*.*)|*.*||";

// A path that starts with "*" names no file yet: its edit shows nothing.
std::string ShownPath(const std::string& path) { return path.starts_with("*") ? "" : path; }

}  // namespace

// The engine sees a changed setting only after this copy, so code that alters one of these fields
// must call it afterwards, as the click, size and Defaults handlers do. ReadConfiguration and the
// mutable settings() accessor do not call it themselves. Paths, page size, prompts and the output
// targets are not copied.
void OptionsPage::ApplyEngineOptions() {
  Options& o = CurrentOptions();
  const Settings& st = s_.settings;
  o.mainChecked = st.mainSet;
  o.mainSize = st.mainSize;
  o.dataChecked = st.dataSet;
  o.dataSize = st.dataSize;
  o.listInternalCode = st.listCode;
  o.extendedList = st.extendedList;
  o.trace = st.trace;
  o.builtinTrace = st.builtinTrace;
  o.stacks = st.stacks;
  o.ds = st.ds;
  o.mapPlus = st.mapPlus;
  o.displayTime = st.displayTime;
}

// One way only, from settings to controls: text typed into a size edit but not yet taken by
// TakeStackSizes is overwritten. The enabling comes last and covers the controls that depend on
// another setting.
void OptionsPage::SetOptionControls() {
  WindowToolkit& tk = p_.tk;
  const Settings& st = s_.settings;
  tk.SetChecked(TraceCheck, st.trace);
  tk.SetChecked(BuiltinTraceCheck, st.builtinTrace);
  tk.SelectEntry(PageSizeList, st.pageIndex);
  tk.SetChecked(StacksCheck, st.stacks);
  tk.SetChecked(DsCheck, st.ds);
  tk.SetChecked(TraceToFile, st.traceToFile);
  tk.SetText(TracePathEdit, ShownPath(st.tracePath));
  tk.SetChecked(ListCodeCheck, st.listCode);
  tk.SetChecked(ExtendedListCheck, st.extendedList);
  tk.SetChecked(MapPlusCheck, st.mapPlus);
  tk.SetChecked(DisplayTimeCheck, st.displayTime);
  tk.SetChecked(PromptSaveCheck, st.promptSave);
  tk.SetChecked(PromptRunCheck, st.promptRun);
  tk.SetChecked(ToWindowCheck, st.toWindow);
  tk.SetChecked(ResultToFile, st.toFile);
  tk.SetText(ResultPathEdit, ShownPath(st.resultPath));
  tk.SetChecked(MainCheck, st.mainSet);
  tk.SetText(MainSizeEdit, std::to_string(st.mainSize));
  tk.SetChecked(DataCheck, st.dataSet);
  tk.SetText(DataSizeEdit, std::to_string(st.dataSize));
  ApplyOptionEnabling();
}

// Works from the stored settings, not from the check boxes, so a handler must store the new value
// before calling it. Disabling a control leaves its setting alone: with To File on and both traces
// off the path button is grey, and turning either trace on brings it back.
void OptionsPage::ApplyOptionEnabling() {
  if (p_.stepping.StepRunning()) return;  // everything stays locked until the step ends
  WindowToolkit& tk = p_.tk;
  const Settings& st = s_.settings;
  bool tracing = st.trace || st.builtinTrace;
  tk.Enable(StacksCheck, tracing);
  tk.Enable(DsCheck, tracing);
  tk.Enable(TraceToFile, tracing);
  tk.Enable(TracePathButton, tracing && st.traceToFile);
  tk.Enable(TracePathEdit, tracing && st.traceToFile);
  tk.Enable(ExtendedListCheck, st.listCode);
  tk.Enable(ResultPathButton, st.toFile);
  tk.Enable(ResultPathEdit, st.toFile);
  tk.Enable(MainSizeEdit, st.mainSet);
  tk.Enable(DataSizeEdit, st.dataSet);
}

void OptionsPage::Enter() {
  WindowToolkit& tk = p_.tk;
  tk.SetText(OptionsButton, label::kDefaults);
  // The labels and the list entries do not depend on the settings, so one filling serves all later
  // entries.
  if (!s_.optionsFilled) {
    s_.optionsFilled = true;
    char unit[32];
    // The unit is shown in hexadecimal with a trailing H; a unit of 4096 would read "x 1000H".
    std::snprintf(unit, sizeof unit, "x %XH", kMainStackUnit);
    tk.SetText(MainUnitLabel, unit);
    std::snprintf(unit, sizeof unit, "x %XH", kDataAreaUnit);
    tk.SetText(DataUnitLabel, unit);
    tk.ClearList(PageSizeList);
    for (int i = 0; i < kPageSizeCount; ++i)
      tk.AppendEntry(PageSizeList, kPageSizeTexts[i], kPageSizes[i]);
  }
  // Must follow the filling, because it selects an entry of the page-size list by index.
  SetOptionControls();
}

// Reads a size edit: its decimal value when it is one within max, else the old value.
uint32_t OptionsPage::ReadSize(int id, uint32_t old, uint32_t max) {
  std::string text = p_.tk.Text(id);
  // Nine digits at most, so the largest number that gets through, 999999999, fits 32 bits and
  // stoul cannot throw. The digit test also turns away signs and blanks. Zero and leading zeros
  // pass: "007" gives 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return old;
  uint32_t v = static_cast<uint32_t>(std::stoul(text));
  return v <= max ? v : old;
}

void OptionsPage::TakeStackSizes() {
  Settings& st = s_.settings;
  st.mainSize = ReadSize(MainSizeEdit, st.mainSize, kMaxMainUnits);
  uint32_t data = ReadSize(DataSizeEdit, st.dataSize, kMaxDataUnits);
  // Compared before the new size is stored, so an unchanged value does not disturb the goal.
  // DataAreaChanged runs while the setting still holds the old size.
  if (data != st.dataSize) p_.files.DataAreaChanged();
  st.dataSize = data;
  // Writing the values back replaces a refused entry by the size that was kept, and "007" by "7".
  p_.tk.SetText(MainSizeEdit, std::to_string(st.mainSize));
  p_.tk.SetText(DataSizeEdit, std::to_string(st.dataSize));
  ApplyEngineOptions();
}

// The box has already toggled when this runs, so its state is the new value. The case stores it
// first; the enabling and the engine's options at the end are both derived from the stored
// settings.
void OptionsPage::OnOptionClicked(int id) {
  Settings& st = s_.settings;
  bool on = p_.tk.Checked(id);
  switch (id) {
    case TraceCheck:
      st.trace = on;
      break;
    case BuiltinTraceCheck:
      st.builtinTrace = on;
      break;
    case StacksCheck:
      st.stacks = on;
      break;
    case DsCheck:
      st.ds = on;
      break;
    case TraceToFile:
      st.traceToFile = on;
      break;
    case ListCodeCheck:
    // The conditional yields the field itself, not a copy, so one assignment serves both boxes.
    case ExtendedListCheck:
      (id == ListCodeCheck ? st.listCode : st.extendedList) = on;
      p_.tk.Enable(ErrorsButton, false);  // the listing shown there is out of date
      break;
    case MapPlusCheck:
      st.mapPlus = on;
      break;
    case DisplayTimeCheck:
      st.displayTime = on;
      break;
    case PromptSaveCheck:
      st.promptSave = on;
      break;
    case PromptRunCheck:
      st.promptRun = on;
      break;
    case ToWindowCheck:
      st.toWindow = on;
      break;
    case ResultToFile:
      st.toFile = on;
      break;
    case MainCheck:
    case DataCheck:
      (id == MainCheck ? st.mainSet : st.dataSet) = on;
      // Only the Data box affects the data area, but a change to either stack box ends a run that
      // is being stepped.
      if (id == DataCheck) p_.files.DataAreaChanged();
      p_.stepping.CancelStepping();
      break;
  }
  ApplyOptionEnabling();
  ApplyEngineOptions();
}

void OptionsPage::OnPageSizeSelected() {
  int index = p_.tk.SelectedIndex(PageSizeList);
  // Any index outside the table, a negative one included, falls back to the first entry. Index and
  // size are set together so that they always describe the same entry.
  s_.settings.pageIndex = index < 0 || index >= kPageSizeCount ? 0 : index;
  s_.settings.pageSize = kPageSizes[s_.settings.pageIndex];
}

void OptionsPage::ChoosePath(bool trace) {
  // A reference, so the assignment below changes the chosen setting directly. The paths are not
  // among the engine's options, hence no ApplyEngineOptions here.
  std::string& path = trace ? s_.settings.tracePath : s_.settings.resultPath;
  FileDialogRequest request{true, trace ? kTraceFilter : kResultFilter, "txt", path};
  std::optional<std::string> chosen = p_.tk.FileDialog(request);
  // A cancelled dialog or a refused name leaves both the setting and its edit as they were.
  if (!chosen || !ValidChosenName(*chosen)) return;
  path = *chosen;
  p_.tk.SetText(trace ? TracePathEdit : ResultPathEdit, path);
}

// The reset touches only the settings, so the controls and the engine's options have to be brought
// into line afterwards.
void OptionsPage::Defaults() {
  s_.settings.ResetKeepingPaths();
  p_.stepping.ForgetTraceSelection();
  SetOptionControls();
  ApplyEngineOptions();
}

// ---- VESK.cfg --------------------------------------------------------------------------------

void OptionsPage::PlaceConfiguration(const WorkbenchPaths& paths) {
  // The override is taken as it stands, with no test that it can be written.
  if (!paths.configOverride.empty()) {
    s_.configPath = paths.configOverride;
    return;
  }
  std::string folder = paths.executableDir.empty() ? "." : paths.executableDir;
  std::string beside = folder + "/" + kConfigName;
  // A writable file in a locked folder is enough, since WriteFileReplacing can rewrite it in
  // place. For a missing file access fails, and the folder alone decides.
  if (FolderWritable(folder) || access(beside.c_str(), W_OK) == 0)
    s_.configPath = beside;
  else
    s_.configPath = paths.configHome + "/vesk/" + kConfigName;
}

// A file that cannot be opened, for whatever reason, silently gives the defaults; only an error
// during reading brings up the box.
void OptionsPage::ReadConfiguration() {
  std::FILE* f = std::fopen(s_.configPath.c_str(), "rb");
  if (!f) {
    s_.settings = Settings{};
    return;
  }
  std::string text;
  char chunk[4096];
  size_t got;
  // Keeps at most 1 MiB, which is 256 full chunks; whatever follows is ignored without a message.
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20))
    text.append(chunk, got);
  // The error flag belongs to the stream, so it must be read before fclose.
  bool failed = std::ferror(f);
  std::fclose(f);
  // After a read error the part already read is dropped, so settings never come from half a file.
  s_.settings = failed ? Settings{} : ParseConfig(text);
  if (failed) p_.tk.Ask("Options", CannotOpen(s_.configPath), BoxIcon::Error, BoxButtons::Ok);
}

void OptionsPage::WriteConfiguration() {
  std::string reason;
  size_t slash = s_.configPath.find_last_of('/');
  // The config folder may not exist before the first write. A bare name or a file in the root
  // needs no folder. The result is ignored because the write below fails and reports if the folder
  // is still missing.
  if (slash != std::string::npos && slash > 0) MakeFolders(s_.configPath.substr(0, slash));
  if (!WriteFileReplacing(s_.configPath, FormatConfig(s_.settings), reason))
    p_.tk.Ask("Options", CannotOpen(s_.configPath, reason), BoxIcon::Error, BoxButtons::Ok);
}

}  // namespace vesk::wb
