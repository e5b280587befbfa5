#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "spinel_fixture.h"
#include "support/finite_difference.h"

namespace orv::test {
namespace {

using Vec = std::vector<double>;
constexpr double R = kGasConstant;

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

std::string captureStdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Interior compositions (every cation present) as end-member fractions.
const std::vector<Vec>& interiorCompositions() {
  static const std::vector<Vec> x = {
      {0.2, 0.2, 0.2, 0.2, 0.2},    {0.05, 0.6, 0.1, 0.2, 0.05},  {0.4, 0.1, 0.2, 0.25, 0.05},
      {0.1, 0.15, 0.45, 0.1, 0.2},  {0.02, 0.08, 0.1, 0.75, 0.05},
  };
  return x;
}

TEST(SpinelRow, CarriesTheNineOperations) {
  const int at = spinelRow();
  const SolidTableEntry& row = solids[at];
  EXPECT_EQ(row.na, 5);
  EXPECT_EQ(row.nr, 4);
  EXPECT_EQ(row.ops.test, &testSpn);
  EXPECT_EQ(row.ops.con, &conSpn);
  EXPECT_EQ(row.ops.act, &actSpn);
  EXPECT_EQ(row.ops.gmix, &gmixSpn);
  EXPECT_EQ(row.ops.hmix, &hmixSpn);
  EXPECT_EQ(row.ops.smix, &smixSpn);
  EXPECT_EQ(row.ops.cpmix, &cpmixSpn);
  EXPECT_EQ(row.ops.vmix, &vmixSpn);
  EXPECT_EQ(row.ops.disp, &dispSpn);
  const char* names[5];
  const char* formulas[5];
  for (int i = 0; i < 5; ++i) {
    names[i] = solids[at + 1 + i].label;
    formulas[i] = solids[at + 1 + i].formula;
  }
  EXPECT_EQ(testSpn(1 | 2 | 4 | 8, 0, 0, row.na, row.nr, names, formulas, nullptr, nullptr), 1);
}

// At low temperature a site fraction of the ordering state can lie within
// 1e-5 of its bound (Al on T is 3e-5 at 500 K), where differences of G in s
// need a step well below that.
ConformanceOptions spinelOptions() {
  ConformanceOptions o;
  o.orderingStep = 1e-6;
  return o;
}

// ---------------------------------------------------------------------------
// The contract's conformance kit over compositions, 500 to 2000 K and 1 bar to
// 30 kbar, and at the end members.

TEST(SpinelConformance, GridOfCompositionsTemperaturesAndPressures) {
  const PhaseUnderTest ph = spinelPhase();
  ASSERT_EQ(ph.na, 5);
  ASSERT_EQ(ph.nr, 4);
  for (const Vec& x : interiorCompositions())
    for (double t : {500.0, 1000.0, 1500.0, 2000.0})
      for (double p : {1.0, 10000.0, 30000.0}) {
        const auto f = checkConformance(ph, {t, p, spinelR(x)}, spinelOptions());
        EXPECT_TRUE(f.empty()) << describeFailures(f);
      }
}

TEST(SpinelConformance, EndMembersHaveNoMixingProperties) {
  const PhaseUnderTest ph = spinelPhase();
  for (double t : {300.0, 500.0, 1000.0, 1473.0, 2000.0})
    for (double p : {1.0, 30000.0}) {
      const auto f = checkEndMembers(ph, t, p);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
}

// At every end member the heat capacity of mixing and its T-derivative vanish
// too: the ordering directions that absent cations fix are taken out of the
// solve, so pure spinel (Fe2+ absent) is no exception.
TEST(SpinelConformance, HeatCapacityVanishesAtEveryEndMember) {
  for (double t : {400.0, 800.0, 1200.0, 1600.0, 2000.0})
    for (const Vec& r0 : spinelEndMembers()) {
      Vec r = r0;
      double cp = 1.0, dcpdt = 1.0;
      cpmixSpn(3, t, 1.0, r.data(), &cp, &dcpdt, nullptr);
      EXPECT_NEAR(cp, 0.0, 1e-9) << "T " << t << " r " << r[0] << r[1] << r[2] << r[3];
      EXPECT_NEAR(dcpdt, 0.0, 1e-11) << "T " << t << " r " << r[0] << r[1] << r[2] << r[3];
    }
}

// Approaching pure spinel from inside, cp of mixing goes to zero with the
// amount of the other end members.
TEST(SpinelConformance, HeatCapacityTendsToZeroTowardsPureSpinel) {
  double previous = INFINITY;
  for (double d : {1e-2, 1e-3, 1e-4, 1e-5}) {
    Vec r = {1.0 - d, d / 4, d / 4, d / 4};
    double cp = 0.0;
    cpmixSpn(1, 1000.0, 1.0, r.data(), &cp, nullptr, nullptr);
    EXPECT_LT(std::fabs(cp), previous) << d;
    previous = std::fabs(cp);
  }
  EXPECT_LT(previous, 1e-2);
}

// ---------------------------------------------------------------------------
// Ordering solves.

// The pure end-member solve converges at every whole kelvin from 300 to 2000 K
// to a stationary point inside the bounds with positive curvature.
TEST(SpinelOrdering, PureEndMembersConvergeAtEveryKelvin) {
  const SpinelPureProbe& probe = spinelPureProbe();
  for (int k = 300; k <= 2000; ++k) {
    const double t = k;
    double s[3], dgdt[3];
    probe.pureOrder(1, t, 1.0, s, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(probe.lastConverged()) << "T " << k;
    ASSERT_LE(probe.lastIterations(), 200) << "T " << k;
    probe.gradient(t, 1.0, s, dgdt);
    const double lows[3] = {-1.0, 0.0, 0.0};
    for (int e = 0; e < 3; ++e) {
      ASSERT_GT(s[e], lows[e]) << "T " << k << " member " << e;
      ASSERT_LT(s[e], 1.0) << "T " << k << " member " << e;
      // dG/dt within the rounding of its terms (curvature times a few ulp of t).
      double f0, fp, fm;
      const double h = 1e-7 * std::fmin(1.0 - s[e], s[e] - lows[e]);
      double sp[3] = {s[0], s[1], s[2]}, sm[3] = {s[0], s[1], s[2]}, g[3];
      sp[e] += h;
      sm[e] -= h;
      probe.gradient(t, 1.0, sp, g);
      fp = g[e];
      probe.gradient(t, 1.0, sm, g);
      fm = g[e];
      f0 = dgdt[e];
      const double curvature = (fp - fm) / (2 * h);
      ASSERT_GT(curvature, 0.0) << "T " << k << " member " << e;
      ASSERT_LE(std::fabs(f0), curvature * 64 * DBL_EPSILON * std::fmax(1.0, std::fabs(s[e])) + 1e-9)
          << "T " << k << " member " << e;
    }
  }
}

// The mixture solve at each ordered end-member composition finds the pure
// solve's state at every whole kelvin, including hercynite at 1000 K, where a
// step that lands on a bound would stop at the normal arrangement.
TEST(SpinelOrdering, MixtureAtEndMembersMatchesPureSolve) {
  for (int k = 300; k <= 2000; ++k) {
    const double t = k;
    const Vec pure = spinelPureOrdering(t, 1.0);
    const Vec spl = spinelOrdering(t, 1.0, {1, 0, 0, 0});
    ASSERT_NEAR(spl[0], pure[0], 1e-12) << "T " << k;
    ASSERT_NEAR(spl[1], (1.0 + spl[0]) / 2.0, 1e-14) << "T " << k;
    ASSERT_NEAR(spl[2], 0.0, 1e-15) << "T " << k;
    const Vec hc = spinelOrdering(t, 1.0, {0, 0, 0, 0});
    ASSERT_NEAR(hc[1], pure[1], 1e-12) << "T " << k;
    ASSERT_NEAR(hc[0], 0.0, 1e-15);
    ASSERT_NEAR(hc[2], 0.0, 1e-15);
    const Vec mt = spinelOrdering(t, 1.0, {0, 0, 0, 1});
    ASSERT_NEAR(mt[2], pure[2], 1e-12) << "T " << k;
  }
  const Vec hc1000 = spinelOrdering(1000.0, 1.0, {0, 0, 0, 0});
  EXPECT_LT(hc1000[1], 0.95);
  EXPECT_GT(hc1000[1], 0.94);
}

TEST(SpinelOrdering, QuotedStartsAndFixedStates) {
  // Chromite and ulvospinel have no ordering freedom: s = 0.
  for (const Vec& r : {Vec{0, 1, 0, 0}, Vec{0, 0, 1, 0}}) {
    const Vec s = spinelOrdering(1300.0, 1.0, r);
    for (double v : s) EXPECT_EQ(v, 0.0);
  }
  // Chromite: G = -125520 J up to the entropy of the floored fractions, so
  // its mixture energy equals the pure one.
  Vec r = {0, 1, 0, 0};
  double g = 1.0;
  gmixSpn(1, 1300.0, 1.0, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_NEAR(g, 0.0, 1e-8);
  // conSpn(4, 128) returns the ordering state.
  Vec x(3, 7.0);
  Vec rs = {0.2, 0.1, 0.1, 0.2};
  conSpn(4, 128, 1300.0, 1.0, nullptr, nullptr, rs.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  const Vec s = spinelOrdering(1300.0, 1.0, rs);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(x[static_cast<std::size_t>(a)], s[static_cast<std::size_t>(a)]);
}

// At low temperature, where G is not convex in s over the whole range, the
// mixture solve still converges to a minimum inside the bounds: no lower G
// along any direction, at steps from half the distance to the bound down to
// 1e-6 of it, nor at random feasible states.
TEST(SpinelOrdering, LowTemperatureInteriorSolvesAreMinima) {
  const OrderingProbe& probe = spinelOrderingProbe();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> wide(-1.5, 1.5);
  for (const Vec& x : interiorCompositions())
    for (double t : {300.0, 400.0, 600.0}) {
      const Vec r = spinelR(x);
      (void)spinelOrdering(t + 0.5, 1.0, r);  // so that the next call solves afresh
      const Vec s = spinelOrdering(t, 1.0, r);
      EXPECT_LT(probe.lastIterations(), 200) << "T " << t;
      auto G = [&](const Vec& sv) { return probe.gibbsAt(t, 1.0, r.data(), sv.data()); };
      const double g0 = G(s);
      ASSERT_TRUE(std::isfinite(g0));
      const double slack = 1e-12 * std::fabs(g0) + 1e-9;
      for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b)
          for (double sign : {-1.0, 1.0}) {
            Vec d(3, 0.0);
            d[static_cast<std::size_t>(a)] = 1.0;
            if (b != a) d[static_cast<std::size_t>(b)] = sign;
            for (double dir : {-1.0, 1.0}) {
              double reach = 1.0;  // largest feasible step, to 1e-3 of itself
              auto at = [&](double h) {
                Vec sv = s;
                for (std::size_t l = 0; l < 3; ++l) sv[l] += dir * h * d[l];
                return sv;
              };
              while (!std::isfinite(G(at(reach))) && reach > 1e-300) reach *= 0.999;
              for (double f : {0.5, 1e-2, 1e-4, 1e-6})
                EXPECT_GE(G(at(f * reach)), g0 - slack)
                    << "T " << t << " r " << r[0] << " " << r[1] << " " << r[2] << " " << r[3]
                    << " direction " << d[0] << d[1] << d[2] << " sign " << dir << " f " << f;
            }
          }
      for (int k = 0; k < 300; ++k) {
        const Vec trial = {wide(rng), wide(rng), wide(rng)};
        const double gt = G(trial);
        if (std::isfinite(gt)) EXPECT_GE(gt, g0 - slack) << "T " << t;
      }
    }
}

TEST(SpinelOrdering, PressureDerivativesAreZero) {
  const OrderingProbe& probe = spinelOrderingProbe();
  Vec r = spinelR({0.1, 0.3, 0.2, 0.3, 0.1});
  std::vector<double> dsdp(3, 1.0), d2sdrdp(12, 1.0), d2sdtdp(3, 1.0), d2sdp2(3, 1.0);
  probe.order(8 | 64 | 256 | 512, 1400.0, 5000.0, r.data(), nullptr, nullptr, nullptr, dsdp.data(),
              nullptr, nullptr, d2sdrdp.data(), nullptr, d2sdtdp.data(), d2sdp2.data());
  for (double v : dsdp) EXPECT_EQ(v, 0.0);
  for (double v : d2sdrdp) EXPECT_EQ(v, 0.0);
  for (double v : d2sdtdp) EXPECT_EQ(v, 0.0);
  for (double v : d2sdp2) EXPECT_EQ(v, 0.0);
}

TEST(SpinelOrdering, CacheSolvesOnlyOnChangedInputs) {
  const OrderingProbe& probe = spinelOrderingProbe();
  Vec a = spinelR({0.1, 0.3, 0.2, 0.3, 0.1});
  Vec b = spinelR({0.3, 0.3, 0.1, 0.2, 0.1});
  (void)spinelOrdering(1234.0, 2.0, a);
  const long before = probe.solveCount();
  std::vector<double> s1(3), z1(12), s2(3), z2(12);
  probe.order(3, 1234.0, 2.0, a.data(), s1.data(), z1.data(), nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), before);
  // Every operation at the same (T, P, r) is served from the same solve.
  double g, h, sm, cp, v;
  gmixSpn(15, 1234.0, 2.0, a.data(), &g, Vec(4).data(), Matrix(4, 4).ptr(), nullptr);
  hmixSpn(1, 1234.0, 2.0, a.data(), &h);
  smixSpn(1, 1234.0, 2.0, a.data(), &sm, nullptr, nullptr);
  cpmixSpn(1, 1234.0, 2.0, a.data(), &cp, nullptr, nullptr);
  vmixSpn(1, 1234.0, 2.0, a.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), before);
  // The smallest change of T, P or any r solves again.
  (void)spinelOrdering(std::nextafter(1234.0, 2000.0), 2.0, a);
  EXPECT_EQ(probe.solveCount(), before + 1);
  (void)spinelOrdering(1234.0, std::nextafter(2.0, 3.0), a);
  EXPECT_EQ(probe.solveCount(), before + 2);
  for (std::size_t j = 0; j < 4; ++j) {
    Vec c = a;
    c[j] = std::nextafter(c[j], 1.0);
    (void)spinelOrdering(1234.0, 2.0, c);
    EXPECT_EQ(probe.solveCount(), before + 3 + static_cast<long>(j));
  }
  // Alternating compositions solve on every call, and give the same answers.
  const long mid = probe.solveCount();
  probe.order(3, 1234.0, 2.0, a.data(), s2.data(), z2.data(), nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr);
  (void)spinelOrdering(1234.0, 2.0, b);
  (void)spinelOrdering(1234.0, 2.0, a);
  EXPECT_EQ(probe.solveCount(), mid + 3);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(z1, z2);
}

TEST(SpinelOrdering, PureCacheIsKeyedOnTemperatureAndPressureOnly) {
  const SpinelPureProbe& probe = spinelPureProbe();
  Vec a = spinelR({0.1, 0.3, 0.2, 0.3, 0.1});
  Vec b = spinelR({0.3, 0.3, 0.1, 0.2, 0.1});
  double g;
  gmixSpn(1, 987.0, 3.0, a.data(), &g, nullptr, nullptr, nullptr);
  const long before = probe.solveCount();
  gmixSpn(1, 987.0, 3.0, b.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), before);
  gmixSpn(1, 988.0, 3.0, b.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), before + 1);
}

TEST(SpinelOrdering, PureEndMemberEnergies) {
  double g[5], h[5], s[5], cp[5], dcpdt[5];
  for (double t : {300.0, 1000.0, 1800.0}) {
    spinelPureProbe().properties(t, 1.0, g, h, s, cp, dcpdt);
    EXPECT_EQ(g[0], -125520.0);
    EXPECT_NEAR(g[4], -87027.2 - 11.526067206659105 * t, 1e-9);
    EXPECT_NEAR(s[4], 2 * R * std::log(2.0), 1e-12);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(g[i], h[i] - t * s[i], 1e-8 * std::fabs(g[i]));
      // S = -dG/dT, Cp = T dS/dT, dCp/dT: differences of re-solved states.
      auto gAt = [&](double tt) {
        double gg[5];
        spinelPureProbe().properties(tt, 1.0, gg, nullptr, nullptr, nullptr, nullptr);
        return gg[i];
      };
      auto sAt = [&](double tt) {
        double ss[5];
        spinelPureProbe().properties(tt, 1.0, nullptr, nullptr, ss, nullptr, nullptr);
        return ss[i];
      };
      auto cpAt = [&](double tt) {
        double cc[5];
        spinelPureProbe().properties(tt, 1.0, nullptr, nullptr, nullptr, cc, nullptr);
        return cc[i];
      };
      EXPECT_NEAR(-centralDifference(gAt, t, 1e-4), s[i], 1e-6 * (1 + std::fabs(s[i]))) << t << " " << i;
      EXPECT_NEAR(t * centralDifference(sAt, t, 1e-4), cp[i], 1e-5 * (1 + std::fabs(cp[i]))) << t << " " << i;
      EXPECT_NEAR(centralDifference(cpAt, t, 1e-4), dcpdt[i], 1e-5 * (1e-3 + std::fabs(dcpdt[i])))
          << t << " " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// test, con, disp.

TEST(SpinelTest, TableChecksAndMessages) {
  const char* names[5] = {"chromite", "hercynite", "magnetite", "spinel", "ulvospinel"};
  const char* formulas[5] = {"FeCr2O4", "FeAl2O4", "Fe3O4", "MgAl2O4", "Fe2TiO4"};
  int ok = 0;
  std::string out = captureStdout([&] { ok = testSpn(1 | 2 | 4 | 8, 0, 0, 5, 4, names, formulas, nullptr, nullptr); });
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(out, "");
  out = captureStdout([&] { ok = testSpn(1, 0, 0, 4, 4, names, formulas, nullptr, nullptr); });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(out, "<<spinel>> Wrong number of components!\n");
  const char* wrong[5] = {"chromite", "hercynite", "hematite", "spinel", "ulvospinel"};
  out = captureStdout([&] { ok = testSpn(4, 0, 0, 5, 4, wrong, formulas, nullptr, nullptr); });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(out,
            "<<spinel>> Component[2] should be magnetite not hematite.\n"
            "<<spinel>> Component[3] should be spinel not spinel.\n"
            "<<spinel>> Component[4] should be ulvospinel not ulvospinel.\n");
}

TEST(SpinelTest, AdmissibleRegions) {
  struct Case {
    Vec r;
    int expected;
  };
  const Case cases[] = {
      {{0.5, 0, 0, 0.5}, 1},       // hercynite fraction 0
      {{0.2, 0.5, 0.3, 0.3}, 0},   // Al negative
      {{0.2, 0.5, 0.2, 0.2}, 1},   // hercynite fraction -0.1, still Al >= 0
      {{-0.01, 0, 0, 0}, 0},       {{0, 1.01, 0, 0}, 0}, {{0, 0, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    Vec r = c.r;
    EXPECT_EQ(testSpn(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.expected)
        << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    // The same composition as end-member moles (bit 32), scaled by 3.
    Vec m = {3 * r[1], 3 * (1 - r[0] - r[1] - r[2] - r[3]), 3 * r[3], 3 * r[0], 3 * r[2]};
    EXPECT_EQ(testSpn(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.expected);
  }
  Vec zero(5, 0.0), negative = {-1, 0, 0, 0, 0};
  EXPECT_EQ(testSpn(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, zero.data()), 1);
  EXPECT_EQ(testSpn(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, negative.data()), 0);
}

Vec elementMolesToEndMembers(const std::vector<std::pair<int, double>>& elements) {
  Vec e(kElementCount, 0.0), m(5, -1.0);
  for (auto [z, n] : elements) e[static_cast<std::size_t>(z)] = n;
  conSpn(1, 2, 1000.0, 1.0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return m;
}

TEST(SpinelCon, ElementsToEndMembersByChargeBalance) {
  constexpr int Mg = 12, Al = 13, Ti = 22, Cr = 24, Fe = 26, Co = 27, O = 8;
  Vec m = elementMolesToEndMembers({{Fe, 3}, {O, 4}});
  EXPECT_EQ(m, (Vec{0, 0, 1, 0, 0}));
  m = elementMolesToEndMembers({{Fe, 1}, {Al, 2}});
  EXPECT_EQ(m, (Vec{0, 1, 0, 0, 0}));
  // A little more Al than the oxygen allows: no ferric iron, divalent cations
  // rescaled by A = 3.1 / 3.
  m = elementMolesToEndMembers({{Fe, 1}, {Al, 2.1}});
  EXPECT_EQ(m[2], 1.1102230246251565e-16);
  EXPECT_NEAR(m[1], 3.1 / 3.0 - 1.1102230246251565e-16, 1e-15);
  EXPECT_EQ(m[0], 0.0);
  EXPECT_EQ(m[3], 0.0);
  EXPECT_EQ(m[4], 0.0);
  // Co shares the divalent sites in proportion; alone it has nowhere to go.
  m = elementMolesToEndMembers({{Fe, 0.5}, {Co, 0.5}, {Al, 2}});
  EXPECT_NEAR(m[1], 1.0, 1e-15);
  m = elementMolesToEndMembers({{Co, 1}, {Al, 2}});
  EXPECT_EQ(m, (Vec{0, 0, 0, 0, 0}));
  // A mixed analysis (0.2 chromite, 0.3 hercynite, 0.3 spinel, 0.2
  // ulvospinel): every cation back in its end member, no ferric iron.
  m = elementMolesToEndMembers({{Mg, 0.3}, {Fe, 0.2 + 0.3 + 0.4}, {Al, 0.6 + 0.6}, {Cr, 0.4}, {Ti, 0.2}});
  const Vec expected = {0.2, 0.3, 0.0, 0.3, 0.2};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
  // 0.9 spinel and 0.9 magnetite: the ferric iron by charge balance.
  m = elementMolesToEndMembers({{Mg, 0.9}, {Fe, 3 * (0.3 + 0.6)}, {Al, 1.8}, {O, 12}});
  const Vec withFerric = {0.0, 0.0, 0.9, 0.9, 0.0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(m[i], withFerric[i], 1e-12) << i;
}

TEST(SpinelCon, MisuseMessagesAndLegalBits) {
  Vec m = {0.1, 0.3, 0.2, 0.3, 0.1}, r(4, 0.0);
  std::string out = captureStdout([&] {
    conSpn(2, 4 | 2, 0, 0, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "Illegal call to conSpn with inpMask = 2 and outMask = 6\n");
  const Vec expectedR = {0.3, 0.1, 0.1, 0.2};
  for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(r[j], expectedR[j], 1e-15);
  Vec untouched(5, 9.0), e(kElementCount, 1.0);
  out = captureStdout([&] {
    conSpn(1, 1, 0, 0, e.data(), untouched.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "Illegal call to conSpn with inpMask = 1 and outMask = 1\n");
  EXPECT_EQ(untouched, Vec(5, 9.0));
  out = captureStdout([&] {
    conSpn(16, 2, 0, 0, e.data(), untouched.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "Illegal call to conSpn with inpMask = 20 and outMask = 2\n");
  EXPECT_EQ(untouched, Vec(5, 9.0));
  // A zero total gives zeros, not a division by zero.
  Vec zero(5, 0.0), rz(4, 5.0), xz(5, 5.0);
  conSpn(2, 4 | 8, 0, 0, nullptr, zero.data(), rz.data(), xz.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rz, Vec(4, 0.0));
  EXPECT_EQ(xz, Vec(5, 0.0));
}

// x and the ordering state share the x array; asking for both is refused for
// the ordering state, and x is served.
TEST(SpinelCon, MoleFractionsAndOrderingTogetherServeFractions) {
  Vec r = {0.2, 0.1, 0.1, 0.2}, x(5, 0.0);
  const std::string out = captureStdout([&] {
    conSpn(4, 8 | 128, 1300.0, 1.0, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "Illegal call to conSpn with inpMask = 4 and outMask = 210\n");
  EXPECT_EQ(x, (Vec{0.1, 1 - 0.2 - 0.1 - 0.1 - 0.2, 0.2, 0.2, 0.1}));
}

TEST(SpinelDisp, StructuralFormula) {
  struct Case {
    Vec r;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 0, 0}, "Fe''1.00Mg0.00Fe'''0.00Al0.00Cr2.00Ti0.00O4"},
      {{0.25, 0.1, 0.05, 0.3}, "Fe''0.80Mg0.25Fe'''0.60Al1.10Cr0.20Ti0.05O4"},
      {{0, 1.052, 0, 0}, "Fe''1.00Mg0.00Fe'''0.00Al-0.1Cr2.10Ti0.00O4"},
  };
  for (const Case& c : cases) {
    Vec r = c.r;
    char* text = nullptr;
    dispSpn(1, 1000.0, 1.0, r.data(), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
  char* untouched = nullptr;
  Vec r = {0, 1, 0, 0};
  dispSpn(0, 1000.0, 1.0, r.data(), &untouched);
  EXPECT_EQ(untouched, nullptr);
}

// ---------------------------------------------------------------------------
// Activities and mixing properties.

TEST(SpinelAct, ExclusionOfDiluteEndMembers) {
  Vec r = {0.02, 0.1, 0.1, 0.2};
  Vec a(5), mu(5), aAll(5), muAll(5);
  Matrix dadr(5, 4), dadrAll(5, 4);
  actSpn(1 | 2 | 4, 1200.0, 1.0, r.data(), aAll.data(), muAll.data(), dadrAll.ptr());
  actSpn(1 | 2 | 4 | 8, 1200.0, 1.0, r.data(), a.data(), mu.data(), dadr.ptr());
  for (int i = 0; i < 5; ++i) {
    const bool excluded = i == 3;  // spinel: 0.6 x 0.02 / 1.1 < 0.05
    const auto ui = static_cast<std::size_t>(i);
    EXPECT_EQ(a[ui], excluded ? 0.0 : aAll[ui]) << i;
    EXPECT_EQ(mu[ui], excluded ? 0.0 : muAll[ui]) << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dadr[i][k], excluded ? 0.0 : dadrAll[i][k]);
  }
  // Bit 8 alone writes nothing.
  Vec sentinel(5, 7.0);
  actSpn(8, 1200.0, 1.0, r.data(), sentinel.data(), sentinel.data(), nullptr);
  EXPECT_EQ(sentinel, Vec(5, 7.0));
}

// The library's mask-0 request returns the activities relative to the pure
// end members, as bit 1 does, so a pure end member has activity 1.
TEST(SpinelAct, LibraryRequestGivesTrueActivities) {
  for (const Vec& r0 : spinelEndMembers()) {
    Vec r = r0, a0(5), a1(5);
    actSpn(0, 1100.0, 1.0, r.data(), a0.data(), nullptr, nullptr);
    actSpn(1, 1100.0, 1.0, r.data(), a1.data(), nullptr, nullptr);
    EXPECT_EQ(a0, a1);
  }
  Vec r = {0, 1, 0, 0}, a(5);
  actSpn(0, 1100.0, 1.0, r.data(), a.data(), nullptr, nullptr);
  EXPECT_NEAR(a[0], 1.0, 1e-12);
  actSpn(0, 1100.0, 1.0, r.data(), nullptr, nullptr, nullptr);  // null a: nothing to do
}

TEST(SpinelMixing, PotentialsSumToGibbsEnergyAndItsSlopes) {
  for (const Vec& x : interiorCompositions()) {
    Vec r = spinelR(x), mu(5), dg(4);
    double g = 0.0;
    actSpn(2, 1300.0, 5000.0, r.data(), nullptr, mu.data(), nullptr);
    gmixSpn(3, 1300.0, 5000.0, r.data(), &g, dg.data(), nullptr, nullptr);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) sum += x[static_cast<std::size_t>(i)] * mu[static_cast<std::size_t>(i)];
    EXPECT_NEAR(sum, g, 1e-8 * (1 + std::fabs(g)));
    EXPECT_NEAR(mu[3] - mu[1], dg[0], 1e-8 * (1 + std::fabs(dg[0])));
    EXPECT_NEAR(mu[0] - mu[1], dg[1], 1e-8 * (1 + std::fabs(dg[1])));
    EXPECT_NEAR(mu[4] - mu[1], dg[2], 1e-8 * (1 + std::fabs(dg[2])));
    EXPECT_NEAR(mu[2] - mu[1], dg[3], 1e-8 * (1 + std::fabs(dg[3])));
  }
}

TEST(SpinelMixing, EnthalpyIsWrittenWhateverTheMask) {
  Vec r = spinelR({0.1, 0.3, 0.2, 0.3, 0.1});
  double h = 0.0, g = 0.0, s = 0.0;
  hmixSpn(0, 1250.0, 100.0, r.data(), &h);
  gmixSpn(1, 1250.0, 100.0, r.data(), &g, nullptr, nullptr, nullptr);
  smixSpn(1, 1250.0, 100.0, r.data(), &s, nullptr, nullptr);
  EXPECT_NE(h, 0.0);
  EXPECT_NEAR(h, g + 1250.0 * s, 1e-9 * std::fabs(h));
}

// Without chromite the Cr fraction sits at the floor: the slope along r1 is
// very large but finite, as is its curvature.
TEST(SpinelMixing, AbsentChromiteGivesLargeFiniteSlopes) {
  Vec r = {0.3, 0.0, 0.1, 0.2};
  Vec dg(4);
  Matrix d2g(4, 4);
  gmixSpn(2 | 4, 1200.0, 1.0, r.data(), nullptr, dg.data(), d2g.ptr(), nullptr);
  EXPECT_TRUE(std::isfinite(dg[1]));
  EXPECT_LT(dg[1], -2e5);
  EXPECT_TRUE(std::isfinite(d2g[1][1]));
  EXPECT_GT(d2g[1][1], 1e18);
}

TEST(SpinelVolume, ClosedFormsIndependentOfTemperatureAndPressure) {
  Vec r = {0.1, 0.05, 0.3, 0.4};
  const double v = 0.1018 * 0.09 * 0.4 - 0.125 * 0.3 * 0.16;
  for (double t : {500.0, 1500.0})
    for (double p : {1.0, 25000.0}) {
      double out[5] = {1, 1, 1, 1, 1}, val = 0.0;
      Vec dvdr(4), d2vdrdt(4, 1.0), d2vdrdp(4, 1.0);
      Matrix d2v(4, 4);
      vmixSpn(1023, t, p, r.data(), &val, dvdr.data(), d2v.ptr(), &out[0], &out[1], &out[2], &out[3],
              &out[4], d2vdrdt.data(), d2vdrdp.data());
      EXPECT_NEAR(val, v, 1e-15);
      EXPECT_EQ(dvdr[0], 0.0);
      EXPECT_EQ(dvdr[1], 0.0);
      EXPECT_NEAR(dvdr[2], 0.2036 * 0.3 * 0.4 - 0.125 * 0.16, 1e-15);
      EXPECT_NEAR(dvdr[3], 0.1018 * 0.09 - 0.25 * 0.3 * 0.4, 1e-15);
      EXPECT_NEAR(d2v[2][2], 0.2036 * 0.4, 1e-15);
      EXPECT_NEAR(d2v[2][3], 0.2036 * 0.3 - 0.25 * 0.4, 1e-15);
      EXPECT_NEAR(d2v[3][2], d2v[2][3], 0.0);
      EXPECT_NEAR(d2v[3][3], -0.25 * 0.3, 1e-15);
      for (double o : out) EXPECT_EQ(o, 0.0);
      EXPECT_EQ(d2vdrdt, Vec(4, 0.0));
      EXPECT_EQ(d2vdrdp, Vec(4, 0.0));
    }
  for (const Vec& r0 : {Vec{0.2, 0.1, 0.0, 0.3}, Vec{0.2, 0.1, 0.3, 0.0}}) {
    Vec rr = r0;
    double val = 1.0;
    vmixSpn(1, 1000.0, 1.0, rr.data(), &val, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr);
    EXPECT_EQ(val, 0.0);
  }
  double untouched = 3.0;
  vmixSpn(0, 1000.0, 1.0, r.data(), &untouched, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr);
  EXPECT_EQ(untouched, 3.0);
}

}  // namespace
}  // namespace orv::test
