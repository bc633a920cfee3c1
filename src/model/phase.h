// The phase character: 'P' while the program text compiles, 'G' while the goal
// text compiles, 'R' while the goal runs.
#pragma once

namespace vesk {

char CurrentPhase();
void SetPhase(char phase);

}  // namespace vesk
