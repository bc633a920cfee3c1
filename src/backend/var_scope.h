// What the linking passes over a formula share: its variable table and the walk over the
// leaf operands of its expressions.
#pragma once
#include <cstdint>

#include "model/records.h"
#include "model/toolkit.h"

namespace vesk {

// The variable table of one formula (goal, fact, rule or relation).
struct VarScope {
  Addr vars = 0;
  uint32_t count = 0;
  bool Has(uint32_t n) const { return n < count; }
  // Entry n; a number outside the table means corrupted records.
  VarEntry Entry(uint32_t n) const {
    if (!Has(n)) FatalFailure("VarPlace - Illegal variable number", n);
    return VarEntry{vars}.at(n);
  }
  uint32_t Offset(uint32_t n) const {
    Entry(n);
    return VarTable{vars, count}.offset(n);
  }
};

inline VarScope ScopeOf(PredDef d) { return {d.vars(), d.varCount()}; }
inline VarScope ScopeOf(GoalRecord g) { return {g.vars(), g.varCount()}; }

// Calls fn(operand) for every operand of an expression tree that is not a sub-expression.
// Loops down left operands and recurses only into right sub-expressions.
template <class Fn>
void ForEachLeafOperand(ExprOpView e, Fn& fn) {
  for (;;) {
    if (IsBinaryOp(e.op())) {
      OperandView r = e.right();
      if (r.tag() != kOpdSub)
        fn(r);
      else if (r.value())
        ForEachLeafOperand(ExprOpView{r.value()}, fn);
    }
    OperandView l = e.left();
    if (l.tag() != kOpdSub) {
      fn(l);
      return;
    }
    if (!l.value()) return;
    e = ExprOpView{l.value()};
  }
}

}  // namespace vesk
