// Placeholder until the formula parser lands: keeps the tree linking.
#include "frontend/parser.h"

namespace vesk {
bool ParseFormula(FormulaInfo&, FormulaNode) { return true; }
bool ParseRelationBody(FormulaInfo&, FormulaNode) { return true; }
bool ParseConstantExpression(int32_t& value) {
  value = 0;
  return true;
}
bool CheckStatementVariables(bool) { return false; }
}  // namespace vesk
