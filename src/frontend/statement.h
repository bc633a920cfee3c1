// The statement parser: the statements and facts of the program pass, heads and
// arguments, constant definitions, and the limits of statements.
#pragma once
#include <cstdint>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "model/records.h"

namespace vesk {

// Lexer flags of the first token of a program statement: the modifier and temporal
// keywords are recognised there.
constexpr uint32_t kStatementFlags = LX_LIN | LX_COM | LX_INIT;
// Heads of facts, rules and relations (array dimensions allowed on facts only).
constexpr uint32_t kHeadMask = kAllArgKinds | AM_ARRAY | AM_USE_BIND;

// The output format of a write or message argument, kept in aux2 of the argument:
// kFormatPresent | align << 8 | width.
constexpr uint32_t kFormatPresent = 0x10000;
enum FormatAlign : uint8_t { kAlignUnset = 0, kAlignLeft = 1, kAlignRight = 2 };

// One statement of the program pass; the current token is its first token. Returns true
// on error (reported). On success the current token is "." or the end of the text.
bool ParseStatement();

// One fact: the current token is its name (an atom). Parses the head, runs the variable
// checks (once-only warnings suppressed for Com facts) and stores the fact records.
// Returns true on error; on success the token after the head is current.
bool ParseFact(bool lin, bool com);

// The shared end item of [] for this compilation, created when missing.
Addr EnsureEmptyList();

// One argument: the current token is its first token; on success the token after it is
// current. The record is written at out.
bool ParseArgument(uint32_t mask, ArgView out);
// A predicate name (current token, an atom) and its parenthesised arguments. Writes
// the interned name, the argument count and a pool array of arguments. exactlyOne demands
// exactly one argument. On success the token after the head is current.
bool ParseHead(uint32_t mask, bool exactlyOne, Addr& name, uint32_t& argc, Addr& args);
// Retypes arguments of kind variable from the usage of their variables (single first).
void RetypeVariableArgs(Addr args, uint32_t argc);
// One constant definition: the current token is its name (an atom) and "=" was read;
// on success the token after the value is current.
bool ParseConstantDefinition(Addr name);
// Reads the token after a leading atom; true (with "=" current) when a constant definition
// begins, else the atom is current again with the token after it pushed back.
bool AtomStartsConstantDefinition();

// The limits of statements.
constexpr uint32_t kMaxArguments = 100;
constexpr uint32_t kMaxListVariables = 99;  // variable elements before the tail
constexpr uint32_t kMaxArraySize = 32768;
constexpr uint32_t kMaxFormatWidth = 255;

}  // namespace vesk
