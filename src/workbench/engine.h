// A fresh engine: the one reset of every subsystem's state, used by the compile sequence
// and by the tests' base fixture, so that compilations and runs may follow each other in
// any order within one process.
#pragma once

namespace vesk {

// Resets, in order, the tables and the pool, the program store, the front end, the back
// end and the phase. The address space, the stack blocks, the options and the toolkit are
// kept: they are the process's, not a compilation's.
void ResetEngine();

}  // namespace vesk
