// The words that editors colour: the keywords of the lexer's table and the names of the
// built-in table, read from those tables so that the workbench's highlighter and the
// editor grammar (editors/) never hold a list of their own.
#pragma once
#include <string_view>
#include <vector>

namespace vesk {

// Every spelling of every keyword, lower-case and capitalised, in the table's order.
// One-letter spellings (the alignment marks "l", "r" of formats) are left out: coloured
// everywhere, they would mark every such name.
std::vector<std::string_view> HighlightedKeywords();
// The names of the built-in predicates, in the table's order.
std::vector<std::string_view> HighlightedBuiltins();

}  // namespace vesk
