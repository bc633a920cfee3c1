// The passes' own entry points (one statement of the program pass, one fact, the
// directives that may stand between statements of either text, the goal pass) and the
// messages they report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "model/space.h"

namespace vesk {

// Lexer flags of the first token of a program statement: the modifier and temporal
// keywords are recognised there.
constexpr uint32_t kStatementFlags = LX_LIN | LX_COM | LX_INIT;
// Lexer flags of the first token of the goal text.
constexpr uint32_t kGoalFlags = LX_ONCE | LX_NOT | LX_NEG | LX_INIT | LX_NOH;

// One statement of the program pass; the current token is its first token. Returns true
// on error (reported). On success the current token is "." or the end of the text.
bool ParseStatement();

// One fact: the current token is its name (an atom). Parses the head, runs the variable
// checks (once-only warnings suppressed for Com facts) and stores the fact records.
// Returns true on error; on success the token after the head is current.
bool ParseFact(bool lin, bool com);

// Zero or more directives at the current token ("#"); returns with the first token that is
// not "#", read with flags. True when the pass must stop at once (Compile().fatalStop).
bool ParseDirectives(uint32_t flags);

// The goal pass over the current lexer input. True when it failed: errors were reported
// (the goal-present flag is then set) or no goal formula was found.
bool GoalPass();

// An include file as the last program pass found it.
struct IncludeRecord {
  std::string name;  // as written in the directive
  std::string path;  // as opened
  bool statOk = false;
  int64_t mtime = 0;
  int64_t size = 0;
};

// Reads the modification time (nanoseconds) and size of the file at path into record;
// false when they cannot be read. regular, when given, tells whether it is a regular file.
bool ReadFileStamp(const std::string& path, IncludeRecord& record, bool* regular = nullptr);

// The include records of the last program pass (filled by the directive parser).
std::vector<IncludeRecord>& LastIncludes();
// Directory against which include names are resolved during the pass.
void SetIncludeBase(const std::string& dir);

// The shared end item of [] for this compilation, created when missing.
Addr EnsureEmptyList();

// The limits of statements.
constexpr uint32_t kMaxArguments = 100;
constexpr uint32_t kMaxListVariables = 99;  // variable elements before the tail
constexpr uint32_t kMaxArraySize = 32768;
constexpr uint32_t kMaxFormatWidth = 255;
constexpr uint32_t kMaxIncludeDepth = 5;

}  // namespace vesk
