// Programs whose compile once took minutes: a long chain of atom constants used often,
// relations with more solutions than can be tried, and many facts with one successor
// list. Each is compiled in a child process that must come to its outcome within a
// generous time, so that a return of the old cost shows as a failed case, not a slow suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backend/relations.h"
#include "frontend/errors.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/compile_texts.h"
#include "support/run_process.h"
#include "support/texts.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

using test::Joined;
using test::Repeat;

constexpr int kCaseTimeoutSeconds = 120;
constexpr size_t kErrorTextKept = 4096;

// Runs check in a child; it returns "" when the compiled program is as expected, else
// what is wrong.
void ExpectInChild(const std::function<std::string()>& check) {
  test::ProcessResult child = test::RunInChild(
      [&] {
        std::string wrong = check();
        if (wrong.empty()) return 0;
        fprintf(stderr, "%s\n", wrong.c_str());
        return 1;
      },
      kCaseTimeoutSeconds, kErrorTextKept);
  EXPECT_FALSE(child.timedOut) << "no result within " << kCaseTimeoutSeconds << " s";
  EXPECT_EQ(child.signal, 0) << child.err;
  EXPECT_EQ(child.exitCode, 0) << child.err;
}

std::string Compiled(CompileOutcome outcome) {
  return outcome == CompileOutcome::Compiled ? "" : "not compiled:\n" + Compile().errorList;
}

// The definitions of a candidate list, in order.
std::vector<Addr> Defs(Addr list) {
  std::vector<Addr> defs;
  for (Candidate c{list}; c.mark() != kMarkEnd; c = c.next()) {
    defs.push_back(c.def());
    if (c.mark() == kMarkLast) break;
  }
  return defs;
}

std::vector<FactDef> Facts() {
  std::vector<FactDef> facts;
  ForEachFact([&](FactDef f) { facts.push_back(f); });
  return facts;
}

// Each fact of name is followed by the facts at the indexes given (into Facts()).
std::string SuccessorsAre(const std::string& name, const std::vector<std::vector<int>>& expected) {
  std::vector<FactDef> facts = Facts();
  size_t k = 0;
  for (FactDef f : facts) {
    if (std::string(NameText(f.name())) != name) continue;
    if (k == expected.size()) return "more facts of " + name + " than expected";
    std::vector<Addr> want;
    for (int i : expected[k]) want.push_back(facts[static_cast<size_t>(i)].a);
    if (Defs(f.successors()) != want) return "fact " + std::to_string(k) + " of " + name;
    ++k;
  }
  return k == expected.size() ? "" : "fewer facts of " + name + " than expected";
}

TEST(CompileCost, ChainOfAtomConstantsIsFollowedOnceForAllItsUses) {
  // k0 = k1, k1 = k2, ... : 30 000 links, then 100 000 facts that use k0 and a constant
  // defined after the chain that lengthens it at its end.
  ExpectInChild([] {
    std::string program =
        Joined(30000, ",\n",
               [](int i) { return "k" + std::to_string(i - 1) + " = k" + std::to_string(i); }) +
        ".\n" + Repeat("p(k0).\n", 50000) + "k30000 = end.\n" + Repeat("p(k0).\n", 50000);
    if (std::string wrong = Compiled(test::CompileTexts(program, "p(X).")); !wrong.empty())
      return wrong;
    std::vector<FactDef> facts = Facts();
    if (facts.size() != 100000) return std::string("not 100 000 facts");
    if (facts.front().arg(0).value() != AtomOf("k30000")) return std::string("first fact");
    if (facts.back().arg(0).value() != AtomOf("end")) return std::string("last fact");
    return std::string();
  });
}

TEST(CompileCost, AlternativesThatAllGiveTheSameSuccessorAreNotEnumerated) {
  // 2^40 solutions of the body; with s(X) the states after each group of alternatives
  // read the same values, and without arguments s is its own successor at once.
  ExpectInChild([] {
    std::string groups = Repeat("(t, t) * ", 40);
    std::string wrong = Compiled(test::CompileTexts("t.\ns.\ns -> " + groups + "s.\n", "next s."));
    if (wrong.empty()) wrong = SuccessorsAre("s", {{1}});
    if (!wrong.empty()) return wrong;
    wrong =
        Compiled(test::CompileTexts("t.\ns(1;3).\ns(X) -> " + groups + "s(X).\n", "next s(X)."));
    return wrong.empty() ? SuccessorsAre("s", {{1}, {2}, {3}}) : wrong;
  });
}

TEST(CompileCost, CallsWhoseValuesNothingLaterReadsAreNotEnumerated) {
  // 200^4 solutions of four calls; the successor depends on none of their values, or on
  // the first only.
  ExpectInChild([] {
    std::string wrong = Compiled(
        test::CompileTexts("f(1;200).\ns.\ns -> f(A) * f(B) * f(C) * f(D) * s.\n", "next s."));
    if (wrong.empty()) wrong = SuccessorsAre("s", {{200}});
    if (!wrong.empty()) return wrong;
    wrong = Compiled(test::CompileTexts(
        "f(1;200).\ns(1;3).\ns(X) -> f(A) * f(B) * f(C) * f(D) * [A < 3] * s(A).\n", "next s(X)."));
    return wrong.empty() ? SuccessorsAre("s", {{200, 201}, {200, 201}, {200, 201}}) : wrong;
  });
}

TEST(CompileCost, RelationWithTooManyDistinctSolutionsIsALinkingError) {
  // Every one of the 200^4 solutions reads other values and none matches a state.
  ExpectInChild([] {
    CompileOutcome outcome = test::CompileTexts(
        "f(1;200).\ns.\ns -> f(A) * f(B) * f(C) * f(D) * [A + B + C + D > 1000] * s.\n", "next s.");
    if (outcome != CompileOutcome::LinkErrors) return "outcome " + Compiled(outcome);
    if (!test::ErrorListHas(std::string(kRelationTooCostly) + "s\r\n"))
      return "error list:\n" + Compile().errorList;
    return std::string();
  });
}

TEST(CompileCost, ManyFactsWithTheSameSuccessorsShareOneList) {
  // s(X) -> s(Y) gives each of 32 768 facts all of them; the relation reads nothing of X.
  ExpectInChild([] {
    if (std::string wrong =
            Compiled(test::CompileTexts("s(1;32768).\ns(X) -> s(Y).\n", "next s(X)."));
        !wrong.empty())
      return wrong;
    std::vector<FactDef> facts = Facts();
    Addr list = facts.front().successors();
    if (Defs(list).size() != facts.size()) return std::string("not every fact follows");
    for (FactDef f : facts)
      if (f.successors() != list) return std::string("a list of its own");
    return std::string();
  });
}

}  // namespace
}  // namespace vesk
