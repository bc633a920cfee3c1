#include "frontend/lexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "model/phase.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/temp_dir.h"
#include "support/texts.h"

namespace vesk {
namespace {

using test::Joined;

// The kind as it is spelled: the packed characters, "END" for the end of the text.
std::string KindName(uint32_t kind) {
  if (kind == kTkEnd) return "END";
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (char c = static_cast<char>(kind >> shift)) name += c;
  return name;
}

// The current token in a compact form: kinds with a payload show it in parentheses.
std::string Describe(const Token& t) {
  std::string text(t.text, t.length);
  if (t.kind == kTkAtom || t.kind == kTkVar || t.kind == kTkString)
    return KindName(t.kind) + "(" + text + ")";
  if (t.kind == kTkInt) return "int(" + std::to_string(t.value) + ")";
  if (t.kind == kTkSource) {
    std::string shown;
    for (char c : SourceBuffer()) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return "sour(" + shown + ")";
  }
  return KindName(t.kind);
}

// The messages of the error list, in order (on the caret line or right-aligned below it).
std::vector<std::string> Messages() {
  std::vector<std::string> out;
  const std::string& list = Compile().errorList;
  bool afterBareCaret = false;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find("\r\n", start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    size_t first = line.find_first_not_of(' ');
    std::string trimmed = first == std::string::npos ? "" : line.substr(first);
    if (afterBareCaret) {
      out.push_back(trimmed);
      afterBareCaret = false;
    } else if (trimmed == "^") {
      afterBareCaret = true;
    } else if (trimmed.rfind("^ ", 0) == 0) {
      out.push_back(trimmed.substr(2));
    }
    start = end + 2;
  }
  return out;
}

class LexerTest : public test::EngineTest {
 protected:
  void TearDown() override { CloseAllIncludes(); }

  // Starts a pass over text (kept alive by the fixture).
  void Start(const std::string& text) {
    text_ = text;
    SetLexerText(&text_);
    ResetLexer();
  }

  // Every token up to the end of the text, described and separated by blanks.
  std::string LexAll(const std::string& text, uint32_t flags) {
    Start(text);
    std::string out;
    for (int i = 0; i < 100; ++i) {
      uint32_t kind = NextToken(flags);
      if (kind == kTkEnd) return out;
      out += (out.empty() ? "" : " ") + Describe(CurToken());
    }
    return out + " <no end>";
  }

  std::string text_;
  test::ScopedFakeToolkit toolkit_;
};

struct LexCase {
  const char* name;
  uint32_t flags;
  const char* input;
  const char* tokens;
  const char* errors;  // messages joined by "|"
};

const LexCase kLexCases[] = {
    // Names and numbers go on across blanks, line ends and comments...
    {"digits across a blank", 0, "12 34", "int(1234)", ""},
    {"digits across a block comment and lines", 0, "1 /* x\r\n y */ 2\r\n3", "int(123)", ""},
    {"variable across a blank", 0, "My Name", "var(MyName)", ""},
    {"atom across a line end", 0, "ab\r\ncd", "atom(abcd)", ""},
    // ...except in contexts that admit a keyword.
    {"keyword context ends a variable at a blank", LX_ONCE, "My Name", "var(My) var(Name)", ""},
    {"not then a name", LX_NOT, "not p", "not atom(p)", ""},
    {"not without its flag is part of a name", 0, "not p", "atom(notp)", ""},
    {"comment ends a name in a keyword context", LX_NOT, "not/**/p", "not atom(p)", ""},
    {"no-hint words are no keyword context", LX_NOH, "noh p", "atom(nohp)", ""},
    {"anonymous and underscore variables", 0, "_ , _x", "anon , var(_x)", ""},

    // Bases.
    {"bases", 0, "0h1F,0b101,0o78,0123,0HfF",
     "int(31) , int(5) , int(7) int(8) , int(123) , int(255)", ""},
    {"base letter without digit", 0, "0hz", "LexE atom(z)", "Wrong number"},
    {"binary digit out of range", 0, "0b2", "LexE int(2)", "Wrong number"},

    // Sign rules and limits.
    {"signed minimum", LX_SIGNED, "-2147483648", "int(-2147483648)", ""},
    {"below the signed minimum", LX_SIGNED, "-2147483649", "LexE", "Too many digits in number"},
    {"signed maximum", LX_SIGNED, "+2147483647", "int(2147483647)", ""},
    {"above the maximum without sign", 0, "2147483648", "LexE", "Too many digits in number"},
    {"unsigned maximum", LX_UNSIGNED, "4294967295", "int(-1)", ""},
    {"unsigned wrap to zero", LX_UNSIGNED, "4294967296", "LexE", "Too many digits in number"},
    {"signed wrap to zero", LX_SIGNED, "-4294967296", "LexE", "Too many digits in number"},
    {"unsigned minus zero", LX_UNSIGNED, "-0", "int(0)", ""},
    {"unsigned negative", LX_UNSIGNED, "-5", "LexE", "Negative number not permitted here"},
    {"sign, blank, digit", LX_SIGNED, "- 5", "int(-5)", ""},
    {"sign before a name", LX_SIGNED, "-x", "- atom(x)", ""},
    {"sign outside a number context", 0, "-5 +5", "- int(5) + int(5)", ""},

    // Quoted text.
    {"two quotes are one", 0, "'it''s'", "atom(it's)", ""},
    {"string context keeps blanks", LX_STRING, "'a b'", "stri(a b)", ""},
    {"slashes in a quote end its line", 0, "'a//b'\r\nc", "LexE atom(c)",
     "Quote missing on end of string"},
    {"quote open at the end of the text", LX_STRING, "'abc", "LexE",
     "Quote missing on end of string"},
    {"block comment inside a quote", 0, "'a/*x*/b'", "atom(ab)", ""},
    {"source text spans lines", LX_SOURCE, "'a\r\n b'", "sour(a\\r b)", ""},
    {"source context refuses a name", LX_SOURCE, "abc 'x'", "LexE sour(x)", "Quote awaited"},

    // Comments.
    {"percent comment", LX_PERCENT, "% c\r\np", "atom(p)", ""},
    {"percent without its flag", 0, "% c\r\np", "% atom(cp)", ""},
    {"line comment", 0, "a // b\r\n.", "atom(a) .", ""},
    {"text ends inside a block comment", 0, "p /* open\r\nstill open", "LexE",
     "End of file during comment found"},

    // Operators.
    {"arrow without its flag", 0, "->", "- >", ""},
    {"arrows", LX_ARROW, "-> ->>", "-> ->>", ""},
    {"arrow context still reads signed numbers", LX_ARROW | LX_SIGNED, "-5", "int(-5)", ""},
    {"necks", LX_NECK, ":- <-", ":- :-", ""},
    {"necks without their flag", 0, ":- <- <=", ": - < - <=", ""},
    {"two-character operators", 0, "== >= \\= \\/ /\\ ~=", "== >= \\= \\/ /\\ ~=", ""},
    {"one-character operators", 0, "= > \\ / ~ < :", "= > \\ / ~ < :", ""},
    {"tilde with both flags is Neg", LX_NEG | LX_NOT, "~", "Neg", ""},
    {"tilde with LX_NOT", LX_NOT, "~", "not", ""},

    // Keywords.
    {"once words", LX_ONCE, "once aonce ! Once AOnce", "Once AOnc Once Once AOnc", ""},
    {"flag characters without their flags", 0, "! ^ |", "! ^ |", ""},
    {"lin and com", LX_LIN | LX_COM, "lin | Com ^", "Lin Lin Com Com", ""},
    {"neg", LX_NEG, "neg Neg", "Neg Neg", ""},
    {"temporal words", LX_INIT, "init Next anext ANext", "Init Next ANxt ANxt", ""},
    {"access words", LX_NOH, "noh,Noh2,dir", "Noha , Noh2 , Dir", ""},
    {"directives", LX_DIRECTIVE, "main,Data,include", "Main , Data , Incl", ""},
    {"alignment", LX_ALIGN, "l,R", "AliL , AliR", ""},
    {"keywords are case-sensitive", LX_ONCE | LX_NOT, "ONCE Not", "var(ONCE) var(Not)", ""},
    {"keywords need their flag", LX_ONCE, "lin", "atom(lin)", ""},
};

TEST_F(LexerTest, TableOfCases) {
  for (const LexCase& c : kLexCases) {
    SetUp();
    EXPECT_EQ(LexAll(c.input, c.flags), c.tokens) << c.name;
    EXPECT_EQ(Joined(Messages(), "|"), c.errors) << c.name;
    EXPECT_EQ(Compile().errorCount, Messages().size()) << c.name;
  }
}

TEST_F(LexerTest, LongNamesAndQuotesKeep256Characters) {
  std::string name(300, 'a');
  EXPECT_EQ(LexAll(name + "," + "'" + name + "'", 0),
            "atom(" + name.substr(0, 256) + ") , atom(" + name.substr(0, 256) + ")");
  std::string source = "'" + name + "'";
  LexAll(source, LX_SOURCE);
  EXPECT_EQ(SourceBuffer(), name);  // a source text is kept whole
}

TEST_F(LexerTest, ConstantsAreReplacedByTheirValues) {
  DefineConstant(InternName("c"), kConstInt, 5);
  DefineConstant(InternName("m"), kConstInt, static_cast<uint32_t>(-3));
  DefineConstant(InternName("a"), kConstAtom, InternName("b"));
  DefineConstant(InternName("b"), kConstAtom, InternName("Final Atom"));
  EXPECT_EQ(LexAll("c,m,a,'a'", LX_SIGNED), "int(5) , int(-3) , atom(Final Atom) , atom(a)");
  EXPECT_EQ(LexAll("c", 0), "atom(c)");  // no number context: the name stays
  EXPECT_EQ(LexAll("m", LX_UNSIGNED), "LexE");
  EXPECT_EQ(Joined(Messages(), "|"), "Constant is negative number");
}

TEST_F(LexerTest, AtomConstantsInACycleAreReportedNotFollowedForever) {
  // x -> p -> q -> r -> p: the cycle does not include the name read.
  DefineConstant(InternName("x"), kConstAtom, InternName("p"));
  DefineConstant(InternName("p"), kConstAtom, InternName("q"));
  DefineConstant(InternName("q"), kConstAtom, InternName("r"));
  DefineConstant(InternName("r"), kConstAtom, InternName("p"));
  DefineConstant(InternName("s"), kConstAtom, InternName("s"));
  EXPECT_EQ(LexAll("x,s", 0), "LexE , LexE");
  EXPECT_EQ(Joined(Messages(), "|"),
            "Constant definitions refer to each other in a cycle|"
            "Constant definitions refer to each other in a cycle");
}

TEST_F(LexerTest, ConstantsDefinedAfterAUseLengthenOrReplaceItsChain) {
  // Each chain is followed once and its end remembered: a later definition must still be
  // seen, whether it adds a link at the end, replaces a link, or closes a cycle.
  DefineConstant(InternName("a"), kConstAtom, InternName("b"));
  EXPECT_EQ(LexAll("a", 0), "atom(b)");
  DefineConstant(InternName("b"), kConstAtom, InternName("c"));
  EXPECT_EQ(LexAll("a,b", 0), "atom(c) , atom(c)");
  DefineConstant(InternName("b"), kConstAtom, InternName("d"));
  EXPECT_EQ(LexAll("a,b", 0), "atom(d) , atom(d)");
  DefineConstant(InternName("d"), kConstAtom, InternName("a"));
  EXPECT_EQ(LexAll("a,d,a", 0), "LexE , LexE , LexE");
  EXPECT_EQ(Messages().size(), 3u);
}

TEST_F(LexerTest, FifthPushBackIsDropped) {
  Start("z");
  for (int i = 1; i <= 5; ++i) {
    Token t;
    t.kind = kTkInt;
    t.value = i;
    PushBack(t);
  }
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    NextToken(0);
    seen += Describe(CurToken()) + " ";
  }
  EXPECT_EQ(seen, "int(4) int(3) int(2) int(1) atom(z) ");
}

TEST_F(LexerTest, PeekLooksAtTheCurrentLineWithoutConsuming) {
  Start("a  x // rest\r\ny");
  EXPECT_EQ(NextToken(LX_ONCE), kTkAtom);
  EXPECT_EQ(NextToken(LX_PEEK), static_cast<uint32_t>('x'));
  EXPECT_EQ(NextToken(LX_ONCE), kTkAtom);
  EXPECT_STREQ(CurToken().text, "x");
  EXPECT_EQ(NextToken(LX_PEEK), 13u);  // the comment runs to the end of the line
  EXPECT_EQ(NextToken(LX_ONCE), kTkAtom);
  EXPECT_STREQ(CurToken().text, "y");
}

// ---- the error list ---------------------------------------------------------------------

TEST_F(LexerTest, ErrorEchoesTheLast10LinesOfA14LineStatement) {
  std::string text, expected = "\r\n";
  for (int i = 1; i <= 13; ++i) {
    text += "s" + std::to_string(i) + ",\r\n";
    if (i >= 5) expected += "  s" + std::to_string(i) + ",\r\n";
  }
  text += "s14, 0hz.   \r\n";
  expected += "  s14, 0hz.\r\n";                           // trailing blanks stripped
  expected += std::string(9, ' ') + "^ Wrong number\r\n";  // caret under the z of column 8
  Start(text);
  uint32_t kind;
  while ((kind = NextToken(0)) != kTkLexError && kind != kTkEnd) {
  }
  ASSERT_EQ(kind, kTkLexError);
  ErrorAt("Point not found at end of formula");  // the parser's error on LexE is swallowed
  EXPECT_EQ(Compile().errorList, expected);
  EXPECT_EQ(Compile().errorCount, 1u);
}

TEST_F(LexerTest, MessageThatDoesNotFitIsRightAlignedUnderTheCaret) {
  Start(std::string(95, ' ') + "0hz");
  EXPECT_EQ(NextToken(0), kTkLexError);
  // column 98, message of 12: 98 > 100 - 12
  EXPECT_EQ(Compile().errorList, "\r\n  " + std::string(95, ' ') + "0hz\r\n" +
                                     std::string(99, ' ') + "^\r\n" + std::string(88, ' ') +
                                     "Wrong number\r\n");
}

TEST_F(LexerTest, EchoSkipsLinesAlreadyEchoedAndLinesOfOtherStatements) {
  // A line echoed once is not echoed for the next error.
  LexAll("0hz,0hz", 0);
  EXPECT_EQ(Compile().errorList,
            "\r\n  0hz,0hz\r\n    ^ Wrong number\r\n\r\n        ^ Wrong number\r\n");

  // A pending line read by an earlier statement is skipped by its tag.
  SetUp();
  Start("a,\r\nb, 0hz");
  NextToken(0);
  NextToken(0);  // "a" "," read by statement 1
  Compile().statementNumber = 2;
  while (NextToken(0) != kTkLexError) {
  }
  EXPECT_EQ(Compile().errorList, "\r\n  b, 0hz\r\n       ^ Wrong number\r\n");

  // MarkStatementStart drops the lines before the current one.
  SetUp();
  Start("a,\r\nb,\r\n0hz");
  for (int i = 0; i < 4; ++i) NextToken(0);  // a , b ,
  MarkStatementStart();
  NextToken(0);
  EXPECT_EQ(Compile().errorList, "\r\n  b,\r\n  0hz\r\n    ^ Wrong number\r\n");
}

TEST_F(LexerTest, LineOfMoreThan1024CharactersGoesOnAsTheNextLine) {
  Start(std::string(1030, ' ') + "0hz");
  EXPECT_EQ(NextToken(0), kTkLexError);
  // The first 1024 blanks are a line of their own (nothing of it reached a token, so it
  // is not echoed); the caret is at column 9 of the second.
  EXPECT_EQ(Compile().errorList,
            "\r\n        0hz\r\n" + std::string(10, ' ') + "^ Wrong number\r\n");
}

// ---- include files ------------------------------------------------------------------------

class IncludeTest : public LexerTest {
 protected:
  // The next count tokens, described one after the other.
  std::string Next(int count = 1, uint32_t flags = 0) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      NextToken(flags);
      out += Describe(CurToken());
    }
    return out;
  }
  test::TempDir dir_;
};

TEST_F(IncludeTest, NestedFilesAreReadInPlaceAndTheIncludingTextGoesOn) {
  std::string outer = dir_.Write("outer.vkp", "b.\nc.\n");
  std::string inner = dir_.Write("inner.vkp", "x.");  // no final line feed
  Start("a.\r\n#\r\nz.");
  EXPECT_EQ(Next(3), "atom(a).#");
  ASSERT_TRUE(PushIncludeFile(outer));
  EXPECT_EQ(Next(2), "atom(b).");
  ASSERT_TRUE(PushIncludeFile(inner));
  EXPECT_EQ(IncludeDepth(), 2u);
  EXPECT_EQ(Next(4), "atom(x).atom(c).");
  EXPECT_EQ(Next(3), "atom(z).END");
  EXPECT_EQ(IncludeDepth(), 0u);
  EXPECT_FALSE(PushIncludeFile((dir_.path() / "missing.vkp").string()));
}

TEST_F(IncludeTest, BinaryBytesAndLongLinesNeverBreakTheLexer) {
  std::string bytes = "p" + std::string(1, '\0') + "lost\n" + std::string(5000, 'q') + "\n";
  for (int round = 0; round < 8; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b * 7 + round);
  std::string path = dir_.Write("binary.vkp", bytes);
  Start("");
  ASSERT_TRUE(PushIncludeFile(path));
  EXPECT_EQ(Next(1, LX_ONCE), "atom(p)");  // the NUL ends the line
  EXPECT_EQ(Next(), "atom(" + std::string(256, 'q') + ")");
  int tokens = 0;
  while (NextToken(LX_SOURCE | LX_PERCENT) != kTkEnd) ASSERT_LT(++tokens, 10000);
  EXPECT_EQ(IncludeDepth(), 0u);
}

TEST_F(IncludeTest, CloseAllIncludesReturnsToTheIncludingText) {
  std::string path = dir_.Write("a.vkp", "b.\nc.\n");
  Start("a.\r\nz.");
  EXPECT_EQ(Next(2), "atom(a).");
  ASSERT_TRUE(PushIncludeFile(path));
  EXPECT_EQ(Next(), "atom(b)");
  CloseAllIncludes();
  EXPECT_EQ(IncludeDepth(), 0u);
  EXPECT_EQ(Next(3), "atom(z).END");
}

}  // namespace
}  // namespace vesk
