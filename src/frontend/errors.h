// The error list and the reporting operations every pass uses.
#pragma once
#include <cstdint>
#include <string>

namespace vesk {

struct CompileState {
  std::string errorList;         // CR LF lines; each pass starts it with its header
  uint32_t errorCount = 0;       // errors reported in the pass
  bool fatalStop = false;        // an include problem ends the pass at once
  uint32_t statementNumber = 1;  // tags source lines for the echo
  bool goalPresent = false;      // the goal text holds a goal formula (or had errors)
  void Reset() { *this = CompileState{}; }
};

// The front end's error list (a part of gFrontEnd).
CompileState& Compile();

// Reports message at the lexer's column (echoed lines, caret, message); nothing is
// recorded while the current token is LexE. Always returns true ("error").
bool ErrorAt(const char* message);
// message + number in decimal + suffix, reported like ErrorAt. Always true.
bool ErrorAtNum(const char* message, int64_t number, const char* suffix = nullptr);
// An error without position: with firstInStatement, CR LF and the pending lines first;
// then the message and CR LF. Nothing while the current token is LexE. Always true.
bool ErrorNote(const std::string& message, bool firstInStatement);
// Appends raw text to the error list and counts one error (linking's own texts).
void AppendErrorText(const std::string& text);

}  // namespace vesk
