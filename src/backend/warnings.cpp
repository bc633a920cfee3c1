// The warnings text: facts whose init-lists do not fit their arrays, constant conditions,
// calls that no definition can match and variables seen only once, each section shown
// only when its counter is not 0.
#include "backend/warnings.h"

#include "backend/listing.h"
#include "model/options.h"
#include "model/program.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// What an outline looks for; the parts of a body that hold none of it show as "..".
enum class Mode { ConstantConditions, UnresolvedCalls, OddVariables };

bool SeenOnce(Addr vars, uint32_t count, uint32_t n) {
  return n < count && (VarEntry{vars}.at(n).usage() & kUsageSeenOnce);
}

// Finds the uses of once-seen variables of one table in a body.
class OddUseFinder {
 public:
  OddUseFinder(Addr vars, uint32_t count) : vars_(vars), count_(count) {}

  bool InNode(FormulaNode n) const {
    if (n.tag() == kNodeAssign) return Odd(n.targetVar()) || InExpr(n.assignExpr());
    if (n.tag() == kNodeCondition) return InExpr(n.condExpr());
    if (n.tag() == kNodeCall || IsBuiltinTag(n.tag())) {
      for (uint32_t i = 0; i < n.argc(); ++i)
        if (InArg(n.arg(i))) return true;
    }
    return false;
  }

 private:
  bool Odd(uint32_t n) const { return SeenOnce(vars_, count_, n); }

  bool InPattern(Addr pattern) const {
    for (PatternItem item{pattern};; item = item.next()) {
      if (item.elemTag() == kElemVar && Odd(item.elemVar())) return true;
      if (item.remaining() == 0) return false;
    }
  }

  bool InArg(ArgView arg) const {
    switch (arg.kind()) {
      case kKindVar:
      case kKindSingleVar:
      case kKindListVar:
        return Odd(arg.varNumber());
      case kKindPattern:
        return InPattern(arg.value());
      case kKindExpr:
        return InExpr(ExprOpView{arg.value()});
      default:
        return false;
    }
  }

  bool InOperand(OperandView x) const {
    if (x.tag() == kOpdSub) return InExpr(ExprOpView{x.value()});
    if (x.tag() == kOpdVar) return Odd(x.var());
    if (x.tag() == kOpdPattern) return InPattern(x.value());
    return false;
  }

  // A plain copy's op is its operand's tag, so the left operand covers it as well.
  bool InExpr(ExprOpView e) const {
    return InOperand(e.left()) || (IsBinaryOp(e.op()) && InOperand(e.right()));
  }

  Addr vars_;
  uint32_t count_;
};

// Prints bodies in outline: what the mode looks for in full, the rest as "..".
class Outliner {
 public:
  Outliner(Printer& p, Mode mode) : p_(p), mode_(mode), odd_(p.vars(), p.varCount()) {}

  // True when the node or a node below it holds what the mode looks for.
  bool Holds(FormulaNode n) const {
    if (n.isCompound()) {
      for (uint32_t i = 0; i < n.childCount(); ++i)
        if (Holds(n.child(i))) return true;
      return false;
    }
    switch (mode_) {
      case Mode::ConstantConditions:
        return IsConstantCondition(n);
      case Mode::UnresolvedCalls:
        return IsUnresolvedCall(n);
      case Mode::OddVariables:
        return odd_.InNode(n);
    }
    return false;
  }

  // The outline of n; parent is its enclosing compound (0 for the top node).
  void Outline(FormulaNode n, Addr parent) {
    if (!Holds(n)) {
      p_.Text("..");
      return;
    }
    uint8_t tag = n.tag();
    if (tag == kNodeCompound) return Compound(n, parent);
    if (tag == kNodeAssign)
      p_.PrintAssignment(n);
    else if (tag == kNodeCondition)
      p_.PrintCondition(n);
    else if (tag == kNodeCall || IsBuiltinTag(tag))
      p_.PrintHead(n);
  }

 private:
  void Compound(FormulaNode n, Addr parent) {
    bool parenthesised = parent && FormulaNode{parent}.conn() >= n.conn();
    if (parenthesised) p_.Text("( ");
    const char* symbol = ConnectiveSymbol(n.conn());
    for (uint32_t i = 0; i < n.childCount(); ++i) {
      if (i) {
        p_.Char(' ');
        p_.Text(symbol);
        p_.Char(' ');
      }
      Outline(n.child(i), n.a);
    }
    if (parenthesised) p_.Text(" )");
  }

  Printer& p_;
  Mode mode_;
  OddUseFinder odd_;
};

bool HasOddVariable(PredDef def) {
  for (uint32_t i = 0; i < def.varCount(); ++i)
    if (SeenOnce(def.vars(), def.varCount(), i)) return true;
  return false;
}

// CR LF, the rule's head, " :- " and its body outlined in the mode, CR LF.
void RuleLine(Printer& p, RuleDef rule, Mode mode) {
  p.Newline();
  p.Indent(0);
  p.SetFlags(kPrintRuleHead);
  p.PrintHead(rule, false);
  p.Text(" :- ");
  p.UseVars(rule.vars(), rule.varCount());
  Outliner(p, mode).Outline(rule.body(), 0);
  p.Newline();
}

void OddVariablesLine(Printer& p, PredDef def) {
  p.Indent(0);
  p.Text("Odd variable(s): ");
  bool first = true;
  for (uint32_t i = 0; i < def.varCount(); ++i) {
    if (!SeenOnce(def.vars(), def.varCount(), i)) continue;
    if (!first) p.Char(',');
    first = false;
    p.Text(NameText(def.var(i).name()));
  }
  p.Newline();
}

// The product of the sizes of the consecutive array arguments from position first on.
uint32_t ArraySpan(FactDef fact, uint32_t first) {
  uint64_t product = 1;
  for (uint32_t i = first; i < fact.argc() && fact.arg(i).kind() == kKindArray; ++i)
    product *= fact.arg(i).size();
  return static_cast<uint32_t>(product);
}

// The init-lists of the first fact of an array declaration that do not fit their arrays.
void CheckArrayFact(Printer& p, FactLineState& state, FactDef fact, bool extended) {
  if (fact.argc() == 0 || fact.arg(0).kind() != kKindArray) return;
  if (static_cast<int32_t>(fact.group()) == state.lastGroup) return;
  bool listed = false;
  for (uint32_t i = 1; i < fact.argc(); ++i) {
    ArgView arg = fact.arg(i);
    bool initList =
        (arg.kind() == kKindAtom || arg.kind() == kKindInt) && arg.arraySub() == kSubInitList;
    if (!initList || !arg.aux()) continue;
    uint32_t length = EnumItem{arg.aux()}.revIndex() + 1;
    uint32_t span = ArraySpan(fact, arg.aux2());
    if (length == span) continue;
    if (!listed) ListFact(p, state, fact, extended);
    listed = true;
    p.Indent(0);
    p.Text("Length ");
    p.Unsigned(length);
    p.Text(" of argument ");
    p.Unsigned(i + 1);
    p.Text(" is different from length of array ");
    p.Unsigned(span);
    p.Newline();
  }
  state.lastGroup = fact.group();
}

// Starts a section: a blank line before every section but the first one written.
void SectionTitle(Printer& p, const char* title) {
  if (!p.out().empty()) p.Newline();
  p.Text(title);
  p.Newline();
}

void WrongArraySizes(Printer& p, bool extended) {
  SectionTitle(p, "  ---- Facts with wrong size of array ----");
  FactLineState state;
  ForEachFact([&](FactDef f) { CheckArrayFact(p, state, f, extended); });
  p.Newline();
}

// The line of each rule whose body holds what the mode looks for.
void RuleLines(Printer& p, Mode mode) {
  ForEachRule([&](RuleDef rule) {
    p.UseVars(rule.vars(), rule.varCount());
    if (Outliner(p, mode).Holds(rule.body())) RuleLine(p, rule, mode);
  });
}

void ConstantConditions(Printer& p) {
  SectionTitle(p, "  ---- Constant Conditions ----");
  RuleLines(p, Mode::ConstantConditions);
}

void UnresolvedCalls(Printer& p) {
  SectionTitle(p, "  ---- Predicates which cannot be unified ----");
  RuleLines(p, Mode::UnresolvedCalls);
  Addr goalAddr = Program().goal;
  if (!goalAddr) return;
  GoalRecord goal{goalAddr};
  p.UseVars(goal.vars(), goal.varCount());
  p.SetFlags(kPrintGoalCells);
  Outliner outliner(p, Mode::UnresolvedCalls);
  if (!outliner.Holds(goal.body())) return;
  p.Newline();
  p.Indent(0);
  p.Text("Goal: ");
  outliner.Outline(goal.body(), 0);
  p.Newline();
}

void OddVariables(Printer& p, bool extended) {
  SectionTitle(p, "  ---- Odd Variables ----");
  FactLineState state;
  ForEachFact([&](FactDef fact) {
    if (!HasOddVariable(fact)) return;
    ListFact(p, state, fact, extended);
    OddVariablesLine(p, fact);
    state.lastGroup = fact.group();
  });
  ForEachRule([&](RuleDef rule) {
    if (!HasOddVariable(rule)) return;
    RuleLine(p, rule, Mode::OddVariables);
    OddVariablesLine(p, rule);
  });
}

}  // namespace

bool IsUnresolvedCall(FormulaNode n) {
  return n.tag() == kNodeCall && (n.candidates() == 0 || Rd8(n.candidates()) == kMarkEnd);
}

std::string WarningsText() {
  const WarningCounters& counters = Program().warnings;
  bool extended = CurrentOptions().extendedList;
  std::string text;
  PrintColumn() = 0;
  Printer p(text);
  if (counters.wrongArraySize) WrongArraySizes(p, extended);
  if (counters.constantConditions) ConstantConditions(p);
  if (counters.unresolvableCalls) UnresolvedCalls(p);
  if (counters.oddVariables) OddVariables(p, extended);
  return text;
}

}  // namespace vesk
