// Compile-time evaluation of relations: which facts and rules may follow a definition
// of a predicate used with a temporal operator.
#pragma once
#include <cstdint>
#include <vector>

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

// The work that evaluating relations may take (body nodes visited and unification steps):
// in one evaluation, and in one linking over all of them. Evaluation skips the solutions
// that cannot add a match, but a relation may still have more of the others than can be
// tried; past a limit, evaluation stops and the relation is reported as a linking error.
// The linking limit is high because ordinary programs reach it too: every fact of a state
// predicate evaluates its relations over all the others (5 000 facts take about 25 million
// units, some 0.4 s); the evaluation limit, reached in about a second, stops the bodies
// whose solutions multiply. Fuzzing lowers both, to keep each input short.
struct RelationWorkLimits {
  uint64_t evaluation = 40000000;
  uint64_t linking = 1000000000;
};
RelationWorkLimits& RelationLimits();
constexpr const char* kRelationTooCostly =
    "  \r\nToo many solutions of a relation to find its successors:\r\n\r\n";

// The outcome id of an evaluation that shares its outcome with none.
constexpr uint32_t kOwnOutcome = UINT32_MAX;

// Evaluates relation r of group on def (a fact or rule of the group) and gives the id of
// its outcome: the definitions that a state term of r's body matches in some solution, in
// order of first match, def itself included whatever r's arrow. Evaluations that could
// read only equal values share one outcome (equal ids); kOwnOutcome when this one could
// not be shared. Past a work limit it reports the linking error once (the relation's
// head after kRelationTooCostly) and from then on gives empty outcomes.
uint32_t EvaluateRelation(PredDef def, RelationDef r, Addr group);
// The definitions of an outcome; for kOwnOutcome, those of the latest evaluation (valid
// until the next one).
const std::vector<Addr>& OutcomeDefs(uint32_t outcome);
// Whether an outcome holds def.
bool OutcomeHolds(uint32_t outcome, Addr def);

// Evaluates relation r of group on def and adds each definition of the outcome once to
// the working candidate array; with the three-character arrow def itself is never added.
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
