// The error list and the reporting operations every pass uses, and the places of the errors
// and warnings they report, kept beside the list for editors and tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/lexer.h"
#include "model/program.h"

namespace vesk {

enum class Severity : uint8_t { Error, Warning };

// Where one error or warning stands. The error list stays the text shown to the user; this
// is what a tool jumps to.
struct ErrorPlace {
  Severity severity = Severity::Error;
  char text = 'P';      // the text the pass read: 'P' the program, 'G' the goal
  std::string file;     // the include file as its directive names it; "" the text itself
  uint32_t line = 0;    // 1-based; 0 when the error has no place in a text (linking's)
  uint32_t column = 0;  // 1-based: the column the caret marks
  uint32_t first = 0;   // first column of the token it is about (<= column on its line)
  bool caret = false;   // the error list shows a caret line for it
  std::string message;  // one line
};

struct CompileState {
  std::string errorList;           // CR LF lines; each pass starts it with its header
  uint32_t errorCount = 0;         // errors reported in the pass
  bool fatalStop = false;          // an include problem ends the pass at once
  uint32_t statementNumber = 1;    // tags source lines for the echo
  bool goalPresent = false;        // the goal text holds a goal formula (or had errors)
  std::vector<ErrorPlace> places;  // every error and warning of the pass, in report order
  void Reset() { *this = CompileState{}; }
};

// The front end's error list (a part of gFrontEnd).
CompileState& Compile();

// Starts a pass's error list with its header line; the places of the last pass are dropped.
void StartErrorList(const char* header);

// Reports message at the lexer's column (echoed lines, caret, message); nothing is
// recorded while the current token is LexE. Always returns true ("error").
bool ErrorAt(const char* message);
// message + number in decimal + suffix, reported like ErrorAt. Always true.
bool ErrorAtNum(const char* message, int64_t number, const char* suffix = nullptr);
// An error without position: with firstInStatement, CR LF and the pending lines first;
// then the message and CR LF. Nothing while the current token is LexE. Always true.
// Its place is `at` when given (not printed), else the caret's.
bool ErrorNote(const std::string& message, bool firstInStatement, const SourcePoint* at = nullptr);
// Appends raw text to the error list and counts one error (linking's own texts); its place
// has no line, and its message is the text's first non-blank line.
void AppendErrorText(const std::string& text);

// Counts a warning of a kind (as CountWarning does) and records message at `at`.
void WarnAt(uint32_t WarningCounters::*counter, const SourcePoint& at, const std::string& message);
// Records a warning counted elsewhere (linking's unresolvable calls) at a place.
void AddWarningPlace(ErrorPlace place);
// The place of a point of the current pass's text or its include files.
ErrorPlace PlaceOf(const SourcePoint& at);

}  // namespace vesk
