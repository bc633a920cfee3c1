// Listing paths that a compiled program cannot reach on its own: delete lists naming
// addresses inside cells, corrupted node tags and connectives, damaged records of a
// compiled program, and the head text.
#include "backend/listing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/link.h"
#include "frontend/errors.h"
#include "model/phase.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/record_builder.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

class ListingTest : public test::EngineTest {
 protected:
  // Variables A (9-byte cell), B and C (5-byte cells): offsets 0, 9 and 14.
  Addr Vars() { return test::NamedVarTable({"A", "B", "C"}, {0}); }

  Addr Words(const std::vector<uint32_t>& words) {
    Addr a = PoolAllocZeroed(static_cast<uint32_t>(words.size()) * 4);
    for (size_t i = 0; i < words.size(); ++i) Wr32(a + static_cast<Addr>(i) * 4, words[i]);
    return a;
  }

  // A goal whose body is one delete node with the given list.
  GoalRecord GoalWithDelete(Addr deleteVars) {
    GoalRecord goal{PoolAllocZeroed(GoalRecord::kSize)};
    goal.set_vars(Vars());
    goal.set_varCount(3);
    goal.set_varAreaSize(19);
    goal.set_varArea(PoolAllocZeroed(19));
    FormulaNode body = goal.body();
    body.set_tag(0x83);
    body.set_name(InternName("delete"));
    body.set_deleteVars(deleteVars);
    goal.set_entry(body.a);
    Program().goal = goal.a;
    return goal;
  }

  // A rule r whose body is the given node (copied inline).
  RuleDef RuleWithBody(uint8_t tag, uint8_t conn) {
    RuleDef rule{PredDef{PoolAllocZeroed(RuleDef::kSize)}};
    rule.set_kind(kDefRule);
    rule.set_name(InternName("r"));
    rule.set_vars(Vars());
    rule.set_varCount(3);
    rule.body().set_tag(tag);
    rule.body().set_conn(conn);
    StoreDefinition(rule);
    return rule;
  }
};

TEST_F(ListingTest, DeleteListsNameTheFirstVariableAtOrAfterEachEntry) {
  // Goal lists hold cell addresses (ended by 0); an address inside A's cell names B.
  GoalRecord goal = GoalWithDelete(0);
  Addr area = goal.varArea();
  goal.body().set_deleteVars(Words({area + 14, area, area + 3, 0}));
  std::string text = ListProgram(true);
  EXPECT_NE(text.find("\n  delete[0]  Entry VV=C,A,B\r\n"), std::string::npos) << text;

  // Rule lists hold offsets, ended by 0xFFFF; an offset past the table shows "?".
  ResetEngine();
  RuleDef rule = RuleWithBody(0x83, 0);
  rule.body().set_deleteVars(Words({9, 0, 40, 0xFFFF}));
  text = ListProgram(true);
  EXPECT_NE(text.find("    delete[0]  UU=B,A,?\r\n  ## UnifyHT: A\r\n"), std::string::npos) << text;
  // Without the extended listing, neither the list nor the UnifyHT line appears.
  text = ListProgram(false);
  EXPECT_NE(text.find("    delete\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("UU="), std::string::npos);
  EXPECT_EQ(text.find("UnifyHT"), std::string::npos);
}

TEST_F(ListingTest, CorruptedNodesEndInTheirFailureBoxes) {
  test::ScopedFakeToolkit toolkit;
  struct Case {
    uint8_t tag, conn;
    const char* text;
  } cases[] = {
      {0x50, 0, "Compilation failure: CodeVK - 50"},
      {0xE0, 0, "Compilation failure: CodeVK - E0"},
      {kNodeCompound, 5, "Compilation failure: StreamLogConnect - 5"},
  };
  for (const Case& c : cases) {
    ResetEngine();
    RuleWithBody(c.tag, c.conn);
    try {
      ListProgram(false);
      ADD_FAILURE() << "no failure for " << c.text;
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.lastText, c.text);
    }
  }
}

TEST_F(ListingTest, CorruptedRecordsOfACompiledProgramStopLinkingAndListing) {
  // A compiled and linked program whose records are then damaged: linking it again stops
  // in call resolution, listing it stops in the printer, each with its failure box.
  test::ScopedFakeToolkit toolkit;
  CompileSession session;
  session.programText = "p(1).\r\nr(X) :- p(X) * [Y = X + 1] * p(Y).\r\n";
  session.goalText = "r(1).\r\n";
  ASSERT_EQ(RunCompileSequence(session), CompileOutcome::Compiled) << Compile().errorList;
  RuleDef rule{PredDef{0}};
  ForEachRule([&](RuleDef r) { rule = r; });
  ASSERT_EQ(rule.body().childCount(), 3u);
  FormulaNode call = rule.body().child(0), assignment = rule.body().child(1);
  struct Case {
    std::function<void()> damage;
    std::function<void()> run;
    const char* text;
  } cases[] = {
      {[&] { call.set_tag(0x12); }, [] { Link(); },
       "Compilation failure: PredUnify - Illegal type or argument - 12"},
      {[&] { call.arg(0).set_kind(0x4000); }, [] { ListProgram(false); },
       "Compilation failure: StreamArg - 4000"},
      {[&] { assignment.assignExpr().set_op(0x21); }, [] { ListProgram(false); },
       "Compilation failure: CodeOper - Illegal operation - 21"},
  };
  for (const Case& c : cases) {
    uint8_t tag = call.tag(), op = assignment.assignExpr().op();
    uint32_t kind = call.arg(0).kind();
    c.damage();
    try {
      c.run();
      ADD_FAILURE() << "no failure for " << c.text;
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.lastText, c.text);
      EXPECT_EQ(toolkit.fake.boxes.back().title, "Failure");
    }
    call.set_tag(tag);
    call.arg(0).set_kind(kind);
    assignment.assignExpr().set_op(op);
  }
}

TEST_F(ListingTest, DefinitionHeadTextMarksLinDefinitionsAndKeepsTheColumn) {
  RuleDef rule = RuleWithBody(kNodeCompound, 0);
  Addr args = PoolAllocZeroed(ArgView::kSize);
  ArgView{args}.set_kind(kKindVar);
  ArgView{args}.set_aux(1);
  rule.set_argc(1);
  rule.set_args(args);
  PrintColumn() = 7;
  EXPECT_EQ(DefinitionHeadText(rule), "r(B)");
  rule.set_lin(1);
  EXPECT_EQ(DefinitionHeadText(rule), "L r(B)");
  EXPECT_EQ(PrintColumn(), 7u);
}

}  // namespace
}  // namespace vesk
