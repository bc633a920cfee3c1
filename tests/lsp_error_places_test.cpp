// The places recorded beside the error list: which text or include file, the line and the
// caret's column of every error, and where each kind of warning stands. The error list
// itself is the driver's and the fixtures' business.
#include <gtest/gtest.h>

#include <string>

#include "frontend/errors.h"
#include "frontend/source_index.h"
#include "support/compile_texts.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

using test::CompileTexts;

// "E G 1:7 Sign '=' awaited" per place: severity, text, include file, line, caret column.
std::string Describe() {
  std::string out;
  for (const ErrorPlace& p : Compile().places) {
    out += p.severity == Severity::Error ? "E " : "W ";
    out += p.text;
    out += ' ';
    if (!p.file.empty()) out += p.file + ":";
    out += std::to_string(p.line) + ":" + std::to_string(p.column);
    if (p.first != p.column) out += "(from " + std::to_string(p.first) + ")";
    out += " " + p.message + "\n";
  }
  return out;
}

class ErrorPlacesTest : public test::TempDirTest {};

TEST_F(ErrorPlacesTest, ErrorsStandAtTheCaretOfTheirText) {
  struct Case {
    std::string program;
    std::string goal;
    std::string places;
  } cases[] = {
      // the goal pass, the goal's second line: the caret under the "." read after "20"
      {"p.\n", "\n#main 20.\np.", "E G 2:9(from 7) Sign '=' awaited\n"},
      // the program's third line: the caret under the "." read after "r", the token
      {"p(a).\n\nq(X) :- p(X) r.\n", "q(X).",
       "E P 3:15(from 14) Point not found at end of formula\n"},
      // an error without a caret (the variable checks) stands where the variable was first
      // seen; its odd-variable warning too
      {"p(a).\nq(X) :-\n   Y > 1 *\n   p(X).\n", "q(X).",
       "E P 3:4 Variable Y is used in condition, but cannot be unified\n"
       "W P 3:4 Odd variable(s): Y\n"},
      // on a line longer than the lexer's pieces the column counts from the line's start
      {"p(a).\nq(X) :- p(X)" + std::string(1100, ' ') + "r.\n", "q(X).",
       "E P 2:1114(from 1113) Point not found at end of formula\n"},
  };
  for (const Case& c : cases) {
    CompileTexts(c.program, c.goal);
    EXPECT_EQ(Describe(), c.places) << c.program << "\n" << Compile().errorList;
  }
}

TEST_F(ErrorPlacesTest, AnErrorInAnIncludeFileNamesTheFileAsTheDirectiveWroteIt) {
  Write("inner.vkp", "r(a).\nr(b)\nr(c).\n");
  Write("outer.vkp", "s(a).\n#include 'inner.vkp'\n");
  CompileSession session;
  session.programText = test::WithCrLf("p(a).\n#include 'outer.vkp'\n#include 'gone.vkp'\n");
  session.goalText = "p(X).";
  session.programDir = dir_.path().string();
  RunCompileSequence(session);
  // the caret under the "(" read after "r"; after the include files, the program's own
  // places again
  EXPECT_EQ(Describe(),
            "E P inner.vkp:3:2(from 1) Facts separator (comma) not found\n"
            "E P 3:20(from 10) Failed to get information about include file 'gone.vkp'\n"
            "E P 3:20(from 10) Failed to open the include file 'gone.vkp'\n");
}

TEST_F(ErrorPlacesTest, EachKindOfWarningStandsWhereItsCauseIs) {
  CompileTexts(
      "d = [a, b, c].\n"
      "f(;d, :[x, y]).\n"
      "p(X, Y) :-\n"
      "  1 > 2 *\n"
      "  q(X).\n"
      "r(X) :- p(X, _) * s(X).\n",
      "p(a, Z) * t.");
  // in the order they were found: a body's conditions before its statement's variables, and
  // linking's calls last
  EXPECT_EQ(Describe(),
            "W P 2:1 Length 2 of argument 2 is different from length of array 3\n"
            "W P 4:3 Constant condition: false\n"
            "W P 3:6 Odd variable(s): Y\n"
            "W G 1:11 Predicate which cannot be unified: t/0\n"
            "W P 5:3 Predicate which cannot be unified: q/1\n"
            "W P 6:19 Predicate which cannot be unified: s/1\n")
      << Compile().errorList;
}

TEST_F(ErrorPlacesTest, APassStartsWithNoPlacesOfTheLastOne) {
  CompileTexts("p(.\n", "p.");
  ASSERT_EQ(Compile().places.size(), 1u);
  CompileTexts("p.\n", "p.");
  EXPECT_EQ(Describe(), "");
}

// The index as text, an entry a line.
std::string DescribeSources() {
  std::string out;
  for (const SourceEntry& e : Sources().entries) {
    const char* kinds[] = {"fact", "rule", "relation", "constant", "call"};
    out += std::string(kinds[static_cast<int>(e.kind)]) + " " + e.name + "/" +
           std::to_string(e.argc) + " " + e.nameSpan.text + std::to_string(e.nameSpan.line) + ":" +
           std::to_string(e.nameSpan.column) + "-" + std::to_string(e.whole.endLine) + ":" +
           std::to_string(e.whole.endColumn) + (e.resolved ? "" : " unresolved") + "\n";
  }
  return out;
}

TEST_F(ErrorPlacesTest, TheSourceIndexKeepsDefinitionsAndCallsWithTheirStretches) {
  const char* program = "c = 5.\np(X) :- q(X).\nq(a), q(b).\nn(S) -> n(S).\n";
  // Without the language server's setting only the calls are kept.
  CompileTexts(program, "p(X).");
  EXPECT_EQ(DescribeSources(),
            "call p/1 G1:1-1:5\n"
            "call q/1 P2:9-2:13\n"
            "call n/1 P4:9-4:13 unresolved\n");
  RecordDefinitions(true);
  CompileTexts(program, "p(X).");
  RecordDefinitions(false);
  EXPECT_EQ(DescribeSources(),
            "call p/1 G1:1-1:5\n"
            "constant c/0 P1:1-1:6\n"
            "rule p/1 P2:1-2:6\n"
            "call q/1 P2:9-2:13\n"
            "fact q/1 P3:1-3:5\n"
            "fact q/1 P3:7-3:11\n"
            "relation n/1 P4:1-4:6\n"
            "call n/1 P4:9-4:13 unresolved\n");
}

}  // namespace
}  // namespace vesk
