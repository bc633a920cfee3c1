// The compiled form of heads and calls: which head variables are first occurrences (their
// cells are written without being read), since a repeated variable taken for a first one
// would match anything.
#include "backend/compiled_heads.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/back_end.h"
#include "model/program.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"

namespace vesk {
namespace {

class CompiledHeadsTest : public test::EngineTest {
 protected:
  test::ScopedFakeToolkit toolkit;
};

std::string ElemText(const ElemCode& e) {
  static const char* const kNames[] = {"_", "k", "F", "c"};
  return kNames[e.op];
}

// The codes of n arguments as one word each: _ anon, k constant, l list constant, F fresh,
// c cell, and a pattern's elements and tail in brackets.
std::string CodesText(const ArgCode* codes, uint32_t n) {
  static const char* const kNames[] = {"_", "k", "l", "P", "F", "c"};
  std::string text;
  for (uint32_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    text += kNames[codes[i].op];
    if (codes[i].op != kArgPattern) continue;
    const ElemCode* e = gBackEnd.heads.elems.data() + codes[i].elems;
    text += '[';
    for (uint32_t k = 1; k <= e[0].value; ++k) text += ElemText(e[k]);
    text += '|' + ElemText(e[e[0].value + 1]) + ']';
  }
  return text;
}

// The codes of the first definition named name, "none" when it has none.
std::string HeadText(const std::string& name) {
  std::string text = "no such definition";
  auto look = [&](PredDef d) {
    if (text != "no such definition" || HostStr(d.name()) != name) return;
    const ArgCode* codes = CompiledArgsOf(gBackEnd.heads, d.a);
    text = codes ? CodesText(codes + 1, d.argc()) : "none";
  };
  ForEachFact([&](FactDef f) { look(f); });
  ForEachRule([&](RuleDef r) { look(r); });
  return text;
}

TEST_F(CompiledHeadsTest, OnlyTheFirstOccurrenceInACleanedAreaIsFresh) {
  ASSERT_EQ(test::CompileTexts("rule([X, X | T], T, Y, Y, _, [1], 2) :- [Y > 0].\n"
                               "fact(X, a, X, [Y | _]).\n"
                               "com c(K, K).\n"
                               "ground(a, 1).\n"
                               "tail([A | B], B, A).\n"
                               "listed([1 | L], L).\n",
                               "rule(P, Q, 3, Z, _, [1], 2) * fact(b, a, V, [1]) * c(1, W)"
                               " * ground(a, 1) * tail([1, 2], R, S) * listed([1, 2], M)."),
            CompileOutcome::Compiled);
  struct Case {
    const char* name;
    const char* codes;
  } cases[] = {
      // A pattern's variables are met in order, elements before the tail, and a later
      // argument that names one again reads its cell.
      {"rule", "P[Fc|F] c F c _ l k"},
      {"fact", "F k c P[F|_]"},
      // A Com fact's cells keep their values from one use to the next: nothing is fresh.
      // A fact of constants alone is unified from its record.
      {"c", "c c"},
      {"ground", "none"},
      {"tail", "P[F|F] c c"},
      {"listed", "P[k|F] c"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadText(c.name), c.codes) << c.name;
}

}  // namespace
}  // namespace vesk
