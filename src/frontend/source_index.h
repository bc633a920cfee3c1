// What the passes saw where: the clause heads, constants and domains defined and the calls
// made in the texts, each with its place, for editors (definitions, symbols, hover). The
// compiled records keep no places; this index stands beside them until the next reset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/lexer.h"
#include "model/space.h"

namespace vesk {

enum class SourceKind : uint8_t { Fact, Rule, Relation, Constant, Call };

// A stretch of one source: from (line, column) up to (endLine, endColumn), the end
// excluded; lines and columns 1-based.
struct SourceSpan {
  char text = 'P';   // 'P' the program, 'G' the goal
  std::string file;  // the include file as its directive names it; "" the text itself
  uint32_t line = 0, column = 0;
  uint32_t endLine = 0, endColumn = 0;
};

struct SourceEntry {
  SourceKind kind = SourceKind::Call;
  std::string name;
  uint32_t argc = 0;     // arguments of a head or call; 0 for constants and domains
  SourceSpan nameSpan;   // the name
  SourceSpan whole;      // a head or a definition up to the token after it
  bool resolved = true;  // a call that linking gives candidates (not one in a relation body)
};

struct SourceIndex {
  std::vector<SourceEntry> entries;  // in the order the passes read them
  SourcePoint constantName;          // the name of the constant definition being parsed
  void Reset() { *this = SourceIndex{}; }
};

SourceIndex& Sources();

// Whether definitions (heads, constants, domains) are recorded too: only the language
// server reads them, and a table of a million facts would otherwise keep a million
// entries. Calls are always recorded (the warnings' places need them). Off by default;
// a setting of the process, not reset with the front end.
void RecordDefinitions(bool on);

// Records a definition or call whose name (interned) starts at `start`; its whole stretch
// ends where the current token starts. A definition is dropped unless RecordDefinitions
// is on.
void NoteSource(SourceKind kind, Addr name, uint32_t argc, const SourcePoint& start,
                bool resolved = true);
// The start of the name of the constant definition about to be parsed (its "=" is current
// when the definition begins, so the name's place is kept here).
void NoteConstantName(const SourcePoint& at);
// The point NoteConstantName kept.
SourcePoint ConstantNamePoint();

}  // namespace vesk
