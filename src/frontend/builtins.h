// The built-in predicates: one table of their names, node codes, argument forms and
// placement rules. The formula parser, the listing and the machine all read it.
#pragma once
#include <cstdint>

#include "frontend/parser.h"

namespace vesk {

// Node codes of the built-ins; the machine dispatches on the low five bits.
enum BuiltinCode : uint8_t {
  kBiFail = 0x80,
  kBiSucc = 0x81,
  kBiNull = 0x82,
  kBiDelete = 0x83,
  kBiAtom = 0x84,
  kBiInteger = 0x85,
  kBiList = 0x86,
  kBiAtomLength = 0x87,
  kBiAtomConcat = 0x88,
  kBiAtomPrefix = 0x89,
  kBiAtomSuffix = 0x8A,
  kBiAtomInfix = 0x8B,
  kBiCharCode = 0x8C,
  kBiCodeChar = 0x8D,
  kBiAtomInt = 0x8E,
  kBiIntAtom = 0x8F,
  kBiRepeat = 0xD0,
  kBiFor = 0xD1,
  kBiMember = 0x92,
  kBiWrite = 0x93,
  kBiOpen = 0x94,
  kBiClose = 0x95,
  kBiToken = 0x96,
  kBiParse = 0x97,
  kBiMessage = 0xD8,
  kBiInput = 0xD9,
  kBiRandom = 0x9A,
  kBiTrace = 0xDB,
};

constexpr uint32_t kBuiltinCount = 28;
constexpr uint32_t kMaxBuiltinArgForms = 4;

// Marks of one argument form.
enum BuiltinArgMark : uint8_t {
  BA_OPTIONAL = 0x1,   // the arguments may end before this form
  BA_REPEAT = 0x2,     // this form applies to every further argument
  BA_CONDITION = 0x4,  // a condition (member), not an ordinary argument
  BA_REGEX = 0x8,      // a string here is compiled as a regular expression
};

// One argument form: the argument mask of parser.h (kinds, usage bits, format bit),
// its marks, and for option words the admitted words and the message for any other.
struct BuiltinArgForm {
  uint32_t mask;
  uint8_t marks;
  const char* const* words;  // null-terminated list, or null when any text is admitted
  const char* wordMessage;
};

// The with restriction: bits of the built-ins that may not share a chain of "&" operands.
enum WithBit : uint32_t {
  WB_WITH = 0x1000,
  WB_TOKEN = 0x100000,
  WB_PARSE = 0x200000,
  WB_INPUT = 0x400000,
  WB_MESSAGE = 0x800000,
  WB_BUILTINS = WB_TOKEN | WB_PARSE | WB_INPUT | WB_MESSAGE,
};

struct Builtin {
  const char* name;
  uint8_t code;
  bool afterNot;      // may stand after not
  bool inGoal;        // may stand in the goal (member may not)
  bool dropAnonLast;  // a last argument "_" is dropped (member's Rest)
  uint32_t withBit;   // its bit of the with restriction, 0 when unrestricted
  uint8_t formCount;
  BuiltinArgForm forms[kMaxBuiltinArgForms];
};

// The whole table, in order of the low five bits of the codes.
const Builtin* Builtins();
// The built-in of that name, or nullptr.
const Builtin* BuiltinByName(const char* name);
// The built-in of that node code, or nullptr.
const Builtin* BuiltinByCode(uint8_t code);

}  // namespace vesk
