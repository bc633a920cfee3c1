// The built-ins that talk to the user and read text, at both levels: write, open, close
// and message; input, which ends Run with an input request; parse and token, which move
// the read position ParsePos (saved on the trail, so backtracking moves it back).
#include <string_view>

#include "frontend/regex.h"
#include "machine/builtin_args.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/steps.h"
#include "machine/write.h"
#include "model/machine_records.h"
#include "model/program.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

Addr AddrOf(const uint8_t* p) { return AddrOfHost(p); }

// The text of a string constant, or the name of the atom a variable holds; 0 for any
// other argument.
Addr TextArg(ArgView a, Addr base) {
  if (a.kind() == kKindString) return a.value();
  uint32_t atom;
  return AtomArg(a, base, atom) ? AtomName(atom) : 0;
}

// ---- output ----------------------------------------------------------------------------

void Write(MachineState& m, FormulaNode node, Addr base, Addr patternBase) {
  if (node.argc() == 0)
    Output().written.clear();
  else
    WriteArguments(m, node, base, patternBase, WriteSink::Written);
}

bool Open(FormulaNode node, Addr base) {
  Addr name = TextArg(node.arg(0), base);
  if (name) return OpenOutputFile(HostStr(name));
  CloseOutputFile();
  return false;
}

// Shows the message text in a box; Cancel silences message for the rest of the run.
void Message(MachineState& m, FormulaNode node, Addr base, Addr patternBase) {
  OutputState& out = Output();
  if (!out.messagesEnabled) return;
  out.message.clear();
  WriteArguments(m, node, base, patternBase, WriteSink::Message);
  if (!CurrentToolkit().AskOkCancel(out.messageTitle, out.message)) out.messagesEnabled = false;
}

// ---- input and parsing -----------------------------------------------------------------

// Ends the step with an input request; Run goes on at label once the host has answered.
Step AskInput(MachineState& m, FormulaNode node, Addr base, int32_t label) {
  Addr prompt = node.argc() ? TextArg(node.arg(0), base) : 0;
  SetInputPrompt(prompt ? std::string_view(HostStr(prompt)) : std::string_view(kDefaultPrompt));
  m.label = label;
  return ReturnResult(m, kRunInput);
}

// parse: the new parse text, the old position saved on the trail. The program's source
// text without an argument; false for an argument that names no text.
bool Parse(MachineState& m, FormulaNode node, Addr base) {
  m.TokenStart = m.ParsePos;
  Addr text;
  if (node.argc() == 0) {
    text = Program().sourceText ? Program().sourceText : m.emptyBox;
  } else {
    ArgView a = node.arg(0);
    text = a.kind() == kKindSource ? a.value() : TextArg(a, base);
  }
  if (!text) return false;
  TrailPush(m, kTrailParsePosition, m.ParsePos);
  m.ParsePos = text;
  return true;
}

// Reads one token at ParsePos and binds its value to the result argument, if any. The
// start S goes to TokenStart: ParsePos itself for a class (the classes skip their own
// blanks), after the blanks for a regular expression. On success ParsePos is after the
// token; on failure it is S.
bool ReadToken(MachineState& m, FormulaNode node, Addr base) {
  ArgView pattern = node.arg(0);
  bool withResult = node.argc() > 1;
  MatchState& match = Matcher();
  match.pos = reinterpret_cast<const uint8_t*>(HostStr(m.ParsePos));  // NUL ends the text
  match.captureLength = withResult ? 0 : -1;
  match.capture[0] = 0;
  bool matched;
  uint8_t tag = kTagAtom;
  uint32_t value = 0;
  if (pattern.kind() == kKindName) {
    m.TokenStart = m.ParsePos;
    matched = MatchClass(NameText(pattern.value())[1]);
    tag = match.resultTag;
    value = match.resultValue;
  } else {
    matched = MatchRegex(pattern.aux());
    m.TokenStart = AddrOf(match.start);
    if (matched && node.argc() > 2) {
      tag = kTagInt;
      int32_t n = 0;
      matched =
          ReadInteger(std::string_view(match.capture, static_cast<size_t>(match.captureLength)), n);
      value = static_cast<uint32_t>(n);
    } else if (matched && withResult) {
      value = AtomOf(std::string_view(match.capture, static_cast<size_t>(match.captureLength)));
    }
  }
  if (matched && withResult) matched = BindResult(m, node.arg(1), base, tag, value);
  m.ParsePos = matched ? AddrOf(match.pos) : m.TokenStart;
  return matched;
}

}  // namespace

// ---- goal level ------------------------------------------------------------------------

Step GoBiWrite(MachineState& m, FormulaNode node) {
  Write(m, node, 0, m.goalArea);
  return Step::GoBuiltinSucceed;
}

Step GoBiOpen(MachineState& m, FormulaNode node) {
  if (Open(node, 0)) return Step::GoNegCheckedSuccess;
  return TraceThen(m, kLabelGoBuiltinMinus, Step::GoFailure);
}

Step GoBiClose(MachineState&, FormulaNode) {
  CloseOutputFile();
  return Step::GoBuiltinSucceed;
}

Step GoBiMessage(MachineState& m, FormulaNode node) {
  Message(m, node, 0, m.goalArea);
  return Step::GoBuiltinSucceed;
}

Step GoBiInput(MachineState& m, FormulaNode node) { return AskInput(m, node, 0, kLabelGoInput); }

Step GoBiParse(MachineState& m, FormulaNode node) {
  if (Parse(m, node, 0)) return TraceThen(m, kLabelGoBuiltinPlus, Step::GoNegCheckedSuccess);
  return TraceThen(m, kLabelGoPaMinus, Step::GoFailureUndo);
}

Step GoBiToken(MachineState& m, FormulaNode node) {
  if (ReadToken(m, node, 0)) return TraceThen(m, kLabelGoTokenPlus, Step::GoTokenMatched);
  return TraceThen(m, kLabelGoPaMinus, Step::GoFailureUndo);
}

// A token that matched: backtracking returns to its start; a negated one fails there.
Step GoTokenMatched(MachineState& m) {
  if (FormulaNode{m.CurGoal}.notLevel())
    m.ParsePos = m.TokenStart;
  else
    TrailPush(m, kTrailParsePosition, m.TokenStart);
  return Step::GoNegCheckedSuccess;
}

// ---- rule level ------------------------------------------------------------------------

Step RuBiWrite(MachineState& m, FormulaNode node) {
  Write(m, node, m.CurData, m.CurData);
  return Step::RuSucceed;
}

Step RuBiOpen(MachineState& m, FormulaNode node) {
  if (Open(node, m.CurData)) return Step::RuSucceedUnlessNeg;
  return TraceThen(m, kLabelRuBuiltinMinus, Step::RuFailUnlessNeg);
}

Step RuBiClose(MachineState&, FormulaNode) {
  CloseOutputFile();
  return Step::RuSucceed;
}

Step RuBiMessage(MachineState& m, FormulaNode node) {
  Message(m, node, m.CurData, m.CurData);
  return Step::RuSucceed;
}

Step RuBiInput(MachineState& m, FormulaNode node) {
  return AskInput(m, node, m.CurData, kLabelRuInput);
}

// A negated parse that succeeded fails with its trail entry undone, as at goal level.
Step RuBiParse(MachineState& m, FormulaNode node) {
  if (Parse(m, node, m.CurData))
    return TraceThen(m, kLabelRuBuiltinPlusUndo, Step::RuSucceedUnlessNegUndo);
  return TraceThen(m, kLabelRuBuiltinMinusUndo, Step::RuFailUnlessNegUndo);
}

Step RuBiToken(MachineState& m, FormulaNode node) {
  if (ReadToken(m, node, m.CurData)) return TraceThen(m, kLabelRuTokenPlus, Step::RuTokenMatched);
  return TraceThen(m, kLabelRuPaMinus, Step::RuFailUnlessNegUndo);
}

Step RuTokenMatched(MachineState& m) {
  if (FormulaNode{m.CurNode}.notLevel()) {
    m.ParsePos = m.TokenStart;
    return Step::RuSucceedUnlessNegUndo;  // undoes the result's binding, then fails
  }
  TrailPush(m, kTrailParsePosition, m.TokenStart);
  return Step::RuSucceed;
}

}  // namespace vesk
