/*
 * Keeps the phase character in one process-wide variable, initially 'P'.
 */
#include "model/phase.h"

namespace vesk {

namespace {
char gPhase = 'P';
}

char CurrentPhase() { return gPhase; }
void SetPhase(char phase) { gPhase = phase; }

}  // namespace vesk
