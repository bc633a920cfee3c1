// Texts that tests build from repeated pieces, and the look-up in the error list.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vesk::test {

// unit n times, with sep between the copies.
std::string Repeat(const std::string& unit, size_t n, const std::string& sep = "");

// item(1) sep item(2) sep ... item(n).
template <class Item>
std::string Joined(int n, const std::string& sep, Item item) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? sep : "") + item(i);
  return out;
}

// The items with sep between them.
std::string Joined(const std::vector<std::string>& items, const std::string& sep);

// Whether the compile error list holds text.
bool ErrorListHas(const std::string& text);

}  // namespace vesk::test
