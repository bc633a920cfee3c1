// Rule bodies, the goal formula and relation bodies: the connectives and their levels,
// the prefixes of an item, calls of program predicates and of built-ins, and where each
// built-in may stand.
#include "frontend/formula.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/builtins.h"
#include "frontend/errors.h"
#include "frontend/expression.h"
#include "frontend/front_end.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/regex.h"
#include "frontend/source_index.h"
#include "frontend/statement.h"
#include "frontend/stmt_vars.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// ---- limits and lexer contexts ---------------------------------------------------------------
constexpr uint32_t kMaxNotLevel = 254;
constexpr uint32_t kMaxOnceCode = 254;

constexpr uint32_t kAfterWithFlags = LX_ONCE | LX_NOT;
constexpr uint32_t kAfterNotFlags = LX_SIGNED | LX_ONCE | LX_NEG | LX_INIT | LX_NOH;
// After once/aonce: the once keywords stay on so that a second one on the same item is
// recognised (and refused) instead of being read as the name of a predicate.
constexpr uint32_t kAfterOnceFlags = LX_SIGNED | LX_ONCE | LX_NOT | LX_INIT | LX_NOH;

// ---- the prefixes of a call ------------------------------------------------------------------
struct CallPrefix {
  uint32_t token;
  uint8_t temporal;  // kTemp* for a temporal word, 0 for an access word
  uint8_t options;   // access bits set by the word
};

const CallPrefix kCallPrefixes[] = {
    {kTkInit, kTempInit, 0},   {kTkNext, kTempNext, 0},
    {kTkANext, kTempANext, 0}, {kTkNoh, 0, kOptNoIndex | kOptNoPair},
    {kTkNoh2, 0, kOptNoPair},  {kTkDir, 0, kOptDir},
};
constexpr uint8_t kAllOptions = kOptNoIndex | kOptNoPair | kOptDir;

const CallPrefix* CallPrefixOf(uint32_t token) {
  for (const CallPrefix& p : kCallPrefixes)
    if (p.token == token) return &p;
  return nullptr;
}

// ---- the state an item is parsed in ----------------------------------------------------------
struct ItemState {
  uint8_t notLevel = 0;
  uint8_t onceCode = 0;
  bool afterNot = false;   // a not stands directly in front (or in front of the brackets)
  bool afterOnce = false;  // likewise a once or aonce
};

// ---- the operands of the levels being parsed --------------------------------------------------
FormulaStack& gNodes = gFrontEnd.formulas;

// Scratch arguments of one built-in call, copied into the pool when the call is complete.
Addr BuiltinArgScratch() {
  Addr& scratch = gFrontEnd.scratch.builtinArgs;
  if (!scratch) scratch = SpaceAlloc(kMaxArguments * ArgView::kSize);
  return scratch;
}

// ---- small helpers -----------------------------------------------------------------------------
void SetLevels(FormulaNode n, const ItemState& st) {
  n.set_notLevel(st.notLevel);
  n.set_onceLevel(st.onceCode);
}

bool IsExpressionLeaf(FormulaNode n) { return n.tag() == kNodeAssign || n.tag() == kNodeCondition; }

// The leaf executed last in n: the last child, repeatedly.
FormulaNode LastLeaf(FormulaNode n) {
  while (n.isCompound() && n.childCount()) n = n.child(n.childCount() - 1);
  return n;
}

bool ReportLevelLimit(FormulaNode operand) {
  if (IsExpressionLeaf(operand)) return ErrorAtNum(msg::kOperandsOnLevel, kMaxLevelOperands);
  return ErrorAtNum(msg::kOperatorsOnLevel, kMaxLevelOperands);
}

// Whether the variable token that is current is followed by "=" (an assignment). The
// token after it is consumed then; otherwise it is pushed back and the variable is
// current again.
bool VariableIsAssigned(Token& variable) {
  variable = CurToken();
  NextToken(0);
  if (CurKind() == '=') return true;
  PushBack(CurToken());
  CurToken() = variable;
  return false;
}

// Tokens other than a variable that start a condition item.
bool StartsCondition(uint32_t k) {
  return k == kTkInt || k == '+' || k == '-' || k == '\\' || k == '~';
}

// Finishes a level of count operands waiting from slot base: one operand is the level
// itself; more make a compound node of connective conn whose children are their pool copy.
void FinishLevel(uint8_t conn, const ItemState& st, uint32_t base, uint32_t count, uint32_t out) {
  FormulaNode first = gNodes.At(base);
  FormulaNode node = gNodes.At(out);
  if (count == 1) {
    CopyBytes(node.a, first.a, FormulaNode::kSize);
  } else {
    Addr children = PoolCopy(first.a, count * FormulaNode::kSize);
    Fill(node.a, 0, FormulaNode::kSize);
    node.set_tag(kNodeCompound);
    node.set_conn(conn);
    SetLevels(node, st);
    node.set_childCount(count);
    node.set_children(children);
  }
  gNodes.PopTo(base);
}

// One level: operands separated by a connective. operand(index, slot) parses one into its
// slot; separator(slot, more) tests the current token after it, makes the separator's
// checks and, when another operand follows, reads its first token and sets more.
template <class Operand, class Separator>
bool ParseLevel(uint8_t conn, const ItemState& st, uint32_t out, Operand operand,
                Separator separator) {
  uint32_t base = gNodes.top();
  uint32_t count = 0;
  for (;;) {
    uint32_t slot = gNodes.Push();
    bool more = false;
    if (operand(count, slot) ||
        (++count > kMaxLevelOperands && ReportLevelLimit(gNodes.At(slot))) ||
        separator(slot, more)) {
      gNodes.PopTo(base);
      return true;
    }
    if (!more) break;
  }
  FinishLevel(conn, st, base, count, out);
  return false;
}

// Reads the first token of the next operand when the current token is sep.
bool NextOperandAfter(uint32_t sep, uint32_t flags, bool& more) {
  more = CurKind() == sep;
  if (more) NextToken(flags);
  return false;
}

// ---- rule bodies and the goal ---------------------------------------------------------------
bool ParsePlus(FormulaInfo& info, const ItemState& st, uint32_t inherited, uint32_t& collected,
               uint32_t out);

// An assignment or condition item of a rule body, or a bracket group holding one.
bool ParseExpressionItem(const ItemState& st, uint32_t out) {
  FormulaNode node = gNodes.At(out);  // expressions push no formula nodes
  uint32_t close = 0;
  if (CurKind() == '[' || CurKind() == '`') {
    close = CurKind() == '[' ? ']' : '`';
    NextToken(LX_SIGNED);
  }
  bool inBrackets = close != 0;
  uint32_t k = CurKind();
  Token variable;
  if (k == kTkVar && VariableIsAssigned(variable)) {
    // A negated leaf would lose its not at run time: assignments and conditions admit none.
    if (st.afterNot) return ErrorAt(msg::kAssignHere);
    if (ParseAssignment(variable, inBrackets, node)) return true;
  } else if (k == kTkVar || StartsCondition(k) || (inBrackets && (k == kTkAtom || k == '('))) {
    if (st.afterNot) return ErrorAt(msg::kConditionHere);
    if (ParseCondition(inBrackets, node)) return true;
  } else {
    return ErrorAt(msg::kAssignOrCondition);
  }
  if (inBrackets) {
    if (CurKind() != close)
      return ErrorAt(close == ']' ? msg::kRightBracket : msg::kGraveSeparator);
    NextToken(0);
  }
  SetLevels(node, st);
  return false;
}

// The masks and marks of a built-in's argument number i; false past its last form. A
// repeating form applies again, optionally, to every further argument.
bool FormAt(const Builtin& bi, uint32_t i, BuiltinArgForm& form) {
  if (i < bi.formCount) {
    form = bi.forms[i];
    return true;
  }
  if (bi.formCount == 0 || !(bi.forms[bi.formCount - 1].marks & BA_REPEAT)) return false;
  form = bi.forms[bi.formCount - 1];
  form.marks |= BA_OPTIONAL;
  return true;
}

uint32_t ArgumentFlags(const BuiltinArgForm& form) {
  uint32_t flags = LX_SIGNED;
  if (form.mask & AM_STRING) flags |= LX_STRING;
  if (form.mask & AM_SOURCE) flags |= LX_SOURCE;
  return flags;
}

bool IsWordOf(const BuiltinArgForm& form, const Token& t) {
  for (const char* const* w = form.words; *w; ++w)
    if (std::strcmp(*w, t.text) == 0) return true;
  return false;
}

// An option-word form admits its words; a form that admits nothing but text refuses any
// other token with the same message.
bool CheckOptionWord(const BuiltinArgForm& form) {
  if (!form.words) return false;
  const Token& t = CurToken();
  if (t.kind == kTkAtom) return IsWordOf(form, t) ? false : ErrorAt(form.wordMessage);
  uint32_t kinds = form.mask & ~(AM_ATOM | AM_ATOM_TEXT | 0xFFu);
  return kinds == 0 ? ErrorAt(form.wordMessage) : false;
}

// One built-in argument of the given form, written at out.
bool ParseBuiltinArgument(const BuiltinArgForm& form, ArgView out) {
  if (form.marks & BA_CONDITION) return ParseMemberCondition(out);
  if (CheckOptionWord(form)) return true;
  Addr regex = 0;
  // Compiled while the string is the current token, so that errors point at it.
  if ((form.marks & BA_REGEX) && CurKind() == kTkString &&
      CompileRegex(CurToken().text, CurToken().length, regex))
    return true;
  if (ParseArgument(form.mask, out)) return true;
  if (regex) out.set_aux(regex);
  return false;
}

// The arguments of a built-in, read one by one against its forms. The current token is
// the one after the name; on success the token after the call is current.
bool ParseBuiltinArguments(const Builtin& bi, Addr& args, uint32_t& argc) {
  argc = 0;
  args = 0;
  BuiltinArgForm form{};
  bool hasForm = FormAt(bi, 0, form);
  if (CurKind() != '(') {
    if (hasForm && !(form.marks & BA_OPTIONAL)) return ErrorAt(msg::kMissingLeftParenthesis);
    return false;
  }
  NextToken(hasForm ? ArgumentFlags(form) : 0);
  if (CurKind() == ')') {
    if (hasForm && !(form.marks & BA_OPTIONAL)) return ErrorAt(msg::kMissingArguments);
    NextToken(0);
    return false;
  }
  if (!hasForm) return ErrorAt(msg::kRightParenthesis);
  Addr scratch = BuiltinArgScratch();
  for (;;) {
    if (ParseBuiltinArgument(form, ArgView{scratch}.at(argc))) return true;
    ++argc;
    hasForm = FormAt(bi, argc, form);
    if (CurKind() == ',') {
      if (!hasForm) return ErrorAt(msg::kMissingArguments);
      if (argc == kMaxArguments) return ErrorAtNum(msg::kTooManyArguments, kMaxArguments);
      NextToken(ArgumentFlags(form));
      continue;
    }
    if (CurKind() == ')') {
      if (hasForm && !(form.marks & BA_OPTIONAL)) return ErrorAt(msg::kMissingArguments);
      NextToken(0);
      break;
    }
    return ErrorAt(hasForm ? msg::kArgumentSeparator : msg::kRightParenthesis);
  }
  if (bi.dropAnonLast && argc == bi.formCount && ArgView{scratch}.at(argc - 1).kind() == kKindAnon)
    --argc;
  args = PoolCopy(scratch, argc * ArgView::kSize);
  RetypeVariableArgs(args, argc);
  return false;
}

bool ReportPlacement(const Builtin& bi, const char* suffix) {
  std::string text = msg::kPredicatePrefix;
  text += bi.name;
  text += suffix;
  return ErrorAt(text.c_str());
}

// The placement rules, tested when the built-in's name is read.
bool CheckPlacement(const Builtin& bi, BodyContext context, const ItemState& st, bool prefixed) {
  if (prefixed) return ReportPlacement(bi, msg::kAfterPrefixSuffix);
  if (st.afterNot && !bi.afterNot) return ReportPlacement(bi, msg::kAfterNotSuffix);
  if (context != BodyContext::Rule && context != BodyContext::Goal)
    return ReportPlacement(bi, msg::kHereSuffix);
  if (context == BodyContext::Goal && !bi.inGoal) return ReportPlacement(bi, msg::kInGoalSuffix);
  return false;
}

const char* WithBuiltinName(uint32_t bits) {
  for (uint32_t i = 0; i < kBuiltinCount; ++i)
    if (Builtins()[i].withBit & bits) return Builtins()[i].name;
  return "";
}

bool ReportWith(const char* name) {
  std::string text = msg::kWithPredicate;
  text += name;
  return ErrorAt(text.c_str());
}

// The with restriction for a built-in met in the chain whose mask is chain.
bool CheckWith(const Builtin& bi, uint32_t& chain) {
  if (!bi.withBit) return false;
  if (chain & WB_WITH) return ReportWith(bi.name);
  chain |= bi.withBit;
  return false;
}

// Fills the node of a call or built-in call at slot out, with the item's levels.
FormulaNode StoreCallNode(uint32_t out, uint8_t tag, Addr name, uint32_t argc, Addr args,
                          const ItemState& st) {
  FormulaNode node = gNodes.At(out);
  node.set_tag(tag);
  node.set_name(name);
  node.set_argc(argc);
  node.set_args(args);
  SetLevels(node, st);
  return node;
}

// A built-in call; the current token is its name.
bool ParseBuiltinCall(FormulaInfo& info, const Builtin& bi, const ItemState& st, bool prefixed,
                      uint32_t& chain, uint32_t out) {
  if (CheckPlacement(bi, info.context, st, prefixed) || CheckWith(bi, chain)) return true;
  Addr name = InternName(bi.name);
  NextToken(0);
  Addr args = 0;
  uint32_t argc = 0;
  if (ParseBuiltinArguments(bi, args, argc)) return true;
  if (bi.code == kBiDelete) {
    info.usesDelete = true;
    info.fastDelete = argc == 0 || std::strcmp(NameText(ArgView{args}.value()), "fast") == 0;
  }
  StoreCallNode(out, bi.code, name, argc, args, st);
  return false;
}

// A call of a program predicate or of a built-in, after any temporal and access words.
bool ParseCallItem(FormulaInfo& info, const ItemState& st, uint32_t& chain, uint32_t out) {
  uint8_t temporal = 0, options = 0;
  bool prefixed = false;
  while (const CallPrefix* p = CallPrefixOf(CurKind())) {
    prefixed = true;
    if (p->temporal) {
      temporal = p->temporal;
      Program().usesTemporal = true;
    }
    options |= p->options;
    // LX_NOT only keeps a blank the end of a name: without a keyword context the next
    // words would run together into one predicate name.
    uint32_t flags = LX_NOT;
    if (!temporal) flags |= LX_INIT;
    if (options != kAllOptions) flags |= LX_NOH;
    NextToken(flags);
  }
  if (CurKind() != kTkAtom) return ErrorAt(msg::kPredicateNameAwaited);
  const Token& t = CurToken();
  if (t.length == 0) return ErrorAt(msg::kEmptyAtom);
  if (const Builtin* bi = BuiltinByName(t.text))
    return ParseBuiltinCall(info, *bi, st, prefixed, chain, out);
  Addr name = 0, args = 0;
  uint32_t argc = 0;
  SourcePoint start = t.start;
  if (ParseHead(kCallMask, false, name, argc, args)) return true;
  NoteSource(SourceKind::Call, name, argc, start, info.context != BodyContext::Relation);
  FormulaNode node = StoreCallNode(out, kNodeCall, name, argc, args, st);
  node.set_temporal(temporal);
  node.set_callOptions(options);
  return false;
}

// A parenthesised formula; its not level and once code are those of the item.
bool ParseNestedFormula(FormulaInfo& info, const ItemState& st, uint32_t& chain, uint32_t out) {
  NestingLevel nesting;
  if (nesting.tooDeep()) return true;
  NextToken(kBodyFlags);
  if (ParsePlus(info, st, chain, chain, out)) return true;
  if (CurKind() != ')') return ErrorAt(msg::kRightParenthesis);
  NextToken(0);
  return false;
}

// One item: its not and once prefixes, then what it is.
bool ParseItem(FormulaInfo& info, ItemState st, uint32_t& chain, uint32_t out) {
  bool onceSeen = false;
  for (;;) {
    uint32_t k = CurKind();
    if (k == kTkNot) {
      if (st.notLevel == kMaxNotLevel) return ErrorAt(msg::kNestingTooDeep);
      ++st.notLevel;
      st.afterNot = true;
      NextToken(kAfterNotFlags);
    } else if (k == kTkOnce || k == kTkAOnce) {
      if (st.afterNot) return ErrorAt(msg::kOnceAfterNot);
      if (onceSeen) return ErrorAt(msg::kMultipleOnce);
      uint32_t code = ((st.onceCode + 2u) & ~1u) | (k == kTkAOnce ? 1u : 0u);
      if (code > kMaxOnceCode) return ErrorAt(msg::kNestingTooDeep);
      st.onceCode = static_cast<uint8_t>(code);
      st.afterOnce = onceSeen = true;
      NextToken(kAfterOnceFlags);
    } else {
      break;
    }
  }
  uint32_t k = CurKind();
  if (k == '(') return ParseNestedFormula(info, st, chain, out);
  if (k == kTkAtom || CallPrefixOf(k)) return ParseCallItem(info, st, chain, out);
  bool expressionsAllowed = info.context == BodyContext::Rule && !st.afterOnce;
  if (expressionsAllowed && (k == kTkVar || StartsCondition(k) || k == '[' || k == '`'))
    return ParseExpressionItem(st, out);
  return ErrorAt(msg::kPredicateOrParenthesis);
}

bool ParseWith(FormulaInfo& info, const ItemState& st, uint32_t inherited, uint32_t& collected,
               uint32_t out) {
  uint32_t chain = inherited;
  bool failed = ParseLevel(
      kConnWith, st, out, [&](uint32_t, uint32_t slot) { return ParseItem(info, st, chain, slot); },
      [&](uint32_t, bool& more) {
        more = CurKind() == '&';
        if (!more) return false;
        if (info.context != BodyContext::Goal) return ErrorAt(msg::kWithOnlyInGoal);
        chain |= WB_WITH;
        if (chain & WB_BUILTINS) return ReportWith(WithBuiltinName(chain & WB_BUILTINS));
        Program().usesWith = true;
        NextToken(kAfterWithFlags);
        return false;
      });
  collected |= chain;
  return failed;
}

bool ParseTimes(FormulaInfo& info, const ItemState& st, uint32_t inherited, uint32_t& collected,
                uint32_t out) {
  // Only the first operand stands directly after a not or once in front of the brackets.
  ItemState later = st;
  later.afterNot = later.afterOnce = false;
  return ParseLevel(
      kConnTimes, st, out,
      [&](uint32_t i, uint32_t slot) {
        return ParseWith(info, i == 0 ? st : later, inherited, collected, slot);
      },
      [&](uint32_t, bool& more) { return NextOperandAfter('*', kBodyFlags, more); });
}

bool ParsePlus(FormulaInfo& info, const ItemState& st, uint32_t inherited, uint32_t& collected,
               uint32_t out) {
  return ParseLevel(
      kConnPlus, st, out,
      [&](uint32_t, uint32_t slot) { return ParseTimes(info, st, inherited, collected, slot); },
      [&](uint32_t, bool& more) {
        NextOperandAfter('+', kBodyFlags, more);
        if (more) info.usesPlus = true;
        return false;
      });
}

// ---- relation bodies ------------------------------------------------------------------------
bool ParseRelationSequence(FormulaInfo& info, uint32_t out);

bool ParseRelationCall(FormulaInfo& info, uint32_t out) {
  if (CurToken().length == 0) return ErrorAt(msg::kEmptyAtom);
  Addr name = 0, args = 0;
  uint32_t argc = 0;
  SourcePoint start = CurToken().start;
  if (ParseHead(kCallMask, false, name, argc, args)) return true;
  NoteSource(SourceKind::Call, name, argc, start, false);
  bool recursive = name == info.headName && argc == info.headArgc;
  StoreCallNode(out, recursive ? kNodeCall : kNodeOtherCall, name, argc, args, ItemState{});
  return false;
}

bool ParseRelationItem(FormulaInfo& info, uint32_t out) {
  uint32_t k = CurKind();
  if (k == kTkAtom) return ParseRelationCall(info, out);
  if (k == '(') {
    NestingLevel nesting;
    if (nesting.tooDeep()) return true;
    NextToken(kRelationBodyFlags);
    if (ParseRelationSequence(info, out)) return true;
    if (CurKind() != ')') return ErrorAt(msg::kRightParenthesis);
    NextToken(0);
    return false;
  }
  if (k == kTkVar || StartsCondition(k) || k == '[' || k == '`')
    return ParseExpressionItem(ItemState{}, out);
  return ErrorAt(msg::kPredicateOrParenthesis);
}

bool ParseRelationTimes(FormulaInfo& info, uint32_t out) {
  return ParseLevel(
      kConnTimes, ItemState{}, out,
      [&](uint32_t, uint32_t slot) { return ParseRelationItem(info, slot); },
      [&](uint32_t slot, bool& more) {
        // The recursive call ends its product: nothing may follow it there.
        if (CurKind() == '*' && LastLeaf(gNodes.At(slot)).tag() == kNodeCall)
          return ErrorAt(msg::kRelationSeparator);
        return NextOperandAfter('*', kRelationBodyFlags, more);
      });
}

bool ParseRelationSequence(FormulaInfo& info, uint32_t out) {
  return ParseLevel(
      kConnSeq, ItemState{}, out,
      [&](uint32_t, uint32_t slot) { return ParseRelationTimes(info, slot); },
      [&](uint32_t, bool& more) {
        more = CurKind() == ',' || CurKind() == '#';
        if (more) NextToken(kRelationBodyFlags);
        return false;
      });
}

// ---- after a body -------------------------------------------------------------------------------
bool ExpectPoint() {
  if (CurKind() == '.' || CurKind() == kTkEnd) return false;
  return ErrorAt(msg::kPointAtEnd);
}

// Arguments of kind variable take the kind that the whole body's usage gives them.
void RetypeCallArguments(FormulaNode top) {
  std::vector<Addr> pending{top.a};
  while (!pending.empty()) {
    FormulaNode n{pending.back()};
    pending.pop_back();
    if (n.isCompound()) {
      for (uint32_t i = 0; i < n.childCount(); ++i) pending.push_back(n.child(i).a);
    } else if ((n.tag() == kNodeCall || n.tag() == kNodeOtherCall || IsBuiltinTag(n.tag())) &&
               n.argc()) {
      RetypeVariableArgs(n.args(), n.argc());
    }
  }
}

// Moves the parsed top node from its slot to out.
void Deliver(uint32_t slot, FormulaNode out) {
  CopyBytes(out.a, gNodes.At(slot).a, FormulaNode::kSize);
  gNodes.PopTo(0);
  RetypeCallArguments(out);
}

}  // namespace

bool ParseFormula(FormulaInfo& info, FormulaNode out) {
  gNodes.PopTo(0);
  uint32_t slot = gNodes.Push();
  uint32_t collected = 0;
  if (ParsePlus(info, ItemState{}, 0, collected, slot) ||
      (info.context == BodyContext::Rule && ExpectPoint())) {
    gNodes.PopTo(0);
    return true;
  }
  Deliver(slot, out);
  return false;
}

bool ParseRelationBody(FormulaInfo& info, FormulaNode out) {
  gNodes.PopTo(0);
  uint32_t slot = gNodes.Push();
  if (ParseRelationSequence(info, slot)) {
    gNodes.PopTo(0);
    return true;
  }
  // The body's last leaf must be the recursive call that gives the next state.
  if ((LastLeaf(gNodes.At(slot)).tag() != kNodeCall && ErrorAt(msg::kTimesAwaited)) ||
      ExpectPoint()) {
    gNodes.PopTo(0);
    return true;
  }
  Deliver(slot, out);
  return false;
}

}  // namespace vesk
