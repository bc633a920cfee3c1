// Compile-time evaluation of relations: which facts and rules may follow a definition
// of a predicate used with a temporal operator.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace vesk {

// A value computed at link time: known (tag 1 atom, 2 integer, 4 list constant, and the
// payload) or unknown.
struct ConstValue {
  bool known = false;
  uint8_t tag = 0;
  uint32_t payload = 0;
  static ConstValue Unknown() { return {}; }
  static ConstValue Of(uint8_t tag, uint32_t payload) { return {true, tag, payload}; }
};

// Sizes the three working areas for the largest variable area of the program; called
// once per linking before the first RelApply.
void PrepareRelationAreas();

// Unbinds the cells that evaluation left in the static areas of facts (the head
// unification of a definition and the facts tried by calls and state terms bind them, and
// a static fact keeps its cells for running); called once all successors are computed.
void EndRelationEvaluation();

// Evaluates relation r of group on def (a fact or rule of the group): every definition
// that a state term of r's body can match in some solution is added once to the working
// candidate array. With the three-character arrow def itself is never added.
void RelApply(PredDef def, RelationDef r, Addr group);

// One solution of node n of the current relation's body: the first one when first is
// set, else the next one after the previous. False when there is none left.
bool RelEval(FormulaNode n, bool first);

// The value of an expression over the current relation's area. Ends in FatalFailure
// "CompConst - Illegal operation" at an op code no expression holds.
ConstValue CompConst(ExprOpView op);
// The value of an operand. Ends in FatalFailure "CompConstQ - Illegal operand" at a tag
// no operand holds.
ConstValue CompConstQ(OperandView operand);
// The integer 1 or 0 when both values are known and of one type, else unknown. Ends in
// FatalFailure "CompEqual - Illegal type" / "CompEqual - Illegal operation" at a tag or
// relation code that cannot be compared.
ConstValue CompEqual(uint8_t relation, ConstValue a, ConstValue b);

}  // namespace vesk
