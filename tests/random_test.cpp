// random under a fixed seed: VESK_RANDOM_SEED makes a run repeatable, which is what lets
// these tests see that a call failing on its arguments draws no number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

class RandomSeed : public test::TempDirTest {
 protected:
  void SetUp() override { program_ = Write("prog.vkp", "eq(X, X).\n"); }
  void TearDown() override { unsetenv("VESK_RANDOM_SEED"); }

  // The solution's value lines of A and B for the goal, run under seed.
  std::string DrawsOf(const char* seed, const std::string& goal) {
    setenv("VESK_RANDOM_SEED", seed, 1);
    test::ProcessResult run =
        test::RunProcess(VESK_RUN_PATH, {program_, "-g", goal}, dir_.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string lines;
    for (const char* name : {"  A: ", "  B: "}) {
      size_t at = run.out.find(name);
      if (at == std::string::npos) {
        ADD_FAILURE() << goal << " printed no " << name << "\n" << run.out;
        continue;
      }
      lines += run.out.substr(at, run.out.find('\n', at) - at + 1);
    }
    return lines;
  }

  std::string program_;
};

TEST_F(RandomSeed, TheSameSeedDrawsTheSameNumbers) {
  std::string first = DrawsOf("12345", "random(A) * random(B)");
  EXPECT_EQ(first, DrawsOf("12345", "random(A) * random(B)"));
  EXPECT_NE(first, DrawsOf("54321", "random(A) * random(B)"));
}

TEST_F(RandomSeed, ACallThatFailsOnItsArgumentsDrawsNothing) {
  std::string plain = DrawsOf("7", "random(A) * random(B)");
  EXPECT_EQ(plain, DrawsOf("7",
                           "random(A) * not random(A) * eq(M, 5) * not random(C, M) * "
                           "random(B)"));
}

}  // namespace
}  // namespace vesk
