/*
 * Copies text to the stream in the runs between carriage returns, so line feeds and all other
 * bytes pass unchanged.
 */
#include "cli/console_output.h"

namespace vesk::cli {

void WriteWithoutCr(std::FILE* stream, std::string_view text) {
  while (!text.empty()) {
    size_t cr = text.find('\r');
    std::string_view run = text.substr(0, cr);
    std::fwrite(run.data(), 1, run.size(), stream);
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
  }
}

}  // namespace vesk::cli
