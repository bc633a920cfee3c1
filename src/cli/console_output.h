// Writing the system's CR LF texts to the console streams, and telling a closed pipe
// from a failed write.
#pragma once
#include <cstdio>
#include <string_view>

namespace vesk::cli {

// Writes text to stream with every carriage return left out.
void WriteWithoutCr(std::FILE* stream, std::string_view text);

// True when stream is a pipe or socket that nobody reads any more: a write there is not a
// failure to report, the reader has simply finished (as "| head" does).
bool ReaderGone(std::FILE* stream);
// The same for the file descriptor fd; safe in a signal handler (errno is kept).
bool ReaderGone(int fd);

}  // namespace vesk::cli
