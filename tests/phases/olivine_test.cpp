// Olivine: the conversions, regions and display, the ordering solve with its
// cache, and the mixing properties, against the values the model implies in
// closed form on its joins, and against the conformance kit over a grid.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "olivine_fixture.h"
#include "support/phase_conformance.h"

namespace orv::test {
namespace {

// Checks the olivine model with six end members, five composition variables r and four ordering
// parameters s. The first four r run from -1 to 1, with mole fraction (1 + r) / 2, while r[4] is
// the monticellite fraction itself; forsterite is what remains. Tests start from quoted
// conversions and closed forms on the joins, then move to the solve cache, activities, volumes and
// a grid run through the conformance checks. The solver keeps its last state between calls, so
// solve counts and iteration counts depend on the order of the calls in a test.
constexpr double R = kGasConstant;

// Takes the routines from the registered table row and attaches the ordering probe separately. The
// row must have been found, which the fixture's SetUp ensures.
PhaseUnderTest olivinePhase() {
  PhaseUnderTest ph = phaseFromRow(solids, olivineRow());
  ph.probe = &olivineOrderingProbe();
  return ph;
}

// Flat arrays for every output of the solve: 4 s by 5 r gives 20 first derivatives, and 4 by 5 by
// 5 gives 100 second derivatives.
struct Order {
  double s[4], dsdr[20], dsdt[4], dsdp[4], d2sdr2[100], d2sdrdt[20], d2sdrdp[20], d2sdt2[4],
      d2sdtdp[4], d2sdp2[4];
};
// Mask 1023 sets ten bits, one for each of the ten outputs. The struct is zeroed first, so an
// output left unwritten reads as 0.
Order solveOrder(double t, double p, std::vector<double> r) {
  Order o{};
  olivineOrderingProbe().order(1023, t, p, r.data(), o.s, o.dsdr, o.dsdt, o.dsdp, o.d2sdr2, o.d2sdrdt,
                               o.d2sdrdp, o.d2sdt2, o.d2sdtdp, o.d2sdp2);
  return o;
}
double gmix(double t, double p, std::vector<double> r) {
  double g = 0.0;
  gmixOlv(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
  return g;
}

class Olivine : public ::testing::Test {
 protected:
  // olivineRow() registers the models on first use and returns -1 when the row is missing. A fatal
  // failure here keeps the test body from running and indexing the table with -1.
  void SetUp() override { ASSERT_GE(olivineRow(), 0); }
};

TEST_F(Olivine, ConversionsOfQuotedCompositions) {
  double e[107] = {}, m[6];
  e[12] = 2; e[14] = 1; e[8] = 4;  // Mg2SiO4
  conOlv(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::vector<double>(m, m + 6), (std::vector<double>{0, 0, 0, 0, 0, 1}));
  double e2[107] = {};
  e2[20] = 1; e2[12] = 1; e2[14] = 1; e2[8] = 4;  // CaMgSiO4
  // Monticellite takes all the Ca, and forsterite gets half the Mg left over: (1 - 1) / 2 = 0.
  conOlv(1, 2, 0, 0, e2, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m[4], 1.0);
  EXPECT_EQ(m[5], 0.0);

  struct Case {
    std::vector<double> m, r, x;
  };
  // Two moles of forsterite normalise to x[5] = 1, with -1 in the first four r. Empty input gives
  // zeros throughout instead of dividing by the zero total. The 9s filled in beforehand show that
  // the outputs are really written.
  const Case cases[] = {{{0, 0, 0, 0, 0, 2}, {-1, -1, -1, -1, 0}, {0, 0, 0, 0, 0, 1}},
                        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    std::vector<double> mm = c.m, r(5, 9.0), x(6, 9.0);
    conOlv(2, 4 | 8, 0, 0, nullptr, mm.data(), r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(x, c.x);
  }
  // Zero total moles: every requested derivative is zero too.
  double zero[6] = {}, dm[5][6], *rows[5];
  // Matrices are passed as arrays of row pointers, here five r by six m.
  for (int i = 0; i < 5; ++i) rows[i] = dm[i];
  conOlv(2, 16, 0, 0, nullptr, zero, nullptr, nullptr, rows, nullptr, nullptr, nullptr);
  for (auto& row : dm)
    for (double v : row) EXPECT_EQ(v, 0.0);
  // From r, forsterite comes out exactly, residues below DBL_EPSILON zeroed.
  double r[5] = {-1, -1, -1, -1, 0}, x[6];
  conOlv(4, 8, 0, 0, nullptr, nullptr, r, x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::vector<double>(x, x + 6), (std::vector<double>{0, 0, 0, 0, 0, 1}));
  double r2[5] = {-0.9, -1, -1, -1.0 + 1e-17, 0.05};
  conOlv(4, 8, 0, 0, nullptr, nullptr, r2, x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(x[3], 0.0);
}

TEST_F(Olivine, AdmissibleRegions) {
  struct RCase {
    std::vector<double> r;
    int ok;
  };
  // Refused are r[4] above 1, r[0] below -1, and a sum of fractions above 1: in the last case 0.5
  // + 0.5 + 0.1 = 1.1. Manganese and iron at 0.3 + 0.7 leave no Mg and are still accepted.
  const RCase rs[] = {{{1, -1, -1, -1, 0}, 1},  {{-1, -1, -1, -1, 0}, 1},   {{-1, -1, -1, -1, 1}, 1},
                      {{-1, -1, -1, -1, 1.2}, 0}, {{-1.1, -1, -1, -1, 0}, 0}, {{-0.4, 0.4, -1, -1, 0}, 1},
                      {{0, 0, -1, -1, 0.1}, 0}};
  for (const RCase& c : rs) {
    std::vector<double> r = c.r;
    EXPECT_EQ(testOlv(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.ok) << ::testing::PrintToString(c.r);
  }
  // A negative forsterite amount is allowed while monticellite supplies enough Mg. With one mole
  // of monticellite, -0.4 leaves 1 - 0.8 = 0.2 Mg and passes; -0.6 leaves -0.2 and fails. No moles
  // at all pass, and a NaN is refused.
  const RCase ms[] = {{{0, 0, 0, 0, 0, 0}, 1}, {{0, 1, 0, 0, 1, -0.4}, 1}, {{0, 1, 0, 0, 1, -0.6}, 0},
                      {{0, 0, 0, 0, 0, -1}, 0}, {{NAN, 0, 0, 0, 0, 1}, 0}};
  for (const RCase& c : ms) {
    std::vector<double> m = c.r;
    EXPECT_EQ(testOlv(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.ok) << ::testing::PrintToString(c.r);
  }
}

TEST_F(Olivine, StructuralFormula) {
  struct Case {
    std::vector<double> r;
    const char* text;
  };
  // In the last case Mn is (1 - 0.8) / 2 = 0.10, and Fe, Co and Ni follow as 0.40, 0.05 and 0.02.
  // Ca is half of r[4], 0.05, because monticellite fills one of two sites with it, and Mg is the
  // remaining 0.38.
  const Case cases[] = {
      {{-1, -1, -1, -1, 0}, "(Ca0.00Mg1.00Fe''0.00Mn0.00Co0.00Ni0.00)2SiO4"},
      {{-1, -1, -1, -1, 1}, "(Ca0.50Mg0.50Fe''0.00Mn0.00Co0.00Ni0.00)2SiO4"},
      {{-1, 1, -1, -1, 0}, "(Ca0.00Mg0.00Fe''1.00Mn0.00Co0.00Ni0.00)2SiO4"},
      {{-0.8, -0.2, -0.9, -0.96, 0.1}, "(Ca0.05Mg0.38Fe''0.40Mn0.10Co0.05Ni0.02)2SiO4"},
  };
  for (const Case& c : cases) {
    std::vector<double> r = c.r;
    char* text = nullptr;
    dispOlv(1, 1000, 1, r.data(), &text);
    EXPECT_STREQ(text, c.text);
    // The display routine allocates the string and the caller frees it.
    std::free(text);
  }
}

TEST_F(Olivine, OrderingAtTheEndMembersAndOnTheJoins) {
  // Forsterite: nothing to order, every derivative 0, G 0.
  const Order fo = solveOrder(1400, 1000, {-1, -1, -1, -1, 0});
  for (double v : fo.s) EXPECT_EQ(v, 0.0);
  for (double v : fo.dsdr) EXPECT_EQ(v, 0.0);
  for (double v : fo.d2sdr2) EXPECT_EQ(v, 0.0);
  EXPECT_NEAR(gmix(1400, 1000, {-1, -1, -1, -1, 0}), 0.0, 1e-9);
  // Fayalite: Fe fills both sites, s1 cannot move.
  const Order fa = solveOrder(1400, 1000, {-1, 1, -1, -1, 0});
  EXPECT_EQ(fa.s[1], 0.0);
  EXPECT_NEAR(gmix(1400, 1000, {-1, 1, -1, -1, 0}), 0.0, 1e-9);
  // Forsterite-monticellite: s = 0 and G in closed form.
  for (double r4 : {0.1, 0.5, 0.9})
    for (double p : {1.0, 20000.0}) {
      const double t = 1300;
      const Order o = solveOrder(t, p, {-1, -1, -1, -1, r4});
      for (double v : o.s) EXPECT_EQ(v, 0.0);
      // A regular solution with a pressure-dependent interaction term plus ideal mixing on a
      // single site. At r4 = 0.5 and p = 1 this is 34500 / 4 = 8625 J less RT ln 2, about 7492 J,
      // so G is near 1133 J.
      const double g = (34500 + 0.35 * (p - 1)) * r4 * (1 - r4) + R * t * (r4 * std::log(r4) + (1 - r4) * std::log(1 - r4));
      EXPECT_NEAR(gmix(t, p, {-1, -1, -1, -1, r4}), g, 1e-9 * std::fabs(g));
    }
  // Fayalite-forsterite: no driving force for Fe ordering; Q = 5075 J at x = 1/2.
  for (double t : {600.0, 1500.0}) {
    const Order o = solveOrder(t, 1, {-1, 0, -1, -1, 0});
    EXPECT_NEAR(o.s[1], 0.0, 1e-12);
    double h = 0, r[5] = {-1, 0, -1, -1, 0};
    hmixOlv(1, t, 1, r, &h);
    EXPECT_NEAR(h, 5075.0, 1e-8);
  }
  // Manganese favours M2, iron M1; cobalt and nickel favour M1.
  const Order mnfe = solveOrder(1200, 1, {-0.5, -0.5, -1, -1, 0});
  EXPECT_GT(mnfe.s[0], 0.0);
  EXPECT_LT(mnfe.s[1], 0.0);
  // Must be read before the cobalt-nickel solve below, which replaces the count.
  EXPECT_LT(olivineOrderingProbe().lastIterations(), 15);
  const Order coni = solveOrder(1300, 1, {-1, -1, -0.8, -0.8, 0});
  EXPECT_GT(coni.s[2], 0.0);
  EXPECT_GT(coni.s[3], 0.0);
  EXPECT_LT(olivineOrderingProbe().lastIterations(), 15);
}

TEST_F(Olivine, CacheSolvesOnlyWhenAnInputChanges) {
  const OrderingProbe& probe = olivineOrderingProbe();
  std::vector<double> r = {-0.7, -0.4, -0.95, -0.9, 0.05};
  double s1[4], s2[4], g1 = 0, g2 = 0;
  probe.order(1, 1234.5, 100, r.data(), s1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  // Counted after the first solve, so everything below is measured from a filled cache.
  const long before = probe.solveCount();
  gmixOlv(15 & 1, 1234.5, 100, r.data(), &g1, nullptr, nullptr, nullptr);
  probe.order(1, 1234.5, 100, r.data(), s2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  // Neither the G call nor the repeated order call solved again: the routines share one cached
  // state, keyed on T, P and r.
  EXPECT_EQ(probe.solveCount(), before);
  EXPECT_EQ(std::vector<double>(s1, s1 + 4), std::vector<double>(s2, s2 + 4));
  // One unit in the last place of T, of P or of any r solves again.
  gmixOlv(1, std::nextafter(1234.5, 2000.0), 100, r.data(), &g2, nullptr, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), before + 1);
  // T returns to 1234.5 while P moves, yet this is one solve, because the whole set of inputs is
  // compared at once.
  gmixOlv(1, 1234.5, std::nextafter(100.0, 0.0), r.data(), &g2, nullptr, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), before + 2);
  for (int j = 0; j < 5; ++j) {
    // Each pass moves one component of a fresh copy of r, so it also differs from the pass before
    // and must solve: five more solves, ending at before + 7.
    std::vector<double> moved = r;
    moved[static_cast<std::size_t>(j)] = std::nextafter(moved[static_cast<std::size_t>(j)], 1.0);
    gmixOlv(1, 1234.5, 100, moved.data(), &g2, nullptr, nullptr, nullptr);
    EXPECT_EQ(probe.solveCount(), before + 3 + j);
  }
  // Two compositions in turn: every call solves, and gives the same answer.
  std::vector<double> other = {-0.9, 0.1, -1, -1, 0};
  const long start = probe.solveCount();
  double ga = 0, gb = 0;
  for (int k = 0; k < 3; ++k) {
    gmixOlv(1, 1234.5, 100, r.data(), &ga, nullptr, nullptr, nullptr);
    gmixOlv(1, 1234.5, 100, other.data(), &gb, nullptr, nullptr, nullptr);
  }
  // Three rounds of two calls give six solves, so only the latest state is kept. A cache with two
  // entries would have solved just twice.
  EXPECT_EQ(probe.solveCount(), start + 6);
  // Bitwise equality with g1 shows that a result does not depend on which state was solved before
  // it.
  EXPECT_EQ(ga, g1);
  // A non-number never matches.
  std::vector<double> bad = {NAN, -1, -1, -1, 0};
  gmixOlv(1, 1234.5, 100, bad.data(), &ga, nullptr, nullptr, nullptr);
  gmixOlv(1, 1234.5, 100, bad.data(), &ga, nullptr, nullptr, nullptr);
  // NaN compares unequal to itself, so the second, identical call solves again as well. Both calls
  // must also return.
  EXPECT_EQ(probe.solveCount(), start + 8);
}

TEST_F(Olivine, ActivitiesAtTheEndMembersAndExclusion) {
  const PhaseUnderTest ph = olivinePhase();
  for (int i = 0; i < 6; ++i) {
    std::vector<double> x(6, 0.0);
    x[static_cast<std::size_t>(i)] = 1.0;
    std::vector<double> r = compositionFromFractions(ph, x);
    double a[6], mu[6], g = 1;
    actOlv(3, 1500, 5000, r.data(), a, mu, nullptr);
    gmixOlv(1, 1500, 5000, r.data(), &g, nullptr, nullptr, nullptr);
    EXPECT_NEAR(g, 0.0, 1e-9);
    for (int k = 0; k < 6; ++k) {
      // The pure component has activity 1 and potential 0, matching G = 0 at its vertex.
      if (k == i) {
        EXPECT_NEAR(a[k], 1.0, 1e-12) << i;
        EXPECT_NEAR(mu[k], 0.0, 1e-8) << i;
      } else if (!(i == 4 && k == 5) && !(i == 5 && k == 4)) {
        EXPECT_LT(a[k], 1e-12) << i << " " << k;  // absent end members (monticellite shares Mg)
      }
    }
  }
  // Exclusion: x = 0.05 exactly is kept, just below is zeroed in every output asked for.
  for (double x4 : {0.05, std::nextafter(0.05, 0.0)}) {
    double r[5] = {-0.9, -0.4, -1, -1, x4};
    double a[6], mu[6], rows[6][5], *dadr[6];
    for (int i = 0; i < 6; ++i) dadr[i] = rows[i];
    // Bits 1, 2 and 4 ask for a, mu and the derivative rows. Bit 8 has no output array of its own
    // and selects the exclusion.
    actOlv(1 | 2 | 4 | 8, 1200, 1, r, a, mu, dadr);
    const bool kept = x4 >= 0.05;
    EXPECT_EQ(a[4] != 0.0, kept);
    EXPECT_EQ(mu[4] != 0.0, kept);
    EXPECT_EQ(rows[4][1] != 0.0, kept);
    EXPECT_EQ(a[2], 0.0);  // co-olivine absent
    EXPECT_NE(a[1], 0.0);
  }
}

TEST_F(Olivine, ActivityDerivativesFollowTheGibbsHessian) {
  // da_i/dr_j = a_i / RT sum_k c[i][k] d2g/dr_k dr_j at the ordering equilibrium.
  const double t = 1100, p = 12000;
  double r[5] = {-0.8, -0.3, -0.9, -0.85, 0.12};
  double a[6], rows[6][5], *dadr[6], h[5][5], *d2g[5];
  for (int i = 0; i < 6; ++i) dadr[i] = rows[i];
  for (int i = 0; i < 5; ++i) d2g[i] = h[i];
  actOlv(1 | 4, t, p, r, a, nullptr, dadr);
  gmixOlv(4, t, p, r, nullptr, nullptr, d2g, nullptr);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) {
        // The distance in r from the current composition to pure end member i. Its r[k] is 1 or -1
        // for k < 4, and 1 or 0 for k = 4: r[0] = -0.8 gives 1.8 for i = 0 and -0.2 for the rest.
        // The gradient terms cancel when mu is differentiated, leaving only the Hessian.
        const double c = k < 4 ? (i == k ? 1 - r[k] : -(1 + r[k])) : (i == 4 ? 1 - r[4] : -r[4]);
        sum += c * h[k][j];
      }
      // The 1e-6 keeps a usable tolerance where the derivative is nearly zero.
      EXPECT_NEAR(rows[i][j], a[i] / (R * t) * sum, 1e-9 * (std::fabs(rows[i][j]) + 1e-6));
    }
}

TEST_F(Olivine, VolumeOnTheJoins) {
  for (double r4 : {0.2, 0.6}) {
    double r[5] = {-1, -1, -1, -1, r4}, v, dv[5], m[5][5], *d2v[5], dt, dp, t2, tp, p2, rt[5], rp[5];
    for (int i = 0; i < 5; ++i) d2v[i] = m[i];
    vmixOlv(1023, 1500, 8000, r, &v, dv, d2v, &dt, &dp, &t2, &tp, &p2, rt, rp);
    // At r4 = 0.2 this is 0.35 * 0.16 = 0.056. The 0.35 is the pressure coefficient of the join's
    // G, and since s stays 0 the volume has no T or P dependence.
    EXPECT_NEAR(v, 0.35 * r4 * (1 - r4), 1e-15);
    EXPECT_NEAR(dv[4], 0.35 - 0.7 * r4, 1e-15);
    EXPECT_NEAR(m[4][4], -0.7, 1e-15);
    for (double z : {dt, dp, t2, tp, p2, rt[4], rp[4]}) EXPECT_EQ(z, 0.0);
  }
  for (double r1 : {-0.5, 0.3}) {
    double r[5] = {-1, r1, -1, -1, 0}, v, dv[5], dt, dp;
    vmixOlv(1 | 2 | 8 | 16, 900, 1, r, &v, dv, nullptr, &dt, &dp, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(v, 0.00375 * (1 - r1 * r1), 1e-15);
    EXPECT_NEAR(dv[1], -0.0075 * r1, 1e-15);
    EXPECT_NEAR(dt, 0.0, 1e-18);
    EXPECT_NEAR(dp, 0.0, 1e-18);
  }
}

// Compositions of the grid: end members, every binary join, interior points.
std::vector<std::vector<double>> gridCompositions(const PhaseUnderTest& ph) {
  std::vector<std::vector<double>> comps;
  for (int i = 0; i < 6; ++i) {
    std::vector<double> x(6, 0.0);
    x[static_cast<std::size_t>(i)] = 1.0;
    comps.push_back(compositionFromFractions(ph, x));
  }
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j)
      for (double f : {0.3, 0.85}) {
        std::vector<double> x(6, 0.0);
        x[static_cast<std::size_t>(i)] = f;
        // The fractions 0.3 and 0.85 are not symmetric, so each join is sampled at 0.3 / 0.7 and
        // 0.85 / 0.15.
        x[static_cast<std::size_t>(j)] = 1.0 - f;
        comps.push_back(compositionFromFractions(ph, x));
      }
  // The fixed seed makes runs repeatable with a given standard library, though gamma_distribution
  // may draw differently in another. Normalised gamma draws with shape below 1 favour compositions
  // where a few components dominate.
  std::mt19937 rng(7);
  std::gamma_distribution<double> gamma(0.7, 1.0);
  for (int k = 0; k < 6; ++k) {
    std::vector<double> x(6);
    double sum = 0;
    for (double& v : x) sum += (v = gamma(rng));
    for (double& v : x) v /= sum;
    comps.push_back(compositionFromFractions(ph, x));
  }
  comps.push_back(compositionFromFractions(ph, {0.02, 0.15, 0.01, 0.004, 0.006, 0.81}));  // a mantle olivine
  return comps;
}

TEST_F(Olivine, ConformanceOverCompositionTemperatureAndPressure) {
  const PhaseUnderTest ph = olivinePhase();
  const OrderingProbe& probe = olivineOrderingProbe();
  int points = 0;
  for (const auto& r : gridCompositions(ph))
    for (double t : {500.0, 1100.0, 2000.0})
      for (double p : {1.0, 30000.0}) {
        const auto failures = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
        // Re-solve from scratch: the iteration ends well before its limit.
        double s[4];
        std::vector<double> rr = r;
        // The shift of 1e-7 K changes the cache key without really moving the state. It forces a
        // fresh solve, so lastIterations() belongs to this point.
        probe.order(1, t + 1e-7, p, rr.data(), s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
        EXPECT_LT(probe.lastIterations(), 60) << "T=" << t << " P=" << p;
        ++points;
      }
  // Guards against an emptied grid: 6 end members, 30 join points, 6 random ones and the mantle
  // composition make 43, times three temperatures and two pressures is 258.
  EXPECT_GT(points, 200);
  for (double t : {500.0, 1300.0, 2000.0})
    for (double p : {1.0, 15000.0, 30000.0}) {
      const auto failures = checkEndMembers(ph, t, p);
      EXPECT_TRUE(failures.empty()) << describeFailures(failures);
    }
}

TEST_F(Olivine, VolumeFallsWithPressureAndHeatCapacityIsPositive) {
  // dv/dP = -s_P' G_ss s_P and cp = T G_Ts G_ss^-1 G_sT at a minimum of G in s.
  const PhaseUnderTest ph = olivinePhase();
  for (const auto& r0 : gridCompositions(ph))
    for (double t : {500.0, 1500.0}) {
      std::vector<double> r = r0;
      // Both starting values would fail the checks below, so an output that is never written
      // cannot pass.
      double dp = 1, cp = -1;
      vmixOlv(16, t, 20000, r.data(), nullptr, nullptr, nullptr, nullptr, &dp, nullptr, nullptr, nullptr, nullptr,
              nullptr);
      cpmixOlv(1, t, 20000, r.data(), &cp, nullptr, nullptr);
      // Zero is allowed, since a composition with nothing to order has no response. The small
      // margins only absorb rounding.
      EXPECT_LE(dp, 1e-20);
      EXPECT_GE(cp, -1e-9);
    }
}

}  // namespace
}  // namespace orv::test
