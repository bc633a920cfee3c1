// The internal-code listing (a CR LF text) and the pieces of it that the warnings text and
// the errors of linking share.
#pragma once
#include <string>

#include "backend/printer.h"
#include "model/records.h"

namespace vesk {

// The listing of facts, rules, relations and the goal; extended adds node numbers,
// control links and flags, UnifyHT lines, delete lists and NextBox identifications.
std::string ListProgram(bool extended);
// A definition's head as the listing prints it: "L " first for a Lin fact or rule, then
// the name and the parenthesised arguments (used by "Too complex rule").
std::string DefinitionHeadText(PredDef def);

// What the fact lines remember from one fact to the next: lines of the current predicate,
// lines in all, the group of the last fact listed (-1 none) and the previous fact.
struct FactLineState {
  uint32_t perPredicate = 0;
  uint32_t total = 0;
  int32_t lastGroup = -1;
  Addr previousFact = 0;
};
// Lists one fact unless a limit or the group rule leaves it out (50 lines per predicate,
// 200 in all, one line per array declaration): its head, its UnifyHT line (extended) and
// its successors.
void ListFact(Printer& p, FactLineState& state, FactDef fact, bool extended);
// The "## UnifyHT:" line of a variable table (extended listings only; nothing when no
// variable has the flag).
void ListUnifyHT(Printer& p, Addr vars, uint32_t count, bool extended);
// The candidate lines of a list ("F "/"R " and the head), at most 20, then ". ....".
void ListCandidates(Printer& p, Addr list, uint32_t indent);
// The symbol of a compound's connective; ends in FatalFailure "StreamLogConnect" above 4.
const char* ConnectiveSymbol(uint8_t conn);

}  // namespace vesk
