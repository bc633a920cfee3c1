/*
 * Prepares the engine for fuzzing and turns raw input bytes into compile runs. A target calls
 * SetUpProcess first, since it installs the toolkit, the limits and the exit report; then it
 * splits the input and compiles the texts. When the engine terminates through the toolkit, either
 * an exception unwinds to the target or the process aborts. Outcome counts gather in one table
 * that outlives the single input.
 */
#include "fuzz_common.h"

#include <cstdio>
#include <cstdlib>

#include "backend/relations.h"
#include "machine/output.h"
#include "model/space.h"
#include "model/toolkit.h"
#include "workbench/load_text.h"

namespace vesk::fuzz {

namespace {

// The ceiling of the address space while fuzzing: far above what a sound program of a
// fuzzer's size needs, far below what would exhaust the fuzzer's own memory limit.
constexpr uint64_t kSpaceLimit = uint64_t{768} << 20;

struct OutcomeCount {
  const char* name;
  uint64_t count;
};
OutcomeCount gOutcomes[16];

class FuzzToolkit final : public Toolkit {
 public:
  // Nothing is shown; the latest message is kept so that Terminate can print it beside the exit
  // code.
  void MessageBox(const std::string& title, const std::string& text, BoxIcon) override {
    lastTitle_ = title;
    lastText_ = text;
  }
  bool AskOkCancel(const std::string&, const std::string&) override { return true; }
  [[noreturn]] void Terminate(int exitCode) override {
    if (exitCode == kExitOutOfMemory) throw OutOfMemoryStop{};
    std::fprintf(stderr, "== internal failure (exit %d): %s: %s\n", exitCode, lastTitle_.c_str(),
                 lastText_.c_str());
    std::abort();
  }

 private:
  std::string lastTitle_, lastText_;
};

void PrintCounts() {
  for (const OutcomeCount& o : gOutcomes)
    if (o.name)
      std::fprintf(stderr, "== outcome %s: %llu\n", o.name,
                   static_cast<unsigned long long>(o.count));
  std::fprintf(stderr, "== address space committed: %llu MiB\n",
               static_cast<unsigned long long>(SpaceCommitted() >> 20));
}

}  // namespace

void SetUpProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  // Static, because the toolkit is installed by pointer and has to outlive this call.
  static FuzzToolkit toolkit;
  InstallToolkit(&toolkit);
  SpaceSetLimitForTest(kSpaceLimit);
  // Relations that must be given up are given up soon, within the time of one input.
  RelationLimits() = {.evaluation = 4000000, .linking = 12000000};
  Output().discardFiles = true;
  std::atexit(PrintCounts);
}

std::vector<std::string_view> SplitInput(const uint8_t* data, size_t size, size_t maxParts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  // Stops one short of maxParts to leave room for the remainder: with 2, the bytes a NUL b NUL c
  // give "a" and then b NUL c. Without a NUL the whole input is the single part, so the result is
  // never empty.
  while (parts.size() + 1 < maxParts) {
    size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  parts.push_back(rest);
  return parts;
}

uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

CompileOutcome CompileInput(std::string_view program, std::string_view goal) {
  CompileSession session;
  session.programText = JoinLinesWithCrLf(program, true);
  session.goalText = JoinLinesWithCrLf(goal, false);
  return RunCompileSequence(session);
}

void CountOutOfMemory() { CountOutcome("out-of-memory"); }

void CountOutcome(const char* name) {
  // Slots fill from the front, so the first unnamed one ends the search and takes the new name.
  // The pointer itself is stored, so name must last until exit, as a string literal does.
  for (OutcomeCount& o : gOutcomes) {
    if (!o.name) o.name = name;
    if (std::string_view(o.name) == name) {
      ++o.count;
      return;
    }
  }
}

}  // namespace vesk::fuzz
