// The program pass and the goal pass (its items: constant definitions, negated facts and
// the goal formula), with the routine that starts both.
#include "frontend/passes.h"

#include "frontend/directives.h"
#include "frontend/errors.h"
#include "frontend/formula.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/statement.h"
#include "frontend/stmt_vars.h"
#include "model/options.h"
#include "model/phase.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"

namespace vesk {

namespace {

constexpr uint32_t kMaxErrors = 100;
constexpr uint32_t kAfterPointFlags = kStatementFlags | LX_PERCENT;
// Lexer flags of the first token of the goal text.
constexpr uint32_t kGoalFlags = LX_ONCE | LX_NOT | LX_NEG | LX_INIT | LX_NOH;
// The first token of a goal item after a separator, before and after the goal formula.
constexpr uint32_t kItemFlags = LX_ONCE | LX_NEG | LX_INIT | LX_NOH;
constexpr uint32_t kItemAfterFormulaFlags = LX_NEG;

// What both passes start with: the phase, an empty variable table, no errors, statement
// 1, the shared end item of [], and the first token read with flags.
void StartPass(char phase, uint32_t flags) {
  CompileState& compile = Compile();
  SetPhase(phase);
  ClearStmtVars();
  compile.errorCount = 0;
  compile.fatalStop = false;
  compile.statementNumber = 1;
  EnsureEmptyList();
  NextToken(flags);
}

// ---- the program pass -----------------------------------------------------------------------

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
  Program().warnings = WarningCounters{};
  LastIncludes().clear();
  StartPass('P', kStatementFlags);
  while (!IsKind(kTkEnd)) {
    if (IsKind('.')) {
      NextToken(kAfterPointFlags);
      continue;
    }
    if (ParseDirectives(kStatementFlags) == DirectivesEnd::StopPass) {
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

// ---- the goal pass --------------------------------------------------------------------------

// One negated fact (optionally Lin) or a constant definition; the current token is its first.
bool ParseNegFact() {
  bool lin = false;
  if (IsKind(kTkLin)) {
    lin = true;
    NextToken(0);
  }
  if (!IsKind(kTkAtom)) return ErrorAt(msg::kPredicateName);
  Addr name = TokenName();
  if (AtomStartsConstantDefinition()) return ParseConstantDefinition(name);
  ClearStmtVars();
  return ParseFact(lin, false);
}

// Neg and either one fact or "(" facts separated by "," or "#" ")".
bool ParseNegItem() {
  NextToken(LX_LIN);
  if (!IsKind('(')) return ParseNegFact();
  NextToken(LX_LIN);
  for (;;) {
    if (ParseNegFact()) return true;
    if (IsKind(',') || IsKind('#')) {
      NextToken(LX_LIN);
      continue;
    }
    if (!IsKind(')')) return ErrorAt(msg::kNegParenthesis);
    NextToken(0);
    return false;
  }
}

// The goal formula and its record.
bool ParseGoalFormula() {
  ClearStmtVars();
  GoalRecord goal{PoolAllocZeroed(GoalRecord::kSize)};
  FormulaInfo info;
  info.context = BodyContext::Goal;
  if (ParseFormula(info, goal.body())) return true;
  goal.set_vars(EmitVarTable());
  goal.set_varCount(StmtVars().count);
  goal.set_fastDelete(info.fastDelete ? 1 : 0);
  ProgramStore& program = Program();
  program.goal = goal.a;
  program.goalUsesPlus = info.usesPlus;
  program.goalUsesDelete = info.usesDelete;
  return false;
}

// One goal item: a constant definition, negated facts, or the goal formula (once).
bool ParseGoalItem(bool& haveFormula) {
  if (IsKind(kTkAtom)) {
    Addr name = TokenName();
    if (AtomStartsConstantDefinition()) return ParseConstantDefinition(name);
  }
  if (IsKind(kTkNeg)) return ParseNegItem();
  if (haveFormula) return ErrorAt(msg::kNegationAwaited);
  haveFormula = true;
  Compile().goalPresent = true;
  return ParseGoalFormula();
}

// The goal items up to "." or the end of the text, and the directives after them.
bool ParseGoalItems(bool& haveFormula) {
  while (!IsKind('.') && !IsKind(kTkEnd)) {
    if (ParseGoalItem(haveFormula)) return true;
    if (!IsKind(',') && !IsKind('#')) break;
    NextToken(haveFormula ? kItemAfterFormulaFlags : kItemFlags);
  }
  if (!IsKind('.') && !IsKind(kTkEnd)) return ErrorAt(msg::kRedundantTokens);
  NextToken(kGoalFlags);
  ParseDirectives(kGoalFlags);
  return false;
}

// The goal pass over the current lexer input. True when it failed: errors were reported
// (the goal-present flag is then set) or no goal formula was found.
bool GoalPass() {
  CompileState& compile = Compile();
  compile.goalPresent = false;
  Program().goal = 0;
  StartPass('G', kGoalFlags);
  if (IsKind(kTkEnd)) return true;
  MarkStatementStart();
  bool haveFormula = false;
  if (ParseDirectives(kGoalFlags) == DirectivesEnd::GoOn) ParseGoalItems(haveFormula);
  if (compile.errorCount != 0) {
    compile.goalPresent = true;
    return true;
  }
  return !haveFormula;
}

}  // namespace

int CompileProgram() {
  StartErrorList(msg::kProgramHeader);
  ResetLexer();
  return ProgramPass() ? 1 : 0;
}

int CompileGoal() {
  StartErrorList(msg::kGoalHeader);
  ResetLexer();
  return GoalPass() ? 2 : 0;
}

}  // namespace vesk
