// The context-driven lexer. Characters come in three layers:
//   lines    – fetched into the ring from the top include file or the stored text;
//   raw      – one lookahead character of the current line (13 end of line, 3 end of text);
//   comments – the raw characters with comments taken out ("//", "%", "/* */").
// Tokens are recognised from the comment layer according to the caller's context flags.
#include "frontend/lexer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "frontend/errors.h"
#include "frontend/front_end.h"
#include "frontend/messages.h"
#include "model/chars.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// ---- the tables of the lexer ---------------------------------------------------------------

constexpr int kEol = kLineEnd;  // lookahead: end of the current line
constexpr int kEot = kTkEnd;    // lookahead: end of the text

constexpr uint32_t kIncludeLineMax = 1023;  // include file: characters per line

struct Keyword {
  uint32_t flag;
  std::string_view lower;
  std::string_view capital;  // empty: no capitalised spelling
  uint32_t kind;
};

// Compared in this order; the first enabled spelling that matches gives the kind.
constexpr Keyword kKeywords[] = {
    {LX_DIRECTIVE, "main", "Main", kTkMain},
    {LX_DIRECTIVE, "data", "Data", kTkData},
    {LX_DIRECTIVE, "include", "Include", kTkInclude},
    {LX_LIN, "lin", "Lin", kTkLin},
    {LX_NEG, "neg", "Neg", kTkNeg},
    {LX_COM, "com", "Com", kTkCom},
    {LX_INIT, "init", "Init", kTkInit},
    {LX_INIT, "next", "Next", kTkNext},
    {LX_INIT, "anext", "ANext", kTkANext},
    {LX_NOH, "noh", "Noh", kTkNoh},
    {LX_NOH, "noh2", "Noh2", kTkNoh2},
    {LX_NOH, "dir", "Dir", kTkDir},
    {LX_NOT, "not", "", kTkNot},
    {LX_ONCE, "once", "Once", kTkOnce},
    {LX_ONCE, "aonce", "AOnce", kTkAOnce},
    {LX_ALIGN, "l", "L", kTkAlignL},
    {LX_ALIGN, "r", "R", kTkAlignR},
};

constexpr uint32_t KeywordFlags() {
  uint32_t all = 0;
  for (const Keyword& k : kKeywords) all |= k.flag;
  return all;
}
constexpr uint32_t kAnyKeywordFlag = KeywordFlags();

// Contexts in which a name ends at a blank, a line end or a comment (so that a keyword
// can be told from the name after it); elsewhere a name goes on after them.
constexpr uint32_t kCapitalNameStops = LX_ONCE | LX_LIN | LX_NEG | LX_COM | LX_INIT;
constexpr uint32_t kLowerNameStops = kCapitalNameStops | LX_NOT;

// A single character that becomes a keyword kind in its context.
struct FlagChar {
  char ch;
  uint32_t flag;
  uint32_t kind;
};
constexpr FlagChar kFlagChars[] = {
    {'!', LX_ONCE, kTkOnce},
    {'^', LX_COM, kTkCom},
    {'|', LX_LIN, kTkLin},
};

// Two-character operators; flag 0 means every context.
struct TwoCharOp {
  char first, second;
  uint32_t flag;
  uint32_t kind;
};
// The operator whose two characters the kind code packs.
constexpr TwoCharOp SpelledBy(uint32_t kind, uint32_t flag = 0) {
  return {static_cast<char>(kind >> 8), static_cast<char>(kind & 0xFF), flag, kind};
}
constexpr TwoCharOp kTwoCharOps[] = {
    SpelledBy(kTkArrow, LX_ARROW),  // "->>" is "->" followed by ">"
    SpelledBy(kTkNeck, LX_NECK),
    {'<', '-', LX_NECK, kTkNeck},  // a second spelling of ":-"
    SpelledBy(kTkLe),
    SpelledBy(kTkEqEq),
    SpelledBy(kTkGe),
    SpelledBy(kTkAndOp),
    SpelledBy(kTkNotEq),
    SpelledBy(kTkOrOp),
    SpelledBy(kTkTildeEq),
};

constexpr bool StartsTwoCharOp(int c) {
  for (const TwoCharOp& op : kTwoCharOps)
    if (op.first == c) return true;
  return false;
}

// The base selected by the letter after a leading "0", or 0 when it selects none.
constexpr uint32_t BaseOfLetter(int c) {
  switch (c) {
    case 'h':
    case 'H':
      return 16;
    case 'o':
    case 'O':
      return 8;
    case 'b':
    case 'B':
      return 2;
    default:
      return 0;
  }
}

// The value of c as a digit of base, or -1 when c is none (ending the number).
constexpr int DigitValue(int c, uint32_t base) {
  int d = -1;
  if (IsDigit(c))
    d = c - '0';
  else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
    d = (c | 0x20) - 'a' + 10;
  return d >= 0 && static_cast<uint32_t>(d) < base ? d : -1;
}

// ---- the lexer's state ---------------------------------------------------------------------

LexerState& gLex = gFrontEnd.lexer;

// Reports a lexical error (a text of msg::) at the current column; the token being read
// becomes LexE.
void LexError(const char* message) {
  ErrorAt(message);
  gLex.tokenFailed = true;
}

// ---- lines -------------------------------------------------------------------------------

RingLine& NextSlot() { return gLex.ring[(gLex.ringIndex + 1) % kRingLines]; }

// Numbers a piece just read into the next slot from the source whose lines are `lines`: a
// new line unless the last piece was cut from the same line. cut tells whether this one was.
void PlacePiece(LexerState::SourceLines& lines, bool cut) {
  RingLine& slot = NextSlot();
  if (lines.cut) {
    lines.pieceStart += lines.pieceLength;
  } else {
    ++lines.line;
    lines.pieceStart = 0;
  }
  lines.pieceLength = slot.length;
  lines.cut = cut;
  slot.source = lines.source;
  slot.line = lines.line;
  slot.columnBase = lines.pieceStart;
}

// Makes the next ring slot (already filled) the current line.
void CommitLine() {
  gLex.ringIndex = (gLex.ringIndex + 1) % kRingLines;
  RingLine& line = gLex.ring[gLex.ringIndex];
  line.tag = 0;
  // A NUL reads as the end of the line: what follows it on the line is never read.
  if (const void* nul = std::memchr(line.text, 0, line.length))
    line.length = static_cast<uint32_t>(static_cast<const char*>(nul) - line.text);
  line.text[line.length] = 0;
  gLex.linePos = 0;
  gLex.column = 0;
  ++gLex.linesRead;
  gLex.look = 0;
}

// Copies the next line of the stored text into the next ring slot; false at its end.
// Line feeds at a line start are skipped; a CR ends the line; a longer line is cut at
// kTextLineMax characters and goes on as the next line.
bool ReadTextLine() {
  if (!gLex.text) return false;
  const char* data = gLex.text->data();
  size_t size = gLex.text->size();
  size_t p = gLex.textPos;
  while (p < size && data[p] == '\n') ++p;
  gLex.textPos = p;
  if (p >= size) return false;
  size_t limit = std::min(size, p + kTextLineMax);
  const void* cr = std::memchr(data + p, '\r', limit - p);
  size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : limit;
  RingLine& slot = NextSlot();
  slot.length = static_cast<uint32_t>(end - p);
  std::memcpy(slot.text, data + p, slot.length);
  gLex.textPos = cr ? end + 1 : end;
  PlacePiece(gLex.sourceLines.front(), !cr && end < size);
  return true;
}

// Reads the next line of the top include file (up to its line feed, at most
// kIncludeLineMax characters) into the next ring slot; false at the end of the file.
bool ReadIncludeLine(FILE* file) {
  char buffer[kIncludeLineMax + 1];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  size_t n = std::strlen(buffer);  // stops at a NUL byte: the rest is never read anyway
  bool lineEnded = n > 0 && buffer[n - 1] == '\n';
  if (lineEnded) --n;
  RingLine& slot = NextSlot();
  std::memcpy(slot.text, buffer, n);
  slot.length = static_cast<uint32_t>(n);
  PlacePiece(gLex.sourceLines.back(), !lineEnded && n == kIncludeLineMax);
  return true;
}

// Fetches the next line after an end of line was consumed: from the top include file
// (a file at its end is closed and popped; after the last one the including text's
// saved lookahead comes back), else from the stored text; at the end the lookahead is 3.
void FetchLine() {
  while (!gLex.includes.empty()) {
    if (ReadIncludeLine(gLex.includes.back())) return CommitLine();
    std::fclose(gLex.includes.back());
    gLex.includes.pop_back();
    gLex.sourceLines.pop_back();
    if (gLex.includes.empty()) {
      gLex.look = gLex.savedLook;
      return;
    }
  }
  if (ReadTextLine()) return CommitLine();
  gLex.look = kEot;
}

// ---- raw characters ----------------------------------------------------------------------

// The next character of the current line: NUL and CR end the line (13), other control
// codes read as a blank.
int LineChar() {
  if (gLex.ringIndex < 0) return kEol;
  RingLine& line = gLex.ring[gLex.ringIndex];
  ++gLex.column;
  if (gLex.linePos >= line.length) return kEol;
  uint8_t c = static_cast<uint8_t>(line.text[gLex.linePos++]);
  if (c == '\r') {
    gLex.linePos = line.length;
    return kEol;
  }
  return c < 32 ? ' ' : c;
}

inline int RawLook() {
  if (gLex.look == 0) gLex.look = LineChar();
  return gLex.look;
}

// Consumes the raw lookahead; consuming an end of line fetches the next line.
inline void RawTake() {
  int c = RawLook();
  if (c == kEol)
    FetchLine();
  else if (c != kEot)
    gLex.look = 0;
}

// The rest of the current line is comment: it reads as its end.
void SkipToLineEnd() {
  if (gLex.ringIndex >= 0) gLex.linePos = gLex.ring[gLex.ringIndex].length;
  gLex.look = kEol;
}

// Skips a block comment whose "/*" was consumed. False when the text ends inside it.
bool SkipBlockComment() {
  for (;;) {
    int c = RawLook();
    if (c == kEot) {
      LexError(msg::kCommentNotClosed);
      return false;
    }
    RawTake();
    if (c != '*') continue;
    while (RawLook() == '*') RawTake();
    if (RawLook() == '/') {
      RawTake();
      return true;
    }
  }
}

// ---- characters without comments -----------------------------------------------------------

// The current character with comments taken out ("//" and, with LX_PERCENT, "%" read as
// the end of the line; a block comment is skipped and sets commentSkipped). Not consumed.
int CommentFreeChar() {
  if (gLex.slashPending) return '/';
  for (;;) {
    int c = RawLook();
    if (c == '%' && (gLex.flags & LX_PERCENT)) {
      SkipToLineEnd();
      return kEol;
    }
    if (c != '/') return c;
    RawTake();
    int next = RawLook();
    if (next == '/') {
      SkipToLineEnd();
      return kEol;
    }
    if (next != '*') {
      gLex.slashPending = true;
      return '/';
    }
    RawTake();
    if (!SkipBlockComment()) return kEot;
    gLex.commentSkipped = true;
  }
}

// A character handed to the token reader: its line becomes a line of the current
// statement (skipped blanks, line ends and comments do not count).
inline int Accept(int c) {
  if (gLex.ringIndex >= 0) gLex.ring[gLex.ringIndex].tag = gFrontEnd.errors.statementNumber;
  return c;
}

// The current character for the token reader, not consumed.
inline int Ch() { return Accept(CommentFreeChar()); }

// Consumes the current character.
inline void Adv() {
  if (gLex.slashPending)
    gLex.slashPending = false;
  else
    RawTake();
}

// The next character that is no blank, end of line or comment.
int SkipBlanks() {
  for (;;) {
    int c = CommentFreeChar();
    if (c != ' ' && c != kEol) return Accept(c);
    Adv();
  }
}

// ---- tokens --------------------------------------------------------------------------------

uint32_t Fail(const char* message) {
  LexError(message);
  return kTkLexError;
}

void SetText(const char* text, uint32_t length) {
  Token& t = gLex.cur;
  t.length = std::min(length, kMaxTokenText);
  std::memcpy(t.text, text, t.length);
  t.text[t.length] = 0;
  t.name = 0;
}

// A number starting at digit c, with sign 0, '+' or '-' already consumed.
uint32_t ReadNumber(int c, int sign) {
  uint32_t base = 10, value = 0;
  bool overflow = false, anyDigit = false;
  if (c == '0') {
    Adv();
    base = BaseOfLetter(Ch());
    if (base) {
      Adv();
    } else {
      base = 10;
      anyDigit = true;
    }
    c = SkipBlanks();
  }
  for (int d; (d = DigitValue(c, base)) >= 0; c = SkipBlanks()) {
    uint32_t next = value * base + static_cast<uint32_t>(d);
    if (next / base != value) overflow = true;
    value = next;
    anyDigit = true;
    Adv();
  }
  if (!anyDigit) return Fail(msg::kWrongNumber);
  bool negative = sign == '-' && value != 0;
  if (gLex.flags & LX_UNSIGNED) {
    if (negative) return Fail(msg::kNegativeHere);
  } else if (negative) {
    value = 0u - value;
    if (static_cast<int32_t>(value) >= 0) return Fail(msg::kTooManyDigits);
  } else if (static_cast<int32_t>(value) < 0) {
    return Fail(msg::kTooManyDigits);
  }
  if (overflow) return Fail(msg::kTooManyDigits);
  gLex.cur.value = static_cast<int32_t>(value);
  return kTkInt;
}

// Quoted text after its opening quote: two quotes stand for one; blanks are kept. With
// LX_SOURCE it may span lines (each line end kept as CR) and is kept whole in the source
// buffer; otherwise the first kMaxTokenText characters are kept.
uint32_t ReadQuoted() {
  bool source = gLex.flags & LX_SOURCE;
  if (source) gLex.source.clear();
  Token& t = gLex.cur;
  uint32_t length = 0;
  Adv();
  for (;;) {
    int c = Ch();
    if (c == kEot || (c == kEol && !source)) {
      LexError(msg::kQuoteMissing);
      break;
    }
    Adv();
    if (c == '\'') {
      if (Ch() != '\'') break;
      Adv();
    }
    if (source) gLex.source.push_back(static_cast<char>(c));
    if (length < kMaxTokenText) t.text[length++] = static_cast<char>(c);
  }
  t.text[length] = 0;
  t.length = length;
  if (source) return kTkSource;
  return (gLex.flags & LX_STRING) ? kTkString : kTkAtom;
}

// Collects the characters of a name starting with c into the token text (characters
// beyond kMaxTokenText are read and dropped). With stopAtGap a blank, line end or comment
// ends it; otherwise they are skipped and the name goes on after them.
void CollectName(int c, bool stopAtGap) {
  Token& t = gLex.cur;
  uint32_t length = 0;
  for (;;) {
    if (length < kMaxTokenText) t.text[length++] = static_cast<char>(c);
    Adv();
    if (stopAtGap) {
      gLex.commentSkipped = false;
      c = Ch();
      if (gLex.commentSkipped) break;
    } else {
      c = SkipBlanks();
    }
    if (!IsNameChar(c)) break;
  }
  t.text[length] = 0;
  t.length = length;
}

// The keyword kind of the token text among the keywords enabled by flags, or 0.
uint32_t MatchKeyword(uint32_t flags) {
  if (!(flags & kAnyKeywordFlag)) return 0;
  std::string_view text(gLex.cur.text, gLex.cur.length);
  for (const Keyword& k : kKeywords)
    if ((flags & k.flag) && (text == k.lower || text == k.capital)) return k.kind;
  return 0;
}

// Follows atom constants from name to the atom it finally stands for. Constants may refer
// to each other in a cycle, which is reported and gives 0.
Addr ReplaceAtomConstants(Addr name) {
  Addr atom = ResolveAtomConstant(name);
  if (!atom) LexError(msg::kConstantCycle);
  return atom;
}

// A lower-case name that is no keyword: atom constants are replaced by their atoms; in a
// number context an integer constant gives `int`.
uint32_t ConstantOrAtom() {
  if (!AnyConstantDefined()) return kTkAtom;
  Token& t = gLex.cur;
  Addr original = InternName(std::string_view(t.text, t.length));
  Addr name = ReplaceAtomConstants(original);
  if (!name) return kTkLexError;
  if (name != original) SetText(NameText(name), NameLength(name));
  t.name = name;
  if (gLex.flags & (LX_SIGNED | LX_UNSIGNED)) {
    if (const ConstEntry* e = LookupConstant(name, kConstInt)) {
      int32_t value = static_cast<int32_t>(e->value);
      if ((gLex.flags & LX_UNSIGNED) && value < 0) return Fail(msg::kConstantNegative);
      t.value = value;
      return kTkInt;
    }
  }
  return kTkAtom;
}

uint32_t ReadName(int c) {
  bool lower = IsLower(c);
  uint32_t stops = lower ? kLowerNameStops : kCapitalNameStops;
  CollectName(c, gLex.flags & stops);
  if (uint32_t keyword = MatchKeyword(gLex.flags)) return keyword;
  if (lower) return ConstantOrAtom();
  return gLex.cur.length == 1 && gLex.cur.text[0] == '_' ? kTkAnon : kTkVar;
}

// c (consumed) or the operator it begins with the following character.
uint32_t ReadOperator(int c) {
  Adv();
  int next = Ch();
  for (const TwoCharOp& op : kTwoCharOps) {
    if (op.first != c || op.second != next || (op.flag && !(gLex.flags & op.flag))) continue;
    Adv();
    if (op.kind == kTkArrow && Ch() == '>') {
      Adv();
      return kTkDoubleArrow;
    }
    return op.kind;
  }
  if (c == '~') {
    if (gLex.flags & LX_NEG) return kTkNeg;
    if (gLex.flags & LX_NOT) return kTkNot;
  }
  if ((c == '-' || c == '+') && (gLex.flags & (LX_SIGNED | LX_UNSIGNED))) {
    int digit = SkipBlanks();
    if (IsDigit(digit)) return ReadNumber(digit, c);
  }
  return static_cast<uint32_t>(c);
}

uint32_t Recognise() {
  int c = SkipBlanks();
  gLex.cur.start = CaretPoint();
  if (c == kEot) return kTkEnd;
  for (const FlagChar& f : kFlagChars) {
    if (f.ch == c && (gLex.flags & f.flag)) {
      Adv();
      return f.kind;
    }
  }
  if (StartsTwoCharOp(c) || c == '+') return ReadOperator(c);
  if (IsDigit(c)) return ReadNumber(c, 0);
  if (c == '\'') return ReadQuoted();
  if (IsLower(c) && (gLex.flags & LX_SOURCE)) {
    LexError(msg::kQuoteAwaited);
    CollectName(c, true);
    return kTkLexError;
  }
  if (IsNameChar(c)) return ReadName(c);
  Adv();
  return static_cast<uint32_t>(c);
}

// The next significant character of the current line (13 at its end), not consumed.
uint32_t PeekChar() {
  for (;;) {
    int c = CommentFreeChar();
    if (c != ' ') return static_cast<uint32_t>(c);
    Adv();
  }
}

}  // namespace

std::vector<KeywordSpelling> KeywordSpellings() {
  std::vector<KeywordSpelling> spellings;
  for (const Keyword& k : kKeywords) spellings.push_back({k.lower, k.capital});
  return spellings;
}

Token& CurToken() { return gLex.cur; }

uint32_t NextToken(uint32_t flags) {
  if (gLex.pushCount > 0) {
    gLex.cur = gLex.pushed[--gLex.pushCount];
    return gLex.cur.kind;
  }
  gLex.flags = flags;
  if (flags & LX_PEEK) return PeekChar();
  Token& t = gLex.cur;
  t.kind = 0;  // a new token: its own errors are reported even after a LexE
  t.value = 0;
  t.length = 0;
  t.text[0] = 0;
  t.name = 0;
  gLex.tokenFailed = false;
  uint32_t kind = Recognise();
  if (gLex.tokenFailed) kind = kTkLexError;
  t.kind = kind;
  return kind;
}

Addr TokenName(const Token& t) {
  return t.name ? t.name : InternName(std::string_view(t.text, t.length));
}

void PushBack(const Token& token) {
  if (gLex.pushCount < kMaxPushBack) gLex.pushed[gLex.pushCount++] = token;
}

void ResetLexer() {
  CloseAllIncludes();
  gLex.textPos = 0;
  for (RingLine& line : gLex.ring) line.tag = 0;
  gLex.ringIndex = -1;
  gLex.linePos = 0;
  gLex.column = 0;
  gLex.linesRead = 0;
  gLex.linesEchoed = 0;
  gLex.look = kEol;
  gLex.slashPending = false;
  gLex.pushCount = 0;
  gLex.cur = Token{};
  gLex.sourceLines = {LexerState::SourceLines{}};
  gLex.sourceNames.clear();
}

void LexerState::Reset() {
  for (FILE* file : includes) std::fclose(file);
  *this = LexerState{};
}

void MarkStatementStart() { gLex.linesEchoed = gLex.linesRead > 0 ? gLex.linesRead - 1 : 0; }

void SetLexerText(const std::string* text) {
  gLex.text = text;
  gLex.textPos = 0;
}

void PushIncludeFile(FILE* file, const std::string& name) {
  if (gLex.includes.empty()) gLex.savedLook = gLex.look;
  gLex.includes.push_back(file);
  gLex.sourceNames.push_back(name);
  LexerState::SourceLines lines;
  lines.source = static_cast<uint32_t>(gLex.sourceNames.size());
  gLex.sourceLines.push_back(lines);
  gLex.look = kEol;  // the file's first line comes next
}

bool PushIncludeFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  PushIncludeFile(file, path);
  return true;
}

uint32_t IncludeDepth() { return static_cast<uint32_t>(gLex.includes.size()); }

void CloseAllIncludes() {
  if (gLex.includes.empty()) return;
  for (FILE* file : gLex.includes) std::fclose(file);
  gLex.includes.clear();
  gLex.sourceLines.resize(1);
  SkipToLineEnd();  // the rest of the include line being read is abandoned
  gLex.look = gLex.savedLook;
}

const std::string& SourceBuffer() { return gLex.source; }

uint32_t LexColumn() { return gLex.column; }

SourcePoint CaretPoint() {
  if (gLex.ringIndex < 0) return SourcePoint{0, 1, gLex.column};
  const RingLine& line = gLex.ring[gLex.ringIndex];
  return SourcePoint{line.source, line.line, line.columnBase + gLex.column};
}

const std::string& SourceName(uint32_t source) {
  static const std::string none;
  if (source == 0 || source > gLex.sourceNames.size()) return none;
  return gLex.sourceNames[source - 1];
}

void EchoPendingLines(std::string& out, uint32_t statement) {
  if (gLex.linesRead <= gLex.linesEchoed || gLex.ringIndex < 0) return;
  uint64_t pending = gLex.linesRead - gLex.linesEchoed;
  if (pending > kRingLines) pending = kRingLines;
  for (uint64_t i = pending; i-- > 0;) {
    const RingLine& line = gLex.ring[(gLex.ringIndex + kRingLines - i) % kRingLines];
    if (line.tag != statement) continue;
    uint32_t length = line.length;
    while (length > 0 && static_cast<uint8_t>(line.text[length - 1]) <= 32) --length;
    out += "  ";
    out.append(line.text, length);
    out += "\r\n";
  }
  gLex.linesEchoed = gLex.linesRead;
}

}  // namespace vesk
