// What a run writes: the written-output text of the current step, the output file of
// open, write and close, and the text of message.
#pragma once
#include <cstdio>
#include <string>

namespace vesk {

struct OutputState {
  std::string written;          // written since the host last took it (CR LF line ends)
  std::FILE* file = nullptr;    // the file opened by open, if any
  std::string fileName;         // its name, as open was given it
  std::string failedFile;       // the first output file of the run whose writing failed
  std::string message;          // the text of the current message call
  std::string messageTitle;     // the title of message boxes (the host sets it)
  bool messagesEnabled = true;  // cleared when a message box is answered with Cancel
  bool discardFiles = false;    // the host's choice: output files go to the null device
  std::FILE* echo = nullptr;    // the host's stream that also takes written text as it is
                                // written, with line feeds alone (vesk-run --stream)
  void Reset();
};

OutputState& Output();

// Closes the current output file, if any, then opens the file called name for writing,
// created or emptied; false (and no file open) when it cannot be opened. The name is the
// program's own choice, taken as it stands: relative to the process's current directory,
// directory parts and ".." included. Only an empty name and one holding a control
// character (below code 32) are refused, as no file is meant by them. With discardFiles
// (a fuzzer) the null device is opened instead, so that no program creates a file.
bool OpenOutputFile(const char* name);

// Closes and forgets the output file, if one is open; what was written to it is kept. A
// file whose writing or closing failed (a full disk) is named in failedFile.
void CloseOutputFile();

// A new run: messages enabled, no failed output file.
void StartRunOutput();

}  // namespace vesk
