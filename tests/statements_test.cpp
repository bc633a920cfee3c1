// Records that statements leave behind, where a fixture's listing cannot show them: the
// fields of generated array facts and their enumeration runs, the Lin and Com lists and
// the dynamic mark, variable tables, list records, output formats, the source text, and
// heads that demand exactly one argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/directives.h"
#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/passes.h"
#include "frontend/statement.h"
#include "model/phase.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"

namespace vesk {
namespace {

class StatementsTest : public test::EngineTest {
 protected:
  // Runs the program pass over text (line ends stored as CR LF, as loading stores them);
  // true when it found no error.
  bool CompileText(const std::string& text) {
    text_ = test::WithCrLf(text);
    SetLexerText(&text_);
    return CompileProgram() == 0;
  }

  std::vector<FactDef> Facts(const char* name) {
    std::vector<FactDef> facts;
    ForEachFact([&](FactDef f) {
      if (std::string(NameText(f.name())) == name) facts.push_back(f);
    });
    return facts;
  }

  std::string text_;
  test::ScopedFakeToolkit toolkit_;
};

std::string AtomText(uint32_t atom) { return NameText(AtomName(atom)); }

// A value as text: atoms by name, integers in decimal.
std::string ValueText(uint8_t tag, uint32_t payload) {
  if (tag == kTagAtom) return AtomText(payload);
  if (tag == kTagInt) return std::to_string(static_cast<int32_t>(payload));
  return "?" + std::to_string(tag);
}

// An element run as "value/position/reverse index ..." up to its end item, which must
// carry reverse index -1, the end position and tag 0.
std::string RunText(Addr run) {
  std::string out;
  EnumItem item{run};
  for (int guard = 0; !item.isEnd() && guard < 100; ++guard, item = item.next())
    out += (out.empty() ? "" : " ") + ValueText(item.tag(), item.payload()) + "/" +
           std::to_string(item.position()) + "/" + std::to_string(item.revIndex());
  if (item.position() != EnumItem::kEndPosition || item.tag() != 0) out += " (bad end item)";
  return out;
}

std::string ArgValues(FactDef f) {
  std::string out;
  for (uint32_t i = 0; i < f.argc(); ++i)
    out += (i ? "," : "") + ValueText(f.arg(i).tag(), f.arg(i).value());
  return out;
}

// ---- arrays of facts ---------------------------------------------------------------------

TEST_F(StatementsTest, ArrayFactsCarryTheirIndexValuesInMixedRadixOrder) {
  ASSERT_TRUE(
      CompileText("col = [a, b, c].\n"
                  "q(;col, 1;2, :[x, y], ::[k, l], z).\n"
                  "other(1).\n"))
      << Compile().errorList;
  std::vector<FactDef> q = Facts("q");
  ASSERT_EQ(q.size(), 6u);
  const char* const kExpected[] = {"a,1,x,k,z", "b,1,y,k,z", "c,1,x,k,z",
                                   "a,2,y,l,z", "b,2,x,l,z", "c,2,y,l,z"};
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ArgValues(q[i]), kExpected[i]);
    EXPECT_EQ(q[i].group(), q[0].group());
    EXPECT_EQ(q[i].kind(), kDefFact);
    ArgView en = q[i].arg(0), iv = q[i].arg(1), init = q[i].arg(2), init2 = q[i].arg(3);
    EXPECT_EQ(en.kind(), kKindArray);
    EXPECT_EQ(en.arraySub(), kSubEnum);
    EXPECT_EQ(en.size(), 3u);
    EXPECT_EQ(iv.kind(), kKindArray);
    EXPECT_EQ(iv.arraySub(), kSubInterval);
    EXPECT_EQ(iv.aux(), 1u);
    EXPECT_EQ(iv.aux2(), 2u);
    EXPECT_EQ(iv.size(), 2u);
    EXPECT_EQ(init.kind(), kKindAtom);
    EXPECT_EQ(init.arraySub(), kSubInitList);
    EXPECT_EQ(init.aux2(), 0u);
    EXPECT_EQ(RunText(init.aux()), "x/0/1 y/1/0");
    EXPECT_EQ(init2.aux2(), 1u);
    EXPECT_EQ(q[i].arg(4).kind(), kKindAtom);
    EXPECT_EQ(q[i].arg(4).arraySub(), kSubNone);
  }
  // The next declaration is a group of its own.
  ASSERT_EQ(Facts("other").size(), 1u);
  EXPECT_EQ(Facts("other")[0].group(), q[0].group() + 1);
  // ":[x, y]" spans both dimensions (6 facts) with 2 elements.
  EXPECT_EQ(Program().warnings.wrongArraySize, 1u);
}

TEST_F(StatementsTest, EnumerationDimensionsReferToTheElementsThatFollow) {
  ASSERT_TRUE(CompileText("e(;[a, b, c]).\n")) << Compile().errorList;
  std::vector<FactDef> e = Facts("e");
  ASSERT_EQ(e.size(), 3u);
  // aux: all the other elements in cyclic order; aux2: those up to the end, the last
  // element's run holding itself at distance 0. Positions are the forward distances.
  const char* const kCyclic[] = {"b/1/1 c/2/0", "c/1/1 a/2/0", "a/1/1 b/2/0"};
  const char* const kFollowing[] = {"b/1/1 c/2/0", "c/1/0", "c/0/0"};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RunText(e[i].arg(0).aux()), kCyclic[i]);
    EXPECT_EQ(RunText(e[i].arg(0).aux2()), kFollowing[i]);
  }
  // The first element's runs are the enumeration's own run from its second item on.
  EXPECT_EQ(e[0].arg(0).aux(), e[0].arg(0).aux2());
}

TEST_F(StatementsTest, InitListsOfAnotherSizeAreCountedAsWarnings) {
  ASSERT_TRUE(
      CompileText("r(1;2, 1;3, :[a, b, c], ::[x, y]).\n"
                  "s(1;2, 1;3, :[a, b, c, d, e, f], ::[x, y, z]).\n"))
      << Compile().errorList;
  EXPECT_EQ(Program().warnings.wrongArraySize, 2u);
  std::vector<FactDef> r = Facts("r");
  ASSERT_EQ(r.size(), 6u);
  // Element i mod length: the whole index for ":", the second dimension's for "::".
  EXPECT_EQ(ArgValues(r[3]), "2,2,a,y");
  EXPECT_EQ(ArgValues(r[5]), "2,3,c,x");
}

// ---- rules and relations ----------------------------------------------------------------

TEST_F(StatementsTest, RelationsRememberTheirArrowAndRulesTheirLinMark) {
  ASSERT_TRUE(
      CompileText("t(1). t(2).\n"
                  "t(X) -> [Y = X + 1] * t(Y).\n"
                  "t(_) ->> t(_).\n"
                  "lin r(X) :- t(X).\n"
                  "r(X) <- t(X).\n"))
      << Compile().errorList;
  std::vector<uint8_t> arrows;
  ForEachRelation([&](RelationDef r) { arrows.push_back(r.doubleArrow()); });
  EXPECT_EQ(arrows, (std::vector<uint8_t>{0, 1}));
  std::vector<uint8_t> lins;
  ForEachRule([&](RuleDef r) { lins.push_back(r.lin()); });
  EXPECT_EQ(lins, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(Program().relationCount, 2u);
  EXPECT_EQ(Program().ruleCount, 2u);
}

// ---- Lin, Com and dynamic facts ----------------------------------------------------------

std::string ChainText(Addr first, bool com) {
  std::string out;
  for (Addr d = first; d; d = com ? FactDef{PredDef{d}}.comNext() : PredDef{d}.linNext()) {
    PredDef def{d};
    out += (out.empty() ? "" : " ") + std::string(NameText(def.name()));
    if (def.argc() > 0) out += "(" + ValueText(def.arg(0).tag(), def.arg(0).value()) + ")";
  }
  return out;
}

TEST_F(StatementsTest, LinAndComDefinitionsAreChainedInDefinitionOrder) {
  ASSERT_TRUE(
      CompileText("lin p(a), p(b) # p(1;2).\n"
                  "com q(x).\n"
                  "plain(1).\n"
                  "| r :- plain(1).\n"
                  "^s(1;2).\n"
                  "lin t(c).\n"))
      << Compile().errorList;
  EXPECT_EQ(ChainText(Program().firstLin, false), "p(a) p(b) p(1) p(2) r t(c)");
  EXPECT_EQ(ChainText(Program().firstCom, true), "q(x) s(1) s(2)");
  for (FactDef p : Facts("p")) EXPECT_EQ(p.lin(), 1u);
  for (FactDef s : Facts("s")) {
    EXPECT_EQ(s.com(), 1u);
    EXPECT_EQ(s.lin(), 0u);
  }
  EXPECT_EQ(Facts("plain")[0].lin(), 0u);
  EXPECT_EQ(Facts("plain")[0].com(), 0u);
  EXPECT_EQ(PredDef{Program().firstRule}.lin(), 1u);
}

// Lin facts with a pattern get fresh cells too: "&" can renew one while an earlier use
// still holds an instance based in its cells.
TEST_F(StatementsTest, FactsWithAListPatternAreDynamicUnlessCom) {
  ASSERT_TRUE(
      CompileText("d([X | T]).\n"
                  "lin dl([X | T]).\n"
                  "com dc([X | T]).\n"
                  "n([a, b], X).\n"))
      << Compile().errorList;
  EXPECT_EQ(Facts("d")[0].dynamic(), 1u);
  EXPECT_EQ(Facts("dl")[0].dynamic(), 1u);
  EXPECT_EQ(Facts("dc")[0].dynamic(), 0u);
  EXPECT_EQ(Facts("n")[0].dynamic(), 0u);
}

// ---- variable tables and argument kinds --------------------------------------------------

std::string UsageText(PredDef def) {
  std::string out;
  for (uint32_t i = 0; i < def.varCount(); ++i)
    out += (i ? " " : "") + std::string(NameText(def.var(i).name())) + ":" +
           std::to_string(def.var(i).usage());
  return out;
}

TEST_F(StatementsTest, VariableTablesRecordUsageAndSingleSightings) {
  ASSERT_TRUE(
      CompileText("f(X, Y, X, [H | T], K).\n"
                  "com c(X, Y, X).\n"
                  "g(A, [A | T], T, _).\n"))
      << Compile().errorList;
  FactDef f = Facts("f")[0];
  EXPECT_EQ(UsageText(f), "X:0 Y:128 H:129 T:130 K:128");
  EXPECT_EQ(f.arg(0).kind(), kKindVar);
  // A Com fact's variables raise no once-only warning and are not marked as seen once.
  EXPECT_EQ(UsageText(Facts("c")[0]), "X:0 Y:0");
  FactDef g = Facts("g")[0];
  EXPECT_EQ(g.arg(0).kind(), kKindSingleVar);
  EXPECT_EQ(g.arg(0).aux(), 0u);
  EXPECT_EQ(g.arg(2).kind(), kKindListVar);
  EXPECT_EQ(g.arg(2).aux(), 1u);
  EXPECT_EQ(g.arg(3).kind(), kKindAnon);
  // f's Y, H, T and K; none from c; g's variables are all seen twice.
  EXPECT_EQ(Program().warnings.oddVariables, 4u);
}

TEST_F(StatementsTest, EachFactOfAListHasItsOwnVariableTable) {
  ASSERT_TRUE(CompileText("p(X, Y), q(Y, Z) # r(Z).\n")) << Compile().errorList;
  EXPECT_EQ(UsageText(Facts("p")[0]), "X:128 Y:128");
  EXPECT_EQ(UsageText(Facts("q")[0]), "Y:128 Z:128");
  EXPECT_EQ(UsageText(Facts("r")[0]), "Z:128");
  EXPECT_NE(Facts("p")[0].group(), Facts("q")[0].group());
}

// ---- lists in arguments ------------------------------------------------------------------

TEST_F(StatementsTest, ListConstantsAndPatternsHaveTheirItemLayout) {
  ASSERT_TRUE(CompileText("l([], [a, -2], [X, 3 | T], [_ | [4]], [a | _]).\n"))
      << Compile().errorList;
  FactDef l = Facts("l")[0];
  EXPECT_EQ(l.arg(0).kind(), kKindList);
  EXPECT_EQ(l.arg(0).value(), Program().emptyList);

  ListItem first{l.arg(1).value()};
  EXPECT_EQ(l.arg(1).tag(), kTagList);
  EXPECT_EQ(ValueText(first.tag(), first.payload()) + "/" + std::to_string(first.length()), "a/2");
  ListItem second = first.next();
  EXPECT_EQ(ValueText(second.tag(), second.payload()) + "/" + std::to_string(second.length()),
            "-2/1");
  EXPECT_EQ(second.next().tag(), kTagListEnd);
  EXPECT_EQ(second.next().length(), 0u);

  ASSERT_EQ(l.arg(2).kind(), kKindPattern);
  PatternItem x{l.arg(2).value()};
  EXPECT_EQ(x.remaining(), 2u);
  EXPECT_EQ(x.elemTag(), kElemVar);
  EXPECT_EQ(x.elemVar(), 0u);
  PatternItem three = x.next();
  EXPECT_EQ(three.remaining(), 1u);
  EXPECT_EQ(three.elemTag(), kTagInt);
  EXPECT_EQ(three.elemValue(), 3u);
  PatternItem tail = three.next();
  EXPECT_EQ(tail.remaining(), 0u);
  EXPECT_EQ(tail.elemTag(), kElemVar);
  EXPECT_EQ(tail.elemVar(), 1u);

  PatternItem anon{l.arg(3).value()};
  EXPECT_EQ(anon.elemTag(), kElemAnon);
  EXPECT_EQ(anon.next().elemTag(), kTagList);
  ListItem four{anon.next().elemValue()};
  EXPECT_EQ(four.payload(), 4u);
  EXPECT_EQ(four.length(), 1u);

  PatternItem a{l.arg(4).value()};
  EXPECT_EQ(a.remaining(), 1u);
  EXPECT_EQ(a.elemTag(), kTagAtom);
  EXPECT_EQ(a.next().elemTag(), kElemAnon);

  // Element variables are single values, the tail variable a list.
  EXPECT_EQ(UsageText(l), "X:129 T:130");
}

// ---- output formats ----------------------------------------------------------------------

TEST_F(StatementsTest, OutputFormatsKeepWidthAndAlignment) {
  ASSERT_TRUE(CompileText("r(X) :- write(X:0, X:255 r, X:7 L, 'text':4, X).\n"))
      << Compile().errorList;
  RuleDef rule{PredDef{Program().firstRule}};
  FormulaNode call = rule.body();
  if (call.isCompound()) call = call.child(0);
  ASSERT_EQ(call.argc(), 5u);
  EXPECT_EQ(call.arg(0).aux2(), kFormatPresent | 0u);
  EXPECT_EQ(call.arg(1).aux2(), kFormatPresent | kAlignRight << 8 | 255u);
  EXPECT_EQ(call.arg(2).aux2(), kFormatPresent | kAlignLeft << 8 | 7u);
  EXPECT_EQ(call.arg(3).aux2(), kFormatPresent | 4u);
  EXPECT_EQ(call.arg(4).aux2(), 0u);
}

// ---- the source text and heads of exactly one argument -----------------------------------

TEST_F(StatementsTest, TheSourceDefinitionSetsTheSourceText) {
  ASSERT_TRUE(CompileText("source = 'one ''two''\nthree', c = 1.\np(c).\n")) << Compile().errorList;
  ASSERT_NE(Program().sourceText, 0u);
  EXPECT_EQ(std::string(HostStr(Program().sourceText)), "one 'two'\rthree");
  EXPECT_EQ(Program().sourceLength, 15u);
  EXPECT_EQ(Facts("p")[0].arg(0).value(), 1u);
}

TEST_F(StatementsTest, AHeadOfExactlyOneArgumentNeedsItsParentheses) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: accepted
  } const kCases[] = {
      {"p(a).", nullptr},
      {"p.", "Left parenthesis '(' awaited"},
      {"p(a, b).", "Missing right parenthesis ')'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    SetUp();
    SetPhase('P');
    text_ = c.text;
    SetLexerText(&text_);
    ResetLexer();
    MarkStatementStart();
    NextToken(0);
    Addr name = 0, args = 0;
    uint32_t argc = 0;
    bool error = ParseHead(kCallMask, true, name, argc, args);
    EXPECT_EQ(error, c.message != nullptr);
    if (c.message) {
      EXPECT_NE(Compile().errorList.find(c.message), std::string::npos) << Compile().errorList;
    } else {
      EXPECT_EQ(argc, 1u);
      EXPECT_EQ(std::string(NameText(name)), "p");
    }
  }
}

}  // namespace
}  // namespace vesk
