// The rows of the manual's built-in table ("| `forms` | text | example |"), read once.
#include "lsp/builtin_docs.h"

#include <map>

#include "frontend/builtins.h"

namespace vesk::lsp {

namespace {

// The manual's section on the built-ins, as the build took it from doc/manual.md.
constexpr const char* kManualSection =
#include "lsp/manual_builtins.inc"
    ;

// The cells of a table row, trimmed ("| a | b |" gives a and b).
std::vector<std::string> Cells(std::string_view row) {
  std::vector<std::string> cells;
  size_t at = row.find('|');
  while (at != std::string_view::npos) {
    size_t next = row.find(" |", at + 1);
    if (next == std::string_view::npos) break;
    std::string_view cell = row.substr(at + 1, next - at - 1);
    while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
    cells.emplace_back(cell);
    at = next + 1;
  }
  return cells;
}

// The `code` pieces of a cell.
std::vector<std::string> CodePieces(const std::string& cell) {
  std::vector<std::string> pieces;
  for (size_t open = cell.find('`'); open != std::string::npos;) {
    size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    pieces.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return pieces;
}

std::map<std::string, BuiltinDoc, std::less<>> ReadTable() {
  std::map<std::string, BuiltinDoc, std::less<>> docs;
  std::string_view text = kManualSection;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with("| `")) continue;
    std::vector<std::string> cells = Cells(line);
    if (cells.size() < 2) continue;
    for (const std::string& form : CodePieces(cells[0])) {
      std::string name = form.substr(0, form.find('('));
      if (!BuiltinByName(name.c_str())) continue;
      BuiltinDoc& doc = docs[name];
      doc.forms.push_back(form);
      doc.text = cells[1];
    }
  }
  return docs;
}

}  // namespace

const BuiltinDoc* BuiltinDocOf(std::string_view name) {
  static const std::map<std::string, BuiltinDoc, std::less<>> docs = ReadTable();
  auto it = docs.find(name);
  return it == docs.end() ? nullptr : &it->second;
}

}  // namespace vesk::lsp
