// Syntax colours for the program and goal editors: keywords, built-ins, variables, quoted
// texts, numbers, comments and connectives, in colours taken from the desktop palette so
// that light and dark themes both read well.
#pragma once
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace vesk::qt {

class Highlighter final : public QSyntaxHighlighter {
 public:
  explicit Highlighter(QTextDocument* document);
  // Takes the colours again from the application's palette (after a theme change).
  void UpdateColours();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QSet<QString> keywords_;
  QSet<QString> builtins_;
  QTextCharFormat keyword_, builtin_, variable_, quoted_, number_, comment_, connective_;
};

}  // namespace vesk::qt
