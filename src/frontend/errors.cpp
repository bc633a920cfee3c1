/*
 * Keeps two records of each report in step: text appended to the shared error list, and an entry
 * in its places. Errors extend both and raise errorCount, while warnings only add a place, so they
 * never make a pass fail. Positions go through PlaceOf, which CaretPlace widens to the start of
 * the current token.
 */
#include "frontend/errors.h"

#include <cstring>

#include "frontend/front_end.h"
#include "frontend/lexer.h"
#include "model/phase.h"

namespace vesk {

namespace {
CompileState& gCompile = gFrontEnd.errors;

// ErrorAt and ErrorNote still return true when this drops their report, so the caller fails all
// the same.
bool Swallowed() { return CurKind() == kTkLexError; }

// The place of an error reported now, at the caret, about the current token.
ErrorPlace CaretPlace(const std::string& message) {
  SourcePoint caret = CaretPoint();
  ErrorPlace place = PlaceOf(caret);
  const SourcePoint& start = CurToken().start;
  // A token that began on another line or in another source cannot share this place, so first then
  // stays at the caret column. A token from column 5 with the caret at 9 gives first 5, column 9.
  if (start.source == caret.source && start.line == caret.line && start.column <= caret.column &&
      start.column > 0)
    place.first = start.column;
  place.message = message;
  return place;
}

// The non-blank lines of a CR LF text, trimmed, joined by one blank.
std::string OneLine(const std::string& text) {
  std::string line;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    size_t first = text.find_first_not_of(' ', begin);
    size_t last = text.find_last_not_of(' ', end - 1);
    // The empty stretch between CR and LF fails first < end, as do blank lines, so "\r\nab\r\n
    // cd\r\n" becomes "ab cd".
    if (first < end && last != std::string::npos && last >= first) {
      if (!line.empty()) line += ' ';
      line.append(text, first, last - first + 1);
    }
    begin = end + 1;
  }
  return line;
}

}  // namespace

CompileState& Compile() { return gCompile; }

// errorCount, fatalStop and statementNumber keep their values here.
void StartErrorList(const char* header) {
  gCompile.errorList = header;
  gCompile.places.clear();
}

ErrorPlace PlaceOf(const SourcePoint& at) {
  ErrorPlace place;
  // Any phase other than 'G' counts as the program text.
  place.text = CurrentPhase() == 'G' ? 'G' : 'P';
  place.file = SourceName(at.source);
  place.line = at.line;
  place.column = at.column > 0 ? at.column : 1;
  place.first = place.column;
  return place;
}

bool ErrorAt(const char* message) {
  if (Swallowed()) return true;
  std::string& out = gCompile.errorList;
  out += "\r\n";
  // The echo must come before the caret, which is placed by column under the echoed text.
  EchoPendingLines(out, gCompile.statementNumber);
  uint32_t c = LexColumn();
  out.append(c + 1, ' ');
  out += '^';
  uint32_t len = static_cast<uint32_t>(std::strlen(message));
  if (c > 100u - len) {  // unsigned on purpose: a long message never fits the caret line
    out += "\r\n";
    // Ends the message right under the caret: with c 90 and len 20, the caret follows 91 blanks,
    // and 72 blanks put the last character below it.
    int64_t pad = int64_t{c} - len + 2;
    if (pad > 0) out.append(static_cast<size_t>(pad), ' ');
  } else {
    out += ' ';
  }
  out += message;
  out += "\r\n";
  ++gCompile.errorCount;
  ErrorPlace place = CaretPlace(message);
  place.caret = true;
  gCompile.places.push_back(std::move(place));
  return true;
}

bool ErrorAtNum(const char* message, int64_t number, const char* suffix) {
  std::string text = message;
  text += std::to_string(number);
  if (suffix) text += suffix;
  return ErrorAt(text.c_str());
}

bool ErrorNote(const std::string& message, bool firstInStatement, const SourcePoint* at) {
  if (Swallowed()) return true;
  std::string& out = gCompile.errorList;
  if (firstInStatement) {
    out += "\r\n";
    EchoPendingLines(out, gCompile.statementNumber);
  }
  out += message;
  out += "\r\n";
  ++gCompile.errorCount;
  if (at) {
    ErrorPlace place = PlaceOf(*at);
    place.message = message;
    gCompile.places.push_back(std::move(place));
  } else {
    gCompile.places.push_back(CaretPlace(message));
  }
  return true;
}

// Not held back by a LexE token, unlike ErrorAt and ErrorNote.
void AppendErrorText(const std::string& text) {
  gCompile.errorList += text;
  ++gCompile.errorCount;
  ErrorPlace place;
  place.text = 'P';
  place.message = OneLine(text);
  gCompile.places.push_back(std::move(place));
}

void WarnAt(uint32_t WarningCounters::*counter, const SourcePoint& at, const std::string& message) {
  CountWarning(counter);
  ErrorPlace place = PlaceOf(at);
  place.severity = Severity::Warning;
  place.message = message;
  gCompile.places.push_back(std::move(place));
}

// Raises no counter, and overrides whatever severity the caller set.
void AddWarningPlace(ErrorPlace place) {
  place.severity = Severity::Warning;
  gCompile.places.push_back(std::move(place));
}

}  // namespace vesk
