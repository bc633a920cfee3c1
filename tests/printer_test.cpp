// The term printer on records built by hand in the pool.
#include "backend/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/regex.h"
#include "model/options.h"
#include "model/phase.h"
#include "model/pool.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/record_builder.h"

namespace vesk {
namespace {

using test::ListConst;
using test::NamedVarTable;

using Items = std::vector<std::pair<uint8_t, uint32_t>>;

// Supplies builders that write the records straight into the pool, so a test can give the printer
// shapes without running the parser. Addresses they return belong to the pool and are not freed
// here.
class PrinterTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CurrentOptions() = Options{};
  }
  // Phase and options are global and several tests change them, so both go back to their defaults
  // after each test.
  void TearDown() override {
    SetPhase('P');
    CurrentOptions() = Options{};
  }

  uint32_t Atom(const char* name) { return AtomOf(name); }

  // An element run of 13-byte items (reverse index, position, value) with its end item.
  Addr Run(const Items& items) {
    // One item more than the elements, for the end item: four elements take 5 * 13 = 65 bytes.
    Addr run = PoolAllocZeroed((items.size() + 1) * EnumItem::kSize);
    for (size_t i = 0; i < items.size(); ++i) {
      Addr item = run + i * EnumItem::kSize;
      // Counts the items still to come: 1, 0 for two elements. The end item's 0xFFFFFFFF carries
      // the countdown one step below zero.
      Wr32(item, static_cast<uint32_t>(items.size() - 1 - i));
      Wr32(item + 4, static_cast<uint32_t>(i));
      Wr8(item + 8, items[i].first);
      Wr32(item + 9, items[i].second);
    }
    Addr end = run + items.size() * EnumItem::kSize;
    Wr32(end, 0xFFFFFFFFu);
    Wr32(end + 4, EnumItem::kEndPosition);
    return run;
  }

  // What aux and aux2 mean depends on the kind. For a variable, aux is its number; for an interval
  // dimension they are the lower and upper bound; for an enumeration or an initial list, aux is
  // the address of a run made by Run.
  ArgView Arg(uint32_t kind, uint8_t tag, uint32_t value, uint32_t aux = 0, uint32_t aux2 = 0,
              uint8_t arraySub = 0, uint32_t size = 0) {
    ArgView a{PoolAllocZeroed(ArgView::kSize)};
    a.set_kind(kind);
    a.set_tag(tag);
    a.set_value(value);
    a.set_aux(aux);
    a.set_aux2(aux2);
    a.set_arraySub(arraySub);
    a.set_size(size);
    return a;
  }

  // A list pattern of (elemTag, elemValue, elemVar) items, the last one the tail.
  struct Element {
    uint8_t tag;
    uint32_t value;
    uint8_t var;
  };
  Addr Pattern(const std::vector<Element>& items) {
    Addr p = PoolAllocZeroed(static_cast<uint32_t>(items.size()) * PatternItem::kSize);
    // The list must not be empty, since back() needs an element. The tail's tag and value are
    // copied into each item below, but its variable number stays in the last item alone.
    const Element& tail = items.back();
    for (size_t i = 0; i < items.size(); ++i) {
      PatternItem item{static_cast<Addr>(p + i * PatternItem::kSize)};
      // For [X,_,a|T] the four items get 3, 2, 1, 0; the one with 0 is the tail.
      item.set_remaining(static_cast<uint32_t>(items.size() - 1 - i));
      item.set_elemTag(items[i].tag);
      item.set_elemValue(items[i].value);
      item.set_elemVar(items[i].var);
      item.set_tailTag(tail.tag);
      item.set_tailValue(tail.value);
    }
    return p;
  }

  ExprOpView Op(uint8_t op, uint8_t prec, uint8_t lt, uint32_t lv, uint8_t rt = 0,
                uint32_t rv = 0) {
    // For a unary or plain operator the right operand keeps tag 0 and value 0. An operand of kind
    // kOpdSub holds the address of another record made here, so inner expressions must be built
    // first.
    ExprOpView e{PoolAllocZeroed(ExprOpView::kSize)};
    e.set_op(op);
    e.set_prec(prec);
    e.left().set_tag(lt);
    e.left().set_value(lv);
    e.right().set_tag(rt);
    e.right().set_value(rv);
    // A variable operand's place doubles as its number here.
    if (lt == kOpdVar) e.left().set_var(static_cast<uint8_t>(lv));
    if (rt == kOpdVar) e.right().set_var(static_cast<uint8_t>(rv));
    return e;
  }

  // A cell of 9 bytes in the space (pool blocks live there as well).
  Addr Cell(uint8_t tag, uint32_t value, uint32_t base = 0) {
    // One byte of tag, four of value, four of base. The base matters for an instance, whose value
    // is the pattern and whose base is the frame holding its variables.
    Addr c = PoolAllocZeroed(9);
    Wr8(c, tag);
    Wr32(c + 1, value);
    Wr32(c + 5, base);
    return c;
  }

  // The printer appends to this string, so tests with several cases clear it before each one.
  std::string out;
};

// The first character has a stricter rule than the rest: aBc9 stays bare although it holds a
// capital, while Abc, 1a and _x are quoted for how they begin. An underscore or a space further in
// forces quotes too, and the empty atom becomes a pair of quotes.
TEST_F(PrinterTest, AtomsPrintBareOnlyWhenLowerCaseLettersDigitsAndApostrophes) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "abc"},   {"x1'", "x1'"}, {"aBc9", "aBc9"}, {"Abc", "'Abc'"}, {"a_b", "'a_b'"},
      {"a b", "'a b'"}, {"", "''"},     {"1a", "'1a'"},   {"+", "'+'"},     {"_x", "'_x'"},
  };
  for (auto [name, expected] : cases) {
    out.clear();
    Printer(out).PrintAtom(Atom(name));
    EXPECT_EQ(out, expected) << "atom '" << name << "'";
  }
}

TEST_F(PrinterTest, ValuesByTag) {
  Printer p(out);
  p.PrintValue(kTagUnbound, 0);
  p.Char(' ');
  // Integers travel as 32 unsigned bits and are printed as signed.
  p.PrintValue(kTagInt, static_cast<uint32_t>(-42));
  p.Char(' ');
  p.PrintValue(kTagAtom, Atom("Big"));
  p.Char(' ');
  // PrintValue has no form for a string; it writes the tag's number into the output instead of
  // ending in a failure box.
  p.PrintValue(kTagString, 0);
  EXPECT_EQ(out, "? -42 'Big' Unknown type 10");
}

TEST_F(PrinterTest, ListsAreAbbreviatedOnlyWhileRunning) {
  Addr abc = ListConst({{kTagAtom, Atom("a")}, {kTagAtom, Atom("b")}, {kTagInt, 3}});
  Addr empty = ListConst({});
  // The count is the number of elements already printed by the caller. A nonzero count drops the
  // opening bracket and starts with a comma, and it also uses up the running limit of two: with
  // count 1 only a still fits before the dots, with count 2 nothing does. An empty list has
  // nothing to cut and prints the same in both phases.
  struct Case {
    char phase;
    Addr list;
    uint32_t count;
    const char* expected;
  } cases[] = {
      {'P', abc, 0, "[a,b,3]"},
      {'G', abc, 0, "[a,b,3]"},
      {'R', abc, 0, "[a,b,..]"},
      {'R', empty, 0, "[]"},
      {'P', empty, 0, "[]"},
      // Continuing a list after elements printed before it (an instance's tail).
      {'P', abc, 1, ",a,b,3]"},
      {'R', abc, 1, ",a,..]"},
      {'R', abc, 2, ",..]"},
  };
  for (const Case& c : cases) {
    out.clear();
    SetPhase(c.phase);
    Printer(out).PrintList(c.list, c.count);
    EXPECT_EQ(out, c.expected) << "phase " << c.phase << " count " << c.count;
  }
}

TEST_F(PrinterTest, ArgumentsByKind) {
  // Variable arguments carry a number, not a name; it indexes this table, so 0 prints X and 1
  // prints Tail.
  Addr vars = NamedVarTable({"X", "Tail"});
  Addr list = ListConst({{kTagInt, 1}, {kTagInt, 2}});
  // The apostrophe inside the string is expected unchanged, neither doubled nor escaped.
  Addr text = PoolString("it's", 4);
  Addr sum = Op(kOpAdd, 5, kOpdVar, 0, kOpdInt, 1).a;
  struct Case {
    ArgView arg;
    const char* expected;
  } cases[] = {
      {Arg(0, 0, 0), "?"},
      {Arg(kKindString, kTagString, text), "'it's'"},
      {Arg(kKindName, kTagName, InternName("Word")), "'Word'"},
      {Arg(kKindName, kTagName, InternName("fast")), "fast"},
      {Arg(kKindAtom, kTagAtom, Atom("Ann")), "'Ann'"},
      {Arg(kKindInt, kTagInt, static_cast<uint32_t>(-7)), "-7"},
      {Arg(kKindList, kTagList, list), "[1,2]"},
      {Arg(kKindVar, 0, 0, 0), "X"},
      {Arg(kKindSingleVar, 0, 0, 0x100), "X"},  // only the low byte of aux numbers it
      {Arg(kKindListVar, 0, 5, 1), "Tail"},
      {Arg(kKindAnon, 0, 0), "_"},
      {Arg(kKindExpr, 0, sum), "X+1"},
  };
  for (const Case& c : cases) {
    out.clear();
    Printer p(out);
    // Must come before PrintArg, or the variable numbers would have no table to be looked up in.
    p.UseVars(vars, 2);
    p.PrintArg(c.arg);
    EXPECT_EQ(out, c.expected) << "kind " << std::hex << c.arg.kind();
  }
}

TEST_F(PrinterTest, SourceTextsShowAnExcerptOfEightCharacters) {
  // Leading blanks and line ends are skipped before the eight characters are counted, so "  hello
  // world" gives "hello wo". The dots mean that text follows the excerpt, even a single blank as
  // after abcdefgh. A carriage return past the start cuts the excerpt early, so ab\rcd shows ab
  // and the dots.
  const std::pair<const char*, const char*> cases[] = {
      {"  hello world", "'hello wo...'"},
      {"\r\n\tabc", "'abc'"},
      {"abcdefgh", "'abcdefgh'"},
      {"abcdefgh ", "'abcdefgh...'"},
      {"ab\rcd", "'ab...'"},
      {"ab", "'ab'"},
      {"", "''"},
      {"   ", "''"},
  };
  for (auto [text, expected] : cases) {
    out.clear();
    Addr source = PoolString(text, static_cast<uint32_t>(std::string(text).size()));
    Printer(out).PrintArg(Arg(kKindSource, kTagSource, source));
    EXPECT_EQ(out, expected) << "text '" << text << "'";
  }
}

TEST_F(PrinterTest, DimensionsAndInitListsInDeclaredFormOrAsCurrentValues) {
  uint32_t a = Atom("a"), b = Atom("b"), c = Atom("c"), d = Atom("d"), e = Atom("e");
  // The first fact of an enumeration dimension: its own element a, then the others.
  ArgView enumeration =
      Arg(kKindArray, kTagAtom, a,
          Run({{kTagAtom, b}, {kTagAtom, c}, {kTagAtom, d}, {kTagAtom, e}}), 0, kSubEnum, 5);
  // The run leaves out the fact's own element, which is printed first: a, then b. The declared
  // form stops after four elements, so the five of the enumeration above end in dots while these
  // two are complete.
  ArgView pair = Arg(kKindArray, kTagAtom, a, Run({{kTagAtom, b}}), 0, kSubEnum, 2);
  ArgView interval = Arg(kKindArray, kTagInt, 1, 1, 10, kSubInterval, 10);
  // The fact's value is 7, but the declared form takes its bounds from aux and aux2 and still
  // shows 1;10.
  ArgView later = Arg(kKindArray, kTagInt, 7, 1, 10, kSubInterval, 10);
  ArgView negative = Arg(kKindArray, kTagInt, static_cast<uint32_t>(-2), static_cast<uint32_t>(-2),
                         2, kSubInterval, 5);
  // Unlike an enumeration, an initial list has its first value in the run as well. Here aux2 = 1
  // gives the double colon, and 0 in the next record gives the single one.
  ArgView initList = Arg(kKindInt, kTagInt, 1, Run({{kTagInt, 1}, {kTagInt, 2}}), 1, kSubInitList);
  ArgView longInit =
      Arg(kKindAtom, kTagAtom, a, Run({{kTagAtom, a}, {kTagAtom, b}, {kTagAtom, c}, {kTagAtom, d}}),
          0, kSubInitList);
  struct Case {
    ArgView arg;
    const char* declared;
    const char* current;
  } cases[] = {
      {enumeration, ";[a,b,c,d,..]", "a"},
      {pair, ";[a,b]", "a"},
      {interval, "1;10", "1"},
      {later, "1;10", "7"},
      {negative, "-2;2", "-2"},
      {initList, "::[1,2]", "1"},
      {longInit, ":[a,b,c,d]", "a"},
  };
  for (const Case& k : cases) {
    out.clear();
    // Both printers have kPrintFactCells, so the difference in the text comes from kPrintDeclared
    // alone.
    Printer(out, kPrintDeclared | kPrintFactCells).PrintArg(k.arg);
    EXPECT_EQ(out, k.declared);
    out.clear();
    Printer(out, kPrintFactCells).PrintArg(k.arg);
    EXPECT_EQ(out, k.current);
  }
}

TEST_F(PrinterTest, HeadsOfDefinitionsAndCalls) {
  Addr vars = NamedVarTable({"X"});
  ArgView args{PoolAllocZeroed(3 * ArgView::kSize)};
  // The arguments of a head lie next to each other, whereas Arg allocates each one separately, so
  // they are copied into one array.
  CopyBytes(args.at(0).a, Arg(kKindAtom, kTagAtom, Atom("a")).a, ArgView::kSize);
  CopyBytes(args.at(1).a, Arg(kKindVar, 0, 0, 0).a, ArgView::kSize);
  CopyBytes(args.at(2).a, Arg(kKindList, kTagList, ListConst({{kTagInt, 1}})).a, ArgView::kSize);

  PredDef fact{PoolAllocZeroed(FactDef::kSize)};
  fact.set_kind(kDefFact);
  // With this set, a true second argument of PrintHead puts "L " in front; a false one leaves it
  // out.
  fact.set_lin(1);
  fact.set_name(InternName("Path"));  // heads show the name as stored
  fact.set_argc(3);
  fact.set_args(args.a);
  fact.set_vars(vars);
  fact.set_varCount(1);

  Printer p(out);
  p.PrintHead(fact, true);
  p.Char(' ');
  p.PrintHead(fact, false);
  p.Char(' ');
  fact.set_kind(kDefRelation);  // relations never show "L "
  p.PrintHead(fact, true);
  p.Char(' ');
  // Without arguments the parentheses disappear too, which leaves the bare Path at the end.
  fact.set_argc(0);
  p.PrintHead(fact, true);
  EXPECT_EQ(out, "L Path(a,X,[1]) Path(a,X,[1]) Path(a,X,[1]) Path");
  // The definition's own table named X; the printer's table is back as it was.
  EXPECT_EQ(p.vars(), 0u);

  out.clear();
  // A call has no variable table of its own, so X is found through UseVars below. It shares the
  // three arguments above, but argc 2 stops the printer before the list.
  FormulaNode call{PoolAllocZeroed(FormulaNode::kSize)};
  call.set_tag(kNodeCall);
  call.set_name(InternName("q"));
  call.set_argc(2);
  call.set_args(args.a);
  p.UseVars(vars, 1);
  p.PrintHead(call);
  EXPECT_EQ(out, "q(a,X)");
}

TEST_F(PrinterTest, SubExpressionsGetParenthesesOnlyBelowTheirParentsPrecedence) {
  Addr vars = NamedVarTable({"X", "Y"});
  // Precedences as the expression parser gives them: + and - 5, * and / 6, < 4.
  ExprOpView sum = Op(kOpAdd, 5, kOpdInt, 1, kOpdVar, 0);
  ExprOpView diff = Op(kOpSub, 5, kOpdInt, 2, kOpdInt, 3);
  ExprOpView product = Op(kOpMul, 6, kOpdVar, 1, kOpdInt, 4);
  ExprOpView neg = Op(kOpNeg, 7, kOpdVar, 1);
  // The left operand is the address of the product record, so this is a tree two levels deep.
  ExprOpView compare = Op(kOpLt, 4, kOpdSub, product.a, kOpdInt, 9);
  // An inner expression gets parentheses when its precedence is lower than that of the operator
  // around it. The sum (5) under * (6) needs them, the product (6) under + (5) does not, and the
  // comparison (4) under the negation (7) does. The printed text of equal precedences does not
  // show how they were grouped: the second and third case differ in their trees, not in style.
  struct Case {
    ExprOpView expr;
    const char* expected;
  } cases[] = {
      {Op(kOpMul, 6, kOpdSub, sum.a, kOpdInt, 3), "(1+X)*3"},
      {Op(kOpSub, 5, kOpdSub, diff.a, kOpdInt, 4), "2-3-4"},
      {Op(kOpSub, 5, kOpdInt, 1, kOpdSub, diff.a), "1-2-3"},  // equal precedence: none
      {Op(kOpAdd, 5, kOpdSub, product.a, kOpdSub, sum.a), "Y*4+1+X"},
      {Op(kOpNot, 7, kOpdSub, compare.a), "\\(Y*4<9)"},
      {Op(kOpSub, 5, kOpdSub, neg.a, kOpdAt, 0), "-Y-@"},
      {Op(kOpNe, 4, kOpdAtom, Atom("Q"), kOpdList, ListConst({{kTagInt, 1}})), "'Q'\\=[1]"},
      {Op(kOpAnd, 2, kOpdInt, 1, kOpdInt, 0), "1/\\0"},
      {Op(kOpOr, 1, kOpdInt, 1, kOpdInt, 0), "1\\/0"},
      {Op(kOpRem, 6, kOpdInt, 7, kOpdInt, 2), "7%2"},
      // Plain copies of an assignment's single operand.
      {Op(kOpPlain, 0, kOpdInt, static_cast<uint32_t>(-3)), "-3"},
      {Op(kOpdAtom, 0, kOpdAtom, Atom("b")), "b"},
      {Op(kOpdList, 0, kOpdList, ListConst({})), "[]"},
      {Op(kOpdVar, 0, kOpdVar, 0), "X"},
  };
  for (const Case& c : cases) {
    out.clear();
    Printer p(out);
    p.UseVars(vars, 2);
    p.PrintExpr(c.expr, 0);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(PrinterTest, CompiledRegularExpressionsShowTheirRepetitions) {
  // The compiler's state is global; emptying the error list means that a message shown by the
  // assertion below belongs to this test.
  Compile().errorList.clear();
  Compile().errorCount = 0;
  CurToken().kind = kTkString;
  // Repetitions print in one normal form, whatever the source wrote: {0,1} becomes {?} and {1,}
  // becomes {+}. An open upper end is stored as the largest 32-bit number, hence 4294967295 for
  // {2,}. A repeated group keeps its plain star, while a single character or set shows braces.
  const std::pair<const char*, const char*> cases[] = {
      {"(ab|cd)e", "(ab|cd)e"},    {"[^0-9]+", "[^0-9]{+}"}, {"[a-cx]{2,3}", "[a-cx]{2,3}"},
      {"a*b?", "a{*}b{?}"},        {"x{3}", "x{3}"},         {"x{2,}", "x{2,4294967295}"},
      {"x{0,1}y{1,}", "x{?}y{+}"}, {"a|b", "a|b"},           {"(ab)*", "(ab)*"},
  };
  for (auto [pattern, expected] : cases) {
    Addr regex = 0;
    // CompileRegex returns true on an error, so false is the good result here.
    ASSERT_FALSE(CompileRegex(pattern, static_cast<uint32_t>(std::string(pattern).size()), regex))
        << Compile().errorList;
    out.clear();
    Printer(out).PrintRegex(regex);
    EXPECT_EQ(out, expected) << "pattern " << pattern;
  }
}

TEST_F(PrinterTest, PatternsShowHeadElementsBarAndTail) {
  Addr vars = NamedVarTable({"X", "T"});
  uint32_t a = Atom("a");
  // A variable element has a place in a frame and a number in the name table. For {kElemVar, 5, 1}
  // the place is 5 and the number 1, and printing a pattern uses the number to find T. A list as
  // the tail keeps its own brackets after the bar.
  struct Case {
    Addr pattern;
    const char* expected;
  } cases[] = {
      {Pattern({{kElemVar, 0, 0}, {kElemAnon, 0, 0}, {kTagAtom, a, 0}, {kElemVar, 5, 1}}),
       "[X,_,a|T]"},
      {Pattern({{kElemVar, 0, 0}, {kTagList, ListConst({{kTagInt, 1}, {kTagInt, 2}}), 0}}),
       "[X|[1,2]]"},
      {Pattern({{kTagInt, 3, 0}, {kElemAnon, 0, 0}}), "[3|_]"},
  };
  for (const Case& c : cases) {
    out.clear();
    Printer p(out);
    p.UseVars(vars, 2);
    p.PrintPattern(c.pattern);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(PrinterTest, InstancesFollowTheirTailsThroughCells) {
  // An instance of [X,Y,a|T] over a frame where X = 1, Y is unbound, T as each case sets.
  Addr vars = NamedVarTable({"X", "Y", "T"});
  // X, Y and T have places 0, 5 and 10. X and Y take five bytes, a tag and a value; T needs nine,
  // as it may hold an instance with a base. Y's bytes stay zero, which prints as the question
  // mark.
  Addr frame = PoolAllocZeroed(32);
  Addr pattern =
      Pattern({{kElemVar, 0, 0}, {kElemVar, 5, 1}, {kTagAtom, Atom("a"), 0}, {kElemVar, 10, 2}});
  Wr8(frame, kTagInt);
  Wr32(frame + 1, 1);
  Addr tail = frame + 10;
  // A second instance [Z|[]] with Z = 9, in its own frame.
  Addr frame2 = PoolAllocZeroed(16);
  Addr pattern2 = Pattern({{kElemVar, 0, 0}, {kTagList, ListConst({}), 0}});
  Wr8(frame2, kTagInt);
  Wr32(frame2 + 1, 9);
  // The tail can reach its list through one more cell; the reference must be followed and leave no
  // trace in the text.
  Addr target = Cell(kTagList, ListConst({{kTagInt, 3}, {kTagInt, 4}}));
  struct Case {
    const char* what;
    uint8_t tailTag;
    uint32_t tailValue, tailBase;
    char phase;
    const char* expected;
  } cases[] = {
      {"tail unbound", kTagUnbound, 0, 0, 'P', "[1,?,a,?]"},
      {"tail a list", kTagList, ListConst({{kTagInt, 3}, {kTagInt, 4}}), 0, 'P', "[1,?,a,3,4]"},
      {"tail refers to a list", kTagRef, target, 0, 'P', "[1,?,a,3,4]"},
      {"tail another instance", kTagInstance, pattern2, frame2, 'P', "[1,?,a,9]"},
      {"running", kTagList, ListConst({{kTagInt, 3}}), 0, 'R', "[1,?,..]"},
  };
  for (const Case& c : cases) {
    // Rewrites T in the shared frame for each case. The base is used by the instance case, where
    // it names frame2; in the running case the limit of two elements is reached before the tail,
    // so its list does not show.
    Wr8(tail, c.tailTag);
    Wr32(tail + 1, c.tailValue);
    Wr32(tail + 5, c.tailBase);
    SetPhase(c.phase);
    out.clear();
    Printer p(out);
    p.UseVars(vars, 3);
    p.PrintInstance(pattern, frame);
    EXPECT_EQ(out, c.expected) << c.what;
  }
  // An anonymous tail prints "_" right after the last element.
  SetPhase('P');
  out.clear();
  Printer(out).PrintInstance(Pattern({{kTagInt, 5, 0}, {kElemAnon, 0, 0}}), frame);
  EXPECT_EQ(out, "[5_]");
}

TEST_F(PrinterTest, CyclicInstanceEndsInsteadOfHanging) {
  // T refers to the instance itself: [1|T] with T = [1|T] ...
  Addr frame = PoolAllocZeroed(16);
  Addr pattern = Pattern({{kTagInt, 1, 0}, {kElemVar, 0, 0}});
  Wr8(frame, kTagInstance);
  Wr32(frame + 1, pattern);
  // The base is the frame that holds this very cell, so following the tail yields the same pattern
  // and the same frame again, with another 1 each time.
  Wr32(frame + 5, frame);
  Printer(out).PrintInstance(pattern, frame);
  // Only the start and the end are compared, which leaves the number of elements before the cut to
  // the printer.
  EXPECT_EQ(out.substr(0, 6), "[1,1,1");
  EXPECT_EQ(out.substr(out.size() - 5), "1,..]");
}

TEST_F(PrinterTest, VariablesShowValuesWithACellAndAFrameAndTheChainWithDs) {
  Addr vars = NamedVarTable({"X"});
  Addr older = Cell(kTagAtom, Atom("z"));
  Addr younger = Cell(kTagRef, older);  // allocated after: a higher address
  Addr self = Cell(kTagRef, 0);
  // The cell's address is known only after its allocation, so the reference to itself is written
  // in a second step.
  Wr32(self + 1, self);
  Addr listCell = Cell(kTagList, ListConst({{kTagInt, 1}, {kTagInt, 2}, {kTagInt, 3}}));
  Addr frame = PoolAllocZeroed(16);
  Addr pattern = Pattern({{kTagInt, 8, 0}, {kTagList, ListConst({}), 0}});
  Addr instance = Cell(kTagInstance, pattern, frame);
  auto hex = [](Addr a) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", a);
    return std::string(buf);
  };
  // A value appears when both the cell and the frame are nonzero; the frame's address itself is
  // not used by these cases, so 1 will do. The chain in front needs the ds option and the run
  // phase together. For younger it lists that cell, then older after ">", and the value z is the
  // one found at the end. An instance adds its frame after ">>".
  struct Case {
    bool ds;
    char phase;
    Addr cell, frame;
    std::string expected;
  } cases[] = {
      {false, 'R', younger, 1, "X{z}"},
      {false, 'R', younger, 0, "X"},  // no frame: the name alone
      {false, 'R', 0, 1, "X"},
      {true, 'P', younger, 1, "X{z}"},  // the chain only while running
      {true, 'R', younger, 1, "(" + hex(younger) + ">" + hex(older) + ")X{z}"},
      {true, 'R', older, 1, "(" + hex(older) + ")X{z}"},
      {true, 'R', instance, 1, "(" + hex(instance) + ">>" + hex(frame) + ")X{[8]}"},
      {false, 'R', listCell, 1, "X{[1,2,..]}"},
      {false, 'P', listCell, 1, "X{[1,2,3]}"},
      // A cell referring to itself shows ten addresses and no value.
      {true, 'R', self, 1,
       "(" + hex(self) +
           [&] {
             std::string s;
             // Nine repeats after the first address make the ten. The separator is "!" here, not
             // the ">" of a reference to an older cell.
             for (int i = 0; i < 9; ++i) s += "!" + hex(self);
             return s;
           }() +
           ")X"},
  };
  for (const Case& c : cases) {
    CurrentOptions().ds = c.ds;
    SetPhase(c.phase);
    out.clear();
    Printer p(out, kPrintValues, c.frame);
    p.UseVars(vars, 1);
    p.PrintVar(0, c.cell);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(PrinterTest, TheFlagsChooseEachVariablesCell) {
  // 20 is the variable's place and 1000 the printer's frame. Without kPrintValues there is no cell
  // at all. With it the place counts from the frame, giving 1020, unless the goal or fact flag
  // says that it is an address already. kPrintDynamicFact cancels the fact flag's effect but not
  // the goal flag's.
  struct Case {
    uint32_t flags;
    Addr expected;
  } cases[] = {
      {0, 0},
      {kPrintValues, 1000 + 20},
      {kPrintValues | kPrintGoalCells, 20},
      {kPrintValues | kPrintFactCells, 20},
      {kPrintValues | kPrintFactCells | kPrintDynamicFact, 1000 + 20},
      {kPrintValues | kPrintGoalCells | kPrintDynamicFact, 20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Printer(out, c.flags, 1000).CellOf(20), c.expected) << std::hex << c.flags;
}

TEST_F(PrinterTest, IndentCountsOnlyItsOwnWidthInTheColumn) {
  Printer p(out);
  p.Text("ab");
  p.Indent(4);
  // The column is 2 + 4 = 6 although eight characters stand in the text: Indent wrote six blanks
  // and counted four. Code that relies on PrintColumn after an indent gets this smaller figure.
  EXPECT_EQ(PrintColumn(), 6u);
  EXPECT_EQ(out, "ab      ");
  p.Newline();
  EXPECT_EQ(PrintColumn(), 0u);
  p.Decimal(-12);
  // The sign counts as a character, and Newline has set the column back to 0.
  EXPECT_EQ(PrintColumn(), 3u);
  EXPECT_EQ(out, "ab      \r\n-12");
}

TEST_F(PrinterTest, CorruptedRecordsEndInTheirFailureBoxes) {
  test::ScopedFakeToolkit toolkit;
  Addr vars = NamedVarTable({"X"});
  Addr badElements = PoolAllocZeroed(2 * RegexElem::kSize);
  // Puts a kind into the first element that the printer does not know; the 5 comes back as the
  // last part of the failure text.
  Wr8(badElements, 5);
  Addr badRegex = PoolAllocZeroed(RegexAlt::kSize);
  RegexAlt{badRegex}.set_elements(badElements);
  // Each text ends with the offending number in hexadecimal, so the operand tag 99 appears as 63.
  struct Case {
    const char* text;
    std::function<void(Printer&)> print;
  } cases[] = {
      {"Compilation failure: StreamArg - 7777", [&](Printer& p) { p.PrintArg(Arg(0x7777, 0, 0)); }},
      {"Compilation failure: CodeOper - Illegal operation - 30",
       [&](Printer& p) { p.PrintExpr(Op(0x30, 0, kOpdInt, 1), 0); }},
      {"Compilation failure: CodeOperQ - Illegal operand - 63",
       [&](Printer& p) { p.PrintExpr(Op(kOpAdd, 5, kOpdInt, 1, 99, 0), 0); }},
      {"Compilation failure: CodeRegular - Illegal regular expression - 5",
       [&](Printer& p) { p.PrintRegex(badRegex); }},
      {"Compilation failure: PrintVar - Illegal variable - 3",
       [&](Printer& p) { p.PrintVar(3, 0); }},
  };
  for (const Case& c : cases) {
    Printer p(out);
    // The table has one variable, number 0, so asking for number 3 in the last case is out of
    // range.
    p.UseVars(vars, 1);
    try {
      c.print(p);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no failure for " << c.text;
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.lastText, c.text);
      EXPECT_EQ(e.exitCode, kExitInternalFailure);
    }
  }
}

}  // namespace
}  // namespace vesk
