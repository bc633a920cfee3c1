#include "frontend/builtins.h"

#include <cstring>

#include "frontend/messages.h"

namespace vesk {

namespace {

// Argument kinds and the usage they give a variable written there.
constexpr uint32_t V = AM_VAR;
constexpr uint32_t A = AM_ATOM;
constexpr uint32_t I = AM_CONST;
constexpr uint32_t L = AM_LIST;
constexpr uint32_t S = AM_STRING;
constexpr uint32_t SRC = AM_SOURCE;
constexpr uint32_t ANON = AM_ANON;
constexpr uint32_t TEXT = AM_ATOM | AM_ATOM_TEXT;  // an unquoted name kept as its text
constexpr uint32_t PATTERN = AM_LIST | AM_TAIL | AM_ANON_IN_LIST;
constexpr uint32_t FMT = AM_FORMAT;
constexpr uint32_t ONE = AM_USE_SINGLE;  // a variable here holds an atom or an integer
constexpr uint32_t MANY = AM_USE_LIST;   // a variable here holds a list
constexpr uint32_t BIND = AM_USE_BIND;   // the built-in can give the variable its value
// Arguments that are never looked at: every kind a program call admits (quoted text is
// an atom there, so neither strings nor source texts are read).
constexpr uint32_t ANY = kCallMask & ~(AM_STRING | AM_SOURCE | AM_USE_BIND);

constexpr uint8_t OPT = BA_OPTIONAL;
constexpr uint8_t REP = BA_REPEAT;

const char* const kDeleteWords[] = {"ds", "notds", "fast", nullptr};
const char* const kTokenClasses[] = {"int", "char", "nonsp", "ident", nullptr};
const char* const kIntWord[] = {"int", nullptr};

constexpr BuiltinArgForm F(uint32_t mask, uint8_t marks = 0) {
  return {mask, marks, nullptr, nullptr};
}
constexpr BuiltinArgForm W(uint32_t mask, uint8_t marks, const char* const* words,
                           const char* msg) {
  return {mask, marks, words, msg};
}

// Indexed by the low five bits of the code. Columns: name, code, may stand after not,
// may stand in the goal, a last "_" is dropped, bit of the with restriction, forms.
// clang-format off
const Builtin kTable[kBuiltinCount] = {
  {"fail",        kBiFail,       false, true,  false, 0, 1, {F(ANY, OPT | REP)}},
  {"succ",        kBiSucc,       false, true,  false, 0, 1, {F(ANY, OPT | REP)}},
  {"null",        kBiNull,       true,  true,  false, 0, 0, {}},
  {"delete",      kBiDelete,     false, true,  false, 0, 1,
   {W(TEXT, OPT, kDeleteWords, msg::kDeleteOption)}},
  {"atom",        kBiAtom,       true,  true,  false, 0, 1, {F(ANY)}},
  {"integer",     kBiInteger,    true,  true,  false, 0, 1, {F(ANY)}},
  {"list",        kBiList,       true,  true,  false, 0, 1, {F(ANY)}},
  {"atom_length", kBiAtomLength, true,  true,  false, 0, 2,
   {F(V | A | ONE), F(V | I | ONE | BIND)}},
  {"atom_concat", kBiAtomConcat, true,  true,  false, 0, 3,
   {F(V | A | ONE), F(V | A | ONE), F(V | A | ONE | BIND)}},
  {"atom_prefix", kBiAtomPrefix, true,  true,  false, 0, 3,
   {F(V | A | ONE), F(V | I | ONE), F(V | A | ONE | BIND)}},
  {"atom_suffix", kBiAtomSuffix, true,  true,  false, 0, 3,
   {F(V | A | ONE), F(V | I | ONE), F(V | A | ONE | BIND)}},
  {"atom_infix",  kBiAtomInfix,  true,  true,  false, 0, 4,
   {F(V | A | ONE), F(V | I | ONE), F(V | ANON | I | ONE), F(V | A | ONE | BIND)}},
  {"char_code",   kBiCharCode,   true,  true,  false, 0, 3,
   {F(V | A | ONE), F(V | ANON | I | ONE), F(V | I | ONE | BIND)}},
  {"code_char",   kBiCodeChar,   true,  true,  false, 0, 2,
   {F(V | I | ONE), F(V | A | ONE | BIND)}},
  {"atom_int",    kBiAtomInt,    true,  true,  false, 0, 2,
   {F(V | A | ONE), F(V | I | ONE | BIND)}},
  {"int_atom",    kBiIntAtom,    true,  true,  false, 0, 2,
   {F(V | I | ONE), F(V | A | ONE | BIND)}},
  {"repeat",      kBiRepeat,     false, true,  false, 0, 1, {F(V | I | ONE, OPT)}},
  {"for",         kBiFor,        false, true,  false, 0, 4,
   {F(V | ONE | BIND), F(V | I | ONE), F(V | I | ONE), F(V | I | ONE, OPT)}},
  {"member",      kBiMember,     true,  false, true,  0, 3,
   {F(0, BA_CONDITION), F(V | L | MANY), F(V | ANON | PATTERN | MANY | BIND, OPT)}},
  {"write",       kBiWrite,      false, true,  false, 0, 1,
   {F(V | I | S | TEXT | PATTERN | FMT, OPT | REP)}},
  {"open",        kBiOpen,       true,  true,  false, 0, 1, {F(V | S | ONE)}},
  {"close",       kBiClose,      false, true,  false, 0, 1, {F(ANY, OPT | REP)}},
  {"token",       kBiToken,      true,  true,  false, WB_TOKEN, 3,
   {W(S | TEXT, BA_REGEX, kTokenClasses, msg::kTokenFirst), F(V | A | I | ONE | BIND, OPT),
    W(TEXT, OPT, kIntWord, msg::kTokenThird)}},
  {"parse",       kBiParse,      true,  true,  false, WB_PARSE, 1, {F(V | SRC | ONE, OPT)}},
  {"message",     kBiMessage,    false, true,  false, WB_MESSAGE, 1,
   {F(V | I | S | A | PATTERN | FMT, REP)}},
  {"input",       kBiInput,      true,  true,  false, WB_INPUT, 1, {F(V | S | ONE, OPT)}},
  {"random",      kBiRandom,     true,  true,  false, 0, 2, {F(V | ONE | BIND), F(V | ONE | BIND, OPT)}},
  {"trace",       kBiTrace,      false, true,  false, 0, 1, {F(ANY, OPT | REP)}},
};
// clang-format on

}  // namespace

const Builtin* Builtins() { return kTable; }

const Builtin* BuiltinByName(const char* name) {
  // Every call item of a body is looked up here: the first letter rules out most rows
  // before a whole comparison.
  for (const Builtin& b : kTable)
    if (b.name[0] == name[0] && std::strcmp(b.name, name) == 0) return &b;
  return nullptr;
}

const Builtin* BuiltinByCode(uint8_t code) {
  uint32_t index = code & 31u;
  if (index >= kBuiltinCount || kTable[index].code != code) return nullptr;
  return &kTable[index];
}

}  // namespace vesk
