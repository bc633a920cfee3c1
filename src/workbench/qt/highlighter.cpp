/*
 * Colours a text document block by block with a small scanner. The constructor fills the word sets
 * and calls UpdateColours, which derives the formats from the palette and recolours the whole
 * document; Qt calls highlightBlock for the blocks that need it. The block state carries an open
 * block comment into the next line, so a block's colours can depend on the one before it. Within a
 * line the scanner takes tokens from the left and moves i past each.
 */
#include "workbench/qt/highlighter.h"

#include <QApplication>
#include <QPalette>

#include "workbench/syntax_words.h"

namespace vesk::qt {

namespace {

// A block's state: inside a block comment that goes on into the next line.
constexpr int kInBlockComment = 1;

// A colour halfway between two, so that a tint stays readable on the base colour.
QColor Mix(const QColor& a, const QColor& b, double share) {
  // share is the weight of b: 0 gives a, 1 gives b, and 0.15 keeps 85 percent of a.
  return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share,
                          a.greenF() * (1 - share) + b.greenF() * share,
                          a.blueF() * (1 - share) + b.blueF() * share);
}

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '\''; }

}  // namespace

Highlighter::Highlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  for (std::string_view word : HighlightedKeywords())
    keywords_.insert(QString::fromLatin1(word.data(), word.size()));
  for (std::string_view word : HighlightedBuiltins())
    builtins_.insert(QString::fromLatin1(word.data(), word.size()));
  UpdateColours();
}

void Highlighter::UpdateColours() {
  const QPalette palette = QApplication::palette();
  const QColor text = palette.color(QPalette::Text);
  const QColor base = palette.color(QPalette::Base);
  const bool dark = base.lightnessF() < 0.5;
  // Hues chosen against the base: lighter tones on a dark base, darker on a light one.
  auto hue = [&](int h) {
    QColor c = QColor::fromHsv(h, 200, dark ? 235 : 150);
    return Mix(c, text, 0.15);
  };
  // Each format is emptied before it is filled, so nothing of the previous palette's format
  // remains.
  keyword_ = {};
  keyword_.setForeground(palette.color(QPalette::Link));
  keyword_.setFontWeight(QFont::Bold);
  builtin_ = {};
  builtin_.setForeground(hue(280));
  variable_ = {};
  variable_.setForeground(hue(30));
  quoted_ = {};
  quoted_.setForeground(hue(120));
  number_ = {};
  number_.setForeground(hue(190));
  comment_ = {};
  comment_.setForeground(Mix(text, base, 0.45));
  comment_.setFontItalic(true);
  connective_ = {};
  connective_.setForeground(text);
  connective_.setFontWeight(QFont::Bold);
  rehighlight();
}

void Highlighter::highlightBlock(const QString& text) {
  // The state is cleared first, so a block whose comment was closed or deleted no longer marks the
  // next one. Qt recolours the following block when this value changes.
  setCurrentBlockState(0);
  const int n = static_cast<int>(text.size());
  int i = 0;
  if (previousBlockState() == kInBlockComment) {
    int end = static_cast<int>(text.indexOf(QLatin1String("*/")));
    if (end < 0) {
      setFormat(0, n, comment_);
      setCurrentBlockState(kInBlockComment);
      return;
    }
    setFormat(0, end + 2, comment_);
    i = end + 2;
  }
  while (i < n) {
    const QChar c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      setFormat(i, n - i, comment_);
      return;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      int end = static_cast<int>(text.indexOf(QLatin1String("*/"), i + 2));
      if (end < 0) {
        setFormat(i, n - i, comment_);
        setCurrentBlockState(kInBlockComment);
        return;
      }
      setFormat(i, end + 2 - i, comment_);
      i = end + 2;
      continue;
    }
    if (c == '\'') {  // quoted text; two quotes stand for one
      int j = i + 1;
      while (j < n) {
        if (text[j] == '\'') {
          if (j + 1 < n && text[j + 1] == '\'') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      setFormat(i, j - i, quoted_);
      i = j;
      continue;
    }
    // Letters directly after a digit belong to the same token, so "12ab" is coloured as one
    // number.
    if (c.isDigit()) {
      int j = i;
      while (j < n && (text[j].isLetterOrNumber())) ++j;
      setFormat(i, j - i, number_);
      i = j;
      continue;
    }
    if (c.isLetter() || c == '_') {
      int j = i;
      while (j < n && IsNameChar(text[j])) ++j;
      const QString word = text.mid(i, j - i);
      // A capital or an underscore makes a variable unless the word is a keyword. Other words are
      // coloured only when they are in one of the sets.
      if (c.isUpper() || c == '_') {
        if (keywords_.contains(word))
          setFormat(i, j - i, keyword_);
        else
          setFormat(i, j - i, variable_);
      } else if (keywords_.contains(word)) {
        setFormat(i, j - i, keyword_);
      } else if (builtins_.contains(word)) {
        setFormat(i, j - i, builtin_);
      }
      i = j;
      continue;
    }
    if (c == '*' || c == '+' || c == '&') {
      setFormat(i, 1, connective_);
    } else if ((c == ':' || c == '<') && i + 1 < n && text[i + 1] == '-') {
      setFormat(i, 2, connective_);
      // This step and the common one below together pass over both characters of the sign.
      ++i;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '>') {
      setFormat(i, 2, connective_);
      ++i;
    }
    ++i;
  }
}

}  // namespace vesk::qt
