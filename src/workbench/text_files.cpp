// The program and goal texts and their files.
#include "workbench/text_files.h"

#include <ctime>

#include "workbench/files.h"
#include "workbench/load_text.h"
#include "workbench/workbench_parts.h"

namespace vesk::wb {

using namespace ctl;

namespace {

// Keeps the program and the goal in step between three places: their editors, the stored copies in
// the compile session, and their files. A bool picks the text, true for the program, so that both
// go through the same code. While a text is heldOutside its editor shows only a notice, the stored
// copy is the text, and editing and saving are off. Load and New ask AskUnsaved first and stop
// when it returns true; then they fill editor and session together, set the session's changed
// flags and end a run that waits. Saving one text can also name the other, since their extensions
// differ only in the last letter.
constexpr const char* kNotSaved = "Not saved";
constexpr const char* kOpenProgram = "Open Program";
constexpr const char* kOpenGoal = "Open Goal";
constexpr const char* kProgramFilter = "Program Files (*.vkp)|*.vkp|All Files (*.*)|*.*||";
constexpr const char* kGoalFilter = "Goal Files (*.vkg)|*.vkg|All Files (*.*)|*.*||";
// A text's kind of file: its extension, bare and with the dot, the name Save uses while
// none is chosen, and the file dialog's filter.
struct TextFileKind {
  const char* ext;
  const char* dotExt;
  const char* unnamed;
  const char* filter;
};
constexpr TextFileKind kProgramFile{"vkp", ".vkp", "*.vkp", kProgramFilter};
constexpr TextFileKind kGoalFile{"vkg", ".vkg", "*.vkg", kGoalFilter};
constexpr const TextFileKind& FileKind(bool program) { return program ? kProgramFile : kGoalFile; }
constexpr const char* OpenTitle(bool program) { return program ? kOpenProgram : kOpenGoal; }
constexpr int EditorOf(bool program) { return program ? ProgramEdit : GoalEdit; }

// The comparison is case-sensitive: "a.vkp" ends with ".vkp", "A.VKP" does not.
bool EndsWith(const std::string& s, const char* suffix) {
  std::string_view sv = s, suf = suffix;
  return sv.size() >= suf.size() && sv.substr(sv.size() - suf.size()) == suf;
}

// The name must not be empty, as back() needs a character. "queens.vkp" with 'g' gives
// "queens.vkg".
std::string WithLastChar(std::string name, char c) {
  name.back() = c;
  return name;
}

// Only ASCII letters change; the bytes of a UTF-8 sequence pass through as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// This notice stands in the editor in place of the text, so it must never be read back as the
// program; the heldOutside tests see to that.
std::string ProgramNotice(const std::string& path) {
  return "\r\n\r\n\r\n\r\n      Source text '" + path +
         "'\r\n      is too long to be displayed.\r\n\r\n\r\n      Nevertheless can be processed.";
}
std::string GoalNotice(const std::string& path) {
  return "\r\n      Source text '" + path +
         "'\r\n      is too long to be displayed.\r\n      Nevertheless can be processed.";
}

}  // namespace

void TextFiles::Start() {
  // Must run on the thread that owns the window, because WriteRecoveryCopies compares against this
  // id before it touches an editor.
  s_.windowThread = std::this_thread::get_id();
  s_.program.name = kProgramFile.unnamed;
  s_.goal.name = kGoalFile.unnamed;
  s_.session = CompileSession{};
  s_.session.goalPresent = false;
}

void TextFiles::TakeEditorTexts() {
  // An editor whose text is held outside contains just the notice, and copying that would
  // overwrite the only full text in memory.
  if (!s_.program.heldOutside) s_.session.programText = p_.tk.EditText(ProgramEdit);
  if (!s_.goal.heldOutside) s_.session.goalText = p_.tk.EditText(GoalEdit);
}

void TextFiles::RefreshTextButtons() {
  WindowToolkit& tk = p_.tk;
  for (bool program : {true, false}) {
    const TextState& t = Text(program);
    tk.Enable(program ? ProgramSave : GoalSave, t.SaveEnabled());
    tk.Enable(program ? ProgramSaveAs : GoalSaveAs, !t.heldOutside);
    tk.Enable(EditorOf(program), !t.heldOutside);
  }
}

void TextFiles::UpdateCaption() {
  std::string caption = "VESK";
  std::string programBase = s_.program.chosen ? BaseName(s_.program.name) : "";
  if (s_.program.chosen) caption += "    " + programBase;
  if (s_.goal.chosen) {
    std::string goalBase = BaseName(s_.goal.name);
    // A goal that shares the program's base name, ignoring ASCII case, is not shown twice; without
    // a chosen program the goal's name is added in any case.
    if (!s_.program.chosen || Lower(goalBase) != Lower(programBase)) caption += "    " + goalBase;
  }
  p_.tk.SetCaption(caption);
}

void TextFiles::DataAreaChanged() { s_.session.goalChanged = true; }

void TextFiles::FocusForRun() {
  WindowToolkit& tk = p_.tk;
  // An unsaved program held outside is passed over, since its Save As button is disabled and could
  // not be used.
  if (!s_.program.saved && !s_.program.heldOutside) return tk.SetFocus(ProgramSaveAs);
  if (s_.goal.saved) {
    int editor = s_.lastEditor ? s_.lastEditor : GoalEdit;
    // A text held outside has a disabled editor, so the focus then falls through to the last line
    // of the method.
    if (!Text(editor == ProgramEdit).heldOutside) return tk.SetFocus(editor);
  } else if (!s_.goal.heldOutside) {
    return tk.SetFocus(GoalSaveAs);
  }
  tk.SetFocus(s_.goal.heldOutside ? CompileButton : GoalEdit);
}

std::string TextFiles::BesideProgram(const std::string& path) const {
  if (path.starts_with("/") || !s_.program.chosen) return path;
  std::string dir = DirectoryOf(s_.program.name);
  // With the program in directory "work", "out.txt" becomes "work/out.txt". A program name without
  // a directory leaves the path as it was.
  return dir.empty() ? path : dir + "/" + path;
}

// ---- the prompts -----------------------------------------------------------------------------

bool TextFiles::AskUnsaved(bool program, bool goal, bool forced) {
  // With prompting off and no force the command goes on at once, and unsaved edits are given up
  // without a question.
  if (!p_.options.settings().promptSave && !forced) return false;
  bool p = program && !s_.program.saved, g = goal && !s_.goal.saved;
  if (!p && !g) return false;
  const char* what = p && g ? "Program and Goal" : p ? "Program" : "Goal";
  // Each unsaved text must be able to save under its own name. If the program has a name but the
  // unsaved goal has none, the box offers only to abandon both.
  bool canSave = (!p || s_.program.SaveEnabled()) && (!g || s_.goal.SaveEnabled());
  std::string text = std::string(what) + " not saved.\n";
  WindowToolkit& tk = p_.tk;
  if (!canSave) {
    BoxAnswer a = tk.Ask(kNotSaved, text + "Abandon ?", BoxIcon::Question, BoxButtons::YesNo);
    // Any answer but Yes cancels the command, so the texts stay.
    return a != BoxAnswer::Yes;
  }
  text += p && !g ? "Save?" : "Save ?";
  BoxAnswer a = tk.Ask(kNotSaved, text, BoxIcon::Question, BoxButtons::YesNoCancel);
  if (a == BoxAnswer::No) return false;
  if (a != BoxAnswer::Yes) return true;
  // A failed save, or a refused replacement, cancels the command so that it cannot discard the
  // text. A program already saved stays saved when the goal's save then fails.
  if (p && !Save(true)) return true;
  if (g && !Save(false)) return true;
  return false;
}

// ---- saving ----------------------------------------------------------------------------------

// The text as it would be saved: the editor's lines whole, separated by line feeds.
std::string TextFiles::SavedBytes(bool program) {
  int id = EditorOf(program);
  std::string bytes;
  size_t lines = p_.tk.LineCount(id);
  for (size_t i = 0; i < lines; ++i) {
    // The separator goes before each line but the first: lines "a" and "b" give "a\nb", with no
    // line feed added at the end.
    if (i) bytes += '\n';
    bytes += p_.tk.Line(id, i);
  }
  return bytes;
}

// Saves the text under name; false (with its box) when that failed.
bool TextFiles::SaveText(bool program, const std::string& name) {
  TextState& t = StateOf(program);
  std::string reason;
  if (!WriteFileReplacing(name, SavedBytes(program), reason)) {
    p_.tk.Ask(OpenTitle(program), CannotOpen(name, reason), BoxIcon::Error, BoxButtons::Ok);
    return false;
  }
  TextState& other = StateOf(!program);
  // A text without a name takes its partner's: saving the program as "queens.vkp" names the goal
  // "queens.vkg". A name already chosen is left alone here, unlike in SaveAs.
  if (!other.chosen &&
      (name.back() == (program ? 'p' : 'g') || name.back() == (program ? 'P' : 'G'))) {
    other.name = WithLastChar(name, program ? 'g' : 'p');
    other.chosen = true;
    // The other text has no tie to a file of the derived name, so with fileOf empty its first Save
    // asks before replacing one that exists.
    other.fileOf.clear();
    p_.tk.Enable(program ? GoalSave : ProgramSave, other.SaveEnabled());
  }
  Settings& st = p_.options.settings();
  (program ? st.programPath : st.goalPath) = name;
  // Only fileOf is set, not name: Save passes the current name in, and SaveAs sets the new one
  // after success.
  t.fileOf = name;
  t.saved = true;
  UpdateCaption();
  return true;
}

// Save: a name the text was not read from or written to asks before it replaces another
// file.
bool TextFiles::Save(bool program) {
  TextState& t = StateOf(program);
  if (!t.SaveEnabled()) return false;
  // The question comes only when the target exists and is not the text's own file. Equal spelling
  // of fileOf and name is enough to skip it, whatever SameFile says.
  if ((t.fileOf.empty() || !SameFile(t.fileOf, t.name)) && PathExists(t.name) &&
      t.fileOf != t.name) {
    BoxAnswer a = p_.tk.Ask(OpenTitle(program), "File '" + t.name + "' exists.\nReplace ?",
                            BoxIcon::Question, BoxButtons::YesNo);
    if (a != BoxAnswer::Yes) return false;
  }
  return SaveText(program, t.name);
}

void TextFiles::SaveAs(bool program) {
  TextState& t = StateOf(program);
  FileDialogRequest request{true, FileKind(program).filter, FileKind(program).ext, t.name};
  std::optional<std::string> chosen = p_.tk.FileDialog(request);
  if (!chosen) return;
  if (!ValidChosenName(*chosen)) {
    p_.tk.Ask(OpenTitle(program), CannotOpen(*chosen), BoxIcon::Error, BoxButtons::Ok);
    return;
  }
  // The name changes only after the write succeeded, so a failed Save As leaves the text with its
  // former name and file.
  if (!SaveText(program, *chosen)) return;
  t.name = *chosen;
  t.chosen = true;
  t.fileOf = *chosen;
  TextState& other = StateOf(!program);
  // Here the other text is renamed even if it had a name, so that the pair stays together. Only
  // the exact lower-case extension triggers it.
  if (EndsWith(*chosen, FileKind(program).dotExt)) {
    std::string derived = WithLastChar(*chosen, program ? 'g' : 'p');
    if (other.name != derived) other.fileOf.clear();  // its next Save asks before replacing
    other.name = derived;
    other.chosen = true;
  }
  RefreshTextButtons();
  // SaveText updated the caption while the old name was still in place, so it is built again.
  UpdateCaption();
}

// ---- loading and New -------------------------------------------------------------------------

bool TextFiles::LoadText(bool program, const std::string& name) {
  WindowToolkit& tk = p_.tk;
  // The file is read before any state is touched; a failure therefore leaves the present text,
  // name and run as they were.
  LoadResult loaded = LoadStoredCopy(name);
  if (!loaded.ok) {
    tk.Ask(OpenTitle(program), CannotOpen(name), BoxIcon::Error, BoxButtons::Ok);
    return false;
  }
  TextState& t = StateOf(program);
  t.name = t.fileOf = name;
  t.chosen = true;
  Settings& st = p_.options.settings();
  (program ? st.programPath : st.goalPath) = name;
  int editor = EditorOf(program);
  tk.RemoveTextLimit(editor);
  // A text exactly as long as the room still goes into the editor.
  t.heldOutside = loaded.text.size() > tk.TextRoom(editor);
  if (t.heldOutside) {
    tk.SetEditText(editor, program ? ProgramNotice(name) : GoalNotice(name));
    // The editor is about to be disabled, so FocusForRun must not return to it.
    if (s_.lastEditor == editor) s_.lastEditor = 0;
  } else {
    tk.SetEditText(editor, loaded.text);
    s_.lastEditor = editor;
  }
  CompileSession& session = s_.session;
  if (program) {
    // The text is moved out here, so the size check and the filling of the editor have to come
    // before.
    session.programText = std::move(loaded.text);
    session.programDir = DirectoryOf(name);
    session.programChanged = true;
    session.includes.clear();
  } else {
    session.goalText = std::move(loaded.text);
    session.goalChanged = true;
  }
  RefreshTextButtons();
  p_.views.SetErrorsButton(label::kNoErrors, false);
  // Set after the editor was filled, so that a change reported through OnTextEdited meanwhile
  // cannot leave a freshly loaded text marked unsaved.
  t.saved = true;
  p_.stepping.CancelStepping();
  UpdateCaption();
  // A file dropped on the window while another view is shown: the user sees what came in.
  if (p_.views.Shown() != View::Source) p_.views.ShowView(View::Source);
  if (program) tk.NoteLoadedProgram(name);
  return true;
}

std::optional<std::string> TextFiles::AskLoadName(bool program) {
  const Settings& st = p_.options.settings();
  const std::string& last = program ? st.programPath : st.goalPath;
  FileDialogRequest request{false, FileKind(program).filter, FileKind(program).ext, last};
  std::optional<std::string> chosen = p_.tk.FileDialog(request);
  // An invalid name counts as a cancelled dialog: nothing is loaded and no box appears.
  if (chosen && !ValidChosenName(*chosen)) return std::nullopt;
  return chosen;
}

void TextFiles::Load(bool program) {
  // Only the text about to be replaced is asked about.
  if (AskUnsaved(program, !program, false)) return;
  if (std::optional<std::string> name = AskLoadName(program)) LoadText(program, *name);
}

void TextFiles::LoadProgramAndGoal() {
  // One question covers both texts, before the file dialog opens.
  if (AskUnsaved(true, true, false)) return;
  std::optional<std::string> name = AskLoadName(true);
  if (!name || !LoadText(true, *name)) return;
  // Reached only once the program is loaded. When no goal path is found, the present goal stays.
  if (std::optional<std::string> goal = DefaultGoalPath(*name)) LoadText(false, *goal);
}

void TextFiles::NewText(bool program) {
  TextState& t = StateOf(program);
  p_.tk.SetEditText(EditorOf(program), "");
  CompileSession& session = s_.session;
  (program ? session.programText : session.goalText).clear();
  (program ? session.programChanged : session.goalChanged) = true;
  if (program) session.includes.clear();
  // The reset also clears heldOutside and fileOf, so it must precede RefreshTextButtons, which
  // then enables the editor again.
  t = TextState{};
  t.name = FileKind(program).unnamed;
  if (!program) session.goalPresent = false;
  RefreshTextButtons();
  p_.views.SetErrorsButton(label::kNoErrors, false);
  p_.stepping.CancelStepping();
}

void TextFiles::New(bool program) {
  // A new program clears the goal too, so the goal is asked about in both cases.
  if (AskUnsaved(program, true, false)) return;
  NewText(program);
  if (program) NewText(false);
  UpdateCaption();
}

void TextFiles::OnTextEdited(int id) {
  bool program = id == ProgramEdit;
  if (!program && id != GoalEdit) return;
  StateOf(program).saved = false;
  if (program) {
    // Only flags change here; the stored copy stays behind the editor until TakeEditorTexts runs.
    s_.session.programChanged = true;
    s_.session.includes.clear();
  } else {
    s_.session.goalChanged = true;
  }
}

void TextFiles::OnFocus(int id) {
  // Focus on other controls is ignored, so pressing a button does not lose the editor last used.
  if (id == ProgramEdit || id == GoalEdit) s_.lastEditor = id;
}

// ---- recovery copies -------------------------------------------------------------------------

std::string TextFiles::WriteRecoveryCopies(const std::string& folder) {
  bool onWindowThread = std::this_thread::get_id() == s_.windowThread;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  bool wrote = false;
  for (bool program : {true, false}) {
    const TextState& t = Text(program);
    if (t.saved) continue;
    // Off the window thread the editors are out of reach: the copies taken last are saved.
    std::string text = program ? s_.session.programText : s_.session.goalText;
    if (onWindowThread && !t.heldOutside) text = p_.tk.EditText(EditorOf(program));
    // The folder is made only when there is an unsaved text to write.
    if (!MakeFolders(folder)) return "";
    std::string reason;
    // Both files carry the same stamp; the extension keeps them apart.
    std::string file = folder + "/recovered-" + stamp + FileKind(program).dotExt;
    // One file written is enough for the folder to be named to the user.
    wrote |= WriteFileReplacing(file, text, reason);
  }
  return wrote ? "\nUnsaved texts were written to '" + folder + "'" : "";
}

}  // namespace vesk::wb
