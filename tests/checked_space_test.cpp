// The checked address space of the sanitizer build: an access that leaves its block ends in
// the failure box naming the address; accesses inside live blocks pass. Elsewhere the
// checks compile away and these tests are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "machine/state.h"
#include "model/pool.h"
#include "model/space.h"
#include "model/tables.h"
#include "model/toolkit.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"

namespace vesk {
namespace {

// Each bad access is expected to raise TerminatedError, whose text must end in the address the
// access started from, while accesses that stay inside live pool and space blocks must go through.
// The fixture skips the tests in SetUp when kCheckedSpace is false, before the engine is set up.
class CheckedSpace : public test::EngineTest {
 protected:
  void SetUp() override {
    if (!kCheckedSpace) GTEST_SKIP() << "the checked space is built by VESK_CHECKED_SPACE";
    EngineTest::SetUp();
  }
};

// Uppercase, with no prefix or leading zeros, so address 0 gives "0".
std::string Hex(Addr a) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", a);
  return text;
}

TEST_F(CheckedSpace, AnAccessOutsideItsBlockEndsInTheFailureBoxNamingTheAddress) {
  struct Case {
    const char* what;
    // Sets named before the faulting call, because the exception leaves the lambda and the caller
    // still needs the value.
    std::function<void(Addr& named)> access;  // names the address it then reaches badly
  };
  const Case cases[] = {
      {"a wide read running past a pool record",
       [](Addr& named) {
         // Reads bytes 4 to 7 of a 6-byte record: the start is live, the last two bytes are not.
         // The box must name the start, not the first bad byte.
         named = PoolAlloc(6) + 4;
         Rd32(named);
       }},
      {"a read of the next pool record's first byte",
       [](Addr& named) {
         named = PoolAlloc(4) + 4;
         PoolAlloc(4);
         Rd8(named);
       }},
      {"a copy spanning two pool records",
       [](Addr& named) {
         named = PoolAlloc(4);
         PoolAlloc(4);
         // The destination holds all 8 bytes, so only the 4-byte source can fail.
         CopyBytes(PoolAlloc(8), named, 8);
       }},
      {"a write one past a space block",
       [](Addr& named) {
         named = SpaceAlloc(10) + 10;
         Wr8(named, 1);
       }},
      {"a fill one byte too long",
       [](Addr& named) {
         named = SpaceAlloc(10);
         Fill(named, 0, 11);
       }},
      {"a comparison with a freed block",
       [](Addr& named) {
         Addr live = SpaceAlloc(16);
         named = SpaceAlloc(16);
         SpaceFree(named);
         SameBytes(live, named, 16);
       }},
      {"a read of a pool record after the pool was reset",
       [](Addr& named) {
         named = PoolAlloc(8);
         gTables.pool.Reset();
         Rd16(named);
       }},
      {"a text whose NUL is not inside its record",
       [](Addr& named) {
         named = PoolAlloc(3);
         // Fills all three bytes, leaving no room for a terminator within the record.
         Fill(named, 'a', 3);
         HostStr(named);
       }},
      {"a host pointer to more bytes than the block holds",
       [](Addr& named) {
         named = SpaceAlloc(4);
         HostPtr(named, 5);
       }},
      {"the null address", [](Addr& named) { named = Rd8(0) & 0; }},
      {"the top of the range",
       [](Addr& named) {
         // In 32 bits, 0xFFFFFFFE + 4 wraps to 2, so this covers a range whose end is below its
         // start.
         named = 0xFFFFFFFEu;
         Wr32(named, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedFakeToolkit toolkit;
    Addr named = 0;
    try {
      c.access(named);
      // Non-fatal, so the remaining cases still run.
      ADD_FAILURE() << "no failure box";
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.exitCode, kExitInternalFailure);
      EXPECT_NE(e.lastText.find("outside a live block"), std::string::npos) << e.lastText;
      // The " - " before the digits forces a match on the whole number; otherwise "14" would pass
      // for "4".
      EXPECT_TRUE(e.lastText.ends_with(" - " + Hex(named))) << e.lastText;
    }
  }
}

TEST_F(CheckedSpace, AccessesInsideLiveBlocksPassAndSpaceContainsTellsThemApart) {
  Addr r = PoolAlloc(5);
  Fill(r, 7, 5);
  // Covers bytes 1 to 4, ending exactly at the record's last byte.
  EXPECT_EQ(Rd32(r + 1), 0x07070707u);
  Addr b = SpaceAlloc(9);
  CopyBytes(b, r, 5);
  EXPECT_TRUE(SameBytes(b, r, 5));
  EXPECT_TRUE(SpaceContains(r, 5));
  EXPECT_FALSE(SpaceContains(r, 6));  // into the red zone
  SpaceFree(b);
  EXPECT_FALSE(SpaceContains(b, 1));
  // A freed block taken again for fewer bytes is live for those only.
  Addr again = SpaceAlloc(4);
  // The checks below mean something only if the 9-byte block's address is reused: its fifth byte
  // was live before and must not be now.
  ASSERT_EQ(again, b);
  EXPECT_TRUE(SpaceContains(again, 4));
  EXPECT_FALSE(SpaceContains(again, 5));
}

// A variable area of a narrow cell and a wide one, laid out as the machine lays out a frame:
// every write must start at a cell and fit it.
TEST_F(CheckedSpace, AWriteThatDoesNotFitItsValueCellEndsInTheFailureBoxNamingTheCell) {
  Addr vars = PoolAlloc(2 * VarEntry::kSize);
  Fill(vars, 0, 2 * VarEntry::kSize);
  VarEntry{vars}.at(1).set_UnifyHT(1);
  Addr area = SpaceAllocZeroed(ValueCell::kSize + ValueCell::kWideSize);
  MachineState& m = Machine();
  m.SsBase = area;  // cells of a frame being prepared: no trail entries
  m.DsTop = area + ValueCell::kSize + ValueCell::kWideSize;
  LayOutCells(area, vars, 2);
  BindValue(m, area, kTagInt, 7);
  BindInstance(m, area + ValueCell::kSize, 0x1000, 0x2000);
  BindValue(m, area + ValueCell::kSize, kTagAtom, 3);
  struct Case {
    const char* what;
    std::function<void()> write;
    Addr named;
    const char* text;
  };
  const Case cases[] = {
      {"a list value into the narrow cell", [&] { BindInstance(m, area, 0x1000, 0x2000); }, area,
       "Write of 9 bytes into a value cell of 5 bytes"},
      {"a value inside a cell", [&] { BindValue(m, area + 1, kTagInt, 1); }, area + 1,
       "Write of 5 bytes where no value cell starts"},
      {"a reference from inside the wide cell", [&] { BindRef(m, area + 6, area + 20); }, area + 6,
       "Write of 5 bytes where no value cell starts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedFakeToolkit toolkit;
    try {
      c.write();
      ADD_FAILURE() << "no failure box";
    } catch (const test::TerminatedError& e) {
      EXPECT_EQ(e.exitCode, kExitInternalFailure);
      EXPECT_NE(e.lastText.find(c.text), std::string::npos) << e.lastText;
      EXPECT_TRUE(e.lastText.ends_with(" - " + Hex(c.named))) << e.lastText;
    }
  }
  m.SsBase = m.DsTop = 0;
}

}  // namespace
}  // namespace vesk
