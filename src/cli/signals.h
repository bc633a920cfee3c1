// Signal handlers that vesk-run installs for a while.
#pragma once
#include <csignal>

namespace vesk::cli {

// Installs handler for sig with flags and an empty mask; previous, when given, receives
// the disposition it replaces.
inline void InstallHandler(int sig, void (*handler)(int), int flags,
                           struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, previous);
}

// handler for sig while the object lives; the disposition before it afterwards.
class ScopedHandler {
 public:
  ScopedHandler(int sig, void (*handler)(int), int flags) : sig_(sig) {
    InstallHandler(sig, handler, flags, &previous_);
  }
  ~ScopedHandler() { sigaction(sig_, &previous_, nullptr); }
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

 private:
  int sig_;
  struct sigaction previous_ {};
};

}  // namespace vesk::cli
