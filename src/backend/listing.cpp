// The internal-code listing: facts, rules, relations and the goal with their formula
// trees and candidate lines; the extended form adds node numbers, control links, flags,
// UnifyHT lines, delete lists and NextBox identifications.
#include "backend/listing.h"

#include <iterator>

#include "frontend/builtins.h"
#include "model/program.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

constexpr uint32_t kFactLinesPerPredicate = 50;
constexpr uint32_t kFactLinesInAll = 200;
constexpr uint32_t kRulesListed = 100;
constexpr uint32_t kCandidateLines = 20;
// Built-ins whose code has this bit are listed by their name alone.
constexpr uint8_t kBuiltinNameOnly = 0x40;

constexpr const char* kConnectives[] = {".", ",", "+", "*", "&"};

struct TemporalWord {
  uint8_t code;
  const char* text;
};
constexpr TemporalWord kTemporalWords[] = {
    {kTempInit, "Init "}, {kTempNext, "Next "}, {kTempANext, "ANext "}};

// The node flags the extended links show by name, in their order.
struct NodeFlag {
  uint8_t (FormulaNode::*get)() const;
  const char* text;
};
constexpr NodeFlag kLinkFlags[] = {
    {&FormulaNode::Exit, " Exit"},
    {&FormulaNode::PlusLNotLast, " PlusLNotLast"},
    {&FormulaNode::PlusNotLast, " PlusNotLast"},
    {&FormulaNode::Renew, " Renew"},
    {&FormulaNode::WithRes, " WithRes"},
    {&FormulaNode::NotL, " NotL"},
    {&FormulaNode::OnceL, " OnceL"},
};

// A section's header: nothing for an empty section.
void SectionHeader(Printer& p, uint32_t count, const char* singular, const char* plural) {
  if (count == 0) return;
  p.Newline();
  p.Indent(2);
  p.Text("------ ");
  p.Text(count > 1 ? plural : singular);
  p.Text(" ------");
  p.Newline();
}

bool SamePredicate(PredDef a, PredDef b) { return a.name() == b.name() && a.argc() == b.argc(); }

// The variable of a table whose cell starts at offset, or the one after it when offset
// falls inside a cell; -1 when the offset lies beyond the table.
int32_t VariableAtOffset(Addr vars, uint32_t count, uint32_t offset) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (start >= offset) return static_cast<int32_t>(i);
    start += VarEntry{vars}.at(i).cellSize();
  }
  return -1;
}

// A built-in's name from the built-in table (the node's own name for a code it lacks).
const char* BuiltinName(FormulaNode n) {
  const Builtin* builtin = BuiltinByCode(n.tag());
  if (builtin) return builtin->name;
  return n.name() ? NameText(n.name()) : "?";
}

// Lists the nodes of one body: the rule's, the relation's or the goal's.
class NodeLister {
 public:
  // entry is the body's entry leaf (0 for relations); goal is the goal record when the
  // body is the goal's, else 0.
  NodeLister(Printer& p, bool extended, Addr entry, Addr goal)
      : p_(p), extended_(extended), entry_(entry), goal_(goal) {}

  // One node at indentation a, and the nodes below it; ends in FatalFailure "CodeVK" for
  // a tag no body holds.
  void List(FormulaNode n, uint32_t a) {
    uint8_t tag = n.tag();
    if (tag == kNodeCompound) return Compound(n, a);
    if (tag == kNodeCall || tag == kNodeOtherCall) return Call(n, a);
    if (tag == kNodeAssign) return Assignment(n, a);
    if (tag == kNodeCondition) return Condition(n, a);
    if (tag == kBiDelete) return Delete(n, a);
    if (IsBuiltinTag(tag)) return Builtin(n, a);
    FatalFailure("CodeVK", tag);
  }

 private:
  void Marks(FormulaNode n) {
    if (n.notLevel()) p_.Text("Not ");
    if (n.onceLevel()) p_.Text("Once ");
  }

  void Compound(FormulaNode n, uint32_t a) {
    p_.Indent(a);
    p_.Text(".. ");
    Marks(n);
    p_.Text(ConnectiveSymbol(n.conn()));
    Number(n);
    p_.Char(' ');
    p_.Unsigned(n.childCount());
    Links(n);
    p_.Newline();
    for (uint32_t i = 0; i < n.childCount(); ++i) List(n.child(i), a + 2);
  }

  void Call(FormulaNode n, uint32_t a) {
    p_.Indent(a);
    Marks(n);
    for (const TemporalWord& w : kTemporalWords)
      if (n.temporal() == w.code) p_.Text(w.text);
    p_.PrintHead(n);
    if (extended_) {
      Number(n);
      Links(n);
      // A box is identified by its trail kind: 6 plus its index in the temporal table.
      if (n.temporal() && n.nextBox()) {
        p_.Text(" NextBox=");
        p_.Hex(NextBox{n.nextBox()}.trailKind());
      }
    }
    p_.Newline();
    ListCandidates(p_, n.candidates(), a + 2);
  }

  void Assignment(FormulaNode n, uint32_t a) {
    p_.Indent(a);
    p_.PrintAssignment(n);
    Number(n);
    Links(n);
    p_.Newline();
  }

  void Condition(FormulaNode n, uint32_t a) {
    p_.Indent(a);
    p_.PrintCondition(n);
    Number(n);
    Links(n);
    p_.Newline();
  }

  void Delete(FormulaNode n, uint32_t a) {
    p_.Indent(a);
    p_.Text("delete");
    if (extended_) {
      Number(n);
      Links(n);
      if (n.deleteVars()) DeleteList(n.deleteVars());
    }
    p_.Newline();
  }

  // " VV=" and the goal variables whose cell addresses the list holds (ended by 0), or
  // " UU=" and the rule variables of its offsets (ended by 0xFFFF).
  void DeleteList(Addr list) {
    p_.Text(goal_ ? " VV=" : " UU=");
    Addr areaStart = goal_ ? GoalRecord{goal_}.varArea() : 0;
    for (Addr e = list;; e += 4) {
      uint32_t entry = Rd32(e);
      if (entry == (goal_ ? kGoalListEnd : kRuleListEnd)) break;
      if (e != list) p_.Char(',');
      int32_t var = VariableAtOffset(p_.vars(), p_.varCount(), entry - areaStart);
      if (var < 0)
        p_.Char('?');
      else
        p_.Text(NameText(VarEntry{p_.vars()}.at(var).name()));
    }
  }

  void Builtin(FormulaNode n, uint32_t a) {
    p_.Indent(a);
    if (n.notLevel()) p_.Text("Not ");
    if (n.tag() & kBuiltinNameOnly)
      p_.Text(BuiltinName(n));
    else
      p_.PrintHead(n);
    Number(n);
    Links(n);
    // The compiled expression of a token call's string pattern hangs at the argument's aux;
    // a class name (int, char, nonsp, ident) has none.
    if (n.tag() == kBiToken && n.argc() > 0 && n.arg(0).kind() == kKindString && n.arg(0).aux()) {
      p_.Text("  '");
      p_.PrintRegex(n.arg(0).aux());
      p_.Char('\'');
    }
    p_.Newline();
  }

  // "[" the node's number "]" (extended listings only).
  void Number(FormulaNode n) {
    if (!extended_) return;
    p_.Char('[');
    p_.Unsigned(n.number());
    p_.Char(']');
  }

  // A link: its label, the target's connective when it is a compound, and its number.
  void Ref(const char* label, Addr m) {
    if (!m) return;
    FormulaNode target{m};
    p_.Text(label);
    if (target.isCompound()) p_.Text(ConnectiveSymbol(target.conn()));
    Number(target);
  }

  void Links(FormulaNode n) {
    if (!extended_) return;
    p_.Char(' ');
    if (entry_ && n.a == entry_) p_.Text(" Entry");
    Ref(" Before=", n.Before());
    Ref(" Down=", n.Down());
    Ref(" Fail=", n.Fail());
    Ref(" After=", n.After());
    Ref(" Up=", n.Up());
    Ref(" Next=", n.Next() ? n.Next() : n.NextLeaf());
    for (const NodeFlag& f : kLinkFlags)
      if ((n.*f.get)()) p_.Text(f.text);
  }

  Printer& p_;
  bool extended_;
  Addr entry_;
  Addr goal_;
};

// Prints a head with the given flags, the printer's own flags kept.
void HeadWithFlags(Printer& p, PredDef def, uint32_t flags) {
  uint32_t saved = p.flags();
  p.SetFlags(flags);
  p.PrintHead(def, true);
  p.SetFlags(saved);
}

// One body in the listing with its variable table and flags.
void ListBody(Printer& p, PredDef owner, FormulaNode body, uint32_t indent, uint32_t flags,
              Addr entry, Addr goal, bool extended) {
  p.UseVars(owner.vars(), owner.varCount());
  p.SetFlags(flags);
  NodeLister(p, extended, entry, goal).List(body, indent);
}

void ListFacts(Printer& p, bool extended) {
  SectionHeader(p, Program().factCount, "Fact", "Facts");
  FactLineState state;
  ForEachFact([&](FactDef f) { ListFact(p, state, f, extended); });
}

// The limit of the rules and of the relations: the first 100 are listed in full, the
// 101st shows a marker, later ones nothing.
class DefinitionLimit {
 public:
  // Starts a definition's line ("** "); true when its head and body are to follow.
  bool Begin(Printer& p) {
    if (listed_ > kRulesListed) return false;
    p.Newline();
    p.Indent(0);
    p.Text("** ");
    if (listed_++ < kRulesListed) return true;
    p.Text("......");
    p.Newline();
    return false;
  }

 private:
  uint32_t listed_ = 0;
};

void ListRules(Printer& p, bool extended) {
  SectionHeader(p, Program().ruleCount, "Rule", "Rules");
  DefinitionLimit limit;
  ForEachRule([&](RuleDef rule) {
    if (!limit.Begin(p)) return;
    HeadWithFlags(p, rule, kPrintRuleHead);
    p.Text(" :-");
    p.Newline();
    ListBody(p, rule, rule.body(), 2, kPrintRuleBody | kPrintRuleHead, rule.entry(), 0, extended);
    ListUnifyHT(p, rule.vars(), rule.varCount(), extended);
  });
}

void ListRelations(Printer& p, bool extended) {
  SectionHeader(p, Program().relationCount, "Relation", "Relations");
  DefinitionLimit limit;
  ForEachRelation([&](RelationDef relation) {
    if (!limit.Begin(p)) return;
    HeadWithFlags(p, relation, kPrintRelationBody);
    p.Text(" ->");
    p.Newline();
    ListBody(p, relation, relation.body(), 2, kPrintRelationBody, 0, 0, extended);
    ListUnifyHT(p, relation.vars(), relation.varCount(), extended);
  });
}

void ListGoal(Printer& p, bool extended) {
  Addr goalAddr = Program().goal;
  if (!goalAddr) return;
  GoalRecord goal{goalAddr};
  SectionHeader(p, 1, "Goal", "Goal");
  p.Newline();
  p.UseVars(goal.vars(), goal.varCount());
  p.SetFlags(kPrintGoalCells);
  NodeLister(p, extended, goal.entry(), goalAddr).List(goal.body(), 0);
  ListUnifyHT(p, goal.vars(), goal.varCount(), extended);
  p.Newline();
}

}  // namespace

const char* ConnectiveSymbol(uint8_t conn) {
  if (conn >= std::size(kConnectives)) FatalFailure("StreamLogConnect", conn);
  return kConnectives[conn];
}

void ListFact(Printer& p, FactLineState& state, FactDef fact, bool extended) {
  // A predicate's line count starts again at its first fact, before that fact is counted.
  if (state.previousFact && !SamePredicate(PredDef{state.previousFact}, fact))
    state.perPredicate = 0;
  state.previousFact = fact.a;
  bool newGroup = static_cast<int32_t>(fact.group()) != state.lastGroup;
  if (state.perPredicate > kFactLinesPerPredicate || state.total > kFactLinesInAll) return;
  if (!newGroup && !fact.successors()) return;
  p.Newline();
  p.Indent(0);
  // The total is not counted for the marker line of a predicate's 51st line.
  if (state.perPredicate++ >= kFactLinesPerPredicate || state.total++ >= kFactLinesInAll) {
    p.Text("......");
    p.Newline();
  } else {
    // Only a declaration's first fact shows its dimensions and init-lists as declared.
    HeadWithFlags(p, fact, newGroup ? (kPrintDeclared | kPrintFactCells) : kPrintFactCells);
    p.Newline();
    ListUnifyHT(p, fact.vars(), fact.varCount(), extended);
    ListCandidates(p, fact.successors(), 2);
  }
  state.lastGroup = fact.group();
}

void ListUnifyHT(Printer& p, Addr vars, uint32_t count, bool extended) {
  if (!extended) return;
  VarEntry table{vars};
  bool any = false;
  for (uint32_t i = 0; i < count && !any; ++i) any = table.at(i).UnifyHT() != 0;
  if (!any) return;
  p.Indent(0);
  p.Text("## UnifyHT:");
  for (uint32_t i = 0; i < count; ++i) {
    if (!table.at(i).UnifyHT()) continue;
    p.Char(' ');
    p.Text(NameText(table.at(i).name()));
  }
  p.Newline();
}

void ListCandidates(Printer& p, Addr list, uint32_t indent) {
  if (!list) return;
  uint32_t shown = 0;
  for (Candidate c{list}; c.mark() != kMarkEnd; c = c.next()) {
    if (shown == kCandidateLines) {
      p.Indent(indent);
      p.Text(". ....");
      p.Newline();
      return;
    }
    PredDef def{c.def()};
    p.Indent(indent);
    p.Text(def.isFact() ? "F " : "R ");
    HeadWithFlags(p, def, def.isFact() ? kPrintFactCells : kPrintRuleHead);
    p.Newline();
    ++shown;
    if (c.mark() == kMarkLast) return;
  }
}

std::string ListProgram(bool extended) {
  std::string text;
  PrintColumn() = 0;
  Printer p(text);
  ListFacts(p, extended);
  ListRules(p, extended);
  ListRelations(p, extended);
  ListGoal(p, extended);
  return text;
}

std::string DefinitionHeadText(PredDef def) {
  uint32_t column = PrintColumn();
  std::string text;
  Printer p(text, def.isFact() ? kPrintFactCells : kPrintRuleHead);
  p.PrintHead(def, true);
  PrintColumn() = column;
  return text;
}

}  // namespace vesk
