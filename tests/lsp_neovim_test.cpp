// A real client: Neovim, headless, opens a program with an error through the settings of
// editors/nvim/vesk.lua and its built-in LSP client, and reports the diagnostic it received
// from vesk-lsp (line, column, message). Skipped, visibly, where nvim is not installed;
// under CI (CI=true) that is a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// The init file: loads the editors' settings with the server under test, opens the file,
// waits for its diagnostics and writes them, one "LINE:COLUMN:MESSAGE" line each.
constexpr const char* kInit = R"(
vim.g.vesk_lsp_cmd = { vim.env.VESK_LSP }
dofile(vim.env.VESK_EDITORS .. '/nvim/vesk.lua')
vim.cmd('edit ' .. vim.fn.fnameescape(vim.env.VESK_FILE))
local got = vim.wait(30000, function() return #vim.diagnostic.get(0) > 0 end, 50)
local out = io.open(vim.env.VESK_OUT, 'w')
if not got then out:write('no diagnostics; filetype ' .. vim.bo.filetype .. '\n') end
for _, d in ipairs(vim.diagnostic.get(0)) do
  out:write(string.format('%d:%d:%s\n', d.lnum, d.col, d.message))
end
out:close()
vim.cmd('qa!')
)";

bool NvimInstalled() { return std::system("command -v nvim >/dev/null 2>&1") == 0; }

TEST(LspNeovim, TheEditorShowsTheDiagnosticOfAProgramWithAnError) {
  if (!NvimInstalled()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "nvim is missing (Debian's neovim)";
    GTEST_SKIP() << "nvim is not installed (Debian's neovim): the real client is not tried";
  }
  test::TempDir dir;
  std::string program = dir.Write("prog.vkp", "p(a).\nq(X) :- p(X) r(X).\n");
  std::string init = dir.Write("init.lua", kInit);
  std::string out = (dir.path() / "diagnostics.txt").string();
  std::string home = dir.path().string();
  test::ProcessResult run = test::RunProcess(
      "/usr/bin/env",
      {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_DATA_HOME=" + home, "XDG_STATE_HOME=" + home,
       "XDG_CACHE_HOME=" + home, "VESK_LSP=" VESK_LSP_PATH,
       "VESK_EDITORS=" VESK_SOURCE_DIR "/editors", "VESK_FILE=" + program, "VESK_OUT=" + out,
       "nvim", "--headless", "-n", "-i", "NONE", "-u", init},
      home, "", 60);
  ASSERT_FALSE(run.timedOut) << run.err;
  // the caret under the "(" read after "r" (line 2, column 15): 0-based line 1, column 13,
  // the diagnostic's range starting at the token "r"
  EXPECT_EQ(test::ReadFileText(out), "1:13:Point not found at end of formula\n")
      << run.out << run.err;
}

}  // namespace
}  // namespace vesk
