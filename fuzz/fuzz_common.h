// What the fuzz targets share: a toolkit that tells an internal failure (a finding: the
// process aborts, so the fuzzer keeps the input) from running out of memory (an absurd
// size asked for by the input: the input is dropped and the next one goes on), the
// splitting of an input into texts, and the compile sequence on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/compile_sequence.h"

namespace vesk::fuzz {

// Thrown by the toolkit when the engine runs out of memory.
struct OutOfMemoryStop {};

// Installs the fuzzing toolkit and bounds the address space (once per process); later
// calls do nothing.
void SetUpProcess();

// The parts of data separated by NUL bytes: at most maxParts, the last one taking the
// rest (NULs included).
std::vector<std::string_view> SplitInput(const uint8_t* data, size_t size, size_t maxParts);

// A 32-bit hash of the input, from which the targets pick their options, so that every
// input always runs with the same ones.
uint32_t InputHash(const uint8_t* data, size_t size);

// The compile sequence on the two texts, loaded as vesk-run loads a program file and a -g
// goal text. Throws OutOfMemoryStop.
CompileOutcome CompileInput(std::string_view program, std::string_view goal);

// Counts the inputs that ran out of memory; printed when the process ends.
void CountOutOfMemory();
// Counts an outcome of an input under a short name (at most 16); the counts are printed
// when the process ends, so that a campaign shows how deep its inputs go.
void CountOutcome(const char* name);

}  // namespace vesk::fuzz
