/*
 * Builds test texts by appending pieces, with the separator before each one but the first, so that
 * no pieces give an empty text, and searches the compile error list for a substring.
 */
#include "support/texts.h"

#include "frontend/errors.h"

namespace vesk::test {

std::string Repeat(const std::string& unit, size_t n, const std::string& sep) {
  std::string out;
  out.reserve((unit.size() + sep.size()) * n);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += sep;
    out += unit;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

bool ErrorListHas(const std::string& text) {
  return Compile().errorList.find(text) != std::string::npos;
}

}  // namespace vesk::test
