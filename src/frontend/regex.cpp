// Placeholder until the regular expressions land: keeps the tree linking.
#include "frontend/regex.h"

namespace vesk {
bool CompileRegex(const char*, uint32_t, Addr& out) {
  out = 0;
  return false;
}
MatchState& Matcher() {
  static MatchState m;
  return m;
}
bool MatchSequence(Addr) { return false; }
bool MatchRegex(Addr) { return false; }
bool MatchClass(char) { return false; }
}  // namespace vesk
