// The formula parser: rule bodies, the goal formula and relation bodies.
#pragma once
#include <cstdint>

#include "frontend/lexer.h"
#include "model/records.h"

namespace vesk {

// The kind of body a formula is; it decides which items may stand in it.
enum class BodyContext : uint8_t { Rule, Relation, Goal };

// Operands (or operators) one connective level holds at most.
constexpr uint32_t kMaxLevelOperands = 60;

// The body flags: lexer flags of a rule body's first token and of each operand of "+" and
// "*" (signed numbers; the not, once, Neg and call-prefix keywords).
constexpr uint32_t kBodyFlags = LX_SIGNED | LX_ONCE | LX_NOT | LX_NEG | LX_INIT | LX_NOH;
// Lexer flags of a relation body's first token and of each item after its connectives.
constexpr uint32_t kRelationBodyFlags = LX_SIGNED;

struct FormulaInfo {
  BodyContext context = BodyContext::Rule;
  Addr headName = 0;  // relations: the head, to tell recursive calls apart
  uint32_t headArgc = 0;
  bool fastDelete = false;  // a delete without argument or with fast was the last one seen
  bool usesDelete = false;
  bool usesPlus = false;
};

// A rule body or the goal formula: the current token is its first token (read with the
// body flags); the tree's top node is written at out (114 bytes). On success the token
// after the formula is current.
bool ParseFormula(FormulaInfo& info, FormulaNode out);
// A relation body (after "->" or "->>"), same conventions.
bool ParseRelationBody(FormulaInfo& info, FormulaNode out);

}  // namespace vesk
