// The pyroxene rows of the mode-1 solid table with the phase models
// registered, and helpers shared by the pyroxene tests.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/mode.h"
#include "core/tables.h"
#include "phases/models/clinopyroxene.h"
#include "phases/models/orthopyroxene.h"
#include "phases/register_phases.h"
#include "support/phase_conformance.h"

namespace orv::test {

using Vec = std::vector<double>;

inline int pyroxeneRow(const char* label) {
  static const bool ready = [] {
    registerPhaseModels();
    setCalculationMode(1);
    return true;
  }();
  (void)ready;
  for (int i = 0; i < npc; ++i)
    if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, label) == 0) return i;
  return -1;
}

inline PhaseUnderTest pyroxenePhase(PyroxeneModule module) {
  const bool clino = module == PyroxeneModule::Clino;
  PhaseUnderTest ph = phaseFromRow(solids, pyroxeneRow(clino ? "clinopyroxene" : "orthopyroxene"));
  ph.probe = &pyroxeneProbe(module).ordering;
  ph.elementsOutMask = MASK_1;
  ph.maskZeroReferenced = false;
  return ph;
}

// r of end-member mole fractions (diopside, clinoenstatite, hedenbergite,
// alumino-buffonite, buffonite, essenite, jadeite).
inline Vec pyroxeneR(const Vec& x) {
  return {x[2], x[3] + x[6] / 2, x[4] - x[6] / 2, x[5] + x[6] / 2, x[6], x[1]};
}

// Row-pointer storage for matrix outputs.
struct Matrix {
  std::vector<double> data;
  std::vector<double*> rows;
  Matrix(int n, int m) : data(static_cast<std::size_t>(n * m), 0.0) {
    for (int i = 0; i < n; ++i) rows.push_back(data.data() + static_cast<std::size_t>(i * m));
  }
  double** ptr() { return rows.data(); }
  double* operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
};

// 6 x 6 x 6 storage passed as pointers to row pointers.
struct Cube {
  std::vector<double> data = std::vector<double>(216, 0.0);
  std::vector<double*> rows;
  std::vector<double**> planes;
  Cube() {
    for (int i = 0; i < 36; ++i) rows.push_back(data.data() + 6 * i);
    for (int i = 0; i < 6; ++i) planes.push_back(rows.data() + 6 * i);
  }
  double*** ptr() { return planes.data(); }
};

inline Vec ordering(PyroxeneModule module, double t, double p, const Vec& r) {
  Vec s(2, 0.0);
  pyroxeneProbe(module).ordering.order(1, t, p, r.data(), s.data(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

// Values printed by tests/phases/pyroxene_reference.py, an evaluation of the
// model written apart from this code (its state polished by Newton steps on
// complex-step derivatives): G of mixing and the ordering state of each
// phase, and, where every site fraction is positive, the chemical potentials
// of the seven end members. The first two are Di50Hd50, whose ordering the
// composition fixes.
struct PinnedPyroxene {
  double t, p;
  Vec r;
  double g[2];  // clino, ortho
  Vec s[2];
  Vec mu[2];    // empty where a site is empty
};
inline const std::vector<PinnedPyroxene>& pinnedPyroxenes() {
  static const std::vector<PinnedPyroxene> v = {
      {1400.0, 1.0, {0.5, 0, 0, 0, 0, 0}, {-6310.967044661374, -5138.401044661373}, {{0, 0}, {0, 0}}, {}},
      {1400.0, 5000.0, {0.5, 0, 0, 0, 0, 0}, {-6310.967044661374, -4686.8081313113735}, {{0, 0}, {0, 0}}, {}},
      {1200.0, 1.0, {0.15, 0.04, 0.03, 0.05, 0.06, 0.2}, {-9637.3737783794, -5503.478263521454},
       {{0.013262450979894324, -0.05608138993035439}, {0.013345853276717381, -0.05853113079830716}},
       {{-3575.91990644437, -3640.2919308041037, -22923.822240436086, -9982.69697467306, -12555.075646202744,
         -24262.510299820606, -39073.339806927914},
        {-2029.7918807662204, -7065.892896965468, -19132.59965138154, 13343.189707865502, 10755.952555398419,
         -1189.8508062924711, -16008.430505245506}}},
      {1500.0, 10000.0, {0.3, 0.02, 0.05, 0.08, 0.1, 0.35}, {-18490.844441545116, -13807.602325443551},
       {{0.037135894676952164, -0.05509779839081085}, {0.03679003882756808, -0.04570978235775403}},
       {{-7475.64314769554, -9788.840742336855, -24541.69167826131, -20192.64379361299, -19782.02289324729,
         -33336.06597155226, -42083.912514315845},
        {-4263.112490867257, -13905.142192784522, -19545.945191552964, 716.5035404259706, 1232.7700247865669,
         -12828.548618813062, -21544.775645744765}}},
      {1000.0, 20000.0, {0.1, 0.16, -0.14, 0.17, 0.3, 0.05}, {-9267.944238655055, 867.9692906845845},
       {{-0.2626870750518237, 0.0016440497166527838}, {-0.2626960870644257, 0.003560912748080264}},
       {{-4565.548064322529, -9501.827606893012, -18963.15284795456, -9571.372992896142, -34023.62476370033,
         -36907.37326181354, -11313.36872636074},
        {-1595.8224172272253, -17773.384912635207, -14196.413228078749, 15728.94549396756, -8693.879996685095,
         -11732.807332262786, 13848.182611941786}}},
  };
  return v;
}

// The rounding of the two evaluations, and the floor terms (DBL_EPSILON
// ln DBL_EPSILON R T) that the code gives an empty site and the reference not.
inline double pinnedTolerance(double v) { return 1e-9 + 5e-13 * std::fabs(v); }

// G, the ordering state and the chemical potentials of `module` against the
// reference, through the phase's own operations.
inline void expectPinnedPyroxenes(PyroxeneModule module) {
  const std::size_t k = module == PyroxeneModule::Clino ? 0 : 1;
  const PhaseUnderTest ph = pyroxenePhase(module);
  for (const PinnedPyroxene& c : pinnedPyroxenes()) {
    Vec r = c.r, a(7), mu(7);
    double g = 0.0;
    ph.ops.gmix(1, c.t, c.p, r.data(), &g, nullptr, nullptr, nullptr);
    EXPECT_NEAR(g, c.g[k], pinnedTolerance(c.g[k])) << ph.name << " " << c.t << " " << c.p;
    const Vec s = ordering(module, c.t, c.p, r);
    for (std::size_t l = 0; l < 2; ++l) EXPECT_NEAR(s[l], c.s[k][l], 1e-14) << ph.name << " s" << l;
    if (c.mu[k].empty()) continue;
    ph.ops.act(1 | 2, c.t, c.p, r.data(), a.data(), mu.data(), nullptr);
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_NEAR(mu[i], c.mu[k][i], pinnedTolerance(c.mu[k][i])) << ph.name << " " << c.t << " mu" << i;
      EXPECT_NEAR(a[i], std::exp(c.mu[k][i] / (kGasConstant * c.t)), 1e-12 * a[i]) << ph.name << " a" << i;
    }
  }
}

// The conformance kit over compositions (end-member fractions) from 800 to
// 1800 K and 1 bar to 30 kbar.
inline void expectConformanceOver(PyroxeneModule module, const std::vector<Vec>& fractions) {
  const PhaseUnderTest ph = pyroxenePhase(module);
  ASSERT_EQ(ph.na, 7);
  ASSERT_EQ(ph.nr, 6);
  for (const Vec& x : fractions)
    for (double t : {800.0, 1300.0, 1800.0})
      for (double p : {1.0, 10000.0, 30000.0}) {
        const auto f = checkConformance(ph, {t, p, pyroxeneR(x)});
        EXPECT_TRUE(f.empty()) << describeFailures(f);
      }
}

inline std::string captureStdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace orv::test
