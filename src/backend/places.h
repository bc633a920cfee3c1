// Variable places, barriers, delete and once lists, marking and control links.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace vesk {

// Goal: parents, owner kind, barrier normalisation without slots, places; delete lists
// when the goal's fastDelete is set.
void PlaceGoal();
// Facts, rules (with barrier normalisation and slots), relations, then the delete lists
// of the rules with fastDelete.
void PlaceProgram();
// Once lists of each rule, then of the goal.
void BuildOnceLists();
// Marking and control links of the goal, then of each rule; a rule whose frame size
// reaches 240 is reported as too complex. Returns the number of such errors.
uint32_t MarkAndLinkAll();

}  // namespace vesk
