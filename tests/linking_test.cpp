// Linking: candidate lists, the registry, argument and pair indexes, direct-access runs,
// the patch list, the data area, the temporal table and the successors that relations
// give. Programs are built by hand as the front end would leave them, then linked.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backend/link.h"
#include "backend/relations.h"
#include "backend/temporal.h"
#include "frontend/errors.h"
#include "model/options.h"
#include "model/phase.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/stacks.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/record_builder.h"

namespace vesk {
namespace {

using namespace test;

// Fixture for hand-built programs: a test adds records with AddFact, AddRule, AddRelation and
// SetGoal, calls Link, then reads the linked words back from the same records. Table-driven tests
// call SetUp again at the start of each case, so no case sees the facts or lists of the one
// before.
class LinkingTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Options are shared state outside the fixture, and some tests change them. Without this
    // reset, a checked data or main size would carry over into the next case or test.
    CurrentOptions() = Options{};
  }
  // Built once per test and not by SetUp, so it stays in place while a test loops over its cases.
  // Tests look at boxes.back() to see the latest message box.
  test::ScopedFakeToolkit toolkit;
};

// The definitions of a candidate list, in order.
std::vector<Addr> Defs(Addr list) {
  // The address must be that of a real list. An empty list is a record marked kMarkEnd, which
  // gives an empty vector; it is not address 0.
  std::vector<Addr> defs;
  for (Candidate c{list}; c.mark() != kMarkEnd; c = c.next()) {
    defs.push_back(c.def());
    // The last candidate carries its own mark and still counts as a definition, so it is added
    // before the loop stops. The end record must follow it all the same.
    if (c.mark() == kMarkLast) {
      EXPECT_EQ(c.next().mark(), kMarkEnd);
      break;
    }
  }
  return defs;
}

FormulaNode GoalCall(uint32_t i = 0) {
  // A goal of one call has no compound node above it, so the call itself is the body and i is
  // ignored. The goal is read anew on each use, which keeps the helper valid after another SetUp
  // or SetGoal.
  FormulaNode top = GoalRecord{Program().goal}.body();
  return top.isCompound() ? top.child(i) : top;
}

// ---- candidate lists ----------------------------------------------------------------------

TEST_F(LinkingTest, CompatibilityKeepsOnlyDefinitionsThatCanUnify) {
  FactDef a1 = AddFact("p", {Atom("a"), Int(1)});
  AddFact("p", {Atom("b"), Int(1)});
  FactDef v = AddFact("p", {SingleVar(0), Int(2)}, 1);
  AddFact("p", {Int(7), Int(1)});  // an integer where the call has an atom
  RuleDef r = AddRule("p", {SingleVar(0), SingleVar(1)}, Call("q", {SingleVar(0)}), 2);
  AddFact("q", {Atom("a")});
  SetGoal(Call("p", {Atom("a"), Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  // The call is p(a, X). Atom b and integer 7 cannot unify with a; the fact and the rule with a
  // variable there can. The survivors stay in the order in which they were added.
  EXPECT_EQ(Defs(GoalCall().candidates()), (std::vector<Addr>{a1.a, v.a, r.a}));
  // Linking stores the list address twice. The second copy stays as built when running moves the
  // first one, and it is what the patch list test compares against.
  EXPECT_EQ(GoalCall().builtCandidates(), GoalCall().candidates());
  EXPECT_EQ(Program().warnings.unresolvableCalls, 0u);
}

TEST_F(LinkingTest, CallsThatNothingMatchesGetAFreshEmptyListAndAWarning) {
  AddFact("p", {Atom("a")});
  AddFact("p", {Atom("b")});
  // An integer against atom heads (0x202 and 0x101 share no bit), and an unknown predicate.
  SetGoal(Times({Call("p", {Int(5)}), Call("nothing", {SingleVar(0)}), Call("p", {Int(6)})}), 1);
  // A call without candidates is only a warning: Link still returns no errors.
  ASSERT_EQ(Link(), 0u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Rd8(GoalCall(i).candidates()), kMarkEnd) << i;
    EXPECT_EQ(GoalCall(i).argIndex(), 0u);
  }
  // Both calls are to p with one argument and both match nothing, yet each has its own end record.
  EXPECT_NE(GoalCall(0).candidates(), GoalCall(2).candidates());
  EXPECT_EQ(Program().warnings.unresolvableCalls, 3u);
  EXPECT_EQ(Program().warnings.total, 3u);
}

TEST_F(LinkingTest, ListsOfTenOrMoreAreSharedAndShorterOnesAreNot) {
  struct Case {
    int facts;
    bool shared;
  } cases[] = {{9, false}, {10, true}, {100, true}};
  for (const Case& c : cases) {
    // Starts the case with an empty program; otherwise the facts of the earlier cases would count
    // towards the threshold of ten.
    SetUp();
    for (int i = 0; i < c.facts; ++i) AddFact("p", {Int(i)});
    RuleDef r1 = AddRule("r", {SingleVar(0)}, Call("p", {SingleVar(0)}), 1);
    RuleDef r2 = AddRule("s", {SingleVar(0)}, Call("p", {SingleVar(0)}), 1);
    SetGoal(Call("p", {Var(0)}), 1);
    ASSERT_EQ(Link(), 0u);
    Addr l1 = r1.body().candidates(), l2 = r2.body().candidates();
    EXPECT_EQ(l1 == l2, c.shared) << c.facts;
    // The goal passes a different kind of variable from the two rules, which does not matter for
    // sharing: the same definitions under the same options give the same list.
    EXPECT_EQ(l1 == GoalCall().candidates(), c.shared) << c.facts;
    EXPECT_EQ(Defs(l2).size(), static_cast<size_t>(c.facts));
    // Lists below the threshold are not registered at all, so with 9 facts the registry stays
    // empty. With 10 or more, the three calls leave a single entry.
    EXPECT_EQ(RegistrySize(), c.shared ? 1u : 0u) << c.facts;
  }
}

TEST_F(LinkingTest, EqualListsUnderOtherOptionsAreNotShared) {
  for (int i = 0; i < 12; ++i) AddFact("p", {Int(i)});
  SetGoal(Times({Call("p", {SingleVar(0)}), Call("p", {SingleVar(0)}, kOptNoIndex)}), 1);
  ASSERT_EQ(Link(), 0u);
  // Calls that share a list also share its index, so a call that asks for no index cannot take the
  // list of one that has it. The definitions are equal; only the addresses differ.
  EXPECT_NE(GoalCall(0).candidates(), GoalCall(1).candidates());
  EXPECT_EQ(Defs(GoalCall(0).candidates()), Defs(GoalCall(1).candidates()));
  EXPECT_EQ(RegistrySize(), 2u);
}

TEST_F(LinkingTest, PatchListPutsBackEveryStoredCandidatesWord) {
  for (int i = 0; i < 12; ++i) AddFact("p", {Int(i)});
  RuleDef r = AddRule("r", {SingleVar(0)}, Call("p", {SingleVar(0)}), 1);
  SetGoal(Times({Call("p", {SingleVar(0)}), Call("r", {SingleVar(0)})}), 1);
  ASSERT_EQ(Link(), 0u);
  // One entry for each call: two in the goal and one in the body of r. The goal's call of r counts
  // too, although its list holds a single rule.
  EXPECT_EQ(PatchCount(), 3u);
  Addr original = r.body().candidates();
  r.body().set_candidates(original + 5 * Candidate::kSize);  // running advanced it
  // The second damaged word is cleared rather than advanced: the restore must not depend on what
  // the word holds at that moment.
  GoalCall(1).set_candidates(0);
  ApplyPatchList();
  EXPECT_EQ(r.body().candidates(), original);
  EXPECT_EQ(GoalCall(1).candidates(), GoalCall(1).builtCandidates());
}

TEST_F(LinkingTest, ManyCallsOfOneLargeTableShareOneList) {
  // The integers fix position 0 in all 2000 facts, far above the 20 needed for an index, so the
  // shared list must come with one shared index as well.
  for (int i = 0; i < 2000; ++i) AddFact("p", {Int(i), SingleVar(0)}, 1);
  std::vector<RuleDef> rules;
  for (int i = 0; i < 300; ++i)
    rules.push_back(AddRule("r", {SingleVar(0)}, Call("p", {SingleVar(0), SingleVar(1)}), 2));
  SetGoal(Call("r", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  for (RuleDef r : rules) {
    EXPECT_EQ(r.body().candidates(), rules[0].body().candidates());
    EXPECT_EQ(r.body().argIndex(), rules[0].body().argIndex());
  }
  EXPECT_NE(rules[0].body().argIndex(), 0u);
  EXPECT_EQ(RegistrySize(), 2u);  // p's list and the goal's list of 300 rules
}

// Compares the lists made by Link with a plain walk over the whole group, so any shortcut taken
// for a constant argument must neither lose a definition nor change the order.
TEST_F(LinkingTest, LargeGroupsNarrowedByAConstantKeepEveryCompatibleDefinitionInOrder) {
  // Facts fixing position 1 to atoms and integers, facts open there, rules, arrays and a
  // relation, interleaved; calls with a constant at position 1 must see exactly what a
  // walk of the whole group sees.
  for (int i = 0; i < 60; ++i) {
    AddFact("p", {SingleVar(0), Int(i % 7)}, 1);
    if (i % 5 == 0) AddFact("p", {Int(i), SingleVar(0)}, 1);
    if (i % 9 == 0) AddRule("p", {SingleVar(0), SingleVar(1)}, Call("q", {}), 2);
    if (i % 11 == 0) AddFact("p", {SingleVar(0), Atom(i % 2 ? "a" : "b")}, 1);
    if (i == 30)
      AddRelation("p", {SingleVar(0), SingleVar(1)}, Call("p", {SingleVar(0), SingleVar(1)}), 2);
  }
  // The array facts hold 2, 3 and 4 at position 1. The call p(X, 3) must therefore pick up the
  // middle one besides the plain facts with 3, while p(10, 3) must not, because position 0 holds
  // only 0 to 2.
  for (int v = 0; v < 3; ++v) AddFact("p", {Int(v), IntDim(v + 2, 2, 4)}, 0, {.group = 9});
  AddFact("q", {});
  std::vector<Node> calls = {Call("p", {Var(0), Int(3)}), Call("p", {Int(10), Int(3)}),
                             Call("p", {Var(0), Atom("a")}), Call("p", {Var(0), Int(4)}),
                             Call("p", {Var(0), Int(99)})};
  // No fact holds the last constant, 99. What is left for that call are the definitions open at
  // position 1: 12 facts (i divisible by 5) and 7 rules (i divisible by 9).
  SetGoal(Times(calls), 1);
  ASSERT_EQ(Link(), 0u);
  Addr group = FindGroup(InternName("p"), 2);
  for (uint32_t i = 0; i < calls.size(); ++i) {
    std::vector<Addr> walked;
    ForEachInGroup(group, [&](PredDef d) {
      // The relation is in the same group as the facts and rules but is never a candidate of a
      // call, so the walk has to skip it.
      if (!d.isRelation() && CompatibleWithCall(d, GoalCall(i))) walked.push_back(d.a);
    });
    EXPECT_EQ(Defs(GoalCall(i).candidates()), walked) << i;
    // Two empty lists would also compare equal, so this makes sure that each call really tests
    // something.
    EXPECT_FALSE(walked.empty()) << i;
  }
}

// ---- indexes ------------------------------------------------------------------------------

Addr Bucket(Addr index, uint32_t block, uint32_t b) {
  // A block starts with two words, the position and the address of its pair indexes, and then has
  // one word for each of 128 buckets. Bucket 5 of block 0 is thus read at index + 8 + 20.
  return Rd32(index + block * kArgIndexBlock + 8 + 4 * b);
}

// Only facts with a constant at the position count towards the 20. In the second case there are 20
// candidates, but one has a variable at position 0, so no index is built.
TEST_F(LinkingTest, PositionIsIndexedOnceTwentyCandidateFactsFixIt) {
  struct Case {
    int constantFacts;
    int variableFacts;
    bool indexed;
  } cases[] = {{19, 0, false}, {19, 1, false}, {20, 0, true}, {20, 5, true}};
  for (const Case& c : cases) {
    SetUp();
    for (int i = 0; i < c.constantFacts; ++i) AddFact("p", {Int(i), SingleVar(0)}, 1);
    for (int i = 0; i < c.variableFacts; ++i) AddFact("p", {SingleVar(0), Int(i)}, 1);
    SetGoal(Call("p", {Var(0), Var(1)}), 2);
    ASSERT_EQ(Link(), 0u);
    Addr index = GoalCall().argIndex();
    ASSERT_EQ(index != 0, c.indexed) << c.constantFacts << "+" << c.variableFacts;
    if (!index) continue;
    EXPECT_EQ(Rd32(index), 0u);      // position 0
    EXPECT_EQ(Rd32(index + 4), 0u);  // no pairs with a single indexed position
    // Blocks follow one another without gaps, and kIndexEnd stands where the next position would
    // be. Position 1 has no block even in the last case, where only 5 facts fix it.
    EXPECT_EQ(Rd32(index + kArgIndexBlock), kIndexEnd);
  }
}

TEST_F(LinkingTest, BucketsHoldMatchingFactsAndEverythingThatFixesNothing) {
  std::vector<FactDef> f;
  for (int i = 0; i < 20; ++i) f.push_back(AddFact("p", {Int(i)}));
  FactDef f133 = AddFact("p", {Int(133)});  // 133 has the low seven bits of 5
  FactDef fv = AddFact("p", {SingleVar(0)}, 1);
  RuleDef r = AddRule("p", {SingleVar(0)}, Call("q", {}), 1);
  FactDef fa = AddFact("p", {Atom("x")});  // atoms go by their number
  AddFact("q", {});
  SetGoal(Call("p", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  Addr index = GoalCall().argIndex();
  ASSERT_NE(index, 0u);
  // 133 is 128 + 5, so it shares the bucket of 5. A bucket only narrows the choice: its entries
  // still have to be unified with the call.
  EXPECT_EQ(Defs(Bucket(index, 0, 5)), (std::vector<Addr>{f[5].a, f133.a, fv.a, r.a}));
  // No integer fact falls into this bucket, yet the open fact and the rule must be there, because
  // they can match whatever value the call has.
  EXPECT_EQ(Defs(Bucket(index, 0, 100)), (std::vector<Addr>{fv.a, r.a}));
  // The number of the atom depends on interning, so the expected bucket is worked out here.
  // Buckets are not split by type: an integer fact with the same low bits stands in the list too,
  // ahead of the atom fact because it was added earlier.
  uint32_t atomBucket = fa.arg(0).value() % 128;
  std::vector<Addr> expected;
  if (atomBucket < 20) expected.push_back(f[atomBucket].a);
  expected.insert(expected.end(), {fv.a, r.a, fa.a});
  EXPECT_EQ(Defs(Bucket(index, 0, atomBucket)), expected);
}

// The facts are p(i, i % 4, X), so positions 0 and 1 are fixed by all 30 facts and position 2 by
// none. That gives two index blocks and, unless switched off, one pair index joining them.
TEST_F(LinkingTest, HintsSwitchTheIndexesOff) {
  struct Case {
    uint8_t options;
    bool index, pairs;
  } cases[] = {
      {0, true, true}, {kOptNoPair, true, false}, {kOptNoIndex | kOptNoPair, false, false}};
  for (const Case& c : cases) {
    SetUp();
    std::vector<FactDef> f;
    for (int i = 0; i < 30; ++i) f.push_back(AddFact("p", {Int(i), Int(i % 4), SingleVar(0)}, 1));
    SetGoal(Call("p", {Var(0), Var(1), Var(2)}, c.options), 3);
    ASSERT_EQ(Link(), 0u);
    Addr index = GoalCall().argIndex();
    ASSERT_EQ(index != 0, c.index) << int{c.options};
    if (!index) continue;
    EXPECT_EQ(Rd32(index), 0u);
    EXPECT_EQ(Rd32(index + kArgIndexBlock), 1u);
    EXPECT_EQ(Rd32(index + 2 * kArgIndexBlock), kIndexEnd);  // position 2 fixes nothing
    Addr pairs = Rd32(index + 4);
    EXPECT_EQ(Rd32(index + kArgIndexBlock + 4), 0u);  // the last indexed position has none
    ASSERT_EQ(pairs != 0, c.pairs) << int{c.options};
    if (!pairs) continue;
    // A pair block starts with the partner position, here 1, and its bucket words follow directly
    // after that one word. The block hangs off position 0; pairs are kept only at the earlier
    // position.
    EXPECT_EQ(Rd32(pairs), 1u);
    EXPECT_EQ(Rd32(pairs + kPairIndexBlock), kIndexEnd);
    // Fact 13: 13 + 4 * 1 = 17.
    EXPECT_EQ(Defs(Rd32(pairs + 4 + 4 * 17)), std::vector<Addr>{f[13].a});
    // By the sum above, the highest bucket these facts reach is 39 (fact 27: 27 + 4 * 3). A bucket
    // without facts still points to an end record, not to 0.
    EXPECT_EQ(Rd8(Rd32(pairs + 4 + 4 * 1000)), kMarkEnd);
  }
}

// ---- direct access ------------------------------------------------------------------------

struct DirItem {
  uint8_t mode;
  // One byte for each argument position of the call.
  std::vector<uint8_t> flags;
};

// The run has 3 * 2 = 6 items in the order (1,a), (2,a), (3,a), (1,b), (2,b), (3,b). The first
// flag turns to 1 at the fourth item, where the second dimension moves on to b.
TEST_F(LinkingTest, DirectAccessRunsGetStepTablesAndFlags) {
  // p(1..3, {a, b}): dimension 0 varies fastest.
  const char* elems[] = {"a", "b"};
  for (const char* e : elems)
    for (int v = 1; v <= 3; ++v) AddFact("p", {IntDim(v, 1, 3), EnumDim(e, 2)}, 0, {.group = 0});
  AddFact("p", {Int(9), Atom("a")});  // another declaration ends the run
  SetGoal(Times({Call("p", {Var(0), Var(1)}, kOptDir), Call("p", {Int(2), Var(1)}, kOptDir),
                 Call("p", {Var(0), Var(1)})}),
          2);
  ASSERT_EQ(Link(), 0u);

  struct Case {
    uint32_t call;
    // How many candidates to move for one step in each dimension. With both open, a step in the
    // second dimension passes the 3 values of the first. With the first fixed to 2, only (2,a) and
    // (2,b) remain, side by side, so the step is 1.
    std::vector<uint32_t> steps;
    std::vector<DirItem> items;
  } cases[] = {
      {0, {1, 3}, {{4, {0, 1}}, {4, {0, 1}}, {4, {0, 1}}, {4, {1, 1}}, {4, {1, 1}}, {4, {1, 1}}}},
      {1, {1, 1}, {{4, {0, 1}}, {4, {1, 1}}}},
  };
  for (const Case& c : cases) {
    Addr list = GoalCall(c.call).candidates();
    Candidate first{list};
    Addr steps = first.dirSteps();
    ASSERT_NE(steps, 0u) << c.call;
    uint32_t runLength = static_cast<uint32_t>(c.items.size());
    // The word just before the step table holds the address of the run's last item. For the full
    // run of six this is list + 5 * kSize.
    EXPECT_EQ(Rd32(steps - 4), list + (runLength - 1) * Candidate::kSize);
    for (uint32_t m = 0; m < c.steps.size(); ++m) EXPECT_EQ(Rd32(steps + 4 * m), c.steps[m]);
    Addr previousFlags = 0;
    for (uint32_t r = 0; r < runLength; ++r) {
      Candidate item{list + r * Candidate::kSize};
      EXPECT_EQ(item.dirMode(), c.items[r].mode) << c.call << ":" << r;
      EXPECT_EQ(item.dirSteps(), steps);
      std::vector<uint8_t> flags = {Rd8(item.dirFlags()), Rd8(item.dirFlags() + 1)};
      EXPECT_EQ(flags, c.items[r].flags) << c.call << ":" << r;
      // Items share a flag array until a byte changes.
      if (r > 0 && c.items[r].flags == c.items[r - 1].flags) {
        EXPECT_EQ(item.dirFlags(), previousFlags);
      }
      previousFlags = item.dirFlags();
    }
    if (c.call == 0) {
      // The plain fact p(9, a) is still a candidate of the open call, directly behind the run, but
      // it carries no step table. The call with 2 in front never sees it.
      EXPECT_EQ(Candidate{list + 6 * Candidate::kSize}.dirSteps(), 0u);
    }
  }
  for (Candidate c{GoalCall(2).candidates()}; c.mark() != kMarkEnd; c = c.next())
    EXPECT_EQ(c.dirSteps(), 0u);  // without dir nothing is marked
}

// The 25 facts are enough for an index on position 0, so the missing one comes from the dir option
// alone. The second call has the same arguments without dir and does get its index.
TEST_F(LinkingTest, DirHintKeepsIntervalPositionsOutOfTheIndex) {
  for (int v = 0; v < 25; ++v) AddFact("p", {IntDim(v, 0, 24)}, 0, {.group = 0});
  SetGoal(Times({Call("p", {Var(0)}, kOptDir), Call("p", {Var(0)})}), 1);
  ASSERT_EQ(Link(), 0u);
  EXPECT_EQ(GoalCall(0).argIndex(), 0u);
  EXPECT_NE(GoalCall(1).argIndex(), 0u);
}

// ---- resolution walk ----------------------------------------------------------------------

TEST_F(LinkingTest, CorruptedNodeTagIsAnInternalFailure) {
  AddFact("q", {});
  RuleDef r = AddRule("r", {}, Times({Call("q", {}), Call("q", {})}), 0);
  // The first child stays valid, so the walk has to get past it and reach the second. The bad tag,
  // 5, appears at the end of the failure text.
  r.body().child(1).set_tag(5);
  try {
    ResolveAllCalls();
    FAIL() << "no failure";
  } catch (const test::TerminatedError& e) {
    EXPECT_EQ(e.lastText, "Compilation failure: PredUnify - Illegal type or argument - 5");
    EXPECT_EQ(toolkit.fake.boxes.back().title, "Failure");
  }
}

// ---- data area ----------------------------------------------------------------------------

TEST_F(LinkingTest, DataAreaSizeFollowsDirectiveThenOptionThenDefault) {
  // A nonzero directive wins; next comes the option, but only when it is checked and not 0;
  // otherwise the size is 3 units. The rows take these in turn: 7 unchecked gives 3, 0 checked
  // gives 3, 4 checked gives 4, and directive 5 beats option 4.
  struct Case {
    uint32_t directive;
    bool checked;
    uint32_t option;
    uint32_t units;
  } cases[] = {
      {0, false, 7, 3}, {0, true, 0, 3}, {0, true, 4, 4}, {5, true, 4, 5}, {1, false, 0, 1}};
  for (const Case& c : cases) {
    SetUp();
    Program().dataDirective = c.directive;
    CurrentOptions().dataChecked = c.checked;
    CurrentOptions().dataSize = c.option;
    AddFact("p", {Int(1)});
    GoalRecord g = SetGoal(Call("p", {Var(0)}), 1);
    ASSERT_EQ(Link(), 0u);
    const StackBlock& data = DataAreaBlock();
    EXPECT_EQ(data.size, c.units * kDataAreaUnit);
    EXPECT_EQ(g.varAreaSize(), 5u);
    // The goal's variables lie at the very top of the data area: one variable takes 5 bytes, so
    // its cell starts 5 below the end. The argument holds this absolute address, whereas a rule's
    // argument holds an offset.
    EXPECT_EQ(g.varArea(), data.base + data.size - 5);
    EXPECT_EQ(GoalCall().arg(0).value(), g.varArea());
  }
  // The loop leaves its last settings behind, so they are cleared by hand. The main stack follows
  // the same order of precedence, with a default of 2 units, and can be asked for without linking.
  Program().mainDirective = 0;
  CurrentOptions() = Options{};
  EXPECT_EQ(MainStackUnits(), 2u);
  Program().mainDirective = 5;
  CurrentOptions().mainChecked = true;
  CurrentOptions().mainSize = 9;
  EXPECT_EQ(MainStackUnits(), 5u);
}

TEST_F(LinkingTest, AllocStackKeepsABlockOfUnchangedSize) {
  StackBlock block;
  AllocStack(block, 3 * kDataAreaUnit);
  Addr first = block.base;
  // Asking for the same size again must not move the block, since addresses into it would no
  // longer hold. After a change of size the base may be anywhere, so only the size and the
  // containment are checked.
  AllocStack(block, 3 * kDataAreaUnit);
  EXPECT_EQ(block.base, first);
  AllocStack(block, 4 * kDataAreaUnit);
  EXPECT_EQ(block.size, 4 * kDataAreaUnit);
  EXPECT_TRUE(SpaceContains(block.base, block.size));
  // The block is local to this test, so the test has to release it.
  SpaceFree(block.base);
}

TEST_F(LinkingTest, FailedStackAllocationShowsItsBoxAndEndsWithANonZeroCode) {
  for (uint64_t size : {uint64_t{1} << 33, uint64_t{64} << 20}) {
    StackBlock block;
    // The request of 8 GiB (1 << 33) must fail with the limit at 0, because it does not fit 32-bit
    // addresses. The 64 MiB request is made to fail by setting the limit to 1.
    SpaceSetLimitForTest(size == (uint64_t{1} << 33) ? 0 : 1);
    try {
      AllocStack(block, size);
      FAIL() << "allocated " << size;
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.exitCode, kExitOutOfMemory);
      EXPECT_EQ(toolkit.fake.boxes.back().title, "Memory allocation");
      EXPECT_EQ(toolkit.fake.boxes.back().text, "Failed to allocate memory for stack");
    }
    // The limit is global. Left at 1, it would also make the allocations of later cases and tests
    // fail.
    SpaceSetLimitForTest(0);
    // A failed allocation leaves the block without a base, so nothing can take it for a usable
    // stack.
    EXPECT_EQ(block.base, 0u);
  }
}

// ---- temporal table -----------------------------------------------------------------------

TEST_F(LinkingTest, ProgramWithoutTemporalCallsBuildsNoTable) {
  AddFact("p", {Int(1)});
  SetGoal(Call("p", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  EXPECT_EQ(Temporal().count, 0u);
  EXPECT_EQ(GoalCall().nextBox(), 0u);
}

TEST_F(LinkingTest, TableIsSortedAndTrailKindsFollowTheFinalOrder) {
  std::vector<std::string> names = {"x", "y", "z"};
  for (const std::string& n : names) AddFact(n.c_str(), {Int(1)});
  // The goal names them against the table's order, so each new entry goes in front.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return InternName(a) > InternName(b);
  });
  RuleDef plain = AddRule("r", {}, Call(names[1].c_str(), {SingleVar(0)}), 1);
  SetGoal(
      Times({Next(names[0].c_str(), {Var(0)}), Next(names[1].c_str(), {Var(0)}),
             Next(names[2].c_str(), {Var(0)}), Next(names[0].c_str(), {Var(0)}), Call("r", {})}),
      1);
  ASSERT_EQ(Link(), 0u);
  const TemporalTable& t = Temporal();
  ASSERT_EQ(t.count, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.at(i).name(), InternName(names[2 - i]));
    // The kinds count up from 6 by final position. Had they been given out on insertion, the
    // shifts would leave them out of order; the same goes for the box addresses checked below.
    EXPECT_EQ(t.at(i).trailKind(), 6 + i);
    EXPECT_EQ(t.at(i).argc(), 1u);
    EXPECT_EQ(t.at(i).current(), 0u);
  }
  EXPECT_EQ(GoalCall(0).nextBox(), t.at(2).a);
  EXPECT_EQ(GoalCall(1).nextBox(), t.at(1).a);
  EXPECT_EQ(GoalCall(2).nextBox(), t.at(0).a);
  EXPECT_EQ(GoalCall(3).nextBox(), t.at(2).a);   // two calls, one box
  EXPECT_EQ(plain.body().nextBox(), t.at(1).a);  // a plain call of a temporal predicate
  EXPECT_EQ(GoalCall(4).nextBox(), 0u);
}

TEST_F(LinkingTest, FiftyFirstTemporalPredicateIsAnErrorAndEveryLaterOneAgain) {
  struct Case {
    int predicates;
    uint32_t errors;
  } cases[] = {{50, 0}, {51, 1}, {52, 2}};
  for (const Case& c : cases) {
    SetUp();
    std::vector<Node> calls;
    for (int i = 0; i < c.predicates; ++i)
      calls.push_back(Next(("t" + std::to_string(i)).c_str(), {}));
    SetGoal(Times(calls), 0);
    // Link adds its messages to the existing list, so a header is put there first to show that it
    // is kept.
    Compile().errorList = "  Errors in Program:\r\n";
    EXPECT_EQ(Link(), c.errors) << c.predicates;
    std::string expected = "  Errors in Program:\r\n";
    for (uint32_t i = 0; i < c.errors; ++i) expected += kTooManyTemporal;
    EXPECT_EQ(Compile().errorList, expected);
    // Predicates beyond the fiftieth are reported but still entered, so the count runs on to 52.
    // Each of them adds the same message once more.
    EXPECT_EQ(Temporal().count, static_cast<uint32_t>(c.predicates));
  }
}

// ---- successors from relations ------------------------------------------------------------

// The successors of each fact, as indexes into facts (the rule of p, when present, is -1).
std::vector<std::vector<int>> SuccessorIndexes(const std::vector<FactDef>& facts, Addr rule) {
  std::vector<std::vector<int>> all;
  for (FactDef f : facts) {
    std::vector<int> s;
    for (Addr d : Defs(f.successors())) {
      // Stays -1 when the address is not one of the facts. The check below then accepts it only if
      // it is the given rule; callers without a rule pass 0, so an unexpected definition fails the
      // test.
      int k = -1;
      for (size_t i = 0; i < facts.size(); ++i)
        if (facts[i].a == d) k = static_cast<int>(i);
      EXPECT_TRUE(k >= 0 || d == rule);
      s.push_back(k);
    }
    all.push_back(s);
  }
  return all;
}

// Each body is solved from left to right with variable 0 bound to the fact's own value. In the
// first case p(2) gives 2 + 1 = 3 and so index 2, while p(3) looks for p(4) and finds nothing.
// With the state term first, variable 1 is still unknown and all of p matches.
TEST_F(LinkingTest, RelationsGiveEachDefinitionItsSuccessors) {
  using Succ = std::vector<std::vector<int>>;
  struct Case {
    const char* what;
    Node body;
    bool doubleArrow;
    Succ expected;  // for p(1), p(2), p(3)
  } cases[] = {
      {"assignment, then state term",
       Times({Assign(1, kOpAdd, OVar(0), OInt(1)), Call("p", {SingleVar(1)})}),
       false,
       {{1}, {2}, {}}},
      {"state term before the assignment",
       Times({Call("p", {SingleVar(1)}), Assign(1, kOpAdd, OVar(0), OInt(1))}),
       false,
       {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 1, 2, -1}}},
      {"two-character arrow keeps the state itself",
       Call("p", {SingleVar(1)}),
       false,
       {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 1, 2, -1}}},
      {"three-character arrow excludes it",
       Call("p", {SingleVar(1)}),
       true,
       {{1, 2, -1}, {0, 2, -1}, {0, 1, -1}}},
      {"condition cuts solutions",
       Times({Assign(1, kOpAdd, OVar(0), OInt(1)), Cond(kOpLt, OVar(1), OInt(3)),
              Call("p", {SingleVar(1)})}),
       false,
       {{1}, {}, {}}},
      {"condition on an unknown value counts as true",
       Times({Cond(kOpLt, OVar(1), OInt(3)), Call("p", {Int(3)})}),
       false,
       {{2}, {2}, {2}}},
      {"assignment from an unknown value leaves the target unbound",
       Times({Assign(2, kOpAdd, OVar(1), OInt(1)), Call("p", {SingleVar(2)})}),
       false,
       {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 1, 2, -1}}},
      {"another predicate is solved against its facts only, every solution counts",
       Times({Other("q", {SingleVar(0), SingleVar(1)}), Call("p", {SingleVar(1)})}),
       false,
       {{2, 1}, {}, {}}},
      {"alternatives are each solved",
       Seq({Times({Assign(1, kOpAdd, OVar(0), OInt(2)), Call("p", {SingleVar(1)})}),
            Times({Assign(1, kOpSub, OVar(0), OInt(1)), Call("p", {SingleVar(1)})})}),
       false,
       {{2}, {0}, {1}}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<FactDef> facts;
    for (int i = 1; i <= 3; ++i) facts.push_back(AddFact("p", {Int(i)}));
    // The head 9 equals no value computed in the cases, so the rule shows up as -1 only where the
    // state term is open. It was added after the facts and therefore comes last.
    RuleDef rule = AddRule("p", {Int(9)}, Call("q", {Int(9), Int(9)}), 0);
    // q(1, 3) is added before q(1, 2) on purpose: the expected successors {2, 1} show that
    // solutions keep the order of the facts and are not sorted.
    AddFact("q", {Int(1), Int(3)});
    AddFact("q", {Int(1), Int(2)});
    AddRule("q", {SingleVar(0), SingleVar(1)}, Call("p", {SingleVar(0)}),
            2);  // ignored inside relations
    AddRelation("p", {SingleVar(0)}, c.body, 3, c.doubleArrow);
    SetGoal(Next("p", {Var(0)}), 1);
    ASSERT_EQ(Link(), 0u) << c.what;
    EXPECT_EQ(SuccessorIndexes(facts, rule.a), c.expected) << c.what;
  }
}

TEST_F(LinkingTest, StateTermsOfALargeGroupFindTheSameSuccessorsInGroupOrder) {
  // 40 array facts p(1;40) and, between and after them, heads that fix nothing there or
  // fix a value twice: a state term with a known value must still try all of those, in
  // group order; one without a known value tries every definition.
  std::vector<FactDef> facts;
  // The open fact takes index 20, so values up to 20 sit at index v - 1 and values from 21 on at
  // index v.
  for (int v = 1; v <= 20; ++v)
    facts.push_back(AddFact("p", {IntDim(v, 1, 40), Atom("a")}, 0, {.group = 0}));
  facts.push_back(AddFact("p", {SingleVar(0), Atom("a")}, 1, {.group = 1}));  // 20: fixes nothing
  for (int v = 21; v <= 40; ++v)
    facts.push_back(AddFact("p", {IntDim(v, 1, 40), Atom("a")}, 0, {.group = 0}));
  facts.push_back(AddFact("p", {Int(7), Atom("b")}, 0, {.group = 2}));     // 41: 7 again
  facts.push_back(AddFact("p", {Atom("x"), Atom("a")}, 0, {.group = 3}));  // 42: an atom, not 7
  RuleDef rule = AddRule("p", {SingleVar(0), Atom("a")}, Call("q", {}), 1);
  // Variable 2 carries the second argument over unchanged, so a state with a can only be followed
  // by definitions that accept a there. Variable 1 is the next value of the first argument.
  AddRelation("p", {SingleVar(0), SingleVar(2)},
              Times({Assign(1, kOpAdd, OVar(0), OInt(1)), Call("p", {SingleVar(1), SingleVar(2)})}),
              3);
  SetGoal(Next("p", {Var(0), Var(1)}), 2);
  ASSERT_EQ(Link(), 0u);
  std::vector<std::vector<int>> got = SuccessorIndexes(facts, rule.a);
  // p(6, a) is followed by p(7, a), p(X, a) and the rule, not by p(7, b).
  EXPECT_EQ(got[5], (std::vector<int>{6, 20, -1}));
  EXPECT_EQ(got[40], (std::vector<int>{20, -1}));  // p(40, a): nothing fixes 41
  // p(X, a): X + 1 is unknown, so every definition with a second argument a follows.
  std::vector<int> all;
  // Index 41 is p(7, b), ruled out by its second argument. The atom fact at 42 stays in, because
  // an unknown first argument fits any type.
  for (int i = 0; i < 43; ++i)
    if (i != 41) all.push_back(i);
  all.push_back(-1);
  EXPECT_EQ(got[20], all);
}

TEST_F(LinkingTest, CallsOfALargeGroupInsideRelationsFindTheSameFactsInOrder) {
  // q(X) -> step(X, Y) * q(Y) over 40 facts step(i, i + 1), a fact step(X, 5) that fixes
  // nothing among them, a later step(6, 3) and a rule (ignored): every solution counts.
  std::vector<FactDef> q;
  // The values start at 0, so each index in the expected lists is also the value of that q fact.
  for (int i = 0; i <= 9; ++i) q.push_back(AddFact("q", {Int(i)}));
  for (int i = 1; i <= 20; ++i) AddFact("step", {Int(i), Int(i + 1)});
  AddFact("step", {SingleVar(0), Int(5)}, 1);
  for (int i = 21; i <= 40; ++i) AddFact("step", {Int(i), Int(i + 1)});
  AddFact("step", {Int(6), Int(3)});
  AddRule("step", {SingleVar(0), SingleVar(1)}, Call("q", {SingleVar(0)}), 2);
  AddRelation("q", {SingleVar(0)},
              Times({Other("step", {SingleVar(0), SingleVar(1)}), Call("q", {SingleVar(1)})}), 2);
  SetGoal(Next("q", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  std::vector<std::vector<int>> got = SuccessorIndexes(q, 0);
  // Three facts match step(6, Y), in group order: step(6, 7), the open step(X, 5) and the late
  // step(6, 3). For 9, step(9, 10) also matches, but there is no q(10), so only 5 is left.
  EXPECT_EQ(got[6], (std::vector<int>{7, 5, 3}));
  EXPECT_EQ(got[9], (std::vector<int>{5}));
  EXPECT_EQ(got[0], (std::vector<int>{5}));
}

TEST_F(LinkingTest, RelationEvaluationLeavesTheCellsOfStaticFactsUnbound) {
  // The relation's head binds the cell of p(X) to 1 and its call of q binds the cells of
  // q(A, B); state terms bind the cells of the facts they try. A static fact keeps its
  // cells for running, so all of them must be unbound again once linking is done.
  FactDef p = AddFact("p", {SingleVar(0)}, 1);
  FactDef p2 = AddFact("p", {Int(2)});
  FactDef q = AddFact("q", {SingleVar(0), SingleVar(1)}, 2);
  AddRelation("p", {Int(1)}, Times({Other("q", {Int(1), SingleVar(0)}), Call("p", {SingleVar(0)})}),
              1);
  SetGoal(Next("p", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  // The head p(1) fits p(X). The call q(1, Y) then meets only open cells, so Y stays unknown and
  // both facts of p follow.
  EXPECT_EQ(Defs(p.successors()), (std::vector<Addr>{p.a, p2.a}));
  for (FactDef f : {p, q}) {
    ASSERT_NE(f.staticArea(), 0u);
    // An unbound cell is all zero bytes, so the whole area is checked and not just the first byte
    // of each cell.
    for (uint32_t i = 0; i < f.varAreaSize(); ++i) EXPECT_EQ(Rd8(f.staticArea() + i), 0) << i;
  }
}

TEST_F(LinkingTest, SuccessorListsOfTenOrMoreAreShared) {
  std::vector<FactDef> facts;
  for (int i = 0; i < 12; ++i) facts.push_back(AddFact("p", {Int(i)}));
  AddRelation("p", {SingleVar(0)}, Call("p", {SingleVar(1)}), 2);
  SetGoal(Next("p", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  // The relation does not use the old state, so all 12 facts get the same 12 successors. Successor
  // lists share storage from ten entries on, as candidate lists do.
  for (FactDef f : facts) EXPECT_EQ(f.successors(), facts[0].successors());
  EXPECT_EQ(Defs(facts[0].successors()).size(), 12u);
}

TEST_F(LinkingTest, FactWithoutRelationGetsAnEmptySuccessorList) {
  FactDef f = AddFact("p", {Int(1)});
  SetGoal(Next("p", {Var(0)}), 1);
  ASSERT_EQ(Link(), 0u);
  // Having no successors is stored as an end record, not as 0, so the list can be walked like any
  // other.
  ASSERT_NE(f.successors(), 0u);
  EXPECT_EQ(Rd8(f.successors()), kMarkEnd);
}

// ---- compile-time values ------------------------------------------------------------------

TEST_F(LinkingTest, ConstantExpressionsFoldOrStayUnknown) {
  // Has to come first: the row with OVar(0) reads a variable from the relation area.
  PrepareRelationAreas();
  uint32_t abc = AtomOf("abc"), abd = AtomOf("abd"), ab = AtomOf("ab"), upper = AtomOf("Z");
  Addr l12 = ListConst({{kTagInt, 1}, {kTagInt, 2}});
  Addr l123 = ListConst({{kTagInt, 1}, {kTagInt, 2}, {kTagInt, 3}});
  Addr mixed = ListConst({{kTagAtom, abc}, {kTagInt, 2}});
  // Marks the rows whose result must stay unknown; no row has -99 as its real value.
  const int kUnknown = -99;
  struct Case {
    uint8_t op;
    Opd left, right;
    // Division rounds towards zero, so 7 / -2 is -3 and the remainder takes the sign of the left
    // operand. Overflow wraps, as in INT32_MAX + 1, but dividing by 0 gives no value. Atoms
    // compare by their text, with Z before ab, and a list that is the start of another is the
    // smaller one. Operands of different types stay unknown, inside lists too.
    int expected;
  } cases[] = {
      {kOpDiv, OInt(7), OInt(-2), -3},
      {kOpRem, OInt(7), OInt(-2), 1},
      {kOpRem, OInt(-7), OInt(2), -1},
      {kOpDiv, OInt(1), OInt(0), kUnknown},
      {kOpRem, OInt(1), OInt(0), kUnknown},
      {kOpDiv, OInt(INT32_MIN), OInt(-1), INT32_MIN},
      {kOpAdd, OInt(INT32_MAX), OInt(1), INT32_MIN},
      {kOpAnd, OInt(2), OInt(0), 0},
      {kOpOr, OInt(0), OInt(-4), 1},
      {kOpLt, {kOpdAtom, abc}, {kOpdAtom, abd}, 1},
      {kOpEq, {kOpdAtom, abc}, {kOpdAtom, abd}, 0},
      {kOpGt, {kOpdAtom, abc}, {kOpdAtom, ab}, 1},
      {kOpLt, {kOpdAtom, upper}, {kOpdAtom, ab}, 1},
      {kOpLt, {kOpdList, l12}, {kOpdList, l123}, 1},
      {kOpGe, {kOpdList, l123}, {kOpdList, l12}, 1},
      {kOpEq, {kOpdList, mixed}, {kOpdList, l12}, kUnknown},
      {kOpEq, {kOpdAtom, abc}, OInt(1), kUnknown},
      {kOpLt, OVar(0), OInt(3), kUnknown},  // the relation's area is all unbound
      {kOpAdd, {kOpdAt}, OInt(3), kUnknown},
  };
  for (const Case& c : cases) {
    ConstValue v = CompConst(Expr(c.op, c.left, c.right));
    if (c.expected == kUnknown) {
      EXPECT_FALSE(v.known) << int{c.op};
      continue;
    }
    ASSERT_TRUE(v.known) << int{c.op};
    EXPECT_EQ(v.tag, kTagInt);
    EXPECT_EQ(static_cast<int32_t>(v.payload), c.expected) << int{c.op};
  }
  // Negation takes only the left operand; the 0 on the right just fills the place.
  ConstValue neg = CompConst(Expr(kOpNeg, OInt(5), OInt(0)));
  EXPECT_EQ(static_cast<int32_t>(neg.payload), -5);
}

TEST_F(LinkingTest, IllegalCodesInExpressionsAreInternalFailures) {
  PrepareRelationAreas();
  struct Case {
    const char* what;
    std::function<void()> run;
    // The codes in the texts are hexadecimal: operand kind 77 appears as 4D and type 16 as 10.
    const char* text;
  };
  // The lambdas below capture these views by reference, so they must live until the loop has run.
  ExprOpView badOp = Expr(3, OInt(1), OInt(1));
  ExprOpView badOperand = Expr(kOpAdd, {77, 1}, OInt(1));
  Case cases[] = {
      {"op", [&] { CompConst(badOp); }, "Compilation failure: CompConst - Illegal operation - 3"},
      {"operand", [&] { CompConst(badOperand); },
       "Compilation failure: CompConstQ - Illegal operand - 4D"},
      {"type", [] { CompEqual(kOpEq, ConstValue::Of(16, 1), ConstValue::Of(16, 1)); },
       "Compilation failure: CompEqual - Illegal type - 10"},
      {"relation", [] { CompEqual(kOpAdd, ConstValue::Of(2, 1), ConstValue::Of(2, 1)); },
       "Compilation failure: CompEqual - Illegal operation - 22"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.what;
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.lastText, c.text) << c.what;
    }
  }
}

}  // namespace
}  // namespace vesk
