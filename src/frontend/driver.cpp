// The compile driver: the program pass, the goal pass's frame, and the compile sequence
// that decides what must be recompiled and links the result.
#include "frontend/driver.h"

#include <sys/stat.h>

#include "backend/link.h"
#include "frontend/directives.h"
#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/symbols.h"
#include "model/options.h"
#include "model/phase.h"
#include "model/program.h"

namespace vesk {

namespace {

constexpr uint32_t kMaxErrors = 100;
constexpr uint32_t kAfterPointFlags = kStatementFlags | LX_PERCENT;

// After a failed statement: skips to its "." or the end of the text.
void SkipToPoint() {
  while (!IsKind('.') && !IsKind(kTkEnd)) NextToken(kStatementFlags);
}

// The stack sizes requested by main and data directives replace the options' values.
void ApplyStackDirectives() {
  const ProgramStore& program = Program();
  Options& options = CurrentOptions();
  if (program.mainDirective) {
    options.mainChecked = true;
    options.mainSize = program.mainDirective;
  }
  if (program.dataDirective) {
    options.dataChecked = true;
    options.dataSize = program.dataDirective;
  }
}

// The statements and directives of the program text. True when errors were found.
bool ProgramPass() {
  CompileState& compile = Compile();
  SetPhase('P');
  ClearStmtVars();
  compile.errorCount = 0;
  compile.fatalStop = false;
  compile.statementNumber = 1;
  Program().warnings = WarningCounters{};
  LastIncludes().clear();
  EnsureEmptyList();
  NextToken(kStatementFlags);
  while (!IsKind(kTkEnd)) {
    if (IsKind('.')) {
      NextToken(kAfterPointFlags);
      continue;
    }
    if (ParseDirectives(kStatementFlags)) {
      CloseAllIncludes();
      break;
    }
    if (IsKind(kTkEnd) || IsKind('.')) continue;
    if (ParseStatement()) {
      if (compile.fatalStop || compile.errorCount >= kMaxErrors) {
        CloseAllIncludes();
        break;
      }
      SkipToPoint();
    }
    ++compile.statementNumber;
  }
  if (compile.errorCount != 0) return true;
  ApplyStackDirectives();
  return false;
}

// True when an include file of the last program pass is gone or differs in time or size.
bool IncludesChanged(const std::vector<IncludeRecord>& includes) {
  for (const IncludeRecord& record : includes) {
    IncludeRecord now;
    if (!record.statOk || !ReadFileStamp(record.path, now)) return true;
    if (now.mtime != record.mtime || now.size != record.size) return true;
  }
  return false;
}

}  // namespace

bool ReadFileStamp(const std::string& path, IncludeRecord& record, bool* regular) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  record.mtime = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  record.size = static_cast<int64_t>(info.st_size);
  if (regular) *regular = S_ISREG(info.st_mode);
  return true;
}

int CompileProgram() {
  Compile().errorList = msg::kProgramHeader;
  ResetLexer();
  return ProgramPass() ? 1 : 0;
}

int CompileGoal() {
  Compile().errorList = msg::kGoalHeader;
  ResetLexer();
  return GoalPass() ? 2 : 0;
}

CompileOutcome RunCompileSequence(CompileSession& session) {
  if (session.goalChanged) session.goalPresent = true;
  bool needed = session.programChanged || session.goalChanged || IncludesChanged(session.includes);
  if (needed) {
    ResetTables();
    // The reset drops the compiled program, so the program is always compiled again.
    session.programChanged = true;
    session.needsLink = true;
    if (session.goalPresent) {
      SetLexerText(&session.goalText);
      int goalFailed = CompileGoal();
      session.goalPresent = Compile().goalPresent;
      if (goalFailed && session.goalPresent) return CompileOutcome::GoalErrors;
    }
    SetLexerText(&session.programText);
    SetIncludeBase(session.programDir);
    int programFailed = CompileProgram();
    session.includes = LastIncludes();
    if (programFailed) return CompileOutcome::ProgramErrors;
    session.programChanged = false;
    session.goalChanged = false;
  }
  if (session.needsLink) {
    if (Link() != 0) {
      session.programChanged = true;
      return CompileOutcome::LinkErrors;
    }
    session.needsLink = false;
  }
  return session.goalPresent ? CompileOutcome::Compiled : CompileOutcome::NoGoal;
}

}  // namespace vesk
