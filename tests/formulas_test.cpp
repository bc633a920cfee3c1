// Tree shapes of formulas and expressions: grouping of the connectives, not and once
// levels, folding, the canonical order of comparisons, the op codes of assignments, and
// the level and nesting limits.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frontend/builtins.h"
#include "frontend/errors.h"
#include "frontend/expression.h"
#include "frontend/formula.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/parser.h"
#include "frontend/stmt_vars.h"
#include "model/phase.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/texts.h"

namespace vesk {
namespace {

using test::ErrorListHas;
using test::Repeat;

using FormulaShape = test::EngineTest;
using ExpressionShape = test::EngineTest;
using ExpressionFolding = test::EngineTest;
using FormulaLimits = test::EngineTest;
using VariableChecks = test::EngineTest;

std::string gText;

// Starts a pass over text (one line) and reads its first token with flags.
void StartText(const std::string& text, char phase, uint32_t flags) {
  ResetEngine();
  SetPhase(phase);
  gText = text;
  SetLexerText(&gText);
  ResetLexer();
  MarkStatementStart();
  NextToken(flags);
}

// ---- a compact text of a tree ------------------------------------------------------------------
std::string OperandText(OperandView o);

std::string ExprText(ExprOpView e) {
  static const char* const kSymbols[] = {"",  "",   "+",  "-",  "*",   "/", "%",   "<",
                                         ">", "<=", ">=", "==", "\\=", "",  "/\\", "\\/"};
  uint8_t op = e.op();
  if (op == kOpNeg) return "-" + OperandText(e.left());
  if (op == kOpNot) return "\\" + OperandText(e.left());
  if (!IsBinaryOp(op)) return OperandText(e.left());
  return "(" + OperandText(e.left()) + kSymbols[op & 15] + OperandText(e.right()) + ")";
}

std::string OperandText(OperandView o) {
  switch (o.tag()) {
    case kOpdSub:
      return ExprText(ExprOpView{o.value()});
    case kOpdAtom:
      return NameText(AtomName(o.value()));
    case kOpdInt:
      return std::to_string(static_cast<int32_t>(o.value()));
    case kOpdList: {
      std::string s = "[";
      for (ListItem i{o.value()}; i.tag() != kTagListEnd; i = i.next())
        s += (s.size() > 1 ? "," : "") + (i.tag() == kTagAtom
                                              ? std::string(NameText(AtomName(i.payload())))
                                              : std::to_string(static_cast<int32_t>(i.payload())));
      return s + "]";
    }
    case kOpdVar:
      return "V" + std::to_string(o.var());
    case kOpdAt:
      return "@";
    case kOpdPattern:
      return "P";
  }
  return "?";
}

// Compounds as conn(children), calls by name, built-ins as #name, conditions as C:expr,
// assignments as Vn=expr; ~n and !n mark not levels and once codes.
std::string Shape(FormulaNode n) {
  std::string s;
  if (n.notLevel()) s += "~" + std::to_string(n.notLevel());
  if (n.onceLevel()) s += "!" + std::to_string(n.onceLevel());
  switch (n.tag()) {
    case kNodeCompound: {
      s += " ,+*&"[n.conn()];
      s += "(";
      for (uint32_t i = 0; i < n.childCount(); ++i) s += (i ? "," : "") + Shape(n.child(i));
      return s + ")";
    }
    case kNodeCondition:
      return s + "C:" + ExprText(n.condExpr());
    case kNodeAssign:
      return s + "V" + std::to_string(n.targetVar()) + "=" + ExprText(n.assignExpr());
    default:
      break;
  }
  if (IsBuiltinTag(n.tag())) s += "#";
  if (n.tag() == kNodeOtherCall) s += "o:";
  s += NameText(n.name());
  if (n.argc()) s += "/" + std::to_string(n.argc());
  return s;
}

struct Parsed {
  bool error = true;
  FormulaNode top{0};
  FormulaInfo info;
};

// A rule body (phase P) or a goal formula (phase G).
Parsed ParseBody(const std::string& text, BodyContext context = BodyContext::Rule) {
  Parsed p;
  StartText(text, context == BodyContext::Goal ? 'G' : 'P', kBodyFlags);
  p.info.context = context;
  p.top = FormulaNode{PoolAllocZeroed(FormulaNode::kSize)};
  p.error = ParseFormula(p.info, p.top);
  return p;
}

std::string ShapeOf(const std::string& text, BodyContext context = BodyContext::Rule) {
  Parsed p = ParseBody(text, context);
  if (p.error) return "error:" + Compile().errorList;
  return Shape(p.top);
}

// ---- grouping and prefixes ----------------------------------------------------------------------
TEST_F(FormulaShape, ConnectivesGroupLoosestFirstAndPrefixesMarkTheirScope) {
  struct Case {
    const char* text;
    BodyContext context;
    const char* shape;
  } cases[] = {
      {"a + b * c & d", BodyContext::Goal, "+(a,*(b,&(c,d)))"},
      {"a & b * c + d", BodyContext::Goal, "+(*(&(a,b),c),d)"},
      {"(a + b) * c", BodyContext::Rule, "*(+(a,b),c)"},
      {"a * b * c.", BodyContext::Rule, "*(a,b,c)"},
      {"((a)).", BodyContext::Rule, "a"},
      // The not level and once code of brackets reach every node inside them.
      {"not (a * b).", BodyContext::Rule, "~1*(~1a,~1b)"},
      {"not (a * not b).", BodyContext::Rule, "~1*(~1a,~2b)"},
      {"once (aonce p * q).", BodyContext::Rule, "!2*(!5p,!2q)"},
      {"once (once p).", BodyContext::Rule, "!4p"},
      {"aonce (once p).", BodyContext::Rule, "!4p"},
      // A not in front of "*"'s second operand is that operand's alone.
      {"p * not X > 1.", BodyContext::Rule, "error:"},
      {"not p * X > 1.", BodyContext::Rule, "*(~1p,C:(1<V0))"},
      {"not (p * X > 1).", BodyContext::Rule, "~1*(~1p,~1C:(1<V0))"},
      {"not atom(X).", BodyContext::Rule, "~1#atom/1"},
      {"not write(X).", BodyContext::Rule, "error:"},
      // After once (and after "&") "~" is not; at the start of a body item and after not
      // it is Neg, which no item may start with.
      {"once not p.", BodyContext::Rule, "~1!2p"},
      {"once ~p.", BodyContext::Rule, "~1!2p"},
      {"~p.", BodyContext::Rule, "error:"},
      {"not ~p.", BodyContext::Rule, "error:"},
      {"p & ~q", BodyContext::Goal, "&(p,~1q)"},
      {"p & once q", BodyContext::Goal, "&(p,!2q)"},
      // After "&" the temporal words are plain names: next is a call (q is left over).
      {"p & next q", BodyContext::Goal, "&(p,next)"},
  };
  for (const Case& c : cases) {
    std::string got = ShapeOf(c.text, c.context);
    if (std::string(c.shape) == "error:")
      EXPECT_EQ(got.rfind("error:", 0), 0u) << c.text << " -> " << got;
    else
      EXPECT_EQ(got, c.shape) << c.text;
  }
}

TEST_F(FormulaShape, CallPrefixesSetTemporalCodeAndAccessBits) {
  Parsed p = ParseBody("next noh2 dir p * anext noh q * init r.");
  ASSERT_FALSE(p.error) << Compile().errorList;
  EXPECT_EQ(p.top.child(0).temporal(), kTempNext);
  EXPECT_EQ(p.top.child(0).callOptions(), kOptNoPair | kOptDir);
  EXPECT_EQ(p.top.child(1).temporal(), kTempANext);
  EXPECT_EQ(p.top.child(1).callOptions(), kOptNoIndex | kOptNoPair);
  EXPECT_EQ(p.top.child(2).temporal(), kTempInit);
  EXPECT_TRUE(Program().usesTemporal);
}

TEST_F(FormulaShape, InfoRecordsAlternativesWithAndDelete) {
  Parsed goal = ParseBody("a & b + delete(ds) * delete", BodyContext::Goal);
  ASSERT_FALSE(goal.error) << Compile().errorList;
  EXPECT_TRUE(goal.info.usesPlus);
  EXPECT_TRUE(goal.info.usesDelete);
  EXPECT_TRUE(goal.info.fastDelete);  // the last delete has no argument
  EXPECT_TRUE(Program().usesWith);

  Parsed rule = ParseBody("delete * delete(notds).");
  ASSERT_FALSE(rule.error) << Compile().errorList;
  EXPECT_FALSE(rule.info.usesPlus);
  EXPECT_FALSE(rule.info.fastDelete);  // overwritten by the later delete
  EXPECT_FALSE(Program().usesWith);
}

TEST_F(FormulaShape, BuiltinCallsGetTheirCodeAndArguments) {
  Parsed p = ParseBody(
      "member(@ > 2, [1,5], _) * write(X:5, 'a b') * token('[0-9]+', N, int) * for(I, 1, N).");
  ASSERT_FALSE(p.error) << Compile().errorList;
  FormulaNode member = p.top.child(0);
  EXPECT_EQ(member.tag(), kBiMember);
  ASSERT_EQ(member.argc(), 2u);  // the "_" Rest is dropped
  EXPECT_EQ(member.arg(0).kind(), kKindExpr);
  EXPECT_EQ(ExprText(ExprOpView{member.arg(0).value()}), "(2<@)");
  EXPECT_EQ(member.arg(1).kind(), kKindList);
  FormulaNode write = p.top.child(1);
  EXPECT_EQ(write.tag(), kBiWrite);
  ASSERT_EQ(write.argc(), 2u);
  EXPECT_EQ(write.arg(1).kind(), kKindString);
  FormulaNode token = p.top.child(2);
  EXPECT_EQ(token.tag(), kBiToken);
  ASSERT_EQ(token.argc(), 3u);
  EXPECT_NE(token.arg(0).aux(), 0u);  // the compiled regular expression
  EXPECT_EQ(RegexElem{RegexAlt{token.arg(0).aux()}.elements()}.type(), kReList);
  EXPECT_EQ(token.arg(2).kind(), kKindName);
  EXPECT_EQ(p.top.child(3).tag(), kBiFor);
  EXPECT_EQ(p.top.child(3).argc(), 3u);
}

// The argument kinds a built-in call compiles to, one letter each (v plain, 1 single and
// L list variable), or the message of the first error.
std::string ArgumentKinds(const std::string& text) {
  Parsed p = ParseBody(text);
  if (p.error) {
    const std::string& list = Compile().errorList;
    size_t caret = list.rfind("^ ");
    return caret == std::string::npos ? list
                                      : list.substr(caret + 2, list.find('\r', caret) - caret - 2);
  }
  static const std::pair<uint32_t, char> kLetters[] = {
      {kKindAtom, 'a'},    {kKindInt, 'i'},     {kKindList, 'l'}, {kKindString, 's'},
      {kKindSource, 'S'},  {kKindName, 'n'},    {kKindVar, 'v'},  {kKindSingleVar, '1'},
      {kKindListVar, 'L'}, {kKindPattern, 'p'}, {kKindAnon, '_'}, {kKindExpr, 'e'},
  };
  std::string kinds;
  for (uint32_t i = 0; i < p.top.argc(); ++i) {
    char letter = '?';
    for (const auto& [kind, l] : kLetters)
      if (p.top.arg(i).kind() == kind) letter = l;
    kinds += letter;
  }
  return kinds;
}

// Each built-in admits the argument forms of its row in the table and no others.
TEST(BuiltinTable, ArgumentFormsFollowTheTable) {
  constexpr const char* kIllegal = "Illegal argument in predicate";
  struct Case {
    const char* text;
    const char* kinds;  // or the message
  } cases[] = {
      {"fail(a, 1, [1], [H|T], _, X).", "ailp_v"},
      {"close.", ""},
      {"atom('q r').", "a"},  // quoted text is an atom where strings are not read
      {"atom_length(abc, N).", "a1"},
      {"atom_length(3, N).", kIllegal},
      {"atom_concat(A, b, 'c').", "1aa"},
      {"atom_infix(A, 1, _, I).", "1i_1"},
      {"atom_infix(A, _, 2, I).", kIllegal},
      {"char_code(a, _, C).", "a_1"},
      {"code_char(65, C).", "i1"},
      {"code_char(a, C).", kIllegal},
      {"int_atom(-5, A).", "i1"},
      {"repeat(3).", "i"},
      {"repeat(a).", kIllegal},
      {"for(I, 1, 10, 2).", "1iii"},
      {"for(1, 1, 2).", kIllegal},
      {"member(@ > 1, L, [H|T]).", "eLp"},
      {"member(@ > 1, [H|T]).", kIllegal},
      {"write(X:3, abc, 'a b', 1 + 2, [a]).", "vnsil"},
      {"write([H|T], [A, _]).", "pp"},  // list patterns write their bound elements
      {"message(abc, 'a b').", "as"},
      {"open('out.txt').", "s"},
      {"open(out).", kIllegal},
      {"token(ident, X).", "n1"},
      {"token('[a-z]+', 5, int).", "sin"},
      {"token(X).", kIllegal},
      {"parse('text').", "S"},
      {"parse(text).", "Quote awaited"},
      {"input('Name?').", "s"},
      {"random(R, M).", "11"},
      {"random(5).", kIllegal},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentKinds(c.text), c.kinds) << c.text;
}

// The positions a built-in fills bind their variables; a list pattern assigned from a list
// binds its elements. CheckStatementVariables reports the variables nothing binds.
TEST_F(VariableChecks, BuiltinPositionsAndAssignedPatternsBind) {
  struct Case {
    const char* body;
    const char* reported;  // the messages, one per line, or ""
  } cases[] = {
      {"for(I, 1, 3) * I > 1.", ""},
      {"random(R) * R > 5.", ""},
      {"atom_length(abc, N) * X = N + 1.", ""},
      {"token(int, T) * T > 1.", ""},
      {"q(L) * L = [H|T] * H > 1 * M = [_, K] * K > 0.", ""},
      {"atom_concat(A, b, C) * A > 1.",
       "Variable A is used in condition, but cannot be unified\r\n"},
      {"member(@ > 1, [1, 2], R) * R > 1.",
       "Variable R cannot be used both in this condition and as a list variable\r\n"},
      // Outside brackets "*" ends the assignment: W > Y is a condition of its own.
      {"q(X) * Y = Z - X * W > Y.",
       "Variable Z is used in expression, but cannot be unified\r\n"
       "Variable W is used in condition, but cannot be unified\r\n"},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBody(c.body);
    ASSERT_FALSE(p.error) << c.body << Compile().errorList;
    Compile().errorList.clear();
    EXPECT_EQ(CheckStatementVariables(false), *c.reported != 0) << c.body;
    std::string notes = Compile().errorList;
    // The first note of a statement comes after the echoed source line.
    size_t start = notes.find("Variable ");
    EXPECT_EQ(start == std::string::npos ? "" : notes.substr(start), c.reported) << c.body;
  }
}

// token, parse, input and message may not share a chain of "&" operands, counting what is
// nested inside the operands; separate chains do not meet.
TEST_F(FormulaShape, WithRestrictionCoversOneChainAndWhatItsOperandsHold) {
  struct Case {
    const char* goal;
    const char* refused;  // the built-in reported, or "" when accepted
  } cases[] = {
      {"input(X) & p", "input"},
      {"p & token(int)", "token"},
      {"(parse * q) & p", "parse"},
      {"p & (q + message(1))", "message"},
      {"message(1) * (p & q)", ""},
      {"(p & q) * input(X)", ""},
      {"input(X) * token(int) + p & q", ""},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBody(c.goal, BodyContext::Goal);
    if (*c.refused) {
      EXPECT_TRUE(p.error) << c.goal;
      EXPECT_TRUE(ErrorListHas(std::string("cannot contain predicate ") + c.refused))
          << c.goal << Compile().errorList;
    } else {
      EXPECT_FALSE(p.error) << c.goal << Compile().errorList;
    }
  }
}

TEST_F(FormulaShape, RelationCallsOfTheHeadAreRecursive) {
  StartText("q(X) * (r(X), s) * r(Y) # t * r(1).", 'P', LX_SIGNED);
  FormulaInfo info;
  info.context = BodyContext::Relation;
  info.headName = InternName("r");
  info.headArgc = 1;
  FormulaNode top{PoolAllocZeroed(FormulaNode::kSize)};
  ASSERT_FALSE(ParseRelationBody(info, top)) << Compile().errorList;
  EXPECT_EQ(Shape(top), ",(*(o:q/1,,(r/1,o:s),r/1),*(o:t,r/1))");
}

// Variable arguments are retyped from the usage of the whole body, not only what preceded.
TEST_F(FormulaShape, CallArgumentsTakeTheKindOfTheWholeBodysUsage) {
  Parsed p = ParseBody("q(X, L, Z) * r([X|L]).");
  ASSERT_FALSE(p.error) << Compile().errorList;
  FormulaNode q = p.top.child(0);
  EXPECT_EQ(q.arg(0).kind(), kKindSingleVar);
  EXPECT_EQ(q.arg(1).kind(), kKindListVar);
  EXPECT_EQ(q.arg(2).kind(), kKindVar);
}

// ---- expressions -------------------------------------------------------------------------------
TEST_F(ExpressionShape, ComparisonsStandInCanonicalOrder) {
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"X > 3.", "C:(3<V0)"},
      {"[X <= a].", "C:(a>=V0)"},
      {"[X == [1,2]].", "C:([1,2]==V0)"},
      {"[X + 1 >= Y].", "C:(V1<=(V0+1))"},
      {"[Y < X * 2].", "C:(V0<(V1*2))"},
      {"X \\= Y.", "C:(V0\\=V1)"},
      // Precedence: or < and < equality < order < additive < multiplicative < prefix.
      {"[X > 1 /\\ Y < 2 \\/ Z == 0].", "C:(((1<V0)/\\(2>V1))\\/(0==V2))"},
      {"[-X * 2 - Y % 3 > 0].", "C:(0<((-V0*2)-(V1%3)))"},
      {"[\\X == 0].", "C:(0==\\V0)"},
      {"X - 1 - 2 > 0.", "C:(0<((V0-1)-2))"},
      // Equality is not mirrored, only swapped.
      {"[X \\= a].", "C:(a\\=V0)"},
      {"[X ~= 1].", "C:(1\\=V0)"},
      {"[Y == X].", "C:(V0==V1)"},  // equal ranks stay as written
  };
  for (const Case& c : cases) EXPECT_EQ(ShapeOf(c.text), c.shape) << c.text;
  // @ ranks before a variable.
  Parsed member = ParseBody("member(X < @, L).");
  ASSERT_FALSE(member.error) << Compile().errorList;
  EXPECT_EQ(ExprText(ExprOpView{member.top.arg(0).value()}), "(@>V0)");
}

TEST_F(ExpressionShape, AssignmentsOfOneOperandArePlainCopiesWithTheOperandsTag) {
  struct Case {
    const char* text;
    uint8_t op;
    const char* shape;
  } cases[] = {
      {"X = a.", kOpdAtom, "V0=a"},          {"X = [1,b].", kOpdList, "V0=[1,b]"},
      {"X = Y.", kOpdVar, "V0=V1"},          {"X = [H|T].", kOpdPattern, "V0=P"},
      {"X = [_, 1].", kOpdPattern, "V0=P"},  {"X = 5.", kOpPlain, "V0=5"},
      {"X = 2 - 7.", kOpPlain, "V0=-5"},     {"X = Y - 1.", kOpSub, "V0=(V1-1)"},
      {"[X = Y + 1].", kOpAdd, "V0=(V1+1)"},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBody(c.text);
    ASSERT_FALSE(p.error) << c.text << Compile().errorList;
    EXPECT_EQ(p.top.tag(), kNodeAssign) << c.text;
    EXPECT_EQ(p.top.assignExpr().op(), c.op) << c.text;
    EXPECT_EQ(Shape(p.top), c.shape) << c.text;
  }
}

TEST_F(ExpressionShape, PlusAndTimesAreConnectivesOutsideBrackets) {
  EXPECT_EQ(ShapeOf("X = A + 1."), "+(V0=V1,C:1)");  // the 1 is a condition of its own
  EXPECT_EQ(ShapeOf("X = A + p."), "+(V0=V1,p)");
  EXPECT_EQ(ShapeOf("X = A * p."), "*(V0=V1,p)");
  EXPECT_EQ(ShapeOf("[X = A + 1 * 2] * p."), "*(V0=(V1+2),p)");
}

int32_t ConstantOf(const std::string& text) {
  StartText(text, 'P', LX_SIGNED);
  int32_t v = 0;
  EXPECT_FALSE(ParseConstantExpression(v)) << text << Compile().errorList;
  return v;
}

TEST_F(ExpressionFolding, ConstantOperationsFoldIn32BitArithmetic) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"2 * 3 + 1", 7},
      {"2 + 3 * 4 - 1", 13},
      {"-7 / 2", -3},
      {"-7 % 2", -1},
      {"7 % -2", 1},
      {"2147483647 + 1", INT_MIN},
      {"-2147483648 / -1", INT_MIN},
      {"-2147483648 % -1", 0},
      {"65536 * 65536", 0},
      {"-2147483648 - 1", INT_MAX},
      {"-(-2147483648)", INT_MIN},
      {"\\ 5", 0},
      {"- (3 - 5)", 2},
      {"\\ 0", 1},
      {"~ 7", 0},
      {"3 < 4", 1},
      {"3 >= 4", 0},
      {"2 /\\ 0", 0},
      {"2 \\/ 0", 1},
      {"1 + 2 == 3", 1},
      {"+5", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ConstantOf(c.text), c.value) << c.text;
}

// A bracket condition over constants folds to 1 or 0 and counts one constant condition.
TEST_F(ExpressionFolding, ConstantConditionsFoldAndCount) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"[b > a].", 1},
      {"[abc < abd].", 1},
      {"[ab < abc].", 1},
      {"['Z' < a].", 1},
      {"[a == a].", 1},
      {"[([1,2] < [1,3])].", 1},
      {"[([1,2] < [1])].", 0},
      {"[([] == [])].", 1},
      {"[([a,1] \\= [a,1])].", 0},
      {"[5].", 1},
      {"0 > 1.", 0},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBody(c.text);
    ASSERT_FALSE(p.error) << c.text << Compile().errorList;
    EXPECT_EQ(Shape(p.top), "C:" + std::to_string(c.value)) << c.text;
    EXPECT_EQ(Program().warnings.constantConditions, 1u) << c.text;
  }
}

// ---- limits ---------------------------------------------------------------------------------
TEST_F(FormulaLimits, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  struct Case {
    std::string text;
    BodyContext context;
  } cases[] = {
      {Repeat("(", 100000) + "p", BodyContext::Rule},
      {Repeat("(", 100000) + "p", BodyContext::Goal},
      {"[X > " + Repeat("(", 100000) + "1", BodyContext::Rule},
      // Long chains of operators nest their trees as deeply as brackets would.
      {"X = " + Repeat("- ", 100000) + "Y", BodyContext::Rule},
      {"X = Y" + Repeat(" - 1", 100000), BodyContext::Rule},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ParseBody(c.text, c.context).error);
    EXPECT_TRUE(ErrorListHas(msg::kNestingTooDeep)) << Compile().errorList;
  }
  // Exactly the limit is accepted.
  EXPECT_EQ(ShapeOf(Repeat("(", kMaxNesting) + "p" + Repeat(")", kMaxNesting) + "."), "p");
  EXPECT_EQ(ShapeOf("[X > " + Repeat("(", kMaxNesting) + "1" + Repeat(")", kMaxNesting) + "]."),
            "C:(1<V0)");
  EXPECT_EQ(ShapeOf("X = " + Repeat("- ", kMaxNesting) + "Y."),
            "V0=" + Repeat("-", kMaxNesting) + "V1");
  // Constants fold, so they build no tree at all.
  EXPECT_EQ(ShapeOf("X = " + Repeat("- ", 100001) + "1."), "V0=-1");
}

// ---- the built-in table ---------------------------------------------------------------------
TEST(BuiltinTable, LookupByNameAndByCodeAgree) {
  for (uint32_t i = 0; i < kBuiltinCount; ++i) {
    const Builtin& b = Builtins()[i];
    EXPECT_EQ(b.code & 31u, i) << b.name;
    EXPECT_EQ(BuiltinByName(b.name), &b);
    EXPECT_EQ(BuiltinByCode(b.code), &b);
  }
  EXPECT_EQ(BuiltinByName("Write"), nullptr);
  EXPECT_EQ(BuiltinByCode(0x9C), nullptr);  // low bits 28
  EXPECT_EQ(BuiltinByCode(0x13), nullptr);
  EXPECT_EQ(BuiltinByName("delete")->code, 0x83);
  EXPECT_EQ(BuiltinByName("token")->code, 0x96);
}

}  // namespace
}  // namespace vesk
