// The internal-code listing and the warnings text (both CR LF texts).
#pragma once
#include <string>

#include "model/records.h"

namespace vesk {

// The listing of facts, rules, relations and the goal; extended adds node numbers,
// control links and flags, UnifyHT lines, delete lists and NextBox identifications.
std::string ListProgram(bool extended);
// The warnings text built from the warning counters ("" when there are none).
std::string WarningsText();
// A definition's head as the listing prints it: "L " first for a Lin fact or rule, then
// the name and the parenthesised arguments (used by "Too complex rule").
std::string DefinitionHeadText(PredDef def);

}  // namespace vesk
