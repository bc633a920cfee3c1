// Records built by hand in the pool, as the front end (or, where asked, call resolution)
// would leave them: specs of arguments, operands and formula nodes, and the facts, rules,
// relations and goal written from them. Tests of the linker and the back end use these to
// reach states that a compiled text cannot show or cannot reach.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/records.h"

namespace vesk::test {

// A pattern item "_" among the head elements, or the constant [] as the tail.
constexpr int kNoVar = -1;

// The built-in code of delete in a formula node.
constexpr uint8_t kNodeDelete = 0x83;

// ---- arguments -----------------------------------------------------------------------------

// One argument of a head or a call.
struct Arg {
  uint32_t kind;
  uint8_t tag = 0;
  uint32_t value = 0;
  uint8_t var = 0;  // variable kinds: the variable's number, stored in aux
  uint8_t arraySub = 0;
  uint32_t aux = 0, aux2 = 0, size = 0;
  std::vector<int> elems = {};  // list pattern: head element variables (kNoVar: "_")
  int tail = kNoVar;            // list pattern: tail variable (kNoVar: the constant [])
};

Arg Atom(const char* text);
Arg Int(int32_t v);
// A variable of the plain kind.
Arg Var(uint8_t n);
// A variable that can only hold a single value.
Arg SingleVar(uint8_t n);
// A variable known to hold a list.
Arg ListVar(uint8_t n);
// The list pattern [E1, ..., En | T] of element variables elems and tail variable tail.
Arg Pattern(std::vector<int> elems, int tail);
// An integer-interval dimension lo..hi of a stored fact whose own value is v.
Arg IntDim(int32_t v, int32_t lo, int32_t hi);
// An enumeration dimension of `size` atoms whose own element is text.
Arg EnumDim(const char* text, uint32_t size);

// Writes the pattern of element variables elems and tail variable tail; its first item.
Addr WritePattern(const std::vector<int>& elems, int tail);
// Writes the arguments one after the other; the first one's address.
Addr WriteArgs(const std::vector<Arg>& args);

// ---- operands and expressions ------------------------------------------------------------

// One operand of an expression.
struct Opd {
  uint8_t tag;
  uint32_t value = 0;
  uint8_t var = 0;
  std::vector<int> elems = {};  // kOpdPattern: as in Arg
  int tail = kNoVar;
};

Opd OVar(uint8_t n);
Opd OInt(int32_t v);
// The list pattern [E1, ..., En | T] as an operand.
Opd OPattern(std::vector<int> elems, int tail);

// Writes op and its operands into e.
void WriteExpr(ExprOpView e, uint8_t op, const Opd& left, const Opd& right);
// An expression of its own in the pool.
ExprOpView Expr(uint8_t op, const Opd& left, const Opd& right);

// ---- formula nodes -------------------------------------------------------------------------

struct Node {
  uint8_t tag = kNodeCall;
  uint8_t conn = kConnNone;
  uint8_t notLevel = 0, onceLevel = 0;
  std::string name;
  std::vector<Arg> args;
  std::vector<Node> kids;
  uint8_t temporal = kTempNone, options = 0;
  // Calls: whether the candidate lists of `candidates` are written (as call resolution
  // leaves them); without it they are left for the linker to build.
  bool resolved = false;
  std::vector<Addr> candidates;
  uint8_t target = 0;  // assignment: the target variable
  uint8_t op = kOpPlain;
  Opd left{kOpdInt}, right{kOpdInt};
};

// A call as the front end leaves it.
Node Call(const char* name, std::vector<Arg> args = {}, uint8_t options = 0);
// A call that resolution has given the candidate list of defs (empty: a list of none).
Node ResolvedCall(const char* name, std::vector<Arg> args = {}, std::vector<Addr> defs = {});
// A call of the next state of a temporal predicate.
Node Next(const char* name, std::vector<Arg> args);
// A call of another predicate inside a relation body.
Node Other(const char* name, std::vector<Arg> args);
Node Delete();
// target = left op right.
Node Assign(uint8_t target, uint8_t op, Opd left, Opd right = {kOpdInt});
// target = source, a plain copy of one operand.
Node Assign(uint8_t target, Opd source);
// The condition [left op right].
Node Cond(uint8_t op, Opd left, Opd right);
Node Compound(uint8_t conn, std::vector<Node> kids);
Node Seq(std::vector<Node> kids);
Node Plus(std::vector<Node> kids);
Node Times(std::vector<Node> kids);
Node With(std::vector<Node> kids);
// The parser hands the not level and once code of an item to every node inside it.
Node Under(uint8_t addNot, uint8_t addOnce, Node s);
Node Not(Node s);
Node Once(Node s);

// A candidate list of defs with its end mark.
Addr CandidateList(const std::vector<Addr>& defs);
// Writes the node spec s, and all below it, into n.
void WriteNode(const Node& s, FormulaNode n);

// ---- definitions and the goal ------------------------------------------------------------

// A variable table of count entries named V0, V1, ...; the flagged ones start with
// UnifyHT set.
Addr VarTable(uint32_t count, const std::vector<uint32_t>& flagged = {});

// A variable table of the given names; the flagged ones start with UnifyHT set.
Addr NamedVarTable(const std::vector<const char*>& names,
                   const std::vector<uint32_t>& flagged = {});

// Fills the head of d: its kind, name, arguments and a variable table of vars entries.
void SetHead(PredDef d, uint8_t kind, const char* name, const std::vector<Arg>& args, uint32_t vars,
             const std::vector<uint32_t>& flagged = {});

// What else a fact record may carry.
struct FactExtras {
  uint16_t group = 0;                  // the declaration that generated it
  std::vector<uint32_t> flagged = {};  // variables whose UnifyHT starts set
  bool dynamic = false;
};

// Each of these writes a definition and stores it in the program.
FactDef AddFact(const char* name, const std::vector<Arg>& args, uint32_t vars = 0,
                const FactExtras& extras = {});
RuleDef AddRule(const char* name, const std::vector<Arg>& args, const Node& body, uint32_t vars,
                const std::vector<uint32_t>& flagged = {});
// A rule without its body, which the test writes later (it may name definitions stored
// after the rule).
RuleDef AddRuleHead(const char* name, const std::vector<Arg>& args, uint32_t vars,
                    const std::vector<uint32_t>& flagged = {});
RelationDef AddRelation(const char* name, const std::vector<Arg>& args, const Node& body,
                        uint32_t vars, bool doubleArrow = false);

// Writes the goal and makes it the program's; a temporal call at its top marks the
// program as using temporal predicates.
GoalRecord SetGoal(const Node& body, uint32_t vars, const std::vector<uint32_t>& flagged = {});

// A list constant of (tag, payload) items with its end item.
Addr ListConst(const std::vector<std::pair<uint8_t, uint32_t>>& items);

// ---- reading records back ------------------------------------------------------------------

// The words of a list from list up to and including the first equal to end (none for a
// null list; at most about a thousand).
std::vector<uint32_t> Words(Addr list, uint32_t end);

// The last rule of the program named name, or a rule at address 0.
RuleDef RuleNamed(const char* name);

}  // namespace vesk::test
