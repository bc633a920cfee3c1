// The base fixture of the engine's tests: each test starts on a fresh engine.
#pragma once
#include <gtest/gtest.h>

#include "workbench/engine.h"

namespace vesk::test {

// Fixtures derive from this one; a fixture's own SetUp calls EngineTest::SetUp first.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
};

}  // namespace vesk::test
