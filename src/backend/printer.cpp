/*
 * Turns compiled terms and live cells into readable text by walking their records recursively.
 * Heads, arguments, expressions and assignments dispatch on a kind, tag or operation and end in
 * the small text methods, which append to the caller's string and keep one column count shared by
 * all printers. A variable goes through CellOf, which turns its place into a cell address, and
 * then PrintVar, which adds the name and, if wanted, the value. The variable table must be set
 * with UseVars before a call, an expression or a lone argument that mentions variables is printed;
 * a definition's head brings its own. In the running phase lists are cut after two elements.
 */
#include "backend/printer.h"

#include <charconv>

#include "backend/back_end.h"
#include "model/chars.h"
#include "model/options.h"
#include "model/phase.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

// An alias of back-end state, not a member, so the count carries on when several Printer objects
// write parts of the same line.
uint32_t& gColumn = gBackEnd.printColumn;

// A reference chain is at most one step long in a sound machine; the bound only keeps a
// corrupted chain from hanging the printer.
constexpr int kMaxReferenceSteps = 16;
// Addresses the DS chain shows at most, the first cell included.
constexpr int kMaxChainAddresses = 10;
// Instances a printed list may run through; only a cyclic structure reaches it.
constexpr uint32_t kMaxInstanceHops = 100000;
// Values a declared form shows before "..".
constexpr uint32_t kMaxDeclaredValues = 4;

// Decides two things below: whether lists are cut short and whether the DS option shows address
// chains.
bool Running() { return CurrentPhase() == 'R'; }

// The symbol that compares a chain's next address with the current one.
const char* Direction(Addr to, Addr from, bool doubled) {
  // The sign shows how the addresses compare: going from 200 to 100 gives ">", from 100 to 200
  // "<", and a cell that leads to itself "!". The doubled form marks the step to an instance's
  // base instead of a reference.
  if (to < from) return doubled ? ">>" : ">";
  if (to > from) return doubled ? "<<" : "<";
  return doubled ? "!!" : "!";
}

}  // namespace

uint32_t& PrintColumn() { return gColumn; }

bool IsConstantCondition(FormulaNode n) {
  // The tag test comes first because condExpr is meaningful only for a condition node.
  return n.tag() == kNodeCondition && n.condExpr().op() == kOpPlain &&
         n.condExpr().left().tag() == kOpdInt;
}

// The first character must be lower case, the others letters, digits or apostrophes. So aB2' stays
// bare, while a name with a blank in it gets quoted.
bool IsBareAtomName(const char* name) {
  auto p = reinterpret_cast<const unsigned char*>(name);
  if (!IsLower(p[0])) return false;
  for (++p; *p; ++p)
    if (!IsLetter(*p) && !IsDigit(*p) && *p != '\'') return false;
  return true;
}

Addr FollowReferences(Addr cell) {
  // When the bound ends the loop, the cell returned is still a reference, so a caller that needs a
  // final value must test the tag again, as PrintCellValue does.
  for (int i = 0; i < kMaxReferenceSteps && (ValueCell{cell}.tag() & kTagRef); ++i)
    cell = ValueCell{cell}.payload();
  return cell;
}

// ---- plain text ---------------------------------------------------------------------------

void Printer::Text(std::string_view text) {
  out_.append(text);
  // Counts bytes and does not look for line breaks in the text; a break has to go through Newline
  // for the column to restart.
  gColumn += static_cast<uint32_t>(text.size());
}

void Printer::Char(char c) {
  out_.push_back(c);
  ++gColumn;
}

template <class Int>
void Printer::Number(Int n, int base) {
  // Sixteen characters hold the longest result, the eleven of -2147483648, so the conversion
  // cannot run out of room and its error code is not examined. No terminator is written, hence the
  // view with an explicit length.
  char buf[16];
  char* end = std::to_chars(buf, buf + sizeof buf, n, base).ptr;
  Text(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void Printer::Decimal(int32_t n) { Number(n, 10); }

void Printer::Unsigned(uint32_t n) { Number(n, 10); }

void Printer::Hex(uint32_t n) { Number(n, 16); }

void Printer::Newline() {
  // Appended directly, since the two characters belong to no column.
  out_.append("\r\n");
  gColumn = 0;
}

void Printer::Indent(uint32_t n) {
  out_.append(n + 2, ' ');
  gColumn += n;
}

// ---- heads and arguments --------------------------------------------------------------

void Printer::PrintHead(PredDef def, bool linMark) {
  if (linMark && def.lin() != 0 && !def.isRelation()) Text("L ");
  Addr savedVars = vars_;
  uint32_t savedCount = varCount_;
  // PrintVar checks variable numbers against the current table, so the definition's own table has
  // to be in place before its arguments are printed. Restoring the old one lets a caller print a
  // head in the middle of another rule's text.
  UseVars(def.vars(), def.varCount());
  PrintHeadParts(def.name(), def.argc(), def.args());
  UseVars(savedVars, savedCount);
}

void Printer::PrintHead(FormulaNode call) { PrintHeadParts(call.name(), call.argc(), call.args()); }

void Printer::PrintHeadParts(Addr name, uint32_t argc, Addr args) {
  // A zero name leaves just the arguments, and a head without arguments gets no empty parentheses.
  if (name) Text(NameText(name));
  if (argc == 0) return;
  Char('(');
  for (uint32_t i = 0; i < argc; ++i) {
    if (i) Char(',');
    PrintArg(ArgView{args}.at(i));
  }
  Char(')');
}

Addr Printer::CellOf(uint32_t place) const {
  if (!(flags_ & kPrintValues)) return 0;
  // The dynamic flag cancels only the fact flag, not the goal flag. With frame 1000, place 10
  // becomes cell 1010 for a rule, but stays 10 for the goal or a static fact. PrintVar still wants
  // a non-zero frame before it shows a value, even where the frame is not added here.
  bool placeIsCell =
      (flags_ & kPrintGoalCells) || ((flags_ & kPrintFactCells) && !(flags_ & kPrintDynamicFact));
  return placeIsCell ? place : frame_ + place;
}

void Printer::PrintArg(ArgView arg) {
  switch (arg.kind()) {
    case 0:
      Char('?');
      return;
    case kKindString:
      Char('\'');
      Text(HostStr(arg.value()));
      Char('\'');
      return;
    case kKindSource:
      PrintExcerpt(HostStr(arg.value()));
      return;
    case kKindName:
      PrintAtomText(NameText(arg.value()));
      return;
    case kKindAtom:
    case kKindInt:
      // A plain atom or integer argument may also carry an init-list, which replaces the single
      // value when the declared form is asked for.
      if ((flags_ & kPrintDeclared) && arg.arraySub() == kSubInitList)
        PrintDeclaredForm(arg);
      else if (arg.kind() == kKindAtom)
        PrintAtom(arg.value());
      else
        Decimal(static_cast<int32_t>(arg.value()));
      return;
    case kKindList:
      PrintList(arg.value(), 0);
      return;
    case kKindArray:
      if (flags_ & kPrintDeclared)
        PrintDeclaredForm(arg);
      else
        PrintValue(arg.tag(), arg.value());
      return;
    case kKindVar:
    case kKindSingleVar:
    case kKindListVar:
      // An argument holds both the variable's number, which finds its name, and its place, which
      // finds its cell.
      PrintVar(arg.varNumber(), CellOf(arg.value()));
      return;
    case kKindPattern:
      PrintPattern(arg.value());
      return;
    case kKindAnon:
      Char('_');
      return;
    case kKindExpr:
      PrintExpr(ExprOpView{arg.value()}, 0);
      return;
    default:
      FatalFailure("StreamArg", arg.kind());
  }
}

// An interval prints low;high; an enumeration ";" and its values from the fact's own
// element on (for the first fact of a declaration, the enumeration from its first
// element); an init-list its colons and its values.
void Printer::PrintDeclaredForm(ArgView arg) {
  switch (arg.arraySub()) {
    case kSubInterval:
      Decimal(static_cast<int32_t>(arg.aux()));
      Char(';');
      Decimal(static_cast<int32_t>(arg.aux2()));
      return;
    case kSubEnum: {
      Char(';');
      // A local copy, because PrintDeclaredValues takes the tag by pointer so that null can mean
      // "no first value". The pointer is used only during that call.
      uint8_t own = arg.tag();
      PrintDeclaredValues(&own, arg.value(), arg.aux());
      return;
    }
    case kSubInitList:
      // One colon more than aux2, so 2 gives ":::"; the second test stops at 256 colons whatever
      // the record holds.
      for (uint32_t i = 0; i <= arg.aux2() && i < 256; ++i) Char(':');
      PrintDeclaredValues(nullptr, 0, arg.aux());
      return;
    default:
      PrintValue(arg.tag(), arg.value());
  }
}

// "[" values "]": an optional first value, then the values of an element run; after four
// values a fifth one shows as "..".
void Printer::PrintDeclaredValues(const uint8_t* firstTag, uint32_t firstPayload, Addr run) {
  Char('[');
  uint32_t shown = 0;
  // Returns false once nothing more may be added, which ends the loop below. The comma is written
  // before the limit is tested, so six values give [1,2,3,4,..] while exactly four give [1,2,3,4].
  auto add = [&](uint8_t tag, uint32_t payload) {
    if (shown) Char(',');
    if (shown == kMaxDeclaredValues) {
      Text("..");
      return false;
    }
    PrintValue(tag, payload);
    ++shown;
    return true;
  };
  bool more = firstTag ? add(*firstTag, firstPayload) : true;
  // A zero run adds nothing; with no first value either, the result is "[]".
  if (run)
    for (EnumItem item{run}; more && !item.isEnd(); item = item.next())
      more = add(item.tag(), item.payload());
  Char(']');
}

void Printer::PrintExcerpt(const char* text) {
  // Unsigned characters keep codes above 127 from turning negative and being skipped or stopped at
  // as control characters.
  auto p = reinterpret_cast<const unsigned char*>(text);
  while (*p && *p <= ' ') ++p;
  Char('\'');
  for (int n = 0; n < 8 && *p >= ' '; ++n, ++p) Char(static_cast<char>(*p));
  // The loop ends at the eighth character, at a control character or at the end of the text, and
  // only the last leaves *p zero. For "  counter := 1" the blanks are skipped, "counter " fills
  // the eight places and the dots follow.
  if (*p) Text("...");
  Char('\'');
}

// ---- values and lists -----------------------------------------------------------------

void Printer::PrintAtom(uint32_t atom) {
  Addr name = AtomName(atom);
  // An atom without a stored name shows as "?", just like an unbound value.
  if (!name) {
    Char('?');
    return;
  }
  PrintAtomText(NameText(name));
}

void Printer::PrintAtomText(const char* name) {
  if (IsBareAtomName(name)) {
    Text(name);
    return;
  }
  Char('\'');
  Text(name);
  Char('\'');
}

// Knows only unbound, atom and integer. Lists and instances need their own printers, so a caller
// that may meet them has to branch on the tag first, or they end in the default text.
void Printer::PrintValue(uint8_t tag, uint32_t payload) {
  switch (tag) {
    case kTagUnbound:
      Char('?');
      return;
    case kTagAtom:
      PrintAtom(payload);
      return;
    case kTagInt:
      Decimal(static_cast<int32_t>(payload));
      return;
    default:
      Text("Unknown type ");
      Hex(tag);
  }
}

void Printer::PrintList(Addr list, uint32_t count) {
  if (count == 0) Char('[');
  PrintListItems(list, count);
}

// The items of a list after count elements already printed, then "]".
void Printer::PrintListItems(Addr list, uint32_t count) {
  // Kept apart from PrintList so that PrintInstance can continue its own open bracket with a list
  // tail. The count passed in covers elements printed before: after two of them, the first item
  // here already becomes "..".
  bool running = Running();
  // A zero address is an empty list and leaves only the closing bracket.
  if (list)
    for (ListItem item{list}; !item.isEnd(); item = item.next()) {
      if (count) Char(',');
      if (running && count >= 2) {
        Text("..");
        break;
      }
      PrintValue(item.tag(), item.payload());
      ++count;
    }
  Char(']');
}

// ---- variables --------------------------------------------------------------------------

void Printer::PrintVar(uint32_t n, Addr cell) {
  // A printer that was never given a table fails here for every variable, whatever its number.
  if (n >= varCount_ || !vars_) FatalFailure("PrintVar - Illegal variable", n);
  bool withValue = cell != 0 && frame_ != 0;
  // The chain starts at the variable's own cell, before references are followed, so the output
  // reads like (1a4>120)X{5}: cell 1a4 refers to the lower cell 120, which holds 5.
  if (withValue && CurrentOptions().ds && Running()) PrintCellChain(cell);
  Text(NameText(VarEntry{vars_}.at(n).name()));
  if (withValue) PrintCellValue(cell);
}

// "(" the cell's address, then each reference's target marked by its direction, and the
// base of an instance reached, ")".
void Printer::PrintCellChain(Addr cell) {
  Char('(');
  Hex(cell);
  // Counting starts at 1 for the address already written, so at most nine references are followed.
  // This also ends a cyclic chain.
  for (int shown = 1; shown < kMaxChainAddresses && ValueCell{cell}.tag() == kTagRef; ++shown) {
    Addr target = ValueCell{cell}.payload();
    Text(Direction(target, cell, false));
    Hex(target);
    cell = target;
  }
  // The base comes on top of the ten addresses, as it is not a further link of the chain.
  if (ValueCell{cell}.tag() == kTagInstance) {
    Addr base = ValueCell{cell}.base();
    Text(Direction(base, cell, true));
    Hex(base);
  }
  Char(')');
}

// "{" value "}" of the cell the references lead to, nothing when it is unbound.
void Printer::PrintCellValue(Addr at) {
  ValueCell cell{FollowReferences(at)};
  uint8_t tag = cell.tag();
  // The reference test catches a chain that FollowReferences gave up on; its payload is an
  // address, not a value.
  if (tag == kTagUnbound || (tag & kTagRef)) return;
  Char('{');
  if (tag == kTagList)
    PrintList(cell.payload(), 0);
  else if (tag == kTagInstance)
    PrintInstance(cell.payload(), cell.base());
  else
    PrintValue(tag, cell.payload());
  Char('}');
}

// ---- list patterns and their instances --------------------------------------------------

void Printer::PrintPattern(Addr pattern) {
  Char('[');
  // Declared outside the loop because the item at which remaining() reaches 0 is the tail, printed
  // after the bar. Two heads and a tail give [1,X|T], and no heads give [|T].
  PatternItem item{pattern};
  for (bool first = true; item.remaining() != 0; item = item.next(), first = false) {
    if (!first) Char(',');
    PrintPatternElement(item.elemTag(), item.elemValue(), item.elemVar(), false);
  }
  Char('|');
  PrintPatternElement(item.elemTag(), item.elemValue(), item.elemVar(), true);
  Char(']');
}

void Printer::PrintPatternElement(uint8_t tag, uint32_t value, uint8_t var, bool isTail) {
  if (tag == kElemVar) {
    // A pattern's places are offsets into the area its instance refers to.
    PrintVar(var, (flags_ & kPrintValues) ? frame_ + value : 0);
  } else if (tag == kElemAnon) {
    Char('_');
  } else if (isTail && tag == kTagList) {
    // A constant tail keeps its own brackets, as in [1|[2,3]], which shows the pattern as it is
    // stored. PrintInstance instead merges such a tail into one list.
    PrintList(value, 0);
  } else {
    PrintValue(tag, value);
  }
}

void Printer::PrintInstance(Addr items, Addr base) {
  Char('[');
  bool running = Running();
  uint32_t count = 0;
  PatternItem item{items};
  // Each round handles one pattern of the chain: its head elements, then its tail, which either
  // ends the list or leads to the next pattern. The hop count is needed besides the element limit,
  // since that limit applies only while running and a pattern without heads adds no elements.
  for (uint32_t hops = 0;; ++hops) {
    if (hops == kMaxInstanceHops) {
      Text(",..");
      break;
    }
    for (; item.remaining() != 0; item = item.next()) {
      if (count) Char(',');
      // The closing bracket is part of this text, so the method returns instead of reaching the
      // final one.
      if (running && count == 2) {
        Text("..]");
        return;
      }
      if (item.elemTag() == kElemVar) {
        // An element's place is an offset into the frame of the pattern it belongs to, hence the
        // current base and not frame_.
        ValueCell cell{FollowReferences(base + item.elemValue())};
        PrintValue(cell.tag(), cell.payload());
      } else if (item.elemTag() == kElemAnon) {
        Char('_');
      } else {
        PrintValue(item.elemTag(), item.elemValue());
      }
      ++count;
    }
    // The loop above stopped on the item with nothing remaining, which is the tail.
    uint8_t tailTag = item.elemTag();
    if (tailTag == kElemAnon) {
      Char('_');
      break;
    }
    if (tailTag == kTagList) {
      // PrintListItems writes the "]" itself, so falling through to the end would close the list
      // twice. With [1|T] and T bound to [2,3], the result is [1,2,3], or [1,2,..] while running.
      PrintListItems(item.elemValue(), count);
      return;
    }
    if (tailTag == kElemVar) {
      ValueCell cell{FollowReferences(base + item.elemValue())};
      if (cell.tag() == kTagList) {
        PrintListItems(cell.payload(), count);
        return;
      }
      if (cell.tag() == kTagInstance) {
        // Items and base must change together, as the places in the new pattern count from the new
        // frame. The element count is kept, so commas and the running limit span the whole chain.
        item = PatternItem{cell.payload()};
        base = cell.base();
        continue;
      }
    }
    // Reached when the tail has no known continuation, such as a variable still unbound.
    Text(",?");
    break;
  }
  Char(']');
}

// ---- expressions ----------------------------------------------------------------------

void Printer::PrintExpr(ExprOpView expr, uint32_t prec) {
  uint8_t op = expr.op();
  OperandView left = expr.left();
  switch (op) {
    // A plain copy of an atom, list, variable or pattern carries the operand's tag as op.
    case kOpPlain:
    case kOpdAtom:
    case kOpdList:
    case kOpdVar:
    case kOpdPattern:
      PrintOperand(left, prec);
      return;
    case kOpNeg:
    case kOpNot:
      Text(OperationText(op));
      // The operand gets the operator's own precedence, so a looser expression under a sign or
      // negation is put in parentheses.
      PrintOperand(left, expr.prec());
      return;
    default:
      break;
  }
  // Anything that is neither handled above nor binary gets a null text and so ends in the failure
  // below.
  const char* text = IsBinaryOp(op) ? OperationText(op) : nullptr;
  if (!text) FatalFailure("CodeOper - Illegal operation", op);
  PrintOperand(left, expr.prec());
  Text(text);
  PrintOperand(expr.right(), expr.prec());
}

void Printer::PrintOperand(OperandView operand, uint32_t prec) {
  switch (operand.tag()) {
    case kOpdSub: {
      ExprOpView sub{operand.value()};
      // Only a strictly lower precedence needs parentheses: a sum of precedence 1 inside a product
      // of 2 gets them, equal levels do not. The decision is made here, so the inner call starts
      // again from 0.
      bool parenthesised = sub.prec() < prec;
      if (parenthesised) Char('(');
      PrintExpr(sub, 0);
      if (parenthesised) Char(')');
      return;
    }
    case kOpdAtom:
      PrintAtom(operand.value());
      return;
    case kOpdInt:
      Decimal(static_cast<int32_t>(operand.value()));
      return;
    case kOpdList:
      PrintList(operand.value(), 0);
      return;
    case kOpdVar:
      PrintVar(operand.var(), CellOf(operand.value()));
      return;
    case kOpdAt:
      Char('@');
      return;
    case kOpdPattern:
      PrintPattern(operand.value());
      return;
    default:
      FatalFailure("CodeOperQ - Illegal operand", operand.tag());
  }
}

void Printer::PrintAssignment(FormulaNode n) {
  // The target goes through PrintVar like any other variable, so with values on, a bound target
  // shows its value before the equals sign.
  PrintVar(n.targetVar(), CellOf(n.target()));
  Char('=');
  PrintExpr(n.assignExpr(), 0);
}

void Printer::PrintCondition(FormulaNode n) {
  // Without this test a folded condition would print as a bare integer.
  if (IsConstantCondition(n))
    Text(n.condExpr().left().value() ? "true" : "false");
  else
    PrintExpr(n.condExpr(), 0);
}

// ---- regular expressions --------------------------------------------------------------

void Printer::PrintRegex(Addr firstAlt) {
  // The alternatives form a chain ended by a zero address, so a zero start prints nothing.
  // Comparing with the first address puts a bar before each later alternative only.
  for (RegexAlt alt{firstAlt}; alt.a; alt = RegexAlt{alt.nextAlt()}) {
    if (alt.a != firstAlt) Char('|');
    PrintRegexSequence(alt.elements());
  }
}

void Printer::PrintRegexSequence(Addr elements) {
  // An alternative without elements has address zero and must not be read as an element; it leaves
  // an empty place beside the bar.
  if (!elements) return;
  for (RegexElem e{elements}; e.type() != kReEnd; e = e.next()) {
    switch (e.type()) {
      case kReChar:
        Char(static_cast<char>(e.value()));
        PrintRepetition(e.min(), e.max());
        break;
      case kReList:
        Char('[');
        if (e.negated()) Char('^');
        for (RegexItem item{e.value()}; item.kind() != kReItemEnd; item = item.next()) {
          if (item.kind() == kReItemChar) {
            Char(static_cast<char>(item.from()));
          } else if (item.kind() == kReItemRange) {
            Char(static_cast<char>(item.from()));
            Char('-');
            Char(static_cast<char>(item.to()));
          } else {
            FatalFailure("CodeRegular - Illegal regular expression", item.kind());
          }
        }
        Char(']');
        PrintRepetition(e.min(), e.max());
        break;
      case kReGroup:
        Char('(');
        // A group's value is the first alternative of a nested expression, so the recursion goes
        // as deep as the groups are nested.
        PrintRegex(e.value());
        Char(')');
        break;
      default:
        FatalFailure("CodeRegular - Illegal regular expression", e.type());
    }
  }
}

void Printer::PrintRepetition(uint32_t min, uint32_t max) {
  // An element matched exactly once is the plain case and gets no suffix. Other bounds without a
  // short form print as numbers: 3 and 3 give {3}, 2 and 5 give {2,5}.
  if (min == 1 && max == 1) return;
  if (min == 1 && max == kReUnbounded) return Text("{+}");
  if (min == 0 && max == 1) return Text("{?}");
  if (min == 0 && max == kReUnbounded) return Text("{*}");
  Char('{');
  Unsigned(min);
  if (max != min) {
    Char(',');
    Unsigned(max);
  }
  Char('}');
}

}  // namespace vesk
