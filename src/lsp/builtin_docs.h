// What the manual's table of built-in predicates says about each one: its argument forms
// and its text, built into the server from doc/manual.md.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vesk::lsp {

struct BuiltinDoc {
  std::vector<std::string> forms;  // "atom_length(A, L)", one per way of calling it
  std::string text;                // the manual's text (markdown)
};

// The manual's entry for the built-in called name, or nullptr when the table has none.
const BuiltinDoc* BuiltinDocOf(std::string_view name);

}  // namespace vesk::lsp
