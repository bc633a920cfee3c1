// Writing values as text: the arguments of write and message, with their output formats,
// into the written-output text (and the output file) or into the message text.
#pragma once
#include <cstddef>

#include "machine/state.h"
#include "model/records.h"

namespace vesk {

// Where one write or message call puts its text.
enum class WriteSink : uint8_t {
  Written,  // the written-output text, and the output file when one is open
  Message,  // the message text (Output().message) only
};

// Most characters collected in each text: a piece is appended while the text is shorter,
// so the last piece may cross the bound; later ones are dropped.
constexpr size_t kMaxWrittenText = 65536;
constexpr size_t kMaxMessageText = 256;

// Writes the arguments of a write or message node in order. base is the frame of the
// call's places: CurData in a rule body, 0 in the goal (whose places are absolute); list
// patterns are read from patternBase (CurData, or the goal's variable area). An argument
// of a kind no writer knows, or a cell of a tag none knows, is a fatal failure.
void WriteArguments(MachineState& m, FormulaNode node, Addr base, Addr patternBase, WriteSink sink);

}  // namespace vesk
