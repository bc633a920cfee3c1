// Placeholder until variable places and control links land: keeps the tree linking.
#include "backend/places.h"

namespace vesk {
void PropagateUnifyHT() {}
void PlaceGoal() {}
void PlaceProgram() {}
void BuildOnceLists() {}
uint32_t MarkAndLinkAll() { return 0; }
uint32_t VarOffset(Addr, uint32_t) { return 0; }
uint32_t VarAreaSize(Addr, uint32_t) { return 0; }
}  // namespace vesk
