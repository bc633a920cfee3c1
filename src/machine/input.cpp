// The input buffer: chunks of the address space that are only ever appended to while a
// run lasts, so that no read position into an answer goes stale.
#include "machine/input.h"

#include <algorithm>
#include <vector>

#include "model/space.h"

namespace vesk {

namespace {

// Each chunk holds at least one answer of the longest kind and its NUL.
constexpr uint32_t kChunkSize = 4 * (kMaxInputAnswer + 1);

struct InputState {
  std::vector<Addr> chunks;  // allocated once, kept for later runs
  size_t current = 0;        // the chunk being filled
  uint32_t used = 0;         // bytes of it in use
  std::string prompt = kDefaultPrompt;
};

InputState gInput;

// Room for n bytes after the answers stored so far, in the current chunk or the next one.
Addr Reserve(uint32_t n) {
  InputState& in = gInput;
  if (!in.chunks.empty() && in.used + n > kChunkSize) {
    ++in.current;
    in.used = 0;
  }
  if (in.current >= in.chunks.size()) in.chunks.push_back(SpaceAlloc(kChunkSize));
  Addr at = in.chunks[in.current] + in.used;
  in.used += n;
  return at;
}

}  // namespace

void RewindInput() {
  gInput.current = 0;
  gInput.used = 0;
}

void SetInputPrompt(std::string_view prompt) { gInput.prompt.assign(prompt); }
const std::string& InputPrompt() { return gInput.prompt; }

void AnswerInput(MachineState& m, std::string_view answer) {
  answer = answer.substr(0, std::min<size_t>(answer.find('\r'), kMaxInputAnswer));
  uint32_t length = static_cast<uint32_t>(answer.size());
  Addr at = Reserve(length + 1);
  std::copy(answer.begin(), answer.end(), HostPtr(at, length));
  Wr8(at + length, 0);
  m.ParseStart = at;
  m.InputFailed = 0;
}

void FailInput(MachineState& m) { m.InputFailed = 1; }

bool ReadInteger(std::string_view text, int32_t& value) {
  auto blank = [](unsigned char c) { return c >= 1 && c <= 32; };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, n = text.size();
  auto skip = [&] {
    while (i < n && blank(static_cast<unsigned char>(text[i]))) ++i;
  };
  skip();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
    skip();
  }
  if (i >= n || !digit(static_cast<unsigned char>(text[i]))) return false;
  uint32_t acc = 0;
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (digit(c))
      acc = acc * 10 + (c - '0');
    else if (!blank(c))
      return false;
  }
  value = static_cast<int32_t>(negative ? 0u - acc : acc);
  return true;
}

}  // namespace vesk
