// The answers given to input: kept in the address space for the whole run, where token
// and parse read them and kind-5 trail entries point into them, and the prompt of the
// latest input call; and the reading of a text as an integer, shared by token and atom_int.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/state.h"

namespace vesk {

// Most characters kept of one answer; the rest of a longer line is dropped. The bound
// keeps a stray megabyte line from filling the address space answer after answer.
constexpr uint32_t kMaxInputAnswer = 65536;

// The default prompt, when input is given no text.
constexpr const char* kDefaultPrompt = "Input:";

// A new run reads its answers from the buffer's beginning again. Answers of the previous
// run are overwritten from then on.
void RewindInput();

// The prompt of the latest input call: its string argument, the name of the atom its
// variable holds, else kDefaultPrompt.
void SetInputPrompt(std::string_view prompt);
const std::string& InputPrompt();

// Enter: the answer is stored after the previous one, up to its first CR (at most
// kMaxInputAnswer characters), NUL-terminated; ParseStart := its first character and
// InputFailed := 0. Ends in OutOfMemory when the address space has no room for it.
void AnswerInput(MachineState& m, std::string_view answer);
// Fail: InputFailed := 1.
void FailInput(MachineState& m);

// Reads text as a decimal integer: blanks (codes 1 to 32) around an optional sign, then a
// digit; after it digits and blanks in any order. The value wraps round in 32 bits.
bool ReadInteger(std::string_view text, int32_t& value);

}  // namespace vesk
