// The workbench's settings (the Options view) and VESK.cfg, the file of 13 lines that
// keeps most of them between sessions.
#pragma once
#include <cstdint>
#include <string>

namespace vesk::wb {

// The entries of the trace page-size list (Options view) and their values.
constexpr int kPageSizeCount = 9;
constexpr int32_t kPageSizes[kPageSizeCount] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
constexpr const char* kPageSizeTexts[kPageSizeCount] = {"   1", "   2", "   5", "  10", "  20",
                                                        "  50", " 100", " 200", " 500"};
// The largest stack sizes accepted, in units: 512 MiB each, which the address space holds
// beside a large program.
constexpr uint32_t kMaxMainUnits = 4096;
constexpr uint32_t kMaxDataUnits = 2048;

constexpr const char* kConfigMagic = "-- VESK -- Config -- B --";
constexpr const char* kConfigName = "VESK.cfg";

struct Settings {
  bool trace = false;
  bool builtinTrace = false;
  int pageIndex = 0;     // trace page size: entry of kPageSizes
  int32_t pageSize = 1;  // its value
  bool stacks = false;
  bool ds = false;
  bool traceToFile = false;
  std::string tracePath = "Trace.txt";
  bool listCode = false;
  bool extendedList = false;
  bool mapPlus = false;
  bool displayTime = false;
  bool promptSave = true;
  bool promptRun = false;
  bool toWindow = true;
  bool toFile = false;
  std::string resultPath = "Result.txt";
  bool mainSet = false;
  uint32_t mainSize = 2;
  bool dataSet = false;
  uint32_t dataSize = 3;
  int nextIndex = 0;  // the stored entry of the Next Solution list (a count, 0-8)
  std::string programPath = "*.vkp";
  std::string goalPath = "*.vkg";

  // Every setting but the four paths back to its default (the Defaults button).
  void ResetKeepingPaths();
  bool operator==(const Settings&) const = default;
};

// The settings that text (VESK.cfg's content) gives: defaults unless its first line is
// the magic line; then each later line read on its own, a line that is missing, malformed
// or out of range keeping its defaults. One CR before each line feed is ignored.
Settings ParseConfig(const std::string& text);
// The 13 lines of VESK.cfg for settings, each ended by a line feed.
std::string FormatConfig(const Settings& settings);

}  // namespace vesk::wb
