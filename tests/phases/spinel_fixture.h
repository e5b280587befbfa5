// The spinel row of the mode-1 solid table with the spinel operations installed,
// and small helpers shared by the spinel tests.
#pragma once

#include <cstring>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "phases/models/spinel.h"
#include "support/phase_conformance.h"

namespace orv::test {

inline int spinelRow() {
  static const int row = [] {
    registerSolidPhaseOps("Spn", spinelOps());
    setCalculationMode(1);
    for (int i = 0; i < npc; ++i)
      if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, "spinel") == 0) return i;
    return -1;
  }();
  return row;
}

inline PhaseUnderTest spinelPhase() {
  PhaseUnderTest ph = phaseFromRow(solids, spinelRow());
  ph.probe = &spinelOrderingProbe();
  return ph;
}

// r of an end-member mole-fraction vector (chromite, hercynite, magnetite,
// spinel, ulvospinel).
inline std::vector<double> spinelR(const std::vector<double>& x) { return {x[3], x[0], x[4], x[2]}; }

// The five end-member compositions in row order.
inline const std::vector<std::vector<double>>& spinelEndMembers() {
  static const std::vector<std::vector<double>> r = {
      {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  return r;
}

// Ordering state s of the mixture at (T, P, r), through the probe.
inline std::vector<double> spinelOrdering(double t, double p, const std::vector<double>& r) {
  std::vector<double> s(3, 0.0);
  spinelOrderingProbe().order(1, t, p, r.data(), s.data(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

// Ordering variable t of pure spinel, hercynite and magnetite.
inline std::vector<double> spinelPureOrdering(double t, double p) {
  std::vector<double> s(3, 0.0);
  spinelPureProbe().pureOrder(1, t, p, s.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

}  // namespace orv::test
