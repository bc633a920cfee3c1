// The version of this build, from the project version in CMakeLists.txt (VESK_VERSION is
// defined there once for every target): the About box and `vesk --version` show it,
// `vesk-run --version` and the Debian package carry the same.
#pragma once

#ifndef VESK_VERSION
#error "VESK_VERSION comes from CMakeLists.txt (the project version)"
#endif

namespace vesk {

constexpr const char* kVersion = VESK_VERSION;
// "vesk 0.1.0": the line `vesk --version` prints.
constexpr const char* kVersionLine = "vesk " VESK_VERSION;

}  // namespace vesk
