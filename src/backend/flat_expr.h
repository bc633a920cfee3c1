// Expressions as flat sequences: linking turns the expression tree of every condition,
// assignment and member condition of the rule bodies into a run of steps for a small value
// stack, in the order the tree evaluator reads the operands, so that the evaluator runs
// them in one loop instead of a recursion over the records. The records stay the truth
// (the listing and the trace read them); nothing writes the sequences at run time.
#pragma once
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace vesk {

// The operation an ExprOp performs is selected by its op modulo 32; the routines shared
// with constant folding take the full code of a binary operation, which has bit 0x20 set.
constexpr uint8_t ExprCodeOf(uint8_t op) { return op & 31; }
constexpr uint8_t BinaryExprCode(uint8_t op) { return 0x20 | ExprCodeOf(op); }

// The operand tags of expression code.
constexpr bool IsOperandTag(uint8_t t) {
  return t == kOpdSub || t == kOpdAtom || t == kOpdInt || t == kOpdList || t == kOpdVar ||
         t == kOpdAt;
}

// The operand pairs of a comparison that the front end's ordering leaves (constants
// first, then @, variables and sub-expressions; two constants are folded). Any other pair
// counts as a type mismatch.
constexpr bool IsOrderedPair(uint8_t left, uint8_t right) {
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

// What a step does; the value stack holds integers and, for comparisons, values.
enum class FlatCode : uint8_t {
  kInt,       // push the integer a
  kIntVar,    // push the integer of the cell at frame + a, or b (the error flag set)
  kIntAt,     // push the integer in @, or b (the error flag set)
  kIntFail,   // an operand that holds no integer: set the error flag, push b
  kValue,     // push the constant of tag `tag` and payload a (a comparison operand)
  kValueVar,  // push the value of the cell at frame + a
  kValueAt,   // push the value in @
  kNeg,       // replace the top by 0 minus it
  kNot,       // replace the top by 1 if it is 0, else 0
  kAdd,       // the top two by their sum, difference or product, wrapping
  kSub,
  kMul,
  kLogic,    // the top two by the result of /\ or \/ (op)
  kDivide,   // the top two by the quotient or remainder (op), or b
  kCompare,  // the top two by 1 or 0: bit (sign of the comparison + 1) of `mask`
  // The usual shapes in one step each, with the reads in the same order:
  kArithVarInt,  // push (the integer of the cell at frame + a, or 1) op (the integer b)
  kArithVars,    // push (the integer of the cell at frame + a, or 1) op (the same of b)
  kCompareVars,  // push the comparison (mask) of the cells at frame + a and frame + b
  kCompareInt,   // push the comparison (mask) of the integer a with the cell at frame + b
  kFailZero,     // a comparison of operands in no admitted order: set the flag, push 0
  kFatal,        // the fatal failure `tag` (0: illegal operation, 1: illegal operand), value a
  kEnd,          // the top is the result
};

struct FlatStep {
  FlatCode code;
  uint8_t op = 0;    // the operation's code, for the shared integer routines
  uint8_t tag = 0;   // kValue: the constant's tag; kFatal: which failure
  uint8_t mask = 0;  // kCompare: bit c + 1 set when the relation holds for sign c
  uint32_t a = 0;
  uint32_t b = 0;
};

// The deepest value stack a sequence may need; deeper expressions keep the tree walk.
constexpr uint32_t kFlatStackDepth = 32;

struct FlatExpressions {
  std::vector<FlatStep> steps;  // every sequence, each ended by kEnd
  // Open addressing by root address (0: empty), to the first step of the root's sequence.
  struct Entry {
    Addr root = 0;
    uint32_t first = 0;
  };
  std::vector<Entry> table;  // a power of two long, at most half full
  uint32_t shift = 32;
  void Reset() { *this = FlatExpressions{}; }

  static uint32_t Hash(Addr root, uint32_t shift) {
    return static_cast<uint32_t>((uint64_t{root} * 0x9E3779B97F4A7C15ull) >> 32) >> shift;
  }
  // The sequence of the expression whose root ExprOp is at root, or nullptr.
  const FlatStep* Find(Addr root) const {
    if (table.empty()) return nullptr;
    uint32_t mask = static_cast<uint32_t>(table.size() - 1);
    for (uint32_t i = Hash(root, shift);; i = (i + 1) & mask) {
      const Entry& e = table[i];
      if (e.root == root) return &steps[e.first];
      if (e.root == 0) return nullptr;
    }
  }
};

// Builds the sequences of the expressions of every rule body (replacing earlier ones).
// An expression whose sequence would need more than kFlatStackDepth values gets none.
void BuildFlatExpressions();

}  // namespace vesk
