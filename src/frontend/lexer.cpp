// Placeholder until the lexer lands: keeps the tree linking.
#include "frontend/lexer.h"

namespace vesk {
namespace {
Token gCur;
std::string gSource;
}  // namespace
Token& CurToken() { return gCur; }
uint32_t NextToken(uint32_t) { return gCur.kind = kTkEnd; }
void PushBack(const Token&) {}
void ResetLexer() {}
void MarkStatementStart() {}
void SetLexerText(const std::string*) {}
bool PushIncludeFile(const std::string&) { return false; }
uint32_t IncludeDepth() { return 0; }
void CloseAllIncludes() {}
const std::string& SourceBuffer() { return gSource; }
uint32_t LexColumn() { return 0; }
void EchoPendingLines(std::string&, uint32_t) {}
}  // namespace vesk
