// What only the calibrations with CO2 (modes 3 and 4) do, and their model
// taken apart: the tables, the quoted starting states, every builder of G
// against a closed form and against finite differences of the others, the
// two calibrations side by side, the activity masks and the messages. Runs in
// the processes of modes 3 and 4; ordered_liquid_test.cpp holds what every
// calibration shares.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "liquid/liquid.h"
#include "liquid/liquid_common.h"
#include "support/finite_difference.h"
#include "tests/liquid/liquid_fixture.h"
#include "tests/liquid/ordered_liquid_fixture.h"

namespace orv {
namespace {

using test::Closed;
using test::closedForm;
using test::compositionOf;
using test::Cube;
using test::kNlc;
using test::kNr;
using test::Rows;
using test::speciesOf;
using Vec = std::vector<double>;

// The fixed point at which the public functions are compared: T in kelvin and P in bar, so kP - 1
// = 1999 is the factor on the volume parameters.
constexpr double R = kGasConstant;
constexpr double kT = 1473.15, kP = 2000.0;
// Species indices, not composition indices: r[k] belongs to species k + 1, so CaSiO3 is r[9], CO2
// is r[13] and H2O is r[17]. CaCO3 has no r of its own; its fraction is the ordering variable s.
constexpr int kCaSiO3 = 10, kCO2 = 14, kH2O = 18, kCaCO3 = 19;

// Fixture for the tests below. A skip raised in SetUp keeps the test body from running, so no body
// has to ask again which calibration is in force.
class VolatileLiquid : public test::OrderedLiquidTest {
 protected:
  void SetUp() override {
    if (!volatileForm()) GTEST_SKIP() << "only the calibrations with CO2";
  }
};

// dx_e/dr_k and dx_e/ds.
double dxdr(int e, int k) { return e == 0 ? -1.0 : e == k + 1 ? 1.0 : 0.0; }
// Raising s runs CaSiO3 + CO2 = SiO2 + CaCO3 to the right. The four coefficients add up to zero,
// so the fractions still sum to 1 at every s.
double dxds(int e) { return e == 0 || e == kCaCO3 ? 1.0 : e == kCaSiO3 || e == kCO2 ? -1.0 : 0.0; }

// The model with its coefficient sets at (t, p) and its species at (r, s).
OrderedLiquid& preparedAt(const Vec& r, double s, double t, double p) {
  // This is the one model of the process, handed out by reference. The next call changes its
  // temperature, pressure and species, so results have to be copied out before another state is
  // prepared.
  OrderedLiquid& m = test::orderedLiquidInForce();
  // A request for no outputs still has to come first: the builders read coefficient sets that must
  // belong to (t, p).
  EXPECT_EQ(order(m, 0, t, p, r.data(), OrderOutputs{}), OrderStatus::ok);
  // A result of 1 means that the state is feasible. Demanding it here catches a stencil point that
  // has stepped outside the composition space before its numbers are used.
  EXPECT_EQ(rANDsTOx(m, r.data(), s), 1);
  return m;
}

// Every builder's output at (r, s, t, p).
struct Fills {
  // Letters after g name the derivatives taken: gssT is d3G/ds2dT and grrs is d3G/dr2ds. A
  // trailing w stands for the model parameters; entropy and v are S and dG/dP.
  double g = 0, gs = 0, gss = 0, gsss = 0, entropy = 0, gsT = 0, gssT = 0, gsP = 0, v = 0;
  Vec gr = Vec(kNr), grs = Vec(kNr), grss = Vec(kNr), grT = Vec(kNr), grsT = Vec(kNr), grsP = Vec(kNr);
  Rows grr{kNr, kNr}, grrs{kNr, kNr}, grrT{kNr, kNr};
  Cube grrr{kNr, kNr, kNr};
  // Each parameter vector has one entry per coefficient. grw is a flat matrix with one row per r,
  // so d2G/dr_k dw_q sits at k * kOlParameters + q.
  Vec gw = Vec(kOlParameters), grw = Vec(kNr * kOlParameters), gsw = Vec(kOlParameters), gTw = Vec(kOlParameters),
      gssw = Vec(kOlParameters), gsTw = Vec(kOlParameters);
};
// Runs all the builders on one prepared state and returns copies. A few return their value, but
// most write into a member of the model, which is read straight after the call.
Fills fillsAt(const Vec& r, double s, double t, double p) {
  OrderedLiquid& m = preparedAt(r, s, t, p);
  const double* rr = r.data();
  Fills f;
  f.g = fillG(m, rr, s, t);
  f.gs = fillDGDS(m, rr, s, t);
  fillD2GDS2(m, t);
  f.gss = m.d2gds2;
  fillD3GDS3(m, t);
  f.gsss = m.d3gds3;
  f.entropy = fillS(m, rr, s);
  fillD2GDSDT(m, rr, s);
  f.gsT = m.d2gdsdt;
  fillD3GDS2DT(m);
  f.gssT = m.d3gds2dt;
  fillD2GDSDP(m, rr, s);
  f.gsP = m.d2gdsdp;
  f.v = quadraticValue(m.v, rr, s);
  fillDGDR(m, rr, s, t);
  fillD2GDRDS(m, t);
  fillD3GDRDS2(m, t);
  fillD2GDRDT(m, rr, s);
  fillD3GDRDSDT(m);
  fillD3GDRDSDP(m);
  fillD2GDR2(m, rr, t);
  fillD3GDR2DS(m, t);
  fillD3GDR2DT(m);
  fillD3GDR3(m, rr, t);
  for (int k = 0; k < kNr; ++k) {
    f.gr[k] = m.dgdr[k];
    f.grs[k] = m.d2gdrds[k];
    f.grss[k] = m.d3gdrds2[k];
    f.grT[k] = m.d2gdrdt[k];
    f.grsT[k] = m.d3gdrdsdt[k];
    f.grsP[k] = m.d3gdrdsdp[k];
    for (int l = 0; l < kNr; ++l) {
      f.grr[k][l] = m.d2gdr2[k][l];
      f.grrs[k][l] = m.d3gdr2ds[k][l];
      f.grrT[k][l] = m.d3gdr2dt[k][l];
      // The third-derivative cube is reached through planePtr, as Cube is indexed plane by plane.
      for (int n = 0; n < kNr; ++n) f.grrr.planePtr[k][l][n] = m.d3gdr3[k][l][n];
    }
  }
  // The parameter derivatives take P as well, since the volume coefficients enter through P - 1.
  // Those with respect to T do not, because only the entropy coefficients survive that derivative.
  fillDGDW(m, rr, s, t, p);
  fillD2GDRDW(m, rr, s, t, p);
  fillD2GDSDW(m, rr, s, t, p);
  fillD2GDTDW(m, rr, s);
  fillD3GDS2DW(m, t, p);
  fillD3GDSDTDW(m, rr, s);
  // These assignments copy whole vectors, so the result stays valid when the next stencil point
  // refills the model.
  f.gw = m.dgdw;
  f.grw = m.d2gdrdw;
  f.gsw = m.d2gdsdw;
  f.gTw = m.d2gdtdw;
  f.gssw = m.d3gds2dw;
  f.gsTw = m.d3gdsdtdw;
  return f;
}

::testing::AssertionResult near(double analytic, double numeric, double scale, double rel = 1e-6) {
  // The scale is the rough size of the quantity and sets the absolute allowance for entries near
  // zero. With scale 1e4 and the default rel, that allowance is 1e-2.
  return test::agrees(analytic, numeric, rel, rel * scale);
}

// Five-point derivative of every field of Fills along one variable.
struct FillStencil {
  // The points are stored from high to low: +2h, +h, -h, -2h. The weights in d depend on this
  // order; swapping two points would give a wrong slope without any other sign.
  Fills p[4];
  double h;
  double d(const std::function<double(const Fills&)>& f) const {
    // The formula is exact for polynomials up to degree four and has an error of order h^4
    // otherwise, which allows steps large enough to keep cancellation small.
    return (-f(p[0]) + 8.0 * f(p[1]) - 8.0 * f(p[2]) + f(p[3])) / (12.0 * h);
  }
};
// Each call of at returns a complete Fills by value, so the four points can share one model. A
// braced list is evaluated from left to right, and no point depends on the one before it.
FillStencil fillStencil(const std::function<Fills(double)>& at, double h) {
  return {{at(2.0 * h), at(h), at(-h), at(-2.0 * h)}, h};
}

// Off the ordering equilibrium, so that no term hides behind dG/ds = 0.
struct FillCase {
  // One state to differentiate at: composition r, ordering variable s, temperature and pressure.
  // The name appears in the trace of a failure.
  const char* name;
  Vec r;
  double s, t, p;
};
// Both values of s leave room on either side for the stencils. In the basalt s = 0.02 is below CO2
// = 0.03 and CaSiO3 = 0.15, which gives x(CO2) = 0.01, x(CaSiO3) = 0.13 and x(SiO2) = 1 - 0.57 +
// 0.02 = 0.45.
std::vector<FillCase> fillCases() {
  return {{"interior", test::interiorComposition(), 0.011, 1473.15, 2000.0},
          {"carbonated basalt, wet",
           compositionOf({{"Al2O3", 0.09}, {"Fe2SiO4", 0.06}, {"Mg2SiO4", 0.1}, {"CaSiO3", 0.15}, {"Na2SiO3", 0.04},
                          {"CO2", 0.03}, {"H2O", 0.1}}),
           0.02, 1373.15, 10000.0}};
}

// ---------------------------------------------------------------------------

TEST_F(VolatileLiquid, SetUpAndTables) {
  OrderedLiquid& m = model();
  // The remaining checks read what the set-up stores, so a failure here ends the test.
  ASSERT_TRUE(setUpOrderedLiquid(m));
  EXPECT_EQ(m.NE, 20);
  EXPECT_EQ(m.nH2O, 18);
  EXPECT_NEAR(m.weights[kCaCO3], 1.0, 1e-10);
  // Pure CaCO3 in the coordinates (r, s) is r(CaSiO3) = 1, r(CO2) = 1 and s = 1. The reaction then
  // uses up both reactants, and SiO2 comes to 1 - 2 + 1 = 0. Coordinate 18 is s, after the
  // eighteen r.
  for (int c = 0; c < kOlCoordinates; ++c)
    EXPECT_NEAR(m.rsEndmembers[kCaCO3][c], c == 9 || c == 13 || c == 18 ? 1.0 : 0.0, 1e-10) << c;

  // Mode 4 refits ten pairs of water, and nothing else.
  struct Refit {
    int row;
    double mode3, mode4;
  };
  // Rows count the pairs (i, j) with i < j, the first species running slowest. Row 17 is SiO2 with
  // H2O; TiO2 starts at row 19 with Al2O3, so its pair with H2O is 19 + 16 = 35.
  const Refit refits[] = {{17, 30967.3, 27357.0},   {35, 81879.1, 88199.2},   {52, -16098.1, 11768.4},
                          {68, 31405.5, 50105.2},   {97, 28873.6, 30936.5},   {122, 35633.7, 20909.9},
                          {152, 20374.6, 9715.0},   {160, -96937.6, -82460.1}, {167, 10374.2, 1057.2},
                          {173, 43451.3, 44133.3}};
  int differing = 0, nonZero = 0;
  for (int row = 0; row < kOlTableRows; ++row) {
    const ModelParameter& a = zarvoAndCO2ModelParameters[row];
    const ModelParameter& b = zarvoAndCO2_H2OModelParameters[row];
    EXPECT_STREQ(a.label, b.label);
    // Both tables carry enthalpies only, and every activity flag is off. Later tests rest on this,
    // such as the one that expects the parameter derivatives of the potentials to vanish.
    for (const ModelParameter* p : {&a, &b})
      EXPECT_TRUE(p->entropy == 0.0 && p->volume == 0.0 && p->activeH == 0 && p->activeS == 0 && p->activeV == 0)
          << row;
    differing += a.enthalpy != b.enthalpy;
    nonZero += a.enthalpy != 0.0;
    // The species rows follow the pairs and hold zero, so the enthalpy part of the excess comes
    // from the pairs alone.
    if (row >= kOlPairs) EXPECT_EQ(a.enthalpy, 0.0) << row;
  }
  // The count closes the list: ten differences in total and ten listed rows that each differ mean
  // that no other row can have changed.
  EXPECT_EQ(differing, 10);
  EXPECT_EQ(nonZero, 116);
  for (const Refit& f : refits) {
    EXPECT_EQ(zarvoAndCO2ModelParameters[f.row].enthalpy, f.mode3) << f.row;
    EXPECT_EQ(zarvoAndCO2_H2OModelParameters[f.row].enthalpy, f.mode4) << f.row;
  }
  // The labels pin the row layout at a pair with H2O, at the last pair and at the last species,
  // which the bare row numbers above rely on.
  EXPECT_STREQ(zarvoAndCO2ModelParameters[17].label, "W(H2O,SiO2)");
  EXPECT_STREQ(zarvoAndCO2ModelParameters[189].label, "W(CaCO3,H2O)");
  EXPECT_STREQ(zarvoAndCO2ModelParameters[209].label, "CaCO3");
}

// Every pair enthalpy of the calibration with CO2, read from its published
// listing (by the earlier species of each pair; pairs not listed are 0); the
// mode-0 liquid's table holds the same 210 rows, and the calibration with
// CO2 and H2O differs in the ten pairs of water refitted above.
TEST_F(VolatileLiquid, PairEnthalpiesAreThoseOfThePublishedListing) {
  const std::string listing = R"(
- SiO2 with: TiO2 26266.7; Al2O3 -39120.0; Fe2O3 8110.3; MgCr2O4 27886.3; Fe2SiO4 23660.9; MnSi0.5O2 18393.9; Mg2SiO4 3421.0; NiSi0.5O2 25197.4; CoSi0.5O2 14802.8; CaSiO3 -863.7; Na2SiO3 -99039.0; KAlSiO4 -33921.7; Ca3(PO4)2 61891.6; H2O 30967.3; CaCO3 63281.2.
- TiO2 with: Al2O3 -29449.8; Fe2O3 -84756.9; MgCr2O4 -72303.4; Fe2SiO4 5209.1; MnSi0.5O2 -16123.5; Mg2SiO4 -4178.3; NiSi0.5O2 3614.8; CoSi0.5O2 -1640.0; CaSiO3 -35372.5; Na2SiO3 -15415.6; KAlSiO4 -48094.6; Ca3(PO4)2 25938.8; CO2 -19265.7; H2O 81879.1; CaCO3 -79202.7.
- Al2O3 with: Fe2O3 -17089.4; MgCr2O4 -31770.3; Fe2SiO4 -30509.0; MnSi0.5O2 -53874.9; Mg2SiO4 -32880.3; NiSi0.5O2 2985.2; CoSi0.5O2 -2677.4; CaSiO3 -57917.9; Na2SiO3 -130785.0; KAlSiO4 -25859.2; Ca3(PO4)2 52220.8; H2O -16098.1; CaCO3 46716.1.
- Fe2O3 with: MgCr2O4 21605.9; Fe2SiO4 -179064.9; MnSi0.5O2 3907.9; Mg2SiO4 -71518.6; NiSi0.5O2 408.7; CoSi0.5O2 -223.7; CaSiO3 12076.6; Na2SiO3 -149662.2; KAlSiO4 57555.9; Ca3(PO4)2 -4213.9; CO2 -3186.9; H2O 31405.5; CaCO3 65508.7.
- MgCr2O4 with: Fe2SiO4 -82971.8; MnSi0.5O2 182.4; Mg2SiO4 46049.2; NiSi0.5O2 -266.0; CoSi0.5O2 -384.0; CaSiO3 30704.7; Na2SiO3 113646.0; KAlSiO4 75709.1; Ca3(PO4)2 5341.8.
- Fe2SiO4 with: MnSi0.5O2 -6823.9; Mg2SiO4 -37256.7; NiSi0.5O2 -17019.8; CoSi0.5O2 -11746.3; CaSiO3 -12970.8; Na2SiO3 -90533.8; KAlSiO4 23649.4; Ca3(PO4)2 87410.3; CO2 -32464.5; H2O 28873.6; CaCO3 -72996.8.
- MnSi0.5O2 with: Mg2SiO4 -13040.1; NiSi0.5O2 785.8; CoSi0.5O2 -50.6; CaSiO3 2934.6; Na2SiO3 -15780.8; KAlSiO4 23727.4.
- Mg2SiO4 with: NiSi0.5O2 -21175.5; CoSi0.5O2 -14994.9; CaSiO3 -31731.9; Na2SiO3 -41876.9; KAlSiO4 22323.1; Ca3(PO4)2 -23208.8; CO2 -40853.6; H2O 35633.7; CaCO3 -24872.6.
- NiSi0.5O2 with: CoSi0.5O2 258.9; CaSiO3 7027.5; Na2SiO3 -3647.8; KAlSiO4 4261.4.
- CoSi0.5O2 with: CaSiO3 -26685.7; Na2SiO3 531.2; KAlSiO4 265.7.
- CaSiO3 with: Na2SiO3 -13247.1; KAlSiO4 17111.1; Ca3(PO4)2 37070.3; CO2 30012.5; H2O 20374.6; CaCO3 37534.1.
- Na2SiO3 with: KAlSiO4 6522.8; Ca3(PO4)2 15571.9; H2O -96937.6; CaCO3 -311011.3.
- KAlSiO4 with: Ca3(PO4)2 17100.6; H2O 10374.2; CaCO3 -27865.0.
- Ca3(PO4)2 with: CO2 -3472.8; H2O 43451.3; CaCO3 2011.9.
- CO2 with: H2O 23255.4.
- H2O with: CaCO3 7873.0.
)";
  // Maps a name of the listing to its species index by the label in the liquid table. An unknown
  // name fails the test, and the 0 returned only lets the parsing go on.
  auto species = [](const std::string& name) {
    for (int e = 0; e < kOlSpecies; ++e)
      if (name == liquid[e].label) return e;
    ADD_FAILURE() << "no species " << name;
    return 0;
  };
  // Starting from zeros makes the omissions count too: a pair that the listing leaves out is later
  // required to be exactly 0 in the table.
  std::vector<double> listed(kOlPairs, 0.0);
  int entries = 0;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // Skips the empty line that opens the raw string and any other line that is not an entry.
    if (line.rfind("- ", 0) != 0) continue;
    // The marker is seven characters long and the name starts after the dash and blank. In "- CO2
    // with: H2O 23255.4." it is found at 5, so the name is the 3 characters from 2 and the items
    // start at 12.
    const std::size_t with = line.find(" with: ");
    const int i = species(line.substr(2, with - 2));
    std::istringstream items(line.substr(with + 7));
    for (std::string item; std::getline(items, item, ';');) {
      std::istringstream words(item);
      std::string name, value;
      words >> name >> value;
      // The last item of a line carries the full stop that ends the sentence, so "23255.4."
      // becomes "23255.4".
      if (value.back() == '.') value.pop_back();
      listed[static_cast<std::size_t>(pairRowOf(i, species(name)))] = std::stod(value);
      ++entries;
    }
  }
  // Guards the parsing itself. A dropped line or item would leave a zero in listed, and the count
  // shows that directly; it equals the number of nonzero enthalpies in the table.
  EXPECT_EQ(entries, 116);
  const std::set<int> refitted = {17, 35, 52, 68, 97, 122, 152, 160, 167, 173};
  for (int row = 0; row < kOlPairs; ++row) {
    // Exact comparison is meant: table and listing give the same decimal number, which converts to
    // the same double.
    EXPECT_EQ(zarvoAndCO2ModelParameters[row].enthalpy, listed[static_cast<std::size_t>(row)]) << row;
    if (refitted.count(row) == 0)
      EXPECT_EQ(zarvoAndCO2_H2OModelParameters[row].enthalpy, listed[static_cast<std::size_t>(row)]) << row;
  }
  for (int row = 0; row < kOlTableRows; ++row) {
    const ModelParameter &a = originalModelParameters[row], &b = zarvoAndCO2ModelParameters[row];
    EXPECT_STREQ(a.label, b.label) << row;
    EXPECT_EQ(a.enthalpy, b.enthalpy) << row;
    EXPECT_TRUE(a.entropy == 0.0 && a.volume == 0.0 && a.activeH + a.activeS + a.activeV == 0) << row;
  }
}

// The start should lie about halfway along the feasible interval of s, from max(0, sum r - 1) to
// the smaller of CaSiO3 and CO2. For 0.6 and 0.5 that is [0.1, 0.5] with the middle near 0.3.
TEST_F(VolatileLiquid, StartingStatesAreTheQuotedOnes) {
  OrderedLiquid& m = model();
  struct Case {
    const char* name;
    Vec r;
    double expected;
  };
  // The expected values are compared bit for bit, so they also record how far the bisection goes.
  // A change in its steps or bounds shows here even when the new start would be just as usable.
  const std::vector<Case> cases = {
      {"pure SiO2", Vec(kNr, 0.0), 0.0},
      {"bisection up to the CO2 fraction", compositionOf({{"CaSiO3", 0.1}, {"CO2", 0.05}}), 0.024999991059303284},
      {"from the SiO2 bound", compositionOf({{"CaSiO3", 0.6}, {"CO2", 0.5}}), 0.30000001490116124},
      {"no CO2", compositionOf({{"CaSiO3", 0.3}}), 0.0},
  };
  for (const Case& c : cases) {
    const double s = initialGuessOrdering(m, c.r.data());
    EXPECT_EQ(s, c.expected) << c.name;
    EXPECT_EQ(rANDsTOx(m, c.r.data(), s), 1) << c.name;
  }
  // Feasible only within 1e-9 above sum r - 1: the bisection's first trial
  // misses, and the linear programs, built at s = 0, still find the interval.
  const Vec narrow = compositionOf({{"CaSiO3", 0.5}, {"CO2", 0.3}, {"Mg2SiO4", 0.5 - 1e-9}});
  const double s = initialGuessOrdering(m, narrow.data());
  EXPECT_EQ(rANDsTOx(m, narrow.data(), s), 1);
  // The lower bound is sum r - 1 = 0.3 - 1e-9, with 1e-16 allowed for rounding in the sum. The
  // upper bound is the CO2 fraction.
  EXPECT_GE(s, 0.3 - 1e-9 - 1e-16);
  EXPECT_LE(s, 0.3);
  // A feasible start is not enough; the full ordering solution must also succeed from it in this
  // narrow interval.
  EXPECT_FALSE(std::isnan(test::orderingState(narrow, kT, kP)));
  // A bisection probe just below sum r - 1 (at 0.25, with the bound 1e-7
  // above it) is no sign of the upper end: the start lies within the
  // interval [sum r - 1, 0.35], and the public test admits the liquid.
  const Vec carbonated = compositionOf({{"CaSiO3", 0.35}, {"CO2", 0.35}, {"Na2SiO3", 0.5500001}});
  const double inside = initialGuessOrdering(m, carbonated.data());
  EXPECT_EQ(rANDsTOx(m, carbonated.data(), inside), 1);
  EXPECT_GT(inside, 0.2500001);
  EXPECT_LT(inside, 0.35);
  Vec moles(kNlc, 0.0);
  // SiO2 comes out as -0.2500001 mol. The liquid is still possible, because the reaction returns s
  // mol of SiO2 and s may go up to 0.35.
  moles[0] = 1.0 - (0.35 + 0.35 + 0.5500001);
  for (int k = 1; k < kNlc; ++k) moles[static_cast<std::size_t>(k)] = carbonated[static_cast<std::size_t>(k - 1)];
  EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, moles.data()), 1);
  // No state at all: the linear programs say nothing, and the point stays infeasible.
  const Vec bad = compositionOf({{"TiO2", -0.01}, {"CaSiO3", 0.1}, {"CO2", 0.05}});
  // The capture proves that the search fails without printing anything. No s can mend this
  // composition, since the reaction does not touch TiO2, which is negative.
  testing::internal::CaptureStderr();
  const double none = initialGuessOrdering(m, bad.data());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The value returned is no promise of feasibility; rANDsTOx has to be asked, and it returns 0
  // here.
  EXPECT_EQ(rANDsTOx(m, bad.data(), none), 0);
}

TEST_F(VolatileLiquid, BuildersAgreeWithTheClosedForm) {
  for (const FillCase& c : fillCases()) {
    SCOPED_TRACE(c.name);
    const Fills f = fillsAt(c.r, c.s, c.t, c.p);
    const Closed closed = closedForm(c.r, c.s, c.t);
    EXPECT_NEAR(f.g, closed.g, 1e-9 * std::fabs(closed.g));
    EXPECT_NEAR(f.entropy, closed.s, 1e-9 * std::fabs(closed.s));
    EXPECT_NEAR(f.v, closed.v, 1e-9 * std::fabs(closed.v));
    // The parameters enter as H - T S + (P - 1) V: the pair (i, j) through
    // x_i x_j, the species e through x_e.
    const Vec x = speciesOf(c.r, c.s);
    // Recomputes each parameter derivative from the fractions and their slopes alone. G is linear
    // in the parameters, so each derivative is the product or fraction that multiplies the
    // coefficient.
    for (int row = 0; row < kOlTableRows; ++row) {
      double value = 0.0, ds = 0.0, ds2 = 0.0;
      double dr[kNr] = {};
      if (row < kOlPairs) {
        // Finds the pair of a row by looking for the first species whose last pair is not before
        // it. For row 152 the last pair of species 9 is row 144 and that of species 10 is row 153,
        // so i = 10 and j = 11 + 152 - 145 = 18.
        int i = 0;
        while (pairRowOf(i, kOlSpecies - 1) < row) ++i;
        const int j = i + 1 + row - pairRowOf(i, i + 1);
        value = x[i] * x[j];
        ds = dxds(i) * x[j] + x[i] * dxds(j);
        // The fractions are linear in s, so only the cross term remains. CaSiO3 with CO2 gives 2 *
        // (-1) * (-1) = 2, and SiO2 with CaSiO3 gives -2. For a species row the value stays 0.
        ds2 = 2.0 * dxds(i) * dxds(j);
        for (int k = 0; k < kNr; ++k) dr[k] = dxdr(i, k) * x[j] + x[i] * dxdr(j, k);
      } else {
        const int e = row - kOlPairs;
        value = x[e];
        ds = dxds(e);
        for (int k = 0; k < kNr; ++k) dr[k] = dxdr(e, k);
      }
      // The parameters form three blocks of kOlTableRows each, enthalpies, entropies and volumes,
      // and these are the factors with which they enter G.
      const double blocks[3] = {1.0, -c.t, c.p - 1.0};
      for (int b = 0; b < 3; ++b) {
        const int q = b * kOlTableRows + row;
        EXPECT_NEAR(f.gw[q], blocks[b] * value, 1e-9 * std::fabs(blocks[b])) << "dG/dw " << q;
        EXPECT_NEAR(f.gsw[q], blocks[b] * ds, 1e-9 * std::fabs(blocks[b])) << "d2G/dsdw " << q;
        EXPECT_NEAR(f.gssw[q], blocks[b] * ds2, 1e-9 * std::fabs(blocks[b])) << "d3G/ds2dw " << q;
        // Only the entropy block depends on T, through -T, so its derivative with respect to T is
        // minus the bare product and the other two blocks give zero.
        EXPECT_NEAR(f.gTw[q], b == 1 ? -value : 0.0, 1e-9) << "d2G/dTdw " << q;
        EXPECT_NEAR(f.gsTw[q], b == 1 ? -ds : 0.0, 1e-9) << "d3G/dsdTdw " << q;
        for (int k = 0; k < kNr; ++k)
          EXPECT_NEAR(f.grw[static_cast<std::size_t>(k) * kOlParameters + q], blocks[b] * dr[k],
                      1e-9 * std::fabs(blocks[b]))
              << "d2G/drdw " << k << " " << q;
      }
    }
  }
}

TEST_F(VolatileLiquid, BuildersAgreeWithFiniteDifferencesOfEachOther) {
  for (const FillCase& c : fillCases()) {
    SCOPED_TRACE(c.name);
    const Fills f = fillsAt(c.r, c.s, c.t, c.p);
    // The step in s is relative to s, so the outermost points move by 2e-5 of it and stay
    // feasible. T and P take fixed steps of 0.05 K and 1 bar.
    const FillStencil ns = fillStencil([&](double h) { return fillsAt(c.r, c.s + h, c.t, c.p); }, 1e-5 * c.s);
    const FillStencil nt = fillStencil([&](double h) { return fillsAt(c.r, c.s, c.t + h, c.p); }, 0.05);
    const FillStencil np = fillStencil([&](double h) { return fillsAt(c.r, c.s, c.t, c.p + h); }, 1.0);
    EXPECT_TRUE(near(f.gs, ns.d([](const Fills& q) { return q.g; }), 1e3)) << "G_s";
    EXPECT_TRUE(near(f.gss, ns.d([](const Fills& q) { return q.gs; }), 1e4)) << "G_ss";
    EXPECT_TRUE(near(f.gsss, ns.d([](const Fills& q) { return q.gss; }), 1e6)) << "G_sss";
    EXPECT_TRUE(near(-f.entropy, nt.d([](const Fills& q) { return q.g; }), 1.0)) << "G_T";
    EXPECT_TRUE(near(f.gsT, nt.d([](const Fills& q) { return q.gs; }), 1.0)) << "G_sT";
    // The mixed derivative is reached by two routes, from dG/ds along T and from -S along s. An
    // error in one builder cannot hide behind the same error in the other.
    EXPECT_TRUE(near(f.gsT, -ns.d([](const Fills& q) { return q.entropy; }), 1.0)) << "S_s";
    EXPECT_TRUE(near(f.gssT, nt.d([](const Fills& q) { return q.gss; }), 10.0)) << "G_ssT";
    EXPECT_TRUE(near(f.v, np.d([](const Fills& q) { return q.g; }), 1.0)) << "G_P";
    EXPECT_TRUE(near(f.gsP, np.d([](const Fills& q) { return q.gs; }), 1.0)) << "G_sP";
    for (int k = 0; k < kNr; ++k) {
      const std::string at = "r" + std::to_string(k + 1);
      EXPECT_TRUE(near(f.grs[k], ns.d([k](const Fills& q) { return q.gr[k]; }), 1e4)) << "G_rs " << at;
      EXPECT_TRUE(near(f.grss[k], ns.d([k](const Fills& q) { return q.grs[k]; }), 1e5)) << "G_rss " << at;
      EXPECT_TRUE(near(f.grT[k], nt.d([k](const Fills& q) { return q.gr[k]; }), 1.0)) << "G_rT " << at;
      EXPECT_TRUE(near(f.grsT[k], nt.d([k](const Fills& q) { return q.grs[k]; }), 1.0)) << "G_rsT " << at;
      // The allowance is far smaller than for the other derivatives, so that a wrong pressure term
      // in this small quantity is not lost in the tolerance.
      EXPECT_TRUE(near(f.grsP[k], np.d([k](const Fills& q) { return q.grs[k]; }), 1e-3)) << "G_rsP " << at;
      if (c.r[k] == 0.0) continue;  // an absent component cannot be taken away
      const FillStencil nr = fillStencil(
          [&](double h) {
            // Only r[k] moves while s stays fixed; SiO2 takes up the change as the dependent
            // species. These are partial derivatives at constant s, not along the ordering
            // equilibrium.
            Vec shifted = c.r;
            shifted[k] += h;
            return fillsAt(shifted, c.s, c.t, c.p);
          },
          1e-5 * c.r[k]);
      EXPECT_TRUE(near(f.gr[k], nr.d([](const Fills& q) { return q.g; }), 1e3)) << "G_r " << at;
      // G_rs is checked a second time, now from dG/ds along r, after the check from dG/dr along s
      // above.
      EXPECT_TRUE(near(f.grs[k], nr.d([](const Fills& q) { return q.gs; }), 1e4)) << "G_sr " << at;
      for (int l = 0; l < kNr; ++l) {
        const std::string pair = at + " r" + std::to_string(l + 1);
        EXPECT_TRUE(near(f.grr[k][l], nr.d([l](const Fills& q) { return q.gr[l]; }), 1e5)) << "G_rr " << pair;
        EXPECT_TRUE(near(f.grrs[k][l], nr.d([l](const Fills& q) { return q.grs[l]; }), 1e6)) << "G_rrs " << pair;
        // The temperature stencil is used inside the loop over r, so this derivative too is left
        // unchecked for an absent k. An absent l still takes part as a column.
        EXPECT_TRUE(near(f.grrT[k][l], nt.d([k, l](const Fills& q) { return q.grr.ptr[k][l]; }), 10.0))
            << "G_rrT " << pair;
        for (int n = 0; n < kNr; ++n)
          EXPECT_TRUE(near(f.grrr.planePtr[k][l][n], nr.d([l, n](const Fills& q) { return q.grr.ptr[l][n]; }), 1e6))
              << "G_rrr " << pair << " r" << n + 1;
      }
    }
  }
}

// Both calibrations in one process: without water they are one liquid; with
// water the ten refitted pairs part them.
TEST_F(VolatileLiquid, ModesThreeAndFourAgreeWithoutWater) {
  // The results of one calibration, copied out so that the two can be compared after both have
  // run.
  struct Out {
    double g = 0, s = 0, cp = 0, v = 0;
    Vec dgdr = Vec(kNr), mu = Vec(kNlc);
    Rows d2gdr2{kNr, kNr};
  };
  // Takes the model as an argument instead of using the one in force, which is what lets both
  // calibrations be evaluated in one process.
  auto evaluate = [](OrderedLiquid& m, const Vec& r) {
    Out o;
    orderedGmixLiq(m, 7, kT, kP, r.data(), &o.g, o.dgdr.data(), o.d2gdr2.p(), nullptr);
    orderedSmixLiq(m, 1, kT, kP, r.data(), &o.s, nullptr, nullptr, nullptr);
    orderedCpmixLiq(m, 1, kT, kP, r.data(), &o.cp, nullptr, nullptr);
    orderedVmixLiq(m, 1, kT, kP, r.data(), &o.v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
    orderedActLiq(m, 2, kT, kP, r.data(), nullptr, o.mu.data(), nullptr, nullptr);
    return o;
  };
  Vec dry = test::interiorComposition();
  dry[kH2O - 1] = 0.0;
  Vec wet = dry;
  wet[kH2O - 1] = 0.08;
  OrderedLiquid &three = zarvoAndCO2LiquidModel(), &four = zarvoAndCO2_H2OLiquidModel();
  const Out a = evaluate(three, dry), b = evaluate(four, dry);
  // Derivatives are measured against the size of G too, because single entries may be close to
  // zero.
  const double scale = std::fabs(a.g);
  EXPECT_NEAR(a.g, b.g, 1e-9 * scale);
  EXPECT_NEAR(a.s, b.s, 1e-9 * std::fabs(a.s));
  EXPECT_NEAR(a.cp, b.cp, 1e-9 * std::fabs(a.cp));
  EXPECT_NEAR(a.v, b.v, 1e-9 * std::fabs(a.v));
  // What concerns water itself still differs: the pairs with H2O act on it
  // at infinite dilution.
  const int water = kH2O - 1;
  // Water is the last of the r, so stopping before it leaves out exactly the row and column in
  // which the calibrations may differ.
  for (int k = 0; k < water; ++k) {
    EXPECT_NEAR(a.dgdr[k], b.dgdr[k], 1e-9 * scale) << k;
    for (int l = 0; l < water; ++l) EXPECT_NEAR(a.d2gdr2[k][l], b.d2gdr2[k][l], 1e-8 * scale) << k << " " << l;
  }
  for (int j = 0; j < kH2O; ++j) EXPECT_NEAR(a.mu[j], b.mu[j], 1e-9 * scale) << j;
  // The regular-solution excess of water at infinite dilution moves by
  // sum_i dW_i x_i; in the wet liquid, at the same s, G moves by
  // sum_i dW_i x_i x_w.
  auto stateOf = [](OrderedLiquid& m, const Vec& r) {
    double s = 0.0;
    OrderOutputs out;
    out.s = &s;
    order(m, ORDER_S, kT, kP, r.data(), out);
    return s;
  };
  auto shift = [&](const Vec& r) {
    const Vec x = speciesOf(r, stateOf(three, r));
    double sum = 0.0;
    for (int i = 0; i < kOlSpecies; ++i) {
      if (i == kH2O) continue;
      // pairRowOf is called with the earlier species first, so the order depends on which side of
      // H2O the species stands. Only CaCO3 comes after it.
      const int row = i < kH2O ? pairRowOf(i, kH2O) : pairRowOf(kH2O, i);
      // The enthalpy difference is the whole difference, as entropies and volumes are zero in both
      // tables. Pairs that were not refitted add nothing.
      sum += (zarvoAndCO2_H2OModelParameters[row].enthalpy - zarvoAndCO2ModelParameters[row].enthalpy) * x[i];
    }
    return sum;
  };
  EXPECT_NEAR(b.mu[kH2O] - a.mu[kH2O], shift(dry), 1e-9 * scale);
  // The same shift appears in dG/dr because the extra energy is x_w times the sum. At x_w = 0 only
  // the derivative of x_w itself is left, and its slope is 1.
  EXPECT_NEAR(b.dgdr[water] - a.dgdr[water], shift(dry), 1e-9 * scale);
  const double s = stateOf(three, wet);
  // Called for its effect on the second model, not for its result: G is compared at one common s,
  // that of the first calibration.
  stateOf(four, wet);
  // The product is 1 only if both models accept the state. Both calls are also needed to load the
  // species that fillG works from.
  ASSERT_EQ(rANDsTOx(three, wet.data(), s) * rANDsTOx(four, wet.data(), s), 1);
  const double moved = fillG(four, wet.data(), s, kT) - fillG(three, wet.data(), s, kT);
  EXPECT_NEAR(moved, shift(wet) * wet[water], 1e-9 * scale);
  // Makes sure that the comparison above is not met trivially by a shift of zero.
  EXPECT_GT(std::fabs(moved), 1.0);
}

TEST_F(VolatileLiquid, ActivityMasksOfNoUseWriteZerosOrNothing) {
  const Vec r = test::interiorComposition();
  const double s = test::orderingState(r, kT, kP);
  // An empty mask with no activities, and bits above 256: nothing.
  actLiq(0, kT, kP, r.data(), nullptr, nullptr, nullptr, nullptr);
  // The value 7 marks untouched memory: whatever still holds it afterwards was not written.
  Vec a(kNlc, 7.0), mu(kNlc, 7.0);
  Rows dmudw{kNlc, kOlParameters, 7.0};
  actLiq(512 | 1024, kT, kP, r.data(), a.data(), mu.data(), nullptr, dmudw.p());
  EXPECT_EQ(a, Vec(kNlc, 7.0));
  EXPECT_EQ(mu, Vec(kNlc, 7.0));
  // The parameter derivatives of the potentials vanish with the stored table.
  for (int mask : {8, 64, 256}) {
    // A fresh matrix for each mask, so that zeros written under one mask cannot pass for those of
    // the next. Under mask 64 the row of H2O is left as it was.
    Rows d{kNlc, kOlParameters, 7.0};
    actLiq(mask, kT, kP, r.data(), nullptr, nullptr, nullptr, d.p());
    for (int j = 0; j < kNlc; ++j)
      EXPECT_EQ(Vec(d[j], d[j] + kOlParameters), Vec(kOlParameters, mask == 64 && j == kH2O ? 7.0 : 0.0))
          << mask << " row " << j;
  }
  // dG/dw of mixing: x_i x_j for a pair, the ordering's own shift for the
  // species rows (the mechanical mixture taken off), rounding cut to 0.
  Vec dgdw(kOlParameters, 7.0);
  // With mask 16 the derivatives of G with respect to the parameters come back through the
  // argument that otherwise takes the potentials.
  actLiq(16, kT, kP, r.data(), nullptr, dgdw.data(), nullptr, nullptr);
  const Vec x = speciesOf(r, s);
  EXPECT_NEAR(dgdw[pairRowOf(0, 18)], x[0] * x[18], 1e-12);
  EXPECT_NEAR(dgdw[kOlTableRows + pairRowOf(10, 19)], -kT * x[10] * x[19], 1e-9);
  // With the mechanical mixture removed, a species row holds x_e minus the fraction before
  // reaction. For SiO2 this is (1 - sum r + s) - (1 - sum r) = s, and for CaSiO3 it is (r - s) - r
  // = -s.
  EXPECT_NEAR(dgdw[kOlPairs + 0], s, 1e-12);
  EXPECT_NEAR(dgdw[kOlPairs + kCaSiO3], -s, 1e-12);
  EXPECT_NEAR(dgdw[kOlPairs + kCO2], -s, 1e-12);
  EXPECT_NEAR(dgdw[kOlPairs + kCaCO3], s, 1e-12);
  // Fe2SiO4 takes no part in the reaction, so its difference is only rounding and must come out as
  // an exact zero.
  EXPECT_EQ(dgdw[kOlPairs + 5], 0.0);
  EXPECT_NEAR(dgdw[2 * kOlTableRows + kOlPairs + kCaCO3], (kP - 1.0) * s, 1e-9);
  for (double v : dgdw) EXPECT_TRUE(v == 0.0 || std::fabs(v) >= 10.0 * DBL_EPSILON);
}

TEST_F(VolatileLiquid, ChecksAndMessagesNameTheCalibration) {
  const std::string suffix = model().calibration.suffix;
  const Vec r = test::interiorComposition();
  // Each check counts: one that passes does not undo one that failed.
  struct Case {
    int mask, na;
    int expected;
    const char* output;
  };
  // Bit 1 compares the number of components, and 18 is wrong where 19 are expected. With mask 256
  // the same 18 passes, because that check was not asked for.
  for (const Case& c : {Case{1 | 128, 18, 0, "<<liquid>> Wrong number of components!\n"},
                        Case{1 | 16, 18, 0, "<<liquid>> Wrong number of components!\n"}, Case{128, 19, 1, ""},
                        Case{256, 18, 1, ""}, Case{16 | 64, 19, 1, ""}}) {
    int result = -1;
    const std::string said =
        test::stdoutOf([&] { result = testLiq(c.mask, kT, kP, c.na, 18, nullptr, nullptr, r.data(), nullptr); });
    EXPECT_EQ(result, c.expected) << c.mask;
    EXPECT_EQ(said, c.output) << c.mask;
  }
  // The counter shows that testing moles with mask 32 decides feasibility without solving for the
  // ordering state. Empty moles are refused and the basalt is accepted.
  const long solves = model().solves;
  EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, Vec(kNlc, 0.0).data()), 0);
  EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, test::basaltMoles().data()), 1);
  EXPECT_EQ(model().solves, solves);

  // Without FeO among the oxides nothing about iron can be done.
  const int feo = test::oxideRow("FeO");
  const int role = bulkSystem[feo].redoxRole;
  // bulkSystem is shared by the whole process, so the role of FeO is put back before any
  // expectation is evaluated, and later tests see the table unchanged.
  bulkSystem[feo].redoxRole = 0;
  Vec ox(kOxideCount, 0.1), m = test::basaltMoles();
  double logfO2 = -8.0, mu = 7.0;
  const std::string said = test::stdoutOf([&] {
    conLiq(65, 1, kT, kP, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
    muO2Liq(1, kT, kP, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
  });
  bulkSystem[feo].redoxRole = role;
  EXPECT_EQ(said, "Fatal error in conLiq" + suffix + " (LIQUID)\nThe oxides FeO and Fe2O3 cannot be identified.\n" +
                      "Fatal error in muO2Liq" + suffix + " (LIQUID)\nThe oxides FeO and Fe2O3 cannot be identified.\n");
  // Both functions return before writing: the oxides keep 0.1 and the potential keeps its marker
  // value.
  EXPECT_EQ(ox, Vec(kOxideCount, 0.1));
  EXPECT_EQ(mu, 7.0);
}

// The ferric-ferrous relation on both sides of 50 kbar, and mu O2 as the
// fO2 that conLiq gives the liquid's own iron.
TEST_F(VolatileLiquid, FerricFerrousRelationAcrossFiftyKilobars) {
  const Vec m = test::basaltMoles();
  Vec ox(kOxideCount, 0.0);
  // Turns moles of species into moles of oxides through the stoichiometry of each species, the
  // form that conLiq takes.
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  const int feo = test::oxideRow("FeO"), fe2o3 = test::oxideRow("Fe2O3");
  // One Fe2O3 holds two iron atoms, so this sum must survive any change of oxidation state.
  const double iron = ox[feo] + 2.0 * ox[fe2o3];
  // The pressures include 49999 and 50000 to test right at the change of formula as well as well
  // away from it.
  for (double p : {1.0, 30000.0, 49999.0, 50000.0, 60000.0, 80000.0}) {
    Vec split = ox;
    double logfO2 = -7.5, back = 0.0;
    // Splits the iron for a given log fO2. The next call of conLiq goes the other way, from the
    // split oxides to log fO2, and must return the -7.5 that was put in.
    conLiq(65, 1, kT, p, split.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
    EXPECT_NEAR(split[feo] + 2.0 * split[fe2o3], iron, 1e-15) << p;
    conLiq(1, 64, kT, p, split.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &back);
    EXPECT_NEAR(back, -7.5, 1e-12) << p;
    double fo2 = 0.0, mu = 0.0;
    // Now the oxides are the liquid's own, before any split, so the result can be compared with
    // muO2Liq, which starts from the moles of the same liquid.
    conLiq(1, 64, kT, p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &fo2);
    muO2Liq(1, kT, p, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The potential is R T ln fO2; kLn10 turns the decimal logarithm from conLiq into a natural
    // one.
    EXPECT_NEAR(mu, R * kT * kLn10 * fo2, 1e-9 * std::fabs(mu)) << p;
  }
  // Above 50 kbar the pressure terms are frozen and one term grows linearly.
  const double a = 0.451306678226833;
  // From 50000 to 60000 bar only the linear term changes, by -0.4513 * 608.966 / 1473.15, or about
  // -0.187.
  EXPECT_NEAR(ferricFerrousTerms(kT, 60000.0, true).q - ferricFerrousTerms(kT, 50000.0, true).q, -a * 608.966 / kT,
              1e-12);
  // The neighbouring double just below 50000 lies on the other side of the switch, so agreement
  // here means that the two forms join without a jump.
  EXPECT_NEAR(ferricFerrousTerms(kT, 50000.0, true).q, ferricFerrousTerms(kT, std::nextafter(50000.0, 0.0), true).q,
              1e-10);
}

}  // namespace
}  // namespace orv
