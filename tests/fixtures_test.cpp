// Runs every folder of tests/fixtures/ through vesk-run and compares standard output,
// standard error and the exit code with the folder's expected files, byte for byte.
//
// A folder holds prog.vkp, optionally goal.vkg, optionally args (one argument per line,
// default "-c"), optionally stdin (what vesk-run reads; missing = nothing), and the expected
// stdout, stderr (missing = empty) and code (missing = 0). The runner runs, inside the
// folder, `vesk-run ARGS prog.vkp [goal.vkg]`. A folder with a subfolder files/ is run in
// a fresh copy of its files instead, and every file of files/ is compared with the file of
// that name that the run left in the copy.
// VESK_UPDATE_FIXTURES=1 rewrites the expected files from what vesk-run printed (an empty
// text as an empty file) and fails every case it rewrote, so that the new texts are checked
// by hand before a run passes; it is refused while CI is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/space.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

fs::path FixturesRoot() { return fs::path(VESK_SOURCE_DIR) / "tests" / "fixtures"; }

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The folders found when the test starts, sorted by name; a folder without prog.vkp is a
// case too, which fails, so that a misnamed program is not skipped unseen.
std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(FixturesRoot(), ec))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One argument per line; a final line break ends the last line, and an empty line is an
// empty argument.
std::vector<std::string> ArgumentLines(const std::string& text) {
  std::vector<std::string> args;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    args.push_back(line);
    start = end + 1;
  }
  return args;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "   (no line feed at the end)");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A line as the diff shows it: carriage returns, tabs and other control bytes visible.
std::string Visible(const std::string& line) {
  std::string shown;
  for (unsigned char c : line) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// A line diff of expected against actual: " " common, "-" expected only, "+" actual only,
// with up to two lines of context around each change.
std::string LineDiff(const std::string& expected, const std::string& actual) {
  std::vector<std::string> a = SplitLines(expected), b = SplitLines(actual);
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  size_t n = a.size() - prefix - suffix, m = b.size() - prefix - suffix;
  std::vector<std::pair<char, std::string>> script;
  for (size_t i = 0; i < prefix; ++i) script.push_back({' ', a[i]});
  if (n * m <= 4'000'000) {
    // Longest common subsequence of the middle parts.
    std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        lcs[i][j] = a[prefix + i] == b[prefix + j] ? lcs[i + 1][j + 1] + 1
                                                   : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[prefix + i] == b[prefix + j]) {
        script.push_back({' ', a[prefix + i++]});
        ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        script.push_back({'-', a[prefix + i++]});
      } else {
        script.push_back({'+', b[prefix + j++]});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) script.push_back({'-', a[prefix + i]});
    for (size_t j = 0; j < m; ++j) script.push_back({'+', b[prefix + j]});
  }
  for (size_t i = a.size() - suffix; i < a.size(); ++i) script.push_back({' ', a[i]});

  std::string out;
  size_t lastShown = 0;
  bool any = false;
  for (size_t k = 0; k < script.size(); ++k) {
    bool nearChange = false;
    for (size_t d = (k >= 2 ? k - 2 : 0); d <= k + 2 && d < script.size(); ++d)
      nearChange |= script[d].first != ' ';
    if (!nearChange) continue;
    if (any && k > lastShown + 1) out += "  ...\n";
    out += script[k].first;
    out += ' ';
    out += Visible(script[k].second);
    out += '\n';
    lastShown = k;
    any = true;
  }
  return out;
}

class Fixture : public ::testing::TestWithParam<std::string> {};

// The cell addresses that --ds shows, each as "(@)": the red zones of the checked space
// move every block, so there only the rest of such a trace is compared.
std::string WithoutCellAddresses(const std::string& text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // "(" hex ("<" hex)* ")"
    size_t j = i + 1;
    bool chain = text[i] == '(';
    while (chain) {
      size_t digits = j;
      while (j < text.size() && hex(text[j])) ++j;
      if (j == digits || j == text.size())
        chain = false;
      else if (text[j] == ')')
        break;
      else if (text[j] == '<')
        ++j;
      else
        chain = false;
    }
    if (chain) {
      out += "(@)";
      i = j + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Rewrites an expected file and fails the case: a rewritten text is a draft until someone
// has checked it against what the system is meant to print.
void Rewrite(const fs::path& path, const std::string& text) {
  WriteFile(path, text);
  ADD_FAILURE() << "rewrote " << path.string()
                << ": check it by hand, then run again without VESK_UPDATE_FIXTURES";
}

// Compares one stream; when updating, rewrites its expected file instead (an empty text
// as an empty file: a missing file means empty too, but deleting one could delete a case).
void CheckText(const fs::path& dir, const char* file, const std::string& actual, bool update) {
  fs::path path = dir / file;
  std::string expected = ReadFile(path).value_or("");
  if (actual == expected) return;
  if (update) return Rewrite(path, actual);
  ADD_FAILURE() << file << " differs (- expected, + actual):\n" << LineDiff(expected, actual);
}

// An exit code file's text: decimal digits of 0 to 255 and one line feed; nullopt for
// anything else, so that a stray character is reported instead of being read as 0.
std::optional<int> ParseExitCode(const std::string& text) {
  std::string_view digits(text);
  if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
  int code = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      digits[0] == '-' || digits[0] == '+' || code > 255)
    return std::nullopt;
  return code;
}

// Compares the exit code with the file's (missing: 0); when updating, rewrites the file.
void CheckCode(const fs::path& path, int actual, bool update) {
  std::optional<std::string> text = ReadFile(path);
  std::optional<int> expected = text ? ParseExitCode(*text) : 0;
  if (!expected && !update) {
    ADD_FAILURE() << path.filename().string() << " holds \"" << Visible(*text)
                  << "\", not an exit code in decimal";
    return;
  }
  if (expected == actual) return;
  if (update) return Rewrite(path, std::to_string(actual) + "\n");
  ADD_FAILURE() << "exit code " << actual << ", expected " << *expected;
}

// VESK_UPDATE_FIXTURES=1 asks the tests to write what vesk-run printed as the new texts.
// Under CI (the variable CI set) the request fails the case instead: a pipeline must never
// turn what the system printed into what it should print.
bool UpdateRequested() {
  const char* flag = std::getenv("VESK_UPDATE_FIXTURES");
  if (!flag || std::string(flag) != "1") return false;
  const char* ci = std::getenv("CI");
  if (ci && *ci) {
    ADD_FAILURE() << "VESK_UPDATE_FIXTURES=1 is refused while CI is set; the expected files "
                     "are compared, not rewritten";
    return false;
  }
  return true;
}

// Copies the regular files of folder from into folder to.
void CopyFiles(const fs::path& from, const fs::path& to) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
}

// Runs vesk-run with args inside runDir, input on its standard input; fails the test when
// it cannot start, does not finish within two minutes or ends by a signal.
void RunVeskRun(const std::vector<std::string>& args, const fs::path& runDir,
                const std::string& input, ProcessResult& run) {
  run = RunProcess(VESK_RUN_PATH, args, runDir.string(), input, 120);
  ASSERT_TRUE(run.started) << "cannot start " << VESK_RUN_PATH;
  ASSERT_FALSE(run.timedOut) << "vesk-run did not finish within 120 seconds";
  ASSERT_EQ(run.signal, 0) << "vesk-run was ended by signal " << run.signal << "\nstderr:\n"
                           << run.err;
}

TEST_P(Fixture, MatchesExpectedOutput) {
  fs::path dir = FixturesRoot() / GetParam();
  ASSERT_TRUE(fs::exists(dir / "prog.vkp")) << "the fixture folder has no prog.vkp: " << dir;
  std::vector<std::string> args = ArgumentLines(ReadFile(dir / "args").value_or("-c\n"));
  args.push_back("prog.vkp");
  if (fs::exists(dir / "goal.vkg")) args.push_back("goal.vkg");

  // A run that writes files gets a directory of its own: the source tree stays clean
  // and parallel runs of the suite do not meet.
  bool writesFiles = fs::is_directory(dir / "files");
  std::optional<TempDir> copy;
  fs::path runDir = dir;
  if (writesFiles) {
    copy.emplace();
    runDir = copy->path();
    CopyFiles(dir, runDir);
  }
  ProcessResult run;
  RunVeskRun(args, runDir, ReadFile(dir / "stdin").value_or(""), run);
  if (HasFatalFailure()) return;
  bool update = UpdateRequested();
  CheckText(dir, "stdout", run.out, update);
  if (kCheckedSpace && std::find(args.begin(), args.end(), "--ds") != args.end()) {
    std::string expected = ReadFile(dir / "stderr").value_or("");
    EXPECT_EQ(WithoutCellAddresses(run.err), WithoutCellAddresses(expected));
  } else {
    CheckText(dir, "stderr", run.err, update);
  }
  if (writesFiles)
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / "files")) {
      std::string name = entry.path().filename().string();
      std::optional<std::string> written = ReadFile(runDir / name);
      if (!written) {
        ADD_FAILURE() << "the run wrote no file " << name;
        continue;
      }
      CheckText(dir / "files", name.c_str(), *written, update);
    }

  CheckCode(dir / "code", run.exitCode, update);
}

// Test names allow only letters, digits and "_".
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Folders, Fixture, ::testing::ValuesIn(FixtureNames()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Fixture);

// Without a case the parameterised tests above pass without running anything: a moved or
// unreadable fixtures folder must fail instead.
TEST(Fixtures, FolderHoldsCases) {
  EXPECT_FALSE(FixtureNames().empty()) << "no fixture folder in " << FixturesRoot();
}

TEST(Fixtures, ExitCodeFileIsReadStrictly) {
  const std::pair<const char*, std::optional<int>> cases[] = {{"0\n", 0},
                                                              {"2\n", 2},
                                                              {"74", 74},
                                                              {"255\n", 255},
                                                              {"", std::nullopt},
                                                              {"\n", std::nullopt},
                                                              {"2x\n", std::nullopt},
                                                              {" 2\n", std::nullopt},
                                                              {"2\n\n", std::nullopt},
                                                              {"-1\n", std::nullopt},
                                                              {"+1\n", std::nullopt},
                                                              {"256\n", std::nullopt},
                                                              {"99999999999\n", std::nullopt}};
  for (const auto& [text, code] : cases)
    EXPECT_EQ(ParseExitCode(text), code) << "\"" << Visible(text) << "\"";
}

// ---- examples/ ----
// The manual quotes these programs with their output, so each is checked the same way.
// A case is a file NAME.out (the expected standard output); NAME.args holds the
// arguments, one per line (default: NAME.vkp, whose goal file is then NAME.vkg), NAME.in
// standard input, NAME.err the expected standard error, NAME.code the exit code, and
// NAME.files/ the files the run must write. Every case runs in a fresh copy of the folder.

fs::path ExamplesRoot() { return fs::path(VESK_SOURCE_DIR) / "examples"; }

std::vector<std::string> ExampleNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(ExamplesRoot(), ec))
    if (entry.is_regular_file() && entry.path().extension() == ".out")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ExampleArgs(const std::string& name) {
  std::optional<std::string> text = ReadFile(ExamplesRoot() / (name + ".args"));
  return text ? ArgumentLines(*text) : std::vector<std::string>{name + ".vkp"};
}

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, MatchesExpectedOutput) {
  const fs::path dir = ExamplesRoot();
  const std::string name = GetParam();
  ASSERT_TRUE(fs::exists(dir / (name + ".out"))) << "example is gone: " << name;
  std::vector<std::string> args = ExampleArgs(name);
  TempDir copy;
  CopyFiles(dir, copy.path());
  ProcessResult run;
  RunVeskRun(args, copy.path(), ReadFile(dir / (name + ".in")).value_or(""), run);
  if (HasFatalFailure()) return;
  bool update = UpdateRequested();
  CheckText(dir, (name + ".out").c_str(), run.out, update);
  CheckText(dir, (name + ".err").c_str(), run.err, update);
  const fs::path files = dir / (name + ".files");
  if (fs::is_directory(files))
    for (const fs::directory_entry& entry : fs::directory_iterator(files)) {
      std::string file = entry.path().filename().string();
      std::optional<std::string> written = ReadFile(copy.path() / file);
      if (!written) {
        ADD_FAILURE() << "the run wrote no file " << file;
        continue;
      }
      CheckText(files, file.c_str(), *written, update);
    }
  CheckCode(dir / (name + ".code"), run.exitCode, update);
}

INSTANTIATE_TEST_SUITE_P(Programs, Example, ::testing::ValuesIn(ExampleNames()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Example);

TEST(Examples, FolderHoldsCases) {
  EXPECT_FALSE(ExampleNames().empty()) << "no NAME.out in " << ExamplesRoot();
}

// An example program that no case runs would go unchecked (and the manual could quote a
// program that no longer works).
TEST(Examples, EveryProgramIsRunByACase) {
  std::set<std::string> run;
  for (const std::string& name : ExampleNames())
    for (const std::string& arg : ExampleArgs(name)) run.insert(arg);
  for (const fs::directory_entry& entry : fs::directory_iterator(ExamplesRoot()))
    if (entry.path().extension() == ".vkp") {
      EXPECT_TRUE(run.count(entry.path().filename().string()))
          << entry.path().filename() << " has no NAME.out that runs it";
    }
}

}  // namespace
}  // namespace vesk::test
