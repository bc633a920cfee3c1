// Comparisons and 32-bit arithmetic on atoms, integers and list constants: one definition
// for constant folding in the front end and for the evaluation of relations at link time.
#pragma once
#include <cstdint>

#include "model/space.h"

namespace vesk {

// Three-way comparison (-1, 0, 1) of two atoms by their names, as unsigned bytes.
int CompareAtoms(uint32_t a, uint32_t b);
// Three-way comparison of two integers.
int CompareInts(int32_t a, int32_t b);
// Three-way comparison of two list constants element by element into result (a shorter
// list that is a prefix of the other comes first); false, with result untouched, when two
// paired elements differ in kind.
bool CompareListConstants(Addr a, Addr b, int& result);

// Whether the three-way result c satisfies comparison op into holds; false when op is no
// comparison.
bool ComparisonHolds(uint8_t op, int c, bool& holds);

enum class IntOpStatus { Done, DivisionByZero, UnknownOp };
// out := a op b for the arithmetic and logical operations, in 32-bit two's complement; the
// one quotient that does not fit (INT32_MIN / -1) wraps around, and its remainder is 0.
IntOpStatus IntegerOperation(uint8_t op, int32_t a, int32_t b, int32_t& out);

}  // namespace vesk
