// Programs at every limit of the compiler and just past it, compiled and linked in one
// piece: at the limit the program links and its records show the limit's effect; one
// step past it the error list names the limit. Nothing may crash on the way (these tests
// also run in the sanitized build).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/listing.h"
#include "backend/temporal.h"
#include "frontend/errors.h"
#include "frontend/messages.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/record_builder.h"
#include "support/texts.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

using test::CompileTexts;
using test::ErrorListHas;
using test::Joined;
using test::Repeat;
using test::RuleNamed;
using test::Words;

// ---- texts ---------------------------------------------------------------------------------

// "V1,V2,...,Vn" (with a prefix other than V when asked).
std::string Names(int n, const std::string& prefix = "V") {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + prefix + std::to_string(i);
  return out;
}

size_t Occurrences(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// ---- records -------------------------------------------------------------------------------

uint32_t ListLength(Addr list) {
  uint32_t n = 0;
  for (Candidate c{list}; list && c.mark() != kMarkEnd; c = c.next()) ++n;
  return n;
}

// The offsets 0, 9, ..., 9 * (n - 1) of n variables of 9 bytes, then the end word.
std::vector<uint32_t> NineByteOffsets(uint32_t n, uint32_t base, uint32_t end) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < n; ++i) words.push_back(base + 9 * i);
  words.push_back(end);
  return words;
}

class LimitsTest : public test::EngineTest {};

// ---- variables -----------------------------------------------------------------------------

TEST_F(LimitsTest, FiftyVariablesOfNineBytesAndTheFiftyFirst) {
  // Each variable meets the list pattern of l's head, so all 50 get the 9-byte cell; the
  // last call is under once and the body ends in delete, so the once list and the delete
  // list hold all 50 offsets, the last one 441.
  std::string calls = Joined(49, " * ", [](int i) { return "l(V" + std::to_string(i) + ")"; });
  std::string program =
      "l([H|T]) :- l(T) * l([H]).\n"
      "r(" +
      Names(50) + ") :- " + calls + " * once l(V50) * delete.\n";
  std::string goal = "r(" + Names(50, "G") + ") * delete.\n";
  ASSERT_EQ(CompileTexts(program, goal), CompileOutcome::Compiled) << Compile().errorList;

  RuleDef r = RuleNamed("r");
  ASSERT_NE(r.a, 0u);
  EXPECT_EQ(r.varCount(), 50u);
  EXPECT_EQ(r.varAreaSize(), 450u);
  EXPECT_EQ(r.arg(49).value(), 441u);
  FormulaNode body = r.body();
  ASSERT_EQ(body.childCount(), 51u);
  EXPECT_EQ(Words(body.child(49).callOnceVars(), 0xFFFF), NineByteOffsets(50, 0, 0xFFFF));
  EXPECT_EQ(Words(body.child(50).deleteVars(), 0xFFFF), NineByteOffsets(50, 0, 0xFFFF));

  // The goal's 50 cells fill the top 450 bytes of the data area; its delete list holds
  // their addresses.
  GoalRecord g{Program().goal};
  EXPECT_EQ(g.varAreaSize(), 450u);
  EXPECT_EQ(g.body().child(0).arg(49).value(), g.varArea() + 441);
  EXPECT_EQ(Words(g.body().child(1).deleteVars(), 0), NineByteOffsets(50, g.varArea(), 0));
  // The listing names the variables behind the offsets above 255.
  std::string listing = ListProgram(true);
  EXPECT_NE(listing.find("UU=" + Names(50)), std::string::npos);
  EXPECT_NE(listing.find("VV=" + Names(50, "G")), std::string::npos);

  ResetEngine();
  EXPECT_EQ(CompileTexts("p(" + Names(51) + ").\n", "p(1).\n"), CompileOutcome::ProgramErrors);
  EXPECT_TRUE(ErrorListHas("Number of variables in formula exceeds 50")) << Compile().errorList;
}

// ---- arguments -----------------------------------------------------------------------------

TEST_F(LimitsTest, HundredArgumentsAndTheHundredAndFirst) {
  // A formula holds at most 50 variables: the heads and calls repeat them.
  std::string constants = Joined(100, ",", [](int i) { return std::to_string(i); });
  std::string twice = Names(50) + "," + Names(50);
  std::string program = "p(" + constants +
                        ").\n"
                        "p(" +
                        twice +
                        ").\n"
                        "r(" +
                        twice + ") :- p(" + twice + ").\n";
  ASSERT_EQ(CompileTexts(program, "p(" + constants + ") * r(" + constants + ").\n"),
            CompileOutcome::Compiled)
      << Compile().errorList;
  RuleDef r = RuleNamed("r");
  ASSERT_NE(r.a, 0u);
  EXPECT_EQ(r.body().argc(), 100u);
  EXPECT_EQ(ListLength(r.body().candidates()), 2u);
  EXPECT_EQ(r.body().arg(99).value(), 49u * 5);
  GoalRecord g{Program().goal};
  EXPECT_EQ(ListLength(g.body().child(0).candidates()), 2u);

  ResetEngine();
  std::string tooMany = Joined(101, ",", [](int i) { return std::to_string(i); });
  EXPECT_EQ(CompileTexts("p(" + tooMany + ").\nq(X) :- p(" + tooMany + ").\n", "p(1).\n"),
            CompileOutcome::ProgramErrors);
  EXPECT_EQ(Occurrences(Compile().errorList, "Number of predicate arguments exceeds 100"), 2u)
      << Compile().errorList;
}

// ---- formula levels ------------------------------------------------------------------------

TEST_F(LimitsTest, SixtyOperandsOnALevelAndTheSixtyFirst) {
  auto call = [](int i) { return "a(" + std::to_string(i) + ")"; };
  auto condition = [](int i) { return "X > " + std::to_string(i); };
  auto relationPart = [](int i) { return "[Y = X + " + std::to_string(i) + "] * s(Y)"; };
  std::string facts = "a(1). s(1).\n";
  std::string program = facts + "r :- " + Joined(60, " * ", call) + ".\n" + "t(X) :- " +
                        Joined(60, " * ", condition) + ".\n" + "s(X) -> " +
                        Joined(60, ", ", relationPart) + ".\n";
  // The goal's top level: 59 calls and a temporal call, so that the relation is used; one
  // call more is one too many.
  std::string goal = Joined(60, " + ", call) + " + next s(1).\n";
  ASSERT_EQ(CompileTexts(program, Joined(59, " + ", call) + " + next s(1).\n"),
            CompileOutcome::Compiled)
      << Compile().errorList;
  EXPECT_EQ(RuleNamed("r").body().childCount(), 60u);
  EXPECT_EQ(RuleNamed("t").body().childCount(), 60u);
  EXPECT_EQ(GoalRecord{Program().goal}.body().childCount(), 60u);
  uint32_t relationParts = 0;
  ForEachRelation([&](RelationDef t) { relationParts = t.body().childCount(); });
  EXPECT_EQ(relationParts, 60u);

  struct Case {
    const char* what;
    std::string program, goal, message;
    CompileOutcome outcome;
  } cases[] = {
      {"calls in a rule", facts + "r :- " + Joined(61, " * ", call) + ".\n", "a(1).\n",
       "Number of logical operators on the same level exceeds 60", CompileOutcome::ProgramErrors},
      {"alternatives in a rule", facts + "r :- " + Joined(61, " + ", call) + ".\n", "a(1).\n",
       "Number of logical operators on the same level exceeds 60", CompileOutcome::ProgramErrors},
      {"alternatives in the goal", facts, goal,
       "Number of logical operators on the same level exceeds 60", CompileOutcome::GoalErrors},
      {"conditions in a rule", facts + "t(X) :- " + Joined(61, " * ", condition) + ".\n", "a(1).\n",
       "Number of operands of logical operations on the same level exceeds 60",
       CompileOutcome::ProgramErrors},
      {"parts of a relation", facts + "s(X) -> " + Joined(61, ", ", relationPart) + ".\n",
       "a(1).\n", "Number of logical operators on the same level exceeds 60",
       CompileOutcome::ProgramErrors},
  };
  for (const Case& c : cases) {
    ResetEngine();
    EXPECT_EQ(CompileTexts(c.program, c.goal), c.outcome) << c.what;
    EXPECT_TRUE(ErrorListHas(c.message)) << c.what << "\n" << Compile().errorList;
  }
}

// ---- not levels ----------------------------------------------------------------------------

// not (a * not (a * ... not (a * z) ...)) with `levels` nots.
std::string NestedNots(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "not (a *\n";
  return text + "z" + std::string(levels, ')');
}

// not (not (... not z ...)) with `levels` nots: each level holds one operand, so the whole
// is the leaf z with the not level `levels`.
std::string NotLeaf(int levels) {
  std::string text;
  for (int i = 1; i < levels; ++i) text += "not (";
  return text + "not z" + std::string(levels - 1, ')');
}

TEST_F(LimitsTest, TwoHundredFiftyFourLevelsOfNotAndOfOnce) {
  // In the goal the nesting has no frame to fill: it links. Around a single leaf, 254 nots
  // are one negated leaf that needs one slot.
  std::string facts = "a. z.\n";
  std::string leaf = "q :- " + NotLeaf(254) + ".\n";
  ASSERT_EQ(CompileTexts(facts + leaf, NestedNots(254) + ".\n"), CompileOutcome::Compiled)
      << Compile().errorList;
  FormulaNode n = GoalRecord{Program().goal}.body();
  for (int depth = 1; depth < 254; ++depth) n = n.child(1);
  EXPECT_EQ(n.notLevel(), 254);
  EXPECT_EQ(n.NotL(), 1);
  EXPECT_EQ(RuleNamed("q").body().notLevel(), 254);
  EXPECT_EQ(RuleNamed("q").frameSize(), 17u);

  // The nestings in a rule p. Every not compound is a barrier of its own (13 + 4 bytes per
  // level), far past the frame limit: "Too complex rule". The 255th not, and a once code
  // past 254 (twice the once levels, plus one when the innermost is an aonce), are refused
  // by the parser.
  struct Case {
    const char* what;
    std::string program, goal;
    CompileOutcome outcome;
    int onceLevel = -1;      // of p's body (-1: not looked at)
    uint32_t frameSize = 0;  // of p (0: not looked at)
    std::string message;     // looked for in the error list ("": none)
  };
  std::string lines250 =
      "a. z.\np :-\n" + Repeat(" not (a *\n", 250) + " z" + std::string(250, ')') + ".\n";
  auto onceNest = [&](int onces, const char* inner) {
    return facts + "p :- " + Repeat("once (", onces) + inner + " z" + std::string(onces, ')') +
           ".\n";
  };
  const Case cases[] = {
      {"250 nested nots, one per line", lines250, "p.\n", CompileOutcome::LinkErrors, -1,
       13u + 4 * 250, "Too complex rule:"},
      {"254 nested nots", facts + "p :- " + NestedNots(254) + ".\n", "p.\n",
       CompileOutcome::LinkErrors, -1, 13u + 4 * 254, "  \r\nToo complex rule:\r\n\r\np"},
      {"255 nested nots", facts + "p :- " + NestedNots(255) + ".\n", "a.\n",
       CompileOutcome::ProgramErrors, -1, 0, msg::kNestingTooDeep},
      {"255 nots around one leaf", facts + "p :- " + NotLeaf(255) + ".\n", "a.\n",
       CompileOutcome::ProgramErrors, -1, 0, msg::kNestingTooDeep},
      {"127 onces around one leaf: code 254", onceNest(126, "once"), "a.\n",
       CompileOutcome::Compiled, 254, 0, ""},
      {"125 onces and an aonce: code 253", onceNest(125, "aonce"), "a.\n", CompileOutcome::Compiled,
       253, 0, ""},
      {"126 onces and an aonce: code 255", onceNest(126, "aonce"), "a.\n",
       CompileOutcome::ProgramErrors, -1, 0, msg::kNestingTooDeep},
  };
  for (const Case& c : cases) {
    ResetEngine();
    EXPECT_EQ(CompileTexts(c.program, c.goal), c.outcome) << c.what << "\n" << Compile().errorList;
    if (!c.message.empty()) {
      EXPECT_TRUE(ErrorListHas(c.message)) << c.what;
    }
    if (c.outcome == CompileOutcome::ProgramErrors) {
      EXPECT_EQ(Compile().errorCount, 1u) << c.what << "\n" << Compile().errorList;
      continue;
    }
    RuleDef p = RuleNamed("p");
    ASSERT_NE(p.a, 0u) << c.what;
    if (c.onceLevel >= 0) {
      EXPECT_EQ(p.body().onceLevel(), c.onceLevel) << c.what;
    }
    if (c.frameSize) {
      EXPECT_EQ(p.frameSize(), c.frameSize) << c.what;
    }
  }
}

// ---- domains -------------------------------------------------------------------------------

TEST_F(LimitsTest, TwoHundredFiftyFiveDomainsAndTheTwoHundredFiftySixth) {
  // Each enumeration d<i> = [e<i>a, e<i>b]; the last one gives a fact declaration its
  // dimension.
  auto domain = [](int i) {
    std::string n = std::to_string(i);
    return "d" + n + " = [e" + n + "a, e" + n + "b]";
  };
  std::string program = Joined(255, ".\n", domain) + ".\np(;d255, X).\nr :- p(e255b, 1).\n";
  ASSERT_EQ(CompileTexts(program, "r.\n"), CompileOutcome::Compiled) << Compile().errorList;
  EXPECT_EQ(Program().factCount, 2u);
  EXPECT_EQ(ListLength(RuleNamed("r").body().candidates()), 1u);

  ResetEngine();
  EXPECT_EQ(CompileTexts(Joined(256, ".\n", domain) + ".\n", "a.\n"),
            CompileOutcome::ProgramErrors);
  EXPECT_EQ(Compile().errorCount, 1u);
  EXPECT_TRUE(ErrorListHas("More than 255 definitions of domain")) << Compile().errorList;
  // An anonymous enumeration takes a place in the same table.
  ResetEngine();
  EXPECT_EQ(CompileTexts(Joined(255, ".\n", domain) + ".\nq(;[x, y]).\n", "a.\n"),
            CompileOutcome::ProgramErrors);
  EXPECT_TRUE(ErrorListHas("More than 255 definitions of domain")) << Compile().errorList;
}

// ---- arrays --------------------------------------------------------------------------------

TEST_F(LimitsTest, ArrayDeclarationsOf32768FactsAndOneMore) {
  // p: one dimension of 32768 values; q: 128 times 256. A call of p gets every fact and
  // a 128-bucket index on the dimension; a dir call of q with both dimensions open gets
  // one direct-access run over all 32768 facts.
  std::string program =
      "p(1;32768).\nq(1;128, 1;256).\n"
      "r(X) :- p(X).\nd(X, Y) :- dir q(X, Y).\n";
  ASSERT_EQ(CompileTexts(program, "r(7) * d(1, 2).\n"), CompileOutcome::Compiled)
      << Compile().errorList;
  EXPECT_EQ(Program().factCount, 2u * 32768);
  FormulaNode callP = RuleNamed("r").body();
  EXPECT_EQ(ListLength(callP.candidates()), 32768u);
  ASSERT_NE(callP.argIndex(), 0u);
  EXPECT_EQ(Rd32(callP.argIndex()), 0u);  // position 0
  // Bucket 5 holds the facts whose value has 5 as its low 7 bits: 5, 133, ...: 256.
  EXPECT_EQ(ListLength(Rd32(callP.argIndex() + 8 + 4 * 5)), 256u);
  FormulaNode callQ = RuleNamed("d").body();
  ASSERT_EQ(ListLength(callQ.candidates()), 32768u);
  Candidate first{callQ.candidates()};
  Candidate last{callQ.candidates() + 32767 * Candidate::kSize};
  EXPECT_EQ(first.dirMode(), 4);
  EXPECT_EQ(last.dirMode(), 4);
  EXPECT_EQ(first.dirSteps(), last.dirSteps());
  EXPECT_EQ(Rd32(first.dirSteps() - 4), last.a);
  EXPECT_EQ(Rd32(first.dirSteps() + 4), 128u);
  // The listing shows each declaration once.
  std::string listing = ListProgram(false);
  EXPECT_EQ(Occurrences(listing, "\r\n  p("), 1u);
  EXPECT_NE(listing.find("\r\n  q(1;128,1;256)\r\n"), std::string::npos);

  for (const char* tooLarge : {"p(1;32769).\n", "q(1;128, 1;257).\n", "s(1;2, 1;2, 1;8193).\n"}) {
    ResetEngine();
    EXPECT_EQ(CompileTexts(tooLarge, "a.\n"), CompileOutcome::ProgramErrors) << tooLarge;
    EXPECT_EQ(Compile().errorCount, 1u) << tooLarge;
    EXPECT_TRUE(ErrorListHas("Size of array cannot be greater than 32768")) << Compile().errorList;
  }
}

// ---- temporal predicates -------------------------------------------------------------------

// Facts s1(1) ... sn(1) and a goal calling next s1(_) ... next sn(_), written from the
// last to the first so that every insertion moves the entries before it.
void TemporalProgram(int n, std::string& program, std::string& goal) {
  program.clear();
  goal.clear();
  for (int i = n; i >= 1; --i) {
    program += "s" + std::to_string(i) + "(1).\n";
    goal += (i < n ? " * " : "") + std::string("next s") + std::to_string(i) + "(_)";
  }
  goal += ".\n";
}

TEST_F(LimitsTest, FiftyTemporalPredicatesAndTheFiftyFirst) {
  std::string program, goal;
  TemporalProgram(50, program, goal);
  ASSERT_EQ(CompileTexts(program, goal), CompileOutcome::Compiled) << Compile().errorList;
  ASSERT_EQ(Temporal().count, 50u);
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(Temporal().at(i).trailKind(), 6 + i);
  // Every call points at the box of its own predicate.
  FormulaNode body = GoalRecord{Program().goal}.body();
  for (uint32_t i = 0; i < body.childCount(); ++i) {
    NextBox box{body.child(i).nextBox()};
    ASSERT_NE(box.a, 0u);
    EXPECT_EQ(box.name(), body.child(i).name());
  }

  for (int n : {51, 52}) {
    ResetEngine();
    TemporalProgram(n, program, goal);
    EXPECT_EQ(CompileTexts(program, goal), CompileOutcome::LinkErrors);
    EXPECT_EQ(Occurrences(Compile().errorList, kTooManyTemporal), static_cast<size_t>(n - 50))
        << Compile().errorList;
    EXPECT_EQ(Compile().errorList.find("  Errors in Program:\r\n"), 0u);
  }
}

}  // namespace
}  // namespace vesk
