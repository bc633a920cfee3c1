/*
 * Shows a manual page in a modeless dialog with a text browser and a Close button; Open loads the
 * page and brings this same window to the front.
 */
#include "workbench/qt/help_window.h"

#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vesk::qt {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setWindowTitle(tr("VESK Help"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setModal(false);
  browser_->setOpenExternalLinks(true);
  browser_->setObjectName("helpBrowser");
  auto* close = new QPushButton(tr("Close"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(640, 560);
}

bool HelpWindow::Open(const QString& path) {
  if (!QFile::exists(path)) return false;
  // A resource path such as ":/a.html" becomes "qrc:/a.html", and any other path a file URL,
  // because setSource takes a URL.
  browser_->setSource(
      QUrl(path.startsWith(':') ? "qrc" + path : QUrl::fromLocalFile(path).toString()));
  show();
  raise();
  activateWindow();
  return true;
}

}  // namespace vesk::qt
