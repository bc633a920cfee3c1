// The character classes of the language's names and numbers (ASCII only, whatever the
// locale): for the lexer, the token classes of regular expressions and the printer.
#pragma once

namespace vesk {

constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLetter(int c) { return IsLower(c) || IsUpper(c); }
// A letter or "_": what may begin an identifier.
constexpr bool IsIdentStart(int c) { return IsLetter(c) || c == '_'; }
// Letters, digits and "_": what names are made of.
constexpr bool IsNameChar(int c) { return IsIdentStart(c) || IsDigit(c); }

}  // namespace vesk
