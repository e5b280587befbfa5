// Clino- and orthoamphibole: conversions, table test and display; the
// ordering solve, its caches (one per form) and its edges; the mixing
// properties against values computed apart from the model's code
// (tests/phases/amphibole_mica_values.py), against the model's own closed
// forms, and against the conformance kit over a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "amphibole_mica_fixture.h"
#include "core/constants.h"
#include "phases/models/amphibole.h"

namespace orv::test {
namespace {

// The clino and ortho amphiboles are driven through one table of forms, so most tests run the same
// checks on both and add the ortho structure terms where they apply. A composition is given by r0
// = 2 x(grunerite) - 1 and r1 = x(tremolite), which puts the end members at (-1, 0), (1, 0) and
// (-1, 1). The mixing functions depend on two order parameters s, solved and cached per form. The
// ordering probe exposes that solve, its iteration count and its running total, and the cache
// tests compare totals before and after calls because the count carries over between tests.
constexpr double R = kGasConstant;

// The probe is held as a function and called inside each test, while the operations are copied
// into the table. The ortho flag tells a test whether to add the structure constants below to its
// expected value.
struct Form {
  const char* label;
  const OrderingProbe& (*probe)();
  SolidPhaseOps ops;
  bool ortho;
};
// The order matters: the pinned rows and several loops index this table directly, with 0 for clino
// and 1 for ortho.
const Form kForms[2] = {{"clinoamphibole", clinoamphiboleOrderingProbe, clinoamphiboleOps(), false},
                        {"orthoamphibole", orthoamphiboleOrderingProbe, orthoamphiboleOps(), true}};

// End-member terms of the ortho structure: H (J), S (J/K), V (J/bar).
constexpr double kOrthoH[3] = {-5211.699999999255, -3464.8499999996275, 0.0};
// The cummingtonite and grunerite terms are equal and the tremolite term is zero, so the volume of
// mixing is linear in r1 and does not depend on r0.
constexpr double kOrthoV[3] = {-0.030000000000001137, -0.030000000000001137, 0.0};
// One value serves for the three end members, so it shifts the entropy by the same amount at every
// composition.
constexpr double kOrthoS = -5.0;

// Arrays are flattened with the order parameter as the slowest index: in d2sdr2 the first four
// entries belong to s[0] and the last four to s[1], so entries 1 and 2 are the two mixed
// derivatives of s[0].
struct Order {
  double s[2], dsdr[4], dsdt[2], dsdp[2], d2sdr2[8], d2sdrdt[4], d2sdrdp[4], d2sdt2[2], d2sdtdp[2], d2sdp2[2];
};
// The default mask 1023 sets ten bits, one for each output array. Zero initialisation gives the
// outputs that a smaller mask leaves out a defined value.
Order solveOrder(const OrderingProbe& probe, double t, double p, std::vector<double> r, int mask = 1023) {
  Order o{};
  probe.order(mask, t, p, r.data(), o.s, o.dsdr, o.dsdt, o.dsdp, o.d2sdr2, o.d2sdrdt, o.d2sdrdp, o.d2sdt2,
              o.d2sdtdp, o.d2sdp2);
  return o;
}

class Amphibole : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so a missing phase is reported before its negative
  // row number is used as an index.
  void SetUp() override {
    ASSERT_GE(solidPhaseRow("clinoamphibole"), 0);
    ASSERT_GE(solidPhaseRow("orthoamphibole"), 0);
  }
};

TEST_F(Amphibole, ElementsToEndMembers) {
  // 0.5 cummingtonite + 0.3 grunerite + 0.2 tremolite, then with the oxygen
  // (and so the ferric iron the charge balance implies) changed.
  struct Case {
    double o, k, m1;
  };
  // The fixed cations carry a charge of 48, which 24 oxygens balance. With 24.2 oxygens the excess
  // of 0.4 makes 0.4 of the iron ferric and leaves 1.7 for grunerite. At 23.9 the implied ferric
  // iron is negative and 0.99 of the iron counts as ferrous; at 26 it exceeds the iron present and
  // 0.01 is kept. Potassium in the last case does not change the result.
  const Case cases[] = {{24.0, 0.0, 0.3}, {24.2, 0.0, 1.7 / 7.0}, {23.9, 0.0, 0.99 * 2.1 / 7.0},
                        {26.0, 0.0, 0.01 * 2.1 / 7.0}, {24.0, 0.7, 0.3}};
  for (const Case& c : cases) {
    double e[107] = {};
    // Calcium fixes tremolite at 0.4 / 2 = 0.2. Cummingtonite then takes the magnesium left over,
    // (4.5 - 5 * 0.2) / 7 = 0.5, and grunerite takes 2.1 / 7 = 0.3 when all the iron is ferrous.
    e[20] = 0.4;
    e[12] = 4.5;
    e[26] = 2.1;
    e[14] = 8.0;
    e[8] = c.o;
    e[1] = 2.0;
    e[19] = c.k;
    double m[3];
    conCph(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(m[0], 0.5, 1e-15) << c.o;
    EXPECT_NEAR(m[1], c.m1, 1e-15) << c.o;
    EXPECT_NEAR(m[2], 0.2, 1e-15) << c.o;
  }
}

TEST_F(Amphibole, MolesToCompositionAndBack) {
  double m[3] = {0.5, 0.3, 0.2}, r[2], x[3], dmRows[2][3], *dm[2] = {dmRows[0], dmRows[1]};
  conCph(2, 4 | 8 | 16, 0, 0, nullptr, m, r, x, dm, nullptr, nullptr, nullptr);
  // r0 = 2 * 0.3 - 1 = -0.4, as the moles sum to 1.
  EXPECT_NEAR(r[0], -0.4, 1e-15);
  EXPECT_NEAR(r[1], 0.2, 1e-15);
  // With a mole sum of 1, dr0/dm1 = 2 - 2 * 0.3 = 1.4, and the other two entries of that row are
  // -2 * 0.3 = -0.6.
  const double expected[2][3] = {{-0.6, 1.4, -0.6}, {-0.2, -0.2, 0.8}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dmRows[i][j], expected[i][j], 1e-15);
  double zero[3] = {0, 0, 0};
  // The values of 9 show that the call really writes r. With a mole sum of zero the results must
  // be zero, not the outcome of a division by zero.
  r[0] = r[1] = 9.0;
  conOph(2, 4 | 16, 0, 0, nullptr, zero, r, nullptr, dm, nullptr, nullptr, nullptr);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 0.0);
  EXPECT_EQ(dmRows[1][2], 0.0);
  double rr[2] = {0.2, 0.1}, xx[3];
  conCph(4, 8, 0, 0, nullptr, nullptr, rr, xx, nullptr, nullptr, nullptr, nullptr);
  // Back from r: grunerite is (1 + 0.2) / 2 = 0.6, tremolite is 0.1 and cummingtonite takes the
  // remaining 0.3.
  EXPECT_NEAR(xx[0], 0.3, 1e-15);
  EXPECT_NEAR(xx[1], 0.6, 1e-15);
  EXPECT_NEAR(xx[2], 0.1, 1e-15);
}

TEST_F(Amphibole, MisuseOfConIsReportedInOctal) {
  double m[3] = {0.5, 0.3, 0.2}, x[3] = {9, 9, 9};
  // The masks are printed in octal, so 64 appears as 100, and 8 | 64 = 72 in the next call appears
  // as 110.
  EXPECT_EQ(printed([&] { conOph(2, 64, 0, 0, nullptr, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conOph with inpMask = 2 and outMask = 100\n");
  // The legal part of a partly illegal request is still served.
  EXPECT_EQ(printed([&] { conCph(2, 8 | 64, 0, 0, nullptr, m, nullptr, x, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conCph with inpMask = 2 and outMask = 110\n");
  EXPECT_NEAR(x[1], 0.3, 1e-15);
  EXPECT_EQ(printed([&] { conCph(1, 6, 0, 0, nullptr, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conCph with inpMask = 1 and outMask = 6\n");
}

TEST_F(Amphibole, TableTestReportsEveryCheckAfterTheFirstFailure) {
  const char* names[] = {"cummingtonite", "grunerite", "tremolite", "extra"};
  const char* formulas[] = {"Mg7Si8O22(OH)2", "Fe7Si8O22(OH)2", "Ca2Mg5Si8O22(OH)2", "X"};
  std::string out;
  // Four components are claimed where three are expected. Eight lines fit one for each of the two
  // counts and three each for the names and formulas, since later checks also report once one has
  // failed.
  out = printed([&] { EXPECT_EQ(testCph(63, 0, 0, 4, 2, names, formulas, nullptr, nullptr), 0); });
  int lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, 8) << out;
  // Searching backwards from position 0 can only match at the start, so this asks whether the
  // output begins with the message.
  EXPECT_EQ(out.rfind("<<clinoamphibole>> Wrong number of components!\n", 0), 0u) << out;
  const char* wrong[] = {"cummingtonite", "actinolite", "tremolite"};
  // Component 0 passes silently because nothing has failed before it. After the wrong name at
  // component 1, matching strings are reported as well.
  out = printed([&] { EXPECT_EQ(testOph(4 | 8, 0, 0, 3, 2, wrong, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out,
            "<<orthoamphibole>> Component[1] should be grunerite not actinolite.\n"
            "<<orthoamphibole>> Component[2] should be tremolite not tremolite.\n"
            "<<orthoamphibole>> Component[0] should have formula Mg7Si8O22(OH)2 not Mg7Si8O22(OH)2.\n"
            "<<orthoamphibole>> Component[1] should have formula Fe7Si8O22(OH)2 not Fe7Si8O22(OH)2.\n"
            "<<orthoamphibole>> Component[2] should have formula Ca2Mg5Si8O22(OH)2 not Ca2Mg5Si8O22(OH)2.\n");
  EXPECT_EQ(testCph(15, 0, 0, 3, 2, names, formulas, nullptr, nullptr), 1);
}

TEST_F(Amphibole, AdmissibleRegionsBoundTheSiteAtoms) {
  struct Case {
    std::vector<double> v;
    int ok;
  };
  // The bounds follow the atoms, not the end-member fractions. At (0.9, 0.1) cummingtonite is 1 -
  // 0.95 - 0.1 = -0.05, yet magnesium is 7 - 0.2 - 6.65 = 0.15, so the point is admissible.
  // Calcium below 0 or above 2 is refused, even by 1e-9.
  const Case rs[] = {{{-1, 0}, 1},  {{1, 0}, 1},         {{-1, 1}, 1},           {{0.9, 0.1}, 1},
                     {{1.0000001, 0}, 0}, {{-1.0000001, 0.1}, 0}, {{-0.5, -1e-9}, 0}, {{-1, 1.0000001}, 0}};
  for (const Case& c : rs) {
    std::vector<double> r = c.v;
    EXPECT_EQ(testCph(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.ok) << ::testing::PrintToString(c.v);
  }
  // A slightly negative cummingtonite passes while magnesium stays positive: 7 * -0.01 + 5 * 0.11
  // = 0.48. With -1 moles it turns negative and fails. An empty composition is accepted, and a NaN
  // must be refused.
  const Case ms[] = {{{0, 0, 0}, 1}, {{-1, 0.5, 0.2}, 0}, {{-0.01, 0.9, 0.11}, 1}, {{-1, 0.5, 0.4}, 0},
                     {{NAN, 0.5, 0.2}, 0}};
  for (const Case& c : ms) {
    std::vector<double> m = c.v;
    EXPECT_EQ(testOph(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.ok) << ::testing::PrintToString(c.v);
  }
}

TEST_F(Amphibole, StructuralFormula) {
  struct Case {
    double r0, r1;
    const char* text;
  };
  // Fe is 3.5 * (1 + r0), Ca is 2 * r1 and Mg is what is left of 7, so (0.2, 0.1) gives 4.20, 0.20
  // and 2.60. Numbers fill four characters, which leaves -0.4 one decimal. The second case lies
  // outside the admissible range and is still formatted.
  const Case cases[] = {{0.2, 0.1, "     Ca0.20Fe4.20Mg2.60Si8O22(OH)2"},
                        {0.5, -0.2, "     Ca-0.4Fe5.25Mg2.15Si8O22(OH)2"},
                        {-1.0, 1.0, "     Ca2.00Fe0.00Mg5.00Si8O22(OH)2"}};
  for (const Case& c : cases)
    for (const Form& f : kForms) {
      double r[2] = {c.r0, c.r1};
      char* text = nullptr;
      f.ops.disp(1, 1000, 1, r, &text);
      EXPECT_STREQ(text, c.text);
      std::free(text);
      char* none = nullptr;
      // A mask of 0 must leave the caller's pointer as it was, so there is nothing to free.
      f.ops.disp(0, 1000, 1, r, &none);
      EXPECT_EQ(none, nullptr);
    }
}

// The two forms order Fe onto M4, the ortho form slightly more; the
// ordering does not depend on P, and the iteration settles quickly.
TEST_F(Amphibole, OrderingOfAMixedComposition) {
  Order o[2];
  for (int f = 0; f < 2; ++f) {
    const OrderingProbe& probe = kForms[f].probe();
    o[f] = solveOrder(probe, 1000, 1, {0.2, 0.1});
    EXPECT_LT(probe.lastIterations(), 12);
    for (double s : o[f].s) {
      EXPECT_GT(s, 0.28);
      EXPECT_LT(s, 0.38);
    }
    // More iron, more tremolite or a higher temperature each lowers both order parameters at this
    // composition.
    for (double v : o[f].dsdr) EXPECT_LT(v, 0.0);
    for (double v : o[f].dsdt) EXPECT_LT(v, 0.0);
    // These are compared exactly, because pressure does not enter the ordering and its derivatives
    // must be true zeros, not small residues.
    for (double v : {o[f].dsdp[0], o[f].dsdp[1], o[f].d2sdtdp[0], o[f].d2sdtdp[1], o[f].d2sdp2[0], o[f].d2sdp2[1]})
      EXPECT_EQ(v, 0.0);
    for (double v : o[f].d2sdrdp) EXPECT_EQ(v, 0.0);
    // d2s/dr0 dr1 and d2s/dr1 dr0 come from one solve here.
    EXPECT_EQ(o[f].d2sdr2[1], o[f].d2sdr2[2]);
    const Order highP = solveOrder(probe, 1000, 9000, {0.2, 0.1});
    EXPECT_NEAR(highP.s[0], o[f].s[0], 1e-15);
    EXPECT_NEAR(highP.s[1], o[f].s[1], 1e-15);
  }
  EXPECT_GT(o[1].s[0], o[0].s[0]);
  EXPECT_GT(o[1].s[1], o[0].s[1]);
  // Without tremolite the iteration starts from s = 0 and orders just the same.
  const Order cumGru = solveOrder(kForms[0].probe(), 1000, 1, {0.0, 0.0});
  EXPECT_GT(cumGru.s[0], 0.0);
  EXPECT_GT(cumGru.s[1], cumGru.s[0]);
}

// Each form solves once per (T, P, r); the other form's calls never disturb
// its cache.
TEST_F(Amphibole, EachFormKeepsItsOwnCache) {
  const OrderingProbe& clino = clinoamphiboleOrderingProbe();
  const OrderingProbe& ortho = orthoamphiboleOrderingProbe();
  // The first index of g is the form, the second tells the first call from the repeated ones.
  double r[2] = {-0.3, 0.25}, g[2][2] = {}, dg[2] = {};
  gmixCph(1, 1111, 500, r, &g[0][0], nullptr, nullptr, nullptr);
  gmixOph(1, 1111, 500, r, &g[1][0], nullptr, nullptr, nullptr);
  // Baselines are taken after the first solve of each form, so whatever earlier tests added to the
  // totals drops out.
  const long clinoSolves = clino.solveCount(), orthoSolves = ortho.solveCount();
  for (int k = 0; k < 3; ++k) {
    // Asking for a further output at the same point must also be served from the cached state,
    // without another solve.
    gmixCph(1 | 2, 1111, 500, r, &g[0][1], dg, nullptr, nullptr);
    gmixOph(1, 1111, 500, r, &g[1][1], nullptr, nullptr, nullptr);
    // The probe goes through the same cache as the mixing functions, so this call must not add a
    // solve either.
    solveOrder(clino, 1111, 500, {r[0], r[1]});
  }
  EXPECT_EQ(clino.solveCount(), clinoSolves);
  EXPECT_EQ(ortho.solveCount(), orthoSolves);
  EXPECT_NE(g[0][1], g[1][1]);
  // The repeat uses the same stored state, so the two values must agree to the last bit.
  EXPECT_EQ(g[1][0], g[1][1]);
  // One unit in the last place of T, P or r solves again; a non-number never matches.
  gmixCph(1, std::nextafter(1111.0, 2000.0), 500, r, &g[0][0], nullptr, nullptr, nullptr);
  gmixCph(1, 1111, std::nextafter(500.0, 0.0), r, &g[0][0], nullptr, nullptr, nullptr);
  double moved[2] = {r[0], std::nextafter(r[1], 1.0)};
  gmixCph(1, 1111, 500, moved, &g[0][0], nullptr, nullptr, nullptr);
  // One solve each for the moved T, the moved P and the moved r1.
  EXPECT_EQ(clino.solveCount(), clinoSolves + 3);
  double bad[2] = {NAN, 0.1};
  gmixCph(1, 1111, 500, bad, &g[0][0], nullptr, nullptr, nullptr);
  gmixCph(1, 1111, 500, bad, &g[0][0], nullptr, nullptr, nullptr);
  // NaN compares unequal to itself, so the second identical call solves again and the total rises
  // by two.
  EXPECT_EQ(clino.solveCount(), clinoSolves + 5);
  EXPECT_EQ(ortho.solveCount(), orthoSolves);
  // A mask of 0 writes nothing but leaves the cache at its (T, P, r).
  double untouched = -1.0;
  gmixOph(0, 1234, 1, r, &untouched, nullptr, nullptr, nullptr);
  EXPECT_EQ(untouched, -1.0);
  const long after = ortho.solveCount();
  gmixOph(1, 1234, 1, r, &untouched, nullptr, nullptr, nullptr);
  EXPECT_EQ(ortho.solveCount(), after);
}

// Where iron, magnesium or the room on M4 runs out, the site fractions are
// fixed; every output stays finite, also on the joins and at the bounds of r.
TEST_F(Amphibole, EdgesOfTheCompositionRange) {
  for (const Form& f : kForms) {
    const OrderingProbe& probe = f.probe();
    // No grunerite: s = 0, iron at the floor on every site.
    const Order o = solveOrder(probe, 1000, 1, {-1.0, 0.3});
    // With no iron to distribute there is nothing to iterate on.
    EXPECT_EQ(probe.lastIterations(), 0);
    EXPECT_NEAR(o.s[0], 0.0, 1e-15);
    EXPECT_NEAR(o.s[1], 0.0, 1e-15);
    double r[2] = {-1.0, 0.3}, s = 0.0;
    f.ops.smix(1, 1000, 1, r, &s, nullptr, nullptr);
    // Calcium and magnesium mix on the two M4 positions in the ratio 0.3 to 0.7, which gives about
    // 10.16 J/K. The other sites hold magnesium alone and add nothing.
    const double configurational = -2.0 * R * (0.7 * std::log(0.7) + 0.3 * std::log(0.3));
    EXPECT_NEAR(s, configurational + (f.ortho ? kOrthoS : 0.0), 1e-9) << f.label;
    // Its derivatives are its own, whatever state was solved before.
    solveOrder(probe, 1000, 1, {0.2, 0.1});
    const Order first = solveOrder(probe, 1000, 1, {-1.0, 0.3});
    // Solving a different composition in between makes the repeat a fresh solve that follows
    // another state. Derivatives left over from that state would break the exact equality below.
    solveOrder(probe, 1000, 1, {-0.5, 0.5});
    const Order second = solveOrder(probe, 1000, 1, {-1.0, 0.3});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(first.dsdr[k], second.dsdr[k]) << f.label;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(first.d2sdr2[k], second.d2sdr2[k]) << f.label;
    // Pure grunerite: the only admissible state is s = 0.
    const Order gru = solveOrder(probe, 1000, 1, {1.0, 0.0});
    EXPECT_NEAR(gru.s[0], 0.0, 1e-15);
    EXPECT_NEAR(gru.s[1], 0.0, 1e-15);
    // The list covers the end members, points on the joins, and points a rounding error away from
    // a bound. At (1 - 4/7, 1) calcium fills M4 and magnesium is just used up: 7 - 2 - 3.5 *
    // (10/7) = 0.
    const std::vector<std::vector<double>> edges = {
        {-1, 0},    {1, 0},     {-1, 1},       {-1, 0.3},  {1, 0},        {0.2, 0.0},     {-0.9999999, 0.0},
        {0.6, 0.0}, {0.0, 1.0}, {-0.5, 1.0},   {0.4, 0.6}, {2e-15 - 1, 0.5}, {1 - 4.0 / 7.0, 1.0},
        {0.3, 1.0 - 1e-13}};
    for (const auto& e : edges)
      for (double t : {700.0, 1300.0}) {
        const auto bad = nonFiniteOutputs(f.ops, 3, 2, t, 5000.0, e);
        EXPECT_TRUE(bad.empty()) << f.label << " " << ::testing::PrintToString(e) << " T=" << t << ": "
                                 << ::testing::PrintToString(bad);
        // The half degree misses the cached state, so the iteration count read next comes from a
        // new solve at this composition. Mask 1 asks for s alone.
        solveOrder(probe, t + 0.5, 5000.0, e, 1);
        EXPECT_LT(probe.lastIterations(), 60) << f.label << " " << ::testing::PrintToString(e);
      }
  }
}

// Values computed apart from the model's code (amphibole_mica_values.py).
struct Pinned {
  // Used directly as the index into the table of forms.
  int ortho;
  double t, p, r0, r1, s0, s1, g, h, s, cp, mu[3];
};
const Pinned kPinned[] = {
    {0, 1000.0, 2000.0, 0.2, 0.1, 0.28960706908029965, 0.37409988252649523, -33565.20628317796, 4557.08962644346, 38.12229590962142, 6.248217267463237, {-55154.05936646708, -24036.559988555928, -25970.524801042793}},
    {0, 800.0, 1.0, -0.2, 0.3, 0.32283227311764123, 0.3910644098727568, -22966.31688984308, 7778.252262474103, 38.43071144039648, 8.690376489221782, {-34340.16692364426, -28161.496234741833, -4665.561062843568}},
    {0, 1250.0, 5000.0, -0.7, 0.05, 0.2377272112555078, 0.2753121277760903, -29933.908984175287, 1026.8635790363687, 24.768618050569323, 5.888928440754097, {-12466.717175263508, -125645.57132609225, -22273.990901012807}},
    {0, 1100.0, 10000.0, 0.5, 0.15, 0.07208925329101407, 0.12180628951746462, -27743.422861879262, 9502.532534954866, 33.859959451667386, 2.65948180666431, {-90972.34663739141, -15336.520500342041, -47625.31881922394}},
    {1, 1000.0, 2000.0, 0.2, 0.1, 0.2919439021237636, 0.3760772733665753, -31301.469180276472, 1757.6541892726168, 33.05912336954909, 6.260331511909929, {-53902.59976806828, -21966.816517911495, -19505.9933910909}},
    {1, 800.0, 1.0, -0.2, 0.3, 0.3292265553416343, 0.3961795769622133, -20962.310578587694, 5591.6334952856705, 33.1924300923417, 8.526857644364346, {-34741.110866135095, -26333.80343898578, -21.519810509515082}},
    {1, 1250.0, 5000.0, -0.7, 0.05, 0.2393618857250071, 0.276700495301968, -27887.08734119568, -3217.498713257299, 19.7356709023507, 5.946134491947586, {-11414.380050278745, -120475.62405394501, -13684.793857618653}},
    {1, 1100.0, 10000.0, 0.5, 0.15, 0.07368151947440779, 0.12328120768376312, -24887.930947321205, 6813.506095547835, 28.819488220790028, 2.665909200282357, {-88631.91083946016, -13379.400400986735, -39934.59708423424}},
};

TEST_F(Amphibole, AgreesWithAnIndependentEvaluation) {
  for (const Pinned& v : kPinned) {
    const Form& f = kForms[v.ortho];
    double r[2] = {v.r0, v.r1}, g, h, s, cp, a[3], mu[3];
    const Order o = solveOrder(f.probe(), v.t, v.p, {v.r0, v.r1});
    f.ops.gmix(1, v.t, v.p, r, &g, nullptr, nullptr, nullptr);
    f.ops.hmix(1, v.t, v.p, r, &h);
    f.ops.smix(1, v.t, v.p, r, &s, nullptr, nullptr);
    f.ops.cpmix(1, v.t, v.p, r, &cp, nullptr, nullptr);
    f.ops.act(1 | 2, v.t, v.p, r, a, mu, nullptr);
    const std::string at = std::string(f.label) + " T=" + std::to_string(v.t) + " r=" + std::to_string(v.r0) + "," +
                           std::to_string(v.r1);
    EXPECT_NEAR(o.s[0], v.s0, 1e-12) << at;
    EXPECT_NEAR(o.s[1], v.s1, 1e-12) << at;
    EXPECT_NEAR(g, v.g, 1e-10 * std::fabs(v.g)) << at;
    // H is the small difference between G and -T S, so its tolerance is scaled by G. In the third
    // row H is about 1027 while G is about -29934.
    EXPECT_NEAR(h, v.h, 1e-9 * std::fabs(v.g)) << at;
    EXPECT_NEAR(s, v.s, 1e-11 * std::fabs(v.s)) << at;
    EXPECT_NEAR(cp, v.cp, 1e-7 * v.cp) << at;
    for (int i = 0; i < 3; ++i) {
      // The absolute part keeps the tolerance usable where a potential is close to zero, such as
      // the -21.5 in one ortho row.
      EXPECT_NEAR(mu[i], v.mu[i], 1e-9 * std::fabs(v.mu[i]) + 1e-7) << at << " end member " << i;
      // The activity must match the pinned potential through a = exp(mu / (R T)).
      EXPECT_NEAR(a[i], std::exp(v.mu[i] / (R * v.t)), 1e-9 * a[i]) << at;
    }
  }
}

// Entropy and heat capacity at one composition, and the shape of the
// activities at another.
TEST_F(Amphibole, QuotedEntropyHeatCapacityAndActivities) {
  struct Quoted {
    double s, ds0, ds1, cp;
  };
  // The quoted values are rounded, and the tolerances below are half a unit in their last digit:
  // 0.05 for one decimal and 0.005 for two.
  const Quoted quoted[2] = {{40.4, 13.2, 11.8, 8.74}, {35.2, 13.7, 11.5, 8.82}};
  double mu[2][3];
  for (int f = 0; f < 2; ++f) {
    double r[2] = {-0.2, 0.3}, s, ds[2], cp;
    // Both pressures are held to the same numbers, as entropy and heat capacity of mixing do not
    // depend on P here.
    for (double p : {1.0, 8000.0}) {
      kForms[f].ops.smix(3, 1000, p, r, &s, ds, nullptr);
      kForms[f].ops.cpmix(1, 1000, p, r, &cp, nullptr, nullptr);
      EXPECT_NEAR(s, quoted[f].s, 0.05);
      EXPECT_NEAR(ds[0], quoted[f].ds0, 0.05);
      EXPECT_NEAR(ds[1], quoted[f].ds1, 0.05);
      EXPECT_NEAR(cp, quoted[f].cp, 0.005);
    }
    double r2[2] = {0.2, 0.1}, a[3], g, dg[2];
    kForms[f].ops.act(3, 1000, 2000, r2, a, mu[f], nullptr);
    kForms[f].ops.gmix(3, 1000, 2000, r2, &g, dg, nullptr, nullptr);
    EXPECT_LT(g, 0.0);
    EXPECT_GT(dg[0], 0.0);
    EXPECT_GT(dg[1], 0.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LT(mu[f][i], 0.0);
      EXPECT_GT(a[i], 0.0);
      EXPECT_LT(a[i], 0.1);
    }
    EXPECT_LT(mu[f][0], mu[f][1]);
    EXPECT_LT(mu[f][0], mu[f][2]);
  }
  // The potentials of both forms are kept until the loop has ended, so that they can be compared
  // here: each is higher in the ortho form.
  for (int i = 0; i < 3; ++i) EXPECT_GT(mu[1][i], mu[0][i]);
}

TEST_F(Amphibole, ExclusionJudgesSiteFractions) {
  struct Case {
    double r0, r1;
    bool excluded[3];
  };
  // The end-member fractions are 0.955, 0.025 and 0.02 in the first case, which drops grunerite
  // and tremolite. In the second they are 0, 0.4 and 0.6, which drops cummingtonite.
  const Case cases[] = {{-0.95, 0.02, {false, true, true}}, {-0.2, 0.6, {true, false, false}},
                        {0.0, 0.2, {false, false, false}}};
  for (const Form& f : kForms)
    for (const Case& c : cases) {
      double r[2] = {c.r0, c.r1}, a[3], mu[3], rows[3][2], *dadr[3] = {rows[0], rows[1], rows[2]};
      double a0[3];
      f.ops.act(1, 1000, 1, r, a0, nullptr, nullptr);
      f.ops.act(1 | 2 | 4 | 8, 1000, 1, r, a, mu, dadr);
      for (int i = 0; i < 3; ++i) {
        // Exclusion has to clear the activity, the potential and the whole derivative row
        // together; a single nonzero entry counts as not excluded.
        const bool zero = a[i] == 0.0 && mu[i] == 0.0 && rows[i][0] == 0.0 && rows[i][1] == 0.0;
        EXPECT_EQ(zero, c.excluded[i]) << f.label << " " << c.r0 << "," << c.r1 << " end member " << i;
        // An end member that is kept must have exactly the activity obtained when the activity is
        // requested alone.
        if (!c.excluded[i]) EXPECT_EQ(a[i], a0[i]);
      }
    }
}

TEST_F(Amphibole, VolumeOfMixing) {
  for (const Form& f : kForms)
    for (double r1 : {0.0, 0.35, 1.0}) {
      // At r1 = 1 the point is moved to r0 = -1, pure tremolite, where the ortho term vanishes.
      double r[2] = {r1 == 1.0 ? -1.0 : -0.1, r1}, v, dv[2], m[2][2], *d2v[2] = {m[0], m[1]}, dt, dp, t2, tp, p2,
             rt[2], rp[2];
      f.ops.vmix(1023, 1100, 3000, r, &v, dv, d2v, &dt, &dp, &t2, &tp, &p2, rt, rp);
      // For the ortho form at r1 = 0.35 this is -0.03 * 0.65 = -0.0195 J/bar.
      EXPECT_NEAR(v, f.ortho ? kOrthoV[0] * (1.0 - r1) : 0.0, 1e-17) << f.label << " " << r1;
      EXPECT_EQ(dv[0], 0.0);
      EXPECT_EQ(dv[1], f.ortho ? -kOrthoV[0] : 0.0);
      for (double z : {m[0][0], m[0][1], m[1][1], dt, dp, t2, tp, p2, rt[0], rt[1], rp[0], rp[1]}) EXPECT_EQ(z, 0.0);
    }
}

// The ortho form's end members carry their structure terms; the clino
// form's have no mixing properties at all.
TEST_F(Amphibole, EndMembers) {
  for (double t : {700.0, 1300.0})
    for (double p : {1.0, 10000.0}) {
      // Only the clino form goes through the shared check, which expects no mixing properties at
      // an end member. The ortho form is compared with its structure terms below.
      const auto failures = checkEndMembers(phaseFromRow(solids, solidPhaseRow("clinoamphibole")), t, p);
      EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      // Cummingtonite, grunerite and tremolite, in the same order as the structure constants that
      // k also indexes.
      const double at[3][2] = {{-1, 0}, {1, 0}, {-1, 1}};
      for (int k = 0; k < 3; ++k) {
        double r[2] = {at[k][0], at[k][1]}, g, h, s, cp, v, a[3], mu[3];
        gmixOph(1, t, p, r, &g, nullptr, nullptr, nullptr);
        hmixOph(1, t, p, r, &h);
        smixOph(1, t, p, r, &s, nullptr, nullptr);
        cpmixOph(1, t, p, r, &cp, nullptr, nullptr);
        vmixOph(1, t, p, r, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        actOph(3, t, p, r, a, mu, nullptr);
        // The volume term counts from 1 bar. For cummingtonite at 700 K and 1 bar this is -5211.7
        // + 3500 = -1711.7 J.
        const double dg = kOrthoH[k] - t * kOrthoS + (p - 1.0) * kOrthoV[k];
        EXPECT_NEAR(g, dg, 1e-8) << k;
        EXPECT_NEAR(h, kOrthoH[k] + (p - 1.0) * kOrthoV[k], 1e-8) << k;
        EXPECT_NEAR(s, kOrthoS, 1e-11) << k;
        EXPECT_NEAR(cp, 0.0, 1e-11) << k;
        EXPECT_EQ(v, kOrthoV[k]) << k;
        // At a pure end member its chemical potential equals G itself.
        EXPECT_NEAR(mu[k], dg, 1e-8) << k;
      }
    }
}

// The derivatives are differenced along every direction that stays
// admissible: both axes inside the triangle, the join itself on a join (none
// at an end member).
TEST_F(Amphibole, ConformanceOverCompositionTemperatureAndPressure) {
  const std::vector<std::vector<double>> interior = {
      {0.5, 0.3, 0.2}, {0.2, 0.5, 0.3}, {0.3, 0.3, 0.4}, {0.6, 0.2, 0.2}, {0.1, 0.1, 0.8}};
  for (const Form& f : kForms) {
    const PhaseUnderTest ph = orderedPhase(f.label, f.probe());
    const auto comps = gridCompositions(ph, interior);
    for (std::size_t k = 0; k < comps.size(); ++k) {
      const auto& r = comps[k];
      const int directions = admissibleDirectionCount(ph, r);
      // The test relies on the grid's order: three end members first, then points on the joins,
      // then the interior points given above. The direction counts also guard against a sweep that
      // passes because it differenced nothing.
      if (k < 3) EXPECT_EQ(directions, 0) << f.label << " end member " << k;
      else if (k < comps.size() - interior.size()) EXPECT_GE(directions, 1) << f.label << " join " << k;
      else EXPECT_EQ(directions, 2) << f.label << " interior " << k;
      for (double t : {700.0, 1000.0, 1300.0})
        for (double p : {1.0, 10000.0}) {
          const auto failures = checkConformance(ph, {t, p, r});
          EXPECT_TRUE(failures.empty()) << describeFailures(failures);
        }
    }
  }
}

// The ordering state is the lowest G in s also where the energy terms come
// close to outweighing the configurational curvature.
TEST_F(Amphibole, OrderingIsTheMinimumAtLowTemperature) {
  for (const Form& f : kForms) {
    const PhaseUnderTest ph = orderedPhase(f.label, f.probe());
    // Temperatures below the conformance grid weaken the entropy term, so a solve that settled on
    // a state other than the minimum would be most likely to show here.
    for (const auto& r : gridCompositions(ph, {{0.4, 0.4, 0.2}, {0.15, 0.7, 0.15}, {0.7, 0.1, 0.2}, {0.2, 0.2, 0.6}}))
      for (double t : {450.0, 550.0}) {
        const auto failures = checkOrdering(ph, {t, 1.0, r});
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
  }
}

}  // namespace
}  // namespace orv::test
