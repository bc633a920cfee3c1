// The help window: the manual shipped inside the program, shown in a browser of its own
// that closes with the workbench.
#pragma once
#include <QDialog>

class QTextBrowser;

namespace vesk::qt {

class HelpWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent);
  // Shows the manual at path (a resource or a file); false when it cannot be read.
  bool Open(const QString& path);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace vesk::qt
