// The expression parser: conditions, assignments, the condition of member, constant
// expressions, and the nesting limit that it shares with the formula parser.
#pragma once
#include <cstdint>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "model/records.h"

namespace vesk {

enum class ExprMode : uint8_t {
  Condition,   // variables are used in a condition
  Assignment,  // the right side of an assignment: list patterns allowed
  Constant,    // atoms, variables and lists refused
  Member,      // the condition of member: the operand @ allowed
};

// What an expression compiled to: one operand (tag, value, var as in an ExprOperand), or,
// with tag kOpdSub, the address of the root ExprOp of a tree.
struct ExprResult {
  uint8_t tag = kOpdInt;
  uint32_t value = 0;
  uint8_t var = 0;
  uint32_t depth = 0;  // levels of ExprOp records below and including the root
};

// An expression whose first token is current; on success the token after it is current.
// With arithmetic set, "+" and "*" are operators; otherwise they end the expression.
// Returns true ("error") after reporting the first error.
bool ParseExpression(ExprMode mode, bool arithmetic, ExprResult& out);

// A condition leaf (tag 33) written into node; the first token is current. Refuses a
// single operand that is neither an integer nor a variable ("Illegal condition").
bool ParseCondition(bool arithmetic, FormulaNode node);

// An assignment leaf (tag 32) written into node. target is the variable token; the
// current token is the "=" that follows it.
bool ParseAssignment(const Token& target, bool arithmetic, FormulaNode node);

// The condition argument of member (kind expression, value its ExprOp); the first token
// is current. A condition that folds to false is "Condition is false".
bool ParseMemberCondition(ArgView out);

// A constant expression (current token is its first token); the value in value.
bool ParseConstantExpression(int32_t& value);

// One level of nested parentheses in a formula or an expression, for as long as it lives.
// tooDeep() tells, after reporting msg::kNestingTooDeep, that the level is one too many.
class NestingLevel {
 public:
  NestingLevel();
  ~NestingLevel();
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  bool tooDeep() const { return tooDeep_; }

 private:
  bool tooDeep_;
};

}  // namespace vesk
