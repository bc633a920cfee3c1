// Placeholder until the listing and warnings land: keeps the tree linking.
#include "backend/listing.h"

namespace vesk {
std::string ListProgram(bool) { return {}; }
std::string WarningsText() { return {}; }
std::string DefinitionHeadText(PredDef) { return {}; }
}  // namespace vesk
