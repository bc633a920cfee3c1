// Regular expressions and token classes of the token built-in: compiled while the
// call is parsed, matched at run time (greedy, never backtracking into an element).
#pragma once
#include <cstdint>
#include <string>

#include "model/records.h"

namespace vesk {

// Compiles a pattern into a chain of alternatives in the pool. Reports syntax errors with
// ErrorAt and returns true ("error") then, out being 0; on success out is the first RegexAlt.
// The pattern ends at length or at a NUL byte, whichever comes first.
bool CompileRegex(const char* text, uint32_t length, Addr& out);

// Most characters a regular expression captures: the capture goes on while the capture
// length is at most kMaxTokenText (256), so one more than a token's text.
constexpr int32_t kMaxCapture = 257;

// The matching state shared with the token built-in.
struct MatchState {
  const uint8_t* pos = nullptr;        // position in the text being read (NUL ends it)
  const uint8_t* start = nullptr;      // where the last match began (after MatchRegex's blanks)
  int32_t captureLength = -1;          // -1: not capturing; else characters captured so far
  char capture[kMaxCapture + 1] = {};  // the token text buffer, kept NUL-terminated
  uint8_t resultTag = 0;               // token classes: 1 atom, 2 integer (0 none)
  uint32_t resultValue = 0;
  void Reset() { *this = MatchState{}; }
};
// The matcher (a part of gFrontEnd).
MatchState& Matcher();

// Matches an element array at Matcher().pos; advances and captures on success. On failure
// the position may have moved (the caller restores it).
bool MatchSequence(Addr elements);
// Skips characters 1..32, then tries the alternatives of a compiled expression in order
// from that position (kept in Matcher().start), the capture length restored before each.
// True on a match; on failure the position is back at start and the capture as it was.
bool MatchRegex(Addr firstAlt);
// Token classes by the second letter of their name: 'n' int, 'h' char, 'o' nonsp, 'd' ident.
// Matcher().start is the position on entry; the result goes to resultTag/resultValue (the
// atom classes deliver their atom only while capturing). False for any other letter.
bool MatchClass(char secondLetter);

}  // namespace vesk
