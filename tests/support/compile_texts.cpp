/*
 * Converts both texts to CR LF and runs the compile sequence on them in a session that lasts only
 * for the call.
 */
#include "support/compile_texts.h"

namespace vesk::test {

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

CompileOutcome CompileTexts(const std::string& program, const std::string& goal) {
  CompileSession session;
  session.programText = WithCrLf(program);
  session.goalText = WithCrLf(goal);
  return RunCompileSequence(session);
}

}  // namespace vesk::test
