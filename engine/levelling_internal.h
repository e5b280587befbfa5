// The levelling's settings that tests reach behind its interface.
#pragma once

namespace orv {

// Sets the bound on the simplex's pivots (GLPK takes none below zero: a fault
// of the library) and returns the bound it replaces.
int setLevellingPivots(int bound);

}  // namespace orv
