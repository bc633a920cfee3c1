// The run-time evaluator. Arithmetic and the comparison of atoms, integers and list
// constants go through the routines that constant folding and link-time evaluation use,
// so that a value computed at run time is the value the compiler would have folded.
#include "backend/eval.h"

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

// The operation is selected by op modulo 32; the routines shared with constant folding
// take the full code of a binary operation, which has bit 0x20 set.
constexpr uint8_t Code(uint8_t op) { return op & 31; }
constexpr uint8_t BinaryCode(uint8_t op) { return 0x20 | Code(op); }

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

// ---- operands -------------------------------------------------------------------------

// The integer of operand o into out; false, with the flag set, when it holds none.
bool ReadInt(OperandView o, Addr frameBase, int32_t& out) {
  Value v;
  switch (o.tag()) {
    case kOpdSub:
      out = EvalExpr(ExprOpView{o.value()}, frameBase);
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
  IntegerOperation(BinaryCode(e.op()), a, b, out);
  return out;
}

// / and %: the substitute (1 and 0) once anything in the evaluation failed, or when the
// divisor is 0.
int32_t Division(ExprOpView e, Addr frameBase) {
  uint8_t op = BinaryCode(e.op());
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

bool IsOperandTag(uint8_t t) {
  return t == kOpdSub || t == kOpdAtom || t == kOpdInt || t == kOpdList || t == kOpdVar ||
         t == kOpdAt;
}

// The operand pairs of a comparison that the front end's ordering leaves (constants
// first, then @, variables and sub-expressions; two constants are folded). Any other pair
// counts as a type mismatch.
bool IsOrderedPair(uint8_t left, uint8_t right) {
  switch (left) {
    case kOpdAtom:
      return right == kOpdVar || right == kOpdAt;
    case kOpdInt:
      return right == kOpdVar || right == kOpdAt || right == kOpdSub;
    case kOpdList:
      return right == kOpdAt;
    case kOpdAt:
      return right == kOpdAt || right == kOpdVar || right == kOpdSub;
    case kOpdVar:
      return right == kOpdVar || right == kOpdSub;
    case kOpdSub:
      return right == kOpdSub;
    default:
      return false;
  }
}

// The value of an operand of a comparison (a tag that IsOperandTag accepts).
Value OperandValue(OperandView o, Addr frameBase) {
  switch (o.tag()) {
    case kOpdSub:
      return {kTagInt, static_cast<uint32_t>(EvalExpr(ExprOpView{o.value()}, frameBase)), 0};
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
  if (!ok || !ComparisonHolds(BinaryCode(e.op()), c, holds)) {
    Fail();
    return 0;
  }
  return holds ? 1 : 0;
}

}  // namespace

void EvalState::Reset() { *this = EvalState{}; }

EvalState& Eval() { return gEval; }

int32_t EvalExpr(ExprOpView e, Addr frameBase) {
  uint8_t op = e.op();
  int32_t v = 0;
  switch (Code(op)) {
    case Code(kOpPlain):
      return IntOr(e.left(), frameBase, 1);
    case Code(kOpNeg):
      return ReadInt(e.left(), frameBase, v) ? static_cast<int32_t>(0u - static_cast<uint32_t>(v))
                                             : -1;
    case Code(kOpNot):
      return ReadInt(e.left(), frameBase, v) && v == 0 ? 1 : 0;
    case Code(kOpAdd):
    case Code(kOpSub):
    case Code(kOpMul):
    case Code(kOpAnd):
    case Code(kOpOr):
      return Arithmetic(e, frameBase);
    case Code(kOpDiv):
    case Code(kOpRem):
      return Division(e, frameBase);
    case Code(kOpLt):
    case Code(kOpGt):
    case Code(kOpLe):
    case Code(kOpGe):
    case Code(kOpEq):
    case Code(kOpNe):
      return Comparison(e, frameBase);
    default:  // the sixteen codes above name every operation
      FatalFailure(kIllegalOperation, op);
  }
}

}  // namespace vesk
