// Writes the benchmark programs and their goals into a directory:
//   facts100k.vkp/.vkg  100000 facts of three arguments
//   rules10k.vkp/.vkg   the same facts and 10000 rules, each calling that predicate
//   vars10k.vkp/.vkg    100000 facts with a variable and 10000 rules calling them
// Usage: gen_programs DIR
#include <cstdio>
#include <string>

namespace {

constexpr int kFacts = 100000;
constexpr int kRules = 10000;

void WriteFacts(std::FILE* out) {
  for (int i = 1; i <= kFacts; ++i) std::fprintf(out, "f(%d, a%d, %d).\n", i, i % 1000, i % 7);
}

void WriteFactsWithVariables(std::FILE* out) {
  for (int i = 1; i <= kFacts; ++i) std::fprintf(out, "f(%d, X, a%d).\n", i, i % 1000);
}

void WriteRules(std::FILE* out) {
  for (int k = 1; k <= kRules; ++k) std::fprintf(out, "r%d(X, Y, Z) :- f(X, Y, Z).\n", k);
}

bool WriteFile(const std::string& path, void (*body)(std::FILE*), void (*more)(std::FILE*),
               const char* text) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::perror(path.c_str());
    return false;
  }
  if (body) body(out);
  if (more) more(out);
  if (text) std::fputs(text, out);
  bool ok = std::fclose(out) == 0;
  if (ok) std::printf("wrote %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_programs DIR\n");
    return 64;
  }
  std::string dir = std::string(argv[1]) + "/";
  bool ok = WriteFile(dir + "facts100k.vkp", WriteFacts, nullptr, nullptr) &&
            WriteFile(dir + "facts100k.vkg", nullptr, nullptr, "f(500, Y, Z).\n") &&
            WriteFile(dir + "rules10k.vkp", WriteFacts, WriteRules, nullptr) &&
            WriteFile(dir + "rules10k.vkg", nullptr, nullptr, "r1(500, Y, Z).\n") &&
            WriteFile(dir + "vars10k.vkp", WriteFactsWithVariables, WriteRules, nullptr) &&
            WriteFile(dir + "vars10k.vkg", nullptr, nullptr, "r1(500, Y, Z).\n");
  return ok ? 0 : 1;
}
