// The step trace: the counters that decide which trace points write a line and when a run
// pauses, the page the lines are written to, and the trace point itself, whose test of
// TraceOn is inline so that a run without tracing pays one byte compare per point.
#pragma once
#include <cstdint>
#include <string>

#include "machine/state.h"

namespace vesk {

struct TraceState {
  uint8_t TraceOn = 0;         // trace points write lines only while it is set
  uint32_t SkipCount = 0;      // trace points still to pass without a line
  uint32_t StepsLeft = 0;      // lines still to write before the next pause
  uint32_t StepsPerPause = 0;  // the page length; StepsLeft is refilled from it
  std::string page;            // the lines written since the page was last taken (CR LF)
  void Reset();
};

extern TraceState gTrace;
inline TraceState& Trace() { return gTrace; }

// Writes the line of the point at label (or skips it) when tracing is on. Returns true when
// the line used up the page: the resume label is then label and the result kRunTracePause,
// and the step returns Step::Return.
bool TraceLine(MachineState& m, int32_t label);

// The trace point of label. The line writer is not called while tracing is off.
inline bool TracePause(MachineState& m, int32_t label) {
  if (!gTrace.TraceOn) [[likely]]
    return false;
  return TraceLine(m, label);
}

// ---- counter settings of the host ------------------------------------------------------

// A new run: tracing on or off, pages of pageLength lines, nothing to skip, an empty page.
void StartTrace(bool on, uint32_t pageLength);
// The next page after a pause: a positive value is its length in lines, a negative one a
// number of points to skip first (the page length stays), 0 switches tracing off.
void NextTrace(int32_t value);
// The trace built-in: with the Built-in Trace option on, tracing off becomes tracing on
// with a full page; otherwise nothing changes.
void TraceBuiltin();

}  // namespace vesk
