// The program and goal editors: a plain-text editor with the line numbers in a margin on
// its left (the cursor's line stands out) and the cursor's place as a text.
#pragma once
#include <QPlainTextEdit>

namespace vesk::qt {

class CodeEditor final : public QPlainTextEdit {
 public:
  explicit CodeEditor(QWidget* parent = nullptr);

  // "Line 3, Column 7": the cursor's line and column, both counted from 1 (a column is
  // a character, as the error list's carets count them).
  QString CursorPlace() const;
  // The width of the margin that holds the line numbers.
  int NumbersWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Numbers;
  void FitMargin();
  void PaintNumbers(QPaintEvent* event);

  Numbers* numbers_;
};

}  // namespace vesk::qt
