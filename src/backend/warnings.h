// The warnings text shown after a compile (a CR LF text).
#pragma once
#include <string>

namespace vesk {

// The warnings text built from the warning counters ("" when there are none).
std::string WarningsText();

}  // namespace vesk
