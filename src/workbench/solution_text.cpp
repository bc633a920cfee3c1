// The solution text and the map of alternatives.
#include "workbench/solution_text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "backend/printer.h"
#include "model/program.h"
#include "model/records.h"
#include "model/stacks.h"
#include "model/symbols.h"

namespace vesk {

namespace {

constexpr std::string_view kNewline = "\r\n";

// A list breaks its line once its characters on the line and the variable's name pass this.
constexpr uint32_t kListLineWidth = 80;
// "  ", ": " and "[" around the name: a continuation line starts under the first element.
constexpr uint32_t kListIndentBeyondName = 5;
// Each tail that a list passes through is a 9-byte cell of the data area (or of one of the
// few static fact areas); a walk that takes more steps than that has met a cycle, which a
// binding without occurs check can make. The same holds for references and 5-byte cells.
constexpr uint32_t kStaticAreaAllowance = 1024;

uint32_t TailBound() { return DataAreaBlock().size / ValueCell::kWideSize + kStaticAreaAllowance; }
uint32_t ReferenceBound() { return DataAreaBlock().size / ValueCell::kSize + kStaticAreaAllowance; }

// The cell a chain of references ends in; a chain longer than the bound (a damaged one)
// ends at a reference, which then prints as an illegal type.
ValueCell FollowToEnd(ValueCell cell) {
  for (uint32_t left = ReferenceBound(); left && (cell.tag() & kTagRef); --left)
    cell = ValueCell{cell.payload()};
  return cell;
}

void AppendAtom(std::string& out, uint32_t atom) {
  Addr name = AtomName(atom);
  const char* text = name ? NameText(name) : "?";
  if (IsBareAtomName(text)) {
    out += text;
    return;
  }
  out += '\'';
  out += text;
  out += '\'';
}

// A value that is not a list; unbound names the text of a cell without a value.
void AppendScalar(std::string& out, uint8_t tag, uint32_t payload, std::string_view unbound) {
  switch (tag) {
    case kTagUnbound:
      out += unbound;
      return;
    case kTagAtom:
      AppendAtom(out, payload);
      return;
    case kTagInt:
      out += std::to_string(static_cast<int32_t>(payload));
      return;
    case kTagString:
      out += HostStr(payload);
      return;
    default:
      out += "Illegal type: ";
      out += std::to_string(tag);
  }
}

// ---- lists ------------------------------------------------------------------------------

// Writes one list value: "[", the elements separated by commas, and "]". In the Lines
// layout, after a comma the line breaks once the list's characters on it and the
// variable's name pass the line width, and the next line starts under the first element.
class ListWriter {
 public:
  // nameLength: the variable's name, for the Lines layout.
  ListWriter(std::string& out, uint32_t nameLength, ValueLayout layout)
      : out_(out), nameLength_(nameLength), breaks_(layout == ValueLayout::Lines) {
    out_ += '[';
  }

  void Element(uint8_t tag, uint32_t payload) {
    scratch_.clear();
    AppendScalar(scratch_, tag, payload, "?");
    Element(scratch_);
  }

  void Element(std::string_view text) {
    if (count_ != 0) {
      out_ += ',';
      ++onLine_;
      if (breaks_ && onLine_ + nameLength_ > kListLineWidth) {
        out_ += kNewline;
        out_.append(nameLength_ + kListIndentBeyondName, ' ');
        onLine_ = 0;
      }
    }
    out_ += text;
    onLine_ += static_cast<uint32_t>(text.size());
    ++count_;
  }

  void End() { out_ += ']'; }

 private:
  std::string& out_;
  uint32_t nameLength_;
  bool breaks_;          // the Lines layout
  uint32_t onLine_ = 0;  // characters of this list on the current line
  uint32_t count_ = 0;   // elements written
  std::string scratch_;
};

// The items of a list constant up to its end item.
void WriteListItems(ListWriter& w, Addr list) {
  if (!list) return;
  for (ListItem item{list}; item.tag() != kTagListEnd; item = item.next())
    w.Element(item.tag(), item.payload());
}

// The list a list-pattern instance stands for: the head elements of each pattern, then its
// tail, which may continue the list with a list constant or with a further instance. The
// walk along the tails is a loop, bounded because a tail can lead back into the list.
void WriteInstance(ListWriter& w, Addr items, Addr base) {
  PatternItem item{items};
  for (uint32_t hops = TailBound(); hops; --hops) {
    for (; item.remaining() != 0; item = item.next()) {
      if (item.elemTag() == kElemAnon) {
        w.Element("_");
      } else if (item.elemTag() == kElemVar) {
        ValueCell cell = FollowToEnd({base + item.elemValue()});
        w.Element(cell.tag(), cell.payload());
      } else {
        w.Element(item.elemTag(), item.elemValue());
      }
    }
    if (item.elemTag() == kElemAnon) return w.Element("_");
    if (item.elemTag() == kTagList) return WriteListItems(w, item.elemValue());
    if (item.elemTag() != kElemVar) return w.Element("?");
    ValueCell cell = FollowToEnd({base + item.elemValue()});
    if (cell.tag() == kTagList) return WriteListItems(w, cell.payload());
    if (cell.tag() != kTagInstance) return w.Element("?");
    item = PatternItem{cell.payload()};
    base = cell.base();
  }
}

// ---- the text ---------------------------------------------------------------------------

// The value of a goal variable's cell; false when it has none.
bool AppendValue(std::string& out, VarEntry var, ValueCell cell, ValueLayout layout) {
  cell = FollowToEnd(cell);
  uint8_t tag = cell.tag();
  if (tag == kTagList || tag == kTagInstance) {
    ListWriter w(out, NameLength(var.name()), layout);
    if (tag == kTagList)
      WriteListItems(w, cell.payload());
    else
      WriteInstance(w, cell.payload(), cell.base());
    w.End();
    return true;
  }
  AppendScalar(out, tag, cell.payload(), "-- no value --");
  return tag != kTagUnbound;
}

// A time in tenths of a second: the minutes and ":" when there are any (the seconds then
// in two digits), the seconds, and with the processor clock "." and the tenths.
std::string TimeText(uint32_t tenths, bool processorClock) {
  std::string text;
  uint32_t minutes = tenths / 600, seconds = tenths / 10 % 60;
  if (minutes != 0) {
    text += std::to_string(minutes) + ':';
    if (seconds < 10) text += '0';
  }
  text += std::to_string(seconds);
  if (processorClock) text += '.' + std::to_string(tenths % 10);
  return text;
}

// The time line: only when the option is on and the run took at least one tick of its
// clock (a tenth of a second, or a whole second of the calendar clock).
void AppendTimes(std::string& out, uint32_t n, const SolutionTimes& times) {
  uint32_t tick = times.processorClock ? 1 : 10;
  if (!times.show || times.totalTenths < tick) return;
  out += kNewline;
  out += "  ** Elapsed time = " + TimeText(times.stepTenths, times.processorClock);
  if (n >= 2) out += "  Total = " + TimeText(times.totalTenths, times.processorClock);
  out += kNewline;
}

// ---- the map of alternatives --------------------------------------------------------------

constexpr uint32_t kMapWidth = 80;
// Deeper than any goal the parser admits; the cap keeps a damaged tree from exhausting
// the stack of the recursive drawing.
constexpr uint32_t kMaxMapDepth = 1024;

// True when no path below node is longer than depthLeft compounds.
bool WithinDepth(FormulaNode node, uint32_t depthLeft) {
  if (!node.isCompound()) return true;
  if (depthLeft == 0) return false;
  for (uint32_t i = 0; i < node.childCount(); ++i)
    if (!WithinDepth(node.child(i), depthLeft - 1)) return false;
  return true;
}

// The success mark of a node: a leaf's stamp, for a compound the largest mark below it
// (computed here rather than stored, so that drawing the map changes nothing).
uint32_t MarkOf(FormulaNode node) {
  if (!node.isCompound()) return node.Stamp();
  uint32_t mark = 0;
  for (uint32_t i = 0; i < node.childCount(); ++i) mark = std::max(mark, MarkOf(node.child(i)));
  return mark;
}

char ConnectiveSymbol(uint8_t conn) {
  switch (conn) {
    case kConnPlus:
      return '+';
    case kConnTimes:
      return '*';
    case kConnWith:
      return '&';
    default:
      return '?';
  }
}

// The rows of the map, in a buffer of its own. The children of the compounds at depth d
// stand in row 2d+1, the marks joining a compound to its children in row 2d+2; one
// next-column counter runs across all rows. A leaf shows "1", an alternative that did not
// carry its "+" node's latest success "0", a compound "o" with "|" below it.
class MapDrawing {
 public:
  void DrawChildren(FormulaNode node, uint32_t depth) {
    uint32_t childRow = 2 * depth + 1;
    uint32_t count = node.childCount();
    bool plus = node.conn() == kConnPlus;
    bool compoundChildren = false;
    uint32_t best = 0;
    std::vector<uint32_t> marks(plus ? count : 0);
    for (uint32_t i = 0; i < count; ++i) {
      compoundChildren |= node.child(i).isCompound();
      if (plus) best = std::max(best, marks[i] = MarkOf(node.child(i)));
    }
    for (uint32_t i = 0; i < count; ++i) {
      FormulaNode child = node.child(i);
      bool closed = true;  // written as "0" or "1"
      if (plus && best != 0 && marks[i] != best) {
        Put(childRow, next_++, '0');
      } else if (!child.isCompound()) {
        Put(childRow, next_++, '1');
      } else {
        closed = false;
        Put(childRow, next_, 'o');
        Put(childRow + 1, next_, '|');
        DrawChildren(child, depth + 1);
      }
      if (i + 1 == count) break;
      uint32_t column = Used(childRow) + (compoundChildren && closed ? 1 : 0);
      if (column < next_) column = (column + next_) / 2;
      Put(childRow, column, ConnectiveSymbol(node.conn()));
      next_ = std::max(next_, column + 1) + (compoundChildren ? 1 : 0);
    }
  }

  // CR LF, then the rows from the first to the last one drawn in, each as four blanks,
  // its characters and CR LF.
  std::string Text() const {
    std::string text(kNewline);
    size_t last = rows_.size();
    while (last > 0 && rows_[last - 1].used == 0) --last;
    for (size_t r = 1; r < last; ++r) {
      text += "    ";
      text.append(rows_[r].chars.data(), rows_[r].used);
      text += kNewline;
    }
    return text;
  }

 private:
  struct Row {
    std::array<char, kMapWidth> chars;
    uint32_t used = 0;  // one past the last character drawn
    Row() { chars.fill(' '); }
  };

  uint32_t Used(uint32_t row) const { return row < rows_.size() ? rows_[row].used : 0; }

  // A symbol beyond the row's width is dropped; the rest of the map is still drawn.
  void Put(uint32_t row, uint32_t column, char symbol) {
    if (column >= kMapWidth) return;
    if (row >= rows_.size()) rows_.resize(row + 1);
    rows_[row].chars[column] = symbol;
    rows_[row].used = std::max(rows_[row].used, column + 1);
  }

  std::vector<Row> rows_;
  uint32_t next_ = 0;
};

}  // namespace

std::string SolutionText(uint32_t n, bool choicesLeft, const SolutionTimes& times) {
  std::string out(kNewline);
  out += "    **** Solution ";
  if (n >= 2) out += std::to_string(n) + ' ';
  if (!choicesLeft) out += n <= 1 ? "(Only this) " : "(Last) ";
  out += "****";
  out += kNewline;
  out += kNewline;
  for (const GoalValue& value : GoalValues(ValueLayout::Lines)) {
    out += "  ";
    out += value.name;
    out += ": ";
    out += value.text;
    out += kNewline;
  }
  AppendTimes(out, n, times);
  return out;
}

std::vector<GoalValue> GoalValues(ValueLayout layout) {
  std::vector<GoalValue> values;
  if (!Program().goal) return values;
  GoalRecord goal{Program().goal};
  Addr cell = goal.varArea();  // the cells follow one another in table order
  for (uint32_t i = 0; cell && i < goal.varCount(); ++i) {
    GoalValue& value = values.emplace_back();
    value.name = NameText(goal.var(i).name());
    value.bound = AppendValue(value.text, goal.var(i), ValueCell{cell}, layout);
    cell += goal.var(i).cellSize();
  }
  return values;
}

std::vector<std::string> GoalVariableNames() {
  std::vector<std::string> names;
  if (!Program().goal) return names;
  GoalRecord goal{Program().goal};
  for (uint32_t i = 0; i < goal.varCount(); ++i) names.push_back(NameText(goal.var(i).name()));
  return names;
}

std::string MapText() {
  const ProgramStore& program = Program();
  if (!program.goal || !program.goalUsesPlus) return "";
  FormulaNode top = GoalRecord{program.goal}.body();
  if (!top.isCompound() || !WithinDepth(top, kMaxMapDepth)) return "";
  MapDrawing map;
  map.DrawChildren(top, 0);
  return map.Text();
}

}  // namespace vesk
