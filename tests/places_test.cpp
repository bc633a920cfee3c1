// Variable places, UnifyHT propagation, barriers, delete and once lists, marking and
// control links, checked on small bodies built by hand against values derived from the
// rules in the comments.
#include "backend/places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/listing.h"
#include "backend/unify_ht.h"
#include "frontend/errors.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/record_builder.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

using namespace test;

// The linking steps of this module in the linker's order, the goal's variables at the top
// of a data area as the linker's allocation leaves them.
uint32_t LinkBodies() {
  if (Program().goal) GoalRecord{Program().goal}.set_varArea(PoolAllocZeroed(512));
  PropagateUnifyHT();
  PlaceGoal();
  PlaceProgram();
  BuildOnceLists();
  return MarkAndLinkAll();
}

// ---- reading the results -------------------------------------------------------------------

FormulaNode At(FormulaNode n, std::vector<uint32_t> path) {
  for (uint32_t i : path) n = n.child(i);
  return n;
}

std::string Ref(Addr a) { return a ? std::to_string(FormulaNode{a}.number()) : "-"; }

// The links of a node by the numbers of their targets ("-" for null).
std::string Links(FormulaNode n) {
  return "Before=" + Ref(n.Before()) + " Down=" + Ref(n.Down()) + " Fail=" + Ref(n.Fail()) +
         " Next=" + Ref(n.Next()) + " NextLeaf=" + Ref(n.NextLeaf()) + " After=" + Ref(n.After()) +
         " Up=" + Ref(n.Up());
}

// The marks of a node that are set, in field order.
std::string Marks(FormulaNode n) {
  std::string s;
  auto add = [&](bool on, const char* name) {
    if (on) s += s.empty() ? name : std::string(" ") + name;
  };
  add(n.isLast(), "isLast");
  add(n.PlusLNotLast(), "PlusLNotLast");
  add(n.PlusNotLast(), "PlusNotLast");
  add(n.withArg(), "withArg");
  add(n.Renew(), "Renew");
  add(n.WithRes(), "WithRes");
  add(n.Exit(), "Exit");
  return s;
}

struct NodeExpectation {
  std::vector<uint32_t> path;
  uint8_t number;
  const char* links;
  const char* marks;
};

void ExpectNodes(FormulaNode top, const std::vector<NodeExpectation>& table) {
  for (const NodeExpectation& e : table) {
    FormulaNode n = At(top, e.path);
    SCOPED_TRACE("node [" + std::to_string(e.number) + "]");
    EXPECT_EQ(n.number(), e.number);
    EXPECT_EQ(Links(n), e.links);
    EXPECT_EQ(Marks(n), e.marks);
  }
}

class PlacesTest : public test::EngineTest {
 protected:
  test::ScopedFakeToolkit toolkit;
};

// ---- control links -------------------------------------------------------------------------

TEST_F(PlacesTest, AlternativesInsideAConjunction) {
  // r :- (a + b) * c.
  RuleDef r =
      AddRule("r", {}, Times({Plus({ResolvedCall("a"), ResolvedCall("b")}), ResolvedCall("c")}), 0);
  ASSERT_EQ(LinkBodies(), 0u);
  // Pre-order numbers: * 0, + 1, a 2, b 3, c 4. Exit: the top, then its last child c.
  // a: Fail = FirstLeaf(b). After: its parent is a "+", so Outer climbs to the "+" and
  //    stops there (the "+" is not the last child of "*"). Next: Continue climbs the "+"
  //    (no not or once on it) and takes FirstLeaf of the "+"'s sibling c.
  // b: the last alternative, no Fail; otherwise as a.
  // c: last child, so Outer climbs to the top; Continue finds no parent after the top.
  ExpectNodes(
      r.body(),
      {
          {{}, 0, "Before=2 Down=2 Fail=- Next=- NextLeaf=- After=0 Up=-", "isLast Exit"},
          {{0}, 1, "Before=2 Down=2 Fail=- Next=4 NextLeaf=4 After=1 Up=0", ""},
          {{0, 0}, 2, "Before=2 Down=2 Fail=3 Next=4 NextLeaf=4 After=1 Up=1", "PlusNotLast"},
          {{0, 1}, 3, "Before=3 Down=3 Fail=- Next=4 NextLeaf=4 After=1 Up=1", "isLast"},
          {{1}, 4, "Before=4 Down=4 Fail=- Next=- NextLeaf=- After=0 Up=0", "isLast Exit"},
      });
  EXPECT_EQ(r.entry(), At(r.body(), {0, 0}).a);
  EXPECT_EQ(r.frameSize(), 13u);
}

TEST_F(PlacesTest, ThreeAlternativesFailToTheNextAndAllExit) {
  // r :- a + (b * c) + d.
  RuleDef r = AddRule(
      "r", {},
      Plus({ResolvedCall("a"), Times({ResolvedCall("b"), ResolvedCall("c")}), ResolvedCall("d")}),
      0);
  ASSERT_EQ(LinkBodies(), 0u);
  // Numbers: + 0, a 1, * 2, b 3, c 4, d 5.
  // a fails to FirstLeaf(*), which is the "*" itself: a non-last compound alternative
  // (PlusLNotLast) starts its own control. The "*" fails to d; d has no Fail.
  // Exit: the top "+" marks every alternative; in "*" the mark goes on to its last child c.
  // b continues with c; c, at the end of an alternative, climbs out of the top: no Next.
  ExpectNodes(
      r.body(),
      {
          {{}, 0, "Before=1 Down=1 Fail=- Next=- NextLeaf=- After=0 Up=-", "isLast Exit"},
          {{0}, 1, "Before=1 Down=1 Fail=2 Next=- NextLeaf=- After=0 Up=0", "PlusNotLast Exit"},
          {{1}, 2, "Before=2 Down=3 Fail=5 Next=- NextLeaf=- After=0 Up=0", "PlusLNotLast Exit"},
          {{1, 0}, 3, "Before=3 Down=3 Fail=- Next=4 NextLeaf=4 After=3 Up=0", ""},
          {{1, 1}, 4, "Before=4 Down=4 Fail=- Next=- NextLeaf=- After=0 Up=0", "isLast Exit"},
          {{2}, 5, "Before=5 Down=5 Fail=- Next=- NextLeaf=- After=0 Up=0", "isLast Exit"},
      });
  EXPECT_EQ(r.entry(), At(r.body(), {0}).a);
}

TEST_F(PlacesTest, NotAndOnceScopesGetBarriersSlotsAndClosedLinks) {
  // r(X, Y) :- a(X) * not (b * c) * once d(Y).
  RuleDef r = AddRuleHead("r", {Var(0), Var(1)}, 2);
  WriteNode(Times({ResolvedCall("a", {Var(0)}), Not(Times({ResolvedCall("b"), ResolvedCall("c")})),
                   Once(ResolvedCall("d", {Var(1)}))}),
            r.body());
  ASSERT_EQ(LinkBodies(), 0u);
  FormulaNode top = r.body(), notScope = At(top, {1}), d = At(top, {2});
  // The not compound keeps its level 1 (above 0): NotL, a barrier, the first slot 13.
  // Its children inherited level 1, which is not above 1: dropped.
  EXPECT_EQ(notScope.notLevel(), 1);
  EXPECT_EQ(notScope.NotL(), 1);
  EXPECT_EQ(notScope.hasBarrier(), 1);
  EXPECT_EQ(notScope.slotOffset(), 13u);
  EXPECT_EQ(At(notScope, {0}).notLevel(), 0);
  EXPECT_EQ(At(notScope, {1}).hasBarrier(), 0);
  // The once leaf keeps level 2; hasBarrier is the OR of its levels; the shared leaf slot
  // is taken next: 17. Frame: 13 + 4 + 4.
  EXPECT_EQ(d.onceLevel(), 2);
  EXPECT_EQ(d.hasBarrier(), 2);
  EXPECT_EQ(d.slotOffset(), 17u);
  EXPECT_EQ(r.frameSize(), 21u);
  // Numbers: * 0, a 1, not 2, b 3, c 4, d 5.
  // a continues into the not scope, whose FirstLeaf is the barrier compound itself.
  // c, last in the not scope, gets no Next (the scope is closed first); its After stops at
  // the barrier compound.
  ExpectNodes(top,
              {
                  {{0}, 1, "Before=1 Down=1 Fail=- Next=2 NextLeaf=- After=1 Up=0", ""},
                  {{1}, 2, "Before=2 Down=3 Fail=- Next=5 NextLeaf=5 After=2 Up=0", ""},
                  {{1, 0}, 3, "Before=3 Down=3 Fail=- Next=4 NextLeaf=4 After=3 Up=2", ""},
                  {{1, 1}, 4, "Before=4 Down=4 Fail=- Next=- NextLeaf=- After=2 Up=2", "isLast"},
                  {{2}, 5, "Before=5 Down=5 Fail=- Next=- NextLeaf=- After=0 Up=0", "isLast Exit"},
              });
  // d is under once: the variables bound so far, X (offset 0) then Y (offset 5).
  EXPECT_EQ(Words(d.callOnceVars(), 0xFFFF), (std::vector<uint32_t>{0, 5, 0xFFFF}));
  EXPECT_EQ(At(top, {0}).callOnceVars(), 0u);
  EXPECT_EQ(notScope.onceVars(), 0u);
}

TEST_F(PlacesTest, InnerNotOfEqualLevelIsDroppedAndTheBarrierEndsExitAndOuter) {
  // r :- x * not (a * (b * c)): the inner compound carries the outer not's level 1, which
  // is not above the level in force, so only the not compound makes a barrier.
  RuleDef r = AddRule(
      "r", {},
      Times({ResolvedCall("x"),
             Not(Times({ResolvedCall("a"), Times({ResolvedCall("b"), ResolvedCall("c")})}))}),
      0);
  ASSERT_EQ(LinkBodies(), 0u);
  FormulaNode notScope = At(r.body(), {1}), dropped = At(notScope, {1});
  EXPECT_EQ(notScope.NotL(), 1);
  EXPECT_EQ(notScope.slotOffset(), 13u);
  EXPECT_EQ(dropped.notLevel(), 0);
  EXPECT_EQ(dropped.NotL(), 0);
  EXPECT_EQ(dropped.hasBarrier(), 0);
  EXPECT_EQ(r.frameSize(), 17u);  // one slot only
  // Numbers: * 0, x 1, not 2, a 3, * 4, b 5, c 6.
  // Exit goes from the top to its last child, the not scope, and stops there (a barrier).
  // The dropped compound: Outer climbs to the not scope and stops at its barrier; its Up,
  // Outer of the not scope, reaches the top. c: Outer climbs through the dropped compound
  // (a last child) to the not scope and stops there instead of going on to the top.
  ExpectNodes(r.body(),
              {
                  {{1}, 2, "Before=2 Down=3 Fail=- Next=- NextLeaf=- After=0 Up=0", "isLast Exit"},
                  {{1, 1}, 4, "Before=5 Down=5 Fail=- Next=- NextLeaf=- After=2 Up=0", "isLast"},
                  {{1, 1, 1}, 6, "Before=6 Down=6 Fail=- Next=- NextLeaf=- After=2 Up=2", "isLast"},
              });
  EXPECT_EQ(r.entry(), At(r.body(), {0}).a);
}

TEST_F(PlacesTest, AOnceTurnsLaterSiblingsIntoOnceScopesWithoutBarriers) {
  // r(X, Y) :- aonce a(X) * (b(Y) + c).
  Node aonce = ResolvedCall("a", {Var(0)});
  aonce.onceLevel = 3;
  RuleDef r = AddRuleHead("r", {Var(0), Var(1)}, 2);
  WriteNode(Times({aonce, Plus({ResolvedCall("b", {Var(1)}), ResolvedCall("c")})}), r.body());
  ASSERT_EQ(LinkBodies(), 0u);
  FormulaNode a = At(r.body(), {0}), plus = At(r.body(), {1});
  // a keeps level 3 and takes the leaf slot; the "+" gets onceLevel and OnceL 3 from the
  // spreading but neither a barrier nor a slot.
  EXPECT_EQ(a.hasBarrier(), 3);
  EXPECT_EQ(a.slotOffset(), 13u);
  EXPECT_EQ(plus.onceLevel(), 3);
  EXPECT_EQ(plus.OnceL(), 3);
  EXPECT_EQ(plus.hasBarrier(), 0);
  EXPECT_EQ(plus.slotOffset(), 0u);
  EXPECT_EQ(r.frameSize(), 17u);
  // Once lists: a(X) adds X (0) and is under once; b(Y) adds Y (5) but is not; the "+"
  // has OnceL and gets the list after its children.
  EXPECT_EQ(Words(a.callOnceVars(), 0xFFFF), (std::vector<uint32_t>{0, 0xFFFF}));
  EXPECT_EQ(At(plus, {0}).callOnceVars(), 0u);
  EXPECT_EQ(Words(plus.onceVars(), 0xFFFF), (std::vector<uint32_t>{0, 5, 0xFFFF}));
  // a continues into the "+" (no barrier there, so FirstLeaf goes down to b); b's
  // Continue climbs to the "+", whose once level closes the scope: no Next.
  EXPECT_EQ(a.Next(), At(plus, {0}).a);
  EXPECT_EQ(At(plus, {0}).Next(), 0u);
}

TEST_F(PlacesTest, WithConjunctsAreMarkedOnlyWhenTheProgramHasLinDefinitions) {
  // Goal: (x * (a & b)) * c.
  Node body = Times({Times({ResolvedCall("x"), With({ResolvedCall("a"), ResolvedCall("b")})}),
                     ResolvedCall("c")});
  Program().usesWith = true;
  FactDef lin = AddFact("l", {}, 0);
  lin.set_lin(1);
  Program().firstLin = lin.a;
  GoalRecord g = SetGoal(body, 0);
  ASSERT_EQ(LinkBodies(), 0u);
  // Resource(top, 0): the inner "*" is a non-last child of a "*": Resource(inner, 1); its
  // last child, the "&", is continued with r = 1. There a is a non-last conjunct: withArg
  // and Renew; the last conjunct b gets withArg := 1 and the "&" WithRes := 1.
  // Numbers: * 0, * 1, x 2, & 3, a 4, b 5, c 6.
  // x continues into the "&", whose FirstLeaf is a.
  // a: Continue stops at once (a non-last conjunct with withArg); Outer stops at a.
  // b: Continue stops (last child of an "&" with WithRes); Outer climbs to the "&" and
  //    stops there, since the "&" has WithRes, although it is a last child.
  // &: Continue climbs out of the inner "*" and takes c.
  ExpectNodes(
      g.body(),
      {
          {{0}, 1, "Before=2 Down=2 Fail=- Next=6 NextLeaf=6 After=1 Up=0", ""},
          {{0, 0}, 2, "Before=2 Down=2 Fail=- Next=4 NextLeaf=4 After=2 Up=1", ""},
          {{0, 1}, 3, "Before=4 Down=4 Fail=- Next=6 NextLeaf=6 After=3 Up=1", "isLast WithRes"},
          {{0, 1, 0}, 4, "Before=4 Down=4 Fail=- Next=- NextLeaf=- After=4 Up=3", "withArg Renew"},
          {{0, 1, 1}, 5, "Before=5 Down=5 Fail=- Next=- NextLeaf=- After=3 Up=3", "isLast withArg"},
          {{1}, 6, "Before=6 Down=6 Fail=- Next=- NextLeaf=- After=0 Up=0", "isLast Exit"},
      });
  EXPECT_EQ(g.entry(), At(g.body(), {0, 0}).a);

  // Without a Lin definition the same goal gets no resource marks: a simply continues
  // with b, and b's Outer climbs past the "&" to the inner "*".
  ResetEngine();
  Program().usesWith = true;
  GoalRecord plain = SetGoal(body, 0);
  ASSERT_EQ(LinkBodies(), 0u);
  ExpectNodes(plain.body(),
              {
                  {{0, 1}, 3, "Before=4 Down=4 Fail=- Next=6 NextLeaf=6 After=1 Up=1", "isLast"},
                  {{0, 1, 0}, 4, "Before=4 Down=4 Fail=- Next=5 NextLeaf=5 After=4 Up=1", ""},
                  {{0, 1, 1}, 5, "Before=5 Down=5 Fail=- Next=6 NextLeaf=6 After=1 Up=1", "isLast"},
              });

  // A top-level "&" stands in no resource context: its last conjunct gets withArg 0 and
  // the "&" no WithRes, while the first conjunct is marked as always.
  ResetEngine();
  Program().usesWith = true;
  Program().firstLin = AddFact("l", {}, 0).a;
  GoalRecord top = SetGoal(With({ResolvedCall("a"), ResolvedCall("b")}), 0);
  ASSERT_EQ(LinkBodies(), 0u);
  EXPECT_EQ(Marks(top.body()), "isLast Exit");
  EXPECT_EQ(Marks(At(top.body(), {0})), "withArg Renew");
  EXPECT_EQ(Marks(At(top.body(), {1})), "isLast Exit");
}

// ---- frame sizes ---------------------------------------------------------------------------

TEST_F(PlacesTest, FrameSizeLimitCountsBarrierCompoundsAndOneSharedLeafSlot) {
  struct Case {
    uint32_t compounds, negatedLeaves, frameSize;
    bool reported;
  };
  // 13 + 4 per barrier compound + 4 once for all barrier leaves together.
  const Case cases[] = {
      {56, 0, 237, false},  // 13 + 224
      {57, 0, 241, true},   // 13 + 228
      {56, 3, 241, true},   // 13 + 224 + one shared leaf slot
      {0, 59, 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.compounds) + " compounds, " + std::to_string(c.negatedLeaves) +
                 " leaves");
    ResetEngine();
    std::vector<Node> kids;
    for (uint32_t i = 0; i < c.compounds; ++i)
      kids.push_back(i % 2 ? Not(Times({ResolvedCall("a"), ResolvedCall("b")}))
                           : Once(Plus({ResolvedCall("a"), ResolvedCall("b")})));
    for (uint32_t i = 0; i < c.negatedLeaves; ++i) kids.push_back(Not(ResolvedCall("n")));
    RuleDef r = AddRule("big", {}, Times(kids), 0);
    uint32_t errors = LinkBodies();
    EXPECT_EQ(r.frameSize(), c.frameSize);
    EXPECT_EQ(errors, c.reported ? 1u : 0u);
    EXPECT_EQ(Compile().errorCount, c.reported ? 1u : 0u);
    EXPECT_EQ(Compile().errorList,
              c.reported ? "  \r\nToo complex rule:\r\n\r\n" + DefinitionHeadText(r) + "\r\n" : "");
  }
}

// ---- once and delete lists -----------------------------------------------------------------

TEST_F(PlacesTest, ListsOfFiftyLargeCellsReachOffset441) {
  // r :- once p(V0, ..., V49) * delete, every variable flagged UnifyHT (9-byte cells).
  std::vector<Arg> args;
  std::vector<uint32_t> all;
  for (uint8_t i = 0; i < 50; ++i) {
    args.push_back(ListVar(i));
    all.push_back(i);
  }
  RuleDef r = AddRuleHead("r", {}, 50, all);
  r.set_fastDelete(1);
  WriteNode(Times({Once(ResolvedCall("p", args)), Delete()}), r.body());
  ASSERT_EQ(LinkBodies(), 0u);
  EXPECT_EQ(r.varAreaSize(), 450u);
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < 50; ++i) offsets.push_back(9 * i);  // 0 .. 441
  offsets.push_back(0xFFFF);
  FormulaNode call = At(r.body(), {0});
  EXPECT_EQ(Words(call.callOnceVars(), 0xFFFF), offsets);
  EXPECT_EQ(ArgView{call.args()}.at(49).value(), 441u);
  // The delete list: every flagged variable passed to a call before it, as offsets. Rule
  // calls themselves get no delete list.
  EXPECT_EQ(Words(At(r.body(), {1}).deleteVars(), 0xFFFF), offsets);
  EXPECT_EQ(call.deleteVars(), 0u);
}

TEST_F(PlacesTest, GoalListsHoldCellAddressesEndedByZero) {
  // Goal: p(X, Y, [H|T]) * once q(Y) * delete; X flagged, the others not.
  // Cells: X 9 bytes at 0, Y 5 at 9, H 5 at 14, T 5 at 19.
  GoalRecord g = SetGoal(Times({ResolvedCall("p", {Var(0), Var(1), Pattern({2}, 3)}),
                                Once(ResolvedCall("q", {SingleVar(1)})), Delete()}),
                         4, {0});
  g.set_fastDelete(1);
  ASSERT_EQ(LinkBodies(), 0u);
  Addr area = g.varArea();
  FormulaNode p = At(g.body(), {0}), q = At(g.body(), {1});
  EXPECT_EQ(g.varAreaSize(), 24u);
  // Variable arguments hold addresses; the pattern's places stay offsets.
  EXPECT_EQ(p.arg(0).value(), area + 0);
  EXPECT_EQ(p.arg(1).value(), area + 9);
  PatternItem head{p.arg(2).value()};
  EXPECT_EQ(head.elemValue(), 14u);
  EXPECT_EQ(head.tailValue(), 19u);
  EXPECT_EQ(head.next().elemValue(), 19u);
  // Delete lists take only flagged variables (X): the call and the delete both get it.
  std::vector<uint32_t> onlyX{area, 0};
  EXPECT_EQ(Words(p.deleteVars(), 0), onlyX);
  EXPECT_EQ(Words(q.deleteVars(), 0), onlyX);
  EXPECT_EQ(Words(At(g.body(), {2}).deleteVars(), 0), onlyX);
  // The once list of q: X, Y, H, T (p's variables, pattern items included), then q's Y
  // again (already there).
  EXPECT_EQ(Words(q.callOnceVars(), 0),
            (std::vector<uint32_t>{area, area + 9, area + 14, area + 19, 0}));
  EXPECT_EQ(p.callOnceVars(), 0u);
  // Goal nodes get their parent and owner kind but no slot (their word is the stamp).
  EXPECT_EQ(q.parent(), g.body().a);
  EXPECT_EQ(q.ownerKind(), kOwnerGoal);
  EXPECT_EQ(q.slotOffset(), 0u);
}

// ---- UnifyHT propagation -------------------------------------------------------------------

TEST_F(PlacesTest, UnifyHTFlowsBetweenCallArgumentsAndHeads) {
  struct Case {
    const char* what;
    Arg call, head;
    std::vector<uint32_t> callFlagged, headFlagged;  // before
    std::vector<uint8_t> callAfter, headAfter;       // the flags of variables 0..2 after
  };
  const Case cases[] = {
      {"variable meets a flagged variable", Var(0), ListVar(0), {}, {0}, {1, 0, 0}, {1, 0, 0}},
      {"flagged variable meets a variable", ListVar(0), Var(0), {0}, {}, {1, 0, 0}, {1, 0, 0}},
      // The variable may bring a longer pattern, whose rest the head's tail then takes.
      {"variable meets a pattern", Var(0), Pattern({0}, 1), {}, {}, {1, 0, 0}, {0, 1, 0}},
      // The head variable may pass the instance on to a longer pattern: the tail takes the rest.
      {"pattern meets a variable", Pattern({0}, 1), Var(2), {}, {}, {0, 1, 0}, {0, 0, 1}},
      {"shorter call pattern: its tail",
       Pattern({0}, 1),
       Pattern({0, 1}, 2),
       {},
       {},
       {0, 1, 0},
       {0, 0, 0}},
      {"shorter head pattern: its tail",
       Pattern({0, 1}, 2),
       Pattern({0}, 1),
       {},
       {},
       {0, 0, 0},
       {0, 1, 0}},
      {"equal heads: nothing", Pattern({0}, 1), Pattern({0}, 1), {}, {}, {0, 0, 0}, {0, 0, 0}},
      {"constant tail: nothing",
       Pattern({0}, kNoVar),
       Pattern({0, 1}, 2),
       {},
       {},
       {0, 0, 0},
       {0, 0, 0}},
      {"single variable: nothing", SingleVar(0), Pattern({0}, 1), {}, {}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEngine();
    FactDef f = AddFact("f", {c.head}, 3,
                        {.flagged = c.headFlagged, .dynamic = c.head.kind == kKindPattern});
    RuleDef r = AddRuleHead("r", {}, 3, c.callFlagged);
    WriteNode(ResolvedCall("f", {c.call}, {f.a}), r.body());
    PropagateUnifyHT();
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(r.var(i).UnifyHT(), c.callAfter[i]) << "call variable " << i;
      EXPECT_EQ(f.var(i).UnifyHT(), c.headAfter[i]) << "head variable " << i;
    }
  }
}

TEST_F(PlacesTest, UnifyHTRepeatsUntilNothingChanges) {
  // Goal: q(X).   q(A) :- s(A) * B = A * C = [D|A].   s([H|T]).
  // Pass 1: the goal's q(X) meets q(A), both clear: nothing. In q's body s(A) meets a
  // pattern: A set; B is clear and its expression is the flagged A: B set; C's expression
  // is a list pattern: C set. Pass 2: q(X) against q(A), the flags differ: X set. Pass 3
  // changes nothing.
  FactDef s = AddFact("s", {Pattern({0}, 1)}, 2, {.dynamic = true});
  RuleDef q = AddRuleHead("q", {Var(0)}, 4);
  WriteNode(
      Times({ResolvedCall("s", {Var(0)}, {s.a}), Assign(1, OVar(0)), Assign(2, OPattern({3}, 0))}),
      q.body());
  GoalRecord g = SetGoal(ResolvedCall("q", {Var(0)}, {q.a}), 1);
  PropagateUnifyHT();
  EXPECT_EQ(g.var(0).UnifyHT(), 1);
  EXPECT_EQ(q.var(0).UnifyHT(), 1);  // A
  EXPECT_EQ(q.var(1).UnifyHT(), 1);  // B = A
  EXPECT_EQ(q.var(2).UnifyHT(), 1);  // C = [D|A]
  EXPECT_EQ(q.var(3).UnifyHT(), 0);  // D
  EXPECT_EQ(s.var(0).UnifyHT(), 0);

  // A flagged target passes its flag to the variable it is assigned from.
  ResetEngine();
  RuleDef t = AddRuleHead("t", {}, 2, {0});
  WriteNode(Assign(0, OVar(1)), t.body());
  PropagateUnifyHT();
  EXPECT_EQ(t.var(1).UnifyHT(), 1);
}

// ---- places of facts, rules and relations --------------------------------------------------

TEST_F(PlacesTest, FactsRulesAndRelationsGetPlacesAndOwners) {
  FactDef stat = AddFact("f", {Var(0), Atom("k"), Var(1)}, 2);
  FactDef dyn = AddFact("g", {Pattern({0, kNoVar}, 1)}, 2, {.flagged = {1}, .dynamic = true});
  FactDef ground = AddFact("h", {Atom("k")}, 0);
  RuleDef r = AddRuleHead("r", {Var(0)}, 3, {0});
  WriteNode(Times({ResolvedCall("f", {Var(1), Var(2)}), Assign(2, OVar(0))}), r.body());
  RelationDef rel = AddRelation("t", {Var(0)}, Other("u", {Var(0)}), 1);
  ASSERT_EQ(LinkBodies(), 0u);

  // A static fact's variables live in its own area: addresses.
  ASSERT_NE(stat.staticArea(), 0u);
  EXPECT_EQ(stat.varAreaSize(), 10u);
  EXPECT_EQ(stat.arg(0).value(), stat.staticArea() + 0);
  EXPECT_EQ(stat.arg(2).value(), stat.staticArea() + 5);
  // A dynamic fact: offsets. Pattern [V0, _ | V1]: V0 at 0, V1 (9 bytes) at 5; every item
  // copies the tail.
  EXPECT_EQ(dyn.varAreaSize(), 14u);
  PatternItem first{dyn.arg(0).value()};
  EXPECT_EQ(first.elemValue(), 0u);
  EXPECT_EQ(first.next().elemTag(), kElemAnon);
  for (PatternItem it : {first, first.next(), first.tail()}) {
    EXPECT_EQ(it.tailTag(), kElemVar);
    EXPECT_EQ(it.tailValue(), 5u);
  }
  EXPECT_EQ(ground.staticArea(), 0u);
  // Rule: V0 9 bytes, V1 at 9, V2 at 14; V2 = V0 gives V2 the large cell too (V0 may hold
  // a list). The assignment's target and source are offsets.
  EXPECT_EQ(r.varAreaSize(), 23u);
  EXPECT_EQ(r.var(2).UnifyHT(), 1);
  FormulaNode call = At(r.body(), {0}), assign = At(r.body(), {1});
  EXPECT_EQ(call.arg(0).value(), 9u);
  EXPECT_EQ(call.arg(1).value(), 14u);
  EXPECT_EQ(assign.target(), 14u);
  EXPECT_EQ(assign.assignExpr().left().value(), 0u);
  EXPECT_EQ(call.owner(), r.a);
  EXPECT_EQ(call.ownerKind(), kOwnerRule);
  EXPECT_EQ(call.parent(), r.body().a);
  // Relation: owner kind T, places of tag 17 calls, no barrier work.
  EXPECT_EQ(rel.body().ownerKind(), kOwnerRelation);
  EXPECT_EQ(rel.body().owner(), rel.a);
  EXPECT_EQ(rel.body().arg(0).value(), 0u);
}

TEST_F(PlacesTest, AVariableNumberOutsideItsTableIsAnInternalFailure) {
  RuleDef r = AddRuleHead("r", {}, 1);
  WriteNode(ResolvedCall("p", {Var(7)}), r.body());
  try {
    PlaceProgram();
    FAIL() << "no failure";
  } catch (const test::TerminatedError& e) {
    EXPECT_EQ(e.lastText, "Compilation failure: VarPlace - Illegal variable number - 7");
  }
}

// ---- compiled texts ------------------------------------------------------------------------

TEST_F(PlacesTest, CompiledOnceAndAOnceScopesGetSlotsAndOnceLists) {
  ASSERT_EQ(
      CompileTexts("a(1). b(2). c. d(3).\n"
                   "o(X, Y, Z) :- once (a(X) * once b(Y)) * aonce c * (a(X) + b(Y)) * d(Z).\n",
                   "o(A, B, C).\n"),
      CompileOutcome::Compiled)
      << Compile().errorList;
  RuleDef o = RuleNamed("o");
  ASSERT_NE(o.a, 0u);
  FormulaNode top = o.body(), onceScope = At(top, {0}), innerOnce = At(top, {0, 1});
  FormulaNode c = At(top, {1}), plus = At(top, {2}), d = At(top, {3});
  // Slots in normalisation order: the once compound 13; the first barrier leaf, once b,
  // takes the shared leaf slot 17, which aonce c shares. The "+" and d become once scopes
  // by the aonce spreading only: no slot. Frame 13 + 4 + 4.
  EXPECT_EQ(onceScope.slotOffset(), 13u);
  EXPECT_EQ(innerOnce.slotOffset(), 17u);
  EXPECT_EQ(c.slotOffset(), 17u);
  EXPECT_EQ(plus.hasBarrier(), 0);
  EXPECT_EQ(d.hasBarrier(), 0);
  EXPECT_EQ(o.frameSize(), 21u);
  // X at 0, Y at 5, Z at 10. The a(X) inside the once compound lost its inherited level:
  // no list. once b(Y) and the compound around it: X, Y. c (aonce) and the "+" (spread):
  // still X, Y. d(Z), spread: X, Y, Z.
  const std::vector<uint32_t> xy{0, 5, 0xFFFF};
  EXPECT_EQ(At(onceScope, {0}).callOnceVars(), 0u);
  EXPECT_EQ(Words(innerOnce.callOnceVars(), 0xFFFF), xy);
  EXPECT_EQ(Words(onceScope.onceVars(), 0xFFFF), xy);
  EXPECT_EQ(Words(c.callOnceVars(), 0xFFFF), xy);
  EXPECT_EQ(Words(plus.onceVars(), 0xFFFF), xy);
  EXPECT_EQ(Words(d.callOnceVars(), 0xFFFF), (std::vector<uint32_t>{0, 5, 10, 0xFFFF}));
  // The goal's call is its entry and the end of the goal.
  GoalRecord g{Program().goal};
  EXPECT_EQ(g.entry(), g.body().a);
  EXPECT_EQ(g.body().Exit(), 1);
  EXPECT_EQ(g.body().arg(2).value(), g.varArea() + 10);
}

// ---- deep trees ----------------------------------------------------------------------------

TEST_F(PlacesTest, DeepNestingAndLongOperatorChainsAreWalkedSafely) {
  // 256 nested compounds, alternately "*" and "+", each with a call and the next level,
  // the not level rising by one per level up to 254.
  // As the parser hands them down, a level's call carries the level's not level too.
  auto notAt = [](int depth) { return static_cast<uint8_t>(depth < 254 ? depth + 1 : 254); };
  Node inner = ResolvedCall("z", {Var(0)});
  inner.notLevel = 254;
  for (int depth = 255; depth >= 0; --depth) {
    Node level = Compound(depth % 2 ? kConnPlus : kConnTimes, {});
    level.notLevel = notAt(depth);
    level.kids.push_back(ResolvedCall("a", {Var(0)}));
    level.kids.back().notLevel = notAt(depth);
    level.kids.push_back(std::move(inner));
    inner = std::move(level);
  }
  RuleDef r = AddRuleHead("deep", {}, 1);
  WriteNode(inner, r.body());
  // An assignment V0 = V1 + V1 + ... with 100000 operators: a left-leaning chain.
  RuleDef chain = AddRuleHead("chain", {}, 2);
  FormulaNode node = chain.body();
  node.set_tag(kNodeAssign);
  ExprOpView e = node.assignExpr();
  for (int i = 0; i < 100000; ++i) {
    e.set_op(kOpAdd);
    e.right().set_tag(kOpdVar);
    e.right().set_var(1);
    Addr sub = PoolAllocZeroed(ExprOpView::kSize);
    e.left().set_tag(kOpdSub);
    e.left().set_value(sub);
    e = ExprOpView{sub};
  }
  e.left().set_tag(kOpdVar);
  e.left().set_var(1);
  uint32_t errors = LinkBodies();
  // 254 nested not scopes: 254 slots, far beyond the frame limit.
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(r.frameSize(), 13u + 4 * 254);
  // The innermost call is the last node; Exit stops at the outermost barrier, the top.
  FormulaNode n = r.body();
  for (int depth = 0; depth < 256; ++depth) n = n.child(1);
  EXPECT_EQ(n.Exit(), 0);
  EXPECT_EQ(n.ownerKind(), kOwnerRule);
  EXPECT_EQ(n.arg(0).value(), 0u);
  // The far end of the chain got its place: V1 at offset 5.
  EXPECT_EQ(e.left().value(), 5u);
  EXPECT_EQ(chain.body().assignExpr().right().value(), 5u);
}

TEST_F(PlacesTest, CompiledUnifyHTCrossesASharedListInAnyOrderOfRules) {
  // r2's g(Z) flags Z; r2's f(Z) then flags the head X of f(X), which passes it on to r3's
  // W and to r1's Y, visited before r2, and r1's head to the goal's A, visited first of
  // all. The list of the eleven f facts is shared by the three calls.
  std::string facts = "f(X).";
  for (int i = 1; i <= 10; ++i) facts += " f(" + std::to_string(i) + ").";
  ASSERT_EQ(CompileTexts(facts + "\ng([H|T]).\n"
                                 "r1(Y) :- f(Y).\nr2(Z) :- f(Z) * g(Z).\nr3(W) :- f(W).\n",
                         "r1(A).\n"),
            CompileOutcome::Compiled)
      << Compile().errorList;
  for (const char* rule : {"r1", "r2", "r3"})
    EXPECT_EQ(RuleNamed(rule).var(0).UnifyHT(), 1) << rule;
  EXPECT_EQ(GoalRecord{Program().goal}.var(0).UnifyHT(), 1);
  // g's tail T takes the rest of whatever pattern Z brings.
  ForEachFact([](FactDef f) {
    std::string name = NameText(f.name());
    for (uint32_t i = 0; i < f.varCount(); ++i)
      EXPECT_EQ(f.var(i).UnifyHT(), name == "f" || (name == "g" && i == 1) ? 1 : 0)
          << name << " variable " << i;
  });
}

TEST_F(PlacesTest, CompiledUnifyHTRunsTheWholeLengthOfLongCallChains) {
  // down1(X) :- down2(X) ... down299(X) :- down300(X) ends in a list pattern, so the flag
  // travels from the last rule back to the first and to the goal; in up2(X) :- up1(X) ...
  // up300(X) :- up299(X) it travels forward from the first. The level chain ends in an
  // integer and flags nothing.
  std::string program;
  for (int k = 1; k < 300; ++k) {
    std::string n = std::to_string(k), next = std::to_string(k + 1);
    program += "down" + n + "(X) :- down" + next + "(X).\n";
    program += "level" + n + "(X) :- level" + next + "(X).\n";
  }
  for (int k = 1; k < 300; ++k)
    program += "up" + std::to_string(k + 1) + "(X) :- up" + std::to_string(k) + "(X).\n";
  program += "down300([H|T]).\nup1([H|T]).\nlevel300(1).\n";
  ASSERT_EQ(CompileTexts(program, "down1(A) * up300(B) * level1(C).\n"), CompileOutcome::Compiled)
      << Compile().errorList;
  ForEachRule([](RuleDef r) {
    bool level = std::string(NameText(r.name())).rfind("level", 0) == 0;
    EXPECT_EQ(r.var(0).UnifyHT(), level ? 0 : 1) << NameText(r.name());
  });
  GoalRecord g{Program().goal};
  EXPECT_EQ(g.var(0).UnifyHT(), 1);
  EXPECT_EQ(g.var(1).UnifyHT(), 1);
  EXPECT_EQ(g.var(2).UnifyHT(), 0);
  EXPECT_EQ(RuleNamed("down1").varAreaSize(), 9u);
}

}  // namespace
}  // namespace vesk
