// The window toolkit as the engine sees it. The engine never talks to a screen
// directly: the workbench's Qt layer, the console of vesk-run and the recording
// fake of the tests each implement this interface.
#pragma once
#include <cstdint>
#include <string>

namespace vesk {

enum class BoxIcon { None, Information, Warning, Error, Question };

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // Shows a modal message box with an OK button.
  virtual void MessageBox(const std::string& title, const std::string& text, BoxIcon icon) = 0;
  // Shows a modal message box with OK and Cancel buttons and no icon, and waits for the
  // answer; true for OK.
  virtual bool AskOkCancel(const std::string& title, const std::string& text) = 0;
  // Ends the process (or, in tests, the operation) after an internal failure; never returns.
  [[noreturn]] virtual void Terminate(int exitCode) = 0;
};

// The toolkit in use; a console toolkit until one is installed.
Toolkit& CurrentToolkit();
void InstallToolkit(Toolkit* toolkit);

// Called by StopWithBox before its box, on the thread that stops: saves what can be
// saved (the workbench's unsaved texts) and returns a text to add to the box ("" for
// none). At most one; nullptr removes it.
using StopHook = std::string (*)();
void SetStopHook(StopHook hook);

// Exit codes of the process after an internal stop.
constexpr int kExitOutOfMemory = 3;
constexpr int kExitInternalFailure = 70;

// An error box with title and text, then the end of the process with exitCode. Never
// returns. Every box that ends the process goes through it.
[[noreturn]] void StopWithBox(const std::string& title, const std::string& text, int exitCode);
// The failure box: "Compilation failure: " (or "Run failure: " while running) + message,
// then " - " and the value in upper-case hexadecimal; then the process ends. Never returns.
[[noreturn]] void FatalFailure(const char* message, uint32_t value);
// The failure box without a value.
[[noreturn]] void FatalFailure(const char* message);
// "\nFailed to allocate memory\n" titled "Failure"; the process ends with exit code 3.
[[noreturn]] void OutOfMemory();

}  // namespace vesk
