/*
 * Compares atoms, integers and list constants and computes 32-bit integer operations. A comparison
 * is reduced to -1, 0 or 1, which ComparisonHolds then tests against an operator. Operators that
 * do not apply are reported through the return value, with the output argument left as it was.
 */
#include "model/values.h"

#include <cstring>

#include "model/records.h"
#include "model/symbols.h"

namespace vesk {

int CompareAtoms(uint32_t a, uint32_t b) {
  // Equal texts share one atom number, so this skips the text comparison.
  if (a == b) return 0;
  int c = std::strcmp(NameText(AtomName(a)), NameText(AtomName(b)));
  return (c > 0) - (c < 0);
}

// Subtracting instead could overflow, as with INT32_MIN and 1.
int CompareInts(int32_t a, int32_t b) { return (a > b) - (a < b); }

bool CompareListConstants(Addr a, Addr b, int& result) {
  for (ListItem x{a}, y{b};; x = x.next(), y = y.next()) {
    bool xEnd = x.tag() == kTagListEnd, yEnd = y.tag() == kTagListEnd;
    if (xEnd || yEnd) {
      result = xEnd && yEnd ? 0 : (xEnd ? -1 : 1);
      return true;
    }
    // Reached only while no earlier pair differed: 1, x against 2, 3 is settled by its first pair,
    // and the later mismatch of kinds is not seen.
    if (x.tag() != y.tag()) return false;
    int c = x.tag() == kTagAtom
                ? CompareAtoms(x.payload(), y.payload())
                : CompareInts(static_cast<int32_t>(x.payload()), static_cast<int32_t>(y.payload()));
    if (c != 0) {
      result = c;
      return true;
    }
  }
}

bool ComparisonHolds(uint8_t op, int c, bool& holds) {
  switch (op) {
    case kOpLt:
      holds = c < 0;
      return true;
    case kOpGt:
      holds = c > 0;
      return true;
    case kOpLe:
      holds = c <= 0;
      return true;
    case kOpGe:
      holds = c >= 0;
      return true;
    case kOpEq:
      holds = c == 0;
      return true;
    case kOpNe:
      holds = c != 0;
      return true;
    default:
      return false;
  }
}

IntOpStatus IntegerOperation(uint8_t op, int32_t a, int32_t b, int32_t& out) {
  // Signed overflow is undefined in C++, unsigned arithmetic wraps: 2147483647 + 1 gives
  // -2147483648.
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case kOpAdd:
      out = static_cast<int32_t>(ua + ub);
      return IntOpStatus::Done;
    case kOpSub:
      out = static_cast<int32_t>(ua - ub);
      return IntOpStatus::Done;
    case kOpMul:
      out = static_cast<int32_t>(ua * ub);
      return IntOpStatus::Done;
    case kOpDiv:
    case kOpRem:
      if (b == 0) return IntOpStatus::DivisionByZero;
      // This quotient would overflow, so it is kept from the division below, which truncates
      // toward zero: -7 / 2 is -3 with remainder -1.
      if (a == INT32_MIN && b == -1)
        out = op == kOpDiv ? INT32_MIN : 0;
      else
        out = op == kOpDiv ? a / b : a % b;
      return IntOpStatus::Done;
    case kOpAnd:
      // Logical, not bitwise: 4 and 2 give 1.
      out = a != 0 && b != 0;
      return IntOpStatus::Done;
    case kOpOr:
      out = a != 0 || b != 0;
      return IntOpStatus::Done;
    default:
      return IntOpStatus::UnknownOp;
  }
}

}  // namespace vesk
