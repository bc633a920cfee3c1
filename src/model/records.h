// Views of the byte-packed records of the compiled program. A view holds one
// address; its accessors read and write the fields at fixed offsets. No record
// owns storage of its own: all of them live in the address space.
#pragma once
#include <cstdint>

#include "model/space.h"

namespace vesk {

#include "model/record_fields.h"

// ---- value tags ---------------------------------------------------------------------------
enum ValueTag : uint8_t {
  kTagUnbound = 0,
  kTagAtom = 1,
  kTagInt = 2,
  kTagList = 4,
  kTagListEnd = 8,
  kTagString = 16,
  kTagSource = 32,
  kTagName = 48,
  kTagInstance = 64,
  kTagRef = 128,
};

// ---- run-time value cells ----------------------------------------------------------------
// A variable's cell, and every value stored elsewhere (an enumeration element, a list item's
// first five bytes): the tag byte (ValueTag), then the 32-bit payload (the atom, the integer,
// a list's first item, a string's text, or, for a reference, the cell it stands for). A
// variable that can hold a list-pattern instance has the wide form, whose base is the area
// the pattern's variables are placed in (the payload then is the pattern's first item).
struct ValueCell {
  static constexpr uint32_t kSize = 5, kWideSize = 9;
  // Bytes every area of cells keeps free after its last cell: a wide value written into a
  // narrow last cell then stays inside the area's own block.
  static constexpr uint32_t kAreaSlack = kWideSize - kSize;
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(payload, 1)
  VK_FIELD32(base, 5)
};

// ---- list constants: 9-byte items ended by an end item (tag 8) -----------------------------
struct ListItem {
  static constexpr uint32_t kSize = 9;
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(payload, 1)
  VK_FIELD32(length, 5)
  ListItem next() const { return {a + kSize}; }
  bool isEnd() const { return tag() == kTagListEnd; }
};

// ---- argument kinds ----------------------------------------------------------------------
enum ArgKind : uint32_t {
  kKindString = 0x10,
  kKindSource = 0x20,
  kKindName = 0x30,
  kKindAtom = 0x101,
  kKindInt = 0x202,
  kKindList = 0x404,
  kKindArray = 0x8303,
  kKindVar = 0x10F00,
  kKindSingleVar = 0x20300,
  kKindListVar = 0x40C00,
  kKindPattern = 0x80C00,
  kKindAnon = 0x100F00,
  kKindExpr = 0x1000000,
};

// The kind classes: the low six bits mark a constant (atom, integer, list, string, source,
// name, the value of an array dimension), bits 16 to 18 the three variable kinds.
constexpr bool IsConstantKind(uint32_t kind) { return (kind & 0x3F) != 0; }
constexpr bool IsVariableKind(uint32_t kind) { return (kind & 0x70000) != 0; }
// The kinds whose value is an atom or an integer: atom, integer and array (bits 0 and 1).
// A head argument of such a kind fixes its position for the argument indexes.
constexpr uint32_t kAtomicValueKinds = 0x3;
constexpr bool HasAtomicValue(uint32_t kind) { return (kind & kAtomicValueKinds) != 0; }
// The variable kinds that can hold an atom or an integer: plain and single variables
// (bits 16 and 17; a list variable holds lists only).
constexpr uint32_t kAtomicVarKinds = 0x30000;
constexpr bool IsAtomicVarKind(uint32_t kind) { return (kind & kAtomicVarKinds) != 0; }
// The variables that a list-pattern instance can reach through unification.
constexpr bool IsPlainOrListVarKind(uint32_t kind) {
  return kind == kKindVar || kind == kKindListVar;
}

enum ArraySub : uint8_t { kSubNone = 0, kSubInterval = 1, kSubEnum = 2, kSubInitList = 16 };

// A head or call argument, 22 bytes.
struct ArgView {
  static constexpr uint32_t kSize = 22;
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(value, 1)
  VK_FIELD32(kind, 5)
  VK_FIELD8(arraySub, 9)
  VK_FIELD32(aux, 10)
  VK_FIELD32(aux2, 14)
  // A variable argument's number in its formula's table: the low byte of aux.
  uint32_t varNumber() const { return aux() & 0xFF; }
  VK_FIELD32(size, 18)
  ArgView at(uint32_t i) const { return {a + i * kSize}; }
};

// ---- list patterns: 15-byte items, the last one the tail -----------------------------------
enum : uint8_t { kElemVar = 0, kElemAnon = 255 };

struct PatternItem {
  static constexpr uint32_t kSize = 15;
  Addr a;
  VK_FIELD32(remaining, 0)
  VK_FIELD8(elemTag, 4)
  VK_FIELD32(elemValue, 5)
  VK_FIELD8(elemVar, 9)
  VK_FIELD8(tailTag, 10)
  VK_FIELD32(tailValue, 11)
  PatternItem next() const { return {a + kSize}; }
  // The tail item of the pattern this item starts.
  PatternItem tail() const { return {a + remaining() * kSize}; }
};

// ---- variable tables: 6-byte entries ----------------------------------------------------
enum : uint8_t { kUsageSingle = 0x1, kUsageList = 0x2, kUsageSeenOnce = 0x80 };

struct VarEntry {
  static constexpr uint32_t kSize = 6;
  Addr a;
  VK_FIELD32(name, 0)
  VK_FIELD8(usage, 4)
  VK_FIELD8(UnifyHT, 5)
  VarEntry at(uint32_t i) const { return {a + i * kSize}; }
  uint32_t cellSize() const { return UnifyHT() ? ValueCell::kWideSize : ValueCell::kSize; }
};

// A variable table: count entries from a. Its variable area holds one cell per variable,
// in table order.
struct VarTable {
  Addr a;
  uint32_t count;
  // The byte offset of variable n's cell in the variable area.
  uint32_t offset(uint32_t n) const {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < n; ++i) bytes += VarEntry{a}.at(i).cellSize();
    return bytes;
  }
  // The size of the variable area.
  uint32_t areaSize() const { return offset(count); }
};

// ---- expression code ---------------------------------------------------------------------
enum OperandTag : uint8_t {
  kOpdSub = 0,
  kOpdAtom = 1,
  kOpdInt = 2,
  kOpdList = 4,
  kOpdVar = 136,
  kOpdAt = 137,
  kOpdPattern = 138,
};

// The operations of expression code: name, code, and the text that the printer shows and
// the lexer reads (a binary operation's token kind is its text packed as TokenCode packs
// it). Bit 0x20 of the code marks a binary operation.
#define VK_EXPR_OPERATIONS(X) \
  X(Add, 0x22, "+")           \
  X(Sub, 0x23, "-")           \
  X(Mul, 0x24, "*")           \
  X(Div, 0x25, "/")           \
  X(Rem, 0x26, "%")           \
  X(Lt, 0x27, "<")            \
  X(Gt, 0x28, ">")            \
  X(Le, 0x29, "<=")           \
  X(Ge, 0x2A, ">=")           \
  X(Eq, 0x2B, "==")           \
  X(Ne, 0x2C, "\\=")          \
  X(And, 0x2E, "/\\")         \
  X(Or, 0x2F, "\\/")          \
  X(Neg, 0x41, "-")           \
  X(Not, 0x4D, "\\")

enum ExprCode : uint8_t {
  kOpPlain = 0,  // no operation: the left operand is the value
#define VK_OP_CODE(name, code, text) kOp##name = code,
  VK_EXPR_OPERATIONS(VK_OP_CODE)
#undef VK_OP_CODE
};

// The text of an operation, or nullptr for a code that is none.
constexpr const char* OperationText(uint8_t op) {
  switch (op) {
#define VK_OP_TEXT(name, code, text) \
  case code:                         \
    return text;
    VK_EXPR_OPERATIONS(VK_OP_TEXT)
#undef VK_OP_TEXT
    default:
      return nullptr;
  }
}
constexpr bool IsBinaryOp(uint8_t op) { return (op & 0x20) != 0; }
constexpr bool IsComparisonOp(uint8_t op) { return op >= kOpLt && op <= kOpNe; }

// An operand of an ExprOp, 6 bytes.
struct OperandView {
  static constexpr uint32_t kSize = 6;
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(value, 1)
  VK_FIELD8(var, 5)
};

// An ExprOp, 14 bytes: op, prec, left and right operands.
struct ExprOpView {
  static constexpr uint32_t kSize = 14;
  Addr a;
  VK_FIELD8(op, 0)
  VK_FIELD8(prec, 1)
  OperandView left() const { return {a + 2}; }
  OperandView right() const { return {a + 8}; }
};

// ---- formula nodes -----------------------------------------------------------------------
enum NodeTag : uint8_t {
  kNodeCompound = 0,
  kNodeCall = 16,
  kNodeOtherCall = 17,  // relation body: a call of another predicate
  kNodeAssign = 32,
  kNodeCondition = 33,
  kNodeBuiltinFirst = 0x80,
  kNodeBuiltinLast = 0xDF,
};
constexpr bool IsBuiltinTag(uint8_t t) { return t >= kNodeBuiltinFirst && t <= kNodeBuiltinLast; }

enum Conn : uint8_t { kConnNone = 0, kConnSeq = 1, kConnPlus = 2, kConnTimes = 3, kConnWith = 4 };

enum Temporal : uint8_t { kTempNone = 0, kTempInit = 1, kTempNext = 2, kTempANext = 4 };
enum CallOption : uint8_t { kOptNoIndex = 1, kOptNoPair = 2, kOptDir = 4 };

enum OwnerKind : uint8_t { kOwnerGoal = 'G', kOwnerRule = 'R', kOwnerRelation = 'T' };

struct FormulaNode {
  static constexpr uint32_t kSize = 114;
  static constexpr uint32_t kPayload = 46;
  Addr a;
  bool null() const { return a == 0; }
  VK_FIELD8(tag, 0)
  VK_FIELD8(conn, 1)
  VK_FIELD8(notLevel, 2)
  VK_FIELD8(onceLevel, 3)
  VK_FIELD8(hasBarrier, 4)
  VK_FIELD8(NotL, 5)
  VK_FIELD8(OnceL, 6)
  VK_FIELD32(parent, 7)
  VK_FIELD8(isLast, 11)
  VK_FIELD8(PlusLNotLast, 12)
  VK_FIELD8(PlusNotLast, 13)
  VK_FIELD8(withArg, 14)
  VK_FIELD8(Renew, 15)
  VK_FIELD8(WithRes, 16)
  VK_FIELD32(Before, 17)
  VK_FIELD32(Down, 21)
  VK_FIELD32(Fail, 25)
  VK_FIELD32(NextLeaf, 29)
  VK_FIELD32(Next, 33)
  VK_FIELD32(After, 37)
  VK_FIELD32(Up, 41)
  VK_FIELD8(Exit, 45)
  // compound payload
  VK_FIELD32(childCount, 46)
  VK_FIELD32(children, 50)
  VK_FIELD32(onceVars, 54)
  // call and built-in payload
  VK_FIELD32(name, 46)
  VK_FIELD32(argc, 50)
  VK_FIELD32(args, 54)
  VK_FIELD32(candidates, 58)
  VK_FIELDADDR(candidates, 58)
  VK_FIELD32(builtCandidates, 62)
  VK_FIELD32(argIndex, 66)
  VK_FIELD32(deleteVars, 70)
  // assignment payload
  VK_FIELD32(target, 46)
  VK_FIELD8(targetVar, 50)
  ExprOpView assignExpr() const { return {a + 51}; }
  // condition payload
  ExprOpView condExpr() const { return {a + 46}; }
  // relation-body "," compound, while linking: the alternative being tried (over the
  // third payload word, which a relation body does not use)
  VK_FIELD16(alternative, 54)
  VK_FIELD8(temporal, 74)
  VK_FIELD8(callOptions, 75)
  VK_FIELD32(callOnceVars, 76)
  VK_FIELD32(nextBox, 80)
  VK_FIELD32(owner, 84)
  VK_FIELD32(work0, 88)
  VK_FIELD32(slotOffset, 92)
  VK_FIELD32(work2, 96)
  VK_FIELD32(work3, 100)
  VK_FIELD32(work4, 104)
  VK_FIELD32(work5, 108)
  VK_FIELD8(ownerKind, 112)
  VK_FIELD8(number, 113)
  // goal-node run-time names of the working words
  uint32_t Cursor() const { return owner(); }
  void set_Cursor(uint32_t v) const { set_owner(v); }
  VK_FIELD32(Stamp, 92)
  VK_FIELD32(ResMark, 96)
  VK_FIELD32(SavedMs, 100)
  VK_FIELD32(SavedDs, 104)
  VK_FIELD32(SavedSs, 108)

  bool isCompound() const { return tag() == kNodeCompound; }
  FormulaNode child(uint32_t i) const { return {children() + i * kSize}; }
  ArgView arg(uint32_t i) const { return {args() + i * ArgView::kSize}; }
};

// ---- predicate definitions ---------------------------------------------------------------
enum DefKind : uint8_t { kDefFact = 1, kDefRule = 2, kDefRelation = 16 };

struct PredDef {
  Addr a;
  bool null() const { return a == 0; }
  VK_FIELD8(kind, 0)
  VK_FIELD8(lin, 1)
  VK_FIELDADDR(lin, 1)
  VK_FIELD32(linNext, 2)
  VK_FIELD32(next, 6)
  VK_FIELD32(name, 10)
  VK_FIELD32(argc, 14)
  VK_FIELD32(args, 18)
  VK_FIELD32(vars, 22)
  VK_FIELD32(varCount, 26)
  VK_FIELD32(varAreaSize, 30)
  ArgView arg(uint32_t i) const { return {args() + i * ArgView::kSize}; }
  VarEntry var(uint32_t i) const { return {vars() + i * VarEntry::kSize}; }
  bool isFact() const { return kind() == kDefFact; }
  bool isRule() const { return kind() == kDefRule; }
  bool isRelation() const { return kind() == kDefRelation; }
};
constexpr uint32_t kPredDefCommon = 34;

struct FactDef : PredDef {
  static constexpr uint32_t kSize = 50;
  VK_FIELD8(dynamic, 34)
  VK_FIELD32(staticArea, 35)
  VK_FIELD16(group, 39)
  VK_FIELD32(successors, 41)
  VK_FIELD8(com, 45)
  VK_FIELD32(comNext, 46)
};

struct RuleDef : PredDef {
  static constexpr uint32_t kSize = 161;
  VK_FIELD8(fastDelete, 34)
  VK_FIELD32(frameSize, 35)
  FormulaNode body() const { return {a + 39}; }
  VK_FIELD32(entry, 153)
  VK_FIELD32(successors, 157)
};

struct RelationDef : PredDef {
  static constexpr uint32_t kSize = 149;
  VK_FIELD8(doubleArrow, 34)
  FormulaNode body() const { return {a + 35}; }
};

// The successors field of a fact or rule (0 for relations).
inline uint32_t SuccessorsOf(PredDef d) {
  if (d.isFact()) return FactDef{d}.successors();
  if (d.isRule()) return RuleDef{d}.successors();
  return 0;
}

struct GoalRecord {
  static constexpr uint32_t kSize = 135;
  Addr a;
  VK_FIELD32(vars, 0)
  VK_FIELD32(varCount, 4)
  VK_FIELD32(varAreaSize, 8)
  VK_FIELD32(varArea, 12)
  VK_FIELD8(fastDelete, 16)
  FormulaNode body() const { return {a + 17}; }
  VK_FIELD32(entry, 131)
  VarEntry var(uint32_t i) const { return {vars() + i * VarEntry::kSize}; }
};

// A group of the definitions that share one name and arity.
struct PredGroup {
  static constexpr uint32_t kSize = 16;
  Addr a;
  VK_FIELD32(first, 0)
  VK_FIELD32(nextGroup, 4)
  VK_FIELD32(others, 8)      // first GroupLink of the further definitions
  VK_FIELD32(lastOther, 12)  // last GroupLink, so appending does not walk the list
};

// One link of a group's list of further definitions.
struct GroupLink {
  static constexpr uint32_t kSize = 8;
  Addr a;
  VK_FIELD32(def, 0)
  VK_FIELD32(next, 4)
};

// ---- candidate lists: 14-byte items ended by a 0 byte ------------------------------------
enum : uint8_t { kMarkEnd = 0, kMarkMore = 1, kMarkLast = 2 };

struct Candidate {
  static constexpr uint32_t kSize = 14;
  Addr a;
  VK_FIELD8(mark, 0)
  VK_FIELD8(dirMode, 1)
  VK_FIELD32(def, 2)
  VK_FIELD32(dirSteps, 6)
  VK_FIELD32(dirFlags, 10)
  Candidate next() const { return {a + kSize}; }
};

// The dirMode of a candidate in a direct-access run: kDirInterval when a dimension of the
// run is an interval (its steps are counted from the interval's low end).
enum : uint8_t { kDirPlain = 0, kDirInterval = 4 };

// ---- argument indexes --------------------------------------------------------------------
// An ArgIndex is a run of blocks, one per indexed position, ended by the word kIndexEnd in
// the place of the next block's position. Each bucket word is a candidate list: the
// candidates whose head value at the position falls in the bucket, and those that leave
// the position open. A PairIndex run (of the later positions, paired with this one) has
// the same shape with its own bucket count and key.
constexpr uint32_t kIndexEnd = 256;  // above every argument position

struct ArgIndexBlock {
  static constexpr uint32_t kBuckets = 128;
  static constexpr uint32_t kSize = 8 + 4 * kBuckets;
  Addr a;
  VK_FIELD32(position, 0)  // kIndexEnd after the last block
  VK_FIELD32(pairs, 4)     // the PairIndex run, 0 when none
  static constexpr uint32_t BucketOf(uint32_t value) { return value % kBuckets; }
  uint32_t bucket(uint32_t b) const { return Rd32(a + 8 + 4 * b); }
  Addr bucketsAddr() const { return a + 8; }
  bool isEnd() const { return position() == kIndexEnd; }
  ArgIndexBlock at(uint32_t k) const { return {a + k * kSize}; }
  ArgIndexBlock next() const { return {a + kSize}; }
};

struct PairIndexBlock {
  static constexpr uint32_t kBuckets = 1024;
  static constexpr uint32_t kSize = 4 + 4 * kBuckets;
  Addr a;
  VK_FIELD32(position, 0)  // the later position; kIndexEnd after the last block
  // The bucket of the values at the earlier position (v) and at this one (w).
  static constexpr uint32_t BucketOf(uint32_t v, uint32_t w) { return (v + 4 * w) % kBuckets; }
  uint32_t bucket(uint32_t b) const { return Rd32(a + 4 + 4 * b); }
  Addr bucketsAddr() const { return a + 4; }
  bool isEnd() const { return position() == kIndexEnd; }
  PairIndexBlock at(uint32_t k) const { return {a + k * kSize}; }
  PairIndexBlock next() const { return {a + kSize}; }
};

// The names the index reading code used before the views; derived from them.
constexpr uint32_t kArgIndexBuckets = ArgIndexBlock::kBuckets;
constexpr uint32_t kArgIndexBlock = ArgIndexBlock::kSize;
constexpr uint32_t kPairIndexBuckets = PairIndexBlock::kBuckets;
constexpr uint32_t kPairIndexBlock = PairIndexBlock::kSize;

// ---- direct-access tables ----------------------------------------------------------------
// A run of array facts reached by position: the run's last candidate item, then one step
// per dimension (the items that one unit of the dimension skips). Each item of the run
// points its dirSteps at the steps and its dirFlags at a byte per dimension.
struct DirectAccessTable {
  static constexpr uint32_t SizeFor(uint32_t dims) { return 4 + 4 * dims; }
  Addr a;
  VK_FIELD32(lastItem, 0)
  Addr stepsAddr() const { return a + 4; }
  uint32_t step(uint32_t m) const { return Rd32(a + 4 + 4 * m); }
  void set_step(uint32_t m, uint32_t v) const { Wr32(a + 4 + 4 * m, v); }
  // The table whose steps a candidate's dirSteps names.
  static DirectAccessTable OfSteps(Addr steps) { return {steps - 4}; }
};

// ---- patch records -----------------------------------------------------------------------
// Linking writes each resolved candidate field through a patch record, so that the fields
// can be written again after the listing shows them: the field, its value, the next record.
struct PatchRecord {
  static constexpr uint32_t kSize = 12;
  Addr a;
  VK_FIELD32(field, 0)
  VK_FIELD32(value, 4)
  VK_FIELD32(next, 8)
};

// ---- rule frames -------------------------------------------------------------------------
// A rule's frame on the main stack: its size byte, then the header (origin byte, data
// frame, calling node, caller's frame), then the barrier slots that linking places at each
// body node's slotOffset. The size stays below 240, the lowest tag of a choice entry, so
// that the first byte of a main-stack entry tells a frame from a choice entry.
constexpr uint32_t kFrameHeaderSize = 13;
constexpr uint32_t kFrameSizeLimit = 240;

// ---- variable lists of bodies ------------------------------------------------------------
// The once and delete lists of a body: a goal's hold cell addresses ended by 0, a rule's
// offsets in its data frame ended by 0xFFFF.
constexpr uint32_t kGoalListEnd = 0;
constexpr uint32_t kRuleListEnd = 0xFFFF;

// ---- temporal boxes: 13 bytes -------------------------------------------------------------
struct NextBox {
  static constexpr uint32_t kSize = 13;
  Addr a;
  VK_FIELD32(current, 0)
  VK_FIELD8(trailKind, 4)
  VK_FIELD32(name, 5)
  VK_FIELD32(argc, 9)
};

// ---- compiled regular expressions ---------------------------------------------------------
struct RegexAlt {
  static constexpr uint32_t kSize = 8;
  Addr a;
  VK_FIELD32(elements, 0)
  VK_FIELD32(nextAlt, 4)
};

enum RegexElemType : uint8_t { kReEnd = 0, kReChar = 1, kReList = 2, kReGroup = 8 };
enum RegexItemKind : uint8_t { kReItemEnd = 0, kReItemChar = 1, kReItemRange = 4 };
constexpr uint32_t kReUnbounded = 0xFFFFFFFFu;

struct RegexElem {
  static constexpr uint32_t kSize = 14;
  Addr a;
  VK_FIELD8(type, 0)
  VK_FIELD32(value, 1)
  VK_FIELD32(min, 5)
  VK_FIELD32(max, 9)
  VK_FIELD8(negated, 13)
  RegexElem next() const { return {a + kSize}; }
};

struct RegexItem {
  static constexpr uint32_t kSize = 3;
  Addr a;
  VK_FIELD8(kind, 0)
  VK_FIELD8(from, 1)
  VK_FIELD8(to, 2)
  RegexItem next() const { return {a + kSize}; }
};

// ---- enumeration element runs: 13-byte items --------------------------------------------
struct EnumItem {
  static constexpr uint32_t kSize = 13;
  // The end item: these two, tag and payload 0.
  static constexpr uint32_t kEndRevIndex = 0xFFFFFFFFu;
  static constexpr uint32_t kEndPosition = 0xFFFFF;
  Addr a;
  VK_FIELD32(revIndex, 0)
  VK_FIELD32(position, 4)
  VK_FIELD8(tag, 8)
  VK_FIELD32(payload, 9)
  ValueCell value() const { return {a + 8}; }
  EnumItem next() const { return {a + kSize}; }
  bool isEnd() const { return revIndex() == kEndRevIndex; }
  // Makes this item the end item of its run.
  void SetEnd() const {
    set_revIndex(kEndRevIndex);
    set_position(kEndPosition);
    set_tag(0);
    set_payload(0);
  }
};

#include "model/record_fields_end.h"

}  // namespace vesk
