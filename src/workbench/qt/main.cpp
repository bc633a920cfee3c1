// vesk: the desktop workbench. `vesk` opens an empty workbench; `vesk PROGRAM.vkp [GOAL.vkg]`
// opens a program and its goal (without GOAL, the goal of the program's name); `vesk GOAL.vkg`
// (a goal file opened from the desktop) opens the goal with the program of its name, if any.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include "workbench/qt/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("vesk");
  QApplication::setOrganizationName("vesk");

  QCommandLineParser parser;
  parser.setApplicationDescription("VESK workbench");
  parser.addHelpOption();
  parser.addPositionalArgument("program", "the program file to open (.vkp)", "[PROGRAM.vkp]");
  parser.addPositionalArgument("goal", "its goal file (.vkg)", "[GOAL.vkg]");
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 2) parser.showHelp(64);
  QString program = files.value(0), goal = files.value(1);
  if (files.size() == 1 && program.endsWith(".vkg", Qt::CaseInsensitive)) {
    goal = program;
    program = goal.left(goal.size() - 1) + 'p';
    if (!QFileInfo(program).isFile()) program.clear();
  }

  const std::string exeDir = QApplication::applicationDirPath().toStdString();
  vesk::qt::MainWindow window(vesk::wb::WorkbenchPaths::FromEnvironment(exeDir));
  window.show();
  window.OpenFiles(program, goal);
  return QApplication::exec();
}
