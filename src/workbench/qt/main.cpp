// vesk: the desktop workbench. `vesk` opens an empty workbench; `vesk PROGRAM.vkp [GOAL.vkg]`
// opens a program and its goal (without GOAL, the goal of the program's name); `vesk GOAL.vkg`
// (a goal file opened from the desktop) opens the goal with the program of its name, if any.
// --help and --version answer before the window opens, without a display.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "workbench/qt/main_window.h"
#include "workbench/version.h"
#include "workbench/window_command_line.h"

namespace {

std::vector<std::string> Arguments(const QStringList& arguments) {
  std::vector<std::string> args;
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
  return args;
}

// Prints the help or the version when the command line asks for one; true then.
bool Answered(const vesk::wb::WindowCommandLine& line) {
  if (line.help) std::fputs(vesk::wb::WindowHelpText().c_str(), stdout);
  if (line.version && !line.help) std::printf("%s\n", vesk::kVersionLine);
  return line.help || line.version;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The help and the version come before QApplication, which needs a display. Usage
  // errors wait for it: it takes its own options (-platform, -style, …) out of the list.
  std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (Answered(vesk::wb::ParseWindowCommandLine(raw))) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName("vesk");
  QApplication::setOrganizationName("vesk");
  QApplication::setApplicationVersion(vesk::kVersion);
  const vesk::wb::WindowCommandLine line =
      vesk::wb::ParseWindowCommandLine(Arguments(QApplication::arguments()));
  if (!line.error.empty()) {
    std::fprintf(stderr, "vesk: %s\nTry 'vesk --help'.\n", line.error.c_str());
    return vesk::wb::kWindowUsageExit;
  }

  const std::string exeDir = QApplication::applicationDirPath().toStdString();
  vesk::qt::MainWindow window(vesk::wb::WorkbenchPaths::FromEnvironment(exeDir));
  window.show();
  window.OpenFiles(QString::fromStdString(line.program), QString::fromStdString(line.goal));
  return QApplication::exec();
}
