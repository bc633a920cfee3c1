// Hostile program and goal texts: the compile sequence must come to a result (any
// outcome) without crashing, hanging, or stopping on an internal failure. Each case runs
// in a child process so that a crash or a hang is reported as that case's failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/texts.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::Repeat;

constexpr int kCaseTimeoutSeconds = 120;
// Keeps outcomes apart from ordinary exit codes: a child that quits early with status 0 or 1 falls
// below 10 and fails the range check instead of passing for an outcome. The sum has to stay under
// 256, because POSIX hands the parent only the low eight bits of an exit status.
constexpr int kOutcomeBase = 10;  // a child that finished exits with this plus its outcome
// The case labels in DeepNesting spell this number out as 100000, so the two have to change
// together.
constexpr int kDeep = 100000;
constexpr size_t kErrorTextKept = 4096;  // of a child's standard error

// Compiles the texts in a child and requires that it came to an outcome.
void ExpectSomeOutcome(const std::string& what, const std::string& program, const std::string& goal,
                       const std::string& programDir = "") {
  // The session is built and run inside the child, so a stack overflow or endless loop there costs
  // one case and the loop over the others goes on. Only an integer comes back, which is why the
  // outcome travels as an exit code, and the child's standard error is kept for the failure
  // message.
  test::ProcessResult child = test::RunInChild(
      [&] {
        CompileSession session;
        session.programText = program;
        session.goalText = goal;
        session.programDir = programDir;
        return kOutcomeBase + static_cast<int>(RunCompileSequence(session));
      },
      kCaseTimeoutSeconds, kErrorTextKept);
  EXPECT_FALSE(child.timedOut) << what << ": no result within " << kCaseTimeoutSeconds << " s";
  EXPECT_EQ(child.signal, 0) << what << ": ended by signal " << child.signal << "\n" << child.err;
  // After a timeout or a signal the exit code says nothing about the outcome, so checking it would
  // only add a second, misleading failure.
  if (child.timedOut || child.signal) return;
  // The upper bound takes LinkErrors as the highest CompileOutcome value; an enumerator placed
  // after it would be rejected here until the bound is moved.
  EXPECT_TRUE(child.exitCode >= kOutcomeBase &&
              child.exitCode <= kOutcomeBase + static_cast<int>(CompileOutcome::LinkErrors))
      << what << ": stopped with exit code " << child.exitCode << "\n"
      << child.err;
}

// Nested("(", "q", ")") gives 100000 opening brackets, one q and 100000 closing ones, 200001
// characters in all.
std::string Nested(const std::string& open, const std::string& inner, const std::string& close) {
  return Repeat(open, kDeep) + inner + Repeat(close, kDeep);
}

// Bytes of every value, then pseudo-random bytes (fixed seed, so failures repeat).
std::string BinaryBytes() {
  std::string bytes;
  for (int round = 0; round < 16; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform. The top
  // byte is taken because the low bits of such a generator repeat after short periods. The first
  // step turns 12345 into 3554416254, whose top byte is 211. With the 4096 ordered bytes before
  // it, the text comes to 69632 bytes.
  uint32_t state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 24);
  }
  return bytes;
}

struct TextCase {
  const char* what;
  // Held as std::string, not as a C string, so that a text can carry NUL bytes within it.
  std::string program;
  std::string goal;
};

TEST(Hostile, BinaryAndNulBytes) {
  const std::string binary = BinaryBytes();
  // Literals with embedded NULs need an explicit length, since construction from a plain pointer
  // would stop at the first NUL. Recount when editing one: 22 and 6 are the exact character
  // counts, while 21 also takes in the literal's own terminator, so that text ends in a NUL.
  const TextCase cases[] = {
      {"binary program", binary, "p."},
      {"binary goal", "p.", binary},
      {"NUL bytes between statements", std::string("p(a).\0q(b).\0\0\r\nr(c).", 21), "p."},
      {"NUL bytes inside a quoted atom and a comment",
       std::string("p('a\0b'). /* \0 */ q.\r\n", 22), std::string("p(\0X).", 6)},
      {"lone carriage returns and line feeds", "p(a).\rq(b).\n\n\r\rr :- p(X).", "r.\r"},
  };
  for (const TextCase& c : cases) ExpectSomeOutcome(c.what, c.program, c.goal);
}

TEST(Hostile, LongLines) {
  // Sizes run from a few thousand characters to about 10 MB, both as one huge token and as many
  // small ones on a single line. The large line of facts repeats six characters 1747626 times,
  // which makes 10485756.
  const TextCase cases[] = {
      {"line of 5000 characters in one atom", "p(" + std::string(5000, 'a') + ").\r\n", "p(X)."},
      {"line of 3000 characters of facts", Repeat("p(a). ", 500) + "\r\nq.", "q."},
      {"quoted atom of 2000 characters", "p('" + std::string(2000, 'x') + "').", "p(X)."},
      {"variable name of 2000 characters", "p(X" + std::string(2000, 'v') + ").", "p(a)."},
      {"number of 2000 digits", "p(" + std::string(2000, '7') + ").", "p(X)."},
      {"goal line of 5000 characters", "p(a).", "p(" + std::string(5000, 'a') + ")."},
      {"10 MB line in one atom", "p(" + std::string(10 << 20, 'a') + ").", "p(X)."},
      {"10 MB line of facts", Repeat("p(a). ", (10 << 20) / 6), "p(X)."},
      {"10 MB line in a comment never closed", "p. /*" + std::string(10 << 20, '*'), "p."},
      {"10 MB line in a quote never closed", "p('" + std::string(10 << 20, 'q'), "p."},
  };
  for (const TextCase& c : cases) ExpectSomeOutcome(c.what, c.program, c.goal);
}

TEST(Hostile, DeepNesting) {
  // A parser that recurses once per level would need 100000 frames here, and running out of stack
  // shows up as a signal in the child. Closed forms also make it unwind through each level,
  // whereas the unclosed ones meet the end of the text at full depth.
  const TextCase cases[] = {
      {"100000 ( in a rule body", "q. p :- " + Nested("(", "q", ")") + ".", "p."},
      {"100000 ( in a rule body, never closed", "q. p :- " + Repeat("(", kDeep), "p."},
      {"100000 ( in the goal formula", "p.", Nested("(", "p", ")") + "."},
      {"100000 ( in an assignment", "p(X) :- X = " + Nested("(", "1", ")") + ".", "p(X)."},
      {"100000 ( in a condition", "p(X) :- q(X) * [" + Nested("(", "X", ")") + " > 1]. q(1).",
       "p(X)."},
      {"100000 ( in a constant definition", "c = " + Nested("(", "1", ")") + ". p(c).", "p(X)."},
      {"100000 ( in a fact argument", "p(" + Nested("(", "1", ")") + ").", "p(X)."},
      {"100000 prefix minus signs", "c = " + Repeat("- ", kDeep) + "1. p(c).", "p(X)."},
      {"100000 [ in a fact argument", "p(" + Nested("[", "a", "]") + ").", "p(X)."},
      {"100000 [ in a fact argument, never closed", "p(" + Repeat("[", kDeep), "p(X)."},
      {"100000 [ in an assignment", "p(X) :- X = " + Nested("[", "1", "]") + ".", "p(X)."},
      {"100000 not before a call", "q. p :- " + Repeat("not ", kDeep) + "q.", "p."},
      {"100000 once before a call", "q. p :- " + Repeat("once ", kDeep) + "q.", "p."},
      {"100000 alternatives", "q. p :- " + Repeat("q + ", kDeep) + "q.", "p."},
  };
  for (const TextCase& c : cases) ExpectSomeOutcome(c.what, c.program, c.goal);
}

using HostileFiles = test::TempDirTest;

TEST_F(HostileFiles, IncludeFilesThatCannotEnd) {
  // The same text serves as the file and as the program, so the program's first line already leads
  // into the cycle.
  const std::string self = "#include 'self.vkp'\r\np(a).\r\n";
  Write("self.vkp", self);
  Write("a.vkp", "#include 'b.vkp'\np(a).\n");
  Write("b.vkp", "#include 'a.vkp'\nq(b).\n");
  Write("binary.vkp", BinaryBytes());
  fs::create_directory(dir_.path() / "sub");
  const TextCase cases[] = {
      {"a file that includes itself", self, "p(X)."},
      {"two files that include each other", "#include 'a.vkp'\r\nr.", "r."},
      {"a missing include file", "#include 'nothere.vkp'\r\np.", "p."},
      {"a directory as include file", "#include 'sub'\r\np.", "p."},
      {"an include file of binary bytes", "#include 'binary.vkp'\r\np.", "p."},
      {"an include name of 3000 characters", "#include '" + std::string(3000, 'n') + "'\r\np.",
       "p."},
  };
  // The included files live in the temporary directory, so it is passed as the session's
  // programDir.
  for (const TextCase& c : cases)
    ExpectSomeOutcome(c.what, c.program, c.goal, dir_.path().string());
}

TEST_F(HostileFiles, DirectoryGivenToVeskRunIsAFileThatCannotBeRead) {
  fs::create_directory(dir_.path() / "dir.vkp");
  std::string goal = Write("goal.vkg", "p.\n");
  std::string program = Write("prog.vkp", "p.\n");
  // The last case names no goal file, yet expects a complaint about one: the goal is looked for
  // beside the program, under the same name with .vkg.
  fs::create_directory(dir_.path() / "prog.vkg");
  struct Case {
    std::vector<std::string> args;
    std::string stderrStart;
  };
  // The second case has no goal beside dir.vkp either, and the program must still be the file
  // reported.
  const Case cases[] = {
      {{"-c", (dir_.path() / "dir.vkp").string(), goal},
       "vesk-run: cannot read the program file '"},
      {{"-c", (dir_.path() / "dir.vkp").string()}, "vesk-run: cannot read the program file '"},
      {{"-c", program}, "vesk-run: cannot read the goal file '"},  // prog.vkg is a directory
  };
  for (const Case& c : cases) {
    test::ProcessResult run = test::RunProcess(VESK_RUN_PATH, c.args, dir_.path().string());
    EXPECT_EQ(run.exitCode, 66) << c.args[1] << "\n" << run.err;
    // rfind with position 0 can match only at the very start, so this is a prefix test; the path
    // that follows the quote varies from run to run.
    EXPECT_EQ(run.err.rfind(c.stderrStart, 0), 0u) << run.err;
    // On POSIX systems a directory can often be opened for reading and fails only at the read,
    // with this error text, so a successful open alone does not prove a readable file.
    EXPECT_NE(run.err.find("(Is a directory)"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace vesk
