// Placeholder until the statement parser lands: keeps the tree linking.
#include "frontend/parser.h"

namespace vesk {
bool ParseArgument(uint32_t, ArgView) { return true; }
bool ParseHead(uint32_t, bool, Addr&, uint32_t&, Addr&) { return true; }
void RetypeVariableArgs(Addr, uint32_t) {}
bool ParseConstantDefinition(Addr) { return true; }
}  // namespace vesk
