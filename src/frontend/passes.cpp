// The program pass and the frame of both passes.
#include "frontend/passes.h"

#include "frontend/directives.h"
#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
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

}  // namespace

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

}  // namespace vesk
