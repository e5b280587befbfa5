// The promise of a success that its phases hold the rock.
#pragma once

#include <vector>

namespace orv {

// Whether the phases of the current system hold the rock: each oxide of `rock`
// (the bulk composition the run started from; the system's own when empty), less what the run recorded as removed
// (which only a calculation that takes material out may do; a removal of
// negative matter would add it: that does not count), iron as total iron
// where a buffer exchanged oxygen with the system. To this share
// of the oxide's amount, or of the terms the phases sum it from where those
// are larger (members that cancel), and never below the rounding of the
// system's sums (a trace oxide of a liquid left by fractionation can be 1e-7
// of them). Otherwise says which oxides, and by how much, and returns false.
bool phasesHoldTheBulk(const std::vector<double>& rock);

}  // namespace orv
