// Cell widths that hold for every run: the variables whose cells may receive a list-pattern
// instance, found by following every way a value moves between cells. A step of linking.
#pragma once

namespace vesk {

// Sets the UnifyHT flag of every variable of the goal, the rules and the facts whose cell
// may come to hold a list-pattern instance (a 9-byte value), on top of the flags that
// UnifyHT propagation set. A variable already flagged keeps its flag, and one that no
// instance can reach is left as it is, so programs whose cells were already wide enough
// keep their layout.
void WidenInstanceHolders();

}  // namespace vesk
