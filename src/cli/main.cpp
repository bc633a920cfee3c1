// vesk-run: the command-line runner.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/vesk_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = vesk::cli::RunVeskRun(args, stdout, stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
