// The run-time evaluator. Arithmetic and the comparison of atoms, integers and list
// constants go through the routines that constant folding and link-time evaluation use,
// so that a value computed at run time is the value the compiler would have folded.
#include "backend/eval.h"

#include <cstring>

#include "backend/back_end.h"
#include "backend/flat_expr.h"
#include "model/space.h"
#include "model/toolkit.h"
#include "model/values.h"

namespace vesk {

namespace {

constexpr const char* kIllegalOperation = "EvalExpr - Illegal operation";
constexpr const char* kIllegalComparisonOperand = "Equality Illegal type of operand of equality";

// The longest walk along a chain of references or along the tails of a list. Chains are
// short and lists end, but without an occurs check a tail can be bound to an instance of
// its own pattern; such a cyclic list ends the walk here with the error flag.
constexpr uint32_t kMaxWalk = 1u << 24;

EvalState gEval;

void Fail() { gEval.error = true; }

// ---- values ---------------------------------------------------------------------------

// A value as a cell holds it: the tag, the payload and, for an instance, its base.
struct Value {
  uint8_t tag = kTagUnbound;
  uint32_t payload = 0;
  Addr base = 0;
};

// The value at the end of cell's references; unbound, with the flag set, when the chain
// does not end within kMaxWalk steps.
Value ValueAt(Addr cell) {
  for (uint32_t steps = 0; steps < kMaxWalk; ++steps) {
    ValueCell c{cell};
    uint8_t tag = c.tag();
    if (tag != kTagRef) return {tag, c.payload(), tag == kTagInstance ? c.base() : 0};
    cell = c.payload();
  }
  Fail();
  return {};
}

Value AtValue() { return gEval.current ? ValueAt(gEval.current) : Value{}; }

// Three-way comparison of two atoms or two integers into c; false for any other pair.
bool CompareScalars(const Value& x, const Value& y, int& c) {
  if (x.tag != y.tag) return false;
  if (x.tag == kTagAtom) {
    c = CompareAtoms(x.payload, y.payload);
    return true;
  }
  if (x.tag == kTagInt) {
    c = CompareInts(static_cast<int32_t>(x.payload), static_cast<int32_t>(y.payload));
    return true;
  }
  return false;
}

// ---- lists ----------------------------------------------------------------------------

// A position in a list: an item of a list constant, or an item of a pattern together
// with the base that the pattern's variable places are added to.
struct ListPos {
  bool inPattern = false;
  Addr item = 0;
  Addr base = 0;
};

bool IsList(const Value& v) { return v.tag == kTagList || v.tag == kTagInstance; }

// The position at the first element of list v; false when v holds no list.
bool StartOf(const Value& v, ListPos& p) {
  if (!IsList(v)) return false;
  p = {v.tag == kTagInstance, v.payload, v.base};
  return true;
}

// Follows pattern tails from p until p stands at a head element or inside a list
// constant. False when a tail is "_", unbound or no list, or when steps, the walk so far,
// passes kMaxWalk.
bool Settle(ListPos& p, uint32_t& steps) {
  while (p.inPattern) {
    PatternItem it{p.item};
    if (it.remaining() > 0) return true;
    if (++steps > kMaxWalk) return false;
    Value tail;
    if (it.elemTag() == kElemVar)
      tail = ValueAt(p.base + it.elemValue());
    else if (it.elemTag() == kTagList)
      tail = {kTagList, it.elemValue(), 0};
    if (!StartOf(tail, p)) return false;
  }
  return true;
}

bool AtEnd(const ListPos& p) { return !p.inPattern && ListItem{p.item}.isEnd(); }

// The element at p (not at the end); false for an anonymous element of a pattern.
bool ElementAt(const ListPos& p, Value& v) {
  if (!p.inPattern) {
    ListItem li{p.item};
    v = {li.tag(), li.payload(), 0};
    return true;
  }
  PatternItem it{p.item};
  switch (it.elemTag()) {
    case kElemAnon:
      return false;
    case kElemVar:
      v = ValueAt(p.base + it.elemValue());
      return true;
    default:
      v = {it.elemTag(), it.elemValue(), 0};
      return true;
  }
}

void Advance(ListPos& p) { p.item += p.inPattern ? PatternItem::kSize : ListItem::kSize; }

// Three-way comparison of two lists element by element into c: the first unequal pair
// decides, a list that ends first is the smaller. False when paired elements differ in
// kind or a list is broken or endless. The walk is a loop, as lists can be long.
bool CompareLists(const Value& x, const Value& y, int& c) {
  if (x.tag == kTagList && y.tag == kTagList) return CompareListConstants(x.payload, y.payload, c);
  ListPos p, q;
  StartOf(x, p);
  StartOf(y, q);
  for (uint32_t steps = 0;; ++steps) {
    if (steps > kMaxWalk || !Settle(p, steps) || !Settle(q, steps)) return false;
    bool pEnd = AtEnd(p), qEnd = AtEnd(q);
    if (pEnd || qEnd) {
      c = pEnd && qEnd ? 0 : (pEnd ? -1 : 1);
      return true;
    }
    Value a, b;
    int e = 0;
    if (!ElementAt(p, a) || !ElementAt(q, b) || !CompareScalars(a, b, e)) return false;
    if (e != 0) {
      c = e;
      return true;
    }
    Advance(p);
    Advance(q);
  }
}

int32_t EvalTree(ExprOpView e, Addr frameBase);

// ---- operands -------------------------------------------------------------------------

// The integer of operand o into out; false, with the flag set, when it holds none.
bool ReadInt(OperandView o, Addr frameBase, int32_t& out) {
  Value v;
  switch (o.tag()) {
    case kOpdSub:
      out = EvalTree(ExprOpView{o.value()}, frameBase);
      return true;
    case kOpdInt:
      out = static_cast<int32_t>(o.value());
      return true;
    case kOpdVar:
      v = ValueAt(frameBase + o.value());
      break;
    case kOpdAt:
      v = AtValue();
      break;
    default:  // atoms, lists and patterns are no numbers
      break;
  }
  if (v.tag != kTagInt) {
    Fail();
    return false;
  }
  out = static_cast<int32_t>(v.payload);
  return true;
}

// The integer of operand o, or substitute when it holds none.
int32_t IntOr(OperandView o, Addr frameBase, int32_t substitute) {
  int32_t v = 0;
  return ReadInt(o, frameBase, v) ? v : substitute;
}

// ---- operations -----------------------------------------------------------------------

// + - * /\ \/: an operand that holds no integer counts as 1.
int32_t Arithmetic(ExprOpView e, Addr frameBase) {
  int32_t a = IntOr(e.left(), frameBase, 1), b = IntOr(e.right(), frameBase, 1), out = 0;
  IntegerOperation(BinaryExprCode(e.op()), a, b, out);
  return out;
}

// / and %: the substitute (1 and 0) once anything in the evaluation failed, or when the
// divisor is 0.
int32_t Division(ExprOpView e, Addr frameBase) {
  uint8_t op = BinaryExprCode(e.op());
  int32_t substitute = op == kOpDiv ? 1 : 0;
  int32_t a = IntOr(e.left(), frameBase, substitute), b = IntOr(e.right(), frameBase, substitute);
  if (gEval.error) return substitute;
  int32_t out = 0;
  if (IntegerOperation(op, a, b, out) == IntOpStatus::DivisionByZero) {
    Fail();
    return substitute;
  }
  return out;
}

// The value of an operand of a comparison (a tag that IsOperandTag accepts).
Value OperandValue(OperandView o, Addr frameBase) {
  switch (o.tag()) {
    case kOpdSub:
      return {kTagInt, static_cast<uint32_t>(EvalTree(ExprOpView{o.value()}, frameBase)), 0};
    case kOpdVar:
      return ValueAt(frameBase + o.value());
    case kOpdAt:
      return AtValue();
    default:  // atom, integer and list constant operands carry the value's own tag
      return {o.tag(), o.value(), 0};
  }
}

// < > <= >= == \=: 1 when the relation holds, else 0; 0 with the flag set when the two
// values are not two atoms, two integers or two lists.
int32_t Comparison(ExprOpView e, Addr frameBase) {
  OperandView left = e.left(), right = e.right();
  if (!IsOperandTag(left.tag())) FatalFailure(kIllegalComparisonOperand, left.tag());
  if (!IsOrderedPair(left.tag(), right.tag())) {
    Fail();
    return 0;
  }
  Value x = OperandValue(left, frameBase), y = OperandValue(right, frameBase);
  int c = 0;
  bool ok = IsList(x) && IsList(y) ? CompareLists(x, y, c) : CompareScalars(x, y, c);
  bool holds = false;
  if (!ok || !ComparisonHolds(BinaryExprCode(e.op()), c, holds)) {
    Fail();
    return 0;
  }
  return holds ? 1 : 0;
}

// The evaluation of the tree at e, operand by operand.
int32_t EvalTree(ExprOpView e, Addr frameBase) {
  uint8_t op = e.op();
  int32_t v = 0;
  switch (ExprCodeOf(op)) {
    case ExprCodeOf(kOpPlain):
      return IntOr(e.left(), frameBase, 1);
    case ExprCodeOf(kOpNeg):
      return ReadInt(e.left(), frameBase, v) ? static_cast<int32_t>(0u - static_cast<uint32_t>(v))
                                             : -1;
    case ExprCodeOf(kOpNot):
      return ReadInt(e.left(), frameBase, v) && v == 0 ? 1 : 0;
    case ExprCodeOf(kOpAdd):
    case ExprCodeOf(kOpSub):
    case ExprCodeOf(kOpMul):
    case ExprCodeOf(kOpAnd):
    case ExprCodeOf(kOpOr):
      return Arithmetic(e, frameBase);
    case ExprCodeOf(kOpDiv):
    case ExprCodeOf(kOpRem):
      return Division(e, frameBase);
    case ExprCodeOf(kOpLt):
    case ExprCodeOf(kOpGt):
    case ExprCodeOf(kOpLe):
    case ExprCodeOf(kOpGe):
    case ExprCodeOf(kOpEq):
    case ExprCodeOf(kOpNe):
      return Comparison(e, frameBase);
    default:  // the sixteen codes above name every operation
      FatalFailure(kIllegalOperation, op);
  }
}

// ---- flat sequences -------------------------------------------------------------------

// A value on the stack of a sequence: a Value without a default, so that the stack costs
// nothing to set up.
struct Slot {
  uint8_t tag;
  uint32_t payload;
  Addr base;
};

Slot ToSlot(const Value& v) { return {v.tag, v.payload, v.base}; }
Slot IntSlot(int32_t v) { return {kTagInt, static_cast<uint32_t>(v), 0}; }
int32_t IntOf(const Slot& v) { return static_cast<int32_t>(v.payload); }

// ValueAt, with the usual cell that holds no reference read at once.
[[gnu::always_inline]] inline Value CellValueOf(Addr c) {
  const uint8_t* p = HostPtr(c, ValueCell::kSize);
  uint8_t tag = p[0];
  if (tag == kTagRef) return ValueAt(c);
  uint32_t payload;
  std::memcpy(&payload, p + 1, 4);
  return {tag, payload, tag == kTagInstance ? ValueCell{c}.base() : 0};
}

// Whether the cell at c holds an integer itself (no reference), and which.
[[gnu::always_inline]] inline bool DirectInt(Addr c, int32_t& v) {
  const uint8_t* p = HostPtr(c, ValueCell::kSize);
  if (p[0] != kTagInt) return false;
  std::memcpy(&v, p + 1, 4);
  return true;
}

// The integer of the cell at c, or substitute with the flag set.
[[gnu::always_inline]] inline int32_t IntAt(Addr c, uint32_t substitute) {
  int32_t direct;
  if (DirectInt(c, direct)) return direct;
  Value v = CellValueOf(c);
  if (v.tag == kTagInt) return static_cast<int32_t>(v.payload);
  Fail();
  return static_cast<int32_t>(substitute);
}

// a op b for + - * /\ \/ (op, a binary code).
[[gnu::always_inline]] inline int32_t Arith(uint8_t op, int32_t a, int32_t b) {
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case kOpAdd:
      return static_cast<int32_t>(ua + ub);
    case kOpSub:
      return static_cast<int32_t>(ua - ub);
    case kOpMul:
      return static_cast<int32_t>(ua * ub);
    default: {
      int32_t out = 0;
      IntegerOperation(op, a, b, out);
      return out;
    }
  }
}

// The sign of the comparison of x with y (two integers at once, else as the tree compares
// them); false when they cannot be compared.
[[gnu::always_inline]] inline bool CompareValues(const Slot& sx, const Slot& sy, int& c) {
  if (sx.tag == kTagInt && sy.tag == kTagInt) {
    c = CompareInts(IntOf(sx), IntOf(sy));
    return true;
  }
  Value x{sx.tag, sx.payload, sx.base}, y{sy.tag, sy.payload, sy.base};
  if (!(IsList(x) && IsList(y) ? CompareLists(x, y, c) : CompareScalars(x, y, c))) return false;
  c = (c > 0) - (c < 0);
  return true;
}

// The value of a step that reads its operands itself (kArithVarInt, kArithVars,
// kCompareVars, kCompareInt); two integers are compared at once.
[[gnu::always_inline]] inline int32_t FusedStep(const FlatStep& s, Addr frameBase) {
  if (s.code == FlatCode::kArithVarInt)
    return Arith(s.op, IntAt(frameBase + s.a, 1), static_cast<int32_t>(s.b));
  if (s.code == FlatCode::kArithVars) {
    int32_t x = IntAt(frameBase + s.a, 1);
    return Arith(s.op, x, IntAt(frameBase + s.b, 1));
  }
  int32_t i = static_cast<int32_t>(s.a), j;
  if ((s.code == FlatCode::kCompareInt || DirectInt(frameBase + s.a, i)) &&
      DirectInt(frameBase + s.b, j))
    return (s.mask >> (CompareInts(i, j) + 1)) & 1;
  Slot x = s.code == FlatCode::kCompareVars ? ToSlot(CellValueOf(frameBase + s.a))
                                            : IntSlot(static_cast<int32_t>(s.a));
  Slot y = ToSlot(CellValueOf(frameBase + s.b));
  int c = 0;
  if (!CompareValues(x, y, c)) {
    Fail();
    return 0;
  }
  return (s.mask >> (c + 1)) & 1;
}

// Runs the sequence from s: the same reads and operations in the same order as the tree
// evaluation, so the same value, error flag and failures.
[[gnu::noinline]] int32_t RunFlat(const FlatStep* s, Addr frameBase) {
  // stack[0] is never a value: top starts on it, so that no pointer goes before the array.
  Slot stack[kFlatStackDepth + 1];
  Slot* top = stack;  // the topmost value
  for (;; ++s) {
    switch (s->code) {
      case FlatCode::kInt:
        *++top = IntSlot(static_cast<int32_t>(s->a));
        break;
      case FlatCode::kIntVar:
        *++top = IntSlot(IntAt(frameBase + s->a, s->b));
        break;
      case FlatCode::kIntAt: {
        Value v = AtValue();
        if (v.tag != kTagInt) {
          Fail();
          v = {kTagInt, s->b, 0};
        }
        *++top = ToSlot(v);
        break;
      }
      case FlatCode::kIntFail:
        Fail();
        *++top = IntSlot(static_cast<int32_t>(s->b));
        break;
      case FlatCode::kValue:
        *++top = {s->tag, s->a, 0};
        break;
      case FlatCode::kValueVar:
        *++top = ToSlot(CellValueOf(frameBase + s->a));
        break;
      case FlatCode::kValueAt:
        *++top = ToSlot(AtValue());
        break;
      case FlatCode::kNeg:
        top->payload = 0u - top->payload;
        break;
      case FlatCode::kNot:
        top->payload = top->payload == 0 ? 1 : 0;
        break;
      case FlatCode::kAdd:
        --top;
        top->payload += top[1].payload;
        break;
      case FlatCode::kSub:
        --top;
        top->payload -= top[1].payload;
        break;
      case FlatCode::kMul:
        --top;
        top->payload *= top[1].payload;
        break;
      case FlatCode::kLogic:
        --top;
        *top = IntSlot(Arith(s->op, IntOf(top[0]), IntOf(top[1])));
        break;
      case FlatCode::kDivide: {
        --top;
        int32_t out = static_cast<int32_t>(s->b);
        if (!gEval.error && IntegerOperation(s->op, IntOf(top[0]), IntOf(top[1]), out) ==
                                IntOpStatus::DivisionByZero) {
          Fail();
          out = static_cast<int32_t>(s->b);
        }
        *top = IntSlot(out);
        break;
      }
      case FlatCode::kCompare: {
        --top;
        int c = 0;
        bool ok = CompareValues(top[0], top[1], c);
        if (!ok) Fail();
        *top = IntSlot(ok ? (s->mask >> (c + 1)) & 1 : 0);
        break;
      }
      case FlatCode::kArithVarInt:
      case FlatCode::kArithVars:
      case FlatCode::kCompareVars:
      case FlatCode::kCompareInt:
        *++top = IntSlot(FusedStep(*s, frameBase));
        break;
      case FlatCode::kFailZero:
        Fail();
        *++top = IntSlot(0);
        break;
      case FlatCode::kFatal:
        FatalFailure(s->tag == 0 ? kIllegalOperation : kIllegalComparisonOperand, s->a);
      case FlatCode::kEnd:
        return IntOf(*top);
    }
  }
}

}  // namespace

void EvalState::Reset() { *this = EvalState{}; }

EvalState& Eval() { return gEval; }

int32_t EvalExpr(ExprOpView e, Addr frameBase) {
  const FlatStep* flat = gBackEnd.flatExprs.Find(e.a);
  if (!flat) return EvalTree(e, frameBase);
  if constexpr (kCheckedSpace) {
    // The checked build runs both and requires the same value and the same error flag.
    bool before = gEval.error;
    int32_t fromFlat = RunFlat(flat, frameBase);
    bool flatError = gEval.error;
    gEval.error = before;
    int32_t fromTree = EvalTree(e, frameBase);
    if (fromFlat != fromTree || flatError != gEval.error)
      FatalFailure("EvalExpr - Flat sequence differs from the tree", e.a);
    return fromTree;
  }
  // Most expressions are one step that reads its own operands.
  if (flat[1].code == FlatCode::kEnd) {
    switch (flat->code) {
      case FlatCode::kArithVarInt:
      case FlatCode::kArithVars:
      case FlatCode::kCompareVars:
      case FlatCode::kCompareInt:
        return FusedStep(*flat, frameBase);
      case FlatCode::kIntVar:
        return IntAt(frameBase + flat->a, flat->b);
      default:
        break;
    }
  }
  return RunFlat(flat, frameBase);
}

}  // namespace vesk
