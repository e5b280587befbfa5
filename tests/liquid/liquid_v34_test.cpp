// Regular-solution liquid: pair table and parameter access, composition
// conversions with the ferric/ferrous equilibrium, checks and display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/liquid_v34.h"
#include "support/finite_difference.h"
#include "tests/liquid/liquid_fixture.h"

namespace orv {
namespace {

using test::agrees;
using test::countOf;
using test::Cube;
using test::kNlc;
using test::kNr;
using test::Rows;
using test::stdoutOf;

// The tests work on state that outlives a single call: the pair parameters, bulkSystem and
// liqERRstate. A test that alters a table puts the value back at its end, and liqERRstate is
// cleared just before a call whose error state is checked. The current mode decides which
// parameter values and which write behaviour are expected.
class LiquidV34 : public test::LiquidTest {};

TEST_F(LiquidV34, PairTableIsTheUpperTriangleRowByRow) {
  int expected = 0;
  for (int i = 0; i < kNlc; ++i) {
    // The diagonal holds 32767 as a marker, since a component paired with itself has no slot in
    // the triangle.
    EXPECT_EQ(Index[i][i], 32767);
    for (int j = i + 1; j < kNlc; ++j) {
      // For i < j the slot is 18i - i(i-1)/2 + (j-i-1). Row 0 takes slots 0 to 17, row 1 starts at
      // 18, and row 17 has the single slot 170, so the count ends at 171. Parameter storage relies
      // on this order, and both index orders must lead to the same slot.
      EXPECT_EQ(Index[i][j], expected) << i << "," << j;
      EXPECT_EQ(Index[j][i], expected);
      ++expected;
    }
  }
  EXPECT_EQ(expected, kLiqV34Pairs);
  EXPECT_EQ(Index[0][18], 17);
  EXPECT_EQ(Index[1][2], 18);
  EXPECT_EQ(Index[17][18], 170);
}

TEST_F(LiquidV34, QuotedInteractionEnthalpiesThroughTheAccessor) {
  struct Quoted {
    int mode, i, j;
    double h;
  };
  const Quoted quoted[] = {{1, 0, 1, 26266.7},  {1, 0, 18, 30967.3},   {1, 11, 18, -96937.6},
                           {2, 0, 1, 15094.7},  {2, 0, 2, -296975.2}};
  for (const Quoted& q : quoted) {
    // Rows for the other mode are skipped, so a run checks three pairs in mode 1 and two in mode
    // 2. Pair (0, 1) is quoted for both, with different values, which shows that the accessor
    // follows the mode.
    if (q.mode != mode) continue;
    EXPECT_EQ(outputParamLiq(0, q.i, q.j), q.h);
    EXPECT_EQ(outputParamLiq(0, q.j, q.i), q.h);
    EXPECT_EQ(outputParamLiq(1, q.i, q.j), 0.0);
    EXPECT_EQ(outputParamLiq(2, q.i, q.j), 0.0);
  }
}

TEST_F(LiquidV34, ParameterAccessRefusesBadKindsAndPairs) {
  // The rows cover a kind above and below the range 0 to 2, a diagonal pair, a negative index, and
  // indices at or far beyond 19 in either position. A diagonal pair has to be caught before its
  // 32767 marker is used as a table offset.
  const int bad[][3] = {{3, 0, 1}, {-1, 0, 1}, {0, 0, 0}, {0, -1, 3}, {0, 3, 19}, {1, 19, 0}, {2, 1000000, 2}};
  const double before = outputParamLiq(0, 0, 1);
  for (const auto& b : bad) {
    // A refused read returns NaN, because 0.0 is a legitimate parameter value and could not signal
    // failure. A refused write reports 0 instead.
    EXPECT_TRUE(std::isnan(outputParamLiq(b[0], b[1], b[2]))) << b[0] << " " << b[1] << " " << b[2];
    EXPECT_EQ(changeParamLiq(b[0], b[1], b[2], 123.0), 0) << b[0] << " " << b[1] << " " << b[2];
  }
  EXPECT_EQ(outputParamLiq(0, 0, 1), before);
}

TEST_F(LiquidV34, ChangedParameterIsReadBackAndUsedOnlyInMode1) {
  const double h = outputParamLiq(0, 2, 5);
  const double s = outputParamLiq(1, 2, 5);
  std::vector<double> r = test::interiorR();
  double g0 = 0.0, d0[kNr], d1[kNr];
  gmixLiq_v34(1 | 2, 1500.0, 1000.0, r.data(), &g0, d0, nullptr, nullptr);

  // The pair is written as (5, 2) and read back as (2, 5), so both orders have to reach one slot.
  // The expected changes below use 7.5 alone, not 7.5 minus s, so they hold only if the stored
  // entropy was 0 beforehand.
  const int stored = changeParamLiq(1, 5, 2, 7.5);
  double g1 = 0.0;
  gmixLiq_v34(1 | 2, 1500.0, 1000.0, r.data(), &g1, d1, nullptr, nullptr);
  if (mode == CALC_MODE_ZARVO) {
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(outputParamLiq(1, 2, 5), 7.5);
    EXPECT_EQ(outputParamLiq(0, 2, 5), h);
    // The entropy part enters as -T S x_2 x_5, and so does its gradient.
    EXPECT_NEAR(g1 - g0, -1500.0 * 7.5 * r[1] * r[4], 1e-9);
    for (int k = 0; k < kNr; ++k) {
      // r[k] is the fraction of component k+1, so components 2 and 5 are r[1] and r[4]. The
      // dependent component 0 is not in this pair, hence just these two gradient entries move,
      // each by -T S times the other fraction.
      const double change = k == 1 ? -1500.0 * 7.5 * r[4] : k == 4 ? -1500.0 * 7.5 * r[1] : 0.0;
      EXPECT_NEAR(d1[k] - d0[k], change, 1e-8) << k;
    }
    // The parameter table outlives the test, so the old entropy goes back for whatever runs next.
    EXPECT_EQ(changeParamLiq(1, 2, 5, s), 1);
  } else {
    // Mode 2's table is fixed: a change would be neither used nor read back.
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(outputParamLiq(1, 2, 5), s);
    EXPECT_EQ(g1, g0);
  }
}

// ---------------------------------------------------------------------------
// Conversions

std::vector<double> basaltOxides() {
  // Turns the component moles into oxide moles: each oxide row sums the moles of a component times
  // that component's stoichiometry for the oxide.
  const std::vector<double> m = test::basaltMoles();
  std::vector<double> ox(kOxideCount, 0.0);
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  return ox;
}

TEST_F(LiquidV34, RedoxResplitRoundTripsAndKeepsIron) {
  const int feo = test::oxideRow("FeO");
  const int fe2o3 = test::oxideRow("Fe2O3");
  struct Case {
    double t, p, logfO2;
  };
  const Case cases[] = {{1473.15, 1.0, -8.5}, {1673.15, 5000.0, -6.0}, {1273.15, 1.0, -14.0},
                        {1873.15, 60000.0, -3.0}, {1573.15, 20000.0, 0.5}};
  for (const Case& c : cases) {
    std::vector<double> ox = basaltOxides();
    const std::vector<double> before = ox;
    double logfO2 = c.logfO2;
    // Masks 65 and 1 take oxides plus log fO2 and rewrite the oxides in place, which is why a copy
    // is kept for comparison. The reverse call with masks 1 and 64 reads the new split and returns
    // log fO2.
    conLiq_v34(65, 1, c.t, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
    // One Fe2O3 carries two iron atoms, so FeO + 2 Fe2O3 is the conserved quantity. The plain sum
    // of the two oxides changes as iron moves between them.
    EXPECT_NEAR(ox[feo] + 2 * ox[fe2o3], before[feo] + 2 * before[fe2o3], 1e-15);
    EXPECT_GT(ox[fe2o3], 0.0);
    for (int i = 0; i < kOxideCount; ++i)
      if (i != feo && i != fe2o3) EXPECT_EQ(ox[i], before[i]);
    double back = 0.0;
    // Cleared first so that the check below sees an error raised by this call and not one left by
    // an earlier call.
    liqERRstate = 0;
    conLiq_v34(1, 64, c.t, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &back);
    EXPECT_NEAR(back, c.logfO2, 1e-10) << c.t << " " << c.p;
    EXPECT_EQ(liqERRstate, 0);
  }
  // More oxidising conditions give more ferric iron.
  std::vector<double> a = basaltOxides(), b = basaltOxides();
  double low = -10.0, high = -5.0;
  conLiq_v34(65, 1, 1473.15, 1.0, a.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &low);
  conLiq_v34(65, 1, 1473.15, 1.0, b.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &high);
  EXPECT_LT(a[fe2o3], b[fe2o3]);
}

TEST_F(LiquidV34, ResplitOfAnIronFreeOrOverOxidisedLiquid) {
  std::vector<double> ox(kOxideCount, 0.0);
  ox[0] = 0.8;
  ox[test::oxideRow("MgO")] = 0.2;
  const std::vector<double> before = ox;
  double logfO2 = -8.0;
  conLiq_v34(65, 1, 1473.15, 1.0, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
  // With no iron to divide, the oxides must come back bit for bit, so the comparison is exact.
  EXPECT_EQ(ox, before);

  // An absurd fO2 leaves all iron ferric rather than producing NaN.
  std::vector<double> fe = basaltOxides();
  // The value is a base-10 logarithm, and 10 to the power 1.0e6 is far beyond a double. A ratio
  // formed from it directly would become infinity over infinity, so the split needs to take the
  // limit instead.
  double huge = 1.0e6;
  conLiq_v34(65, 1, 1473.15, 1.0, fe.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &huge);
  EXPECT_TRUE(std::isfinite(fe[test::oxideRow("Fe2O3")]));
  EXPECT_NEAR(fe[test::oxideRow("FeO")], 0.0, 1e-15);
}

TEST_F(LiquidV34, FugacityOfALiquidWithOneValenceIsUndefined) {
  for (const char* missing : {"Fe2O3", "FeO"}) {
    std::vector<double> ox = basaltOxides();
    ox[test::oxideRow(missing)] = 0.0;
    // The 99.0 shows that the call really writes its output. With one valence absent the
    // ferric/ferrous ratio is zero or infinite and has no usable logarithm, so the result is 0.0.
    // As 0.0 is also a possible log fO2, callers must look at liqERRstate to tell the two apart;
    // nothing is printed.
    double logfO2 = 99.0;
    liqERRstate = 0;
    const std::string out = stdoutOf(
        [&] { conLiq_v34(1, 64, 1473.15, 1.0, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2); });
    EXPECT_EQ(logfO2, 0.0);
    EXPECT_EQ(liqERRstate, LIQ_ERR_REDOX_UNDEFINED);
    EXPECT_EQ(out, "");
  }
}

TEST_F(LiquidV34, MissingRedoxRowsAreReportedAndNothingChanges) {
  const int feo = test::oxideRow("FeO");
  // The iron oxides are found through redoxRole, not by their names, so clearing the role hides
  // FeO although its row is still there.
  bulkSystem[feo].redoxRole = 0;
  std::vector<double> ox = basaltOxides();
  const std::vector<double> before = ox;
  double logfO2 = -8.0;
  const std::string out = stdoutOf(
      [&] { conLiq_v34(65, 1, 1473.15, 1.0, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2); });
  std::vector<double> m = test::basaltMoles();
  // A value the call would hardly produce, so that finding 7.0 afterwards means the output was
  // left alone.
  double mu = 7.0;
  const std::string outMu = stdoutOf([&] {
    muO2Liq_v34(1, 1473.15, 1.0, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
  });
  // The role is set again before any expectation runs, since bulkSystem is shared with the other
  // tests.
  bulkSystem[feo].redoxRole = 1;
  EXPECT_EQ(out, "Fatal error in conLiq_v34 (LIQUID_V34)\nThe oxides FeO and Fe2O3 cannot be identified.\n");
  EXPECT_EQ(ox, before);
  EXPECT_EQ(logfO2, -8.0);
  EXPECT_EQ(outMu, "Fatal error in muO2Liq_v34 (LIQUID)\nThe oxides FeO and Fe2O3 cannot be identified.\n");
  EXPECT_EQ(mu, 7.0);
}

TEST_F(LiquidV34, IllegalMaskPairs) {
  std::vector<double> m = test::basaltMoles();
  std::vector<double> r(kNr, -1.0), x(kNlc, -1.0), ox = basaltOxides();
  struct Case {
    int inp, out;
    const char* message;
  };
  // The messages print the masks in octal: 65 appears as 101, 136 as 210 and 264 as 410. In the
  // rows with input 4, the output mask includes the legal bit 8 together with an illegal one, and
  // x still has to stay untouched, so one bad bit cancels the whole request for that input.
  const Case cases[] = {
      {2, 1, "Illegal call to conLiq_v34 with inpMask = 2 and outMask = 1\n"},
      {4, 136, "Illegal call to conLiq_v34 with inpMask = 4 and outMask = 210\n"},
      {4, 264, "Illegal call to conLiq_v34 with inpMask = 4 and outMask = 410\n"},
      {1, 4, "Illegal call to conLiq_v34 with inpMask = 1 and outMask = 4\n"},
      {65, 8, "Illegal call to conLiq_v34 with inpMask = 101 and outMask = 10\n"},
      {8, 8, "Illegal call to conLiq_v34 with inpMask = 10 and outMask = 10\n"},
  };
  for (const Case& c : cases) {
    const std::vector<double> oxBefore = ox;
    const std::string out = stdoutOf(
        [&] { conLiq_v34(c.inp, c.out, 1473.15, 1.0, ox.data(), m.data(), r.data(), x.data(), nullptr, nullptr, nullptr); });
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(ox, oxBefore);
    EXPECT_EQ(r, std::vector<double>(kNr, -1.0));
    EXPECT_EQ(x, std::vector<double>(kNlc, -1.0));
  }
  // inpMask 2 with an extra output bit still serves the legal ones.
  const std::string out = stdoutOf(
      [&] { conLiq_v34(2, 5, 1473.15, 1.0, ox.data(), m.data(), r.data(), nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(out, "Illegal call to conLiq_v34 with inpMask = 2 and outMask = 5\n");
  double n = 0.0;
  for (double v : m) n += v;
  EXPECT_DOUBLE_EQ(r[0], m[1] / n);
}

TEST_F(LiquidV34, MolesToIndependentVariablesAndTheirDerivatives) {
  std::vector<double> m = test::basaltMoles();
  // The extra 0.01 also keeps the moles positive when the central differences below subtract their
  // step.
  for (double& v : m) v += 0.01;  // every component present
  std::vector<double> r(kNr), x(kNlc);
  Rows dm(kNr, kNlc);
  Cube d2m(kNr, kNlc, kNlc);
  const std::string out = stdoutOf(
      [&] { conLiq_v34(2, 4 | 8 | 16 | 32, 1473.15, 1.0, nullptr, m.data(), r.data(), x.data(), dm.p(), d2m.p(), nullptr); });
  EXPECT_EQ(out, "");
  double n = 0.0, sumX = 0.0;
  for (double v : m) n += v;
  for (double v : x) sumX += v;
  EXPECT_NEAR(sumX, 1.0, 1e-15);
  // Component 0 is the dependent one, so r is x shifted down by one place and x[0] is recovered as
  // one minus the sum of r.
  for (int k = 0; k < kNr; ++k) EXPECT_DOUBLE_EQ(r[k], x[k + 1]);

  // r -> x gives back the mole fractions.
  std::vector<double> x2(kNlc);
  conLiq_v34(4, 8, 1473.15, 1.0, nullptr, nullptr, r.data(), x2.data(), nullptr, nullptr, nullptr);
  for (int i = 0; i < kNlc; ++i) EXPECT_NEAR(x2[i], x[i], 1e-15);

  auto rOf = [&](const std::vector<double>& mm, int k) {
    std::vector<double> rr(kNr);
    // Temperature and pressure are passed as zero because the step from moles to fractions does
    // not depend on them.
    conLiq_v34(2, 4, 0, 0, nullptr, mm.data(), rr.data(), nullptr, nullptr, nullptr, nullptr);
    return rr[k];
  };
  // Returns an analytic first derivative, so that second derivatives are checked by differencing
  // it once; differencing r twice would lose far more digits.
  auto drOf = [&](const std::vector<double>& mm, int k, int i) {
    Rows d(kNr, kNlc);
    conLiq_v34(2, 16, 0, 0, nullptr, mm.data(), nullptr, nullptr, d.p(), nullptr, nullptr);
    return d[k][i];
  };
  for (int k : {0, 4, 17}) {
    // With r_k = m_(k+1)/n, the derivative is (1 - r_k)/n for i = k+1 and -r_k/n otherwise. Index
    // k+1 therefore tests the special term, while the others, including the dependent component 0,
    // test the part that comes from the total n.
    for (int i : {0, 5, k + 1, 18}) {
      const double h = 1e-6;
      std::vector<double> up = m, dn = m;
      up[i] += h;
      dn[i] -= h;
      EXPECT_TRUE(agrees(dm[k][i], (rOf(up, k) - rOf(dn, k)) / (2 * h), 1e-6, 1e-9)) << k << " " << i;
      for (int j : {0, 3, k + 1, 18}) {
        EXPECT_TRUE(agrees(d2m.p()[k][i][j], (drOf(up, k, j) - drOf(dn, k, j)) / (2 * h), 1e-6, 1e-8))
            << k << " " << i << " " << j;
      }
    }
  }
}

TEST_F(LiquidV34, ZeroMolesGiveZerosWithoutAMessage) {
  std::vector<double> m(kNlc, 0.0);
  std::vector<double> r(kNr, 5.0), x(kNlc, 5.0);
  Rows dm(kNr, kNlc, 5.0);
  Cube d2m(kNr, kNlc, kNlc, 5.0);
  // Mask 60 is 4 | 8 | 16 | 32, so all four outputs are requested. A total of zero would make
  // every division 0/0; the 5.0 fills prove that zeros are actually written. Here the fractions
  // sum to 0, not 1.
  const std::string out = stdoutOf(
      [&] { conLiq_v34(2, 60, 1473.15, 1.0, nullptr, m.data(), r.data(), x.data(), dm.p(), d2m.p(), nullptr); });
  EXPECT_EQ(out, "");
  for (double v : r) EXPECT_EQ(v, 0.0);
  for (double v : x) EXPECT_EQ(v, 0.0);
  for (double v : dm.data) EXPECT_EQ(v, 0.0);
  for (double v : d2m.data) EXPECT_EQ(v, 0.0);
}

// ---------------------------------------------------------------------------
// Checks

TEST_F(LiquidV34, ChecksAndTheirMessages) {
  const char* names[kNlc] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO", "MnO", "MgO", "NiO", "CoO",
                             "CaO",  "Na2O", "K2O",  "P2O5",  "H2O",   "CO2", "SO3", "Cl2O-1", "F2O-1"};
  std::vector<const char*> formulas(kNlc);
  for (int i = 0; i < kNlc; ++i) formulas[i] = liquid[i].label;
  // Eighteen values of 1/19 sum to 18/19, so this composition passes the check behind bit 16.
  std::vector<double> r(kNr, 1.0 / 19.0);
  std::vector<double> m(kNlc, 0.1);

  struct Case {
    int mask, na, nr;
    int result;
    const char* message;
  };
  // Bits 1 and 2 compare the counts with 19 and 18, and a count is ignored when its bit is off, as
  // in the rows passing 0, 0. A failed check does not stop the next one: mask 3 with 20 and 20
  // prints both messages. Bits above 32 are ignored and yield 1.
  const Case cases[] = {
      {1, 19, 18, 1, ""},
      {1, 18, 18, 0, "<<liquid>> Wrong number of components!\n"},
      {3, 18, 18, 0, "<<liquid>> Wrong number of components!\n"},
      {2, 19, 17, 0, "<<liquid>> Wrong number of indep variables!\n"},
      {3, 20, 20, 0, "<<liquid>> Wrong number of components!\n<<liquid>> Wrong number of indep variables!\n"},
      {4 | 8 | 16 | 32, 0, 0, 1, ""},
      {0, 0, 0, 1, ""},
      {1 | 16, 18, 18, 0, "<<liquid>> Wrong number of components!\n"},
      {64 | 128 | 256, 0, 0, 1, ""},
  };
  for (const Case& c : cases) {
    int result = -1;
    const std::string out = stdoutOf([&] {
      result = testLiq_v34(c.mask, 0.0, 0.0, c.na, c.nr, names, formulas.data(), r.data(), m.data());
    });
    EXPECT_EQ(result, c.result) << c.mask;
    EXPECT_EQ(out, c.message) << c.mask;
  }

  // Both arrays now hold an error, yet each call reports just the one its mask selects.
  names[2] = "Al2O";
  formulas[5] = "FeSiO3";
  int result = -1;
  std::string out = stdoutOf([&] { result = testLiq_v34(4, 0, 0, 0, 0, names, formulas.data(), nullptr, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "<<liquid>> Oxide[2] should be Al2O3 not Al2O.\n");
  out = stdoutOf([&] { result = testLiq_v34(8, 0, 0, 0, 0, names, formulas.data(), nullptr, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, std::string("<<liquid>> Component[5] should have formula Fe2SiO4 not FeSiO3.\n"));
}

TEST_F(LiquidV34, AdmissibleCompositions) {
  struct Case {
    std::vector<double> r;
    int ok;
  };
  std::vector<double> sumOne(kNr, 0.0);
  // 0.25 and 0.75 are exact in binary, so the sum is exactly 1 and tests the inclusive limit
  // without rounding.
  sumOne[3] = 0.25;
  sumOne[17] = 0.75;
  std::vector<double> overOne(kNr, 0.0);
  overOne[0] = 1.0000001;
  std::vector<double> sumOver(kNr, 0.06);  // 1.08
  std::vector<double> negative = test::interiorR();
  // Even a tiny negative fraction is refused; the lower limit has no tolerance.
  negative[7] = -1e-12;
  std::vector<double> nan = test::interiorR();
  // Comparisons with NaN are false, so a check written as "reject if below 0 or above 1" would let
  // it through. The check must accept only values shown to be in range.
  nan[2] = std::nan("");
  const Case cases[] = {{test::interiorR(), 1}, {std::vector<double>(kNr, 0.0), 1}, {sumOne, 1},
                        {overOne, 0},           {sumOver, 0},                      {negative, 0},
                        {nan, 0}};
  for (const Case& c : cases) {
    int result = -1;
    const std::string out =
        stdoutOf([&] { result = testLiq_v34(16, 0, 0, 0, 0, nullptr, nullptr, c.r.data(), nullptr); });
    EXPECT_EQ(result, c.ok);
    EXPECT_EQ(out, "");
  }
  std::vector<double> m(kNlc, 0.0);
  // Moles have no upper limit or required sum, and an entirely empty liquid is accepted.
  EXPECT_EQ(testLiq_v34(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), 1);
  m[11] = -1e-300;
  const std::string out =
      stdoutOf([&] { EXPECT_EQ(testLiq_v34(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), 0); });
  EXPECT_EQ(out, "");
  // A missing r array is answered with 0 instead of being read.
  EXPECT_EQ(testLiq_v34(16, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
}

// ---------------------------------------------------------------------------
// Display

std::string display(const std::vector<double>& r) {
  // dispLiq_v34 allocates the string and the caller owns it, so it is copied and then released
  // with free, not delete.
  char* text = nullptr;
  dispLiq_v34(1, 1473.15, 1.0, r.data(), &text);
  std::string s = text;
  std::free(text);
  return s;
}

TEST_F(LiquidV34, DisplayOfPureComponents) {
  // Component 0 is silica in both calibrations; component 2 holds alumina only.
  EXPECT_EQ(display(std::vector<double>(kNr, 0.0)), "wt% ox: SiO2 100.00");
  std::vector<double> alumina(kNr, 0.0);
  alumina[1] = 1.0;
  // " Al2O3 100.00" has 13 characters and loses its last.
  EXPECT_EQ(display(alumina), "wt% ox: Al2O3 100.0");
  std::vector<double> sulfur(kNr, 0.0);
  sulfur[14] = 1.0;  // component 15, SO3, shown as S
  EXPECT_EQ(display(sulfur), "wt% ox: S 100.00");
}

TEST_F(LiquidV34, DisplayOfABasaltSumsTo100InOxideOrder) {
  std::vector<double> m = test::basaltMoles();
  std::vector<double> r(kNr);
  conLiq_v34(2, 4, 0, 0, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  const std::string text = display(r);
  ASSERT_EQ(text.rfind("wt% ox:", 0), 0u);
  double sum = 0.0;
  std::size_t lastPos = 0;
  const char* shown[] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O", "P2O5",
                         "H2O"};
  for (const char* name : shown) {
    // The surrounding spaces make the search match a whole oxide name and locate the start of its
    // entry.
    const std::size_t at = text.find(std::string(" ") + name + " ");
    // This has to stop the test, because the position is used for pointer arithmetic below.
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, lastPos) << name;
    lastPos = at;
    // The offset skips the leading space, the name and the space after it; for SiO2 that is 4 + 2
    // = 6 characters.
    sum += std::atof(text.c_str() + at + std::strlen(name) + 2);
  }
  EXPECT_NEAR(sum, 100.0, 0.05);
  // The grams given sum to 100.53.
  EXPECT_NEAR(std::atof(text.c_str() + text.find(" SiO2 ") + 6), 100.0 * 48.68 / 100.5325, 0.01);
}

TEST_F(LiquidV34, DisplayLeavesTheTextAloneWithoutBit1AndCutsLongEntries) {
  char sentinel[] = "untouched";
  char* text = sentinel;
  std::vector<double> r(kNr, 0.0);
  dispLiq_v34(0, 0, 0, r.data(), &text);
  dispLiq_v34(2, 0, 0, r.data(), &text);
  // Compares pointers, not characters: without bit 1 the call must neither allocate nor redirect
  // the caller's pointer. Mask 2 shows that other bits do not trigger the display.
  EXPECT_EQ(text, sentinel);

  // Large negative weights cannot run past the entry width or the buffer.
  std::vector<double> wild(kNr, 0.0);
  // The huge fractions cancel to a sum of 1, so x[0] is 0 while single oxides get very large
  // weights of either sign.
  wild[0] = 1.0e6;
  wild[1] = -2.0e6;
  wild[9] = 1.0e6;
  wild[16] = 1.0;
  const std::string s = display(wild);
  // The limit is the 7 characters of "wt% ox:" plus 19 entries of at most 12, which makes 235.
  EXPECT_LE(s.size(), 235u);
  std::size_t at = 7;
  while (at < s.size()) {
    // An entry is a space, a name, a space and a number. The inner search finds the space before
    // the number and the outer one the start of the next entry. For "wt% ox: SiO2 100.00", at is
    // 7, the inner result is 12, no further space exists, and the entry runs to 19, giving a width
    // of 12.
    const std::size_t next = s.find(' ', s.find(' ', at + 1) + 1);
    const std::size_t end = next == std::string::npos ? s.size() : next;
    EXPECT_LE(end - at, 12u) << s;
    at = end;
  }
}

}  // namespace
}  // namespace orv
