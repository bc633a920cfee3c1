// The term and value printer: turns compiled records and run-time cells back into text.
// The listing, the warnings and the trace all print through it, so every format of a
// head, argument, value, list, pattern, expression and regular expression lives here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "model/records.h"

namespace vesk {

// Print flags chosen by the caller. Only kPrintValues, kPrintFactCells, kPrintDynamicFact,
// kPrintGoalCells and kPrintDeclared change the output; the others only tell what is printed.
enum PrintFlag : uint32_t {
  kPrintFactCells = 0x1,     // a fact's head: places are cell addresses (unless dynamic)
  kPrintRuleHead = 0x2,      // a rule's head or body
  kPrintRelationBody = 0x4,  // a relation's body
  kPrintGoalCells = 0x8,     // the goal: places are cell addresses
  kPrintValues = 0x10,       // variables with their current values
  kPrintDynamicFact = 0x20,  // with kPrintFactCells: a dynamic fact, whose places are offsets
  kPrintDeclared = 0x100,    // array dimensions and init-lists in their declared form
  kPrintRuleBody = 0x400,    // a rule body in the listing
};

// Characters appended since the last line break, shared by every text being built (the
// trace reads it to break long lines). Indent(n) adds only n.
uint32_t& PrintColumn();

// The printer: appends to one output text and keeps the little it needs to name and
// evaluate variables (their table, the frame their places are relative to, the flags).
class Printer {
 public:
  explicit Printer(std::string& out, uint32_t flags = 0, Addr frame = 0)
      : out_(out), flags_(flags), frame_(frame) {}

  std::string& out() { return out_; }
  uint32_t flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  Addr frame() const { return frame_; }
  void SetFrame(Addr frame) { frame_ = frame; }
  // The variable table whose names PrintVar shows (count entries of 6 bytes).
  void UseVars(Addr vars, uint32_t count) {
    vars_ = vars;
    varCount_ = count;
  }
  Addr vars() const { return vars_; }
  uint32_t varCount() const { return varCount_; }

  // ---- plain text (the column grows by what is appended) --------------------------------
  void Text(std::string_view text);
  void Char(char c);
  void Decimal(int32_t n);
  void Unsigned(uint32_t n);
  void Hex(uint32_t n);  // lower-case hexadecimal
  // CR LF; the column becomes 0.
  void Newline();
  // n blanks and two more; the column grows by n only.
  void Indent(uint32_t n);

  // ---- terms ------------------------------------------------------------------------------
  // A definition's head: "L " first when linMark is set and def is a Lin fact or rule,
  // then the name as stored and the arguments in parentheses. Names come from def's own
  // variable table (the printer's table is restored afterwards).
  void PrintHead(PredDef def, bool linMark);
  // A call's or built-in's head, its variables named from the printer's table.
  void PrintHead(FormulaNode call);
  // One argument by its kind; ends in FatalFailure "StreamArg" for an unknown kind.
  void PrintArg(ArgView arg);
  // A value by its tag: "?" unbound, the atom, the integer, else "Unknown type " + hex tag.
  void PrintValue(uint8_t tag, uint32_t payload);
  // A list constant after count elements already printed ("[" first only when count is 0);
  // while running, the third element overall becomes ".." and ends the list.
  void PrintList(Addr list, uint32_t count);
  // Variable n of the printer's table. With a cell and a frame (both non-zero) its value
  // follows in braces, and with the DS option while running the chain of cell addresses
  // precedes the name. Ends in FatalFailure for a number outside the table.
  void PrintVar(uint32_t n, Addr cell);
  // A list-pattern argument or operand: "[" head elements "|" tail "]".
  void PrintPattern(Addr pattern);
  // The list a list-pattern instance stands for: items of a pattern, places relative to base.
  void PrintInstance(Addr items, Addr base);
  // An atom, bare or between apostrophes by the quoting rule.
  void PrintAtom(uint32_t atom);
  // A name text printed as an atom name.
  void PrintAtomText(const char* name);
  // Expression code, parenthesising sub-expressions whose precedence is below prec. Ends in
  // FatalFailure "CodeOper - Illegal operation" / "CodeOperQ - Illegal operand".
  void PrintExpr(ExprOpView expr, uint32_t prec);
  void PrintOperand(OperandView operand, uint32_t prec);
  // An assignment node: its target variable, "=" and its expression.
  void PrintAssignment(FormulaNode n);
  // A condition node: "true" or "false" for a constant condition, else its expression.
  void PrintCondition(FormulaNode n);
  // A compiled regular expression: its alternatives separated by "|". Ends in FatalFailure
  // "CodeRegular - Illegal regular expression" for an unknown element.
  void PrintRegex(Addr firstAlt);
  // The excerpt of a text: "'", at most 8 characters after the leading characters of code
  // 32 or below, "..." when more follow or a control character stops it, "'".
  void PrintExcerpt(const char* text);

  // The cell of a variable at place under the flags: 0 without kPrintValues; the place
  // itself for goal cells and static facts; else the frame plus the place.
  Addr CellOf(uint32_t place) const;

 private:
  // n in the base (lower-case digits above 9).
  template <class Int>
  void Number(Int n, int base);
  void PrintHeadParts(Addr name, uint32_t argc, Addr args);
  void PrintListItems(Addr list, uint32_t count);
  void PrintDeclaredForm(ArgView arg);
  void PrintDeclaredValues(const uint8_t* firstTag, uint32_t firstPayload, Addr run);
  void PrintCellValue(Addr cell);
  void PrintCellChain(Addr cell);
  void PrintPatternElement(uint8_t tag, uint32_t value, uint8_t var, bool isTail);
  void PrintRegexSequence(Addr elements);
  void PrintRepetition(uint32_t min, uint32_t max);

  std::string& out_;
  uint32_t flags_;
  Addr frame_;
  Addr vars_ = 0;
  uint32_t varCount_ = 0;
};

// True when n is a condition whose expression was folded to the integer 1 or 0.
bool IsConstantCondition(FormulaNode n);
// True when an atom's name prints without apostrophes.
bool IsBareAtomName(const char* name);
// The cell a chain of references ends in (at most a few steps; a longer chain ends where
// the bound stops it).
Addr FollowReferences(Addr cell);

}  // namespace vesk
