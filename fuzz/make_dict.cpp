// Writes the fuzzing dictionary of the language to standard output, taken from the
// engine's own tables: the lexer's keywords (both spellings), its multi-character
// operators, the operations of expressions, the built-ins' names and option words, and
// the punctuation of statements, patterns and regular expressions.
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "frontend/builtins.h"
#include "frontend/lexer.h"
#include "model/records.h"

using namespace vesk;

namespace {

// The text that a token kind packs, as TokenCode packs it.
std::string Unpacked(uint32_t kind) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (char c = static_cast<char>(kind >> shift & 0xFF)) text += c;
  return text;
}

}  // namespace

int main() {
  std::set<std::string> words;
  for (const KeywordSpelling& k : KeywordSpellings()) {
    words.emplace(k.lower);
    if (!k.capital.empty()) words.emplace(k.capital);
  }
  for (uint32_t kind : {kTkArrow, kTkDoubleArrow, kTkNeck, kTkTildeEq, kTkLe, kTkGe, kTkEqEq,
                        kTkNotEq, kTkAndOp, kTkOrOp})
    words.insert(Unpacked(kind));
  words.insert("<-");  // the second spelling of ":-"
#define VK_DICT_OP(name, code, text) words.insert(text);
  VK_EXPR_OPERATIONS(VK_DICT_OP)
#undef VK_DICT_OP
  for (uint32_t i = 0; i < kBuiltinCount; ++i) {
    const Builtin& b = Builtins()[i];
    words.insert(b.name);
    words.insert(std::string(b.name) + "(");
    for (uint32_t f = 0; f < b.formCount; ++f)
      for (const char* const* w = b.forms[f].words; w && *w; ++w) words.insert(*w);
  }
  for (std::string_view p :
       {".",  ",",  ";",  "*",  "+",    "&", "|",           "!",  "^",  "~",  "@",         "_",
        "=",  "(",  ")",  "[",  "]",    "{", "}",           "'",  "\"", "`",  "%",         "//",
        "/*", "*/", "[^", "\\", "\r\n", ":", "-2147483648", "0h", "0o", "0b", "2147483647"})
    words.emplace(p);
  words.insert(std::string(1, '\0'));  // what separates the texts of an input
  for (const std::string& w : words) {
    std::fputc('"', stdout);
    for (unsigned char c : w) {
      if (c == '"' || c == '\\')
        std::printf("\\%c", c);
      else if (c < 32 || c > 126)
        std::printf("\\x%02X", c);
      else
        std::fputc(c, stdout);
    }
    std::fputs("\"\n", stdout);
  }
  return 0;
}
