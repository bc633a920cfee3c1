// The context-driven lexer: tokens for the parsers, the ring of the last ten source
// lines for the error list, include files, constants replaced by their values, push-back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "model/space.h"

namespace vesk {

// Packs up to four characters big-endian, as token kind codes are written.
constexpr uint32_t TokenCode(const char* s) {
  uint32_t v = 0;
  for (int i = 0; s[i]; ++i) v = (v << 8) | static_cast<uint8_t>(s[i]);
  return v;
}

// ---- token kinds --------------------------------------------------------------------------
constexpr uint32_t kTkEnd = 3;
// What NextToken with LX_PEEK gives at the end of the current line (the lexer's lookahead
// there too).
constexpr uint32_t kLineEnd = 13;
constexpr uint32_t kTkAtom = TokenCode("atom");
constexpr uint32_t kTkVar = TokenCode("var");
constexpr uint32_t kTkAnon = TokenCode("anon");
constexpr uint32_t kTkInt = TokenCode("int");
constexpr uint32_t kTkString = TokenCode("stri");
constexpr uint32_t kTkSource = TokenCode("sour");
constexpr uint32_t kTkLexError = TokenCode("LexE");
constexpr uint32_t kTkMain = TokenCode("Main");
constexpr uint32_t kTkData = TokenCode("Data");
constexpr uint32_t kTkInclude = TokenCode("Incl");
constexpr uint32_t kTkInit = TokenCode("Init");
constexpr uint32_t kTkNext = TokenCode("Next");
constexpr uint32_t kTkANext = TokenCode("ANxt");
constexpr uint32_t kTkNoh = TokenCode("Noha");
constexpr uint32_t kTkNoh2 = TokenCode("Noh2");
constexpr uint32_t kTkDir = TokenCode("Dir");
constexpr uint32_t kTkOnce = TokenCode("Once");
constexpr uint32_t kTkAOnce = TokenCode("AOnc");
constexpr uint32_t kTkNot = TokenCode("not");
constexpr uint32_t kTkNeg = TokenCode("Neg");
constexpr uint32_t kTkLin = TokenCode("Lin");
constexpr uint32_t kTkCom = TokenCode("Com");
constexpr uint32_t kTkAlignL = TokenCode("AliL");
constexpr uint32_t kTkAlignR = TokenCode("AliR");
constexpr uint32_t kTkArrow = TokenCode("->");
constexpr uint32_t kTkDoubleArrow = TokenCode("->>");
constexpr uint32_t kTkNeck = TokenCode(":-");
// The token of an operation of expression code: its text, packed.
constexpr uint32_t OperationToken(uint8_t op) { return TokenCode(OperationText(op)); }
constexpr uint32_t kTkLe = OperationToken(kOpLe);
constexpr uint32_t kTkGe = OperationToken(kOpGe);
constexpr uint32_t kTkEqEq = OperationToken(kOpEq);
constexpr uint32_t kTkNotEq = OperationToken(kOpNe);
constexpr uint32_t kTkTildeEq = TokenCode("~=");  // a second spelling of kOpNe
constexpr uint32_t kTkAndOp = OperationToken(kOpAnd);
constexpr uint32_t kTkOrOp = OperationToken(kOpOr);

// ---- context flags ------------------------------------------------------------------------
enum LexFlags : uint32_t {
  LX_SIGNED = 0x1,
  LX_UNSIGNED = 0x2,
  LX_STRING = 0x4,
  LX_ONCE = 0x10,
  LX_NOT = 0x20,
  LX_SOURCE = 0x100,
  LX_ALIGN = 0x200,
  LX_LIN = 0x1000,
  LX_NEG = 0x2000,
  LX_COM = 0x4000,
  LX_INIT = 0x10000,
  LX_NOH = 0x20000,
  LX_NECK = 0x100000,
  LX_ARROW = 0x200000,
  LX_DIRECTIVE = 0x1000000,
  LX_PEEK = 0x2000000,
  LX_PERCENT = 0x10000000,
};

constexpr uint32_t kMaxTokenText = 256;

// Where a character stands: its source (0 the text being compiled, k the k-th include file
// opened in the pass), its 1-based line in that source and its 1-based column.
struct SourcePoint {
  uint32_t source = 0;
  uint32_t line = 0;
  uint32_t column = 0;
};

struct Token {
  uint32_t kind = 0;
  int32_t value = 0;
  uint32_t length = 0;                // characters in text
  char text[kMaxTokenText + 1] = {};  // NUL-terminated
  Addr name = 0;                      // the interned text, once the lexer interned it
  SourcePoint start;                  // where its first character stands
};

// The current token (the one NextToken returned last).
Token& CurToken();
inline uint32_t CurKind() { return CurToken().kind; }
inline bool IsKind(uint32_t kind) { return CurKind() == kind; }
// The interned name of a token's text (interned at most once per token).
Addr TokenName(const Token& t);
inline Addr TokenName() { return TokenName(CurToken()); }

// The kind of the next token read with flags (also the current token). A pushed-back
// token is popped first. With LX_PEEK: the next significant character of the current
// line (13 at its end), not consumed.
uint32_t NextToken(uint32_t flags);
// Pushes a token back (ignored when four are pending).
void PushBack(const Token& token);
// Start of a pass: line counts 0, echoed count and ring index -1, lookahead 13, no push-back.
void ResetLexer();
// Marks every line before the current one as echoed.
void MarkStatementStart();

// ---- input ---------------------------------------------------------------------------------
// Reads from a stored text (lines separated by CR, line feeds at line starts skipped).
void SetLexerText(const std::string* text);
// Makes an opened include file the lexer's current source; the lexer closes it at its end
// or in CloseAllIncludes. The including text's lookahead is saved when the first one opens.
// name is the file as its directive names it (for the places of errors).
void PushIncludeFile(FILE* file, const std::string& name = "");
// Opens the file at path and pushes it as above; false when it cannot be opened.
bool PushIncludeFile(const std::string& path);
uint32_t IncludeDepth();
void CloseAllIncludes();
// The text of a `sour` token (any length, CR for line ends inside it).
const std::string& SourceBuffer();

// ---- for the error list ------------------------------------------------------------------
// 1-based column of the last character read in its line.
uint32_t LexColumn();
// Where the last character read stands (the column is LexColumn's, counted from the start
// of the source line when the lexer cut a long line into pieces).
SourcePoint CaretPoint();
// The name of source k (> 0) of the pass, as its include directive wrote it; "" for 0.
const std::string& SourceName(uint32_t source);
// Appends the pending source lines (those of statement `statement`, trailing blanks
// stripped, each "  " + line + CR LF) and marks them echoed.
void EchoPendingLines(std::string& out, uint32_t statement);

// ---- for editors ---------------------------------------------------------------------------
// The spellings of one keyword: lower-case, and capitalised ("" when it has none).
struct KeywordSpelling {
  std::string_view lower;
  std::string_view capital;
};
// Every keyword of the lexer's table, in its order; the workbench's highlighting reads them.
std::vector<KeywordSpelling> KeywordSpellings();

}  // namespace vesk
