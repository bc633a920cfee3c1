// Fuzz target: the regular expressions of token. The input is a pattern, a NUL byte and a
// text; the pattern is compiled, and when it compiles it is matched at the start of the
// text, with and without capture; the token classes are matched there too. The text lives
// in its own host block, so that a read past its end is seen by the sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frontend/lexer.h"
#include "frontend/regex.h"
#include "fuzz_common.h"
#include "workbench/engine.h"

using namespace vesk;

namespace {

// Resets the engine now and then: compiled expressions fill the pool.
constexpr uint32_t kInputsPerReset = 256;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "== regex match: %s\n", what);
  std::abort();
}

// Matches from the start of text (n bytes and a NUL) with the matcher capturing or not;
// the position must stay inside the text, the capture inside its buffer.
void MatchAt(const uint8_t* text, size_t n, bool capturing, Addr alternatives, char classLetter) {
  MatchState& m = Matcher();
  m.pos = text;
  m.captureLength = capturing ? 0 : -1;
  m.capture[0] = 0;
  bool matched = alternatives ? MatchRegex(alternatives) : MatchClass(classLetter);
  Check(m.pos >= text && m.pos <= text + n, "the position left the text");
  Check(m.captureLength >= (capturing ? 0 : -1) && m.captureLength <= kMaxCapture,
        "the capture length left its bounds");
  if (alternatives && !matched) Check(m.pos == m.start, "a failed match moved the position");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUpProcess();
  static uint32_t inputs = 0;
  if (inputs++ % kInputsPerReset == 0) ResetEngine();
  std::vector<std::string_view> parts = fuzz::SplitInput(data, size, 2);
  std::string_view pattern = parts[0];
  std::string_view textPart = parts.size() > 1 ? parts[1] : std::string_view();
  size_t n = textPart.size();
  std::unique_ptr<uint8_t[]> text(new uint8_t[n + 1]);
  if (n) std::memcpy(text.get(), textPart.data(), n);
  text[n] = 0;
  size_t textLength = std::strlen(reinterpret_cast<const char*>(text.get()));
  try {
    CurToken().kind = kTkString;  // errors are reported at a string token, as in a call
    Addr alternatives = 0;
    if (!CompileRegex(pattern.data(), static_cast<uint32_t>(pattern.size()), alternatives)) {
      Check(alternatives != 0, "a compiled expression without alternatives");
      MatchAt(text.get(), textLength, true, alternatives, 0);
      MatchAt(text.get(), textLength, false, alternatives, 0);
    }
    for (char letter : {'n', 'h', 'o', 'd'}) {
      MatchAt(text.get(), textLength, true, 0, letter);
      MatchAt(text.get(), textLength, false, 0, letter);
    }
  } catch (const fuzz::OutOfMemoryStop&) {
    fuzz::CountOutOfMemory();
    ResetEngine();
  }
  return 0;
}
