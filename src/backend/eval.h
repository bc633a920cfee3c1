// The run-time evaluator of expression code: assignments, conditions and the condition of
// member compute their value here, in 32-bit integers, with atoms and lists taking part
// in comparisons only.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace vesk {

// The evaluator's state.
struct EvalState {
  // The cell that @ reads: set by member to the element being tested (a variable's cell,
  // a list-constant item, or the element field of a pattern item, each read as a value
  // cell); 0 outside member, where @ reads as unbound.
  Addr current = 0;
  // Set by an evaluation that met a type mismatch, an unbound operand, a division by 0
  // or a broken or endless list; callers clear it before EvalExpr and test it after.
  bool error = false;
  void Reset();
};
EvalState& Eval();

// The value of the ExprOp tree at op. Variable operands are cells at frameBase + place
// (frameBase 0 for goal-level code, whose places are absolute); references are followed
// to the end. Evaluation never traps: a failing operand sets Eval().error and evaluation
// goes on with the operation's substitute value, so a result obtained with the flag set
// must not be used. An expression of a rule body runs from the flat sequence linking made
// of it (the checked build runs both and compares); any other walks the tree recursively,
// to a depth the expression parser bounds. Ends in FatalFailure "EvalExpr - Illegal operation"
// (value: the op byte) at an op whose value modulo 32 is above 15, and "Equality Illegal type of
// operand of equality" (value: the tag) at a comparison whose left operand has a tag no operand
// has.
int32_t EvalExpr(ExprOpView op, Addr frameBase);

}  // namespace vesk
