/*
 * Turns the expression trees of rule bodies into postfix runs of FlatStep, all kept in one shared
 * vector, with a hash table from the address of a tree's root to its first step.
 * BuildFlatExpressions gathers the roots and gives each to a Writer, which walks the tree in the
 * order EvalTree evaluates it, so that value, error flag and fatal failures agree. A root whose
 * walk is given up gets no table entry, and EvalExpr then evaluates its tree.
 */
#include "backend/flat_expr.h"

#include <unordered_set>

#include "backend/back_end.h"
#include "frontend/builtins.h"
#include "model/program.h"
#include "model/values.h"

namespace vesk {

namespace {

FlatExpressions& gFlat = gBackEnd.flatExprs;

// More nodes than any expression the parser builds: a longer walk is no tree.
constexpr uint32_t kMaxNodes = 4096;

// One sequence being written: its steps and the depth of the value stack.
class Writer {
 public:
  explicit Writer(std::vector<FlatStep>& out) : out_(out) {}
  bool ok() const { return ok_; }

  // Writes the steps of the tree at e, operands before operation; running them leaves one more
  // value on the stack.
  void Node(ExprOpView e) {
    // The count spans the whole recursion, so even a cyclic structure ends here, and the cleared
    // ok_ stops the nodes still to come.
    if (!ok_ || ++nodes_ > kMaxNodes) {
      ok_ = false;
      return;
    }
    uint8_t op = e.op();
    switch (ExprCodeOf(op)) {
      case ExprCodeOf(kOpPlain):
        return IntOperand(e.left(), 1);
      case ExprCodeOf(kOpNeg):
        // A failed read gives -1: 0 minus the substitute 1.
        IntOperand(e.left(), 1);
        return Step({FlatCode::kNeg}, 0);
      case ExprCodeOf(kOpNot):
        // A failed read gives 0, as the substitute 1 does.
        IntOperand(e.left(), 1);
        return Step({FlatCode::kNot}, 0);
      case ExprCodeOf(kOpAdd):
      case ExprCodeOf(kOpSub):
      case ExprCodeOf(kOpMul):
      case ExprCodeOf(kOpAnd):
      case ExprCodeOf(kOpOr):
        return Binary(e, ArithmeticStep(BinaryExprCode(op)), 1);
      case ExprCodeOf(kOpDiv):
      case ExprCodeOf(kOpRem): {
        uint32_t substitute = BinaryExprCode(op) == kOpDiv ? 1 : 0;
        FlatStep s{FlatCode::kDivide, BinaryExprCode(op)};
        // The step carries the substitute too: it is the result when the flag is already set or
        // the divisor is 0.
        s.b = substitute;
        return Binary(e, s, substitute);
      }
      case ExprCodeOf(kOpLt):
      case ExprCodeOf(kOpGt):
      case ExprCodeOf(kOpLe):
      case ExprCodeOf(kOpGe):
      case ExprCodeOf(kOpEq):
      case ExprCodeOf(kOpNe):
        return Comparison(e);
      default: {
        // The failure becomes a step, so it strikes only if the expression is evaluated, not
        // during linking.
        FlatStep s{FlatCode::kFatal};
        s.tag = 0;
        s.a = op;
        return Step(s, 1);
      }
    }
  }

 private:
  static FlatStep ArithmeticStep(uint8_t op) {
    switch (op) {
      case kOpAdd:
        return {FlatCode::kAdd, op};
      case kOpSub:
        return {FlatCode::kSub, op};
      case kOpMul:
        return {FlatCode::kMul, op};
      default:
        return {FlatCode::kLogic, op};
    }
  }

  // Appends s, which changes the stack depth by delta.
  void Step(FlatStep s, int delta) {
    out_.push_back(s);
    depth_ += delta;
    if (depth_ > static_cast<int>(kFlatStackDepth)) ok_ = false;
  }

  // An operand read as an integer, substitute when it holds none.
  void IntOperand(OperandView o, uint32_t substitute) {
    // Operands that can hold no integer keep this code: at run time it sets the flag and pushes
    // the substitute.
    FlatStep s{FlatCode::kIntFail};
    s.b = substitute;
    switch (o.tag()) {
      case kOpdSub:
        return Node(ExprOpView{o.value()});
      case kOpdInt:
        s.code = FlatCode::kInt;
        s.a = o.value();
        break;
      case kOpdVar:
        s.code = FlatCode::kIntVar;
        s.a = o.value();
        break;
      case kOpdAt:
        s.code = FlatCode::kIntAt;
        break;
      default:  // atoms, lists and patterns are no numbers
        break;
    }
    Step(s, 1);
  }

  void Binary(ExprOpView e, FlatStep s, uint32_t substitute) {
    OperandView left = e.left(), right = e.right();
    // X - 3 becomes one kArithVarInt with X's place in a and 3 in b, while 3 - X takes three
    // steps. Division is left out because it must test the error flag after both reads.
    if (s.code != FlatCode::kDivide && left.tag() == kOpdVar &&
        (right.tag() == kOpdInt || right.tag() == kOpdVar)) {
      s.code = right.tag() == kOpdInt ? FlatCode::kArithVarInt : FlatCode::kArithVars;
      s.a = left.value();
      s.b = right.value();
      return Step(s, 1);
    }
    IntOperand(e.left(), substitute);
    IntOperand(e.right(), substitute);
    Step(s, -1);
  }

  // An operand of a comparison (its tag admitted by IsOrderedPair) as a value.
  void ValueOperand(OperandView o) {
    FlatStep s{FlatCode::kValue};
    switch (o.tag()) {
      case kOpdSub:
        return Node(ExprOpView{o.value()});
      case kOpdVar:
        s.code = FlatCode::kValueVar;
        s.a = o.value();
        break;
      case kOpdAt:
        s.code = FlatCode::kValueAt;
        break;
      default:  // atom, integer and list constants carry the value's own tag
        s.tag = o.tag();
        s.a = o.value();
        break;
    }
    Step(s, 1);
  }

  void Comparison(ExprOpView e) {
    OperandView left = e.left(), right = e.right();
    if (!IsOperandTag(left.tag())) {
      FlatStep s{FlatCode::kFatal};
      s.tag = 1;
      s.a = left.tag();
      return Step(s, 1);
    }
    // Neither operand is evaluated here, as in the tree, so a subexpression's own failure cannot
    // show.
    if (!IsOrderedPair(left.tag(), right.tag())) return Step({FlatCode::kFailZero}, 1);
    FlatStep s{FlatCode::kCompare, BinaryExprCode(e.op())};
    // Bit c + 1 of the mask tells whether the relation holds for comparison result c. For <= the
    // results -1 and 0 hold, giving mask 3; comparing 5 with 5 gives c = 0, and (3 >> 1) & 1 is 1.
    for (int c = -1; c <= 1; ++c) {
      bool holds = false;
      if (!ComparisonHolds(s.op, c, holds)) ok_ = false;
      if (holds) s.mask |= static_cast<uint8_t>(1u << (c + 1));
    }
    if (right.tag() == kOpdVar && (left.tag() == kOpdVar || left.tag() == kOpdInt)) {
      s.code = left.tag() == kOpdVar ? FlatCode::kCompareVars : FlatCode::kCompareInt;
      s.a = left.value();
      s.b = right.value();
      return Step(s, 1);
    }
    ValueOperand(left);
    ValueOperand(right);
    Step(s, -1);
  }

  std::vector<FlatStep>& out_;
  bool ok_ = true;
  int depth_ = 0;
  uint32_t nodes_ = 0;
};

// The roots the machine evaluates: the expressions of assignments and conditions, and the
// condition of member.
template <class Fn>
void ForEachRoot(FormulaNode node, Fn& fn) {
  if (node.isCompound()) {
    for (uint32_t i = 0; i < node.childCount(); ++i) ForEachRoot(node.child(i), fn);
    return;
  }
  switch (node.tag()) {
    case kNodeAssign: {
      // An atom, a list, a variable or a pattern is assigned without evaluation.
      uint8_t op = node.assignExpr().op();
      if (op == kOpdAtom || op == kOpdList || op == kOpdVar || op == kOpdPattern) return;
      return fn(node.assignExpr());
    }
    case kNodeCondition:
      return fn(node.condExpr());
    case kBiMember:
      return fn(ExprOpView{node.arg(0).value()});
    default:
      return;
  }
}

// Linear probing ends because the table is at most half full. Roots are distinct, so no equal key
// is looked for.
void Insert(Addr root, uint32_t first) {
  uint32_t mask = static_cast<uint32_t>(gFlat.table.size() - 1);
  for (uint32_t i = FlatExpressions::Hash(root, gFlat.shift);; i = (i + 1) & mask) {
    if (gFlat.table[i].root == 0) {
      gFlat.table[i] = {root, first};
      return;
    }
  }
}

}  // namespace

void BuildFlatExpressions() {
  gFlat.Reset();
  std::vector<Addr> roots;
  std::unordered_set<Addr> seen;
  auto collect = [&](ExprOpView e) {
    // Address 0 must stay out, as it marks an empty slot.
    if (e.a && seen.insert(e.a).second) roots.push_back(e.a);
  };
  ForEachRule([&](RuleDef r) { ForEachRoot(r.body(), collect); });
  std::vector<std::pair<Addr, uint32_t>> built;
  for (Addr root : roots) {
    uint32_t first = static_cast<uint32_t>(gFlat.steps.size());
    Writer w(gFlat.steps);
    w.Node(ExprOpView{root});
    if (!w.ok()) {
      // Drops the partial sequence, so the next root starts at the same index.
      gFlat.steps.resize(first);
      continue;
    }
    gFlat.steps.push_back({FlatCode::kEnd});
    built.emplace_back(root, first);
  }
  if (built.empty()) return;
  // Five roots need at least 10 slots, so bits becomes 4: 16 slots and a shift of 28. Starting at
  // 1 keeps the shift below 32.
  uint32_t bits = 1;
  while ((size_t{1} << bits) < 2 * built.size()) ++bits;
  gFlat.table.assign(size_t{1} << bits, {});
  gFlat.shift = 32 - bits;
  for (auto [root, first] : built) Insert(root, first);
  gFlat.steps.shrink_to_fit();
}

}  // namespace vesk
