// Input and messages beyond what a fixture shows: hostile answers read by input and
// token, and a message box answered with Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "machine/output.h"
#include "machine/run.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk::test {
namespace {

// The written text after the first character of the answer (what write(source) shows).
constexpr const char* kProgram = "rest(C) :- input * token(nonsp, C) * write(source).\n";

ProcessResult RunWithInput(const TempDir& dir, const std::string& input) {
  dir.Write("p.vkp", kProgram);
  dir.Write("p.vkg", "rest(C).\n");
  return RunProcess(VESK_RUN_PATH, {"p.vkp", "p.vkg"}, dir.path().string(), input, 60);
}

size_t LongestLine(const std::string& text) {
  size_t longest = 0, start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  return longest;
}

TEST(HostileInput, AnswersAreCutAndReadWithinThemselves) {
  TempDir dir;
  // A 1 MB line keeps its first 65536 characters.
  ProcessResult huge = RunWithInput(dir, "b" + std::string(1 << 20, 'a') + "\n");
  ASSERT_EQ(huge.signal, 0);
  EXPECT_EQ(huge.exitCode, 0);
  EXPECT_EQ(LongestLine(huge.out), 65535u);

  // A NUL byte ends the answer's text.
  ProcessResult nul = RunWithInput(dir, std::string("xy\0zz\n", 6));
  ASSERT_EQ(nul.signal, 0);
  EXPECT_NE(nul.out.find("\ny\n"), std::string::npos) << nul.out;
  EXPECT_EQ(nul.out.find("zz"), std::string::npos) << nul.out;

  // Bytes that are no UTF-8 are characters like any other.
  ProcessResult bytes = RunWithInput(dir, "\xff\xc3( z\r\n");
  ASSERT_EQ(bytes.signal, 0);
  EXPECT_EQ(bytes.exitCode, 0);
  EXPECT_NE(bytes.out.find("\n\xc3( z\n"), std::string::npos) << bytes.out;

  // A line without its line feed at the end of input is still an answer.
  ProcessResult unended = RunWithInput(dir, "qrs");
  EXPECT_EQ(unended.exitCode, 0);
  EXPECT_NE(unended.out.find("\nrs\n"), std::string::npos) << unended.out;
}

class Messages : public EngineTest {};

int32_t RunToEnd() {
  int32_t code;
  while ((code = Run()) == kRunTracePause) {
  }
  return code;
}

TEST_F(Messages, CancelSilencesTheRestOfTheRunOnly) {
  ScopedFakeToolkit toolkit;
  toolkit.fake.answerOk = false;
  ASSERT_EQ(CompileTexts("say :- message(two, 2:3).\n", "message('one') * say * write(x)."),
            CompileOutcome::Compiled);
  StartRun();
  EXPECT_EQ(RunToEnd(), kRunSolution);
  ASSERT_EQ(toolkit.fake.boxes.size(), 1u);
  EXPECT_EQ(toolkit.fake.boxes[0].text, "one");
  EXPECT_EQ(Output().written, "x");

  // The next run asks again.
  toolkit.fake.answerOk = true;
  StartRun();
  EXPECT_EQ(RunToEnd(), kRunSolution);
  ASSERT_EQ(toolkit.fake.boxes.size(), 3u);
  EXPECT_EQ(toolkit.fake.boxes[2].text, "two  2");
}

}  // namespace
}  // namespace vesk::test
