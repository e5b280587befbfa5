#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "pyroxene_fixture.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;
constexpr double kEps = DBL_EPSILON;
const PyroxeneModule kCpx = PyroxeneModule::Clino;
const PyroxeneModule kOpx = PyroxeneModule::Ortho;

struct Solve {
  Vec s = Vec(2, 0.0);
  Vec dsdr = Vec(12, 0.0);
  Vec x = Vec(12, 0.0);
  int passes = 0;
};

Solve solve(PyroxeneModule m, int flag, double t, double p, const Vec& r) {
  const PyroxeneProbe& probe = pyroxeneProbe(m);
  probe.setStructure(flag);
  Solve out;
  probe.order(3, t, p, r.data(), out.s.data(), out.dsdr.data(), nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr);
  probe.siteFractions(out.x.data());
  out.passes = probe.lastPasses();
  return out;
}

// ---------------------------------------------------------------------------
// Quoted values of the model.

TEST(PyroxeneModel, CornerValues) {
  // Pure diopside: no pass, s = (0, eps), every absent fraction at the floor.
  Solve di = solve(kCpx, 1, 1400.0, 5000.0, Vec(6, 0.0));
  EXPECT_EQ(di.passes, 0);
  EXPECT_EQ(di.s[0], 0.0);
  EXPECT_EQ(di.s[1], kEps);
  const double expected[12] = {kEps, kEps, kEps, 0.9999999999999993, kEps, 1.0,
                               kEps, kEps, kEps, kEps, kEps, 0.9999999999999998};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(di.x[k], expected[k]) << k;
  // A Ca-Mg composition: no pass, s1 = eps - r5, M2 Mg = r5.
  Solve en = solve(kCpx, 1, 1400.0, 5000.0, {0, 0, 0, 0, 0, 0.3});
  EXPECT_EQ(en.passes, 0);
  EXPECT_NEAR(en.s[1], kEps - 0.3, 1e-16);
  EXPECT_NEAR(en.x[7], 0.3, 1e-16);
  EXPECT_EQ(en.x[6], kEps);
  // s1 is held by its bounds and follows r5 (M2 Fe2+ stays empty).
  EXPECT_EQ(en.dsdr[6 + 5], -1.0);
  // Jadeite with alumino-buffonite (no Fe3+): s0 held at -(r3 + r4/2), all
  // trivalent M1 cations Al, and it follows that bound along every change
  // that keeps Fe3+ out (r2 and r3 in step).
  const Vec jdAb = pyroxeneR({0, 0, 0, 0.4, 0, 0, 0.6});
  Solve jd = solve(kCpx, 1, 1400.0, 5000.0, jdAb);
  EXPECT_NEAR(jd.s[0], -(jdAb[3] + jdAb[4] / 2), 4 * kEps);
  EXPECT_EQ(jd.dsdr[3] - jd.dsdr[2], -1.0);
  EXPECT_EQ(jd.dsdr[4], -0.5);
  // G of both structures vanishes at the clino end members' corners, and
  // the pure-jadeite corner is finite.
  for (const Vec& x : {Vec{0, 0, 0, 0, 0, 0, 1}, Vec{0, 1, 0, 0, 0, 0, 0}, Vec{0, 0, 1, 0, 0, 0, 0}}) {
    Vec r = pyroxeneR(x);
    double g = 1.0, dgdr[6];
    gmixCpx(1 | 2, 1400.0, 5000.0, r.data(), &g, dgdr, nullptr, nullptr);
    EXPECT_NEAR(g, 0.0, 1e-8);
    for (double d : dgdr) EXPECT_TRUE(std::isfinite(d));
  }
}

// Pure essenite: the mixture solve and the pure solve agree, at the quoted
// states and wherever the pure solve is a minimum on (0, 1).
TEST(PyroxeneModel, EsseniteOrdering) {
  const PyroxeneProbe& probe = pyroxeneProbe(kCpx);
  const double quoted[3][2] = {{900.0, 0.877}, {1400.0, 0.560}, {2000.0, 0.289}};
  for (const auto& q : quoted) {
    double s = 0.0;
    probe.pureOrder(1, q[0], 5000.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(s, q[1], 5e-4) << q[0];
    for (PyroxeneModule m : {kCpx, kOpx}) {
      Solve mix = solve(m, m == kCpx ? 1 : 0, q[0], 5000.0, {0, 0, 0, 1, 0, 0});
      EXPECT_NEAR(mix.s[0], s, 1e-12) << q[0];
      EXPECT_EQ(mix.s[1], 0.0);
    }
  }
  // Below about 805 K a Newton iteration from 0.5 would end at a maximum or a
  // local minimum near -1; the bracketed solve finds the root on (0, 1).
  for (int k = 300; k <= 2000; k += 5) {
    const double t = k;
    double s = 0.0;
    probe.pureOrder(1, t, 1.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GT(s, 0.0) << k;
    ASSERT_LT(s, 1.0) << k;
    const double f = -4742.62 - 17835 * s + R * t * (std::log1p(s) - std::log1p(-s));
    const double fp = R * t * (1 / (1 - s) + 1 / (1 + s)) - 17835;
    ASSERT_GT(fp, 0.0) << k;
    ASSERT_LE(std::fabs(f), 1e-9 * fp + 1e-9) << k;
  }
}

// End-member references: H = G + T S, S = -dG/dT and Cp = T dS/dT along the
// essenite ordering; bits 2 and 4 give the same values.
TEST(PyroxeneModel, PureReferenceValues) {
  const PyroxeneProbe& probe = pyroxeneProbe(kCpx);
  auto ref = [&](double t, double* g, double* h, double* s, double* cp, double* dcp) {
    double g2[7];
    probe.purePyx(2 | 4 | 8 | 16 | 32 | 64, t, 1.0, nullptr, g, g2, h, s, cp, dcp, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g[i], g2[i]);
  };
  for (double t : {700.0, 1200.0, 1800.0}) {
    double g[7], h[7], s[7], cp[7], dcp[7], gp[7], hp[7], sp[7], cpp[7], dcpp[7], gm[7], hm[7],
        sm[7], cpm[7], dcpm[7];
    const double dt = 1e-3 * t;
    ref(t, g, h, s, cp, dcp);
    ref(t + dt, gp, hp, sp, cpp, dcpp);
    ref(t - dt, gm, hm, sm, cpm, dcpm);
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(h[i], g[i] + t * s[i], 1e-9 * (1 + std::fabs(h[i])));
      EXPECT_NEAR(s[i], -(gp[i] - gm[i]) / (2 * dt), 1e-6 * (1 + std::fabs(s[i])));
      EXPECT_NEAR(cp[i], t * (sp[i] - sm[i]) / (2 * dt), 1e-5 * (1 + std::fabs(cp[i])));
      EXPECT_NEAR(dcp[i], (cpp[i] - cpm[i]) / (2 * dt), 1e-5 * (1 + std::fabs(dcp[i])));
    }
    EXPECT_NEAR(g[1], 1.08018328 * t, 1e-9);
  }
}

// ---------------------------------------------------------------------------
// The ordering state is the lowest G over the feasible ordering states, from
// 500 to 2000 K, in both structures: no state of a grid over the feasible
// rectangle (found on a scan of [-2, 2]^2 at 0.01; 81 x 81 points, or 1601
// along the one variable the composition leaves free) lies lower, at least
// 1500 grid points being feasible. The essenite-rich composition takes the
// Newton iteration to its pass limit (1000 clino, 100 ortho) at 500 and
// 700 K: every such solve is handed to the safeguarded descent.
TEST(PyroxeneOrdering, TrueMinimumFrom500To2000K) {
  const std::vector<Vec> compositions = {
      pyroxeneR({0.4, 0.1, 0.15, 0.1, 0.05, 0.1, 0.1}), pyroxeneR({0.1, 0.5, 0.2, 0.05, 0.05, 0.05, 0.05}),
      pyroxeneR({0.2, 0, 0, 0, 0, 0.8, 0}),  // essenite-rich: s0 nearly pure Fe3+/Al exchange
      pyroxeneR({0, 0.3, 0.5, 0, 0, 0.2, 0}),
  };
  for (PyroxeneModule m : {kCpx, kOpx}) {
    const int flag = m == kCpx ? 1 : 0, limit = m == kCpx ? 1000 : 100;
    const PyroxeneProbe& probe = pyroxeneProbe(m);
    int atLimit = 0;
    for (const Vec& r : compositions)
      for (int k = 500; k <= 2000; k += 100) {
        const double t = k;
        const long unconverged = probe.unconverged(), rescued = probe.rescued();
        const Solve sv = solve(m, flag, t, 1000.0, r);
        EXPECT_LE(sv.passes, limit) << "T " << k;
        if (sv.passes == limit) {
          ++atLimit;
          EXPECT_EQ(probe.unconverged(), unconverged + 1) << "T " << k;
          EXPECT_EQ(probe.rescued(), rescued + 1) << "T " << k;
        } else {
          EXPECT_EQ(probe.unconverged(), unconverged) << "T " << k;
        }
        const double g0 = probe.gibbsAt(t, 1000.0, r.data(), sv.s.data());
        ASSERT_TRUE(std::isfinite(g0));
        double lo[2] = {2.0, 2.0}, hi[2] = {-2.0, -2.0};
        for (int i = 0; i <= 400; ++i)
          for (int j = 0; j <= 400; ++j) {
            const double s[2] = {-2.0 + i * 0.01, -2.0 + j * 0.01};
            if (!std::isfinite(probe.gibbsAt(t, 1000.0, r.data(), s))) continue;
            for (int v = 0; v < 2; ++v) {
              lo[v] = std::min(lo[v], s[v] - 0.01);
              hi[v] = std::max(hi[v], s[v] + 0.01);
            }
          }
        // A variable the composition holds is gridded at its state alone.
        int points[2] = {81, 81};
        for (int v = 0; v < 2; ++v)
          if (hi[v] - lo[v] < 0.025) {
            points[v] = 1;
            points[1 - v] = 1601;
          }
        int feasible = 0;
        for (int i = 0; i < points[0]; ++i)
          for (int j = 0; j < points[1]; ++j) {
            const double s[2] = {points[0] == 1 ? sv.s[0] : lo[0] + (hi[0] - lo[0]) * i / (points[0] - 1),
                                 points[1] == 1 ? sv.s[1] : lo[1] + (hi[1] - lo[1]) * j / (points[1] - 1)};
            const double g = probe.gibbsAt(t, 1000.0, r.data(), s);
            if (!std::isfinite(g)) continue;
            ++feasible;
            ASSERT_FALSE(g < g0 - 1e-9 * std::fabs(g0)) << "T " << k << " s " << s[0] << " " << s[1]
                                                         << " below state " << sv.s[0] << " " << sv.s[1];
          }
        EXPECT_GE(feasible, 1500) << "T " << k;
      }
    EXPECT_EQ(atLimit, 2);
  }
}

// ---------------------------------------------------------------------------
// Caches and warm starts, shown by the solve and pass counters.

TEST(PyroxeneOrdering, CacheHitsWarmStartsAndFlags) {
  const PyroxeneProbe& probe = pyroxeneProbe(kCpx);
  const Vec r = pyroxeneR({0.4, 0.1, 0.15, 0.1, 0.05, 0.1, 0.1});
  // A cold solve at a new temperature.
  Solve cold = solve(kCpx, 1, 1211.0, 3000.0, r);
  EXPECT_FALSE(probe.lastWarm());
  const long solves = probe.solves();
  // The same call again: no solve, identical outputs.
  Solve again = solve(kCpx, 1, 1211.0, 3000.0, r);
  EXPECT_EQ(probe.solves(), solves);
  EXPECT_EQ(again.s, cold.s);
  EXPECT_EQ(again.dsdr, cold.dsdr);
  // Only the flag changes: a full solve from the closed-form guess.
  solve(kCpx, 0, 1211.0, 3000.0, r);
  EXPECT_EQ(probe.solves(), solves + 1);
  EXPECT_FALSE(probe.lastWarm());
  // Back to clino, then 1 % in every variable, 3 K and 50 bar: a warm start
  // with fewer passes than a cold start, the same state.
  solve(kCpx, 1, 1211.0, 3000.0, r);
  Vec moved = r;
  for (double& v : moved) v *= 1.01;
  Solve warm = solve(kCpx, 1, 1214.0, 3050.0, moved);
  EXPECT_TRUE(probe.lastWarm());
  solve(kCpx, 1, 1500.0, 1.0, r);  // elsewhere, so the next is cold
  Solve coldAgain = solve(kCpx, 1, 1214.0, 3050.0, moved);
  EXPECT_FALSE(probe.lastWarm());
  EXPECT_LT(warm.passes, coldAgain.passes);
  EXPECT_NEAR(warm.s[0], coldAgain.s[0], 1e-14);
  EXPECT_NEAR(warm.s[1], coldAgain.s[1], 1e-14);
  // A cached variable of 0 and a new value of 0.019: still warm (absolute).
  const Vec noEn = pyroxeneR({0.5, 0, 0.2, 0.1, 0.05, 0.1, 0.05});
  ASSERT_EQ(noEn[5], 0.0);
  solve(kCpx, 1, 1300.0, 1.0, noEn);
  Vec withEn = noEn;
  withEn[5] = 0.019;
  solve(kCpx, 1, 1300.0, 1.0, withEn);
  EXPECT_TRUE(probe.lastWarm());
}

// The two modules keep their own caches: a solve in one never serves the
// other, and each module's pure-essenite cache solves once per (T, P).
TEST(PyroxeneOrdering, ModulesAreIndependent) {
  const PyroxeneProbe& cpx = pyroxeneProbe(kCpx);
  const PyroxeneProbe& opx = pyroxeneProbe(kOpx);
  const Vec r = pyroxeneR({0.3, 0.3, 0.1, 0.1, 0.05, 0.1, 0.05});
  solve(kCpx, 1, 1333.0, 2000.0, r);
  const long opxSolves = opx.solves();
  solve(kOpx, 1, 1333.0, 2000.0, r);  // same flag, point and composition
  EXPECT_EQ(opx.solves(), opxSolves + 1);
  const long cpxSolves = cpx.solves();
  solve(kCpx, 1, 1333.0, 2000.0, r);
  EXPECT_EQ(cpx.solves(), cpxSolves);
  double s = 0.0;
  const long pure = cpx.pureSolves();
  cpx.pureOrder(1, 1234.5, 1.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
  cpx.pureOrder(1, 1234.5, 1.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(cpx.pureSolves(), pure + 1);
  const long opxPure = opx.pureSolves();
  opx.pureOrder(1, 1234.5, 1.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(opx.pureSolves(), opxPure + 1);
}

// Every mixing operation of either phase solves its ordering with its own
// structure flag, also with a zero mask.
TEST(PyroxeneOrdering, OperationsSetTheirFlagAndSolveWithAnyMask) {
  const Vec r0 = pyroxeneR({0.3, 0.3, 0.1, 0.1, 0.05, 0.1, 0.05});
  Vec r = r0;
  for (int k = 0; k < 6; ++k) {
    r[0] = r0[0] + 1e-3 * (k + 1);
    const PyroxeneProbe& cpx = pyroxeneProbe(kCpx);
    cpx.setStructure(0);
    const long before = cpx.solves();
    switch (k) {
      case 0: gmixCpx(0, 1400.0, 1.0, r.data(), nullptr, nullptr, nullptr, nullptr); break;
      case 1: actCpx(8, 1400.0, 1.0, r.data(), nullptr, nullptr, nullptr); break;
      case 2: hmixCpx(0, 1400.0, 1.0, r.data(), nullptr); break;
      case 3: smixCpx(0, 1400.0, 1.0, r.data(), nullptr, nullptr, nullptr); break;
      case 4: cpmixCpx(0, 1400.0, 1.0, r.data(), nullptr, nullptr, nullptr); break;
      default: vmixCpx(0, 1400.0, 1.0, r.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(cpx.structure(), 1) << k;
    EXPECT_EQ(cpx.solves(), before + 1) << k;
  }
  pyroxeneProbe(kOpx).setStructure(1);
  gmixOpx(0, 1400.0, 1.0, r.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(pyroxeneProbe(kOpx).structure(), 0);
}

}  // namespace
}  // namespace orv::test
