// The places of unresolvable calls: the call nodes of the compiled bodies are met in the
// order their calls were parsed (the goal first, then each rule in definition order, each
// body in tree order), so the n-th call of the walk is the n-th call of the source index.
#include "backend/warning_places.h"

#include <string>
#include <vector>

#include "backend/warnings.h"
#include "frontend/errors.h"
#include "frontend/messages.h"
#include "frontend/source_index.h"
#include "model/program.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// The calls linking resolves, in the order they were parsed.
std::vector<const SourceEntry*> ResolvedCalls() {
  std::vector<const SourceEntry*> calls;
  for (const SourceEntry& e : Sources().entries)
    if (e.kind == SourceKind::Call && e.resolved) calls.push_back(&e);
  return calls;
}

// The next recorded call from `next` on that names the node's predicate, or nullptr.
const SourceEntry* MatchCall(const std::vector<const SourceEntry*>& calls, size_t& next,
                             FormulaNode node) {
  std::string_view name(NameText(node.name()), NameLength(node.name()));
  for (size_t i = next; i < calls.size(); ++i) {
    if (calls[i]->name != name || calls[i]->argc != node.argc()) continue;
    next = i + 1;
    return calls[i];
  }
  return nullptr;
}

}  // namespace

void PlaceUnresolvedCalls() {
  std::vector<const SourceEntry*> calls = ResolvedCalls();
  size_t next = 0;
  auto place = [&](FormulaNode node) {
    const SourceEntry* call = MatchCall(calls, next, node);
    if (!IsUnresolvedCall(node) || !call) return;
    ErrorPlace at;
    at.text = call->nameSpan.text;
    at.file = call->nameSpan.file;
    at.line = call->nameSpan.line;
    at.column = at.first = call->nameSpan.column;
    at.message = msg::kWarnCannotBeUnified + call->name + "/" + std::to_string(call->argc);
    AddWarningPlace(std::move(at));
  };
  if (Program().goal) ForEachCall(GoalRecord{Program().goal}.body(), place);
  ForEachRule([&](RuleDef r) { ForEachCall(r.body(), place); });
}

}  // namespace vesk
