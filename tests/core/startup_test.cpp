// The start-up derivation, one process per calculation mode: weights, the
// conversions between elements, oxides and liquid components (checked by
// element and mass balance), O2 contents and repeatability.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/formula.h"
#include "core/mode.h"
#include "core/tables.h"
#include "support/calc_mode_env.h"

namespace orv {
namespace {

// Reads the global tables after start-up and checks them against the elements, weights and oxygen
// that each label or formula implies. The fixture records the calculation mode for every test, and
// the tests branch on it where the mode decides which components or equation-of-state terms apply.
// Label lookups turn names into row indices, and the conversion tests compare either hand-written
// coefficients or sums over a basis of element vectors. The tables are shared by the whole
// process, so the tests only read them, apart from the last one, which runs the initialisation
// again and compares the tables before and after.
class Startup : public ::testing::Test {
 protected:
  // Runs before every test, so the helper is called repeatedly within one process; the value kept
  // here is the one the last test expects calculationMode still to equal.
  void SetUp() override { mode = test::fixCalculationModeFromEnvironment(); }
  int mode = 0;
};

// The buffer is sized and zeroed beforehand because the parser receives only a bare pointer and
// cannot tell its length.
std::vector<double> elementsOf(const char* formula) {
  std::vector<double> v(kElementCount, 0.0);
  formulaToMwStoich(formula, v.data());
  return v;
}

// A miss gives -1, which expectStoich rejects with its ASSERT_GE when the result serves as an
// expected index.
int oxide(const char* label) {
  for (int i = 0; i < nc; ++i)
    if (std::strcmp(bulkSystem[i].label, label) == 0) return i;
  return -1;
}
// The search covers all nls liquid rows, but the solids' liqStoich vectors have nlc entries, so an
// expected index into them has to come from the first nlc rows.
int component(const char* label) {
  for (int c = 0; c < nls; ++c)
    if (std::strcmp(liquid[c].label, label) == 0) return c;
  return -1;
}
int solidRow(const char* label) {
  for (int r = 0; r < npc; ++r)
    if (std::strcmp(solids[r].label, label) == 0) return r;
  return -1;
}

// Expects `stoich` to hold `expected` (index -> value) and zeros elsewhere, to
// rounding: a composition goes through these conversions at every step of a
// path, and an error of 1e-11 per trip adds up to 1e-8 of its mass.
void expectStoich(const std::vector<double>& stoich, const std::vector<std::pair<int, double>>& expected,
                  const char* what) {
  // The sparse expectation is expanded to full length so that an unexpected coefficient fails as
  // surely as a missing one. An empty list therefore demands zeros throughout, as for the olivine
  // phase row.
  std::vector<double> full(stoich.size(), 0.0);
  for (auto [i, v] : expected) {
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // expectation.
    ASSERT_GE(i, 0) << what;
    full[static_cast<std::size_t>(i)] = v;
  }
  for (std::size_t i = 0; i < stoich.size(); ++i) EXPECT_NEAR(stoich[i], full[i], 1e-14) << what << " entry " << i;
}

TEST_F(Startup, OxideWeightsComeFromTheirLabels) {
  // Row 0 is SiO2: 28.0855 + 2 x 15.9994 = 60.0843. The tight tolerance pins the atomic weights as
  // well as the parsing.
  EXPECT_NEAR(bulkSystem[0].mw, 60.0843, 1e-10);
  EXPECT_NEAR(bulkSystem[oxide("MgO")].mw, 40.3044, 1e-10);
  EXPECT_NEAR(bulkSystem[oxide("H2O")].mw, 18.0152, 1e-10);
  EXPECT_NEAR(bulkSystem[oxide("SO3")].mw, 80.0582, 1e-10);
  // The number after an element may be negative: "Cl2O-1" holds minus one oxygen. The slot index
  // here equals the atomic number, 8 for oxygen and 9 for fluorine.
  EXPECT_EQ(bulkSystem[oxide("Cl2O-1")].elmStoich[8], -1);
  EXPECT_EQ(bulkSystem[oxide("F2O-1")].elmStoich[8], -1);
  EXPECT_EQ(bulkSystem[oxide("F2O-1")].elmStoich[9], 2);
  EXPECT_EQ(bulkSystem[19].mw, 76.64622);  // FeO1_3 is never parsed
}

TEST_F(Startup, SolidFormulasInOxides) {
  const int SiO2 = oxide("SiO2"), MgO = oxide("MgO"), FeO = oxide("FeO"), Al2O3 = oxide("Al2O3"),
            Na2O = oxide("Na2O"), H2O = oxide("H2O");
  // Mg2SiO4 splits into one SiO2 and two MgO.
  expectStoich(solids[solidRow("forsterite")].oxStoich, {{SiO2, 1}, {MgO, 2}}, "forsterite");
  expectStoich(solids[2].oxStoich, {{SiO2, 1}, {FeO, 2}}, "fayalite");
  // Odd cation counts give half oxides: one Na and one Al are 0.5 Na2O and 0.5 Al2O3. The oxygens
  // then add up to 4 + 1.5 + 0.5 + 1 = 7.
  expectStoich(solids[solidRow("analcime")].oxStoich, {{SiO2, 2}, {Al2O3, 0.5}, {Na2O, 0.5}, {H2O, 1}},
               "analcime");
  expectStoich(solids[0].oxStoich, {}, "olivine phase row");
}

TEST_F(Startup, OxidesInLiquidComponents) {
  if (mode == CALC_MODE_VUXORA) {
    // Two NaSi0.5O1.5 make Na2SiO3, and taking away a quarter of Si4O8, which is one SiO2, leaves
    // Na2O.
    expectStoich(bulkSystem[oxide("Na2O")].liqStoich, {{component("NaSi0.5O1.5"), 2}, {component("Si4O8"), -0.25}},
                 "Na2O");
    expectStoich(bulkSystem[oxide("Al2O3")].liqStoich, {{component("Al4O6"), 0.5}}, "Al2O3");
  } else {
    // Half of Mg2SiO4 is MgSi0.5O2; removing half an SiO2 leaves MgO. Negative coefficients are
    // therefore normal in these conversions.
    expectStoich(bulkSystem[oxide("MgO")].liqStoich, {{component("Mg2SiO4"), 0.5}, {component("SiO2"), -0.5}},
                 "MgO");
    expectStoich(bulkSystem[oxide("Na2O")].liqStoich, {{component("Na2SiO3"), 1}, {component("SiO2"), -1}},
                 "Na2O");
    if (mode == CALC_MODE_ZARVO)
      expectStoich(solids[solidRow("forsterite")].liqStoich, {{component("Mg2SiO4"), 1}}, "forsterite");
  }
}

// Every conversion reproduces the formula's elements, hence its weight.
TEST_F(Startup, ConversionsBalanceElementsAndMass) {
  std::vector<std::vector<double>> oxideVec, componentVec;
  for (int i = 0; i < nc; ++i) oxideVec.push_back(elementsOf(bulkSystem[i].label));
  // Only the first nlc liquid rows form the basis of the conversions, although the table has nls
  // rows to be converted.
  for (int c = 0; c < nlc; ++c) componentVec.push_back(elementsOf(liquid[c].label));

  // For each element, the coefficients times the element counts of the basis must add up to the
  // target. The basis sets the number of terms, so trailing coefficients beyond it are not read.
  auto expectBalance = [&](const std::vector<double>& target, const std::vector<double>& coefficients,
                           const std::vector<std::vector<double>>& basis, const char* what) {
    for (int z = 0; z < kElementCount; ++z) {
      double sum = 0.0;
      for (std::size_t b = 0; b < basis.size(); ++b) sum += coefficients[b] * basis[b][z];
      EXPECT_NEAR(sum, target[z], 1e-13) << what << " element " << z;
    }
  };
  for (int r = 0; r < npc; ++r) {
    const auto target = elementsOf(solids[r].formula);
    ASSERT_EQ(solids[r].oxStoich.size(), static_cast<std::size_t>(nc));
    ASSERT_EQ(solids[r].liqStoich.size(), static_cast<std::size_t>(nlc));
    expectBalance(target, solids[r].oxStoich, oxideVec, solids[r].label);
    expectBalance(target, solids[r].liqStoich, componentVec, solids[r].label);
    double mass = 0.0;
    for (int i = 0; i < nc; ++i) mass += solids[r].oxStoich[i] * bulkSystem[i].mw;
    // The added 1 keeps the tolerance above zero for rows whose weight is zero.
    EXPECT_NEAR(mass, solids[r].mw, 1e-9 * (1.0 + solids[r].mw)) << solids[r].label;
    double atoms = 0.0;
    for (double x : target) atoms += x;
    EXPECT_EQ(solids[r].atomCount, atoms);
  }
  for (int s = 0; s < nls; ++s) {
    // Mode 0 gives each liquid row one slot beyond the nc oxides. The balance below stops at nc
    // and would not notice a value there, hence the separate check for zero.
    ASSERT_EQ(liquid[s].oxStoich.size(), static_cast<std::size_t>(mode == 0 ? nc + 1 : nc));
    if (mode == 0) EXPECT_EQ(liquid[s].oxStoich[nc], 0.0);
    expectBalance(elementsOf(liquid[s].label), liquid[s].oxStoich, oxideVec, liquid[s].label);
  }
  for (int i = 0; i < nc; ++i)
    expectBalance(oxideVec[i], bulkSystem[i].liqStoich, componentVec, bulkSystem[i].label);
}

// Oxides to liquid components and back is the identity to rounding: a
// buffered run converts its liquid so at every iteration, and an error of
// 1e-11 per pass (what the Gram solve alone leaves) adds up to a visible loss
// of silica over a run.
TEST_F(Startup, OxideAndComponentConversionsAreInverse) {
  for (int j = 0; j < nlc; ++j)
    for (int k = 0; k < nlc; ++k) {
      double sum = 0.0;
      // Component j is taken to oxides and back to component k. Outside Vuxora mode, Mg2SiO4
      // becomes SiO2 + 2 MgO, and 2 MgO returns Mg2SiO4 - SiO2, so the silica cancels and one
      // Mg2SiO4 remains.
      for (int o = 0; o < nc; ++o) sum += liquid[j].oxStoich[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(k)];
      EXPECT_NEAR(sum, j == k ? 1.0 : 0.0, 4.0 * DBL_EPSILON) << liquid[j].label << " in " << liquid[k].label;
    }
}

TEST_F(Startup, OxygenContents) {
  // Contents are counted in O2 molecules, half the number of oxygen atoms: quartz has two atoms
  // and gives 1, H2O gives 0.5 and Cl2O-1 gives -0.5.
  EXPECT_EQ(oxygen.o2PerSolid[solidRow("quartz")], 1.0);
  const int fluid = solidRow("fluid");
  // The fluid row counts one oxygen atom only when it carries no tag; with a tag its content is
  // zero.
  EXPECT_EQ(oxygen.o2PerSolid[fluid], solids[fluid].tag == nullptr ? 0.5 : 0.0);
  EXPECT_EQ(oxygen.o2PerSolid[0], 0.0);  // a solution phase row has no formula
  EXPECT_EQ(oxygen.o2PerLiquid[component("H2O")], 0.5);
  EXPECT_EQ(oxygen.o2PerLiquid[component("Cl2O-1")], -0.5);
  EXPECT_EQ(static_cast<int>(oxygen.o2PerLiquid.size()), nlc);
  EXPECT_EQ(static_cast<int>(oxygen.o2PerSolid.size()), npc);
}

TEST_F(Startup, ModeZeroEquationOfStateTerms) {
  // The pressure terms live in one table or the other: outside mode 0 the oxide table keeps its
  // stored values and eosModelParameters stays zero, while in mode 0 the derived values go to
  // eosModelParameters and the oxide table holds zeros.
  if (mode != CALC_MODE_YRVANE) {
    EXPECT_EQ(bulkSystem[0].d2vdp2, 2.1995e-10);  // stored values are kept outside mode 0
    EXPECT_EQ(eosModelParameters[0].d2vdp2, 0.0);
    return;
  }
  // From the oxide table alone (tests/liquid/sound_speed_reference.py): the
  // second to fourth pressure derivatives of each oxide's liquid volume, the
  // auxiliary row FeO1_3 included.
  const double expected[kOxideRows][3] = {
    {2.1995358242366665e-10, 1.0220040417153815e-15, -2.599498647158565e-21},  // SiO2
    {5.985720220864137e-11, 1.035000367220805e-14, -5.413295687981107e-19},  // TiO2
    {1.573797127615841e-10, -3.019293015225891e-15, 9.194674189511823e-20},  // Al2O3
    {4.554200776180993e-10, -2.5935973418139106e-14, 1.2125801189182147e-18},  // Fe2O3
    {1.5738012024462708e-10, -3.0193048015484104e-15, 9.194718451463467e-20},  // Cr2O3
    {2.2771052019790523e-10, -1.2968083095626468e-14, 6.0630158543976005e-19},  // FeO
    {2.277101417104546e-10, -1.2968021845086952e-14, 6.062927958132861e-19},  // MnO
    {-2.5985090294566223e-11, 4.536432633465956e-15, -3.750784473118869e-19},  // MgO
    {2.2771037412413707e-10, -1.296814108429541e-14, 6.063233753015252e-19},  // NiO
    {2.27707952635245e-10, -1.2967734933614988e-14, 6.062564675466962e-19},  // CoO
    {2.8438975792147586e-10, -1.8257938853269273e-14, 4.3283789024228e-19},  // CaO
    {3.4298013289955354e-09, -5.883298030483872e-14, -2.3510001892894624e-17},  // Na2O
    {1.1153992252761384e-08, -6.720968158723557e-13, -1.6090057553428773e-16},  // K2O
    {4.888178922641773e-10, -8.175021662681789e-15, 3.685019081086818e-20},  // P2O5
    {2.094966925150738e-10, -3.503624896509891e-15, 1.579352488752373e-20},  // H2O
    {2.0949469836916332e-10, -3.503617876401589e-15, 1.5793634594078044e-20},  // CO2
    {2.793504560255849e-10, -4.672269027490821e-15, 2.1076457630960622e-20},  // SO3
    {6.983117605310584e-11, -1.1678648937283088e-15, 5.26491649354077e-21},  // Cl2O-1
    {6.98311493332268e-11, -1.1678643006831185e-15, 5.264511939837373e-21},  // F2O-1
    {1.9355342910988642e-10, -1.1022793715671468e-14, 5.15345615161349e-19},  // FeO1_3
  };
  for (int i = 0; i < kOxideRows; ++i) {
    const EosModelParameter& e = eosModelParameters[i];
    const double derived[3] = {e.d2vdp2, e.d3vdp3, e.d4vdp4};
    // The tolerance is relative because the values run from about 1e-8 down to 1e-21; one absolute
    // bound could not serve all three derivatives.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(derived[k], expected[i][k], 1e-12 * std::fabs(expected[i][k]))
          << bulkSystem[i].label << " V" << k + 2;
    EXPECT_EQ(bulkSystem[i].d2vdp2, 0.0);
    EXPECT_EQ(bulkSystem[i].d3vdp3, 0.0);
    EXPECT_EQ(bulkSystem[i].d4vdp4, 0.0);
  }
  EXPECT_NEAR(liquid[component("H2O")].liquidEos.cp, 104.76, 1e-12);
}

// A second derivation on the same tables changes nothing, bit for bit.
TEST_F(Startup, RepeatedDerivationIsBitIdentical) {
  // Doubles and integers are kept apart so that the doubles form one contiguous block for a
  // bytewise comparison.
  struct Snapshot {
    std::vector<double> doubles;
    std::vector<int> ints;
  };
  auto snapshot = [] {
    Snapshot s;
    auto add = [&s](const std::vector<double>& v) { s.doubles.insert(s.doubles.end(), v.begin(), v.end()); };
    // Runs over kOxideRows rather than nc to take in the auxiliary row as well.
    for (int i = 0; i < kOxideRows; ++i) {
      const OxideEntry& o = bulkSystem[i];
      add(o.liqStoich);
      s.ints.insert(s.ints.end(), o.elmStoich.begin(), o.elmStoich.end());
      s.doubles.insert(s.doubles.end(), {o.mw, o.d2vdp2, o.d3vdp3, o.d4vdp4, eosModelParameters[i].d2vdp2,
                                         eosModelParameters[i].d3vdp3, eosModelParameters[i].d4vdp4});
    }
    for (int s2 = 0; s2 < nls; ++s2) {
      add(liquid[s2].oxStoich);
      s.doubles.insert(s.doubles.end(), {liquid[s2].liquidEos.cp, liquid[s2].reference.h, liquid[s2].reference.s});
    }
    for (int r = 0; r < npc; ++r) {
      add(solids[r].oxStoich);
      add(solids[r].liqStoich);
      s.doubles.insert(s.doubles.end(), {solids[r].mw, solids[r].atomCount});
      s.ints.insert(s.ints.end(), {solids[r].na, solids[r].nr});
    }
    add(oxygen.o2PerLiquid);
    add(oxygen.o2PerSolid);
    return s;
  };
  const Snapshot before = snapshot();
  ASSERT_EQ(initializeLibrary(), 1);
  const Snapshot after = snapshot();
  // Must come before the memcmp, which uses the first snapshot's length for both buffers.
  ASSERT_EQ(before.doubles.size(), after.doubles.size());
  ASSERT_EQ(before.ints, after.ints);
  // Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and accepts a NaN only if its bits
  // are unchanged.
  EXPECT_EQ(0, std::memcmp(before.doubles.data(), after.doubles.data(), before.doubles.size() * sizeof(double)));
  EXPECT_EQ(calculationMode, mode);
}

}  // namespace
}  // namespace orv
