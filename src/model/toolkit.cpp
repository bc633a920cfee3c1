#include "model/toolkit.h"

#include <cstdio>
#include <cstdlib>

#include "model/phase.h"

namespace vesk {

namespace {

// Writes boxes to standard error; used by vesk-run and whenever nothing else is installed.
class ConsoleToolkit final : public Toolkit {
 public:
  void MessageBox(const std::string& title, const std::string& text, BoxIcon) override {
    std::string plain;
    for (char c : text)
      if (c != '\r') plain += c;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), plain.c_str());
  }
  // A console cannot ask: the text and a line feed, answered OK.
  bool AskOkCancel(const std::string&, const std::string& text) override {
    for (char c : text)
      if (c != '\r') std::fputc(c, stderr);
    std::fputc('\n', stderr);
    return true;
  }
  [[noreturn]] void Terminate(int exitCode) override {
    std::fflush(nullptr);  // standard output and an open output file keep what was written
    std::_Exit(exitCode);
  }
};

ConsoleToolkit gConsole;
Toolkit* gToolkit = &gConsole;
StopHook gStopHook = nullptr;

std::string FailureText(const char* message) {
  std::string text = CurrentPhase() == 'R' ? "Run" : "Compilation";
  text += " failure: ";
  text += message;
  return text;
}

}  // namespace

Toolkit& CurrentToolkit() { return *gToolkit; }
void InstallToolkit(Toolkit* toolkit) { gToolkit = toolkit ? toolkit : &gConsole; }

void SetStopHook(StopHook hook) { gStopHook = hook; }

void StopWithBox(const std::string& title, const std::string& text, int exitCode) {
  std::string added = gStopHook ? gStopHook() : std::string();
  gToolkit->MessageBox(title, text + added, BoxIcon::Error);
  gToolkit->Terminate(exitCode);
  std::abort();  // a toolkit's Terminate never returns
}

void FatalFailure(const char* message, uint32_t value) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", value);
  StopWithBox("Failure", FailureText(message) + " - " + hex, kExitInternalFailure);
}

void FatalFailure(const char* message) {
  StopWithBox("Failure", FailureText(message), kExitInternalFailure);
}

void OutOfMemory() { StopWithBox("Failure", "\nFailed to allocate memory\n", kExitOutOfMemory); }

}  // namespace vesk
