// Fresh directories for tests that read or write files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/engine_test.h"

namespace vesk::test {

// A new directory under the system's temporary directory, removed with everything in it
// when the object goes; throws std::runtime_error when none can be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes bytes, exactly, to the file name (relative to the directory); the file's path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// The bytes of the file at path, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);
// The bytes of the file at path; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& path);

// A test whose files live in a directory of its own.
class TempDirTest : public EngineTest {
 protected:
  // Writes bytes to the file name in the test's directory; the file's path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write(name, bytes);
  }

  TempDir dir_;
};

}  // namespace vesk::test
