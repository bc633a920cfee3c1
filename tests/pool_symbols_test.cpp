/*
 * Tests the storage layer from the raw space up through the pool to names, atoms, constants and
 * domains, and ends with the box of a fatal failure. Five suite names are aliases of one fixture,
 * so their tests share its setup, while the Space and Failure tests run without it. The phase, the
 * pool and the space limit are global state: a test that changes the limit or enters the run phase
 * sets it again at its end. Fatal errors are observed as a TerminatedError under the fake toolkit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/phase.h"
#include "model/pool.h"
#include "model/records.h"
#include "model/space.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"

namespace vesk {
namespace {

using Pool = test::EngineTest;
using Names = test::EngineTest;
using Atoms = test::EngineTest;
using Constants = test::EngineTest;
using Domains = test::EngineTest;

TEST_F(Pool, SecondCompilationReusesTheBlocksOfTheFirst) {
  for (int i = 0; i < 1000; ++i) PoolAlloc(1000);  // about 31 blocks
  uint32_t blocks = PoolBlockCount();
  uint64_t committed = SpaceCommitted();
  // Both totals are read before the reset, so equal figures after the second round mean that it
  // added no block and committed no more space.
  ResetEngine();
  for (int i = 0; i < 1000; ++i) PoolAlloc(1000);
  EXPECT_EQ(PoolBlockCount(), blocks);
  EXPECT_EQ(SpaceCommitted(), committed);
}

TEST_F(Pool, LargeRequestGetsABlockOfExactlyItsSize) {
  uint64_t before = PoolBlockBytes();
  Addr big = PoolAlloc(40000);
  EXPECT_NE(big, 0u);
  // Either a free block of at least 40000 bytes was reused, or exactly 40000 were added
  // (and the red zone after the record, in the checked space).
  uint64_t added = PoolBlockBytes() - before;
  EXPECT_TRUE(added == 0 || added == 40000 + kPoolRedZone) << added;
  EXPECT_EQ(PoolAlloc(0), 0u);
}

TEST_F(Pool, AllocationsArePackedWithoutAlignment) {
  Addr a = PoolAlloc(3);
  Addr b = PoolAlloc(5);
  // Holds while both requests fit in the same block. Records may therefore start at odd addresses.
  EXPECT_EQ(b, a + 3 + kPoolRedZone);
}

TEST_F(Names, EqualTextsShareOneNameAndCollidingNamesStayDistinct) {
  Addr abc = InternName("abc");
  // Same length, same first and last letter: a comparison has to look at the middle to keep them
  // apart.
  Addr axc = InternName("axc");
  EXPECT_NE(abc, axc);
  EXPECT_EQ(InternName("abc"), abc);
  EXPECT_EQ(InternName("axc"), axc);
  EXPECT_STREQ(NameText(axc), "axc");
  EXPECT_EQ(NameLength(axc), 3u);
  // These two share a bucket of the name table.
  Addr first = InternName("acdqc");
  Addr second = InternName("aebac");
  EXPECT_NE(first, second);
  EXPECT_EQ(InternName("acdqc"), first);
  EXPECT_EQ(InternName("aebac"), second);

  // Enough names that the table grows several times: every name keeps its address.
  std::vector<Addr> names;
  for (int i = 0; i < 100000; ++i) names.push_back(InternName("n" + std::to_string(i)));
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(InternName("n" + std::to_string(i)), names[i]) << i;
  EXPECT_EQ(InternName("acdqc"), first);
  EXPECT_EQ(InternName("aebac"), second);
  EXPECT_STREQ(NameText(names[99999]), "n99999");
}

TEST_F(Atoms, NumberedFromZeroInOrderOfFirstUse) {
  EXPECT_EQ(AtomOf("first"), 0u);
  EXPECT_EQ(AtomOf("second"), 1u);
  EXPECT_EQ(AtomOf("first"), 0u);
  InternName("notanatom");  // interning alone gives no number
  EXPECT_EQ(AtomOfChar('x'), 2u);
  EXPECT_STREQ(NameText(AtomName(1)), "second");
  // Numbering restarts with the engine: "second" had number 1 and now gets 0, so an atom number
  // means nothing across a reset.
  ResetEngine();
  EXPECT_EQ(AtomOf("second"), 0u);
}

TEST_F(Constants, PhaseRuleLetsGoalDefinitionsWin) {
  Addr c = InternName("c");
  SetPhase('G');
  DefineConstant(c, kConstInt, 5);
  DefineConstant(c, kConstInt, 6);  // same pass: replaced
  SetPhase('P');
  DefineConstant(c, kConstInt, 7);  // other pass: ignored
  const ConstEntry* e = LookupConstant(c, kConstInt);
  ASSERT_NE(e, nullptr);
  // 5 was replaced by 6 in the goal pass, and the program pass could not put 7 over it.
  EXPECT_EQ(e->value, 6u);
  // The kind is part of the key: the same name has no atom constant.
  EXPECT_EQ(LookupConstant(c, kConstAtom), nullptr);
}

TEST_F(Domains, AnonymousEnumerationsAreSharedAndTheTableHolds255) {
  SetPhase('P');
  EnumValue ab[] = {{kTagAtom, AtomOf("a")}, {kTagAtom, AtomOf("b")}};
  uint32_t first = AddAnonymousEnumeration(ab, 2);
  EXPECT_EQ(AddAnonymousEnumeration(ab, 2), first);
  // w1 leads to the element run. With two values the first item has reverse index 1, the second
  // has position 1, and the third is the end item.
  EnumItem item{Domain(first).w1};
  EXPECT_EQ(item.revIndex(), 1u);
  EXPECT_EQ(item.next().position(), 1u);
  EXPECT_TRUE(item.next().next().isEnd());
  // The anonymous enumeration holds one entry already, so counting from 1 fills the table exactly.
  for (uint32_t i = 1; i < kMaxDomains; ++i)
    EXPECT_NE(DefineInterval(InternName("d" + std::to_string(i)), kDomIntInterval, 1, 2),
              kNoDomain);
  EXPECT_EQ(DefineInterval(InternName("overflow"), kDomIntInterval, 1, 2), kNoDomain);
  SetPhase('P');
}

TEST(Space, RequestBeyondTheSpaceEndsInOutOfMemory) {
  test::ScopedFakeToolkit tk;
  // Leaves 1 MiB of headroom, which the 64 MiB request must exceed.
  SpaceSetLimitForTest(SpaceCommitted() + (1u << 20));
  try {
    SpaceAlloc(64u << 20);
    FAIL() << "expected OutOfMemory";
  } catch (const test::TerminatedError& e) {
    EXPECT_EQ(e.exitCode, kExitOutOfMemory);
    EXPECT_EQ(e.lastText, "\nFailed to allocate memory\n");
  }
  SpaceSetLimitForTest(0);
}

// Fill writes exactly its bytes for every small size (overlapping stores from both ends)
// and for a large one, at every alignment.
TEST(Space, FillWritesExactlyItsBytes) {
  constexpr uint32_t kArea = 200, kGuard = 8;
  Addr area = SpaceAllocZeroed(kArea);
  for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 32u, 33u, 45u, 63u,
                     64u, 65u, 150u})
    for (uint32_t offset = kGuard; offset < kGuard + 8; ++offset) {
      // Repainted for each round, so that zeros of the previous fill cannot hide a missing or
      // stray write.
      Fill(area, 0xEE, kArea);
      Fill(area + offset, 0, n);
      for (uint32_t i = 0; i < kArea; ++i) {
        // For n = 0 no byte is inside, so an empty fill must leave the whole area at 0xEE.
        bool inside = i >= offset && i < offset + n;
        ASSERT_EQ(Rd8(area + i), inside ? 0 : 0xEE) << "size " << n << " at " << offset << ": " << i;
      }
    }
  SpaceFree(area);
}

TEST(Failure, BoxNamesThePhaseAndTheValueInUpperCaseHex) {
  test::ScopedFakeToolkit tk;
  SetPhase('R');
  try {
    FatalFailure("BackTrack - Illegal contents of stack", 0xFA);
  } catch (const test::TerminatedError& e) {
    EXPECT_EQ(e.exitCode, kExitInternalFailure);
  }
  ASSERT_EQ(tk.fake.boxes.size(), 1u);
  EXPECT_EQ(tk.fake.boxes[0].title, "Failure");
  EXPECT_EQ(tk.fake.boxes[0].text, "Run failure: BackTrack - Illegal contents of stack - FA");
  // The phase is global and would otherwise stay at 'R' for later tests.
  SetPhase('P');
}

}  // namespace
}  // namespace vesk
