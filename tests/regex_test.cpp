/*
 * Checks the regular expression compiler and matcher by running patterns over short texts and by
 * reading the compiled records directly. A pattern goes through CompileOk to an address, StartAt
 * aims the matcher at a text, and MatchRegex or MatchClass then leaves its position, start,
 * capture and result in the shared state behind Matcher(). Compile errors are read from the shared
 * state behind Compile(). Because both outlive a single match, the table tests call SetUp again
 * for each row before they compile or match.
 */
#include "frontend/regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/parser.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"

namespace vesk {
namespace {

class RegexTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CurToken().kind = kTkString;  // errors on a LexE token would be swallowed
  }

  // Compiles pattern (all of its bytes) and reports whether it failed.
  bool CompileFails(const std::string& pattern, Addr& out) {
    // The size is passed along, so a NUL inside the pattern reaches the compiler and is not cut
    // off here. The result is true on failure, which is why CompileOk expects false.
    return CompileRegex(pattern.data(), static_cast<uint32_t>(pattern.size()), out);
  }

  // For patterns that must be accepted: no failure, no counted error and a nonzero address. These
  // are EXPECT checks, so the caller still goes on after one of them fails.
  Addr CompileOk(const std::string& pattern) {
    Addr out = 0;
    EXPECT_FALSE(CompileFails(pattern, out)) << Compile().errorList;
    EXPECT_EQ(Compile().errorCount, 0u);
    EXPECT_NE(out, 0u);
    return out;
  }

  // Points the matcher at text (which must outlive the match) and starts an empty capture.
  void StartAt(std::string&&, bool = true) = delete;
  // The matcher keeps a raw pointer into text. The deleted overload above therefore turns a
  // temporary or a string literal into a compile error, and callers hold their text in a named
  // string.
  void StartAt(const std::string& text, bool capturing = true) {
    MatchState& m = Matcher();
    m.pos = reinterpret_cast<const uint8_t*>(text.c_str());
    // Zero means capturing with nothing stored yet; -1 switches capturing off, and the matcher
    // leaves it at -1.
    m.captureLength = capturing ? 0 : -1;
    m.capture[0] = 0;
  }

  // Valid only after a capturing match: a captureLength of -1 would be cast to a huge size.
  std::string Captured() const {
    const MatchState& m = Matcher();
    return std::string(m.capture, static_cast<size_t>(m.captureLength));
  }
};

// Both counts start at the first byte of the text. Pattern "a" on " \t\nab" skips 3 and consumes
// 4, so the expected capture is the 1 byte between them.
struct MatchCase {
  std::string pattern, text;
  bool matches;
  size_t consumed;  // bytes from the start of the text, skipped blanks included
  size_t skipped;   // blanks before the match (not captured)
};

TEST_F(RegexTest, MatchesGreedilyWithoutBacktrackingIntoElements) {
  // Longer than the capture limit, so the "a*" row consumes all 300 characters while only the
  // first kMaxCapture of them are compared.
  const std::string as300(300, 'a');
  // An element keeps all it took, but a failed alternative is undone and the next one tried. A
  // suffix applies once: in "a**" the second star is a plain character, so "aaa*" is consumed
  // whole. Blanks inside braces are dropped even between digits, so "{ 1 2 , 1 3 }" means 12 to 13
  // and takes 13 of 14 characters.
  const MatchCase cases[] = {
      {"a+b", "aaab", true, 4, 0},
      {"a+b", "b", false, 0, 0},
      {"a*a", "aaa", false, 0, 0},  // the star eats every a
      {"[a-c]{2,3}", "ab", true, 2, 0},
      {"[a-c]{2,3}", "abc", true, 3, 0},
      {"[a-c]{2,3}", "abcd", true, 3, 0},
      {"[a-c]{2,3}", "a", false, 0, 0},
      {"[^0-9]+", "ab1", true, 2, 0},
      {"[^0-9]+", "1", false, 0, 0},
      {"[^x]*", "ab", true, 2, 0},  // a negated list stops at the end of the text
      {"(ab|cd)e", "cde", true, 3, 0},
      {"(ab)*", "ab*", true, 3, 0},  // no suffix after a group: "*" is a character
      {"(ab)*", "abab", false, 0, 0},
      {"((a|b)c|d)+", "bc+", true, 3, 0},
      {"", "xyz", true, 0, 0},
      {"a|", "b", true, 0, 0},         // an empty last alternative always matches
      {"a|ab", "ab", true, 1, 0},      // the first alternative that matches wins
      {"ab|a", "ac", true, 1, 0},      // capture restored for the second alternative
      {"(ab|a)c", "ac", true, 2, 0},   // likewise inside a group
      {"a", " \t\nab", true, 4, 3},    // codes 1..32 skipped before matching
      {"a\tb\x1f", "ab", true, 2, 0},  // codes 1..31 in the pattern are ignored
      {"a b", "a b", true, 3, 0},      // a blank in the pattern is a character
      {"\\*+", "**x", true, 2, 0},
      {"a\\|b", "a|b", true, 3, 0},
      {"\\(\\)", "()", true, 2, 0},
      {"*a", "*a", true, 2, 0},  // specials where an element is expected are characters
      {"]^-,}", "]^-,}", true, 5, 0},
      {"{2}", "{2}", true, 3, 0},
      {"a**", "aaa*", true, 4, 0},
      {"a?b", "b", true, 1, 0},
      {"a{2}", "aaa", true, 2, 0},
      {"a{2,}", "aaaa", true, 4, 0},
      {"a{,2}", "aaa", true, 2, 0},
      {"a{,2}", "b", false, 0, 0},  // a comma and m: at least one
      {"a{}", "aa", true, 1, 0},
      {"a{,}", "aa", true, 1, 0},
      {"a{ 1 2 , 1 3 }", std::string(14, 'a'), true, 13, 0},
      {"[-a]+", "-a-b", true, 3, 0},
      {"[a\\-z]+", "-za", true, 3, 0},
      {"[a\\-z]", "b", false, 0, 0},
      {"[\\]x]+", "]x]", true, 3, 0},
      {"[a-z-]+", "q-", true, 2, 0},
      {"[z-a]", "m", false, 0, 0},  // ranges are not reordered
      {"[\x80-\xff]+",
       "\xe9\xe8"
       "a",
       true, 2, 0},  // unsigned byte comparison
      {"[^\x80-\xff]", "\xe9", false, 0, 0},
      {"ab)", "ab", true, 2, 0},                   // a final ")" that closes nothing is ignored
      {std::string("a\0b", 3), "ab", true, 1, 0},  // a NUL ends the pattern
      {"a*", as300, true, 300, 0},
      {std::string(256, 'a'), as300, true, 256, 0},  // 256 elements are allowed
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern '" + c.pattern + "' on '" + c.text + "'");
    // The framework has run SetUp only once for the whole test; running it per row keeps one row's
    // errors out of the next row's count.
    SetUp();
    Addr re = CompileOk(c.pattern);
    StartAt(c.text);
    // Must be read before matching, since the match moves pos and sets start behind the skipped
    // blanks.
    const uint8_t* begin = Matcher().pos;
    ASSERT_EQ(MatchRegex(re), c.matches);
    EXPECT_EQ(Matcher().start - begin, static_cast<ptrdiff_t>(c.skipped));
    if (!c.matches) {
      // A failed match must go back to start with an empty capture even when part of it succeeded:
      // "(ab)*" on "abab" gets through the group before the literal star fails.
      EXPECT_EQ(Matcher().pos, Matcher().start);
      EXPECT_EQ(Matcher().captureLength, 0);
      continue;
    }
    EXPECT_EQ(Matcher().pos - begin, static_cast<ptrdiff_t>(c.consumed));
    size_t length = c.consumed - c.skipped;
    EXPECT_EQ(Captured(), c.text.substr(c.skipped, std::min<size_t>(length, kMaxCapture)));
  }
}

TEST_F(RegexTest, CaptureStopsAt257CharactersWhileMatchingGoesOn) {
  Addr re = CompileOk("a*b");
  std::string text = std::string(400, 'a') + "b";
  StartAt(text);
  ASSERT_TRUE(MatchRegex(re));
  // 400 times 'a' plus the 'b': the position counts every matched character, stored or not.
  EXPECT_EQ(Matcher().pos - reinterpret_cast<const uint8_t*>(text.c_str()), 401);
  EXPECT_EQ(Matcher().captureLength, 257);
  // Building the string from the bare array also checks that a terminating NUL follows the 257
  // characters.
  EXPECT_EQ(std::string(Matcher().capture), std::string(257, 'a'));

  StartAt(text, false);  // not capturing: the buffer is left alone
  ASSERT_TRUE(MatchRegex(re));
  EXPECT_EQ(Matcher().captureLength, -1);
  // StartAt cleared this byte, which held 'a' after the first match, so a zero here shows that the
  // second match did not write it.
  EXPECT_EQ(Matcher().capture[0], 0);
}

// Walks the records by hand. Alternatives are chained by nextAlt, with 0 after the last; elements
// follow each other up to kReEnd, and list items up to kReItemEnd. The value of a list element
// leads to its items, that of a group to its first alternative, and that of a character element is
// the character itself.
TEST_F(RegexTest, CompiledFormHasTheRecordLayout) {
  Addr re = CompileOk("[^a-c_]{2,5}|(x)+");
  RegexAlt first{re};
  RegexElem list{first.elements()};
  EXPECT_EQ(list.type(), kReList);
  EXPECT_EQ(list.negated(), 1);
  EXPECT_EQ(list.min(), 2u);
  EXPECT_EQ(list.max(), 5u);
  RegexItem range{list.value()};
  EXPECT_EQ(range.kind(), kReItemRange);
  EXPECT_EQ(range.from(), 'a');
  EXPECT_EQ(range.to(), 'c');
  EXPECT_EQ(range.next().kind(), kReItemChar);
  EXPECT_EQ(range.next().from(), '_');
  EXPECT_EQ(range.next().next().kind(), kReItemEnd);
  EXPECT_EQ(list.next().type(), kReEnd);

  RegexAlt second{first.nextAlt()};
  ASSERT_NE(second.a, 0u);
  EXPECT_EQ(second.nextAlt(), 0u);
  RegexElem group{second.elements()};
  EXPECT_EQ(group.type(), kReGroup);
  // A group takes no repetition, so both bounds stay 0, unlike a single character, which has 1 and
  // 1.
  EXPECT_EQ(group.min(), 0u);
  EXPECT_EQ(group.max(), 0u);
  RegexElem x{RegexAlt{group.value()}.elements()};
  EXPECT_EQ(x.type(), kReChar);
  EXPECT_EQ(x.value(), uint32_t{'x'});
  EXPECT_EQ(x.next().type(), kReEnd);
  RegexElem plus = group.next();
  EXPECT_EQ(plus.type(), kReChar);
  EXPECT_EQ(plus.value(), uint32_t{'+'});
  EXPECT_EQ(plus.min(), 1u);
  EXPECT_EQ(plus.max(), 1u);

  RegexElem star{RegexAlt{CompileOk("a*")}.elements()};
  EXPECT_EQ(star.min(), 0u);
  EXPECT_EQ(star.max(), kReUnbounded);
  RegexElem braces{RegexAlt{CompileOk("a{3,}")}.elements()};
  EXPECT_EQ(braces.min(), 3u);
  EXPECT_EQ(braces.max(), kReUnbounded);
}

TEST_F(RegexTest, SyntaxErrorsReportTheirMessageOnce) {
  // Balanced empty groups: nested(2) is "(())".
  auto nested = [](size_t depth) { return std::string(depth, '(') + std::string(depth, ')'); };
  const std::string items257 = "[" + std::string(257, 'a') + "]";
  // Each row must give its own message and no follow-up errors. In the 3000000000 row a signed
  // 32-bit reading would be negative and pass as less than 5; compared unsigned, the minimum is
  // the greater one.
  const std::pair<std::string, const char*> cases[] = {
      {"a\\", "Illegal character '\\' on end of RegExpr"},
      {std::string("a\\\0b", 4), "Illegal character '\\' on end of RegExpr"},
      {"(ab", "Missing right parenthesis ')' in regular expression"},
      {"((a)", "Missing right parenthesis ')' in regular expression"},
      {"[]", "List in regular expression is empty"},
      {"[^]", "List in regular expression is empty"},
      {"[ab", "Premature end of regular expression"},
      {"[a-", "Premature end of regular expression"},
      {"[a-]", "Premature end of list in regular expression"},
      {items257, "To many characters in regular expression"},
      {std::string(257, 'a'), "To many characters in regular expression"},
      {"(" + std::string(257, 'a') + ")", "To many characters in regular expression"},
      {"|a", "Illegal '|' in regular expression"},
      {"a||b", "Illegal '|' in regular expression"},
      {"(|a)", "Illegal '|' in regular expression"},
      {"a{2", "Missing comma ',' in regular expression"},
      {"a{2x}", "Missing comma ',' in regular expression"},
      {"a{", "Comma ',' awaited in regular expression"},
      {"a{x}", "Comma ',' awaited in regular expression"},
      {"a{2,3", "Right parenthesis '}' missing in regular expression"},
      {"a{,3x}", "Right parenthesis '}' missing in regular expression"},
      {"x{0}", "Maximum of repeating cannot be 0"},
      {"x{,0}", "Maximum of repeating cannot be 0"},
      {"[ab]{0,0}", "Maximum of repeating cannot be 0"},
      {"x{3,2}", "Minimum of repeating is greater than maximum"},
      {"x{3000000000,5}", "Minimum of repeating is greater than maximum"},  // unsigned
      {"a)b", "Redundant characters in regular expression"},
      {"a))", "Redundant characters in regular expression"},
      {nested(kMaxNesting + 1), msg::kNestingTooDeep},
      {std::string(100000, '('), msg::kNestingTooDeep},  // refused, not a deep recursion
  };
  for (const auto& [pattern, message] : cases) {
    SCOPED_TRACE("pattern '" + pattern.substr(0, 40) + "'");
    SetUp();
    // Starts nonzero so that the check for 0 below proves that a failing compile clears the
    // address.
    Addr out = 123;
    EXPECT_TRUE(CompileFails(pattern, out));
    EXPECT_EQ(out, 0u);
    EXPECT_NE(Compile().errorList.find(message), std::string::npos) << Compile().errorList;
    EXPECT_EQ(Compile().errorCount, 1u) << Compile().errorList;
  }

  SetUp();  // the deepest nesting still accepted
  // One level less than the refused row above. The empty groups consume nothing, so the trailing
  // "a" is what matches the text.
  Addr re = CompileOk(nested(kMaxNesting) + "a");
  const std::string a = "a";
  StartAt(a);
  EXPECT_TRUE(MatchRegex(re));
}

// The tag decides which expected value is compared: integer for kTagInt, otherwise atomName. Rows
// that do not match leave tag and values unused.
struct ClassCase {
  char letter;  // second letter of the class name
  std::string text;
  bool matches;
  size_t consumed;
  uint8_t tag;
  std::string atomName;  // tag 1
  int32_t integer;       // tag 2
};

TEST_F(RegexTest, TokenClassesSkipTheirBlanksAndDeliverTheirValue) {
  const std::string long_name = std::string(300, 'x');
  // Blanks skipped by a class count as consumed: 'o' on " \t x y" takes three blanks and the x, 4
  // bytes. The number 4294967297 is 2^32 + 1 and wraps to 1. An overlong name is consumed whole,
  // 300 characters, though its atom keeps 256.
  const ClassCase cases[] = {
      {'n', "  -42", true, 5, kTagInt, "", -42},
      {'n', "+7", true, 2, kTagInt, "", 7},
      {'n', "12ab", true, 2, kTagInt, "", 12},
      {'n', "-2147483648", true, 11, kTagInt, "", INT32_MIN},
      {'n', "4294967297", true, 10, kTagInt, "", 1},  // 32-bit arithmetic
      {'n', "- 7", false, 0, 0, "", 0},
      {'n', "-", false, 0, 0, "", 0},
      {'n', "x1", false, 0, 0, "", 0},
      {'n', "   ", false, 0, 0, "", 0},
      {'h', " x", true, 1, kTagAtom, " ", 0},  // blank or not
      {'h', "", false, 0, 0, "", 0},
      {'o', " \t x y", true, 4, kTagAtom, "x", 0},
      {'o', "  ", false, 0, 0, "", 0},
      {'d', " _ab1 c", true, 5, kTagAtom, "_ab1", 0},
      {'d', "Abc-d", true, 3, kTagAtom, "Abc", 0},
      {'d', "1ab", false, 0, 0, "", 0},
      {'d', "", false, 0, 0, "", 0},
      {'d', long_name, true, 300, kTagAtom, std::string(256, 'x'), 0},  // name cut at 256
      {'x', "abc", false, 0, 0, "", 0},                                 // no such class
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(std::string("class ") + c.letter + " on '" + c.text + "'");
    SetUp();
    StartAt(c.text);
    const uint8_t* begin = Matcher().pos;
    ASSERT_EQ(MatchClass(c.letter), c.matches);
    // Unlike MatchRegex, a class leaves start at the beginning of the text even when it skips
    // blanks, and also when it fails.
    EXPECT_EQ(Matcher().start, begin);
    if (!c.matches) continue;
    EXPECT_EQ(Matcher().pos - begin, static_cast<ptrdiff_t>(c.consumed));
    // Asserted before the value is read, because resultValue holds either an integer or an atom
    // depending on the tag.
    ASSERT_EQ(Matcher().resultTag, c.tag);
    if (c.tag == kTagInt)
      EXPECT_EQ(static_cast<int32_t>(Matcher().resultValue), c.integer);
    else
      EXPECT_STREQ(NameText(AtomName(Matcher().resultValue)), c.atomName.c_str());
  }
}

TEST_F(RegexTest, AtomClassesInternNothingWithoutCapture) {
  // Taken before the loop, so one comparison afterwards covers all three classes.
  uint32_t atoms = AtomCount();
  const std::string name = "  newname", five = " 5";
  for (char letter : {'h', 'o', 'd'}) {
    StartAt(name, false);
    ASSERT_TRUE(MatchClass(letter)) << letter;
    EXPECT_EQ(Matcher().resultTag, kTagUnbound);
  }
  EXPECT_EQ(AtomCount(), atoms);
  StartAt(five, false);
  ASSERT_TRUE(MatchClass('n'));
  // An integer is delivered even without capture, since it needs no entry in the atom table.
  EXPECT_EQ(Matcher().resultTag, kTagInt);
  EXPECT_EQ(Matcher().resultValue, 5u);
}

TEST_F(RegexTest, UnknownElementTypeStopsWithTheFailureBox) {
  test::ScopedFakeToolkit toolkit;
  Addr re = CompileOk("ab");
  // Corrupts the second element, the one for 'b'. The text has to begin with 'a' so that the
  // matcher gets past the first element and reaches it.
  RegexElem{RegexAlt{re}.elements()}.next().set_type(5);
  const std::string ab = "ab";
  StartAt(ab);
  try {
    MatchRegex(re);
    FAIL() << "no failure";
  } catch (const test::TerminatedError& e) {
    EXPECT_NE(e.lastText.find("Unknown type of regular expression - 5"), std::string::npos)
        << e.lastText;
  }
}

}  // namespace
}  // namespace vesk
