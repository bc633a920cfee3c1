// The solution text and the map of alternatives, read from a compiled goal whose variable
// cells and node stamps the tests write as the machine would leave them.
#include "workbench/solution_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "model/options.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/stacks.h"
#include "model/symbols.h"
#include "support/compile_texts.h"
#include "support/fake_toolkit.h"
#include "support/record_builder.h"

namespace vesk {
namespace {

// v's argument takes 5-byte cells, g's (a list pattern in the head) 9-byte cells.
constexpr const char* kProgram = "a. b. c.\nv(X).\ng([H|T]).\n";

// One pattern item as the linker leaves it: a variable's place, "_" or a constant.
struct Elem {
  uint8_t tag;
  // For a variable, the byte offset of its cell from the base of the instance; for a constant, its
  // payload.
  uint32_t value = 0;
};
Elem Place(uint32_t offset) { return {kElemVar, offset}; }
const Elem kAnon{kElemAnon};
Elem Int(int32_t v) { return {kTagInt, static_cast<uint32_t>(v)}; }

// Writes the base only for an instance, because only a 9-byte cell has room for it; in a 5-byte
// cell it would run into the next one.
void PutCell(Addr cell, uint8_t tag, uint32_t payload, Addr base = 0) {
  ValueCell c{cell};
  c.set_tag(tag);
  c.set_payload(payload);
  if (tag == kTagInstance) c.set_base(base);
}

// A list pattern [heads | tail] in the pool; its first item.
Addr Pattern(const std::vector<Elem>& heads, Elem tail) {
  // The tail gets an item of its own, so two heads make three items, with remaining 2, 1 and 0.
  uint32_t count = static_cast<uint32_t>(heads.size()) + 1;
  Addr p = PoolAllocZeroed(count * PatternItem::kSize);
  for (uint32_t i = 0; i < count; ++i) {
    PatternItem item{p + i * PatternItem::kSize};
    // The last item holds the tail as its element, and every item also repeats it in its tail
    // fields.
    const Elem& e = i + 1 < count ? heads[i] : tail;
    item.set_remaining(count - 1 - i);
    item.set_elemTag(e.tag);
    item.set_elemValue(e.value);
    item.set_tailTag(tail.tag);
    item.set_tailValue(tail.value);
  }
  return p;
}

// A list constant of integers.
Addr Ints(int32_t from, int32_t to) {
  std::vector<std::pair<uint8_t, uint32_t>> items;
  for (int32_t i = from; i <= to; ++i) items.push_back({kTagInt, static_cast<uint32_t>(i)});
  return test::ListConst(items);
}

// inner brings its own trailing space: "3 " gives "Solution 3 ****", and "" leaves a single space
// before the stars.
std::string Heading(const std::string& inner) {
  return "\r\n    **** Solution " + inner + "****\r\n\r\n";
}

class SolutionTextTest : public ::testing::Test {
 protected:
  // The options are global, so a change made by an earlier test would otherwise show in the
  // expected texts.
  void SetUp() override { CurrentOptions() = Options{}; }

  GoalRecord Compile(const std::string& goal) {
    // The qualified call is needed because the fixture's own Compile hides the function that holds
    // the error list. A failed expectation doesn't stop the test here.
    EXPECT_EQ(test::CompileTexts(kProgram, goal), CompileOutcome::Compiled)
        << vesk::Compile().errorList;
    return GoalRecord{Program().goal};
  }

  // The cell of the goal variable called name.
  static Addr Cell(const char* name) {
    // Reads the goal of the latest compile; addresses taken before another Compile shouldn't be
    // reused.
    GoalRecord goal{Program().goal};
    VarTable table{goal.vars(), goal.varCount()};
    for (uint32_t i = 0; i < table.count; ++i)
      if (std::string(NameText(goal.var(i).name())) == name)
        return goal.varArea() + table.offset(i);
    ADD_FAILURE() << "no goal variable " << name;
    return 0;
  }

  test::ScopedFakeToolkit toolkit_;
};

// ---- heading and variables ---------------------------------------------------------------

TEST_F(SolutionTextTest, HeadingShowsTheNumberFromTheSecondAndMarksTheLast) {
  struct Case {
    uint32_t n;
    bool choicesLeft;
    const char* inner;
  };
  const Case cases[] = {
      {1, false, "(Only this) "},
      {1, true, ""},
      {3, true, "3 "},
      {2, false, "2 (Last) "},
  };
  // A goal without variables leaves the heading as the whole text.
  Compile("a.\n");
  for (const Case& c : cases)
    EXPECT_EQ(SolutionText(c.n, c.choicesLeft, {}), Heading(c.inner)) << c.n << c.choicesLeft;
}

TEST_F(SolutionTextTest, VariablesFollowInTableOrderOverCellsOfBothSizes) {
  Compile("v(A) * g(L) * v(B).\n");
  // Fixes the layout before any cell is written: A takes 5 bytes and L takes 9, so B starts 14
  // bytes after A. A wrong step would make one PutCell overwrite its neighbour.
  ASSERT_EQ(Cell("L") - Cell("A"), 5u);
  ASSERT_EQ(Cell("B") - Cell("L"), 9u);
  PutCell(Cell("A"), kTagInt, 1);
  PutCell(Cell("L"), kTagList, Ints(2, 2));
  PutCell(Cell("B"), kTagInt, 3);
  EXPECT_EQ(SolutionText(1, true, {}), Heading("") + "  A: 1\r\n  L: [2]\r\n  B: 3\r\n");
}

TEST_F(SolutionTextTest, ValuesPrintByTheirTag) {
  struct Case {
    const char* what;
    // Fills the cell of X and whatever it refers to; the "unbound" case leaves the cell as
    // compiling left it.
    std::function<void(Addr cell)> set;
    const char* value;
  };
  const Case cases[] = {
      {"unbound", [](Addr) {}, "-- no value --"},
      {"upper-case atom", [](Addr x) { PutCell(x, kTagAtom, AtomOf("X1")); }, "'X1'"},
      {"atom with apostrophe", [](Addr x) { PutCell(x, kTagAtom, AtomOf("don't")); }, "don't"},
      {"atom with underscore", [](Addr x) { PutCell(x, kTagAtom, AtomOf("a_b")); }, "'a_b'"},
      {"negative integer", [](Addr x) { PutCell(x, kTagInt, static_cast<uint32_t>(-7)); }, "-7"},
      {"string", [](Addr x) { PutCell(x, kTagString, InternName("two 'words'")); }, "two 'words'"},
      {"other tag", [](Addr x) { PutCell(x, kTagListEnd, 0); }, "Illegal type: 8"},
      {"reference chain",
       [](Addr x) {
         // Two 5-byte cells, so X leads to the first, that one to the second at offset 5, and only
         // there stands 42.
         Addr cells = PoolAllocZeroed(10);
         PutCell(x, kTagRef, cells);
         PutCell(cells, kTagRef, cells + 5);
         PutCell(cells + 5, kTagInt, 42);
       },
       "42"},
      {"reference loop",
       [](Addr x) {
         // The cell refers to itself, so following references must give up at some point and
         // report the tag it is left with instead of hanging.
         Addr cell = PoolAllocZeroed(5);
         PutCell(x, kTagRef, cell);
         PutCell(cell, kTagRef, cell);
       },
       "Illegal type: 128"},
      {"list constant",
       [](Addr x) {
         PutCell(x, kTagList,
                 test::ListConst({{kTagAtom, AtomOf("a")}, {kTagAtom, AtomOf("B")}, {kTagInt, 3}}));
       },
       "[a,'B',3]"},
      {"empty list", [](Addr x) { PutCell(x, kTagList, Program().emptyList); }, "[]"},
      {"pattern with an unbound tail",
       [](Addr x) {
         // The tail's cell is zeroed and so unbound, which prints as "?", while an anonymous place
         // prints as "_".
         PutCell(x, kTagInstance, Pattern({Int(1), Int(2)}, Place(0)), PoolAllocZeroed(9));
       },
       "[1,2,?]"},
      {"bound and anonymous elements, anonymous tail",
       [](Addr x) {
         // The element at offset 0 is a reference to offset 5, so elements must be followed
         // through references just as whole values are.
         Addr area = PoolAllocZeroed(10);
         PutCell(area, kTagRef, area + 5);
         PutCell(area + 5, kTagAtom, AtomOf("b"));
         PutCell(x, kTagInstance, Pattern({Place(0), kAnon}, kAnon), area);
       },
       "[b,_,_]"},
      {"unbound element",
       [](Addr x) { PutCell(x, kTagInstance, Pattern({Place(0)}, kAnon), PoolAllocZeroed(5)); },
       "[?,_]"},
      {"constant tail",
       [](Addr x) {
         // No item of this pattern names a cell, so the area only has to supply a base address and
         // one byte is enough.
         PutCell(x, kTagInstance, Pattern({Int(1)}, {kTagList, Ints(2, 3)}), PoolAllocZeroed(1));
       },
       "[1,2,3]"},
      {"tail holding a list constant",
       [](Addr x) {
         // The tail's list is spliced into the surrounding brackets: 1 followed by [2,3] prints as
         // [1,2,3], not as a nested list.
         Addr area = PoolAllocZeroed(9);
         PutCell(area, kTagList, Ints(2, 3));
         PutCell(x, kTagInstance, Pattern({Int(1)}, Place(0)), area);
       },
       "[1,2,3]"},
      {"tail holding an instance in another area",
       [](Addr x) {
         // Offsets count from the base of the instance they belong to: Place(0) is looked up in
         // outer, Place(9) in inner. Keeping the first base after entering the tail would miss the
         // atom at inner + 9. The 14 bytes are that offset plus one 5-byte cell.
         Addr outer = PoolAllocZeroed(9), inner = PoolAllocZeroed(14);
         PutCell(inner + 9, kTagAtom, AtomOf("c"));
         PutCell(outer, kTagInstance, Pattern({Place(9)}, {kTagList, Program().emptyList}), inner);
         PutCell(x, kTagInstance, Pattern({Int(1)}, Place(0)), outer);
       },
       "[1,c]"},
  };
  for (const Case& c : cases) {
    // Compiling anew for each case keeps the previous value out of X. The goal uses g and not v
    // because X needs a 9-byte cell to hold an instance.
    Compile("g(X).\n");
    c.set(Cell("X"));
    EXPECT_EQ(SolutionText(1, true, {}), Heading("") + "  X: " + c.value + "\r\n") << c.what;
  }
}

// Continuation lines are indented by the width of the name and bracket: 6 columns for "  N: [" and
// 12 for "  Numbers: [". Each broken line comes to 87 characters, so the longer name fits fewer
// elements: its first line ends after 28, that of N after 30.
TEST_F(SolutionTextTest, LongListsBreakAfterACommaAndIndentUnderTheFirstElement) {
  Compile("g(N) * g(Numbers).\n");
  PutCell(Cell("N"), kTagList, Ints(1, 100));
  // The same elements as an instance: a head element, then tails through two areas.
  Addr area = PoolAllocZeroed(18);
  // Chains the tails: the cell at offset 0 holds [2|T] with T at offset 9 of the same area, and
  // that cell holds the constant 3 to 100. Numbers itself adds the 1 in front.
  PutCell(area, kTagInstance, Pattern({Int(2)}, Place(9)), area);
  PutCell(area + 9, kTagList, Ints(3, 100));
  PutCell(Cell("Numbers"), kTagInstance, Pattern({Int(1)}, Place(0)), area);
  EXPECT_EQ(
      SolutionText(1, true, {}),
      Heading("") +
          "  N: [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,"
          "30,\r\n"
          "      31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,"
          "57,\r\n"
          "      58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,"
          "84,\r\n"
          "      85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100]\r\n"
          "  Numbers: [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
          "28,\r\n"
          "            29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,"
          "53,\r\n"
          "            54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,"
          "78,\r\n"
          "            79,80,81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100]\r\n");
}

TEST_F(SolutionTextTest, ACyclicListEndsAfterABoundedWalk) {
  // [1|T] whose tail T holds the instance itself, as a binding without occurs check leaves.
  Compile("g(X).\n");
  Addr area = PoolAllocZeroed(9), items = Pattern({Int(1)}, Place(0));
  // Closes the cycle: the tail's cell at offset 0 holds the same items with the same base, so each
  // step into the tail yields another 1.
  PutCell(area, kTagInstance, items, area);
  PutCell(Cell("X"), kTagInstance, items, area);
  std::string text = SolutionText(1, true, {});
  std::string start = Heading("") + "  X: [1,1,";
  // The exact length isn't fixed, so only the start, the end and an upper limit are checked.
  // Stopping here on a mismatch also keeps the substr below from starting before a text that is
  // too short.
  ASSERT_EQ(text.compare(0, start.size(), start), 0);
  EXPECT_EQ(text.substr(text.size() - 5), ",1]\r\n");
  // The finished text, closing bracket included, has to stay smaller than the data area.
  EXPECT_LT(text.size(), size_t{DataAreaBlock().size});
}

// ---- times -------------------------------------------------------------------------------

TEST_F(SolutionTextTest, TimeLineShowsMinutesSecondsAndTenths) {
  struct Case {
    uint32_t n;
    SolutionTimes times;
    const char* line;  // "" when no time line is shown
  };
  // The two numbers are tenths of a second: 753 is 75.3 seconds, shown as 1:15.3. The last flag
  // turns the tenths on; without it 1250 shows as 2:05. The total appears from the second solution
  // on. No line is shown when the total is zero at the chosen precision, as with 9 tenths shown in
  // whole seconds, or when the first flag is false.
  const Case cases[] = {
      {1, {true, 753, 753, true}, "  ** Elapsed time = 1:15.3"},
      {2, {true, 40, 800, true}, "  ** Elapsed time = 4.0  Total = 1:20.0"},
      {1, {true, 0, 1, true}, "  ** Elapsed time = 0.0"},
      {3, {true, 600, 1250, false}, "  ** Elapsed time = 1:00  Total = 2:05"},
      {1, {true, 10, 10, false}, "  ** Elapsed time = 1"},
      {2, {true, 0, 0, true}, ""},
      {2, {true, 0, 9, false}, ""},
      {2, {false, 753, 753, true}, ""},
  };
  Compile("a.\n");
  for (const Case& c : cases) {
    std::string line = *c.line ? std::string("\r\n") + c.line + "\r\n" : "";
    EXPECT_EQ(SolutionText(c.n, true, c.times),
              Heading(c.n >= 2 ? std::to_string(c.n) + " " : "") + line)
        << c.line;
  }
}

// ---- map of alternatives -----------------------------------------------------------------

// Gives the leaves below node the stamps in tree order (0 once the stamps run out).
void StampLeaves(FormulaNode node, const std::vector<uint32_t>& stamps, size_t& next) {
  if (!node.isCompound()) {
    node.set_Stamp(next < stamps.size() ? stamps[next] : 0);
    ++next;
    return;
  }
  for (uint32_t i = 0; i < node.childCount(); ++i) StampLeaves(node.child(i), stamps, next);
}

// Leaves are skipped, since they keep the stamps the test gave them.
bool CompoundStampsAreZero(FormulaNode node) {
  if (!node.isCompound()) return true;
  if (node.Stamp() != 0) return false;
  for (uint32_t i = 0; i < node.childCount(); ++i)
    if (!CompoundStampsAreZero(node.child(i))) return false;
  return true;
}

// Among alternatives, 1 marks the one with the latest stamp and 0 the others; equal stamps all
// give 1. A compound alternative is drawn as "o" with its own map below. In (a * b) + c with
// stamps 1, 2, 1 the product counts as 2, which beats c's 1, hence "o + 0". A goal without
// alternatives has no map.
TEST_F(SolutionTextTest, MapDrawsWhichAlternativeCarriedTheLatestSuccess) {
  std::string fifty = "a";
  for (int i = 1; i < 50; ++i) fifty += " + a";
  std::string forty;
  // Fifty alternatives would need 99 symbols; the 80 that remain are forty pairs of "1+", so the
  // line ends in a plus.
  for (int i = 0; i < 40; ++i) forty += "1+";
  struct Case {
    std::string goal;
    std::vector<uint32_t> stamps;
    std::string map;
  };
  const Case cases[] = {
      {"a + b.", {2, 1}, "\r\n    1+0\r\n"},
      {"a + b.", {0, 0}, "\r\n    1+1\r\n"},
      {"(a * b) + c.", {1, 2, 1}, "\r\n    o + 0\r\n    |\r\n    1*1\r\n"},
      {"c + (a * b).", {}, "\r\n    1 + o\r\n        |\r\n        1*1\r\n"},
      {"(a + b) * c.", {3, 1, 2}, "\r\n    o * 1\r\n    |\r\n    1+0\r\n"},
      // Symbols from column 80 on are dropped.
      {fifty + ".", {}, "\r\n    " + forty + "\r\n"},
      {"a * b.", {1, 1}, ""},
      {"a.", {1}, ""},
  };
  for (const Case& c : cases) {
    GoalRecord goal = Compile(c.goal + "\n");
    size_t next = 0;
    StampLeaves(goal.body(), c.stamps, next);
    EXPECT_EQ(MapText(), c.map) << c.goal;
    // Checked after MapText has run, so stamps it puts on compound nodes while drawing must be
    // cleared again.
    EXPECT_TRUE(CompoundStampsAreZero(goal.body())) << c.goal;
  }
}

}  // namespace
}  // namespace vesk
