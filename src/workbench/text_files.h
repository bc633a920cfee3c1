// The program and goal texts: their editors and stored copies, their file names and how
// one is derived from the other, New, Load, Load with Goal, Save and Save As, the prompts
// about unsaved texts, the caption, and the recovery copies of a stop.
#pragma once
#include <optional>
#include <string>
#include <thread>

#include "workbench/compile_sequence.h"

namespace vesk::wb {

struct WorkbenchParts;

// One of the two texts: the program or the goal.
struct TextState {
  std::string name;          // the name Save uses; "*.vkp" / "*.vkg" while none is chosen
  bool chosen = false;       // the name was chosen, loaded or derived
  bool saved = true;         // no edit since New, Load or Save
  bool heldOutside = false;  // too long for its editor: the stored copy is the text
  std::string fileOf;        // the file the text was loaded from or last saved to
  bool SaveEnabled() const { return chosen && !heldOutside; }
};

struct FilesState {
  TextState program, goal;
  CompileSession session;
  int lastEditor = 0;  // 1001 or 1002, 0 for none
  std::thread::id windowThread;
};

class TextFiles {
 public:
  TextFiles(WorkbenchParts& parts, FilesState& state) : p_(parts), s_(state) {}

  const TextState& Text(bool program) const { return program ? s_.program : s_.goal; }
  CompileSession& session() { return s_.session; }

  // The window opens: no names, both texts saved and changed, the goal not present.
  void Start();
  // Takes the editors' texts into the stored copies (not for a text held outside).
  void TakeEditorTexts();
  // Save, Save As and the editor enabled as each text's state allows.
  void RefreshTextButtons();
  void UpdateCaption();
  // A new Data size: the goal is linked again at the next compile.
  void DataAreaChanged();
  // The focus at the start of a run: the Save As of an unsaved program, else the last
  // focused editor while the goal is saved, else the goal's Save As.
  void FocusForRun();
  // A relative result or trace path names a file beside the program (when it has a name).
  std::string BesideProgram(const std::string& path) const;

  // Asks about the unsaved texts named (always when forced, else only with Prompt Save
  // Changes on); true when the command is cancelled.
  bool AskUnsaved(bool program, bool goal, bool forced);
  // Loads the file name into the text; false (with its box) when it cannot be read, and
  // then nothing has changed.
  bool LoadText(bool program, const std::string& name);
  // The Load buttons, Load with Goal, New, Save and Save As.
  void Load(bool program);
  void LoadProgramAndGoal();
  void New(bool program);
  bool Save(bool program);
  void SaveAs(bool program);
  // The user edited the program (1001) or goal (1002) text.
  void OnTextEdited(int id);
  // Control id got the focus.
  void OnFocus(int id);

  // Writes the unsaved texts into folder; the box text that names it ("" when nothing
  // was unsaved or nothing could be written).
  std::string WriteRecoveryCopies(const std::string& folder);

 private:
  TextState& StateOf(bool program) { return program ? s_.program : s_.goal; }
  std::string SavedBytes(bool program);
  bool SaveText(bool program, const std::string& name);
  std::optional<std::string> AskLoadName(bool program);
  void NewText(bool program);

  WorkbenchParts& p_;
  FilesState& s_;
};

}  // namespace vesk::wb
