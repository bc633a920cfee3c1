#include "model/space.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "model/toolkit.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vesk {

namespace {

constexpr uint64_t kReserve = (uint64_t{1} << 32) + (1u << 16);  // 4 GiB plus a guard

// Reserves kReserve bytes of address space with prot (nothing is charged before it is
// used). This runs before main, where no failure box can be shown yet: a refusal ends
// the process with the out-of-memory code.
uint8_t* MapRange(int prot) {
  void* p = mmap(nullptr, kReserve, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::fputs("vesk: the address space cannot be reserved\n", stderr);
    std::_Exit(3);
  }
  return static_cast<uint8_t*>(p);
}

}  // namespace

// The range is reserved once, when the program starts. The pointers are const so that the
// compiler may keep them in registers across the stores into the space.
namespace space_detail {
uint8_t* const base = MapRange(PROT_NONE);
// All dead to start with; pages of the shadows that are only read stay unbacked.
uint8_t* const live = kCheckedSpace ? MapRange(PROT_READ | PROT_WRITE) : nullptr;
uint8_t* const cells = kCheckedSpace ? MapRange(PROT_READ | PROT_WRITE) : nullptr;
}  // namespace space_detail

namespace {

constexpr uint64_t kDefaultLimit = (uint64_t{1} << 32) - (1u << 16);
constexpr uint64_t kCommitStep = 1u << 20;
constexpr uint32_t kFirstAddress = 4096;  // the first page is never handed out
// Dead bytes after every block of the checked space, so that no access can run from one
// block into the next unseen (the first page stands before the first block).
constexpr uint32_t kRedZone = kCheckedSpace ? 16 : 0;

struct SpaceState {
  uint64_t brk = kFirstAddress;
  uint64_t committed = 0;
  uint64_t limit = kDefaultLimit;
  std::map<Addr, uint32_t> sizes;            // live blocks
  std::multimap<uint32_t, Addr> freeBySize;  // blocks given back
};

SpaceState& State() {
  static SpaceState s;
  return s;
}

void CommitUpTo(uint64_t end) {
  SpaceState& s = State();
  if (end <= s.committed) return;
  uint64_t newEnd = (end + kCommitStep - 1) / kCommitStep * kCommitStep;
  if (newEnd > kReserve) newEnd = kReserve;
  if (mprotect(space_detail::base + s.committed, newEnd - s.committed, PROT_READ | PROT_WRITE) != 0)
    OutOfMemory();
  s.committed = newEnd;
}

}  // namespace

namespace {

// A block of n bytes, or 0 when the space cannot hold them.
Addr AllocOrZero(uint32_t n) {
  if (n == 0) return 0;
  SpaceState& s = State();
  auto it = s.freeBySize.lower_bound(n);
  if (it != s.freeBySize.end()) {
    Addr a = it->second;
    s.sizes[a] = it->first;
    s.freeBySize.erase(it);
    SpaceMarkLive(a, n);  // the rest of a larger block stays dead
    return a;
  }
  if (s.brk + n + kRedZone > s.limit) return 0;
  Addr a = static_cast<Addr>(s.brk);
  CommitUpTo(s.brk + n + 16);  // a few committed bytes past every block keep small reads safe
  s.brk += n + kRedZone;
  s.sizes[a] = n;
  SpaceMarkLive(a, n);
  return a;
}

}  // namespace

Addr SpaceAlloc(uint32_t n) {
  Addr a = AllocOrZero(n);
  if (n != 0 && a == 0) OutOfMemory();
  return a;
}

Addr SpaceTryAlloc(uint32_t n) { return AllocOrZero(n); }

Addr SpaceAllocZeroed(uint32_t n) {
  Addr a = SpaceAlloc(n);
  if (a) Fill(a, 0, n);
  return a;
}

void SpaceFree(Addr a) {
  if (!a) return;
  SpaceState& s = State();
  auto it = s.sizes.find(a);
  if (it == s.sizes.end()) return;
  s.freeBySize.emplace(it->second, a);
  SpaceMarkDead(a, it->second);
  s.sizes.erase(it);
}

uint64_t SpaceCommitted() { return State().committed; }
uint64_t SpaceTop() { return State().brk; }

bool SpaceContains(Addr a, uint32_t n) {
  if (a < kFirstAddress || uint64_t{a} + n > State().brk) return false;
  if constexpr (kCheckedSpace) return !std::memchr(space_detail::live + a, 0, n);
  return true;
}

const char* CheckedHostStr(Addr a) {
  for (uint64_t at = a;; ++at) {
    if (at >= (uint64_t{1} << 32) || !space_detail::live[at])
      space_detail::Violation(a, at - a + 1);
    if (!space_detail::base[at]) break;
  }
  return reinterpret_cast<const char*>(space_detail::base + a);
}

namespace space_detail {

namespace {

// The failure box of a checked-space violation: text, then the address. A failure box
// that reaches the space again ends the process at once.
[[noreturn]] void ReportViolation(const char* text, Addr a) {
  static bool reporting = false;
  if (reporting) std::abort();
  reporting = true;
  struct Reset {
    ~Reset() { reporting = false; }
  } reset;
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_print_stack_trace();
#endif
  FatalFailure(text, a);
}

}  // namespace

void Violation(Addr a, uint64_t n) {
  static char text[96];
  std::snprintf(text, sizeof text, "Access to %llu bytes outside a live block at",
                static_cast<unsigned long long>(n));
  ReportViolation(text, a);
}

void CellViolation(Addr a, uint32_t n, uint32_t width) {
  static char text[96];
  if (width == 0)
    std::snprintf(text, sizeof text, "Write of %u bytes where no value cell starts, at", n);
  else
    std::snprintf(text, sizeof text, "Write of %u bytes into a value cell of %u bytes at", n,
                  width);
  ReportViolation(text, a);
}

}  // namespace space_detail

void SpaceSetLimitForTest(uint64_t bytes) { State().limit = bytes ? bytes : kDefaultLimit; }

}  // namespace vesk
