// The warnings text shown after a compile (a CR LF text).
#pragma once
#include <string>

#include "model/records.h"

namespace vesk {

// The warnings text built from the warning counters ("" when there are none).
std::string WarningsText();
// A call of a program predicate that linking gave no candidate.
bool IsUnresolvedCall(FormulaNode n);

}  // namespace vesk
