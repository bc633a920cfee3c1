#include "model/options.h"

namespace vesk {

namespace {
// The process's settings, not a compilation's: ResetEngine keeps them.
constinit Options gOptions;
}  // namespace

Options& CurrentOptions() { return gOptions; }

}  // namespace vesk
