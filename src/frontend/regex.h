// Regular expressions and token classes of the token built-in: compiled while the
// call is parsed, matched at run time (greedy, never backtracking into an element).
#pragma once
#include <cstdint>
#include <string>

#include "model/records.h"

namespace vesk {

// Compiles a pattern into a chain of alternatives in the pool. Reports syntax errors with
// ErrorAt and returns true ("error") then; on success out is the first RegexAlt.
bool CompileRegex(const char* text, uint32_t length, Addr& out);

// The matching state shared with the token built-in.
struct MatchState {
  const uint8_t* pos = nullptr;  // position in the text being read (NUL ends it)
  int32_t captureLength = -1;    // -1: not capturing; else characters captured so far
  char capture[258] = {};        // the token text buffer
  uint8_t resultTag = 0;         // token classes: 1 atom, 2 integer
  uint32_t resultValue = 0;
};
MatchState& Matcher();

// Matches an element array at Matcher().pos; advances and captures on success.
bool MatchSequence(Addr elements);
// Skips characters 1..32, then tries the alternatives of a compiled expression in order
// from that position, the capture length restored before each. True on a match.
bool MatchRegex(Addr firstAlt);
// Token classes by the second letter of their name: 'n' int, 'h' char, 'o' nonsp, 'd' ident.
bool MatchClass(char secondLetter);

}  // namespace vesk
