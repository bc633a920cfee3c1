// What the statement parser and the formula and expression parsers share: the
// per-statement variable table, argument masks, and the entry points each side calls.
#pragma once
#include <cstdint>

#include "frontend/lexer.h"
#include "model/records.h"

namespace vesk {

// ---- argument masks ---------------------------------------------------------------------
// The low byte is the usage an argument position gives its variables.
enum ArgMask : uint32_t {
  AM_USE_SINGLE = 0x1,
  AM_USE_LIST = 0x2,
  AM_USE_BIND = 0x4,
  AM_ATOM = 0x100,
  AM_CONST = 0x200,  // constant expression
  AM_LIST = 0x400,
  AM_STRING = 0x1000,
  AM_SOURCE = 0x2000,
  AM_VAR = 0x10000,
  AM_TAIL = 0x20000,  // list tail after a vertical bar (list patterns)
  AM_ANON = 0x40000,
  AM_ANON_IN_LIST = 0x80000,
  AM_COPY_TEXT = 0x1000000,
  AM_ATOM_TEXT = 0x2000000,
  AM_FORMAT = 0x4000000,
  AM_ARRAY = 0x10000000,
};
// Heads of facts, rules and relations (array dimensions allowed on facts only).
constexpr uint32_t kAllArgKinds = AM_ATOM | AM_CONST | AM_LIST | AM_STRING | AM_SOURCE | AM_VAR |
                                  AM_TAIL | AM_ANON | AM_ANON_IN_LIST;
constexpr uint32_t kHeadMask = kAllArgKinds | AM_ARRAY | AM_USE_BIND;
// Calls of program predicates: every kind but array dimensions.
constexpr uint32_t kCallMask = kAllArgKinds | AM_USE_BIND;

// ---- output formats of write/message arguments --------------------------------------------
// Kept in aux2 of the argument: kFormatPresent | align << 8 | width.
constexpr uint32_t kFormatPresent = 0x10000;
enum FormatAlign : uint8_t { kAlignUnset = 0, kAlignLeft = 1, kAlignRight = 2 };

// ---- per-statement variable table ------------------------------------------------------
constexpr uint32_t kMaxStmtVars = 50;

// Usage word bits of a statement variable.
enum VarUse : uint32_t {
  VU_SINGLE = 0x1,
  VU_LIST = 0x2,
  VU_BOUND_BY_ARG = 0x4,
  VU_ASSIGNED = 0x8,
  VU_IN_EXPR = 0x100,
  VU_IN_COND = 0x1000,
};

struct StmtVar {
  Addr name;
  uint32_t use;   // VarUse bits
  bool seenOnce;  // seen only once so far
};

struct StmtVarTable {
  StmtVar vars[kMaxStmtVars];
  uint32_t count = 0;
};

StmtVarTable& StmtVars();
void ClearStmtVars();
// The number of variable `name` in the table, adding it when new (a second sighting
// clears seenOnce). Reports "Number of variables in formula exceeds 50" and returns -1
// for a 51st variable.
int StmtVarIndex(Addr name);
// StmtVarIndex, then the VarUse bits use added to the variable's usage word; -1 as there.
int AddStmtVarUse(Addr name, uint32_t use);
// The table as 6-byte VarEntry records in the pool (usage byte: use & 3, bit 7 seen once).
Addr EmitVarTable();

// ---- entry points of the statement parser ------------------------------------------------
// One argument: the current token is its first token; on success the token after it is
// current. The record is written at out.
bool ParseArgument(uint32_t mask, ArgView out);
// A predicate name (current token, an atom) and its parenthesised arguments. Writes
// the interned name, the argument count and a pool array of arguments. exactlyOne demands
// exactly one argument. On success the token after the head is current.
bool ParseHead(uint32_t mask, bool exactlyOne, Addr& name, uint32_t& argc, Addr& args);
// Retypes arguments of kind variable from the usage of their variables (single first).
void RetypeVariableArgs(Addr args, uint32_t argc);
// One constant definition: the current token is its name (an atom) and "=" was read;
// on success the token after the value is current.
bool ParseConstantDefinition(Addr name);
// Reads the token after a leading atom; true (with "=" current) when a constant definition
// begins, else the atom is current again with the token after it pushed back.
bool AtomStartsConstantDefinition();

// ---- entry points of the formula and expression parsers ----------------------------------
enum class BodyContext : uint8_t { Rule, Relation, Goal };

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
// A constant expression (current token is its first token); the value in value.
bool ParseConstantExpression(int32_t& value);
// The variable checks after a statement; reports with ErrorNote; true when any was reported.
bool CheckStatementVariables(bool suppressOnceWarnings);

// Deepest nesting of parentheses and brackets in formulas and expressions; deeper texts
// are refused with msg::kNestingTooDeep instead of exhausting the stack.
constexpr uint32_t kMaxNesting = 256;

}  // namespace vesk
