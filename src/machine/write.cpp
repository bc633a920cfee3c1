// The writer of write and message: arguments by their kind, values by their cell's tag,
// lists with one list counter shared by the list constants and patterns they continue in.
#include "machine/write.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "frontend/statement.h"
#include "machine/output.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

constexpr const char* kUnknownArgument = "Write - Unknown argument of predicate";
constexpr const char* kUnknownCell = "WriteVar - Unknown type of argument";

// Enough blanks for the widest format.
constexpr std::string_view kBlanks =
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                ";
static_assert(kBlanks.size() >= kMaxFormatWidth, "one blank per column of the widest format");

struct Format {
  uint32_t width = 0;  // 0: none
  uint8_t align = kAlignUnset;
};

Format FormatOf(ArgView a) {
  uint32_t f = a.aux2();
  if (!(f & kFormatPresent)) return {};
  return {f & 0xFF, static_cast<uint8_t>(f >> 8 & 0xFF)};
}

const char* AtomText(uint32_t atom) {
  Addr name = AtomName(atom);
  return name ? NameText(name) : "";
}

class Writer {
 public:
  Writer(MachineState& m, WriteSink sink)
      : m_(m),
        text_(sink == WriteSink::Written ? Output().written : Output().message),
        limit_(sink == WriteSink::Written ? kMaxWrittenText : kMaxMessageText),
        file_(sink == WriteSink::Written ? Output().file : nullptr),
        echo_(sink == WriteSink::Written ? Output().echo : nullptr) {}

  void Argument(ArgView a, Addr base, Addr patternBase);

 private:
  void Emit(std::string_view text) {
    if (text_.size() < limit_) text_.append(text);
    if (file_) std::fwrite(text.data(), 1, text.size(), file_);
    if (echo_) std::fwrite(text.data(), 1, text.size(), echo_);
  }
  // A line end: CR LF in the text, a line feed alone in the file.
  void LineEnd() {
    if (text_.size() < limit_) text_.append("\r\n");
    if (file_) std::fputc('\n', file_);
    if (echo_) std::fputc('\n', echo_);
  }
  // The missing blanks go before a right-aligned text, after any other.
  void Formatted(std::string_view text, Format f, bool right) {
    size_t pad = f.width > text.size() ? f.width - text.size() : 0;
    if (pad && right) Emit(kBlanks.substr(0, pad));
    Emit(text);
    if (pad && !right) Emit(kBlanks.substr(0, pad));
  }
  // Atoms, names and strings are right-aligned only when asked to be.
  void Name(const char* text, Format f) { Formatted(text, f, f.align == kAlignRight); }
  // Integers are right-aligned unless asked otherwise.
  void Integer(int32_t n, Format f) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    Formatted(std::string_view(digits, static_cast<size_t>(end - digits)), f,
              f.align != kAlignLeft);
  }
  // An element of a list: an atom or an integer; anything else writes nothing.
  void Element(uint8_t tag, uint32_t payload, Format f) {
    if (tag == kTagAtom) Name(AtomText(payload), f);
    if (tag == kTagInt) Integer(static_cast<int32_t>(payload), f);
  }
  // "[" before the first element of a list, "," before every later one, also when the
  // element continues a list begun by a pattern.
  void Separator() {
    Emit(count_ ? "," : "[");
    ++count_;
  }
  void Close() {
    if (count_) Emit("]");
    count_ = 0;
  }
  void ListConstant(Addr list, Format f);
  void Pattern(Addr items, Addr base, Format f, bool fromArgument);
  bool FollowTail(PatternItem tail, Addr& items, Addr& base, Format f);
  void Value(Addr cell, Format f);

  MachineState& m_;
  std::string& text_;
  size_t limit_;
  std::FILE* file_;
  std::FILE* echo_;
  uint32_t count_ = 0;  // elements written of the list being written
};

// The items of a list constant, closing the list; an empty one alone writes "[]".
void Writer::ListConstant(Addr list, Format f) {
  for (ListItem item{list}; !item.isEnd(); item = item.next()) {
    Separator();
    Element(item.tag(), item.payload(), f);
  }
  Emit(count_ ? "]" : "[]");
  count_ = 0;
}

// The list of a pattern's items with base. A pattern written as an argument skips its
// unbound and anonymous elements; an instance's walk ends at an anonymous one. The walk
// goes on through tails that hold further instances, at most maxWalk of them (a cyclic
// list ends there).
void Writer::Pattern(Addr items, Addr base, Format f, bool fromArgument) {
  bool skipping = fromArgument;
  PatternItem item{items};
  for (uint32_t hops = 0; hops < m_.maxWalk; ++hops) {
    for (; item.remaining() != 0; item = item.next()) {
      uint8_t tag = item.elemTag();
      if (tag == kElemAnon) {
        if (skipping) continue;
        Close();
        return;
      }
      if (tag != kElemVar) {
        Separator();
        Element(tag, item.elemValue(), f);
        continue;
      }
      Addr cell = Deref(base + item.elemValue());
      if (skipping && CellTag(cell) == kTagUnbound) continue;
      Separator();
      Element(CellTag(cell), CellValue(cell), f);
    }
    Addr next = 0;
    if (!FollowTail(item, next, base, f)) break;
    item = PatternItem{next};
    skipping = false;
  }
  Close();
}

// A pattern's tail: a list constant (given or in the tail's cell) is written and ends the
// list; true when the cell holds an instance, whose items and base the walk goes on with.
// An empty tail after no element written writes nothing, as a pattern with none bound.
bool Writer::FollowTail(PatternItem tail, Addr& items, Addr& base, Format f) {
  uint8_t tag = tail.elemTag();
  Addr list = 0;
  if (tag == kTagList) {
    list = tail.elemValue();
  } else if (tag == kElemVar) {
    Addr cell = Deref(base + tail.elemValue());
    if (CellTag(cell) == kTagInstance) {
      items = CellValue(cell);
      base = CellBase(cell);
      return true;
    }
    if (CellTag(cell) == kTagList) list = CellValue(cell);
  }
  if (list && (count_ || !ListItem{list}.isEnd())) ListConstant(list, f);
  return false;
}

// A bound cell's value.
void Writer::Value(Addr cell, Format f) {
  uint8_t tag = CellTag(cell);
  switch (tag) {
    case kTagAtom:
      Name(AtomText(CellValue(cell)), f);
      return;
    case kTagInt:
      Integer(static_cast<int32_t>(CellValue(cell)), f);
      return;
    case kTagList:
      ListConstant(CellValue(cell), f);
      return;
    case kTagString:
      Name(HostStr(CellValue(cell)), f);
      return;
    case kTagInstance:
      Pattern(CellValue(cell), CellBase(cell), f, false);
      return;
    default:
      FatalFailure(kUnknownCell, tag);
  }
}

bool IsWord(const char* text, const char* lower, const char* capital) {
  return std::string_view(text) == lower || std::string_view(text) == capital;
}

void Writer::Argument(ArgView a, Addr base, Addr patternBase) {
  Format f = FormatOf(a);
  switch (a.kind()) {
    case kKindString:
      Name(HostStr(a.value()), f);
      return;
    case kKindName: {
      const char* word = NameText(a.value());
      if (IsWord(word, "nl", "NL"))
        LineEnd();
      else if (IsWord(word, "source", "Source"))
        Name(HostStr(m_.ParsePos), f);
      else
        Name(word, f);
      return;
    }
    case kKindAtom:  // message takes atoms: written as their names
      Name(AtomText(a.value()), f);
      return;
    case kKindInt:
      Integer(static_cast<int32_t>(a.value()), f);
      return;
    case kKindList:
      ListConstant(a.value(), f);
      return;
    case kKindVar:
    case kKindSingleVar:
    case kKindListVar: {
      Addr cell = Deref(base + a.value());
      if (CellTag(cell) != kTagUnbound) Value(cell, f);
      return;
    }
    case kKindPattern:
      Pattern(a.value(), patternBase, f, true);
      return;
    default:
      FatalFailure(kUnknownArgument, a.kind());
  }
}

}  // namespace

void WriteArguments(MachineState& m, FormulaNode node, Addr base, Addr patternBase,
                    WriteSink sink) {
  Writer writer(m, sink);
  for (uint32_t i = 0; i < node.argc(); ++i) writer.Argument(node.arg(i), base, patternBase);
}

}  // namespace vesk
