// Statements of the program text: constant definitions, domains, the source text, facts
// (arrays of facts included), rules and relations, their heads and arguments.
#include "frontend/statement.h"

#include <string>
#include <string_view>
#include <vector>

#include "frontend/errors.h"
#include "frontend/expression.h"
#include "frontend/formula.h"
#include "frontend/front_end.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/source_index.h"
#include "frontend/stmt_vars.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// Stores a constant argument: its kind, the tag of its value and the value.
void SetConstant(ArgView out, uint32_t kind, uint8_t tag, uint32_t value) {
  out.set_tag(tag);
  out.set_value(value);
  out.set_kind(kind);
}

// The token after an argument, an element or a constant value: a separator.
constexpr uint32_t kSeparatorFlags = 0;
// Tokens that begin an argument or a list element (numbers may carry a sign).
constexpr uint32_t kElementFlags = LX_SIGNED;
// The token after a head: ":-" and "->" may follow a name without arguments.
constexpr uint32_t kAfterHeadFlags = LX_NECK | LX_ARROW;
// The token after a statement's leading name, to tell a constant definition.
constexpr uint32_t kLookaheadFlags = LX_SIGNED | LX_NECK | LX_ARROW;

HeadState& gHead = gFrontEnd.head;          // the head being parsed
HeadState& gLastHead = gFrontEnd.lastHead;  // the last head finished

std::string_view TokenText() { return {CurToken().text, CurToken().length}; }
bool IsDimensionMark() { return IsKind(';') || IsKind('?'); }
bool AtStatementEnd() { return IsKind('.') || IsKind(kTkEnd); }

void ClearArg(ArgView arg) { Fill(arg.a, 0, ArgView::kSize); }

// ---- enumerations ---------------------------------------------------------------------------

// One element of an enumeration or a list constant (its first token is current): an atom
// or a constant expression. On success the token after it is current.
bool ParseConstantValue(EnumValue& value) {
  if (IsKind(kTkAtom)) {
    value = {kTagAtom, AtomOf(TokenText())};
    NextToken(kSeparatorFlags);
    return false;
  }
  int32_t number = 0;
  if (ParseConstantExpression(number)) return true;
  value = {kTagInt, static_cast<uint32_t>(number)};
  return false;
}

// The elements of "[e1, e2, ...]": the current token is "["; atoms or constant expressions
// separated by ",". On success "]" is current and at least two elements were read.
bool ParseEnumerationElements(std::vector<EnumValue>& elements) {
  elements.clear();
  NextToken(kElementFlags);
  while (!(IsKind(']') && elements.empty())) {
    EnumValue value;
    if (ParseConstantValue(value)) return true;
    elements.push_back(value);
    if (IsKind(']')) break;
    if (!IsKind(',')) return ErrorAt(msg::kRightBracket);
    NextToken(kElementFlags);
  }
  if (elements.size() < 2) return ErrorAt(msg::kDomainTooSmall);
  return false;
}

// An anonymous enumeration in brackets (current token "["): its domain index in index.
// On success "]" is current.
bool ParseAnonymousEnumeration(uint32_t& index) {
  std::vector<EnumValue> elements;
  if (ParseEnumerationElements(elements)) return true;
  index = AddAnonymousEnumeration(elements.data(), static_cast<uint32_t>(elements.size()));
  if (index == kNoDomain) return ErrorAt(msg::kTooManyDomains);
  return false;
}

// ---- lists ------------------------------------------------------------------------------

struct ListElement {
  uint8_t tag;  // kElemVar, kElemAnon, or a constant tag
  uint32_t value;
  uint8_t var;
};

// A list constant of 9-byte items ended by a copy of the end item; [] for no elements.
Addr BuildListConst(const std::vector<ListElement>& elements) {
  if (elements.empty()) return EnsureEmptyList();
  uint32_t n = static_cast<uint32_t>(elements.size());
  Addr list = PoolAlloc((n + 1) * ListItem::kSize);
  for (uint32_t i = 0; i < n; ++i) {
    ListItem item{list + i * ListItem::kSize};
    item.set_tag(elements[i].tag);
    item.set_payload(elements[i].value);
    item.set_length(n - i);
  }
  CopyBytes(list + n * ListItem::kSize, EnsureEmptyList(), ListItem::kSize);
  return list;
}

// A list-pattern run: one item per head element and the tail item.
Addr BuildPattern(const std::vector<ListElement>& head, const ListElement& tail) {
  uint32_t n = static_cast<uint32_t>(head.size());
  Addr run = PoolAllocZeroed((n + 1) * PatternItem::kSize);
  for (uint32_t i = 0; i <= n; ++i) {
    const ListElement& e = i < n ? head[i] : tail;
    PatternItem item{run + i * PatternItem::kSize};
    item.set_remaining(n - i);
    item.set_elemTag(e.tag);
    item.set_elemValue(e.tag == kElemVar || e.tag == kElemAnon ? 0 : e.value);
    item.set_elemVar(e.var);
  }
  return run;
}

// Enters a variable of a list with the given usage; -1 when the table is full (reported).
int ListVariable(uint32_t mask, uint32_t use) {
  return AddStmtVarUse(TokenName(), use | (mask & AM_USE_BIND));
}

// The constant elements of a list up to "]" (current token: the first element). On success
// "]" is current.
bool ParseConstantElements(std::vector<ListElement>& elements) {
  for (;;) {
    if (IsKind(']') && elements.empty()) return false;
    EnumValue value;
    if (ParseConstantValue(value)) return true;
    elements.push_back({value.tag, value.payload, 0});
    if (IsKind(']')) return false;
    if (!IsKind(',')) return ErrorAt(msg::kListEnd);
    NextToken(kElementFlags);
  }
}

// The tail after "|" (current token: the one after the bar); on success the closing "]"
// of the pattern is current.
bool ParseListTail(uint32_t mask, ListElement& tail) {
  if (IsKind('[')) {
    std::vector<ListElement> elements;
    NextToken(kElementFlags);
    if (ParseConstantElements(elements)) return true;
    tail = {kTagList, BuildListConst(elements), 0};
  } else if (IsKind(kTkVar)) {
    int index = ListVariable(mask, VU_LIST);
    if (index < 0) return true;
    tail = {kElemVar, 0, static_cast<uint8_t>(index)};
  } else if (IsKind(kTkAnon)) {
    if (!(mask & AM_ANON_IN_LIST)) return ErrorAt(msg::kAnonymousHere);
    tail = {kElemAnon, 0, 0};
  } else {
    return ErrorAt(msg::kElementNotVariable);
  }
  NextToken(kSeparatorFlags);
  if (!IsKind(']')) return ErrorAt(msg::kListEnd);
  return false;
}

// A list argument (current token "["): a list constant, or a list pattern once a variable,
// "_" or a tail occurs. On success the token after "]" is current.
bool ParseListArgument(uint32_t mask, ArgView out) {
  std::vector<ListElement> elements;
  ListElement tail{kTagList, 0, 0};
  bool pattern = false;
  uint32_t variables = 0;
  NextToken(kElementFlags);
  while (!(IsKind(']') && elements.empty())) {
    if (IsKind(kTkVar) || IsKind(kTkAnon)) {
      if (!(mask & AM_TAIL)) return ErrorAt(msg::kIllegalArgument);
      if (IsKind(kTkAnon) && !(mask & AM_ANON_IN_LIST)) return ErrorAt(msg::kAnonymousHere);
      if (variables == kMaxListVariables)
        return ErrorAtNum(msg::kTooManyListVariables, kMaxListVariables + 1);
      ++variables;
      pattern = true;
      if (IsKind(kTkAnon)) {
        elements.push_back({kElemAnon, 0, 0});
      } else {
        int index = ListVariable(mask, VU_SINGLE);
        if (index < 0) return true;
        elements.push_back({kElemVar, 0, static_cast<uint8_t>(index)});
      }
      NextToken(kSeparatorFlags);
    } else {
      EnumValue value;
      if (ParseConstantValue(value)) return true;
      elements.push_back({value.tag, value.payload, 0});
    }
    if (IsKind(']')) break;
    if (IsKind('|') && (mask & AM_TAIL)) {
      pattern = true;
      NextToken(kSeparatorFlags);
      if (ParseListTail(mask, tail)) return true;
      break;
    }
    if (!IsKind(',')) return ErrorAt(pattern ? msg::kListSeparator : msg::kListEnd);
    NextToken(kElementFlags);
  }
  if (pattern) {
    if (tail.tag == kTagList && tail.value == 0) tail.value = EnsureEmptyList();
    out.set_value(BuildPattern(elements, tail));
    out.set_kind(kKindPattern);
    gHead.hasPattern = true;
  } else {
    SetConstant(out, kKindList, kTagList, BuildListConst(elements));
  }
  NextToken(kSeparatorFlags);
  return false;
}

// ---- array dimensions and init-lists ------------------------------------------------------

// Counts a finished dimension into the head; true when the array grew too big (reported).
bool AddDimension(ArgView out, uint64_t size) {
  out.set_kind(kKindArray);
  out.set_size(static_cast<uint32_t>(size));
  ++gHead.dimensions;
  gHead.arraySize *= size;
  if (size > kMaxArraySize || gHead.arraySize > kMaxArraySize)
    return ErrorAtNum(msg::kArrayTooBig, kMaxArraySize);
  return false;
}

// An integer-interval dimension low..high (the token after it is current).
bool MakeIntervalDimension(ArgView out, int32_t low, int32_t high) {
  if (low > high) return ErrorAt(msg::kIntervalOrder);
  out.set_arraySub(kSubInterval);
  out.set_aux(static_cast<uint32_t>(low));
  out.set_aux2(static_cast<uint32_t>(high));
  return AddDimension(out, static_cast<uint64_t>(int64_t{high} - low + 1));
}

// A dimension over an enumeration: ";" or "?" is current, then the name of an
// enumeration or an anonymous one in brackets.
bool ParseEnumerationDimension(uint32_t mask, ArgView out) {
  if (!(mask & AM_ARRAY)) return ErrorAt(msg::kDimensionHere);
  NextToken(kSeparatorFlags);
  uint32_t index = kNoDomain;
  if (IsKind(kTkAtom)) {
    index = FindDomain(TokenName(), kDomEnum);
    if (index == kNoDomain) return ErrorAt(msg::kDomainUndefined);
  } else if (IsKind('[')) {
    if (ParseAnonymousEnumeration(index)) return true;
  } else {
    return ErrorAt(msg::kLeftBracket);
  }
  const DomainEntry& domain = Domain(index);
  out.set_arraySub(kSubEnum);
  out.set_aux(domain.w1);
  NextToken(kSeparatorFlags);
  return AddDimension(out, domain.w2);
}

// An init-list: ":" (one or more) is current, then an enumeration's name or "[...]".
bool ParseInitList(ArgView out) {
  if (!gHead.active || gHead.dimensions == 0) return ErrorAt(msg::kInitListOutsideArray);
  uint32_t extraColons = 0;
  NextToken(kSeparatorFlags);
  while (IsKind(':')) {
    ++extraColons;
    NextToken(kSeparatorFlags);
  }
  if (extraColons >= gHead.dimensions) return ErrorAt(msg::kInitListTooDeep);
  uint32_t index = kNoDomain;
  if (IsKind(kTkAtom)) index = FindDomain(TokenName(), kDomEnum);
  if (IsKind('[')) {
    if (ParseAnonymousEnumeration(index)) return true;
  } else if (index == kNoDomain) {
    return ErrorAt(msg::kLeftBracket);
  }
  out.set_kind(kKindAtom | kKindInt);
  out.set_arraySub(kSubInitList);
  out.set_aux(Domain(index).w1);
  out.set_aux2(extraColons);
  NextToken(kSeparatorFlags);
  return false;
}

// ---- the other argument kinds -------------------------------------------------------------

bool ParseVariableArgument(uint32_t mask, ArgView out) {
  int index = AddStmtVarUse(TokenName(), mask & 0xFF);
  if (index < 0) return true;
  out.set_kind(kKindVar);
  out.set_aux(static_cast<uint32_t>(index));
  NextToken(kSeparatorFlags);
  return false;
}

// The token's text as the argument's payload: interned, or copied with AM_COPY_TEXT.
Addr TokenTextPayload(uint32_t mask) {
  if (mask & AM_COPY_TEXT) return PoolString(CurToken().text, CurToken().length);
  return TokenName();
}

bool ParseAtomArgument(uint32_t mask, ArgView out) {
  if (mask & AM_ATOM_TEXT) {
    SetConstant(out, kKindName, kTagName, TokenTextPayload(mask));
    NextToken(kSeparatorFlags);
    return false;
  }
  Addr name = TokenName();
  uint32_t domain = FindDomain(name, kDomIntInterval);
  if (domain != kNoDomain) {
    if (!(mask & AM_ARRAY)) return ErrorAt(msg::kDomainNameHere);
    NextToken(kSeparatorFlags);
    const DomainEntry& d = Domain(domain);
    return MakeIntervalDimension(out, static_cast<int32_t>(d.w1), static_cast<int32_t>(d.w2));
  }
  SetConstant(out, kKindAtom, kTagAtom, AtomOfName(name));
  NextToken(kSeparatorFlags);
  return false;
}

// A constant expression, or the low end of an interval dimension when ";" or "?" follows.
bool ParseExpressionArgument(uint32_t mask, ArgView out) {
  int32_t low = 0;
  if (ParseConstantExpression(low)) return true;
  if (!IsDimensionMark()) {
    SetConstant(out, kKindInt, kTagInt, static_cast<uint32_t>(low));
    return false;
  }
  if (!(mask & AM_ARRAY)) return ErrorAt(msg::kDimensionHere);
  NextToken(kElementFlags);
  int32_t high = 0;
  if (ParseConstantExpression(high)) return true;
  return MakeIntervalDimension(out, low, high);
}

// ":" width [l | r] after an argument, kept in aux2.
bool ParseOutputFormat(ArgView out) {
  NextToken(LX_UNSIGNED);
  if (!IsKind(kTkInt)) return ErrorAt(msg::kUnsignedAwaited);
  uint32_t width = static_cast<uint32_t>(CurToken().value);
  if (width > kMaxFormatWidth) return ErrorAt(msg::kFormatRange);
  uint32_t align = kAlignUnset;
  NextToken(LX_ALIGN);
  if (IsKind(kTkAlignL) || IsKind(kTkAlignR)) {
    align = IsKind(kTkAlignL) ? kAlignLeft : kAlignRight;
    NextToken(kSeparatorFlags);
  }
  out.set_aux2(kFormatPresent | align << 8 | width);
  return false;
}

// The argument by its first token; the mask has been checked to allow its kind.
bool ParseArgumentBody(uint32_t mask, ArgView out) {
  uint32_t kind = CurKind();
  if (kind == kTkVar) return ParseVariableArgument(mask, out);
  if (kind == kTkAnon) {
    out.set_kind(kKindAnon);
    NextToken(kSeparatorFlags);
    return false;
  }
  if (kind == kTkString || kind == kTkSource) {
    bool string = kind == kTkString;
    out.set_tag(string ? kTagString : kTagSource);
    out.set_kind(string ? kKindString : kKindSource);
    out.set_value(
        string ? TokenTextPayload(mask)
               : PoolString(SourceBuffer().data(), static_cast<uint32_t>(SourceBuffer().size())));
    NextToken(kSeparatorFlags);
    return false;
  }
  if (kind == kTkAtom) return ParseAtomArgument(mask, out);
  if (kind == '[') return ParseListArgument(mask, out);
  if (kind == ';' || kind == '?') return ParseEnumerationDimension(mask, out);
  if (kind == ':') return ParseInitList(out);
  return ParseExpressionArgument(mask, out);
}

// The mask bit an argument's first token needs (0: no bit, always allowed).
uint32_t MaskBitFor(uint32_t kind) {
  switch (kind) {
    case kTkVar:
      return AM_VAR;
    case kTkAnon:
      return AM_ANON;
    case kTkString:
      return AM_STRING;
    case kTkSource:
      return AM_SOURCE;
    case kTkAtom:
      return AM_ATOM | AM_ATOM_TEXT;
    case '[':
      return AM_LIST;
    case ';':
    case '?':
    case ':':
      return 0;  // dimensions and init-lists give their own messages
    default:
      return AM_CONST;
  }
}

// ---- facts --------------------------------------------------------------------------------

// The run of elements of an enumeration dimension that follow position p: all the others in
// cyclic order (cyclic) or those up to the end (else), with distances 1, 2, ...; the last
// element's run of followers holds the element itself at distance 0.
Addr FollowerRun(Addr enumRun, uint32_t count, uint32_t p, bool cyclic) {
  if (p == 0) return enumRun + EnumItem::kSize;  // the enumeration's run from its second item
  bool selfOnly = !cyclic && p == count - 1;
  uint32_t n = cyclic ? count - 1 : selfOnly ? 1 : count - 1 - p;
  Addr run = PoolAlloc((n + 1) * EnumItem::kSize);
  for (uint32_t t = 0; t < n; ++t) {
    uint32_t from = selfOnly ? p : (p + 1 + t) % count;
    EnumItem src{enumRun + from * EnumItem::kSize};
    EnumItem item{run + t * EnumItem::kSize};
    item.set_revIndex(n - 1 - t);
    item.set_position(selfOnly ? 0 : t + 1);
    item.set_tag(src.tag());
    item.set_payload(src.payload());
  }
  EnumItem{run + n * EnumItem::kSize}.SetEnd();
  return run;
}

// Per enumeration dimension, the follower runs of each position (shared by all facts
// that hold that element).
struct DimensionRuns {
  Addr elements = 0;  // the enumeration's own run
  std::vector<Addr> cyclic, following;
};

uint32_t EnumCount(Addr run) { return EnumItem{run}.revIndex() + 1; }

// Counts a warning for every init-list whose length differs from the product of the sizes
// of the dimensions it spans.
void CheckInitListSizes(Addr args, uint32_t argc, uint32_t dimensions, const SourcePoint& at) {
  for (uint32_t a = 0; a < argc; ++a) {
    ArgView arg = ArgView{args}.at(a);
    if (arg.arraySub() != kSubInitList) continue;
    uint64_t spanned = 1;
    for (uint32_t d = arg.aux2(); d < dimensions; ++d) spanned *= ArgView{args}.at(d).size();
    if (EnumCount(arg.aux()) == spanned) continue;
    WarnAt(&WarningCounters::wrongArraySize, at,
           msg::kWarnLength + std::to_string(EnumCount(arg.aux())) + msg::kWarnOfArgument +
               std::to_string(a + 1) + msg::kWarnArrayLength + std::to_string(spanned));
  }
}

// A private copy of every list pattern of args: linking fills the places of each fact's
// variables into its own patterns.
void CopyPatterns(Addr args, uint32_t argc) {
  for (uint32_t a = 0; a < argc; ++a) {
    ArgView arg = ArgView{args}.at(a);
    if (arg.kind() != kKindPattern) continue;
    uint32_t items = PatternItem{arg.value()}.remaining() + 1;
    arg.set_value(PoolCopy(arg.value(), items * PatternItem::kSize));
  }
}

// Writes the values of array fact number `index` (d0 varying fastest) into args.
// radix[d] is the product of the sizes of the dimensions below d.
void FillArrayValues(Addr args, uint32_t argc, uint32_t dimensions, uint32_t index,
                     const std::vector<DimensionRuns>& runs, const std::vector<uint32_t>& radix) {
  uint32_t rest = index;
  for (uint32_t d = 0; d < dimensions; ++d) {
    ArgView dim = ArgView{args}.at(d);
    uint32_t position = rest % dim.size();
    rest /= dim.size();
    if (dim.arraySub() == kSubInterval) {
      dim.set_tag(kTagInt);
      dim.set_value(dim.aux() + position);
    } else {
      EnumItem element{runs[d].elements + position * EnumItem::kSize};
      dim.set_tag(element.tag());
      dim.set_value(element.payload());
      dim.set_aux(runs[d].cyclic[position]);
      dim.set_aux2(runs[d].following[position]);
    }
  }
  for (uint32_t a = dimensions; a < argc; ++a) {
    ArgView arg = ArgView{args}.at(a);
    if (arg.arraySub() != kSubInitList) continue;
    uint32_t spanIndex = index / radix[arg.aux2()];
    EnumItem element{arg.aux() + (spanIndex % EnumCount(arg.aux())) * EnumItem::kSize};
    arg.set_tag(element.tag());
    arg.set_value(element.payload());
    arg.set_kind(element.tag() == kTagAtom ? kKindAtom : kKindInt);
  }
}

// A zeroed definition record of size bytes with its kind and head.
PredDef NewDefinition(uint8_t kind, uint32_t size, Addr name, uint32_t argc, Addr args) {
  PredDef def{PoolAllocZeroed(size)};
  def.set_kind(kind);
  def.set_name(name);
  def.set_argc(argc);
  def.set_args(args);
  return def;
}

FactDef NewFact(Addr name, uint32_t argc, Addr args, Addr vars, uint32_t varCount, bool lin,
                bool com, bool dynamic, uint16_t group) {
  FactDef fact{NewDefinition(kDefFact, FactDef::kSize, name, argc, args)};
  fact.set_lin(lin ? 1 : 0);
  fact.set_vars(vars);
  fact.set_varCount(varCount);
  fact.set_dynamic(dynamic ? 1 : 0);
  fact.set_group(group);
  fact.set_com(com ? 1 : 0);
  return fact;
}

// Stores the fact records of one declaration: one record, or one per combination of the
// index values of its dimensions.
void StoreFacts(Addr name, uint32_t argc, Addr args, const HeadState& head, bool lin, bool com) {
  ProgramStore& program = Program();
  uint16_t group = static_cast<uint16_t>(program.factGroups++);
  Addr vars = EmitVarTable();
  uint32_t varCount = StmtVars().count;
  // A Com fact's variables raise no once-only warning, so none of them is marked as seen
  // once: the warnings text lists exactly the facts the counter counted.
  if (com)
    for (uint32_t i = 0; i < varCount; ++i) {
      VarEntry entry = VarEntry{vars}.at(i);
      entry.set_usage(static_cast<uint8_t>(entry.usage() & ~kUsageSeenOnce));
    }
  // A Lin fact with a pattern gets fresh cells too: after a renewal by "&" it can be used
  // again while an earlier caller still holds an instance based in its cells.
  bool dynamic = head.hasPattern && !com;
  if (head.dimensions == 0) {
    StoreDefinition(NewFact(name, argc, args, vars, varCount, lin, com, dynamic, group));
    return;
  }
  CheckInitListSizes(args, argc, head.dimensions, head.start);
  std::vector<DimensionRuns> runs(head.dimensions);
  std::vector<uint32_t> radix(head.dimensions + 1, 1);
  for (uint32_t d = 0; d < head.dimensions; ++d) {
    ArgView dim = ArgView{args}.at(d);
    radix[d + 1] = radix[d] * dim.size();
    if (dim.arraySub() != kSubEnum) continue;
    runs[d].elements = dim.aux();
    for (uint32_t p = 0; p < dim.size(); ++p) {
      runs[d].cyclic.push_back(FollowerRun(dim.aux(), dim.size(), p, true));
      runs[d].following.push_back(FollowerRun(dim.aux(), dim.size(), p, false));
    }
  }
  uint32_t total = static_cast<uint32_t>(head.arraySize);
  for (uint32_t index = 0; index < total; ++index) {
    Addr copy = PoolCopy(args, argc * ArgView::kSize);
    if (index > 0) CopyPatterns(copy, argc);
    FillArrayValues(copy, argc, head.dimensions, index, runs, radix);
    StoreDefinition(NewFact(name, argc, copy, vars, varCount, lin, com, dynamic, group));
  }
}

// ---- rules and relations ------------------------------------------------------------------

// The end of a rule or relation, whose body parser has seen the "." that closes it: the
// variable checks, the variable table, storing.
bool FinishBody(PredDef def, Addr args, uint32_t argc) {
  if (CheckStatementVariables(false)) return true;
  RetypeVariableArgs(args, argc);
  def.set_vars(EmitVarTable());
  def.set_varCount(StmtVars().count);
  StoreDefinition(def);
  return false;
}

// A rule: ":-" is current.
bool ParseRule(Addr name, uint32_t argc, Addr args, bool lin, bool com) {
  if (gLastHead.dimensions) return ErrorAt(msg::kArrayOfRules);
  if (com) return ErrorAt(msg::kRuleCom);
  RuleDef rule{NewDefinition(kDefRule, RuleDef::kSize, name, argc, args)};
  rule.set_lin(lin ? 1 : 0);
  FormulaInfo info{.context = BodyContext::Rule, .headName = name, .headArgc = argc};
  NextToken(kBodyFlags);
  if (ParseFormula(info, rule.body())) return true;
  rule.set_fastDelete(info.fastDelete ? 1 : 0);
  return FinishBody(rule, args, argc);
}

// A relation: "->" or "->>" is current.
bool ParseRelation(Addr name, uint32_t argc, Addr args, bool lin, bool com) {
  if (gLastHead.dimensions) return ErrorAt(msg::kArrayOfRelations);
  if (com) return ErrorAt(msg::kRelationCom);
  if (lin) return ErrorAt(msg::kRelationLin);
  RelationDef relation{NewDefinition(kDefRelation, RelationDef::kSize, name, argc, args)};
  relation.set_doubleArrow(IsKind(kTkDoubleArrow) ? 1 : 0);
  FormulaInfo info{.context = BodyContext::Relation, .headName = name, .headArgc = argc};
  NextToken(kRelationBodyFlags);
  if (ParseRelationBody(info, relation.body())) return true;
  return FinishBody(relation, args, argc);
}

// The variable checks and the records of a fact whose head was just parsed.
bool FinishFact(Addr name, uint32_t argc, Addr args, bool lin, bool com) {
  HeadState head = gLastHead;
  if (CheckStatementVariables(com)) return true;
  StoreFacts(name, argc, args, head, lin, com);
  return false;
}

// A fact list from its first head on: facts separated by "," or "#" up to "." or the end.
bool ParseFactList(Addr name, uint32_t argc, Addr args, bool lin, bool com) {
  for (;;) {
    if (FinishFact(name, argc, args, lin, com)) return true;
    if (AtStatementEnd()) return false;
    if (!IsKind(',') && !IsKind('#')) return ErrorAt(msg::kFactSeparator);
    ++Compile().statementNumber;
    ClearStmtVars();
    NextToken(kSeparatorFlags);
    if (!IsKind(kTkAtom)) return ErrorAt(msg::kPredicateName);
    if (ParseHead(kHeadMask, false, name, argc, args)) return true;
    NoteSource(SourceKind::Fact, name, argc, gLastHead.start);
  }
}

// A fact list, rule or relation from its head (the current token, an atom) on.
bool ParseDefinition(bool lin, bool com) {
  Addr name = 0, args = 0;
  uint32_t argc = 0;
  if (ParseHead(kHeadMask, false, name, argc, args)) return true;
  bool relation = IsKind(kTkArrow) || IsKind(kTkDoubleArrow);
  SourceKind kind = relation          ? SourceKind::Relation
                    : IsKind(kTkNeck) ? SourceKind::Rule
                                      : SourceKind::Fact;
  NoteSource(kind, name, argc, gLastHead.start);
  if (relation) return ParseRelation(name, argc, args, lin, com);
  if (IsKind(kTkNeck)) return ParseRule(name, argc, args, lin, com);
  return ParseFactList(name, argc, args, lin, com);
}

// The modifiers Lin and Com before a head, each at most once and not both.
bool ParseModifiers(bool& lin, bool& com) {
  for (;;) {
    if (IsKind(kTkLin)) {
      if (com) return ErrorAt(msg::kComNotLin);
      lin = true;
      NextToken(LX_UNSIGNED | LX_COM);
    } else if (IsKind(kTkCom)) {
      if (lin) return ErrorAt(msg::kLinNotCom);
      com = true;
      NextToken(LX_UNSIGNED | LX_LIN);
    } else {
      return false;
    }
  }
}

// "name = value" items separated by ","; the current token is "=" after the first name.
bool ParseConstantList(Addr name) {
  for (;;) {
    if (ParseConstantDefinition(name)) return true;
    if (AtStatementEnd()) return false;
    if (!IsKind(',')) return ErrorAt(msg::kConstantSeparator);
    NextToken(kSeparatorFlags);
    if (!IsKind(kTkAtom)) return ErrorAt(msg::kConstantName);
    name = TokenName();
    NoteConstantName(CurToken().start);
    NextToken(kSeparatorFlags);
    if (!IsKind('=')) return ErrorAt(msg::kSignEquals);
  }
}

// ---- constant definitions -----------------------------------------------------------------

bool DefineSourceText() {
  NextToken(LX_SOURCE);
  if (!IsKind(kTkSource)) return ErrorAt(msg::kSourceAwaited);
  const std::string& text = SourceBuffer();
  uint32_t length = static_cast<uint32_t>(text.size());
  Program().sourceText = PoolString(text.data(), length);
  Program().sourceLength = length;
  NextToken(kSeparatorFlags);
  return false;
}

// name = [e1, e2, ...]: "[" is current.
bool DefineNamedEnumeration(Addr name) {
  std::vector<EnumValue> elements;
  if (ParseEnumerationElements(elements)) return true;
  uint32_t count = static_cast<uint32_t>(elements.size());
  if (DefineEnumeration(name, elements.data(), count) == kNoDomain)
    return ErrorAt(msg::kTooManyDomains);
  NextToken(kSeparatorFlags);
  return false;
}

// name = atom, or name = atom ; atom: the first atom is current.
bool DefineAtomValue(Addr name) {
  Addr first = TokenName();
  NextToken(kSeparatorFlags);
  if (!IsDimensionMark()) {
    DefineConstant(name, kConstAtom, first);
    return false;
  }
  NextToken(kSeparatorFlags);
  if (!IsKind(kTkAtom)) return ErrorAt(msg::kAtomAwaited);
  Addr second = TokenName();
  if (DefineInterval(name, kDomAtomInterval, first, second) == kNoDomain)
    return ErrorAt(msg::kTooManyDomains);
  NextToken(kSeparatorFlags);
  return false;
}

// name = expression, or name = expression ; expression: the first token is current.
bool DefineIntegerValue(Addr name) {
  int32_t low = 0;
  if (ParseConstantExpression(low)) return true;
  if (!IsDimensionMark()) {
    DefineConstant(name, kConstInt, static_cast<uint32_t>(low));
    return false;
  }
  NextToken(kElementFlags);
  int32_t high = 0;
  if (ParseConstantExpression(high)) return true;
  if (DefineInterval(name, kDomIntInterval, static_cast<uint32_t>(low),
                     static_cast<uint32_t>(high)) == kNoDomain)
    return ErrorAt(msg::kTooManyDomains);
  return false;
}

}  // namespace

// ---- entry points ---------------------------------------------------------------------------

Addr EnsureEmptyList() {
  ProgramStore& program = Program();
  if (!program.emptyList) {
    program.emptyList = PoolAllocZeroed(ListItem::kSize);
    ListItem{program.emptyList}.set_tag(kTagListEnd);
  }
  return program.emptyList;
}

bool ParseArgument(uint32_t mask, ArgView out) {
  ClearArg(out);
  uint32_t needed = MaskBitFor(CurKind());
  if (needed && !(mask & needed)) return ErrorAt(msg::kIllegalArgument);
  if (ParseArgumentBody(mask, out)) return true;
  if ((mask & AM_FORMAT) && IsKind(':')) return ParseOutputFormat(out);
  return false;
}

bool ParseHead(uint32_t mask, bool exactlyOne, Addr& name, uint32_t& argc, Addr& args) {
  // Heads are not nested in practice; a nested call still gets its own scratch array.
  Addr& scratch = gFrontEnd.scratch.headArgs;
  uint32_t& depth = gFrontEnd.scratch.headDepth;
  if (!scratch) scratch = SpaceAllocZeroed(kMaxArguments * ArgView::kSize);
  HeadState outer = gHead;
  gHead = HeadState{};
  gHead.active = true;
  gHead.start = CurToken().start;
  Addr slots = depth == 0 ? scratch : PoolAlloc(kMaxArguments * ArgView::kSize);
  ++depth;
  name = TokenName();
  argc = 0;
  args = 0;
  bool error = false;
  NextToken(kAfterHeadFlags);
  if (!IsKind('(')) {
    if (exactlyOne) error = ErrorAt(msg::kLeftParenthesis);
  } else {
    NextToken(kElementFlags);
    if (IsKind(')') && !exactlyOne) {
      NextToken(kAfterHeadFlags);
    } else {
      uint32_t argMask = mask;
      for (;;) {
        ArgView arg = ArgView{slots}.at(argc);
        if (ParseArgument(argMask, arg)) {
          error = true;
          break;
        }
        if (arg.kind() != kKindArray) argMask &= ~AM_ARRAY;
        ++argc;
        if (IsKind(',') && !exactlyOne) {
          // The caret stands under the comma that would start the argument too many.
          if (argc == kMaxArguments) {
            error = ErrorAtNum(msg::kTooManyArguments, kMaxArguments);
            break;
          }
          NextToken(kElementFlags);
          continue;
        }
        if (!IsKind(')')) error = ErrorAt(msg::kRightParenthesis);
        break;
      }
      if (!error) {
        args = PoolCopy(slots, argc * ArgView::kSize);
        RetypeVariableArgs(args, argc);
        NextToken(kAfterHeadFlags);
      }
    }
  }
  --depth;
  gLastHead = gHead;
  gHead = outer;
  return error;
}

void RetypeVariableArgs(Addr args, uint32_t argc) {
  for (uint32_t i = 0; i < argc; ++i) {
    ArgView arg = ArgView{args}.at(i);
    if (arg.kind() != kKindVar) continue;
    uint32_t use = StmtVars().vars[arg.varNumber()].use;
    if (use & VU_SINGLE)
      arg.set_kind(kKindSingleVar);
    else if (use & VU_LIST)
      arg.set_kind(kKindListVar);
    arg.set_tag(0);
  }
}

bool ParseConstantDefinition(Addr name) {
  if (name == InternName("source")) return DefineSourceText();
  SourcePoint at = ConstantNamePoint();
  NextToken(kElementFlags);
  bool failed = IsKind('[')       ? DefineNamedEnumeration(name)
                : IsKind(kTkAtom) ? DefineAtomValue(name)
                                  : DefineIntegerValue(name);
  if (!failed) NoteSource(SourceKind::Constant, name, 0, at);
  return failed;
}

bool ParseFact(bool lin, bool com) {
  Addr name = 0, args = 0;
  uint32_t argc = 0;
  if (ParseHead(kHeadMask, false, name, argc, args)) return true;
  NoteSource(SourceKind::Fact, name, argc, gLastHead.start);
  return FinishFact(name, argc, args, lin, com);
}

bool AtomStartsConstantDefinition() {
  Token saved = CurToken();
  NextToken(kLookaheadFlags);
  if (IsKind('=')) {
    NoteConstantName(saved.start);
    return true;
  }
  PushBack(CurToken());
  CurToken() = saved;
  return false;
}

bool ParseStatement() {
  MarkStatementStart();
  ClearStmtVars();
  if (IsKind(kTkAtom)) {
    Addr name = TokenName();
    if (AtomStartsConstantDefinition()) return ParseConstantList(name);
    return ParseDefinition(false, false);
  }
  bool lin = false, com = false;
  if (ParseModifiers(lin, com)) return true;
  if (!IsKind(kTkAtom)) return ErrorAt(msg::kPredicateName);
  return ParseDefinition(lin, com);
}

}  // namespace vesk
