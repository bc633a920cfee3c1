// The abstract machine's state: the registers of Run, the limits of its two blocks, and
// the inline operations on cells, the trail and the main stack that every executor uses.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "model/machine_records.h"
#include "model/records.h"

namespace vesk {

// Result codes of Run.
enum RunResult : int32_t {
  kRunSolution = 0,
  kRunNoMore = 1,
  kRunTracePause = 2,
  kRunInput = 3,
  kRunAborted = 4,
  kRunMainOverflow = -1,
  kRunDataOverflow = -2,
};

// Bytes left free at the limits checked before a rule is entered: the main stack keeps
// this much below MsTop, the trail this much below DsTop, so that the pushes of one call
// attempt need no check of their own in ordinary programs.
constexpr uint32_t kStackMargin = 1024;

// A rule-side TriedCount that allows no list-head move.
constexpr uint32_t kTriedFromElsewhere = 0x80000000u;

struct MachineState {
  // ---- goal and rule executors
  Addr CurGoal = 0;                 // goal node being executed
  Addr CurNode = 0;                 // rule-body node being executed
  Addr CurFrame = 0;                // rule frame of the running rule (on the main stack)
  Addr CurData = 0;                 // data frame of the running rule (on the data stack)
  Addr NewData = 0;                 // data frame prepared for the clause being tried
  Addr CurClause = 0;               // definition being tried
  Addr ClauseCursor = 0;            // rule side: candidate item being tried
  uint32_t TriedCount = 0;          // rule side: consumed candidates passed since the list head
  uint32_t ArgCount = 0;            // arguments of the current call
  Addr NodeMark = 0;                // trail top when the current node was entered
  Addr staticLo = 0, staticHi = 0;  // the static area of the fact being tried, if any
  bool staticCom = false;           // ... and whether it is a Com fact's
  // ---- main stack: grows down from MsBottom
  Addr MsStart = 0;   // first byte of the block
  Addr MsTop = 0;     // lowest byte in use
  Addr MsBottom = 0;  // last byte of the block, holding StackBottom
  Addr MsLimit = 0;   // MsStart + kStackMargin
  // ---- data area: trail up from SsBase, data stack down from DsBase
  Addr SsBase = 0;
  Addr SsTop = 0;     // first free byte above the trail
  Addr DsBase = 0;    // first byte of the goal's variable area
  Addr DsTop = 0;     // lowest byte in use of the data stack
  Addr DataEnd = 0;   // one past the data area's last byte
  Addr goalArea = 0;  // the goal's variable area (DsBase)
  // ---- parse text and input
  Addr ParseStart = 0;  // the latest input answer
  Addr ParsePos = 0;    // read position of token and parse
  Addr TokenStart = 0;  // where the latest token or parse began reading (S); its Pa trace
                        // lines show the text from here, and token's success goes on from it
  uint8_t InputFailed = 0;
  std::atomic<uint8_t> AbortRequested{0};  // written by the window thread
  uint8_t DsRecover = 0;                   // leaving once and not scopes releases data-stack space
  // ---- run
  uint32_t SuccessCount = 0;
  int32_t label = 0;          // resume label of the next Run
  int32_t result = 0;         // what Run returns when a step ends it
  int32_t fault = 0;          // a push found no room: the overflow result, else 0
  Addr emptyBox = 0;          // the zero byte that NextBox slots start at
  Addr emptyCell = 0;         // an unbound cell for @ outside member
  uint32_t maxWalk = 0;       // bound of every walk along list tails (cyclic lists end it)
  bool listHeadMoves = true;  // consumed Lin facts may move a call's list head (no "&")
  uint64_t pollBudget = 0;    // abort polls left before the run aborts itself (0: no bound)

  void Reset();
};

MachineState& Machine();

// The abort poll of every candidate attempt and backtracking step: true when an abort was
// requested, or when a host's budget of polls (pollBudget) has just run out, which
// requests one. A bounded host (a fuzzer) so ends every run without a watch of its own.
inline bool AbortDue(MachineState& m) {
  if (m.pollBudget != 0 && --m.pollBudget == 0)
    m.AbortRequested.store(1, std::memory_order_relaxed);
  return m.AbortRequested.load(std::memory_order_relaxed) != 0;
}

// ---- cells ------------------------------------------------------------------------------
inline uint8_t CellTag(Addr c) { return ValueCell{c}.tag(); }
inline uint32_t CellValue(Addr c) { return ValueCell{c}.payload(); }
inline Addr CellBase(Addr c) { return ValueCell{c}.base(); }

// The cell at the end of a chain of references. Chains are short and cannot loop: a
// reference is made only from a free cell to another free cell, never back.
inline Addr Deref(Addr c) {
  while (CellTag(c) == kTagRef) c = CellValue(c);
  return c;
}

// Pushes a trail entry of kind with addr; on a trail that has met the data stack it records
// the overflow instead (the run ends there, so the missing entry is never needed).
inline void TrailPush(MachineState& m, uint8_t kind, Addr addr) {
  if (m.SsTop + TrailEntry::kSize > m.DsTop) [[unlikely]] {
    m.fault = kRunDataOverflow;
    return;
  }
  Wr8(m.SsTop, kind);
  Wr32(m.SsTop + 1, addr);
  m.SsTop += TrailEntry::kSize;
}

// Cells of the data stack below DsTop need no trail entry: their frame is not committed
// yet, and an undo would leave them alone anyway.
inline void TrailCell(MachineState& m, Addr c) {
  if (c < m.SsBase || c >= m.DsTop) TrailPush(m, kTrailCell, c);
}

// Checked space only: records the widths of the cells of the variable area at area laid out
// by the table of d (or of the goal), so that every later write into them is checked.
inline void LayOutCells(Addr area, Addr vars, uint32_t count) {
  if constexpr (kCheckedSpace) {
    SpaceClearCells(area, VarTable{vars, count}.areaSize());
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t width = VarEntry{vars}.at(i).cellSize();
      SpaceMarkCell(area, static_cast<uint8_t>(width));
      area += width;
    }
  }
}

inline void BindValue(MachineState& m, Addr c, uint8_t tag, uint32_t value) {
  CheckCellWrite(c, ValueCell::kSize);
  TrailCell(m, c);
  Wr8(c, tag);
  Wr32(c + 1, value);
}
inline void BindInstance(MachineState& m, Addr c, Addr item, Addr base) {
  CheckCellWrite(c, ValueCell::kWideSize);
  TrailCell(m, c);
  Wr8(c, kTagInstance);
  Wr32(c + 1, item);
  Wr32(c + 5, base);
}
// Binds two distinct unbound cells: the one at the lower address refers to the other.
inline void BindRef(MachineState& m, Addr x, Addr y) {
  if (x > y) std::swap(x, y);
  CheckCellWrite(x, ValueCell::kSize);
  TrailCell(m, x);
  Wr8(x, kTagRef);
  Wr32(x + 1, y);
}

// Lowers MsTop by size for a new entry and returns its address, or records the overflow
// and returns 0 when the block has no room left.
inline Addr PushEntry(MachineState& m, uint32_t size) {
  if (m.MsTop - m.MsStart < size) [[unlikely]] {
    m.fault = kRunMainOverflow;
    return 0;
  }
  m.MsTop -= size;
  return m.MsTop;
}

// Undoes the trail down to mark (newest first), restoring each entry by its kind.
void UndoTo(MachineState& m, Addr mark);

}  // namespace vesk
