// A toolkit for tests: records every message box; an internal stop throws instead of
// ending the process, so fatal paths can be tested.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "model/toolkit.h"

namespace vesk::test {

struct TerminatedError : std::runtime_error {
  int exitCode;
  std::string lastText;
  TerminatedError(int code, const std::string& text)
      : std::runtime_error(text), exitCode(code), lastText(text) {}
};

class FakeToolkit final : public Toolkit {
 public:
  struct Box {
    std::string title, text;
    BoxIcon icon;
  };
  std::vector<Box> boxes;
  bool answerOk = true;  // the answer to every OK/Cancel box
  void MessageBox(const std::string& title, const std::string& text, BoxIcon icon) override {
    boxes.push_back({title, text, icon});
  }
  bool AskOkCancel(const std::string& title, const std::string& text) override {
    boxes.push_back({title, text, BoxIcon::None});
    return answerOk;
  }
  [[noreturn]] void Terminate(int exitCode) override {
    throw TerminatedError(exitCode, boxes.empty() ? std::string() : boxes.back().text);
  }
};

// Installs a FakeToolkit for the lifetime of the object.
class ScopedFakeToolkit {
 public:
  ScopedFakeToolkit() { InstallToolkit(&fake); }
  ~ScopedFakeToolkit() { InstallToolkit(nullptr); }
  FakeToolkit fake;
};

}  // namespace vesk::test
