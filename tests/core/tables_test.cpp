// The model tables as each calculation mode selects them: shape, phase
// structure, parseable formulas and the exact values of the reference rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/mode.h"
#include "core/tables.h"
#include "support/calc_mode_env.h"

namespace orv {
namespace {

// Every test needs the mode before it reads npc, nls, solids or liquid, because the expected
// values below are chosen by that number. SetUp runs ahead of each test body, so a new test in
// this fixture gets it without doing anything.
class Tables : public ::testing::Test {
 protected:
  void SetUp() override { mode = test::fixCalculationModeFromEnvironment(); }
  int mode = 0;
};

// Returns the first row at or after from whose label matches exactly, or -1 when there is none.
// Labels can repeat within a table (mode 0 has a phase called fluid in row 102 and another in row
// 103), so a caller who wants a later one has to start behind the earlier one.
int findRow(const char* label, int from = 0) {
  for (int i = from; i < npc; ++i)
    if (std::strcmp(solids[i].label, label) == 0) return i;
  return -1;
}

TEST_F(Tables, ShapeOfTheSelectedTables) {
  struct Shape {
    int npc, nls, phases, solutions;
    const SolidTableEntry* solid;
    const LiquidComponent* liq;
  };
  // Indexed by mode, so the order of the entries matters and mode has to lie between 0 and 4.
  // Modes 3 and 4 select the same pair of tables and differ in nothing here.
  const Shape expected[] = {
      {123, 20, 47, 21, yrvaneSolids, yrvaneLiquid},          // 0
      {109, 19, 35, 20, zarvoSolids, zarvoLiquid},            // 1
      {106, 19, 33, 20, vuxoraSolids, vuxoraLiquid},          // 2
      {120, 20, 44, 21, zarvoFluidSolids, zarvoFluidLiquid},  // 3
      {120, 20, 44, 21, zarvoFluidSolids, zarvoFluidLiquid},  // 4
  };
  const Shape& e = expected[mode];
  EXPECT_EQ(npc, e.npc);
  EXPECT_EQ(nlc, 19);
  EXPECT_EQ(nls, e.nls);
  EXPECT_EQ(nc, 19);
  // These two compare addresses, not contents: the globals must point at the very table of the
  // mode, and a copy with equal rows would fail.
  EXPECT_EQ(solids, e.solid);
  EXPECT_EQ(liquid, e.liq);

  int phases = 0, solutions = 0, members = 0;
  for (int i = 0; i < npc; ++i) {
    const SolidTableEntry& row = solids[i];
    // A phase row is either a pure phase, with a null tag and its own formula, or a solution, with
    // a tag and an empty formula. All other rows are end members.
    if (row.type == ROW_PHASE) {
      ++phases;
      if (row.tag != nullptr) ++solutions;
      // A solution row has no formula and is followed by its end members.
      EXPECT_EQ(row.tag != nullptr, row.formula[0] == '\0') << row.label;
      // na is the number of end members and nr is one less, as the fractions of a solution sum to
      // one: olivine with na 6 has nr 5, and a pure phase with na 1 has nr 0.
      EXPECT_EQ(row.nr, row.na - 1) << row.label;
      EXPECT_GE(row.na, 1) << row.label;
      if (row.tag == nullptr) {
        EXPECT_EQ(row.na, 1) << row.label;
      }
    } else {
      ++members;
      // Both counts are zero on an end member, so a loop that reads na from such a row finds
      // nothing to step over.
      EXPECT_EQ(row.na, 0) << row.label;
      EXPECT_EQ(row.nr, 0) << row.label;
    }
  }
  EXPECT_EQ(phases, e.phases);
  EXPECT_EQ(solutions, e.solutions);
  EXPECT_EQ(phases + members, npc);
  // solidTableLayoutRows counts the tables in an order of its own, which is not the order of the
  // modes: index 3 is the yrvane table that mode 0 selects, while index 0 is the zarvo table of
  // mode 1.
  const int tableSizes[] = {zarvoNpc, vuxoraNpc, zarvoFluidNpc, yrvaneNpc};
  for (int t = 0; t < 4; ++t) EXPECT_EQ(solidTableLayoutRows(t), tableSizes[t]);
}

TEST_F(Tables, PhaseRowsStandWhereTheTablesPlaceThem) {
  struct Placed {
    const char* label;
    int row;
    int na;
  };
  // Row numbers common to the modes, written for a table that has pure fayalite in row 7. Each na
  // fixes how far a phase reaches: olivine in row 0 with six end members fills rows 0 to 6, and
  // the next phase starts at 7.
  std::vector<Placed> rows = {{"olivine", 0, 6},   {"garnet", 9, 3},        {"orthopyroxene", 18, 7},
                              {"clinopyroxene", 26, 7}, {"hornblende", 47, 3}, {"alkali-feldspar", 55, 3},
                              {"quartz", 63, 1},   {"nepheline", 66, 4},    {"leucite", 76, 3}};
  switch (mode) {
    case 0:
      rows.insert(rows.end(), {{"spinel", 84, 5}, {"rhm-oxide", 90, 5}, {"fluid", 102, 1},
                               {"alloy-solid", 106, 2}, {"alloy-liquid", 109, 2}, {"lime", 112, 1},
                               {"calcite", 114, 1}, {"graphite", 122, 1}});
      // The second fluid is read by its index because findRow would stop at the pure one in row
      // 102. With two end members it fills rows 103 to 105, which is why alloy-solid stands at
      // 106.
      EXPECT_STREQ(solids[103].label, "fluid");
      EXPECT_EQ(solids[103].na, 2);
      break;
    case 1:
      rows.insert(rows.end(), {{"sillimanite", 81, 1}, {"spinel", 84, 5}, {"rhm-oxide", 90, 5},
                               {"fluid", 102, 1}, {"alloy-solid", 103, 2}, {"alloy-liquid", 106, 2}});
      break;
    case 2:
      // No pure fayalite, no sillimanite, a four-member rhombohedral oxide.
      rows.insert(rows.end(), {{"sphene", 7, 1}, {"spinel", 82, 5}, {"rhm-oxide", 88, 4},
                               {"fluid", 99, 1}, {"alloy-solid", 100, 2}, {"alloy-liquid", 103, 2}});
      // Without pure fayalite the common rows behind it move up by one: garnet from 9 to 8,
      // leucite from 76 to 75. This has to run after the insert, and the bounds spare the rows
      // just added, which already carry this table's numbers: sphene at 7 and everything from 82
      // on.
      for (auto& r : rows)
        if (r.row > 7 && r.row < 80) r.row -= 1;
      EXPECT_EQ(findRow("sillimanite"), -1);
      EXPECT_STREQ(solids[88].tag, "Rhm");
      EXPECT_STREQ(solids[89].label, "geikielite");
      EXPECT_STREQ(solids[90].label, "hematite");
      break;
    // Modes 3 and 4 share one table. Here the fluid is a solution of two end members in rows 102
    // to 104, so alloy-solid follows at 105 instead of 103 as in mode 1.
    default:
      rows.insert(rows.end(), {{"fluid", 102, 2}, {"alloy-solid", 105, 2}, {"alloy-liquid", 108, 2},
                               {"calcite", 111, 1}, {"tilleyite", 117, 1}, {"graphite", 119, 1}});
      EXPECT_EQ(findRow("lime"), -1);
      break;
  }
  // Fixed positions are checked rather than searched for, so one row added or dropped early in a
  // table fails for the phases behind it as well.
  for (const Placed& p : rows) {
    ASSERT_GE(p.row, 0);
    EXPECT_STREQ(solids[p.row].label, p.label) << "row " << p.row;
    EXPECT_EQ(solids[p.row].type, ROW_PHASE) << p.label;
    EXPECT_EQ(solids[p.row].na, p.na) << p.label;
  }
  // The last row is read without reading past it: graphite where the table ends
  // on a pure phase, else the second end member of the liquid alloy.
  if (mode == 0 || mode >= 3) {
    EXPECT_EQ(solids[npc - 1].type, ROW_PHASE);
    EXPECT_EQ(solids[npc - 1].na, 1);
  } else {
    EXPECT_STREQ(solids[npc - 1].label, "Ni-liquid");
    // Three rows before the end stands the phase row of the liquid alloy, followed by its two end
    // members: 109 - 3 = 106 in mode 1 and 106 - 3 = 103 in mode 2.
    EXPECT_EQ(solids[npc - 3].na, 2);
  }
}

TEST_F(Tables, DefaultInclusionFollowsThePhase) {
  for (const char* excluded : {"aegirine", "lime", "periclase", "aenigmatite", "apatite"}) {
    const int row = findRow(excluded);
    // Not every table has all of these phases; lime, for one, is absent in modes 3 and 4. A label
    // that is not found is passed over and is no failure.
    if (row >= 0) {
      EXPECT_EQ(solids[row].included, 0) << excluded;
    }
  }
  // The search starts at row 7 to pass over olivine, whose end members fill rows 1 to 6. In the
  // vuxora table row 7 is sphene, so the check does not apply there.
  const int pureFayalite = findRow("fayalite", 7);
  if (mode != CALC_MODE_VUXORA) {
    ASSERT_EQ(pureFayalite, 7);
    EXPECT_EQ(solids[7].included, 0);
  }
  // The two flags must start out equal in every row, end members included, and not just in phase
  // rows.
  for (int i = 0; i < npc; ++i) EXPECT_EQ(solids[i].auxFlag, solids[i].included) << solids[i].label;
  EXPECT_EQ(solids[0].included, 1);
}

TEST_F(Tables, EveryShippedFormulaAndLabelParses) {
  for (int i = 0; i < npc; ++i) {
    // An empty formula marks a solution row, which has nothing to parse.
    if (solids[i].formula[0] == '\0') continue;
    // The array is declared inside the loop so that each formula starts from zero counts and
    // nothing carries over from the row before.
    double counts[kElementCount] = {};
    // The returned weight serves as the sign of success: a formula counts as parsed when its
    // weight is above zero.
    EXPECT_GT(formulaToMwStoich(solids[i].formula, counts), 0.0) << solids[i].formula;
  }
  for (int s = 0; s < nls; ++s) {
    double counts[kElementCount] = {};
    EXPECT_GT(formulaToMwStoich(liquid[s].label, counts), 0.0) << liquid[s].label;
  }
  // nc is 19, so this stops one short of the last oxide row, FeO1_3 at index 19.
  for (int i = 0; i < nc; ++i) {
    double counts[kElementCount] = {};
    EXPECT_GT(formulaToMwStoich(bulkSystem[i].label, counts), 0.0) << bulkSystem[i].label;
  }
}

// Compares with exact equality, since these are constants copied from a table and not results of
// arithmetic; one changed digit must fail. Fields left out of a braced expectation keep their
// defaults and are compared too, so an omitted tTrans or l1 is a statement about the row.
void expectReference(const EndMemberRef& r, const EndMemberRef& e, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(r.h, e.h);
  EXPECT_EQ(r.s, e.s);
  EXPECT_EQ(r.v, e.v);
  EXPECT_EQ(r.cpType, e.cpType);
  EXPECT_EQ(r.k0, e.k0);
  EXPECT_EQ(r.k1, e.k1);
  EXPECT_EQ(r.k2, e.k2);
  EXPECT_EQ(r.k3, e.k3);
  EXPECT_EQ(r.tTrans, e.tTrans);
  EXPECT_EQ(r.deltaHTrans, e.deltaHTrans);
  EXPECT_EQ(r.l1, e.l1);
  EXPECT_EQ(r.l2, e.l2);
  EXPECT_EQ(r.eosType, e.eosType);
  EXPECT_EQ(r.vCoef1, e.vCoef1);
  EXPECT_EQ(r.vCoef2, e.vCoef2);
  EXPECT_EQ(r.vCoef3, e.vCoef3);
  EXPECT_EQ(r.vCoef4, e.vCoef4);
  // The expectation has no say here: the extra coefficients must be zero in every row passed to
  // this function.
  for (double x : r.eosExtra) EXPECT_EQ(x, 0.0);
}

TEST_F(Tables, QuotedSolidRowsCarryExactlyTheirValues) {
  const int forsterite = findRow("forsterite");
  // An ASSERT, because the result is used as an index right after and must not be -1.
  ASSERT_EQ(forsterite, 6);
  expectReference(solids[forsterite].reference,
                  {.h = -2174420.0, .s = 94.01, .v = 4.366, .k0 = 238.64, .k1 = -2001.3, .k2 = 0,
                   .k3 = -116240000, .vCoef1 = -7.91e-07, .vCoef2 = 1.351e-12, .vCoef3 = 2.9464e-05,
                   .vCoef4 = 8.8633e-09},
                  "forsterite");
  expectReference(solids[findRow("quartz")].reference,
                  {.h = -910700.0, .s = 41.46, .v = 2.269, .k0 = 80.01, .k1 = -240.3, .k2 = -3546700,
                   .k3 = 491570000, .tTrans = 848.0, .deltaHTrans = 0, .l1 = -0.09187, .l2 = 0.00024607,
                   .vCoef1 = -2.434e-06, .vCoef2 = 1.0137e-11, .vCoef3 = 2.3895e-05, .vCoef4 = 0},
                  "quartz");
  // Searching from the phase row on makes sure that an end member of the same name further up the
  // table is not taken by mistake.
  const int nepheline = findRow("nepheline");
  expectReference(solids[findRow("k-nepheline", nepheline)].reference,
                  {.h = -8436178.56, .s = 535.8612, .v = 24.215752, .k0 = 744.0, .k1 = 0, .k2 = -52426800,
                   .k3 = 8555720000, .tTrans = 800.15, .deltaHTrans = 4616.0, .l1 = -0.14192908,
                   .l2 = 0.00043364, .vCoef1 = -2.05e-06, .vCoef2 = 5.2e-12, .vCoef3 = 3.1802e-05,
                   .vCoef4 = 2.13e-08},
                  "k-nepheline under nepheline");
  if (mode != CALC_MODE_VUXORA) {
    expectReference(solids[7].reference,
                    {.h = -1479360.0, .s = 150.93, .v = 4.63, .k0 = 248.93, .k1 = -1923.9, .k2 = 0,
                     .k3 = -139100000, .eosType = 3, .vCoef1 = 2.9447e-05, .vCoef2 = 127.955797,
                     .vCoef3 = 5.016956, .vCoef4 = 0},
                    "pure fayalite");
  }
  // A table without graphite skips the check. Where the row exists its reference enthalpy is 0, as
  // for an element in its standard state.
  if (const int graphite = findRow("graphite"); graphite >= 0) {
    expectReference(solids[graphite].reference,
                    {.h = 0.0, .s = 5.74, .v = 0.5298, .cpType = 1, .k0 = 60.86, .k1 = -0.01024, .k2 = 713900,
                     .k3 = 1.669e-06, .tTrans = 0, .deltaHTrans = -992.2, .l1 = 0, .l2 = 0, .eosType = 3,
                     .vCoef1 = 3.46e-05, .vCoef2 = 33.8, .vCoef3 = 8.9, .vCoef4 = 0},
                    "graphite");
  }
  for (const char* label : {"fluid", "h2oduan", "co2duan"}) {
    const int row = findRow(label);
    // Only a pure phase carries these data. In modes 3 and 4 fluid is a solution and is skipped
    // here; its row falls under the loop over solution rows below.
    if (row < 0 || solids[row].tag != nullptr) continue;
    expectReference(solids[row].reference, {.h = -54955.2356}, label);
  }
  // Solution phase rows carry no reference data and no formula weight.
  for (int i = 0; i < npc; ++i) {
    if (solids[i].tag == nullptr) continue;
    expectReference(solids[i].reference, {}, solids[i].label);
    EXPECT_EQ(solids[i].mw, 0.0);
  }
}

TEST_F(Tables, QuotedLiquidRowsCarryExactlyTheirValues) {
  struct LiquidRow {
    const char* label;
    EndMemberRef ref;
    double v, dvdt, dvdp, d2vdtdp, d2vdp2, tfus, sfus, cp;
  };
  std::vector<LiquidRow> rows;
  // The vuxora liquid counts silica in units of four. Most values are therefore four times those
  // of SiO2, such as k0 = 4 * 83.51 = 334.04 and cp = 4 * 82.6 = 330.4, while the fusion
  // temperature stays 1999. Enthalpy and entropy are not simple multiples and have to be kept
  // separately.
  if (mode == CALC_MODE_VUXORA) {
    rows.push_back({"Si4O8",
                    {.h = -3555755.403, .s = 229.696, .v = 10.92, .k0 = 334.04, .k1 = -1498.8, .k2 = -9821600,
                     .k3 = 1120280000},
                    10.76, 0, -7.56e-05, 5.2e-08, 1.44e-09, 1999, 17.84, 330.4});
  } else {
    rows.push_back({"SiO2",
                    {.h = -906377, .s = 46.029, .v = 2.73, .k0 = 83.51, .k1 = -374.7, .k2 = -2455400,
                     .k3 = 280070000},
                    2.69, 0, -1.89e-05, 1.3e-08, 3.6e-10, 1999, 4.46, 82.6});
    rows.push_back({"Fe2O3",
                    {.h = -822000, .s = 87.4, .v = 3.027, .k0 = 146.86, .k1 = 0, .k2 = -5576800, .k3 = 525630000,
                     .tTrans = 955, .deltaHTrans = 1287, .l1 = -0.07403, .l2 = 0.00027921},
                    4.213, 0.000909, -2.53e-05, 3.1e-08, 4.4e-10, 1895, 60.41, 240.9});
    rows.push_back({"KAlSiO4",
                    {.h = -2111813.55, .s = 133.9653, .v = 5.989, .k0 = 186, .k1 = 0, .k2 = -13106700,
                     .k3 = 2138930000, .tTrans = 800.15, .deltaHTrans = 1154, .l1 = -0.07096454,
                     .l2 = 0.00021682},
                    6.8375, 0.0007265, -6.395e-05, -4.6e-08, 1.21e-09, 2023.15, 24.5, 217});
    // These components have only a fusion temperature of 1000 and zeros elsewhere. The -1 in mode
    // 0 is a mark that cp is not to be compared, which the test on e.cp below acts on.
    for (const char* zero : {"CO2", "SO3", "Cl2O-1", "F2O-1", "H2O"})
      rows.push_back({zero, {}, 0, 0, 0, 0, 0, 1000, 0, mode == 0 ? -1.0 : 0.0});
  }
  for (const LiquidRow& e : rows) {
    int s = 0;
    while (s < nls && std::strcmp(liquid[s].label, e.label) != 0) ++s;
    // The scan ends with s equal to nls when the label is missing; stopping here keeps liquid[s]
    // from being read past the end.
    ASSERT_LT(s, nls) << e.label;
    expectReference(liquid[s].reference, e.ref, e.label);
    const LiquidEosRef& q = liquid[s].liquidEos;
    EXPECT_EQ(q.eosType, 2);
    EXPECT_EQ(q.v, e.v) << e.label;
    EXPECT_EQ(q.dvdt, e.dvdt) << e.label;
    EXPECT_EQ(q.dvdp, e.dvdp) << e.label;
    EXPECT_EQ(q.d2vdtdp, e.d2vdtdp) << e.label;
    EXPECT_EQ(q.d2vdp2, e.d2vdp2) << e.label;
    EXPECT_EQ(q.tfus, e.tfus) << e.label;
    EXPECT_EQ(q.sfus, e.sfus) << e.label;
    if (e.cp >= 0.0) {  // mode 0 completes missing heat capacities
      EXPECT_EQ(q.cp, e.cp) << e.label;
    }
    EXPECT_EQ(q.tglass, 0.0);
  }
}

TEST_F(Tables, OxideElementAndEosTablesHoldTheirData) {
  const char* labels[kOxideRows] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO", "MnO",
                                    "MgO",  "NiO",  "CoO",   "CaO",   "Na2O",  "K2O", "P2O5",
                                    "H2O",  "CO2",  "SO3",   "Cl2O-1", "F2O-1", "FeO1_3"};
  for (int i = 0; i < kOxideRows; ++i) EXPECT_STREQ(bulkSystem[i].label, labels[i]);
  // Role 1 belongs to FeO in row 5 and role 2 to Fe2O3 in row 3, so the order of the roles is not
  // the order of the rows.
  EXPECT_EQ(bulkSystem[5].redoxRole, 1);
  EXPECT_EQ(bulkSystem[3].redoxRole, 2);
  EXPECT_EQ(bulkSystem[11].kcCoeff, 5.854);
  EXPECT_EQ(bulkSystem[11].cExtra, 5800.72);
  EXPECT_EQ(bulkSystem[13].cp, 305.27);
  EXPECT_EQ(bulkSystem[19].mw, 76.64622);  // never replaced
  EXPECT_EQ(bulkSystem[19].v, 1.6139);
  EXPECT_EQ(eosModelParameters[11].d2kdp2, 0.00711102);
  EXPECT_EQ(eosModelParameters[19].d3kdp3, -2.50008e-09);
  // Row 19 is spelled FeO1_3 in bulkSystem and FeO1.3 here, so the two tables can be joined by
  // index but not by label.
  EXPECT_STREQ(eosModelParameters[19].label, "FeO1.3");

  // The index is the atomic number, as oxygen at 8 shows. Slot 0 is a filler with weight 0 that
  // keeps the two in step.
  EXPECT_STREQ(elements[0].symbol, "!");
  EXPECT_EQ(elements[0].atomicWeight, 0.0);
  EXPECT_STREQ(elements[8].name, "oxygen");
  EXPECT_EQ(elements[8].atomicWeight, 15.9994);
  // Names are compared letter for letter as the table holds them.
  EXPECT_STREQ(elements[57].name, "lantahnum");
  EXPECT_STREQ(elements[104].name, "ruferfordium");
  EXPECT_STREQ(elements[106].symbol, "ZZ");
  EXPECT_EQ(elements[106].atomicWeight, 263.0);
}

// The calibration still missing: every row without data is listed, and no
// row that carries data is.
TEST_F(Tables, RowsWithoutCalibrationDataAreListed) {
  const std::vector<std::string> missing = solidRowsWithoutCalibrationData();
  for (const std::string& row : missing) {
    EXPECT_EQ(row.find("forsterite"), std::string::npos);
    EXPECT_EQ(row.find("quartz"), std::string::npos);
  }
  int withoutData = 0;
  // Solution rows are left out of the count, since they carry no data of their own in any case.
  for (int i = 0; i < npc; ++i)
    if (solids[i].tag == nullptr && solids[i].source == nullptr) ++withoutData;
  const char* tableName[] = {"yrvaneSolids", "zarvoSolids", "vuxoraSolids", "zarvoFluidSolids",
                             "zarvoFluidSolids"};
  int listed = 0;
  // rfind with position 0 tests whether the entry begins with the table's name. The list can name
  // rows of other tables as well, so only those of the selected one may be set against the count.
  for (const std::string& row : missing)
    if (row.rfind(std::string(tableName[mode]) + ":", 0) == 0) ++listed;
  EXPECT_EQ(listed, withoutData);
  if (mode == 1) {
    for (const std::string& row : missing) std::printf("no calibration data: %s\n", row.c_str());
    for (const std::string& row : liquidRowsWithoutCalibrationData())
      std::printf("no calibration data: %s\n", row.c_str());
  }
}

}  // namespace
}  // namespace orv
