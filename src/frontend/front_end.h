// The front end's state: the lexer, the error list, the statement's variables, the formula
// stack, the include state and the parsers' scratch areas, in one instance (gFrontEnd).
// ResetEngine resets it with the other subsystems; each pass starts its own parts afresh.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/directives.h"
#include "frontend/errors.h"
#include "frontend/formula.h"
#include "frontend/lexer.h"
#include "frontend/regex.h"
#include "frontend/source_index.h"
#include "frontend/stmt_vars.h"
#include "model/records.h"

namespace vesk {

// ---- lexer ---------------------------------------------------------------------------------
constexpr uint32_t kRingLines = 10;
constexpr uint32_t kTextLineMax = 1024;  // stored text: characters per line
constexpr uint32_t kMaxPushBack = 4;

struct RingLine {
  uint32_t tag = 0;  // statement that read a character of the line; 0 = none yet
  uint32_t length = 0;
  uint32_t source = 0;      // SourcePoint::source of the line
  uint32_t line = 0;        // its 1-based line in that source
  uint32_t columnBase = 0;  // characters of the same source line before this piece
  char text[kTextLineMax + 1] = {};
};

struct LexerState {
  // input
  const std::string* text = nullptr;  // the stored text being read
  size_t textPos = 0;                 // next character of it
  std::vector<FILE*> includes;        // open include files, innermost last
  // Lines of the stored text and of each open include file: the line being read, and
  // whether it was cut (a piece of the same line follows). The text's entry comes first.
  struct SourceLines {
    uint32_t source = 0;
    uint32_t line = 0;
    uint32_t pieceStart = 0;  // columnBase of the piece read last
    uint32_t pieceLength = 0;
    bool cut = false;
  };
  std::vector<SourceLines> sourceLines = {SourceLines{}};
  std::vector<std::string> sourceNames;  // include files opened in the pass, as named
  int savedLook = kLineEnd;              // the including text's lookahead while files are open
  // lines
  RingLine ring[kRingLines];  // the last lines read, for the echo of the error list
  int ringIndex = -1;         // the current line's slot, -1 before the first line
  uint32_t linePos = 0;       // next character of the current line
  uint32_t column = 0;        // 1-based column of the last character read
  uint64_t linesRead = 0;
  uint64_t linesEchoed = 0;  // lines already shown in the error list
  // characters
  int look = kLineEnd;        // 0: consumed; else the raw lookahead
  bool slashPending = false;  // a "/" that is no comment was taken to look past it
  bool commentSkipped = false;
  uint32_t flags = 0;        // the context flags of the token being read
  bool tokenFailed = false;  // the token being read reported an error
  // tokens
  Token cur;                   // the current token
  Token pushed[kMaxPushBack];  // pushed-back tokens, the last one on top
  uint32_t pushCount = 0;
  std::string source;  // the text of the last `sour` token
  // Closes the include files and makes the state a fresh lexer's.
  void Reset();
};

// ---- formula stack -------------------------------------------------------------------------
// The operands of every open formula level wait here, one formula node each, until their
// level is complete and copied into the pool. Slots are named by offset, since the area
// may move when it grows: a slot's address is taken only after the last push that
// precedes its use.
class FormulaStack {
 public:
  uint32_t Push() {
    if (top_ + FormulaNode::kSize > cap_) Grow();
    uint32_t slot = top_;
    top_ += FormulaNode::kSize;
    Fill(base_ + slot, 0, FormulaNode::kSize);
    return slot;
  }
  FormulaNode At(uint32_t slot) const { return {base_ + slot}; }
  uint32_t top() const { return top_; }
  void PopTo(uint32_t slot) { top_ = slot; }
  // Empties the stack; its area is kept for the next formula.
  void Reset() { top_ = 0; }

 private:
  void Grow() {
    uint32_t cap = cap_ ? cap_ * 2 : 4 * kMaxLevelOperands * FormulaNode::kSize;
    Addr moved = SpaceAlloc(cap);
    if (top_) CopyBytes(moved, base_, top_);
    SpaceFree(base_);
    base_ = moved;
    cap_ = cap;
  }
  Addr base_ = 0;     // the area in the address space
  uint32_t cap_ = 0;  // its size in bytes
  uint32_t top_ = 0;  // bytes in use
};

// ---- heads ---------------------------------------------------------------------------------
// What one head declared while it was parsed; the statement reads it afterwards.
struct HeadState {
  bool active = false;      // inside ParseHead
  uint32_t dimensions = 0;  // leading array dimensions declared so far
  uint64_t arraySize = 1;   // product of their sizes
  bool hasPattern = false;  // a list pattern among the arguments
  SourcePoint start;        // where its name stands
};

// ---- includes ------------------------------------------------------------------------------
struct IncludeState {
  std::string base;                    // directory that include names are resolved against
  std::vector<IncludeRecord> records;  // the include files of the last program pass
  void Reset();
};

// ---- scratch areas -------------------------------------------------------------------------
// Work areas of the parsers in the address space, allocated on first use and kept.
struct ScratchAreas {
  Addr builtinArgs = 0;    // the arguments of the built-in call being parsed
  Addr headArgs = 0;       // the arguments of the outermost head being parsed
  uint32_t headDepth = 0;  // heads being parsed (a nested one takes its arguments from the pool)
  // Forgets the heads being parsed; the areas are kept.
  void Reset() { headDepth = 0; }
};

struct FrontEndState {
  LexerState lexer;       // input, line ring, lookahead, current and pushed-back tokens
  CompileState errors;    // the error list and the pass's counters
  StmtVarTable stmtVars;  // the variables of the statement being parsed
  FormulaStack formulas;  // operands of the open formula levels
  HeadState head;         // the head being parsed
  HeadState lastHead;     // the last head finished
  uint32_t nesting = 0;   // open parentheses of formulas and expressions
  IncludeState includes;  // include base and the stamps of the last program pass
  ScratchAreas scratch;   // the parsers' work areas
  MatchState match;       // the matcher of regular expressions and token classes
  SourceIndex sources;    // the definitions and calls read, with their places
  // Resets every part: a fresh front end (the scratch areas are kept).
  void Reset();
};

extern FrontEndState gFrontEnd;

}  // namespace vesk
