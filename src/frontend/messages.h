// The compile error messages of the front end, each written once: lexer, statements,
// formulas, built-in calls, expressions, regular expressions, directives and the goal
// pass. The texts are the system's own and are shown exactly as they stand.
#pragma once

namespace vesk::msg {

// statements and heads
inline constexpr const char* kConstantName = "Constant name not found";
// A pointer to a literal with static storage, as are the texts below, so it stays valid for the
// whole run and can be handed on without a copy. `inline` gives the program one object for each
// name, however many sources include the header.
inline constexpr const char* kSignEquals = "Sign '=' awaited";
inline constexpr const char* kConstantSeparator = "Constants separator (comma) not found";
inline constexpr const char* kComNotLin = "Common formula 'Com' cannot be linear 'Lin'";
// The same clash as in the text above, told from the side of 'Lin'. A change to the wording of one
// normally needs the other changed too.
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
// Ends in a blank because the text is unfinished: the limit is appended to it. Without the blank
// the number would stick to "exceeds".
inline constexpr const char* kTooManyArguments = "Number of predicate arguments exceeds ";
// arguments, lists and arrays
inline constexpr const char* kIllegalArgument = "Illegal argument in predicate";
inline constexpr const char* kDomainNameHere = "Dimension of array not permitted here";
// Differs from the text above only by the word "is", so a search for the shown message has to take
// in that word to find the right constant.
inline constexpr const char* kDimensionHere = "Dimension of array is not permitted here";
inline constexpr const char* kDomainUndefined = "Domain is not defined";
inline constexpr const char* kLeftBracket = "Missing left bracket '['";
inline constexpr const char* kInitListOutsideArray = "Domain is permitted only in array";
inline constexpr const char* kInitListTooDeep =
    "Dimension of init-list exceeds number of dimensions of array";
inline constexpr const char* kIntervalOrder =
    "First value of interval is greater than second value";
inline constexpr const char* kArrayTooBig = "Size of array cannot be greater than ";
// The lexer does not report this one itself. For a minus sign or a negative constant in an
// unsigned context it uses kNegativeHere and kConstantNegative.
inline constexpr const char* kUnsignedAwaited = "Unsigned number awaited";
// The range is spelled out in the text, unlike the messages that end in a blank and take their
// limit at run time. A change of the permitted range must be repeated here.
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
// The limit 255 is fixed in the wording, so it must be kept equal to the limit that is really
// checked.
inline constexpr const char* kTooManyDomains = "More than 255 definitions of domain";
// directives and include files
inline constexpr const char* kStringAwaited = "String awaited";
// The permitted depth follows the final blank. PushIncludeFile sets no limit of its own, so the
// check has to come before the push; IncludeDepth gives the number of files open at that moment.
inline constexpr const char* kIncludeNesting = "The maximal nesting level of include files is ";
inline constexpr const char* kIncludeInfo = "Failed to get information about include file '";
// The quote is left open: the file name and a closing quote have to follow. PushIncludeFile(path)
// only returns false when the file cannot be opened and reports nothing, so its caller must do so.
inline constexpr const char* kIncludeOpen = "Failed to open the include file '";
// The rule fits the way the lexer resumes. After an include file only the one saved lookahead
// comes back, while the current ring line is by then another one. With a line end saved, the next
// stored line is fetched; the remainder of a line after the directive would not be read.
inline constexpr const char* kIncludeLine =
    "No formula or directive can be on the same line after directive 'include'";
inline constexpr const char* kUnknownDirective = "Unknown directive";
// the goal pass
inline constexpr const char* kNegationAwaited = "Connective of negation awaited";
inline constexpr const char* kNegParenthesis = "Right parenthesis ')' missing";
inline constexpr const char* kRedundantTokens = "Redundant tokens at end of formula";
// the passes' headers
inline constexpr const char* kProgramHeader = "  Errors in Program:\r\n";
// Brings its own CR LF, so what is appended next starts on a new line. The two leading blanks
// match the indent that EchoPendingLines gives the source lines.
inline constexpr const char* kGoalHeader = "  Errors in Goal:\r\n";
// lexical errors
inline constexpr const char* kWrongNumber = "Wrong number";
// Raised by ReadNumber under LX_UNSIGNED. "-0" passes, because a number counts as negative only
// when its value is not 0. As with the other lexical errors, tokenFailed makes NextToken return
// LexE.
inline constexpr const char* kNegativeHere = "Negative number not permitted here";
// The limit is 32 bits and depends on the context: 2147483648 is refused without a sign, but
// -2147483648 is accepted. Under LX_UNSIGNED values up to 4294967295 pass and are stored as the
// same bits in the signed value field. A wrap is noticed when dividing the new value by the base
// does not give back the old one.
inline constexpr const char* kTooManyDigits = "Too many digits in number";
// Raised at the end of the text and, without LX_SOURCE, already at the end of the line. With
// LX_SOURCE a line end belongs to the string and is kept as CR.
inline constexpr const char* kQuoteMissing = "Quote missing on end of string";
// Raised when a lower-case name stands where LX_SOURCE expects quoted text. The name is still
// consumed, so the next token starts after it and the same name is not reported twice.
inline constexpr const char* kQuoteAwaited = "Quote awaited";
// Tested after atom constants are replaced, so a name that leads to an integer constant of -5
// through another constant is refused too. LX_UNSIGNED decides even if LX_SIGNED is also set.
inline constexpr const char* kConstantNegative = "Constant is negative number";
// Raised only when the stored text itself ends. A comment left open in an include file runs on
// into the including text, because FetchLine pops the finished file and goes on reading there.
inline constexpr const char* kCommentNotClosed = "End of file during comment found";
// With a defined as b and b as a, no final atom exists. ResolveAtomConstant then gives 0, and the
// token becomes LexE instead of an atom.
inline constexpr const char* kConstantCycle = "Constant definitions refer to each other in a cycle";
// nesting beyond what the parsers follow
inline constexpr const char* kNestingTooDeep = "Nesting of parentheses is too deep";
// formulas and items
inline constexpr const char* kOperandsOnLevel =
    "Number of operands of logical operations on the same level exceeds ";
inline constexpr const char* kOperatorsOnLevel =
    "Number of logical operators on the same level exceeds ";
inline constexpr const char* kAssignHere = "Assign is illegal here";
inline constexpr const char* kConditionHere = "Condition is illegal here";
inline constexpr const char* kAssignOrCondition = "Assign or Condition awaited";
inline constexpr const char* kGraveSeparator = "Missing separator '`'";
inline constexpr const char* kPredicateNameAwaited = "Name of predicate awaited";
inline constexpr const char* kEmptyAtom = "Empty atom";
inline constexpr const char* kOnceAfterNot = "'Once' or 'AOnce' is illegal after 'not'";
inline constexpr const char* kMultipleOnce = "Illegal or multiple occurence of 'Once'";
inline constexpr const char* kPredicateOrParenthesis = "Predicate or left parenthesis '(' awaited";
inline constexpr const char* kWithOnlyInGoal = "Connection 'with' can be used only in Goal formula";
inline constexpr const char* kRelationSeparator = "Comma ',' or end of relation awaited";
inline constexpr const char* kTimesAwaited = "Connective 'times' awaited";
inline constexpr const char* kTooManyVariables = "Number of variables in formula exceeds ";
// built-in calls: "Predicate '" + name + one of the placement suffixes
inline constexpr const char* kPredicatePrefix = "Predicate '";
inline constexpr const char* kAfterPrefixSuffix = "' is illegal after 'next', 'seq' or 'dir'";
// Starts with the quote that closes the one opened in kPredicatePrefix. For a predicate p the
// parts join to: Predicate 'p' is illegal after 'not'.
inline constexpr const char* kAfterNotSuffix = "' is illegal after 'not'";
inline constexpr const char* kHereSuffix = "' is illegal here";
inline constexpr const char* kInGoalSuffix = "' is illegal in Goal";
inline constexpr const char* kWithPredicate =
    "Argument of connective 'with' cannot contain predicate ";
inline constexpr const char* kMissingLeftParenthesis = "Missing left parenthesis '('";
inline constexpr const char* kMissingArguments = "Missing argument(s)";
inline constexpr const char* kArgumentSeparator = "Missing separator of arguments ','";
inline constexpr const char* kDeleteOption = "Optional argument must be 'ds' or 'notds' or 'fast'";
inline constexpr const char* kTokenFirst =
    "First argument must be regular expression or 'int' or 'char' or 'nonsp' or 'ident'";
inline constexpr const char* kTokenThird = "Third argument must be 'int'";
// expressions and conditions
inline constexpr const char* kMinusOnAtom = "Operator '-' is illegal for atom or list";
// The doubled backslash is C++ escaping; the user sees a single one between the quotes.
inline constexpr const char* kNotOnAtom = "Operator '\\' is illegal for atom or list";
inline constexpr const char* kPlusOnAtom = "Operator '+' is illegal for atom or list";
inline constexpr const char* kCompareInLists = "Cannot compare atom with number in lists";
inline constexpr const char* kDivisionByZero = "Division by zero";
inline constexpr const char* kCompareAtom = "Cannot compare atom with number or list";
inline constexpr const char* kCompareList = "Cannot compare list with atom or number or varlist";
inline constexpr const char* kArithmeticOperand =
    "Atom or list cannot be operand in arithmetic operation";
inline constexpr const char* kConstantWithList = "Constant expression cannot contain list";
inline constexpr const char* kConstantWithVariable = "Constant expression cannot contain variable";
inline constexpr const char* kConstantWithAtom = "Constant expression cannot contain atom";
inline constexpr const char* kExpressionOperand = "Wrong or missing argument of expression";
inline constexpr const char* kIllegalCondition = "Illegal condition";
inline constexpr const char* kConditionFalse = "Condition is false";
// the variable checks after a statement: "Variable " + name + one of the suffixes
inline constexpr const char* kVariablePrefix = "Variable ";
inline constexpr const char* kUnboundInCondition = " is used in condition, but cannot be unified";
// The leading blank separates the text from the variable name put before it; the prefix supplies
// only the blank in front of the name.
inline constexpr const char* kListInCondition =
    " cannot be used both in this condition and as a list variable";
inline constexpr const char* kUnboundInExpression = " is used in expression, but cannot be unified";
inline constexpr const char* kSingleAndList =
    " cannot be used both as a single and a list variable";
// regular expressions
inline constexpr const char* kRegexBackslashAtEnd = "Illegal character '\\' on end of RegExpr";
inline constexpr const char* kRegexMissingParen =
    "Missing right parenthesis ')' in regular expression";
inline constexpr const char* kRegexEmptyList = "List in regular expression is empty";
inline constexpr const char* kRegexPrematureEnd = "Premature end of regular expression";
inline constexpr const char* kRegexPrematureListEnd = "Premature end of list in regular expression";
inline constexpr const char* kRegexTooMany = "To many characters in regular expression";
inline constexpr const char* kRegexIllegalBar = "Illegal '|' in regular expression";
inline constexpr const char* kRegexMissingComma = "Missing comma ',' in regular expression";
inline constexpr const char* kRegexCommaAwaited = "Comma ',' awaited in regular expression";
inline constexpr const char* kRegexMissingBrace =
    "Right parenthesis '}' missing in regular expression";
// A repeat from 1 to 0 fits this text and the next one alike, so the order of the two checks
// decides which is shown.
inline constexpr const char* kRegexMaxZero = "Maximum of repeating cannot be 0";
inline constexpr const char* kRegexMinOverMax = "Minimum of repeating is greater than maximum";
inline constexpr const char* kRegexRedundant = "Redundant characters in regular expression";
inline constexpr const char* kRegexUnknownType = "Unknown type of regular expression";
// warnings, one line each where they stand (the warnings text lists them by section)
inline constexpr const char* kWarnOddVariable = "Odd variable(s): ";
inline constexpr const char* kWarnConstantTrue = "Constant condition: true";
inline constexpr const char* kWarnConstantFalse = "Constant condition: false";
inline constexpr const char* kWarnCannotBeUnified = "Predicate which cannot be unified: ";
// First of three fragments whose own blanks space the values set between them, as in "Length 3 of
// argument 2 is different from length of array " and then the array. Trimming a fragment would run
// words and values together.
inline constexpr const char* kWarnLength = "Length ";
inline constexpr const char* kWarnOfArgument = " of argument ";
inline constexpr const char* kWarnArrayLength = " is different from length of array ";

}  // namespace vesk::msg
