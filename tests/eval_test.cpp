// The run-time evaluator over conditions that the front end compiled and linking placed:
// 32-bit arithmetic and the values that stand in for a failing operand, the error flag,
// comparisons of atoms, numbers and lists, reference chains, and the fatal codes.
#include "backend/eval.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "model/records.h"
#include "model/space.h"
#include "model/symbols.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/record_builder.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

// ---- cells ---------------------------------------------------------------------------------

// What a test cell holds: an integer, an atom, a reference to variable ref (0 X, 1 Y,
// 2 Z), or nothing.
struct Cell {
  uint8_t tag = kTagUnbound;
  int32_t number = 0;
  const char* atom = nullptr;
  int ref = 0;
};
Cell I(int32_t n) { return {kTagInt, n}; }
Cell A(const char* text) { return {kTagAtom, 0, text}; }
Cell R(int var) { return {kTagRef, 0, nullptr, var}; }
const Cell U{};

// The condition as the condition of member in e(X, Y, Z) :- member(condition, [0]), with
// the rule's frame and the @ cell in a scratch area.
struct Condition {
  ExprOpView expr{0};
  VarTable vars{0, 0};
  Addr frame = 0;
  Addr at = 0;

  Addr var(int n) const { return frame + vars.offset(static_cast<uint32_t>(n)); }

  void Put(Addr cell, const Cell& c) const {
    ValueCell v{cell};
    v.set_tag(c.tag);
    if (c.tag == kTagAtom)
      v.set_payload(AtomOf(c.atom));
    else if (c.tag == kTagRef)
      v.set_payload(var(c.ref));
    else
      v.set_payload(static_cast<uint32_t>(c.number));
  }
  void Bind(const std::vector<Cell>& cells) const {
    for (size_t n = 0; n < cells.size(); ++n) Put(var(static_cast<int>(n)), cells[n]);
  }
};

struct Result {
  int32_t value;
  bool error;
};

Addr Scratch() {
  static Addr area = SpaceAllocZeroed(256);
  return area;
}

Condition Compiled(const std::string& text) {
  Condition c;
  std::string program = "e(X, Y, Z) :- member(" + text + ", [0]).\n";
  if (test::CompileTexts(program, "e(1, 2, 3).\n") != CompileOutcome::Compiled) {
    ADD_FAILURE() << text << ": " << Compile().errorList;
    return c;
  }
  RuleDef rule = test::RuleNamed("e");
  FormulaNode member = rule.body();
  c.expr = ExprOpView{member.arg(0).value()};
  c.vars = VarTable{rule.vars(), rule.varCount()};
  c.frame = Scratch();
  c.at = Scratch() + 128;
  Fill(Scratch(), 0, 256);
  return c;
}

Result Evaluate(const Condition& c, Addr frameBase) {
  Eval().Reset();
  Eval().current = c.at;
  int32_t value = EvalExpr(c.expr, frameBase);
  return {value, Eval().error};
}

Result Evaluate(const Condition& c) { return Evaluate(c, c.frame); }

class EvalExprTest : public test::EngineTest {};

// ---- arithmetic, atoms, @ and references -----------------------------------------------------

TEST_F(EvalExprTest, ValuesAndTheErrorFlag) {
  struct Case {
    const char* text;
    std::vector<Cell> vars;
    Cell at;
    int32_t value;
    bool error;
  } cases[] = {
      // Division truncates toward 0; the remainder takes the dividend's sign.
      {"X / Y", {I(7), I(-2)}, U, -3, false},
      {"X % Y", {I(7), I(-2)}, U, 1, false},
      {"X % Y", {I(-7), I(2)}, U, -1, false},
      {"X + 1", {I(INT_MAX)}, U, INT_MIN, false},
      {"X * Y", {I(65536), I(65536)}, U, 0, false},
      {"-X", {I(INT_MIN)}, U, INT_MIN, false},
      {"\\X", {I(0)}, U, 1, false},
      {"X /\\ Y", {I(2), I(0)}, U, 0, false},
      // A failing operand sets the flag; the operation goes on with its substitute.
      {"X / Y", {I(7), I(0)}, U, 1, true},
      {"X % Y", {I(7), I(0)}, U, 0, true},
      {"X + 1", {U}, U, 2, true},  // the unbound operand counts as 1
      {"X * 5", {A("abc")}, U, 5, true},
      {"X / Y", {U, I(5)}, U, 1, true},
      {"Z / (X + Y)", {U, I(1), I(7)}, U, 1, true},  // flagged below: / gives its substitute
      {"-X", {U}, U, -1, true},
      {"\\X", {U}, U, 0, true},
      {"X", {A("a")}, U, 1, true},
      {"X \\/ Y", {U, I(0)}, U, 1, true},
      // Atoms compare by their names as unsigned bytes; a prefix is the smaller.
      {"abc < X", {A("abd")}, U, 1, false},
      {"abc == X", {A("abd")}, U, 0, false},
      {"ab < X", {A("abc")}, U, 1, false},
      {"X < Y", {A("Zoo"), A("apple")}, U, 1, false},
      {"X == Y", {A("abc"), A("abc")}, U, 1, false},
      {"X < Y", {A("abc"), I(1)}, U, 0, true},
      {"abc < X", {I(1)}, U, 0, true},
      {"abc \\= X", {U}, U, 0, true},
      // @ against an atom and against computed numbers.
      {"@ > abc", {}, A("abd"), 1, false},
      {"@ == abc", {}, A("abc"), 1, false},
      {"@ < abc", {}, I(3), 0, true},
      {"@ > X * 2", {I(3)}, I(7), 1, false},
      {"@ > X * 2", {I(3)}, I(6), 0, false},
      {"@ > 1", {}, U, 0, true},
      {"X + 1 < Y * 2", {I(3), I(3)}, U, 1, false},
      {"X + 1 >= Y * 2", {I(3), I(3)}, U, 0, false},
      // References are followed to the end of the chain, on either side.
      {"X + 1", {R(1), R(2), I(41)}, U, 42, false},
      {"5 == X", {R(1), R(2), I(5)}, U, 1, false},
      {"@ == X", {R(1), I(4)}, R(0), 1, false},
      // A pair that the front end never orders so is a mismatch, not a fatal error.
      {"abc < X + 1", {I(1)}, U, 0, true},
  };
  for (const Case& k : cases) {
    Condition c = Compiled(k.text);
    if (!c.expr.a) continue;
    c.Bind(k.vars);
    c.Put(c.at, k.at);
    Result r = Evaluate(c);
    EXPECT_EQ(r.value, k.value) << k.text;
    EXPECT_EQ(r.error, k.error) << k.text;
  }
}

// Run time gives the 32-bit result that constant folding gives, including the quotient
// and remainder that do not fit (INT_MIN / -1).
TEST_F(EvalExprTest, ArithmeticEqualsConstantFolding) {
  const int32_t values[] = {7, -2, -1, INT_MIN, INT_MAX, 65536};
  const char* const ops[] = {"+", "-", "*", "/", "%", "/\\", "\\/"};
  auto literal = [](int32_t v) {
    return v == INT_MIN ? std::string("(-2147483647 - 1)") : "(" + std::to_string(v) + ")";
  };
  for (const char* op : ops) {
    std::string folds;
    for (int32_t a : values)
      for (int32_t b : values)
        folds += std::string(folds.empty() ? "" : " *\n  ") + "member(Z == (" + literal(a) + " " +
                 op + " " + literal(b) + "), [0])";
    ASSERT_EQ(test::CompileTexts("f(Z) :- " + folds + ".\n", "f(1).\n"), CompileOutcome::Compiled)
        << op << Compile().errorList;
    std::vector<int32_t> folded;
    FormulaNode body = test::RuleNamed("f").body();
    for (uint32_t i = 0; i < body.childCount(); ++i)
      folded.push_back(
          static_cast<int32_t>(ExprOpView{body.child(i).arg(0).value()}.left().value()));

    Condition c = Compiled(std::string("X ") + op + " Y");
    ASSERT_NE(c.expr.a, 0u);
    size_t i = 0;
    for (int32_t a : values)
      for (int32_t b : values) {
        c.Bind({I(a), I(b)});
        Result r = Evaluate(c);
        EXPECT_FALSE(r.error) << a << op << b;
        EXPECT_EQ(r.value, folded[i++]) << a << op << b;
      }
  }
}

// ---- lists ---------------------------------------------------------------------------------

// A pattern item: a constant element (tag, value), a variable at place, or "_".
struct Item {
  uint8_t tag;
  uint32_t value = 0;
};
Item Elem(int32_t n) { return {kTagInt, static_cast<uint32_t>(n)}; }
Item VarAt(uint32_t place) { return {kElemVar, place}; }
constexpr Item kAnon{kElemAnon};

// Writes the pattern of heads and tail at p.
Addr WritePattern(Addr p, const std::vector<Item>& heads, Item tail) {
  uint32_t n = static_cast<uint32_t>(heads.size());
  for (uint32_t i = 0; i <= n; ++i) {
    PatternItem it{p + i * PatternItem::kSize};
    const Item& e = i < n ? heads[i] : tail;
    it.set_remaining(n - i);
    it.set_elemTag(e.tag);
    it.set_elemValue(e.value);
  }
  return p;
}

void PutList(Addr cell, Addr list) {
  ValueCell v{cell};
  v.set_tag(kTagList);
  v.set_payload(list);
}

void PutInstance(Addr cell, Addr pattern, Addr base) {
  ValueCell v{cell};
  v.set_tag(kTagInstance);
  v.set_payload(pattern);
  v.set_base(base);
}

Addr Ints(const std::vector<int32_t>& ns) {
  std::vector<std::pair<uint8_t, uint32_t>> items;
  for (int32_t n : ns) items.push_back({kTagInt, static_cast<uint32_t>(n)});
  return test::ListConst(items);
}

TEST_F(EvalExprTest, ListsCompareElementByElementAlongTheirTails) {
  // The @ cell holds a list constant or an instance of [1 | T], whose T (the cell at
  // the base, place 0) the case binds. Patterns live in the scratch area's middle.
  constexpr uint32_t kPattern = 40, kInner = 80, kInnerBase = 16;
  using Setup = std::function<void(const Condition&, Addr pattern, Addr base)>;
  auto instanceWithTail = [](std::function<void(Addr tail, Addr pattern, Addr base)> bindTail) {
    return Setup([bindTail](const Condition& c, Addr pattern, Addr base) {
      WritePattern(pattern, {Elem(1)}, VarAt(0));
      PutInstance(c.at, pattern, base);
      bindTail(base, pattern, base);
    });
  };
  struct Case {
    const char* text;
    Setup setup;
    int32_t value;
    bool error;
  } cases[] = {
      {"[1,2] < @",
       [](const Condition& c, Addr, Addr) {
         PutList(c.at, Ints({1, 2, 3}));
       },
       1, false},
      {"[1,2,3] == @",
       [](const Condition& c, Addr, Addr) {
         PutList(c.at, Ints({1, 2, 3}));
       },
       1, false},
      {"[a,2] == @",
       [](const Condition& c, Addr, Addr) {
         PutList(c.at, Ints({1, 2}));
       },
       0, true},
      {"[1,3] == @", instanceWithTail([](Addr t, Addr, Addr) { PutList(t, Ints({3})); }), 1, false},
      {"[1,2] < @", instanceWithTail([](Addr t, Addr, Addr) { PutList(t, Ints({3})); }), 1, false},
      {"[1,3,4] > @", instanceWithTail([](Addr t, Addr, Addr) { PutList(t, Ints({3})); }), 1,
       false},
      // The tail holds [V | []] whose V refers to a cell holding 3.
      {"[1,3] == @", instanceWithTail([](Addr t, Addr pattern, Addr base) {
         Addr inner = pattern + kInner - kPattern;
         WritePattern(inner, {VarAt(0)}, {kTagList, test::ListConst({})});
         PutInstance(t, inner, base + kInnerBase);
         ValueCell v{base + kInnerBase};
         v.set_tag(kTagRef);
         v.set_payload(base + kInnerBase + 9);
         ValueCell{base + kInnerBase + 9}.set_tag(kTagInt);
         ValueCell{base + kInnerBase + 9}.set_payload(3);
       }),
       1, false},
      {"[1,3] == @", instanceWithTail([](Addr, Addr, Addr) {}), 0, true},  // T unbound
      {"[1] == @",
       [](const Condition& c, Addr pattern, Addr base) {
         WritePattern(pattern, {kAnon}, {kTagList, test::ListConst({})});
         PutInstance(c.at, pattern, base);
       },
       0, true},
      // T bound to the instance itself: the list [1, 1, ...] never ends. Against a list
      // that ends the comparison is decided; against itself the walk gives up.
      {"[1,1] < @", instanceWithTail([](Addr t, Addr p, Addr b) { PutInstance(t, p, b); }), 1,
       false},
      {"@ == @", instanceWithTail([](Addr t, Addr p, Addr b) { PutInstance(t, p, b); }), 0, true},
  };
  for (const Case& k : cases) {
    Condition c = Compiled(k.text);
    if (!c.expr.a) continue;
    k.setup(c, Scratch() + kPattern, c.frame + 200);
    Result r = Evaluate(c);
    EXPECT_EQ(r.value, k.value) << k.text;
    EXPECT_EQ(r.error, k.error) << k.text;
  }
}

// ---- what the front end never produces -------------------------------------------------------

TEST_F(EvalExprTest, OutsideMemberAtIsUnbound) {
  Condition c = Compiled("@ > 1");
  ASSERT_NE(c.expr.a, 0u);
  Eval().Reset();
  EXPECT_EQ(EvalExpr(c.expr, c.frame), 0);
  EXPECT_TRUE(Eval().error);
}

TEST_F(EvalExprTest, UnknownOperationsAndLeftOperandTagsAreFatal) {
  test::ScopedFakeToolkit toolkit;
  ASSERT_NE(Compiled("X > 1").expr.a, 0u);  // a compilation leaves the pool ready
  auto fatalText = [](ExprOpView e) -> std::string {
    try {
      Eval().Reset();
      EvalExpr(e, Scratch());
    } catch (const test::TerminatedError& t) {
      return t.lastText;
    }
    return "";
  };
  EXPECT_NE(fatalText(test::Expr(0x30, test::OInt(1), test::OInt(2)))
                .find("EvalExpr - Illegal operation - 30"),
            std::string::npos);
  EXPECT_NE(fatalText(test::Expr(kOpEq, test::OPattern({0}, test::kNoVar), test::OVar(0)))
                .find("Equality Illegal type of operand of equality - 8A"),
            std::string::npos);
  // An impossible tag on the right is only a mismatch.
  Eval().Reset();
  EXPECT_EQ(
      EvalExpr(test::Expr(kOpEq, test::OInt(1), test::OPattern({0}, test::kNoVar)), Scratch()), 0);
  EXPECT_TRUE(Eval().error);
}

}  // namespace
}  // namespace vesk
