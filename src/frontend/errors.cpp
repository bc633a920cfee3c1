/*
 * Collects error text and a count in one state shared through gFrontEnd. The Error functions
 * return true even when they record nothing, so a parser can return the call as its own failure.
 * Nothing here clears the state; CompileProgram sets the header beforehand.
 */
#include "frontend/errors.h"

#include <cstring>

#include "frontend/front_end.h"
#include "frontend/lexer.h"

namespace vesk {

namespace {
CompileState& gCompile = gFrontEnd.errors;

bool Swallowed() { return CurKind() == kTkLexError; }
}  // namespace

CompileState& Compile() { return gCompile; }

bool ErrorAt(const char* message) {
  if (Swallowed()) return true;
  std::string& out = gCompile.errorList;
  out += "\r\n";
  EchoPendingLines(out, gCompile.statementNumber);
  uint32_t c = LexColumn();
  out.append(c + 1, ' ');
  out += '^';
  uint32_t len = static_cast<uint32_t>(std::strlen(message));
  if (c > 100u - len) {  // unsigned on purpose: a long message never fits the caret line
    out += "\r\n";
    // Ends the message under the caret: column 90 and length 20 give 72 blanks. Signed, since a
    // message longer than c + 2 starts at the margin.
    int64_t pad = int64_t{c} - len + 2;
    if (pad > 0) out.append(static_cast<size_t>(pad), ' ');
  } else {
    out += ' ';
  }
  out += message;
  out += "\r\n";
  ++gCompile.errorCount;
  return true;
}

bool ErrorAtNum(const char* message, int64_t number, const char* suffix) {
  std::string text = message;
  text += std::to_string(number);
  if (suffix) text += suffix;
  return ErrorAt(text.c_str());
}

bool ErrorNote(const std::string& message, bool firstInStatement) {
  if (Swallowed()) return true;
  std::string& out = gCompile.errorList;
  if (firstInStatement) {
    out += "\r\n";
    EchoPendingLines(out, gCompile.statementNumber);
  }
  out += message;
  out += "\r\n";
  ++gCompile.errorCount;
  return true;
}

// Skips the token check, so the text is recorded whatever token is current.
void AppendErrorText(const std::string& text) {
  gCompile.errorList += text;
  ++gCompile.errorCount;
}

}  // namespace vesk
