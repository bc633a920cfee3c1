// The trace lines: one per written trace point, laid out on the printer's column, with the
// node printer, the body outline, the parse excerpt and the stack display; and the counters
// that skip points and end pages.
#include "machine/trace.h"

#include <iterator>
#include <string_view>

#include "backend/listing.h"
#include "backend/printer.h"
#include "machine/steps.h"
#include "model/options.h"
#include "model/program.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

TraceState gTrace;

void TraceState::Reset() {
  TraceOn = 0;
  SkipCount = StepsLeft = StepsPerPause = 0;
  page.clear();
}

namespace {

// Text after which the arrow step breaks the line, and where the continuation starts.
constexpr uint32_t kArrowColumn = 40;
constexpr std::string_view kArrowIndent = "      ";
// The dot step's continuation; the columns it breaks after are given at each use.
constexpr std::string_view kDotIndent = "        ";
constexpr uint32_t kOwnerDotColumn = 30;  // after the owner's head, before a call
constexpr uint32_t kDotColumn = 50;       // before a body, a condition, a built-in, a node
// Built-ins whose code has this bit are shown by their name alone.
constexpr uint8_t kBuiltinNameOnly = 0x40;

// The text that starts each kind's line, before its sign.
// ORDER: TraceKind (steps.h).
constexpr const char* kKindWords[] = {
    "",     "Go.F", "Go.O", "Go.R", "Go.BI", "Go.Pa", "Go._B", "Go.delete",
    "Ru.F", "Ru.O", "Ru.R", "Ru.C", "Ru.BI", "Ru.Pa", "Ru._B", "Ru.delete",
};
static_assert(std::size(kKindWords) == static_cast<size_t>(TraceKind::RuDelete) + 1,
              "one word per trace kind");

struct PointKind {
  TraceKind kind;
  char sign;  // '+', '-', or ' ' for none
};

// The kind and sign of the line written at label, from the label table.
PointKind KindOfLabel(int32_t label) {
  switch (label) {
#define VK_LABEL_KIND(name, value, step, kind, sign) \
  case value:                                        \
    return {TraceKind::kind, sign};
    VK_RESUME_LABELS(VK_LABEL_KIND)
#undef VK_LABEL_KIND
    default:
      return {TraceKind::None, ' '};
  }
}

// Writes one line into the page; the machine state is only read.
class LineWriter {
 public:
  explicit LineWriter(const MachineState& m) : m_(m), p_(gTrace.page) {}

  void Write(PointKind k) {
    p_.Newline();
    p_.Text(kKindWords[static_cast<size_t>(k.kind)]);
    if (k.sign != ' ') p_.Char(k.sign);
    Content(k);
    if (k.kind != TraceKind::GoDelete && k.kind != TraceKind::RuDelete) StackDisplay();
    p_.Newline();
  }

 private:
  void Content(PointKind k) {
    FormulaNode node{m_.CurNode};
    switch (k.kind) {
      case TraceKind::GoF:
      case TraceKind::GoR:
        p_.Char(' ');
        GoalNode(true);
        ArrowStep();
        Callee(k);
        return;
      case TraceKind::GoO:
        p_.Text(" one");
        return;
      case TraceKind::GoBI:
        p_.Char(' ');
        GoalNode(false);
        return;
      case TraceKind::GoPa:
        p_.Char(' ');
        GoalNode(true);
        ParseExcerpt();
        return;
      case TraceKind::GoBack:
        p_.Char(' ');
        GoalNode(true);
        return;
      case TraceKind::RuF:
      case TraceKind::RuR:
        OwnerThenNode(kOwnerDotColumn);
        ArrowStep();
        Callee(k);
        return;
      case TraceKind::RuO:
        p_.Char(' ');
        return;
      case TraceKind::RuC:
        OwnerHead();
        DotStep(kDotColumn);
        p_.PrintExpr(node.condExpr(), 0);
        return;
      case TraceKind::RuBI:
      case TraceKind::RuPa:
        OwnerHead();
        DotStep(kDotColumn);
        p_.PrintHead(node);
        if (k.kind == TraceKind::RuPa) ParseExcerpt();
        return;
      case TraceKind::RuBack:
        OwnerThenNode(kDotColumn);
        return;
      case TraceKind::GoDelete:
      case TraceKind::RuDelete:
      case TraceKind::None:
        return;
    }
  }

  // ---- layout ----------------------------------------------------------------------------

  void ArrowStep() {
    p_.Text(" <-");
    if (PrintColumn() <= kArrowColumn) {
      p_.Char(' ');
    } else {
      p_.Newline();
      p_.Text(kArrowIndent);
    }
  }

  void DotStep(uint32_t column) {
    p_.Char('.');
    if (PrintColumn() > column) {
      p_.Newline();
      p_.Text(kDotIndent);
    }
  }

  // The sizes of the stacks in use, with the Stacks option.
  void StackDisplay() {
    if (!CurrentOptions().stacks) return;
    StackSize(" MS=", m_.MsBottom - m_.MsTop);
    StackSize(" DS=", m_.DsBase - m_.DsTop);
    StackSize(" SS=", m_.SsTop - m_.SsBase);
  }

  void StackSize(std::string_view label, uint32_t bytes) {
    if (bytes == 0) return;
    p_.Text(label);
    p_.Unsigned(bytes);
  }

  // ---- what the lines show ---------------------------------------------------------------

  // CurGoal, its variables with their values (the places are the cells) or by name only.
  void GoalNode(bool values) {
    GoalRecord g{Program().goal};
    p_.UseVars(g.vars(), g.varCount());
    p_.SetFlags(values ? kPrintValues | kPrintGoalCells : kPrintGoalCells);
    p_.SetFrame(m_.goalArea);
    PrintNode(FormulaNode{m_.CurGoal});
  }

  // The rule that owns CurNode, its variables shown from CurData.
  void UseOwnerFrame() {
    PredDef owner{FormulaNode{m_.CurNode}.owner()};
    p_.UseVars(owner.vars(), owner.varCount());
    p_.SetFlags(kPrintValues | kPrintRuleHead);
    p_.SetFrame(m_.CurData);
  }

  void OwnerHead() {
    p_.Char(' ');
    UseOwnerFrame();
    p_.PrintHead(PredDef{FormulaNode{m_.CurNode}.owner()}, true);
  }

  // The owner's head, the dot step, CurNode.
  void OwnerThenNode(uint32_t column) {
    OwnerHead();
    DotStep(column);
    PrintNode(FormulaNode{m_.CurNode});
  }

  // What a call line shows after its arrow: the fact tried ("F " first at goal level), or
  // the rule.
  void Callee(PointKind k) {
    if (k.kind == TraceKind::GoR || k.kind == TraceKind::RuR) return CalledRule();
    if (k.kind == TraceKind::GoF) p_.Text("F ");
    FactHead(k.sign == '+', k.kind == TraceKind::RuF);
  }

  // The fact being tried: a dynamic one with the values of its new cells when it matched,
  // by name otherwise; a static one with the values of its own area on the rule side and
  // by name at goal level.
  void FactHead(bool matched, bool ruleSide) {
    FactDef fact{PredDef{m_.CurClause}};
    if (fact.dynamic()) {
      p_.SetFlags(kPrintFactCells | kPrintDynamicFact | (matched ? kPrintValues : 0u));
      p_.SetFrame(m_.NewData);
    } else {
      p_.SetFlags(kPrintFactCells | (ruleSide ? kPrintValues : 0u));
      p_.SetFrame(fact.staticArea());
    }
    p_.PrintHead(fact, true);
  }

  // The rule being tried: its head and its body's outline, with the values of NewData.
  void CalledRule() {
    RuleDef rule{PredDef{m_.CurClause}};
    p_.SetFlags(kPrintValues | kPrintRuleHead);
    p_.SetFrame(m_.NewData);
    p_.PrintHead(rule, true);
    DotStep(kDotColumn);
    p_.UseVars(rule.vars(), rule.varCount());
    bool leafShown = false;
    Outline(rule.body(), leafShown);
  }

  // " '" and at most eight characters of the parse text where the built-in started.
  void ParseExcerpt() {
    Addr at = m_.TokenStart ? m_.TokenStart : m_.ParsePos;
    p_.Char(' ');
    if (at)
      p_.PrintExcerpt(HostStr(at));
    else
      p_.Text("''");
  }

  // ---- the node printer and the body outline --------------------------------------------

  void PrintNode(FormulaNode n) {
    uint8_t tag = n.tag();
    if (tag == kNodeCompound) return PrintCompound(n);
    if (tag == kNodeAssign) return p_.Text("Assign");
    if (tag == kNodeCondition) return p_.Text("Cond");
    if (tag == kNodeCall) return p_.PrintHead(n);
    if (!IsBuiltinTag(tag)) FatalFailure("TraceVK", tag);
    if (tag & kBuiltinNameOnly) return p_.Text(NameText(n.name()));
    p_.PrintHead(n);
  }

  // A compound shows its connective between dots once per child after the first, in
  // parentheses when it binds no tighter than the compound it stands in.
  void PrintCompound(FormulaNode n) {
    FormulaNode parent{n.parent()};
    bool parenthesised = !parent.null() && parent.conn() >= n.conn();
    if (parenthesised) p_.Char('(');
    const char* conn = ConnectiveSymbol(n.conn());
    for (uint32_t i = 1; i < n.childCount(); ++i) {
      p_.Text("..");
      p_.Text(conn);
      p_.Text("..");
    }
    if (parenthesised) p_.Char(')');
  }

  // A leaf in full when it is the first one met, else ".."; a compound in parentheses with
  // its children joined by its connective. Bodies are nested only as deep as the front end
  // admits, so the recursion is bounded.
  void Outline(FormulaNode n, bool& leafShown) {
    if (!n.isCompound()) {
      if (leafShown) return p_.Text("..");
      leafShown = true;
      return PrintNode(n);
    }
    const char* conn = ConnectiveSymbol(n.conn());
    p_.Char('(');
    for (uint32_t i = 0; i < n.childCount(); ++i) {
      if (i) p_.Text(conn);
      Outline(n.child(i), leafShown);
    }
    p_.Char(')');
  }

  const MachineState& m_;
  Printer p_;
};

}  // namespace

bool TraceLine(MachineState& m, int32_t label) {
  TraceState& t = gTrace;
  PointKind k = KindOfLabel(label);
  if (k.kind == TraceKind::None) return false;
  if (t.SkipCount > 0) {
    --t.SkipCount;
    return false;
  }
  LineWriter(m).Write(k);
  // A page of 0 lines (the trace built-in before any page length was chosen) ends at once.
  if (t.StepsLeft > 1) {
    --t.StepsLeft;
    return false;
  }
  t.StepsLeft = 0;
  m.label = label;
  m.result = kRunTracePause;
  return true;
}

void StartTrace(bool on, uint32_t pageLength) {
  TraceState& t = gTrace;
  t.TraceOn = on;
  t.StepsPerPause = t.StepsLeft = pageLength;
  t.SkipCount = 0;
  t.page.clear();
}

void NextTrace(int32_t value) {
  TraceState& t = gTrace;
  if (value > 0) {
    t.StepsPerPause = t.StepsLeft = static_cast<uint32_t>(value);
  } else if (value < 0) {
    t.SkipCount = 0u - static_cast<uint32_t>(value);
    t.StepsLeft = t.StepsPerPause;
  } else {
    t.TraceOn = 0;
  }
}

void TraceBuiltin() {
  TraceState& t = gTrace;
  if (!CurrentOptions().builtinTrace || t.TraceOn) return;
  t.TraceOn = 1;
  t.StepsLeft = t.StepsPerPause;
}

// ---- the trace built-in ------------------------------------------------------------------

Step GoBiTrace(MachineState&, FormulaNode) {
  TraceBuiltin();
  return Step::GoBuiltinSucceed;
}

Step RuBiTrace(MachineState&, FormulaNode) {
  TraceBuiltin();
  return Step::RuSucceed;
}

}  // namespace vesk
