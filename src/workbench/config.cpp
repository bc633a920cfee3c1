/*
 * Turns the text of the settings file into a Settings value and back. Parsing cuts the text into
 * lines, then hands each line by its fixed position to a small reader that changes its targets
 * only if the whole line is acceptable. Formatting writes the same positions in the same order, so
 * the two functions must change together. Neither touches the disk; both work on strings.
 */
#include "workbench/config.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace vesk::wb {

namespace {

// The views point into text, which must outlive them. A final line feed adds no empty last line:
// "a\nb\n" gives two lines, as does "a\nb".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// The decimal numbers of a line separated by single blanks, exactly count of them; false
// for anything else.
bool ReadNumbers(std::string_view line, int64_t* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (line.empty() || line.front() != ' ') return false;
      line.remove_prefix(1);
    }
    // from_chars skips no blanks and takes no plus sign, so a doubled blank fails here; a number
    // too large for 64 bits fails as well.
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), values[i]);
    if (error != std::errc()) return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()));
  }
  // Leftover characters reject the line, though values is already filled by then; callers must use
  // it only on true.
  return line.empty();
}

bool IsFlag(int64_t v) { return v == 0 || v == 1; }

// Reads flags from line into targets when all of them are 0 or 1.
template <size_t N>
void ReadFlags(std::string_view line, bool* const (&targets)[N]) {
  int64_t v[N];
  if (!ReadNumbers(line, v, N)) return;
  // All values are checked before the first target is written, so "1 2" changes neither flag.
  for (int64_t x : v)
    if (!IsFlag(x)) return;
  for (size_t i = 0; i < N; ++i) *targets[i] = v[i] == 1;
}

void ReadStackLine(std::string_view line, bool& set, uint32_t& size, uint32_t max) {
  int64_t v[2];
  // The range test runs on 64-bit values, before the cast could wrap a negative or huge size.
  if (!ReadNumbers(line, v, 2) || !IsFlag(v[0]) || v[1] < 0 || v[1] > max) return;
  set = v[0] == 1;
  size = static_cast<uint32_t>(v[1]);
}

void ReadPath(std::string_view line, std::string& path) {
  if (!line.empty()) path.assign(line);
}

}  // namespace

void Settings::ResetKeepingPaths() {
  // Starting from a fresh object means a newly added setting is reset without a change here.
  Settings fresh;
  fresh.tracePath = tracePath;
  fresh.resultPath = resultPath;
  fresh.programPath = programPath;
  fresh.goalPath = goalPath;
  *this = fresh;
}

Settings ParseConfig(const std::string& text) {
  Settings s;
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty() || lines[0] != kConfigMagic) return s;
  // This also drops surplus lines and makes the fixed indexes below valid for a short file.
  lines.resize(13);  // missing lines are empty and keep their defaults
  ReadPath(lines[1], s.programPath);
  ReadPath(lines[2], s.goalPath);
  ReadPath(lines[3], s.tracePath);
  ReadPath(lines[4], s.resultPath);
  ReadFlags(lines[5], {&s.listCode, &s.extendedList});
  ReadFlags(lines[6], {&s.mapPlus});
  ReadFlags(lines[7], {&s.displayTime});
  ReadFlags(lines[8], {&s.promptSave, &s.promptRun});
  ReadStackLine(lines[9], s.mainSet, s.mainSize, kMaxMainUnits);
  ReadStackLine(lines[10], s.dataSet, s.dataSize, kMaxDataUnits);
  int64_t v[2];
  // The index decides the page size; a value that disagrees with it is corrected.
  if (ReadNumbers(lines[11], v, 2) && v[0] >= 0 && v[0] < kPageSizeCount) {
    s.pageIndex = static_cast<int>(v[0]);
    // For example, "3 7" gives index 3 and page size 10.
    s.pageSize = kPageSizes[s.pageIndex];
  }
  if (ReadNumbers(lines[12], v, 1) && v[0] >= 0 && v[0] < kPageSizeCount)
    s.nextIndex = static_cast<int>(v[0]);
  return s;
}

// Trace switches and output destinations are not written, so they return to their defaults on the
// next parse.
std::string FormatConfig(const Settings& s) {
  auto flag = [](bool b) { return b ? std::string("1") : std::string("0"); };
  std::string out;
  auto line = [&out](const std::string& l) { out += l + "\n"; };
  line(kConfigMagic);
  line(s.programPath);
  line(s.goalPath);
  line(s.tracePath);
  line(s.resultPath);
  line(flag(s.listCode) + " " + flag(s.extendedList));
  line(flag(s.mapPlus));
  line(flag(s.displayTime));
  line(flag(s.promptSave) + " " + flag(s.promptRun));
  line(flag(s.mainSet) + " " + std::to_string(s.mainSize));
  line(flag(s.dataSet) + " " + std::to_string(s.dataSize));
  line(std::to_string(s.pageIndex) + " " + std::to_string(s.pageSize));
  line(std::to_string(s.nextIndex));
  return out;
}

}  // namespace vesk::wb
