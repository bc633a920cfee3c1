// The compile driver: the goal pass, the program pass and the compile sequence that
// the window's Compile and Run commands and vesk-run use.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace vesk {

// Program pass over the current lexer input. 0 on success, 1 when errors were found.
int CompileProgram();
// Goal pass over the current lexer input. 0 on success, 2 when it failed or found no goal.
int CompileGoal();

// An include file as the last program pass found it.
struct IncludeRecord {
  std::string name;  // as written in the directive
  std::string path;  // as opened
  bool statOk = false;
  int64_t mtime = 0;
  int64_t size = 0;
};

// Reads the modification time (nanoseconds) and size of the file at path into record;
// false when they cannot be read. regular, when given, tells whether it is a regular file.
bool ReadFileStamp(const std::string& path, IncludeRecord& record, bool* regular = nullptr);

// The texts and change marks of one workbench (or one vesk-run invocation).
struct CompileSession {
  std::string programText;  // stored copies, CR LF line ends
  std::string goalText;
  std::string programDir;  // include files named relative to it ("" = current directory)
  bool programChanged = true;
  bool goalChanged = true;
  bool goalPresent = true;  // the goal was edited or loaded, or its last pass found a formula
  bool needsLink = false;
  std::vector<IncludeRecord> includes;
};

enum class CompileOutcome {
  Compiled,       // compiled and linked (or nothing needed recompiling)
  GoalErrors,     // the goal pass reported errors: show the error list
  NoGoal,         // the goal text holds no goal formula (the program was still compiled)
  ProgramErrors,  // the program pass reported errors
  LinkErrors,     // linking reported errors
};

// The compile sequence: recompiles when a text changed or an include file changed on
// disk, then links. The error list (Compile().errorList) holds the errors on failure.
CompileOutcome RunCompileSequence(CompileSession& session);

// The include records of the last program pass (filled by the directive parser).
std::vector<IncludeRecord>& LastIncludes();
// Directory against which include names are resolved during the pass.
void SetIncludeBase(const std::string& dir);

}  // namespace vesk
