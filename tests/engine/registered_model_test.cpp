// A phase model that a test registers, a regular-solution stand-in, reaches
// the engine's saturation state, solid unmixing test and subsolidus norm
// through its registration alone: the estimator, the unmixing limits and the
// norm's role it registers decide, whatever the row's label.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/saturation_state.h"
#include "engine/subsolidus_norm.h"
#include "engine/unmixing_tests.h"
#include "engine_fixture.h"
#include "phases/register_phases.h"

namespace orv {
namespace {

using test::rowOf;

// g = R T sum x ln x + W sum_{i<j} x_i x_j over N end members, x_0 = 1 - sum r,
// x_{k+1} = r_k; W is shared by every stand-in registered at once.
double standInW = 0.0;

template <int N>
struct StandIn {
  static constexpr double R = kGasConstant;
  static std::vector<double> xOf(const double* r) {
    std::vector<double> x(N);
    double s = 0.0;
    for (int k = 0; k + 1 < N; ++k) s += x[static_cast<std::size_t>(k + 1)] = r[k];
    x[0] = 1.0 - s;
    return x;
  }
  static double dxdr(int i, int k) { return (i == k + 1 ? 1.0 : 0.0) - (i == 0 ? 1.0 : 0.0); }
  static double others(const std::vector<double>& x, int l) {  // sum of x_j over j != l
    double s = 0.0;
    for (int j = 0; j < N; ++j) s += j == l ? 0.0 : x[static_cast<std::size_t>(j)];
    return s;
  }
  static double excess(const std::vector<double>& x) {
    double s = 0.0;
    for (int i = 0; i < N; ++i)
      for (int j = i + 1; j < N; ++j) s += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(j)];
    return standInW * s;
  }

  static int test(int mask, double, double, int, int, const char**, const char**, double* r, double* m) {
    bool ok = true;
    if (mask & 16)
      for (double v : xOf(r)) ok = ok && v >= 0.0 && v <= 1.0;
    if (mask & 32) {
      double n = 0.0;
      for (int i = 0; i < N; ++i) ok = ok && m[i] >= 0.0, n += m[i];
      ok = ok && n > 0.0;
    }
    return ok ? 1 : 0;
  }
  static void con(int inp, int out, double, double, double*, double* m, double* r, double* x, double**, double***,
                  double** dr, double****) {
    if (inp == 2 && (out & 4)) {
      double n = 0.0;
      for (int i = 0; i < N; ++i) n += m[i];
      for (int k = 0; k + 1 < N; ++k) r[k] = m[k + 1] / n;
    } else if (inp == 4) {
      const std::vector<double> xx = xOf(r);
      for (int i = 0; i < N; ++i) {
        if (out & 8) x[i] = xx[static_cast<std::size_t>(i)];
        for (int k = 0; (out & 64) && k + 1 < N; ++k) dr[i][k] = dxdr(i, k);
      }
    }
  }
  static void act(int mask, double t, double, double* r, double* a, double* mu, double** dadr) {
    const std::vector<double> x = xOf(r);
    const double rt = R * t, gex = excess(x);
    for (int i = 0; i < N; ++i) {
      const double xi = x[static_cast<std::size_t>(i)];
      const double m = rt * std::log(xi) + standInW * (1.0 - xi) - gex;  // W sum_{j != i} x_j - G_ex on the simplex
      if (mask & 1) a[i] = std::exp(m / rt);
      if (mask & 2) mu[i] = m;
      for (int k = 0; (mask & 4) && k + 1 < N; ++k) {
        double d = 0.0;
        for (int l = 0; l < N; ++l) d += ((l == i ? rt / xi - standInW : 0.0) - standInW * others(x, l)) * dxdr(l, k);
        dadr[i][k] = std::exp(m / rt) * d / rt;
      }
    }
  }
  static void gmix(int mask, double t, double, double* r, double* g, double* dgdr, double** d2gdr2, double***) {
    const std::vector<double> x = xOf(r);
    const double rt = R * t;
    if (mask & 1) {
      double s = 0.0;
      for (double v : x) s += v > 0.0 ? v * std::log(v) : 0.0;
      *g = rt * s + excess(x);
    }
    for (int k = 0; k + 1 < N; ++k) {
      if (mask & 2) {
        double d = 0.0;
        for (int l = 0; l < N; ++l)
          d += (rt * (std::log(x[static_cast<std::size_t>(l)]) + 1.0) + standInW * others(x, l)) * dxdr(l, k);
        dgdr[k] = d;
      }
      for (int m = 0; (mask & 4) && m + 1 < N; ++m) {
        double d = 0.0;
        for (int l = 0; l < N; ++l)
          for (int n = 0; n < N; ++n) d += (l == n ? rt / x[static_cast<std::size_t>(l)] : standInW) * dxdr(l, k) * dxdr(n, m);
        d2gdr2[k][m] = d;
      }
    }
  }
  // The engine's runs would need these; the three uses under test do not.
  static void hmix(int, double, double, double* r, double* h) { *h = excess(xOf(r)); }
  static void smix(int, double, double, double*, double* s, double*, double**) { *s = 0.0; }
  static void cpmix(int, double, double, double*, double* cp, double*, double*) { *cp = 0.0; }
  static void vmix(int, double, double, double*, double* v, double*, double**, double*, double*, double*, double*,
                   double*, double*, double*) {
    *v = 0.0;
  }
  static void disp(int, double, double, double*, char** formula) { *formula = nullptr; }

  static SolidPhaseOps ops() { return {test, con, act, gmix, hmix, smix, cpmix, vmix, disp}; }
};

class RegisteredModel : public test::EngineStateTest {
 protected:
  RegisteredModel() : EngineStateTest(1273.15, 1000.0) {}
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }
  // The built models and the declared capabilities come back; the stand-in goes.
  void TearDown() override {
    registerPhaseModels();
    EngineStateTest::TearDown();
  }
  // Registers an N-end-member stand-in on the rows of `tag`, `traits` its only description.
  template <int N>
  static void registerStandIn(const char* tag, const SolidPhaseTraits& traits) {
    for (int k = 0; k < npc; ++k)
      if (solids[k].tag != nullptr && std::strcmp(solids[k].tag, tag) == 0) ASSERT_EQ(solids[k].na, N) << tag;
    ASSERT_GT(registerSolidPhaseModel(tag, StandIn<N>::ops(), traits), 0) << tag;
  }
  void allowOnly(const std::vector<std::pair<int, int>>& rowAllowance) {
    state->solidsAllowed.assign(static_cast<std::size_t>(npc), 0);
    state->dropCount.assign(static_cast<std::size_t>(npc), 0);
    for (auto [row, n] : rowAllowance) state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(row))] = n;
    state->liquidsAllowed = 1;
  }
};

// The saturation state's estimate is the registered estimator's, called with
// the liquid's potentials; the least-squares one saturates every end member.
TEST_F(RegisteredModel, SaturationStateUsesTheRegisteredEstimator) {
  const int gt = rowOf("garnet", ROW_PHASE);
  test::fillState(state, test::referenceMelt(), {});
  allowOnly({{gt, 1}});
  test::refreshAll(state->T, state->P);
  const double t = state->T, p = state->P, rt = kGasConstant * t;

  std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
  conLiq(2, 4, t, p, nullptr, state->liquidComp[0].data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  actLiq(2, t, p, r.data(), nullptr, mu.data(), nullptr, nullptr);
  for (int i = 0; i < nlc; ++i) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
  auto relative = [&](int row) {
    double d = solids[row].current.g;
    for (int i = 0; i < nlc; ++i) d -= solids[row].liqStoich[static_cast<std::size_t>(i)] * mu[static_cast<std::size_t>(i)];
    return d;
  };
  std::vector<double> dG;
  for (int e = 0; e < 3; ++e) dG.push_back(relative(gt + 1 + e));

  struct Case {
    AffinityEstimator estimator;
    int (*direct)(double, double, int, int*, double*, double*, double*);
  };
  std::vector<double> affinities;
  for (const Case& c : {Case{ESTIMATE_ITERATION, getAffinityAndCompositionGeneric},
                        Case{ESTIMATE_LEAST_SQUARES, getAffinityAndComposition}}) {
    standInW = 12000.0;
    registerStandIn<3>("Grn", {.estimator = c.estimator});
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());

    std::vector<int> zero(3, 0);
    std::vector<double> d = dG, rr(2);
    double a = 0.0;
    ASSERT_EQ(c.direct(t, p, gt, zero.data(), d.data(), &a, rr.data()), 1) << c.estimator;
    EXPECT_EQ(sa[static_cast<std::size_t>(gt)], a) << c.estimator;
    EXPECT_EQ(sa[static_cast<std::size_t>(gt) + 1], rr[0]) << c.estimator;
    EXPECT_EQ(sa[static_cast<std::size_t>(gt) + 2], rr[1]) << c.estimator;
    affinities.push_back(a);
    if (c.estimator != ESTIMATE_LEAST_SQUARES) continue;
    std::vector<double> act(3);
    StandIn<3>::act(1, t, p, rr.data(), act.data(), nullptr, nullptr);
    for (int e = 0; e < 3; ++e)
      EXPECT_NEAR(dG[static_cast<std::size_t>(e)] + rt * std::log(act[static_cast<std::size_t>(e)]), a, 0.5) << e;
  }
  // Two estimators, two answers: the registration, not the label, chose.
  EXPECT_NE(affinities[0], affinities[1]);
}

// A garnet far inside its miscibility gap (W = 40 kJ, T = 1273 K): whether the
// unmixing test splits it is the registration's to say, within the allowance.
TEST_F(RegisteredModel, UnmixingTestFollowsTheRegisteredLimits) {
  const int gt = rowOf("garnet", ROW_PHASE);
  struct Case {
    const char* name;
    SolidPhaseTraits traits;
    int instances, allowance;
    bool splits;
  };
  const std::vector<Case> cases = {
      {"no limit", {}, 1, 3, true},
      {"may not unmix", {.mayUnmix = false}, 1, 3, false},
      {"below its limit", {.unmixMaxInstances = 2}, 1, 3, true},
      {"at its limit", {.unmixMaxInstances = 2}, 2, 3, false},
      {"at its allowance", {}, 2, 2, false},
  };
  for (const Case& c : cases) {
    standInW = 40000.0;
    registerStandIn<3>("Grn", c.traits);
    std::vector<test::SolidAmount> sol;
    for (int j = 0; j < c.instances; ++j)
      for (auto [e, m] : {std::pair{0, 0.049}, std::pair{1, 0.002}, std::pair{2, 0.049}}) sol.push_back({gt + 1 + e, m, j});
    test::fillState(state, {}, sol);
    allowOnly({{gt, c.allowance}});
    const std::vector<double> before = test::phaseOxides(*state);
    EXPECT_EQ(checkForCoexistingSolids(), c.splits ? 1 : 0) << c.name;
    EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(gt)], c.instances + (c.splits ? 1 : 0)) << c.name;
    const std::vector<double> after = test::phaseOxides(*state);
    for (int o = 0; o < nc; ++o)
      EXPECT_NEAR(after[static_cast<std::size_t>(o)], before[static_cast<std::size_t>(o)], 1e-15) << c.name << " " << o;
  }
}

// The norm places its feldspar on whichever phase registers that role: here
// alkali feldspar, with plagioclase left without one. (The pyroxenes keep
// their own models: the norm's negative diopside is admissible only there.)
TEST_F(RegisteredModel, NormPlacesTheRegisteredRoles) {
  standInW = 0.0;
  registerStandIn<3>("Fld", {.role = ROLE_FELDSPAR});
  registerStandIn<3>("Plg", {});
  const int fsp = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE);
  std::vector<std::pair<int, int>> all;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE) all.push_back({k, 1});
  test::fillState(state, {}, {});
  allowOnly(all);
  const std::vector<std::pair<const char*, double>> basalt = {{"SiO2", 48.7}, {"TiO2", 1.0}, {"Al2O3", 17.6},
                                                              {"Fe2O3", 0.9}, {"FeO", 7.6},  {"MgO", 9.1},
                                                              {"CaO", 12.5},  {"Na2O", 2.6}, {"K2O", 0.3}};
  for (auto [label, g] : basalt) {
    const int o = test::oxideOf(label);
    state->bulkComp[static_cast<std::size_t>(o)] = g / bulkSystem[o].mw;
  }
  ASSERT_EQ(kuvNorm(), 1);
  EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(pl)], 0);
  ASSERT_EQ(state->nSolidInstances[static_cast<std::size_t>(fsp)], 1);
  // Its albite, anorthite and sanidine (two per K2O: KAlSi3O8 holds half of
  // one) are filled, and every oxide the norm balances exactly is placed.
  const int k2o = test::oxideOf("K2O");
  EXPECT_EQ(state->solidComp[fsp + 3][0], 2.0 * state->bulkComp[static_cast<std::size_t>(k2o)]);
  EXPECT_GT(state->solidComp[fsp + 1][0], 0.0);
  EXPECT_GT(state->solidComp[fsp + 2][0], 0.0);
  const std::vector<double> ox = test::phaseOxides(*state);
  for (const char* label : {"TiO2", "Al2O3", "Fe2O3", "CaO", "Na2O", "K2O"}) {
    const int o = test::oxideOf(label);
    EXPECT_NEAR(ox[static_cast<std::size_t>(o)], state->bulkComp[static_cast<std::size_t>(o)], 1e-12) << label;
  }
}

}  // namespace
}  // namespace orv
