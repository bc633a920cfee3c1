// What every parser shares: the argument masks that tell a parser which kinds of argument
// a position takes, and the nesting limit of parentheses and brackets.
#pragma once
#include <cstdint>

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
// Every kind of argument but array dimensions.
constexpr uint32_t kAllArgKinds = AM_ATOM | AM_CONST | AM_LIST | AM_STRING | AM_SOURCE | AM_VAR |
                                  AM_TAIL | AM_ANON | AM_ANON_IN_LIST;
// Calls of program predicates: every kind but array dimensions.
constexpr uint32_t kCallMask = kAllArgKinds | AM_USE_BIND;

// Deepest nesting of parentheses and brackets in formulas and expressions; deeper texts
// are refused with msg::kNestingTooDeep instead of exhausting the stack.
constexpr uint32_t kMaxNesting = 256;

}  // namespace vesk
