// The five-end-member rhombohedral oxide with its default parameters, through
// the rhm-oxide row of the solid table of the process's calculation mode
// (0, 1, 3 or 4).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/constants.h"
#include "phases/models/rhomsvandelo.h"
#include "rhombohedral_fixture.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;

int row() {
  static const int at = rhmOxideRow(1);
  return at;
}

PhaseUnderTest phase() { return phaseOnRow(row(), rhomsvandeloOrderingProbe()); }
Vec ordering(double t, double p, Vec r) { return orderingOf(rhomsvandeloOrderingProbe(), t, p, r); }
Vec pureOrdering(double t, double p = 1.0) { return pureOrderingOf(rhomsvandeloProbe(), t, p); }

// The row as the product registers it in this mode: its operations are the
// model's, each answering as the independent evaluation does through the row.
TEST(RhomsvandeloRow, CarriesTheNineOperationsAndItsEndMembers) {
  const int at = row();
  ASSERT_GE(at, 0);
  const int mode = calcModeFromEnvironment(1);
  EXPECT_NE(mode, 2);
  const SolidTableEntry& entry = solids[at];
  EXPECT_EQ(entry.na, 5);
  EXPECT_EQ(entry.nr, 4);
  expectRowComputes(
      at, rhomsvandeloOrderingProbe(), rhomsvandeloProbe(),
      {1200.0, 1.0, {0.5, 0.2, 0.1, 0.05}, {0.43579263913630029, 0.18387127468515965, -0.041555572355671956}, -15247.206860843073},
      {1200.0, 1.0, {0.5, 0.2, 0.1, 0.05}, {-16910.558741713863, -21500.822291522851, -7200.6695448963283, -32879.138297776757, -35034.463330920655}},
      "Mn0.10Fe''0.50Mg0.20Fe'''0.30Al0.10Ti0.80O3");
}

// ---------------------------------------------------------------------------
// Checks, conversions, formula, report

TEST(RhomsvandeloTest, MessagesContinueOnceTheResultIsFalse) {
  const char* names[4] = {"geikielite", "hematite", "ilmenite", "pyrophanite"};
  const std::string out = captureStdout([&] {
    EXPECT_EQ(testVdl(1 | 2 | 4, 0, 0, 4, 4, names, nullptr, nullptr, nullptr), 0);
  });
  EXPECT_EQ(out,
            "<<rhomsvandelo>> Wrong number of components!\n"
            "<<rhomsvandelo>> Wrong number of indep variables!\n"
            "<<rhomsvandelo>> Component[0] should be geikielite not geikielite.\n"
            "<<rhomsvandelo>> Component[1] should be hematite not hematite.\n"
            "<<rhomsvandelo>> Component[2] should be ilmenite not ilmenite.\n"
            "<<rhomsvandelo>> Component[3] should be pyrophanite not pyrophanite.\n"
            "<<rhomsvandelo>> Component[4] should be corundum not (missing).\n");
  struct Case {
    Vec r;
    int expected;
  };
  for (const Case& c : {Case{{0.5, 0.5, 0.1, 0}, 0}, Case{{0.5, 0.3, 0.1, 0.1}, 1}, Case{{0, 0, 0, 1}, 1},
                        Case{{0, 0, 0, -1e-300}, 0}, Case{{NAN, 0, 0, 0}, 0}}) {
    Vec r = c.r;
    const std::string silent = captureStdout([&] {
      EXPECT_EQ(testVdl(16, 0, 0, 5, 4, nullptr, nullptr, r.data(), nullptr), c.expected) << r[0];
    });
    EXPECT_EQ(silent, "");
  }
  double m[5] = {0, 0, 0.2, 0, 0.1};
  EXPECT_EQ(testVdl(32, 0, 0, 5, 4, nullptr, nullptr, nullptr, m), 1);
  m[4] = -1e-12;
  EXPECT_EQ(testVdl(32, 0, 0, 5, 4, nullptr, nullptr, nullptr, m), 0);
}

TEST(RhomsvandeloCon, ElementsToEndMembers) {
  struct Case {
    std::vector<std::pair<int, double>> elements;
    Vec m;
  };
  const std::vector<Case> cases = {
      {{{26, 1.0}, {22, 1.0}}, {0, 0, 1, 0, 0}},
      {{{26, 2.0}}, {0, 1, 0, 0, 0}},
      {{{13, 2.0}}, {0, 0, 0, 0, 1}},
      {{{24, 2.0}}, {0, 0, 0, 0, 1}},
      {{{12, 1.0}, {22, 1.0}}, {1, 0, 0, 0, 0}},
      {{{27, 1.0}, {22, 1.0}}, {0, 0, 0, 1, 0}},
      // Ti in excess: hematite held at 0 while ilmenite takes more iron than e has.
      {{{26, 1.0}, {22, 2.0}}, {0, 0, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    Vec e(107, 0.0), m(5, -1.0);
    for (auto [z, n] : c.elements) e[static_cast<std::size_t>(z)] = n;
    conVdl(1, 2, 1000, 1, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(m[static_cast<std::size_t>(i)], c.m[static_cast<std::size_t>(i)], 1e-15) << c.elements[0].first << " " << i;
  }
}

TEST(RhomsvandeloCon, ZerosMisuseAndTheOrderingRequest) {
  Vec m(5, 0.0), r(4, 7.0), x(5, 7.0);
  Matrix dm(4, 5);
  dm[1][1] = 7.0;
  std::string out = captureStdout([&] {
    conVdl(2, 4 | 8 | 16, 1000, 1, nullptr, m.data(), r.data(), x.data(), dm.ptr(), nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "");
  for (double v : r) EXPECT_EQ(v, 0.0);
  for (double v : x) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(dm[1][1], 0.0);
  Vec zero = {0, 0, 0, 0};
  conVdl(4, 8, 1000, 1, nullptr, nullptr, zero.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(x, (Vec{0, 1, 0, 0, 0}));
  out = captureStdout([&] {
    conVdl(2, 64, 1000, 1, nullptr, m.data(), r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
    conVdl(1, 4, 1000, 1, nullptr, m.data(), r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out,
            "Illegal call to conVdl with inpMask = 2 and outMask = 100\n"
            "Illegal call to conVdl with inpMask = 1 and outMask = 4\n");
  // r to the ordering state, through the x argument.
  Vec rr = {0.5, 0.2, 0.1, 0.05}, s(5, 9.0);
  conVdl(4, 128, 1200.0, 1.0, nullptr, nullptr, rr.data(), s.data(), nullptr, nullptr, nullptr, nullptr);
  const Vec expected = ordering(1200.0, 1.0, rr);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(s[static_cast<std::size_t>(l)], expected[static_cast<std::size_t>(l)]);
  EXPECT_EQ(s[3], 9.0);
  // Asked with x, the state follows it into the same array: the last two
  // fractions stay, the first three become s. No misuse is reported.
  Vec both(5, 9.0);
  out = captureStdout([&] {
    conVdl(4, 8 | 128, 1200.0, 1.0, nullptr, nullptr, rr.data(), both.data(), nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(both, (Vec{expected[0], expected[1], expected[2], rr[2], rr[3]}));
}

TEST(RhomsvandeloDisp, FormulaSlots) {
  Vec r = {0.5, 0.25, 0.1, 0.05};
  char* text = nullptr;
  dispVdl(1, 1000, 1, r.data(), &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Mn0.10Fe''0.50Mg0.25Fe'''0.20Al0.10Ti0.85O3");
  std::free(text);
  Vec wide = {0.5, 0.25, -0.01, 5.25};
  dispVdl(1, 1000, 1, wide.data(), &text);
  EXPECT_STREQ(text, "Mn-0.0Fe''0.50Mg0.25Fe'''-9.9Al10.5Ti0.74O3");
  std::free(text);
}

TEST(RhomsvandeloReport, ExactTextOfTheDefaults) {
  const std::string out = captureStdout([] { printParameters(); });
  EXPECT_EQ(out,
            "rhomsvandelo: dhilm\t   : 17477 + 0.010758 P\n"
            "rhomsvandelo: dhgei\t   : 17477 + 0.010758 P\n"
            "rhomsvandelo: dhpyr\t   : 17477 + 0.010758 P\n"
            "rhomsvandelo: whilm\t   : 3189 + 0.035089 P\n"
            "rhomsvandelo: whgei\t   : 3189 + 0.035089 P\n"
            "rhomsvandelo: whpyr\t   : 3189 + 0.035089 P\n"
            "rhomsvandelo: dwhhmilm   : -5626.63 + 0.013701 P\n"
            "rhomsvandelo: dwhhmgei   : -5626.63 + 0.013701 P\n"
            "rhomsvandelo: dwhhmpyr   : -5626.63 + 0.013701 P\n"
            "rhomsvandelo: whhmilm2   : -833.14 + 0 P\n"
            "rhomsvandelo: whhmgei2   : -833.14 + 0 P\n"
            "rhomsvandelo: whhmpyr2   : -833.14 + 0 P\n"
            "rhomsvandelo: dwhcrnilm  : 0 + 0.013701 P\n"
            "rhomsvandelo: dwhcrngei  : 0 + 0.013701 P\n"
            "rhomsvandelo: dwhcrnpyr  : 0 + 0.013701 P\n"
            "rhomsvandelo: whmcrn     : 69000\n"
            "rhomsvandelo: whhmilm    : 22535.6 + -0.11764 P\n"
            "rhomsvandelo: whhmgei    : 22535.6 + -0.11764 P\n"
            "rhomsvandelo: whhmpyr    : 22535.6 + -0.11764 P\n"
            "rhomsvandelo: wcrnilm    : 22535.6\n"
            "rhomsvandelo: wcrngei    : 22535.6\n"
            "rhomsvandelo: wcrnpyr    : 22535.6\n"
            "rhomsvandelo: whilmgei   : 2600 + 0 P\n"
            "rhomsvandelo: whilmpyr   : 2200 + 0 P\n"
            "rhomsvandelo: whgeipyr   : 2600 + 0 P\n"
            "rhomsvandelo: whilmgeiT  : 88099.9\n"
            "rhomsvandelo: whilmpyrT  : 30244\n"
            "rhomsvandelo: whgeipyrT  : 2600\n"
            "rhomsvandelo: whilmilmgei: 0\n"
            "rhomsvandelo: whilmgeigei: 0\n"
            "rhomsvandelo: whilmilmpyr: 0\n"
            "rhomsvandelo: whilmpyrpyr: 0\n"
            "rhomsvandelo: whgeigeipyr: 0\n"
            "rhomsvandelo: whgeipyrpyr: 0\n"
            "rhomsvandelo: SROconst   : 0.0730205\n"
            "rhomsvandelo: SRO600     : 0.0730205\n"
            "rhomsvandelo: SRO700     : 0.0730205\n"
            "rhomsvandelo: SRO800     : 0.0730205\n"
            "rhomsvandelo: SRO900     : 0.0730205\n"
            "rhomsvandelo: SRO1000    : 0.0730205\n"
            "rhomsvandelo: SRO1100    : 0.0730205\n"
            "rhomsvandelo: SRO1200    : 0.0730205\n"
            "rhomsvandelo: SRO1300    : 0.0730205\n");
}

// ---------------------------------------------------------------------------
// Values against the independent evaluation in rhombohedral_reference.py.

TEST(RhomsvandeloPinned, OrderingAndGibbsEnergyOfMixing) {
  expectPinned(rhomsvandeloOps(), rhomsvandeloOrderingProbe(), rhomsvandeloProbe(), {
      {1200.0, 1.0, {0.5, 0.2, 0.1, 0.05}, {0.43579263913630029, 0.18387127468515965, -0.041555572355671956}, -15247.206860843073},
      {1000.0, 5000.0, {0.6, 0.1, 0.02, 0.03}, {0.53367800522175712, 0.094961066041387016, -0.0081582918870310023}, -8821.6347520124218},
      {1500.0, 1.0, {0.3, 0.3, 0.1, 0.1}, {0.06311389109953959, 0.066602278663188366, -0.013192289449033792}, -23935.258387594527},
      {900.0, 10000.0, {0.85, 0.05, 0.02, 0.01}, {0.84338407241818525, 0.049788013208162465, -0.0081019666015500133}, -4527.6988004838522},
      {1725.0, 1.0, {0.9, 0.02, 0.02, 0.0}, {0.0, 0.0, 0.0}, -8346.2362755189606},
  });
  // Default knots: the short-range-order fraction is flat, inside and outside them.
  for (double t : {500.0, 873.15, 1234.5, 1573.15, 2000.0}) {
    EXPECT_NEAR(rhomsvandeloProbe().sro(0, t), 0.0730205, 1e-15);
    for (int d = 1; d <= 3; ++d) EXPECT_NEAR(rhomsvandeloProbe().sro(d, t), 0.0, 1e-18);
  }
}

// The chemical potentials of the end members (geikielite, hematite,
// ilmenite, pyrophanite, corundum).
TEST(RhomsvandeloPinned, ChemicalPotentials) {
  expectPotentials(rhomsvandeloOps(), {
      {1200.0, 1.0, {0.5, 0.2, 0.1, 0.05}, {-16910.558741713863, -21500.822291522851, -7200.6695448963283, -32879.138297776757, -35034.463330920655}},
      {1000.0, 5000.0, {0.6, 0.1, 0.02, 0.03}, {-18003.18336387843, -11411.144197170819, -4142.540259522556, -41700.72288570118, -28299.725096810562}},
      // Pyrophanite below DBL_EPSILON enters the logarithms as it is.
      {1200.0, 1.0, {0.5, 0.2, 1e-17, 0.05}, {-15014.234098565816, -17232.368315190706, -7409.0068270144411, -378120.20601476799, -32478.453862665556}},
  });
}

// The pure titanates order the same way; their transition is of first order
// (about 1733 K): the ordered minimum lies below the disordered state up to it
// and above it beyond, and the solve takes whichever is lower, also where the
// ordered state is only a local minimum.
TEST(RhomsvandeloPinned, PureTitanatesAcrossTheirTransition) {
  struct Case {
    double t, s;
  };
  for (const Case& c : {Case{1000.0, 0.98441919161802893}, Case{1600.0, 0.80743131332620721},
                        Case{1715.0, 0.64264445911990742}, Case{1725.0, 0.60707531930342418},
                        Case{1730.0, 0.58284998329063731}, Case{1740.0, 0.0}}) {
    const Vec s = pureOrdering(c.t);
    for (double v : s) EXPECT_NEAR(v, c.s, 1e-12) << c.t;
    // The vertex of the mixture is the same problem.
    EXPECT_NEAR(ordering(c.t, 1.0, {1, 0, 0, 0})[0], s[0], 1e-12) << c.t;
  }
  // Hematite and corundum: -2 R T ln2 f, no volume.
  double g[5], h[5], s[5], cp[5], dcpdt[5], v[5];
  rhomsvandeloProbe().properties(1300.0, 5000.0, g, h, s, cp, dcpdt, v);
  for (int i : {1, 4}) {
    EXPECT_NEAR(g[i], -2.0 * R * 1300.0 * std::log(2.0) * 0.0730205, 1e-9);
    EXPECT_NEAR(v[i], 0.0, 1e-18);
  }
  // Ordered pure ilmenite: V = 0.010758 (1 - s^2) + 0.035089 s^2 (1 - s^2).
  const double sp = pureOrdering(1300.0, 5000.0)[0];
  EXPECT_NEAR(v[2], 0.010758 * (1 - sp * sp) + 0.035089 * sp * sp * (1 - sp * sp), 1e-15);
}

// ---------------------------------------------------------------------------
// Ordering solve

TEST(RhomsvandeloOrdering, AbsentTitanatesAndCaches) {
  // Without any titanate nothing orders; without Mn only s2 is held.
  EXPECT_EQ(ordering(1200.0, 1.0, {0, 0, 0, 0.3}), (Vec{0, 0, 0}));
  const Vec s = ordering(1200.0, 1.0, {0.5, 0.2, 0.0, 0.1});
  EXPECT_EQ(s[2], 0.0);
  EXPECT_GT(s[0], 0.0);
  const OrderingProbe& probe = rhomsvandeloOrderingProbe();
  const long solves = probe.solveCount();
  EXPECT_EQ(ordering(1200.0, 1.0, {0.5, 0.2, 0.0, 0.1}), s);
  EXPECT_EQ(probe.solveCount(), solves);
  for (const Vec& r : {Vec{0.5, 0.2, 0.0, 0.1 + 1e-15}, Vec{0.5 + 1e-15, 0.2, 0.0, 0.1}})
    ordering(1200.0, 1.0, r);
  ordering(1200.0 + 1e-12, 1.0, {0.5, 0.2, 0.0, 0.1});
  ordering(1200.0, 1.0 + 1e-12, {0.5, 0.2, 0.0, 0.1});
  EXPECT_EQ(probe.solveCount(), solves + 4);
  // A call of any operation with mask 0 still brings the ordering to its inputs.
  Vec r = {0.3, 0.3, 0.1, 0.1};
  double cp = 0.0;
  cpmixVdl(0, 1111.0, 1.0, r.data(), &cp, nullptr, nullptr);
  EXPECT_EQ(probe.solveCount(), solves + 5);
  EXPECT_EQ(cp, 0.0);
}

// G of a mixture takes only G and its first derivatives of the references at a
// new (T, P); what H, Cp and V take is filled later from the same solved end
// members, without solving them again, and equals what a fill at once gives.
TEST(RhomsvandeloOrdering, ReferencesFilledInStagesEqualThoseFilledAtOnce) {
  const ordered::ModelProbe& pure = rhomsvandeloProbe();
  const double t = 1234.5, p = 2000.0;
  struct Pure {
    double g[5], h[5], s[5], cp[5], dcpdt[5], v[5];
    double order[6][3];
  };
  auto read = [&](Pure& out) {
    pure.properties(t, p, out.g, out.h, out.s, out.cp, out.dcpdt, out.v);
    pure.pureOrder(63, t, p, out.order[0], out.order[1], out.order[2], out.order[3], out.order[4], out.order[5]);
  };
  Pure atOnce{}, inStages{};
  read(atOnce);
  double elsewhere[5];
  pure.properties(t + 10.0, p, elsewhere, nullptr, nullptr, nullptr, nullptr, nullptr);
  Vec r = {0.3, 0.3, 0.1, 0.1};
  double g = 0.0, again = 0.0;
  const long solves = pure.pureSolveCount();
  gmixVdl(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(pure.pureSolveCount(), solves + 1);
  read(inStages);
  EXPECT_EQ(pure.pureSolveCount(), solves + 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(inStages.g[i], atOnce.g[i]) << i;
    EXPECT_EQ(inStages.h[i], atOnce.h[i]) << i;
    EXPECT_EQ(inStages.s[i], atOnce.s[i]) << i;
    EXPECT_EQ(inStages.cp[i], atOnce.cp[i]) << i;
    EXPECT_EQ(inStages.dcpdt[i], atOnce.dcpdt[i]) << i;
    EXPECT_EQ(inStages.v[i], atOnce.v[i]) << i;
  }
  for (int b = 0; b < 6; ++b)
    for (int l = 0; l < 3; ++l) EXPECT_EQ(inStages.order[b][l], atOnce.order[b][l]) << b << " " << l;
  r[0] += 1e-3;  // a new solve of the mixture, against the completed references
  gmixVdl(1, t, p, r.data(), &again, nullptr, nullptr, nullptr);
  r[0] -= 1e-3;
  gmixVdl(1, t, p, r.data(), &again, nullptr, nullptr, nullptr);
  EXPECT_EQ(again, g);
}

// ---------------------------------------------------------------------------
// Activities

TEST(RhomsvandeloAct, ExclusionAndEndMembers) {
  Vec r = {0.6, 0.3, 0.03, 0.01};
  Vec a(5), mu(5), a0(5), mu0(5);
  actVdl(3, 1200.0, 1.0, r.data(), a0.data(), mu0.data(), nullptr);
  actVdl(1 | 2 | 8, 1200.0, 1.0, r.data(), a.data(), mu.data(), nullptr);
  for (int i : {3, 4}) {
    EXPECT_EQ(a[static_cast<std::size_t>(i)], 0.0);
    EXPECT_EQ(mu[static_cast<std::size_t>(i)], 0.0);
  }
  for (int i : {0, 1, 2}) EXPECT_EQ(a[static_cast<std::size_t>(i)], a0[static_cast<std::size_t>(i)]);
  // Each pure end member has activity 1, whichever form of the request.
  const std::vector<Vec> vertices = {{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int i = 0; i < 5; ++i) {
    Vec v = vertices[static_cast<std::size_t>(i)];
    actVdl(0, 1400.0, 1.0, v.data(), a.data(), nullptr, nullptr);
    EXPECT_NEAR(a[static_cast<std::size_t>(i)], 1.0, 1e-9) << i;
  }
}

// ---------------------------------------------------------------------------
// The conformance kit: derivatives against re-solved differences, identities,
// conversions, ordering states that are true minima, end members.

// The model is the same in every table: the full grid runs in mode 1, the
// other modes check their row at one temperature.
TEST(RhomsvandeloConformance, InteriorJoinsAndEndMembers) {
  const PhaseUnderTest ph = phase();
  const bool full = calcModeFromEnvironment(1) == 1;
  const std::vector<double> temperatures = full ? std::vector<double>{800.0, 1000.0, 1300.0, 1700.0}
                                                : std::vector<double>{1300.0};
  const std::vector<Vec> compositions = {
      {0.5, 0.2, 0.1, 0.05}, {0.2, 0.2, 0.2, 0.2}, {0.1, 0.05, 0.02, 0.03},  // interior
      {0.6, 0.0, 0.0, 0.0},  {0.0, 0.0, 0.0, 0.3}, {0.3, 0.0, 0.1, 0.0},     // joins
      {0.5, 0.5, 0.0, 0.0},  {0.4, 0.1, 0.0, 0.5},                           // hematite-free
  };
  for (double t : temperatures)
    for (double p : {1.0, 10000.0})
      for (const Vec& r : compositions) {
        const auto f = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(f.empty()) << describeFailures(f);
      }
  for (double t : full ? std::vector<double>{800.0, 1000.0, 1300.0, 1700.0, 1750.0} : temperatures)
    for (double p : {1.0, 10000.0}) {
      const auto f = checkEndMembers(ph, t, p);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
}

}  // namespace
}  // namespace orv::test
