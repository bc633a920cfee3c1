// vesk: the desktop workbench. `vesk` opens an empty workbench; `vesk PROGRAM.vkp [GOAL.vkg]`
// opens a program and its goal (without GOAL, the goal of the program's name).
#include <QApplication>
#include <QCommandLineParser>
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

  const std::string exeDir = QApplication::applicationDirPath().toStdString();
  vesk::qt::MainWindow window(vesk::wb::WorkbenchPaths::FromEnvironment(exeDir));
  window.show();
  window.OpenFiles(files.value(0), files.value(1));
  return QApplication::exec();
}
