// The built-ins that read and write text and atoms, not yet executed by the machine: a
// program that reaches one stops with a failure box that names its code.
#include "machine/steps.h"
#include "model/toolkit.h"

namespace vesk {

namespace {
constexpr const char* kNotAvailable = "Built-in predicate not available yet";
}

#define VK_PENDING(name)                                                                        \
  Step GoBi##name(MachineState&, FormulaNode node) { FatalFailure(kNotAvailable, node.tag()); } \
  Step RuBi##name(MachineState&, FormulaNode node) { FatalFailure(kNotAvailable, node.tag()); }
#undef VK_PENDING

}  // namespace vesk
