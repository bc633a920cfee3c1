// Expressions, conditions, assignments and constant expressions; the type checks, the
// folding of constant operations and the canonical order of comparisons.
#include "frontend/expression.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/errors.h"
#include "frontend/front_end.h"
#include "frontend/messages.h"
#include "frontend/statement.h"
#include "frontend/stmt_vars.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/symbols.h"
#include "model/toolkit.h"
#include "model/values.h"

namespace vesk {

namespace {

// ---- the grammar ----------------------------------------------------------------------------
// Binary levels, loosest first; every one is left-associative.
constexpr uint8_t kLevelCount = 6;
constexpr uint8_t kLevelPrec[kLevelCount] = {17, 18, 33, 34, 65, 66};
constexpr uint8_t kPrefixPrec = 128;

struct BinaryOperator {
  uint32_t token;
  uint8_t op;
  uint8_t level;
  bool arithmeticOnly;  // an operator only in arithmetic context ("+" and "*")
};

// An operation read by the token its text packs to.
constexpr BinaryOperator Spelled(uint8_t op, uint8_t level, bool arithmeticOnly = false) {
  return {OperationToken(op), op, level, arithmeticOnly};
}

// Rows written out in braces are second spellings ("&" and "~=").
constexpr BinaryOperator kBinaryOperators[] = {
    Spelled(kOpOr, 0),        Spelled(kOpAnd, 1),       {'&', kOpAnd, 1, false},
    Spelled(kOpEq, 2),        Spelled(kOpNe, 2),        {kTkTildeEq, kOpNe, 2, false},
    Spelled(kOpLt, 3),        Spelled(kOpGt, 3),        Spelled(kOpLe, 3),
    Spelled(kOpGe, 3),        Spelled(kOpAdd, 4, true), Spelled(kOpSub, 4),
    Spelled(kOpMul, 5, true), Spelled(kOpDiv, 5),       Spelled(kOpRem, 5),
};

// The operators of level l are kBinaryOperators[kLevelStart[l] .. kLevelStart[l + 1]): every
// operand of every expression (each integer argument of a fact among them) asks each level
// for the token after it, so a level reads its own few rows only.
constexpr uint8_t kLevelStart[kLevelCount + 1] = {0, 1, 3, 6, 10, 12, 15};

constexpr bool LevelStartsMatchTable() {
  constexpr uint32_t n = sizeof(kBinaryOperators) / sizeof(kBinaryOperators[0]);
  if (kLevelStart[kLevelCount] != n) return false;
  for (uint8_t l = 0; l < kLevelCount; ++l)
    for (uint32_t i = kLevelStart[l]; i < kLevelStart[l + 1]; ++i)
      if (kBinaryOperators[i].level != l) return false;
  return true;
}
static_assert(LevelStartsMatchTable(), "binary operators are grouped by level in order");

enum class Prefix : uint8_t { Negate, Not, Plus };

struct PrefixOperator {
  uint32_t token;
  Prefix kind;
  const char* message;  // for an atom or list operand
};

const PrefixOperator kPrefixOperators[] = {
    {OperationToken(kOpNeg), Prefix::Negate, msg::kMinusOnAtom},
    {OperationToken(kOpNot), Prefix::Not, msg::kNotOnAtom},
    {'~', Prefix::Not, msg::kNotOnAtom},
    {kTkNot, Prefix::Not, msg::kNotOnAtom},
    {'+', Prefix::Plus, msg::kPlusOnAtom},
};

// Variable usage by mode.
constexpr uint32_t UsageIn(ExprMode mode) {
  return mode == ExprMode::Condition || mode == ExprMode::Member ? VU_IN_COND : VU_IN_EXPR;
}

struct Context {
  ExprMode mode;
  bool arithmetic;
};

uint32_t& gNesting = gFrontEnd.nesting;

bool IsConstant(uint8_t tag) { return tag == kOpdAtom || tag == kOpdInt || tag == kOpdList; }
bool IsAtomOrList(uint8_t tag) { return tag == kOpdAtom || tag == kOpdList || tag == kOpdPattern; }

// Canonical order of comparison operands: constants first, then @, variables, the rest.
uint8_t Rank(uint8_t tag) {
  switch (tag) {
    case kOpdAtom:
      return 0;
    case kOpdInt:
      return 1;
    case kOpdList:
      return 2;
    case kOpdAt:
      return 3;
    case kOpdVar:
      return 4;
    default:
      return 5;
  }
}

uint8_t Mirrored(uint8_t op) {
  switch (op) {
    case kOpLt:
      return kOpGt;
    case kOpGt:
      return kOpLt;
    case kOpLe:
      return kOpGe;
    case kOpGe:
      return kOpLe;
    default:
      return op;
  }
}

bool IsArithmetic(uint8_t op) { return op >= kOpAdd && op <= kOpRem; }
bool IsLogical(uint8_t op) { return op == kOpAnd || op == kOpOr; }

void WriteOperand(OperandView v, const ExprResult& r) {
  v.set_tag(r.tag);
  v.set_value(r.value);
  v.set_var(r.var);
}

// out := a pool ExprOp of op over left (and right for binary operations). Trees deeper
// than the nesting limit are refused, so that no walk over them can exhaust the stack
// (a long chain of operators nests as deeply as parentheses do). True after reporting.
bool NewExprOp(uint8_t op, uint8_t prec, const ExprResult& left, const ExprResult* right,
               ExprResult& out) {
  uint32_t depth = 1 + std::max(left.depth, right ? right->depth : 0u);
  if (depth > kMaxNesting) return ErrorAt(msg::kNestingTooDeep);
  ExprOpView e{PoolAllocZeroed(ExprOpView::kSize)};
  e.set_op(op);
  e.set_prec(prec);
  WriteOperand(e.left(), left);
  if (right) WriteOperand(e.right(), *right);
  out = ExprResult{kOpdSub, e.a, 0, depth};
  return false;
}

ExprResult IntResult(int32_t v) { return ExprResult{kOpdInt, static_cast<uint32_t>(v), 0}; }

// ---- folding --------------------------------------------------------------------------------
// Folds a comparison of two constants of the same kind (the type checks saw to that).
bool FoldComparison(uint8_t op, const ExprResult& l, const ExprResult& r, ExprResult& out) {
  int c = 0;
  if (l.tag == kOpdAtom)
    c = CompareAtoms(l.value, r.value);
  else if (l.tag == kOpdInt)
    c = CompareInts(static_cast<int32_t>(l.value), static_cast<int32_t>(r.value));
  else if (!CompareListConstants(l.value, r.value, c))
    return ErrorAt(msg::kCompareInLists);
  bool holds = false;
  if (!ComparisonHolds(op, c, holds)) FatalFailure("CompEqual - Unknown operation", op);
  out = IntResult(holds ? 1 : 0);
  return false;
}

// Folds an arithmetic or logical operation on two integers, in 32-bit two's complement.
bool FoldIntegers(uint8_t op, int32_t a, int32_t b, ExprResult& out) {
  int32_t value = 0;
  switch (IntegerOperation(op, a, b, value)) {
    case IntOpStatus::Done:
      out = IntResult(value);
      return false;
    case IntOpStatus::DivisionByZero:
      return ErrorAt(msg::kDivisionByZero);
    default:
      FatalFailure("CompConst - Unknown operation", op);
  }
}

// ---- building operations ----------------------------------------------------------------------
// The type checks of a comparison; true after reporting.
bool CheckComparison(const ExprResult& l, const ExprResult& r) {
  auto atomClash = [](uint8_t a, uint8_t other) {
    return a == kOpdAtom && (other == kOpdInt || other == kOpdList);
  };
  auto listClash = [](uint8_t a, uint8_t other) {
    return a == kOpdList && (other == kOpdAtom || other == kOpdInt || other == kOpdPattern);
  };
  if (atomClash(l.tag, r.tag)) return ErrorAt(msg::kCompareAtom);
  if (listClash(l.tag, r.tag)) return ErrorAt(msg::kCompareList);
  if (atomClash(r.tag, l.tag)) return ErrorAt(msg::kCompareAtom);
  if (listClash(r.tag, l.tag)) return ErrorAt(msg::kCompareList);
  // No comparison at run time can read a list pattern; refuse it here rather than there.
  if (l.tag == kOpdPattern || r.tag == kOpdPattern) return ErrorAt(msg::kCompareList);
  return false;
}

// left := left op right, folded when both are constants. True after reporting.
bool BuildBinary(uint8_t op, uint8_t prec, ExprResult& left, ExprResult right) {
  bool comparison = IsComparisonOp(op);
  if (comparison) {
    if (CheckComparison(left, right)) return true;
  } else if (IsArithmetic(op) || IsLogical(op)) {
    // Logical operations read their operands as integers too.
    if (IsAtomOrList(left.tag) || IsAtomOrList(right.tag)) return ErrorAt(msg::kArithmeticOperand);
  }
  if (IsConstant(left.tag) && IsConstant(right.tag)) {
    if (comparison) return FoldComparison(op, left, right, left);
    return FoldIntegers(op, static_cast<int32_t>(left.value), static_cast<int32_t>(right.value),
                        left);
  }
  if (comparison && Rank(right.tag) < Rank(left.tag)) {
    std::swap(left, right);
    op = Mirrored(op);
  }
  return NewExprOp(op, prec, left, &right, left);
}

bool ApplyPrefix(const PrefixOperator& p, ExprResult& v) {
  if (IsAtomOrList(v.tag)) return ErrorAt(p.message);
  switch (p.kind) {
    case Prefix::Plus:
      return false;
    case Prefix::Negate:
      if (v.tag != kOpdInt) return NewExprOp(kOpNeg, kPrefixPrec, v, nullptr, v);
      v.value = 0u - v.value;
      return false;
    case Prefix::Not:
      if (v.tag != kOpdInt) return NewExprOp(kOpNot, kPrefixPrec, v, nullptr, v);
      v = IntResult(v.value == 0);
      return false;
  }
  return false;
}

// ---- the parser -------------------------------------------------------------------------------
bool ParseLevel(const Context& cx, uint8_t level, ExprResult& out);

// Whether the list whose "[" is current starts with a variable or "_". The element's token
// is read ahead and pushed back, so "[" is current again afterwards.
bool ListStartsWithVariable() {
  Token bracket = CurToken();
  NextToken(LX_SIGNED);  // as the list parser reads its first element
  bool variable = CurKind() == kTkVar || CurKind() == kTkAnon;
  PushBack(CurToken());
  CurToken() = bracket;
  return variable;
}

// An operand list "[...]": a list constant, or in an assignment whose list starts with a
// variable or "_" a list pattern. The pattern's variables are bound by the assignment's
// unification, as an argument position binds them.
bool ParseListOperand(const Context& cx, ExprResult& out) {
  if (cx.mode == ExprMode::Constant) return ErrorAt(msg::kConstantWithList);
  uint32_t mask = AM_LIST;
  if (cx.mode == ExprMode::Assignment && ListStartsWithVariable())
    mask |= AM_TAIL | AM_ANON_IN_LIST | AM_USE_BIND;
  ArgView arg{PoolAlloc(ArgView::kSize)};  // ParseArgument clears it
  if (ParseArgument(mask, arg)) return true;
  if (arg.kind() == kKindPattern)
    out = ExprResult{kOpdPattern, arg.value(), 0};
  else
    out = ExprResult{kOpdList, arg.value(), 0};
  return false;
}

bool ParseVariableOperand(const Context& cx, ExprResult& out) {
  if (cx.mode == ExprMode::Constant) return ErrorAt(msg::kConstantWithVariable);
  const Token& t = CurToken();
  int index = AddStmtVarUse(TokenName(t), UsageIn(cx.mode));
  if (index < 0) return true;
  out = ExprResult{kOpdVar, 0, static_cast<uint8_t>(index)};
  NextToken(0);
  return false;
}

bool ParseParenthesised(const Context& cx, ExprResult& out) {
  NestingLevel nesting;
  if (nesting.tooDeep()) return true;
  NextToken(LX_SIGNED | LX_NOT);
  if (ParseLevel(cx, 0, out)) return true;
  if (CurKind() != ')') return ErrorAt(msg::kRightParenthesis);
  NextToken(0);
  return false;
}

bool ParsePrimary(const Context& cx, ExprResult& out) {
  const Token& t = CurToken();
  switch (t.kind) {
    case kTkInt:
      out = IntResult(t.value);
      NextToken(0);
      return false;
    case kTkAtom:
      if (cx.mode == ExprMode::Constant) return ErrorAt(msg::kConstantWithAtom);
      out = ExprResult{kOpdAtom, AtomOf(std::string_view(t.text, t.length)), 0};
      NextToken(0);
      return false;
    case kTkVar:
      return ParseVariableOperand(cx, out);
    case '(':
      return ParseParenthesised(cx, out);
    case '[':
      return ParseListOperand(cx, out);
    case '@':
      if (cx.mode != ExprMode::Member) break;
      out = ExprResult{kOpdAt, 0, 0};
      NextToken(0);
      return false;
    default:
      break;
  }
  return ErrorAt(msg::kExpressionOperand);
}

const PrefixOperator* PrefixOf(uint32_t token) {
  for (const PrefixOperator& p : kPrefixOperators)
    if (p.token == token) return &p;
  return nullptr;
}

// Prefix operators are collected in a loop, not by recursion, so that a long run of them
// cannot exhaust the stack.
bool ParsePrefixed(const Context& cx, ExprResult& out) {
  std::vector<const PrefixOperator*> prefixes;
  while (const PrefixOperator* p = PrefixOf(CurKind())) {
    prefixes.push_back(p);
    NextToken(LX_SIGNED);
  }
  if (ParsePrimary(cx, out)) return true;
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
    if (ApplyPrefix(**it, out)) return true;
  return false;
}

const BinaryOperator* BinaryOf(const Context& cx, uint8_t level, uint32_t token) {
  for (uint32_t i = kLevelStart[level]; i < kLevelStart[level + 1]; ++i) {
    const BinaryOperator& b = kBinaryOperators[i];
    if (b.token == token && (cx.arithmetic || !b.arithmeticOnly)) return &b;
  }
  return nullptr;
}

bool ParseLevel(const Context& cx, uint8_t level, ExprResult& out) {
  if (level == kLevelCount) return ParsePrefixed(cx, out);
  if (ParseLevel(cx, level + 1, out)) return true;
  while (const BinaryOperator* b = BinaryOf(cx, level, CurKind())) {
    NextToken(LX_SIGNED);
    ExprResult right;
    if (ParseLevel(cx, level + 1, right)) return true;
    if (BuildBinary(b->op, kLevelPrec[level], out, right)) return true;
  }
  return false;
}

// A plain ExprOp (op 0, or for a plain copy the operand's tag) over one operand.
void WritePlain(ExprOpView e, uint8_t op, const ExprResult& r) {
  Fill(e.a, 0, ExprOpView::kSize);
  e.set_op(op);
  WriteOperand(e.left(), r);
}

// The result as the inline ExprOp of a node: a tree's root is copied, an operand wrapped.
void WriteInline(ExprOpView e, uint8_t plainOp, const ExprResult& r) {
  if (r.tag == kOpdSub)
    CopyBytes(e.a, r.value, ExprOpView::kSize);
  else
    WritePlain(e, plainOp, r);
}

// A condition's result: a tree, a variable, or an integer constant (then counted as a
// constant condition and stored as 1 or 0). True after reporting.
bool CheckConditionResult(ExprResult& r, const SourcePoint& start) {
  if (r.tag == kOpdSub || r.tag == kOpdVar) return false;
  if (r.tag != kOpdInt) return ErrorAt(msg::kIllegalCondition);
  r.value = r.value != 0;
  WarnAt(&WarningCounters::constantConditions, start,
         r.value ? msg::kWarnConstantTrue : msg::kWarnConstantFalse);
  return false;
}

}  // namespace

NestingLevel::NestingLevel() : tooDeep_(++gNesting > kMaxNesting) {
  if (tooDeep_) ErrorAt(msg::kNestingTooDeep);
}

NestingLevel::~NestingLevel() { --gNesting; }

bool ParseExpression(ExprMode mode, bool arithmetic, ExprResult& out) {
  Context cx{mode, arithmetic};
  return ParseLevel(cx, 0, out);
}

bool ParseCondition(bool arithmetic, FormulaNode node) {
  ExprResult r;
  SourcePoint start = CurToken().start;
  if (ParseExpression(ExprMode::Condition, arithmetic, r)) return true;
  if (CheckConditionResult(r, start)) return true;
  node.set_tag(kNodeCondition);
  WriteInline(node.condExpr(), kOpPlain, r);
  return false;
}

bool ParseAssignment(const Token& target, bool arithmetic, FormulaNode node) {
  int index = AddStmtVarUse(TokenName(target), VU_ASSIGNED);
  if (index < 0) return true;
  NextToken(LX_SIGNED);
  ExprResult r;
  if (ParseExpression(ExprMode::Assignment, arithmetic, r)) return true;
  node.set_tag(kNodeAssign);
  node.set_target(0);
  node.set_targetVar(static_cast<uint8_t>(index));
  // A single atom, list, variable or pattern is a plain copy whose op is its tag.
  WriteInline(node.assignExpr(), r.tag == kOpdInt ? uint8_t{kOpPlain} : r.tag, r);
  return false;
}

bool ParseMemberCondition(ArgView out) {
  ExprResult r;
  SourcePoint start = CurToken().start;
  if (ParseExpression(ExprMode::Member, true, r)) return true;
  if (CheckConditionResult(r, start)) return true;
  if (r.tag == kOpdInt && r.value == 0) return ErrorAt(msg::kConditionFalse);
  Addr expr = r.value;
  if (r.tag != kOpdSub) {
    expr = PoolAllocZeroed(ExprOpView::kSize);
    WritePlain(ExprOpView{expr}, kOpPlain, r);
  }
  Fill(out.a, 0, ArgView::kSize);
  out.set_value(expr);
  out.set_kind(kKindExpr);
  return false;
}

bool ParseConstantExpression(int32_t& value) {
  ExprResult r;
  if (ParseExpression(ExprMode::Constant, true, r)) return true;
  // Constant mode refuses everything that could leave a non-integer.
  if (r.tag != kOpdInt) FatalFailure("Constant - Error in computing of constant expression", r.tag);
  value = static_cast<int32_t>(r.value);
  return false;
}

}  // namespace vesk
