// Compiling regular expressions into alternatives, elements and list items in the pool,
// and matching them (and the four token classes) against a NUL-terminated text.
#include "frontend/regex.h"

#include <vector>

#include "frontend/errors.h"
#include "frontend/front_end.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/parser.h"
#include "model/chars.h"
#include "model/pool.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

// Most elements in one alternative and most items in one character list.
constexpr uint32_t kMaxElements = 256;
constexpr uint32_t kMaxListItems = 256;
// The token classes capture at most a token's text.
constexpr int32_t kTokenClassCapture = static_cast<int32_t>(kMaxTokenText);

// ---- scanning the pattern text ------------------------------------------------------------
// One character of the pattern: plain characters may be special to the parser, escaped
// ones (after a backslash) never are.
struct PatChar {
  enum Kind : uint8_t { kEnd, kPlain, kEscaped } kind = kEnd;
  uint8_t c = 0;
  bool Is(char special) const { return kind == kPlain && c == static_cast<uint8_t>(special); }
  bool IsEnd() const { return kind == kEnd; }
};

// An element before it is written to the pool.
struct PendingElem {
  uint8_t type;
  uint32_t value, min, max;
  uint8_t negated;
};

class PatternCompiler {
 public:
  // Compiles text[0, length) (cut at a NUL); true on error, else out is the first alternative.
  bool Compile(const char* text, uint32_t length, Addr& out);

 private:
  bool Peek(PatChar& out);
  void Advance() { p_ += width_; }
  bool PeekIs(char special, bool& error);

  bool ParseSequence(Addr& firstAlt);
  bool ParseAlternative(size_t base);
  Addr EmitAlternative(size_t base);
  bool ParseGroup();
  bool ParseList(Addr& items);
  bool ParseSuffix(uint32_t& min, uint32_t& max);
  bool ParseBraces(uint32_t& min, uint32_t& max);
  bool ReadNumber(uint32_t& value, bool& present);

  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint32_t width_ = 0;  // bytes the last Peek looked at (an escape is two)
  uint32_t depth_ = 0;  // groups open
  // Elements of every open alternative, innermost last; reused from one pattern to the next.
  std::vector<PendingElem> pending_;
};

// The next pattern character, skipping codes 1..31; true ("error") for a backslash that
// ends the text.
bool PatternCompiler::Peek(PatChar& out) {
  while (p_ < end_ && *p_ >= 1 && *p_ <= 31) ++p_;
  if (p_ == end_ || *p_ == 0) {
    out = {PatChar::kEnd, 0};
    width_ = 0;
    return false;
  }
  if (*p_ != '\\') {
    out = {PatChar::kPlain, *p_};
    width_ = 1;
    return false;
  }
  if (p_ + 1 == end_ || p_[1] == 0) return ErrorAt(msg::kRegexBackslashAtEnd);
  out = {PatChar::kEscaped, p_[1]};
  width_ = 2;
  return false;
}

// True when the next character is the plain special character (error set by Peek).
bool PatternCompiler::PeekIs(char special, bool& error) {
  PatChar c;
  error = Peek(c);
  return !error && c.Is(special);
}

bool PatternCompiler::Compile(const char* text, uint32_t length, Addr& out) {
  out = 0;
  p_ = reinterpret_cast<const uint8_t*>(text);
  end_ = text ? p_ + length : p_;
  depth_ = 0;
  pending_.clear();
  Addr first = 0;
  if (ParseSequence(first)) return true;
  // The sequence stopped at the end or at a ")" that closes nothing; such a ")" is
  // tolerated as the very last character only.
  PatChar c;
  if (Peek(c)) return true;
  if (!c.IsEnd()) {
    Advance();
    if (Peek(c)) return true;
    if (!c.IsEnd()) return ErrorAt(msg::kRegexRedundant);
  }
  out = first;
  return false;
}

// Alternatives separated by "|" up to the end of the text or a ")" (not consumed).
bool PatternCompiler::ParseSequence(Addr& firstAlt) {
  Addr last = 0;
  for (;;) {
    size_t base = pending_.size();
    if (ParseAlternative(base)) return true;
    Addr alt = EmitAlternative(base);
    if (last)
      RegexAlt{last}.set_nextAlt(alt);
    else
      firstAlt = alt;
    last = alt;
    bool error;
    if (!PeekIs('|', error)) return error;
    Advance();
  }
}

// Elements up to the end, a ")" or a "|" (none consumed), pushed above base.
bool PatternCompiler::ParseAlternative(size_t base) {
  for (;;) {
    PatChar c;
    if (Peek(c)) return true;
    if (c.IsEnd() || c.Is(')')) return false;
    if (c.Is('|')) return pending_.size() == base ? ErrorAt(msg::kRegexIllegalBar) : false;
    if (pending_.size() - base == kMaxElements) return ErrorAt(msg::kRegexTooMany);
    if (c.Is('(')) {
      if (ParseGroup()) return true;
      continue;
    }
    PendingElem e{kReChar, c.c, 1, 1, 0};
    if (c.Is('[')) {
      e.type = kReList;
      e.negated = 0;
      Advance();
      PatChar next;
      if (Peek(next)) return true;
      if (next.Is('^')) {
        e.negated = 1;
        Advance();
      }
      if (ParseList(e.value)) return true;
    } else {
      Advance();
    }
    if (ParseSuffix(e.min, e.max)) return true;
    pending_.push_back(e);
  }
}

// Writes the elements above base and the end element to the pool, pops them, and returns
// a new alternative holding them.
Addr PatternCompiler::EmitAlternative(size_t base) {
  uint32_t n = static_cast<uint32_t>(pending_.size() - base);
  Addr array = PoolAllocZeroed((n + 1) * RegexElem::kSize);
  RegexElem out{array};
  for (size_t i = base; i < pending_.size(); ++i, out = out.next()) {
    const PendingElem& e = pending_[i];
    out.set_type(e.type);
    out.set_value(e.value);
    out.set_min(e.min);
    out.set_max(e.max);
    out.set_negated(e.negated);
  }
  pending_.resize(base);
  RegexAlt alt{PoolAllocZeroed(RegexAlt::kSize)};
  alt.set_elements(array);
  return alt.a;
}

// "(" alternatives ")"; a group takes no repetition suffix.
bool PatternCompiler::ParseGroup() {
  if (depth_ == kMaxNesting) return ErrorAt(msg::kNestingTooDeep);
  Advance();
  ++depth_;
  Addr alts = 0;
  bool error = ParseSequence(alts);
  --depth_;
  if (error) return true;
  if (!PeekIs(')', error)) return error || ErrorAt(msg::kRegexMissingParen);
  Advance();
  pending_.push_back({kReGroup, alts, 0, 0, 0});
  return false;
}

// The items of a character list after "[" (and "^") up to and including "]".
bool PatternCompiler::ParseList(Addr& items) {
  uint8_t buffer[kMaxListItems][3];
  uint32_t count = 0;
  for (;;) {
    PatChar c;
    if (Peek(c)) return true;
    if (c.IsEnd()) return ErrorAt(msg::kRegexPrematureEnd);
    Advance();
    if (c.Is(']')) break;
    if (count == kMaxListItems) return ErrorAt(msg::kRegexTooMany);
    uint8_t* item = buffer[count++];
    item[0] = kReItemChar;
    item[1] = item[2] = c.c;
    bool error;
    if (!PeekIs('-', error)) {
      if (error) return true;
      continue;
    }
    Advance();
    PatChar to;
    if (Peek(to)) return true;
    if (to.IsEnd()) return ErrorAt(msg::kRegexPrematureEnd);
    if (to.Is(']')) return ErrorAt(msg::kRegexPrematureListEnd);
    Advance();
    item[0] = kReItemRange;
    item[2] = to.c;
  }
  if (count == 0) return ErrorAt(msg::kRegexEmptyList);
  items = PoolAllocZeroed((count + 1) * RegexItem::kSize);
  RegexItem out{items};
  for (uint32_t i = 0; i < count; ++i, out = out.next()) {
    out.set_kind(buffer[i][0]);
    out.set_from(buffer[i][1]);
    if (buffer[i][0] == kReItemRange) out.set_to(buffer[i][2]);
  }
  return false;
}

// The optional repetition after a character or a list; 1 and 1 without one.
bool PatternCompiler::ParseSuffix(uint32_t& min, uint32_t& max) {
  min = max = 1;
  PatChar c;
  if (Peek(c)) return true;
  if (c.Is('{')) return ParseBraces(min, max);
  if (c.Is('*')) {
    min = 0;
    max = kReUnbounded;
  } else if (c.Is('+')) {
    max = kReUnbounded;
  } else if (c.Is('?')) {
    min = 0;
  } else {
    return false;
  }
  Advance();
  return false;
}

// "{" [n] ["," [m]] "}" after the "{" was peeked.
bool PatternCompiler::ParseBraces(uint32_t& min, uint32_t& max) {
  Advance();
  bool hasMin = false, hasMax = false;
  PatChar c;
  if (ReadNumber(min, hasMin) || Peek(c)) return true;
  if (c.Is('}')) {
    Advance();
    if (!hasMin) min = 1;
    max = min;
  } else if (c.Is(',')) {
    Advance();
    if (ReadNumber(max, hasMax) || Peek(c)) return true;
    if (!c.Is('}')) return ErrorAt(msg::kRegexMissingBrace);
    Advance();
    if (!hasMax) max = hasMin ? kReUnbounded : 1;
    if (!hasMin) min = 1;
  } else {
    return ErrorAt(hasMin ? msg::kRegexMissingComma : msg::kRegexCommaAwaited);
  }
  if (max == 0) return ErrorAt(msg::kRegexMaxZero);
  if (max < min) return ErrorAt(msg::kRegexMinOverMax);
  return false;
}

// A decimal number in 32-bit arithmetic, blanks skipped; present tells whether a digit came.
bool PatternCompiler::ReadNumber(uint32_t& value, bool& present) {
  value = 0;
  present = false;
  for (;;) {
    PatChar c;
    if (Peek(c)) return true;
    if (c.kind != PatChar::kPlain) return false;
    if (c.c >= '0' && c.c <= '9') {
      value = value * 10 + (c.c - '0');
      present = true;
    } else if (c.c != ' ') {
      return false;
    }
    Advance();
  }
}

// No state: Compile starts it afresh each time; one instance keeps its buffer's capacity.
PatternCompiler gPatternCompiler;

// ---- matching -----------------------------------------------------------------------------
// Keeps the capture NUL-terminated for whoever reads it as a text.
inline void TerminateCapture(MatchState& m) {
  if (m.captureLength >= 0 && m.captureLength <= kMaxCapture) m.capture[m.captureLength] = 0;
}

// Appends c while capturing and fewer than limit characters are held.
inline void CaptureChar(MatchState& m, uint8_t c, int32_t limit) {
  if (m.captureLength < 0 || m.captureLength >= limit) return;
  m.capture[m.captureLength++] = static_cast<char>(c);
  m.capture[m.captureLength] = 0;
}

// Drops what was captured beyond length (an alternative that failed).
inline void RestoreCapture(MatchState& m, int32_t length) {
  m.captureLength = length;
  TerminateCapture(m);
}

// Skips codes 1..32; the NUL that ends the text stops it.
inline void SkipBlanks(MatchState& m) {
  while (*m.pos >= 1 && *m.pos <= 32) ++m.pos;
}

// True when c is one of the items of a list (ranges compare unsigned bytes).
bool InList(Addr items, uint8_t c) {
  for (RegexItem item{items};; item = item.next()) {
    switch (item.kind()) {
      case kReItemEnd:
        return false;
      case kReItemChar:
        if (item.from() == c) return true;
        break;
      case kReItemRange:
        if (item.from() <= c && c <= item.to()) return true;
        break;
      default:
        break;
    }
  }
}

// Consumes characters that satisfy accept, at most max of them, never the NUL that ends
// the text; true when at least min were consumed.
template <typename Accept>
bool MatchRepeated(MatchState& m, RegexElem e, Accept accept) {
  uint32_t max = e.max(), count = 0;
  while (count < max && *m.pos != 0 && accept(*m.pos)) {
    CaptureChar(m, *m.pos, kMaxCapture);
    ++m.pos;
    ++count;
  }
  return count >= e.min();
}

// The first alternative that matches from the current position wins; each starts there
// with the capture length it had.
bool MatchAlternatives(MatchState& m, Addr firstAlt) {
  const uint8_t* from = m.pos;
  int32_t captured = m.captureLength;
  for (RegexAlt alt{firstAlt}; alt.a; alt = RegexAlt{alt.nextAlt()}) {
    m.pos = from;
    RestoreCapture(m, captured);
    if (MatchSequence(alt.elements())) return true;
  }
  return false;
}

// The int class: blanks, an optional sign directly before a digit, the digits.
bool MatchInt(MatchState& m) {
  SkipBlanks(m);
  uint8_t sign = *m.pos;
  bool negative = sign == '-';
  if (sign == '-' || sign == '+') {
    if (!IsDigit(m.pos[1])) return false;
    CaptureChar(m, sign, kTokenClassCapture);
    ++m.pos;
  }
  if (!IsDigit(*m.pos)) return false;
  uint32_t value = 0;
  for (; IsDigit(*m.pos); ++m.pos) {
    CaptureChar(m, *m.pos, kTokenClassCapture);
    value = value * 10 + (*m.pos - '0');
  }
  m.resultTag = kTagInt;
  m.resultValue = negative ? 0u - value : value;
  return true;
}

// The char class (skipBlanks false) and the nonsp class (true): one character.
bool MatchOneChar(MatchState& m, bool skipBlanks) {
  if (skipBlanks) SkipBlanks(m);
  if (*m.pos == 0) return false;
  uint8_t c = *m.pos++;
  CaptureChar(m, c, kTokenClassCapture);
  if (m.captureLength >= 0) {
    m.resultTag = kTagAtom;
    m.resultValue = AtomOfChar(static_cast<char>(c));
  }
  return true;
}

// The ident class: a letter or "_", then letters, digits and "_".
bool MatchIdent(MatchState& m) {
  SkipBlanks(m);
  if (!IsIdentStart(*m.pos)) return false;
  int32_t before = m.captureLength;
  for (; IsNameChar(*m.pos); ++m.pos) CaptureChar(m, *m.pos, kTokenClassCapture);
  if (before >= 0) {
    m.resultTag = kTagAtom;
    m.resultValue =
        AtomOf(std::string_view(m.capture + before, static_cast<size_t>(m.captureLength - before)));
  }
  return true;
}

}  // namespace

bool CompileRegex(const char* text, uint32_t length, Addr& out) {
  return gPatternCompiler.Compile(text, length, out);
}

MatchState& Matcher() { return gFrontEnd.match; }

bool MatchSequence(Addr elements) {
  MatchState& m = Matcher();
  for (RegexElem e{elements};; e = e.next()) {
    bool matched;
    switch (e.type()) {
      case kReEnd:
        return true;
      case kReChar: {
        uint8_t c = static_cast<uint8_t>(e.value());
        matched = MatchRepeated(m, e, [c](uint8_t x) { return x == c; });
        break;
      }
      case kReList: {
        Addr items = e.value();
        bool negated = e.negated() != 0;
        matched = MatchRepeated(m, e, [=](uint8_t x) { return InList(items, x) != negated; });
        break;
      }
      case kReGroup:
        matched = MatchAlternatives(m, e.value());
        break;
      default:
        FatalFailure(msg::kRegexUnknownType, e.type());
    }
    if (!matched) return false;
  }
}

bool MatchRegex(Addr firstAlt) {
  MatchState& m = Matcher();
  if (!m.pos) return false;
  SkipBlanks(m);
  m.start = m.pos;
  int32_t captured = m.captureLength;
  if (MatchAlternatives(m, firstAlt)) return true;
  m.pos = m.start;
  RestoreCapture(m, captured);
  return false;
}

bool MatchClass(char secondLetter) {
  MatchState& m = Matcher();
  m.start = m.pos;
  m.resultTag = kTagUnbound;
  m.resultValue = 0;
  if (!m.pos) return false;
  switch (secondLetter) {
    case 'n':
      return MatchInt(m);
    case 'h':
      return MatchOneChar(m, false);
    case 'o':
      return MatchOneChar(m, true);
    case 'd':
      return MatchIdent(m);
    default:
      return false;
  }
}

}  // namespace vesk
