/*
 * Flattens the keyword and built-in tables into word lists, as views that copy no characters.
 */
#include "workbench/syntax_words.h"

#include "frontend/builtins.h"
#include "frontend/lexer.h"

namespace vesk {

std::vector<std::string_view> HighlightedKeywords() {
  std::vector<std::string_view> words;
  for (const KeywordSpelling& k : KeywordSpellings()) {
    // Empty and one-character spellings are skipped, so a keyword adds zero, one or two words.
    if (k.lower.size() > 1) words.push_back(k.lower);
    if (k.capital.size() > 1) words.push_back(k.capital);
  }
  return words;
}

std::vector<std::string_view> HighlightedBuiltins() {
  std::vector<std::string_view> words;
  for (uint32_t i = 0; i < kBuiltinCount; ++i) words.push_back(Builtins()[i].name);
  return words;
}

}  // namespace vesk
