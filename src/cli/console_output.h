// Writing the system's CR LF texts to the console streams.
#pragma once
#include <cstdio>
#include <string_view>

namespace vesk::cli {

// Writes text to stream with every carriage return left out.
void WriteWithoutCr(std::FILE* stream, std::string_view text);

}  // namespace vesk::cli
