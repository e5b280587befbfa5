// The start-up steps of calculation mode 0 that need the standard-state
// evaluator and the ordered liquid: the re-basing of the liquid components
// onto the liquid at 1673.15 K (which must leave every standard state as it
// was), the solid-row adjustments of the interaction table, the sound-speed
// rows built from their oxides, and a second initialisation that changes
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/calibration.h"
#include "core/mode.h"
#include "core/tables.h"
#include "liquid/liquid_yrvane.h"
#include "support/calc_mode_env.h"
#include "thermo/gibbs.h"

namespace orv {
namespace {

class Startup0 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::fixCalculationModeFromEnvironment(CALC_MODE_YRVANE); }
};

int liquidRow(const char* label) {
  for (int i = 0; i < nls; ++i)
    if (std::strcmp(liquid[i].label, label) == 0) return i;
  return -1;
}

TEST_F(Startup0, ReBasingLeavesEveryLiquidStandardStateAsItWas) {
  int rebased = 0;
  for (int i = 0; i < nls; ++i) {
    LiquidComponent& row = liquid[i];
    const LiquidCalibration* cal = findLiquidCalibration(row.label, TABLE_YRVANE);
    ASSERT_NE(cal, nullptr) << row.label;
    if (cal->liquidEos.sfus == 0.0) {
      EXPECT_EQ(row.liquidEos.tfus, cal->liquidEos.tfus) << row.label;
      EXPECT_EQ(row.auxSlot, 0.0) << row.label;
      continue;
    }
    ++rebased;
    EXPECT_EQ(row.liquidEos.tfus, 1673.15) << row.label;
    EXPECT_EQ(row.liquidEos.sfus, 0.0) << row.label;
    EXPECT_EQ(row.auxSlot, cal->liquidEos.tfus) << row.label;
    const EndMemberRef& r = row.reference;
    for (double c : {r.k0, r.k1, r.k2, r.k3, r.tTrans, r.deltaHTrans, r.l1, r.l2}) EXPECT_EQ(c, 0.0) << row.label;
    for (double t : {1100.0, 1673.15, 2100.0})
      for (double p : {1.0, 15000.0}) {
        ThermoData now, before, cache;
        ASSERT_EQ(gibbs(row.label, &row.reference, &row.liquidEos, &row.fusionCache, &now, t, p), 1);
        ASSERT_EQ(gibbs(row.label, &cal->reference, &cal->liquidEos, &cache, &before, t, p), 1);
        const double scale = std::fabs(before.g);
        EXPECT_NEAR(now.g, before.g, 1e-10 * scale) << row.label << " " << t << " " << p;
        EXPECT_NEAR(now.h, before.h, 1e-10 * scale) << row.label << " " << t << " " << p;
        EXPECT_NEAR(now.s, before.s, 1e-10 * scale / t) << row.label << " " << t << " " << p;
        EXPECT_NEAR(now.cp, before.cp, 1e-12 * before.cp) << row.label;
        EXPECT_NEAR(now.v, before.v, 1e-14) << row.label;
      }
  }
  EXPECT_GT(rebased, 5);
  // The quoted case: SiO2 keeps its old fusion temperature beside the new one.
  EXPECT_EQ(liquid[liquidRow("SiO2")].auxSlot, 1999.0);
}

// The evaluation a row is re-based on stays in its current record, the
// liquid's properties at 1673.15 K and 1 bar.
TEST_F(Startup0, ReBasingLeavesItsEvaluationInTheCurrentRecord) {
  for (int i = 0; i < nls; ++i) {
    const LiquidComponent& row = liquid[i];
    if (findLiquidCalibration(row.label, TABLE_YRVANE)->liquidEos.sfus == 0.0) continue;
    EXPECT_EQ(row.current.h, row.reference.h) << row.label;
    EXPECT_EQ(row.current.s, row.reference.s) << row.label;
    EXPECT_NEAR(row.current.g, row.reference.h - 1673.15 * row.reference.s, 1e-9 * std::fabs(row.current.g))
        << row.label;
    EXPECT_NE(row.current.v, 0.0) << row.label;
  }
}

// A label "name [=] c1 species1 c2 species2 ..." raises the row's reference
// enthalpy and entropy by those of the named species; a species that no row
// names stops the set-up with the message that says which.
TEST_F(Startup0, CombinationLabelsAddTheNamedSpecies) {
  LiquidComponent& row = liquid[liquidRow("CaCO3")];
  const char* label = row.label;
  const EndMemberRef saved = row.reference;
  const EndMemberRef &a = liquid[liquidRow("CaSiO3")].reference, &b = liquid[liquidRow("CO2")].reference,
                     &c = liquid[liquidRow("SiO2")].reference;
  row.label = "CaCO3 = 1 CaSiO3 1 CO2 -1 SiO2";
  const int combined = InitComputeDataStruct();
  const EndMemberRef got = row.reference;
  row.reference = saved;
  row.label = "CaCO3 = 1 CaSiO3 2 Calcite";
  const int refused = InitComputeDataStruct();
  const std::string message = setupError();
  row.label = label;
  row.reference = saved;
  ASSERT_EQ(InitComputeDataStruct(), 1) << setupError();

  EXPECT_EQ(combined, 1);
  EXPECT_EQ(got.h, saved.h + a.h + b.h - c.h);
  EXPECT_EQ(got.s, saved.s + a.s + b.s - c.s);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(message,
            "Fatal error in InitComputeDataStruct[zarvo_support at line 690].\n"
            "  ----->Attempting to balance reaction for species CaCO3 = 1 CaSiO3 2 Calcite\n"
            "  ----->with species unrecognizable Calcite.  Aborting...");
}

// A second initialisation finds nothing left to re-base and no adjustment to
// add: the derived values stay as they are, bit for bit.
TEST_F(Startup0, SecondInitialisationChangesNothing) {
  auto snapshot = [] {
    std::vector<double> v;
    for (int i = 0; i < nls; ++i) {
      const LiquidComponent& c = liquid[i];
      const EndMemberRef& r = c.reference;
      v.insert(v.end(), {r.h, r.s, r.k0, r.k1, r.k2, r.k3, r.tTrans, r.deltaHTrans, r.l1, r.l2, c.liquidEos.tfus,
                         c.liquidEos.sfus, c.liquidEos.cp, c.liquidEos.v, c.auxSlot});
      v.insert(v.end(), c.liquidEos.eosExtra, c.liquidEos.eosExtra + 6);
    }
    for (int k = 0; k < npc; ++k) v.insert(v.end(), {solids[k].reference.h, solids[k].reference.s, solids[k].reference.v});
    return v;
  };
  const std::vector<double> before = snapshot();
  ASSERT_EQ(InitComputeDataStruct(), 1) << setupError();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Startup0, SolidRowAdjustmentsAreAddedOnce) {
  const int rows[] = {0, 1, 57};
  std::vector<EndMemberRef> saved;
  for (int k : rows) {
    saved.push_back(solids[k].reference);
    ModelParameter& a = modelParameters[kOlTableRows + k];
    a.enthalpy = 1000.0 + k;
    a.entropy = 2.0;
    a.volume = 0.01;
  }
  ASSERT_EQ(InitComputeDataStruct(), 1) << setupError();
  ASSERT_EQ(InitComputeDataStruct(), 1) << setupError();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const int k = rows[i];
    EXPECT_EQ(solids[k].reference.h, saved[i].h + 1000.0 + k) << solids[k].label;
    EXPECT_EQ(solids[k].reference.s, saved[i].s + 2.0) << solids[k].label;
    EXPECT_EQ(solids[k].reference.v, saved[i].v + 0.01) << solids[k].label;
    const ModelParameter& a = modelParameters[kOlTableRows + k];
    EXPECT_EQ(a.enthalpy, 0.0);
    EXPECT_EQ(a.entropy, 0.0);
    EXPECT_EQ(a.volume, 0.0);
    solids[k].reference = saved[i];
  }
}

// No table row takes the sound-speed form without a volume of its own; one
// made so takes the sums over its oxides (here the carbonate: CaO + CO2).
TEST_F(Startup0, SoundSpeedRowWithoutAVolumeIsBuiltFromItsOxides) {
  LiquidComponent& row = liquid[liquidRow("CaCO3")];
  const LiquidEosRef saved = row.liquidEos;
  row.liquidEos = LiquidEosRef{};
  row.liquidEos.eosType = 1;
  ASSERT_EQ(InitComputeDataStruct(), 1) << setupError();
  const LiquidEosRef built = row.liquidEos;
  row.liquidEos = saved;

  int cao = -1, co2 = -1, al = -1;
  for (int o = 0; o < nc; ++o) {
    if (std::strcmp(bulkSystem[o].label, "CaO") == 0) cao = o;
    if (std::strcmp(bulkSystem[o].label, "CO2") == 0) co2 = o;
    if (std::strcmp(bulkSystem[o].label, "Al2O3") == 0) al = o;
  }
  ASSERT_GE(cao, 0);
  const OxideEntry &a = bulkSystem[cao], &b = bulkSystem[co2];
  const EosModelParameter &ea = eosModelParameters[cao], &eb = eosModelParameters[co2];
  ASSERT_EQ(row.oxStoich[static_cast<std::size_t>(al)], 0.0);  // no Al2O3 cross term
  const double v = a.v + b.v;
  EXPECT_NEAR(built.v, v, 1e-12);
  EXPECT_NEAR(built.dvdt, (a.dvdt + b.dvdt) / v, 1e-15);
  EXPECT_NEAR(built.dvdp, (a.c + b.c) / 2.0, 1e-9);
  EXPECT_NEAR(built.d2vdtdp, (a.dcdt + b.dcdt) / 2.0, 1e-12);
  EXPECT_NEAR(built.d2vdp2, a.cp + b.cp, 1e-9);
  EXPECT_NEAR(built.cp, a.cp + b.cp, 1e-9);
  EXPECT_NEAR(built.eosExtra[0], a.mw + b.mw, 1e-9);
  EXPECT_NEAR(built.eosExtra[1], ea.d2vdp2 + eb.d2vdp2, 1e-20);
  EXPECT_NEAR(built.eosExtra[2], ea.d3vdp3 + eb.d3vdp3, 1e-25);
  EXPECT_NEAR(built.eosExtra[3], ea.d4vdp4 + eb.d4vdp4, 1e-30);
}

}  // namespace
}  // namespace orv
