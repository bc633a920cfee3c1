// The editors' line numbers and cursor place.
#include "workbench/qt/code_editor.h"

#include <QPainter>
#include <QTextBlock>

namespace vesk::qt {

// The margin: it paints what the editor tells it.
class CodeEditor::Numbers final : public QWidget {
 public:
  // A child of the editor, not of its viewport, so it can lie in the margin beside the text; Qt
  // deletes it with the editor.
  explicit Numbers(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return {editor_->NumbersWidth(), 0}; }

 protected:
  // The painting is left to the editor because the block geometry comes from protected members of
  // QPlainTextEdit.
  void paintEvent(QPaintEvent* event) override { editor_->PaintNumbers(event); }

 private:
  CodeEditor* editor_;
};

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), numbers_(new Numbers(this)) {
  numbers_->setObjectName("lineNumbers");
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { FitMargin(); });
  // A nonzero dy is a vertical scroll, so the painted numbers are moved along with the text;
  // otherwise only the rows that changed are repainted.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy)
      numbers_->scroll(0, dy);
    else
      numbers_->update(0, rect.y(), numbers_->width(), rect.height());
  });
  // The cursor's line is drawn brighter: a move repaints the margin.
  connect(this, &QPlainTextEdit::cursorPositionChanged, numbers_,
          static_cast<void (QWidget::*)()>(&QWidget::update));
  FitMargin();
}

// Qt counts both from zero. A wrapped line is still one line, and a tab is one column.
QString CodeEditor::CursorPlace() const {
  const QTextCursor cursor = textCursor();
  return tr("Line %1, Column %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1);
}

int CodeEditor::NumbersWidth() const {
  int digits = 2;  // room for two digits at least, so that short texts do not jump
  // 99 lines need two digits, 100 need three and 1000 need four. The 10 added below is space
  // around the digits, 5 of it on the right where PaintNumbers stops short.
  for (int n = blockCount(); n >= 100; n /= 10) ++digits;
  return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

// The viewport gives up exactly the width the numbers take, so both calls must use the same value.
// This has to run again whenever the line count, the size or the font changes.
void CodeEditor::FitMargin() {
  setViewportMargins(NumbersWidth(), 0, 0, 0);
  const QRect inside = contentsRect();
  numbers_->setGeometry(inside.left(), inside.top(), NumbersWidth(), inside.height());
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  FitMargin();
}

void CodeEditor::changeEvent(QEvent* event) {
  // The base class goes first so that the width is measured with the new font.
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitMargin();
}

// Call this only from the margin's paint event, since the painter draws on that widget. It walks
// down from the first visible block and stops below the area to repaint, so the cost does not grow
// with the length of the text.
void CodeEditor::PaintNumbers(QPaintEvent* event) {
  QPainter painter(numbers_);
  const QPalette& colours = palette();
  painter.fillRect(event->rect(), colours.color(QPalette::AlternateBase));
  painter.setFont(font());
  const int current = textCursor().blockNumber();
  QTextBlock block = firstVisibleBlock();
  // Viewport coordinates serve in the margin unchanged because both start at the same height.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.setPen(colours.color(block.blockNumber() == current ? QPalette::Text
                                                                  : QPalette::PlaceholderText));
      // The box is one text row high, so a wrapped line carries its number beside its first row
      // only.
      painter.drawText(0, top, numbers_->width() - 5, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
  }
}

}  // namespace vesk::qt
