// The affinity of an absent solution phase found by brute force, independent
// of the engine's estimators: the lowest G against liquid 0's potentials over
// a grid of the phase's admissible compositions.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid.h"

namespace orv::test {

// dG_k = G_k - sum_i nu_ki mu_i of each end member against liquid 0 (J);
// absent flags the end members that need a component the liquid lacks (their
// dG is 0).
inline void endMemberPotentials(const TovrinState& s, int row, std::vector<double>* dG, std::vector<int>* absent) {
  const double t = s.T, p = s.P;
  std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
  std::vector<double> m = s.liquidComp[0];
  conLiq(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  actLiq(2, t, p, r.data(), nullptr, mu.data(), nullptr, nullptr);
  for (int i = 0; i < nlc; ++i) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
  const int na = solids[row].na;
  dG->assign(static_cast<std::size_t>(na), 0.0);
  absent->assign(static_cast<std::size_t>(na), 0);
  for (int k = 0; k < na; ++k) {
    const SolidTableEntry& em = solids[row + 1 + k];
    double g = em.current.g;
    for (int i = 0; i < nlc; ++i) {
      const double nu = em.liqStoich[static_cast<std::size_t>(i)];
      if (nu == 0.0) continue;
      g -= nu * mu[static_cast<std::size_t>(i)];
      if (m[static_cast<std::size_t>(i)] == 0.0) (*absent)[static_cast<std::size_t>(k)] = 1;
    }
    (*dG)[static_cast<std::size_t>(k)] = (*absent)[static_cast<std::size_t>(k)] ? 0.0 : g;
  }
}

// The lowest gmix(r) + sum_k x_k dG_k per formula unit over r0 in [-1, 1] and
// r1 in [r1Low, 1] (steps intervals each; r1 only for two-variable phases),
// absent end members held at zero. Negative: supersaturated.
inline double gridAffinity(const TovrinState& s, int row, const std::vector<double>& dG, const std::vector<int>& absent,
                           double r1Low, int steps) {
  const double t = s.T, p = s.P;
  const SolidTableEntry& ph = solids[row];
  double lowest = INFINITY;
  std::vector<double> x(static_cast<std::size_t>(ph.na));
  for (int i = 0; i <= steps; ++i)
    for (int j = 0; j <= (ph.nr > 1 ? steps : 0); ++j) {
      double rr[2] = {-1.0 + 2.0 * i / steps, r1Low + (1.0 - r1Low) * j / steps};
      if (ph.ops.test(MASK_5, t, p, 0, 0, nullptr, nullptr, rr, nullptr) == 0) continue;
      double g = 0.0;
      ph.ops.gmix(MASK_1, t, p, rr, &g, nullptr, nullptr, nullptr);
      ph.ops.con(MASK_3, MASK_4, t, p, nullptr, nullptr, rr, x.data(), nullptr, nullptr, nullptr, nullptr);
      bool reachable = true;
      for (int k = 0; k < ph.na; ++k) {
        if (absent[static_cast<std::size_t>(k)] && std::fabs(x[static_cast<std::size_t>(k)]) > 1e-12) reachable = false;
        g += x[static_cast<std::size_t>(k)] * dG[static_cast<std::size_t>(k)];
      }
      if (reachable) lowest = std::min(lowest, g);
    }
  return lowest;
}

}  // namespace orv::test
