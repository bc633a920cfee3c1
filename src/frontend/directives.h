// The passes' own entry points (one statement of the program pass, one fact, the
// directives that may stand between statements of either text, the goal pass) and the
// messages they report.
#pragma once
#include <cstdint>

#include "frontend/lexer.h"
#include "model/space.h"

namespace vesk {

// Lexer flags of the first token of a program statement: the modifier and temporal
// keywords are recognised there.
constexpr uint32_t kStatementFlags = LX_LIN | LX_COM | LX_INIT;
// Lexer flags of the first token of the goal text.
constexpr uint32_t kGoalFlags = LX_ONCE | LX_NOT | LX_NEG | LX_INIT | LX_NOH;

// One statement of the program pass; the current token is its first token. Returns true
// on error (reported). On success the current token is "." or the end of the text.
bool ParseStatement();

// One fact: the current token is its name (an atom). Parses the head, runs the variable
// checks (once-only warnings suppressed for Com facts) and stores the fact records.
// Returns true on error; on success the token after the head is current.
bool ParseFact(bool lin, bool com);

// Zero or more directives at the current token ("#"); returns with the first token that is
// not "#", read with flags. True when the pass must stop at once (Compile().fatalStop).
bool ParseDirectives(uint32_t flags);

// The goal pass over the current lexer input. True when it failed: errors were reported
// (the goal-present flag is then set) or no goal formula was found.
bool GoalPass();

// The shared end item of [] for this compilation, created when missing.
Addr EnsureEmptyList();

// The messages of statements, constant definitions, directives and the goal pass.
namespace msg {
// statements and heads
inline constexpr const char* kConstantName = "Constant name not found";
inline constexpr const char* kSignEquals = "Sign '=' awaited";
inline constexpr const char* kConstantSeparator = "Constants separator (comma) not found";
inline constexpr const char* kComNotLin = "Common formula 'Com' cannot be linear 'Lin'";
inline constexpr const char* kLinNotCom = "Linear formula 'Lin' cannot be common 'Com'";
inline constexpr const char* kPredicateName = "Predicate name not found";
inline constexpr const char* kArrayOfRelations = "Array of relations is not permitted";
inline constexpr const char* kRelationCom = "Relation cannot be common formula";
inline constexpr const char* kRelationLin = "Relation cannot be linear formula";
inline constexpr const char* kArrayOfRules = "Array of rules is not permitted";
inline constexpr const char* kRuleCom = "Rule cannot be common formula";
inline constexpr const char* kPointAtEnd = "Point not found at end of formula";
inline constexpr const char* kFactSeparator = "Facts separator (comma) not found";
inline constexpr const char* kLeftParenthesis = "Left parenthesis '(' awaited";
inline constexpr const char* kRightParenthesis = "Missing right parenthesis ')'";
inline constexpr const char* kTooManyArguments = "Number of predicate arguments exceeds ";
// arguments, lists and arrays
inline constexpr const char* kIllegalArgument = "Illegal argument in predicate";
inline constexpr const char* kDomainNameHere = "Dimension of array not permitted here";
inline constexpr const char* kDimensionHere = "Dimension of array is not permitted here";
inline constexpr const char* kDomainUndefined = "Domain is not defined";
inline constexpr const char* kLeftBracket = "Missing left bracket '['";
inline constexpr const char* kInitListOutsideArray = "Domain is permitted only in array";
inline constexpr const char* kInitListTooDeep =
    "Dimension of init-list exceeds number of dimensions of array";
inline constexpr const char* kIntervalOrder =
    "First value of interval is greater than second value";
inline constexpr const char* kArrayTooBig = "Size of array cannot be greater than ";
inline constexpr const char* kUnsignedAwaited = "Unsigned number awaited";
inline constexpr const char* kFormatRange = "Format must be number 0..255";
inline constexpr const char* kListEnd = "Termination of list ']' missing";
inline constexpr const char* kListSeparator = "Separator ',' or '|' missing";
inline constexpr const char* kElementNotVariable = "Element of list is not variable";
inline constexpr const char* kAnonymousHere = "Anonymous variable is not permitted here";
inline constexpr const char* kTooManyListVariables = "Number of variables in list exceeds ";
// constant definitions and domains
inline constexpr const char* kSourceAwaited = "Source string awaited";
inline constexpr const char* kRightBracket = "Missing right bracket ']'";
inline constexpr const char* kDomainTooSmall = "Domain contains less than 2 elements";
inline constexpr const char* kAtomAwaited = "Atom awaited";
inline constexpr const char* kTooManyDomains = "More than 255 definitions of domain";
// directives and include files
inline constexpr const char* kStringAwaited = "String awaited";
inline constexpr const char* kIncludeNesting = "The maximal nesting level of include files is ";
inline constexpr const char* kIncludeInfo = "Failed to get information about include file '";
inline constexpr const char* kIncludeOpen = "Failed to open the include file '";
inline constexpr const char* kIncludeLine =
    "No formula or directive can be on the same line after directive 'include'";
inline constexpr const char* kUnknownDirective = "Unknown directive";
// the goal pass
inline constexpr const char* kNegationAwaited = "Connective of negation awaited";
inline constexpr const char* kNegParenthesis = "Right parenthesis ')' missing";
inline constexpr const char* kRedundantTokens = "Redundant tokens at end of formula";
// the passes' headers
inline constexpr const char* kProgramHeader = "  Errors in Program:\r\n";
inline constexpr const char* kGoalHeader = "  Errors in Goal:\r\n";
}  // namespace msg

// The limits of statements.
constexpr uint32_t kMaxArguments = 100;
constexpr uint32_t kMaxListVariables = 99;  // variable elements before the tail
constexpr uint32_t kMaxArraySize = 32768;
constexpr uint32_t kMaxFormatWidth = 255;
constexpr uint32_t kMaxIncludeDepth = 5;

}  // namespace vesk
