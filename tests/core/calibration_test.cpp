// Calibration data of the model tables: every row has data or a listed marker,
// the model's own rows are exact, transcribed rows match their source entries,
// every row with data gives finite and physically sane properties, and the
// liquid interaction tables have their layout and known values. The test
// ProvenanceSummary prints the per-table provenance counts that
// docs/calibration.md reproduces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/calibration.h"
#include "core/mode.h"
#include "core/tables.h"
#include "liquid/liquid_v34_parameters.h"
#include "support/calc_mode_env.h"
#include "thermo/gibbs.h"

namespace orv {
namespace {

struct SolidTable {
  const char* name;
  SolidTableEntry* rows;
  int count;
  unsigned bit;
};
struct LiquidTable {
  const char* name;
  LiquidComponent* rows;
  int count;
  unsigned bit;
};
const SolidTable kSolidTables[] = {
    {"zarvoSolids", zarvoSolids, zarvoNpc, TABLE_ZARVO},
    {"vuxoraSolids", vuxoraSolids, vuxoraNpc, TABLE_VUXORA},
    {"zarvoFluidSolids", zarvoFluidSolids, zarvoFluidNpc, TABLE_ZARVO_FLUID},
    {"yrvaneSolids", yrvaneSolids, yrvaneNpc, TABLE_YRVANE},
};
const LiquidTable kLiquidTables[] = {
    {"zarvoLiquid", zarvoLiquid, zarvoNls, TABLE_ZARVO},
    {"vuxoraLiquid", vuxoraLiquid, vuxoraNls, TABLE_VUXORA},
    {"zarvoFluidLiquid", zarvoFluidLiquid, zarvoFluidNls, TABLE_ZARVO_FLUID},
    {"yrvaneLiquid", yrvaneLiquid, yrvaneNls, TABLE_YRVANE},
};

bool startsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The calibration entry behind each data-bearing row of a solid table (null:
// none), with the phase the row stands under.
struct SolidRow {
  int index;
  const char* phase;
  const SolidTableEntry* row;
  const SolidCalibration* cal;
};
std::vector<SolidRow> dataRows(const SolidTable& t) {
  std::vector<SolidRow> out;
  const char* phase = "";
  for (int i = 0; i < t.count; ++i) {
    const SolidTableEntry& e = t.rows[i];
    if (e.type == ROW_PHASE) phase = e.label;
    if (e.tag != nullptr) continue;  // a solution's own row carries no data
    out.push_back({i, phase, &e, findSolidCalibration(phase, e.label, t.bit)});
  }
  return out;
}

enum Class { QUOTED, TRANSCRIBED, DERIVED, ESTIMATED, MISSING, CLASS_COUNT };
const char* const kClassNames[CLASS_COUNT] = {"quoted", "transcribed", "derived", "estimated", "missing"};

Class classOf(const char* source, Provenance p) {
  if (source == nullptr || startsWith(source, "MISSING")) return MISSING;
  switch (p) {
    case PROV_MODEL: return QUOTED;
    case PROV_TRANSCRIBED: return TRANSCRIBED;
    case PROV_DERIVED: return DERIVED;
    default: return ESTIMATED;
  }
}

// ---------------------------------------------------------------- coverage

TEST(Calibration, EverySolidRowHasDataOrIsListedAsMissing) {
  const std::vector<std::string> listed = solidRowsWithoutCalibrationData();
  const std::set<std::string> listedSet(listed.begin(), listed.end());
  // The rows without any published data at hand; a change here must be deliberate.
  const std::set<std::string> expectedLabels = {"co-olivine", "aenigmatite"};
  for (const SolidTable& t : kSolidTables) {
    for (const SolidRow& r : dataRows(t)) {
      const std::string key = std::string(t.name) + ": " + std::to_string(r.index) + " " + r.row->label;
      if (r.cal == nullptr) {
        EXPECT_EQ(r.row->source, nullptr) << key;
        EXPECT_TRUE(listedSet.count(key)) << key << " has no data and is not listed";
        EXPECT_TRUE(expectedLabels.count(r.row->label)) << key << " lost its data";
      } else {
        EXPECT_STREQ(r.row->source, r.cal->source) << key;
        EXPECT_FALSE(listedSet.count(key)) << key;
      }
    }
  }
}

// A pure phase without data starts suppressed: with a Gibbs energy of 0 it
// could saturate against a liquid component as empty as itself (whitlockite
// against the liquid's Ca3(PO4)2 did, in a basalt at 1050 C). The one end
// member without data, co-olivine, pairs with a liquid component without data
// (CoSi0.5O2): neither outweighs the other.
TEST(Calibration, PhasesWithoutDataStartSuppressed) {
  for (const SolidTable& t : kSolidTables) {
    for (const SolidRow& r : dataRows(t)) {
      if (r.cal != nullptr) continue;
      if (r.row->type == ROW_PHASE) {
        EXPECT_EQ(r.row->included, 0) << t.name << " " << r.row->label;
      } else {
        EXPECT_STREQ(r.row->label, "co-olivine") << t.name;
      }
    }
  }
  for (unsigned table : {TABLE_ZARVO, TABLE_VUXORA, TABLE_ZARVO_FLUID, TABLE_YRVANE}) {
    const LiquidCalibration* co = findLiquidCalibration("CoSi0.5O2", table);
    ASSERT_NE(co, nullptr);
    EXPECT_TRUE(startsWith(co->source, "MISSING"));
  }
}

TEST(Calibration, EveryLiquidRowHasDataAndMissingRowsAreMarked) {
  EXPECT_TRUE(liquidRowsWithoutCalibrationData().empty());
  for (const LiquidTable& t : kLiquidTables) {
    for (int i = 0; i < t.count; ++i) {
      const LiquidComponent& c = t.rows[i];
      const LiquidCalibration* cal = findLiquidCalibration(c.label, t.bit);
      ASSERT_NE(cal, nullptr) << t.name << " " << c.label;
      // A marked row still keeps the evaluator finite: a fusion temperature.
      EXPECT_GT(c.liquidEos.tfus, 0.0) << t.name << " " << c.label;
      if (startsWith(cal->source, "MISSING")) {
        EXPECT_STREQ(c.label, "CoSi0.5O2") << t.name;
      }
    }
  }
}

// Each class of provenance says what it must: a file and entry, a method, or a
// method with its expected accuracy; and no text cites a section number.
// A derived liquid row rests on a transcribed crystal and published fusion and
// volume data, and states its accuracy and whatever in it is still estimated.
TEST(Calibration, ProvenanceTextsFollowTheirClass) {
  auto check = [](const char* label, Provenance p, const char* source, bool liquidRow) {
    ASSERT_NE(source, nullptr) << label;
    const std::string s = source;
    EXPECT_EQ(s.find("Part "), std::string::npos) << label;
    if (p == PROV_TRANSCRIBED) {
      EXPECT_TRUE(startsWith(source, "berman-jun92.bs: ")) << label << ": " << s;
    } else if (p == PROV_DERIVED && liquidRow) {
      EXPECT_TRUE(startsWith(source, "reference berman-jun92.bs: ")) << label << ": " << s;
      EXPECT_NE(s.find("accuracy"), std::string::npos) << label << ": " << s;
    } else if (p == PROV_DERIVED) {
      EXPECT_NE(s.find(" x berman-jun92.bs: "), std::string::npos) << label << ": " << s;
    } else if (p == PROV_ESTIMATED && !startsWith(source, "MISSING")) {
      const bool accuracy = s.find("accuracy") != std::string::npos || s.find("misfit") != std::string::npos;
      const bool standIn = s.find("mode 2 incomplete") != std::string::npos;
      EXPECT_TRUE(accuracy || standIn) << label << ": " << s;
    }
  };
  for (int i = 0; i < solidCalibrationCount; ++i)
    check(solidCalibration[i].label, solidCalibration[i].provenance, solidCalibration[i].source, false);
  for (int i = 0; i < liquidCalibrationCount; ++i)
    check(liquidCalibration[i].label, liquidCalibration[i].provenance, liquidCalibration[i].source, true);
}

// ------------------------------------------------------------ quoted rows exact

int rowOf(const SolidTable& t, const char* phase, const char* label) {
  for (const SolidRow& r : dataRows(t))
    if (std::strcmp(r.row->label, label) == 0 && std::strcmp(r.phase, phase) == 0) return r.index;
  return -1;
}

TEST(Calibration, TheModelsOwnSolidValuesHoldExactly) {
  struct Case {
    unsigned tables;  // where the row stands
    const char* phase;
    const char* label;
    double h, s, v, k0, k3, vCoef1, vCoef4;
  };
  const unsigned pureFluid = TABLE_ZARVO | TABLE_VUXORA | TABLE_YRVANE;
  const Case cases[] = {
      {TABLE_ALL, "olivine", "forsterite", -2174420.0, 94.01, 4.366, 238.64, -116240000.0, -7.91e-07, 8.8633e-09},
      {TABLE_ALL, "quartz", "quartz", -910700.0, 41.46, 2.269, 80.01, 491570000.0, -2.434e-06, 0.0},
      {TABLE_ALL, "nepheline", "k-nepheline", -8436178.56, 535.8612, 24.215752, 744.0, 8555720000.0, -2.05e-06,
       2.13e-08},
      {TABLE_ALL_BUT_VUXORA, "fayalite", "fayalite", -1479360.0, 150.93, 4.63, 248.93, -139100000.0, 2.9447e-05,
       0.0},
      {pureFluid, "fluid", "fluid", -54955.2356, 0, 0, 0, 0, 0, 0},
      {TABLE_ZARVO_FLUID | TABLE_YRVANE, "fluid", "co2duan", -54955.2356, 0, 0, 0, 0, 0, 0},
  };
  for (const SolidTable& t : kSolidTables) {
    for (const Case& c : cases) {
      const int i = rowOf(t, c.phase, c.label);
      ASSERT_EQ(i >= 0, (c.tables & t.bit) != 0) << t.name << " " << c.label;
      if (i < 0) continue;
      const EndMemberRef& r = t.rows[i].reference;
      EXPECT_EQ(r.h, c.h) << t.name << " " << c.label;
      EXPECT_EQ(r.s, c.s) << t.name << " " << c.label;
      EXPECT_EQ(r.v, c.v) << t.name << " " << c.label;
      EXPECT_EQ(r.k0, c.k0) << t.name << " " << c.label;
      EXPECT_EQ(r.k3, c.k3) << t.name << " " << c.label;
      EXPECT_EQ(r.vCoef1, c.vCoef1) << t.name << " " << c.label;
      EXPECT_EQ(r.vCoef4, c.vCoef4) << t.name << " " << c.label;
    }
    // The end members whose h (and v) differ between the phases they stand under.
    const struct {
      const char* phase;
      const char* label;
      double h, v;
    } variants[] = {{"cummingtonite", "cummingtonite", -12067517.0, 26.33},
                    {"clinoamphibole", "cummingtonite", -12067920.38, 26.34},
                    {"orthoamphibole", "cummingtonite", -12067920.38, 26.34},
                    {"cummingtonite", "grunerite", -9623300.0, 0},
                    {"clinoamphibole", "grunerite", -9623550.0, 0},
                    {"orthoamphibole", "grunerite", -9623550.0, 0}};
    for (const auto& c : variants) {
      const int i = rowOf(t, c.phase, c.label);
      ASSERT_GE(i, 0) << t.name << " " << c.phase << " " << c.label;
      EXPECT_EQ(t.rows[i].reference.h, c.h) << t.name << " " << c.phase << " " << c.label;
      if (c.v != 0) EXPECT_EQ(t.rows[i].reference.v, c.v) << t.name << " " << c.phase << " " << c.label;
    }
  }
  const int g = rowOf(kSolidTables[3], "graphite", "graphite");
  ASSERT_GE(g, 0);
  const EndMemberRef& gr = yrvaneSolids[g].reference;
  EXPECT_EQ(gr.cpType, 1);
  EXPECT_EQ(gr.eosType, 3);
  EXPECT_EQ(gr.deltaHTrans, -992.2);
  EXPECT_EQ(gr.vCoef2, 33.8);
}

TEST(Calibration, TheModelsOwnLiquidValuesHoldExactly) {
  struct Case {
    unsigned table;
    const char* label;
    double h, s, k2, v, dvdp, d2vdp2, tfus, sfus, cp;
  };
  const Case cases[] = {
      {TABLE_ZARVO, "SiO2", -906377, 46.029, -2455400, 2.69, -1.89e-05, 3.6e-10, 1999, 4.46, 82.6},
      {TABLE_ZARVO, "Fe2O3", -822000, 87.4, -5576800, 4.213, -2.53e-05, 4.4e-10, 1895, 60.41, 240.9},
      {TABLE_ZARVO, "KAlSiO4", -2111813.55, 133.9653, -13106700, 6.8375, -6.395e-05, 1.21e-09, 2023.15, 24.5, 217},
      {TABLE_VUXORA, "Si4O8", -3555755.403, 229.696, -9821600, 10.76, -7.56e-05, 1.44e-09, 1999, 17.84, 330.4},
      {TABLE_ZARVO_FLUID, "CaCO3", 0, 0, 0, 0, 0, 0, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    const LiquidCalibration* cal = findLiquidCalibration(c.label, c.table);
    ASSERT_NE(cal, nullptr) << c.label;
    EXPECT_EQ(cal->provenance, PROV_MODEL) << c.label;
    EXPECT_EQ(cal->reference.h, c.h) << c.label;
    EXPECT_EQ(cal->reference.s, c.s) << c.label;
    EXPECT_EQ(cal->reference.k2, c.k2) << c.label;
    EXPECT_EQ(cal->liquidEos.v, c.v) << c.label;
    EXPECT_EQ(cal->liquidEos.dvdp, c.dvdp) << c.label;
    EXPECT_EQ(cal->liquidEos.d2vdp2, c.d2vdp2) << c.label;
    EXPECT_EQ(cal->liquidEos.tfus, c.tfus) << c.label;
    EXPECT_EQ(cal->liquidEos.sfus, c.sfus) << c.label;
    EXPECT_EQ(cal->liquidEos.cp, c.cp) << c.label;
  }
  const LiquidCalibration* water = findLiquidCalibration("H2O", TABLE_VUXORA);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->reference.h, 663.955);
  EXPECT_EQ(water->reference.s, 9.219);
  EXPECT_EQ(water->liquidEos.v, 2.775);
  EXPECT_EQ(water->liquidEos.dvdt, 0.001086);
  EXPECT_EQ(water->liquidEos.dvdp, -6e-05);
  // The liquid heat capacity of a component is the sum of its oxides' (KAlSiO4:
  // 1/2 K2O + 1/2 Al2O3 + SiO2), the method the derived rows use.
  EXPECT_DOUBLE_EQ(0.5 * 98.5 + 0.5 * 170.3 + 82.6, findLiquidCalibration("KAlSiO4", TABLE_ZARVO)->liquidEos.cp);
  EXPECT_DOUBLE_EQ(2 * 94.2 + 82.6, findLiquidCalibration("Mg2SiO4", TABLE_ZARVO)->liquidEos.cp);
}

// ---------------------------------------------------------- transcription

std::string dataPath(const char* file) { return std::string(ORV_CALIBRATION_TEST_DATA) + "/" + file; }

// Entries of an excerpt file: "== NAME" lines, then the entry's lines; for
// each, the numbers of the lines whose code (after any '!') is ST, C1, V1, T1
// (Berman) or ST (ds62).
std::map<std::string, std::map<std::string, std::vector<double>>> readExcerpt(const char* file) {
  std::map<std::string, std::map<std::string, std::vector<double>>> out;
  std::ifstream in(dataPath(file));
  EXPECT_TRUE(in.good()) << dataPath(file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      current = line.substr(3);
      continue;
    }
    if (current.empty()) continue;
    std::size_t start = line.find_first_not_of("!");
    std::istringstream words(line.substr(start == std::string::npos ? 0 : start));
    std::string code;
    words >> code;
    if (code != "ST" && code != "C1" && code != "V1" && code != "T1") continue;
    std::vector<double> values;
    double x;
    while (words >> x) values.push_back(x);
    out[current][code] = values;
  }
  return out;
}

// The entry's values in the table's units and order, times n formula units.
EndMemberRef bermanReference(const std::map<std::string, std::vector<double>>& e, double n) {
  EndMemberRef r;
  const std::vector<double>& st = e.at("ST");
  r.h = n * st[1];
  r.s = n * st[2];
  r.v = n * st[3];
  if (e.count("C1")) {
    const std::vector<double>& c1 = e.at("C1");
    r.k0 = n * c1[0];
    r.k1 = n * c1[1];
    r.k2 = n * c1[2];
    r.k3 = n * c1[3];
  }
  if (e.count("V1")) {  // stored T terms first, scaled by 1e5 (and P^2 by 1e8)
    const std::vector<double>& v1 = e.at("V1");
    r.vCoef1 = v1[2] * 1e-5;
    r.vCoef2 = v1[3] * 1e-8;
    r.vCoef3 = v1[0] * 1e-5;
    r.vCoef4 = v1[1] * 1e-5;
  }
  if (e.count("T1")) {
    const std::vector<double>& t1 = e.at("T1");
    r.tTrans = t1[0];
    r.l1 = std::sqrt(n) * t1[2];
    r.l2 = std::sqrt(n) * t1[3];
    r.deltaHTrans = n * t1[4];
  }
  return r;
}

void expectSameReference(const EndMemberRef& want, const EndMemberRef& got, const std::string& what) {
  const double w[] = {want.h, want.s, want.v, want.k0, want.k1, want.k2, want.k3, want.tTrans,
                      want.deltaHTrans, want.l1, want.l2, want.vCoef1, want.vCoef2, want.vCoef3, want.vCoef4};
  const double g[] = {got.h, got.s, got.v, got.k0, got.k1, got.k2, got.k3, got.tTrans,
                      got.deltaHTrans, got.l1, got.l2, got.vCoef1, got.vCoef2, got.vCoef3, got.vCoef4};
  const char* names[] = {"h", "s", "v", "k0", "k1", "k2", "k3", "tTrans", "deltaHTrans", "l1", "l2",
                         "vCoef1", "vCoef2", "vCoef3", "vCoef4"};
  for (int i = 0; i < 15; ++i) EXPECT_NEAR(g[i], w[i], 1e-9 * std::fabs(w[i]) + 1e-300) << what << " " << names[i];
  EXPECT_EQ(got.cpType, 0) << what;
  EXPECT_EQ(got.eosType, 0) << what;
}

// Every transcribed row equals its source entry after the unit and order
// conversion; a row derived as n formula units equals n times it.
TEST(Calibration, TranscribedRowsMatchTheirSourceEntries) {
  const auto berman = readExcerpt("berman-jun92-excerpt.bs");
  int checked = 0;
  for (int i = 0; i < solidCalibrationCount; ++i) {
    const SolidCalibration& c = solidCalibration[i];
    std::string s = c.source;
    double n = 1.0;
    if (c.provenance == PROV_DERIVED) {
      const std::size_t x = s.find(" x berman-jun92.bs: ");
      ASSERT_NE(x, std::string::npos) << c.label;
      n = std::stod(s.substr(0, x));
      s = s.substr(x + 3);
    } else if (c.provenance != PROV_TRANSCRIBED) {
      continue;
    }
    const std::string prefix = "berman-jun92.bs: ";
    ASSERT_EQ(s.rfind(prefix, 0), 0u) << c.label;
    std::string entry = s.substr(prefix.size());
    entry = entry.substr(0, entry.find(" ("));
    ASSERT_TRUE(berman.count(entry)) << c.label << ": no excerpt of " << entry;
    expectSameReference(bermanReference(berman.at(entry), n), c.reference, std::string(c.label) + " <- " + entry);
    ++checked;
  }
  EXPECT_GE(checked, 40);
}

// Rows fitted from the ds62 dataset keep its h, s and v at the reference state.
TEST(Calibration, FittedRowsKeepTheirSourceReferenceState) {
  const auto hp = readExcerpt("hp-ds62-excerpt.txt");
  int checked = 0;
  for (int i = 0; i < solidCalibrationCount; ++i) {
    const SolidCalibration& c = solidCalibration[i];
    const std::string s = c.source;
    const std::string prefix = "hp-ds62.txt: ";
    if (s.rfind(prefix, 0) != 0) continue;
    const std::string entry = s.substr(prefix.size(), s.find_first_of(",;", prefix.size()) - prefix.size());
    ASSERT_TRUE(hp.count(entry)) << c.label << ": no excerpt of " << entry;
    const std::vector<double>& st = hp.at(entry).at("ST");
    EXPECT_EQ(c.reference.h, st[1]) << c.label;
    EXPECT_EQ(c.reference.s, st[2]) << c.label;
    EXPECT_EQ(c.reference.v, st[3]) << c.label;
    EXPECT_EQ(c.provenance, PROV_ESTIMATED) << c.label;
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

// Partial molar volume at 1673 K (J/bar) with its temperature and pressure
// derivatives of oxide components in silicate liquids: Lange and Carmichael
// (1987) and Kress and Carmichael (1991).
struct OxideVolume {
  const char* oxide;
  double v, dvdt, dvdp;
};
constexpr OxideVolume kOxideVolumes[] = {
    {"SiO2", 2.690, 0.0, -1.89e-05},     {"TiO2", 2.316, 7.24e-04, -2.31e-05}, {"Al2O3", 3.711, 2.62e-04, -2.26e-05},
    {"Fe2O3", 4.213, 9.09e-04, -2.53e-05}, {"FeO", 1.365, 2.92e-04, -0.45e-05}, {"MgO", 1.145, 2.62e-04, 0.27e-05},
    {"CaO", 1.657, 2.92e-04, 0.34e-05},  {"Na2O", 2.878, 7.41e-04, -2.40e-05}, {"K2O", 4.584, 11.91e-04, -6.75e-05},
};
const OxideVolume& oxideVolume(const std::string& oxide) {
  // Oxides without a published value take the stand-in their rows name.
  const std::map<std::string, std::string> standIn = {{"Cr2O3", "Al2O3"}, {"MnO", "FeO"}, {"NiO", "FeO"}};
  const std::string name = standIn.count(oxide) ? standIn.at(oxide) : oxide;
  for (const OxideVolume& o : kOxideVolumes)
    if (name == o.oxide) return o;
  ADD_FAILURE() << "no partial molar volume of " << oxide;
  return kOxideVolumes[0];
}

// Every mode-1 liquid row stands on its cited data: its crystal is the Berman
// entry it names (sodium metasilicate: the cited h and s with the stated
// reaction's heat capacity); tfus is the published melting point and
// sfus tfus the published enthalpy of fusion, each within its published
// uncertainty (the fit to the constraint table moves them inside it), or the
// stated analogue of the published values; the liquid heat capacity is the
// oxide table's sum; v, dV/dT and dV/dP are sums of the published partial
// molar values, which reproduce the model's own rows.
TEST(Calibration, LiquidRowsStandOnTheirPublishedSources) {
  const auto berman = readExcerpt("berman-jun92-excerpt.bs");
  struct Row {
    const char* label;
    std::vector<std::pair<const char*, double>> oxides;
    double tfus, dhfus, tOfDh;  // dhfus 0: checked below as an analogue
    double tfusSigma, dhfusSigma;  // published uncertainties (0: the value exactly)
  };
  const Row rows[] = {
      {"SiO2", {{"SiO2", 1}}, 1999, 0, 0, 0, 0},
      {"Fe2O3", {{"Fe2O3", 1}}, 1895, 0, 0, 0, 0},
      {"KAlSiO4", {{"K2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 1}}, 2023.15, 0, 0, 0, 0},
      {"Al2O3", {{"Al2O3", 1}}, 2327, 111100, 2327, 6, 5000},
      {"CaSiO3", {{"CaO", 1}, {"SiO2", 1}}, 1817, 57300, 1817, 5, 2900},
      {"Fe2SiO4", {{"FeO", 2}, {"SiO2", 1}}, 1490, 89251, 1490, 5, 1100},
      {"Mg2SiO4", {{"MgO", 2}, {"SiO2", 1}}, 2163, 142000, 2174, 20, 14000},
      {"Na2SiO3", {{"Na2O", 1}, {"SiO2", 1}}, 1361, 52200, 1361, 3, 1500},
      {"TiO2", {{"TiO2", 1}}, 2130, 66944, 2130, 20, 10000},
      {"MgCr2O4", {{"MgO", 1}, {"Cr2O3", 1}}, 2327, 0, 0, 0, 0},
      {"MnSi0.5O2", {{"MnO", 1}, {"SiO2", 0.5}}, 1618, 0, 0, 0, 0},
      {"NiSi0.5O2", {{"NiO", 1}, {"SiO2", 0.5}}, 1490, 0, 0, 0, 0},
  };
  auto cal = [](const char* label) { return findLiquidCalibration(label, TABLE_ZARVO); };
  for (const Row& r : rows) {
    const LiquidCalibration* c = cal(r.label);
    ASSERT_NE(c, nullptr) << r.label;
    const LiquidEosRef& e = c->liquidEos;
    double v = 0, dvdt = 0, dvdp = 0, cp = 0;
    for (auto [oxide, n] : r.oxides) {
      const OxideVolume& o = oxideVolume(oxide);
      v += n * o.v;
      dvdt += n * o.dvdt;
      dvdp += n * o.dvdp;
      for (int k = 0; k < nc; ++k)
        if (std::strcmp(bulkSystem[k].label, oxide) == 0) cp += n * bulkSystem[k].cp;
    }
    EXPECT_NEAR(e.v, v, 1e-12) << r.label;
    EXPECT_NEAR(e.dvdt, dvdt, 1e-15) << r.label;
    EXPECT_NEAR(e.dvdp, dvdp, 1e-17) << r.label;
    EXPECT_NEAR(e.cp, cp, 1e-9) << r.label;
    EXPECT_NEAR(e.tfus, r.tfus, r.tfusSigma * (1 + 1e-12)) << r.label;
    if (r.dhfus != 0) EXPECT_NEAR(e.sfus * r.tOfDh, r.dhfus, r.dhfusSigma * (1 + 1e-6) + 1e-4) << r.label;
    const std::string s = c->source;
    const std::string prefix = "reference berman-jun92.bs: ";
    if (s.rfind(prefix, 0) == 0) {
      const std::string entry = s.substr(prefix.size(), s.find(';') - prefix.size());
      ASSERT_TRUE(berman.count(entry)) << r.label << ": no excerpt of " << entry;
      expectSameReference(bermanReference(berman.at(entry), 1.0), c->reference, std::string(r.label) + " <- " + entry);
    }
  }
  // Analogues where the compound has no fusion of its own at hand: the
  // published per-atom entropy of fusion of Al2O3, and fayalite's per half
  // formula.
  EXPECT_NEAR(cal("MgCr2O4")->liquidEos.sfus, 7.0 / 5.0 * 111100.0 / 2327.0, 1e-7);
  EXPECT_NEAR(cal("MnSi0.5O2")->liquidEos.sfus, 0.5 * 89251.0 / 1490.0, 1e-7);
  EXPECT_NEAR(cal("NiSi0.5O2")->liquidEos.sfus, 0.5 * 89251.0 / 1490.0, 1e-7);
  // Sodium metasilicate: h and s of the JANAF tables (h within the row's
  // stated +-10 kJ, where the fit takes it); heat capacity 2 jadeite -
  // corundum - 3 coesite.
  const EndMemberRef& na = cal("Na2SiO3")->reference;
  EXPECT_NEAR(na.h, -1561430.0, 10000.0 * (1 + 1e-9));
  EXPECT_EQ(na.s, 113.85);
  const EndMemberRef jd = bermanReference(berman.at("JADEITE"), 2.0), cor = bermanReference(berman.at("CORUNDUM"), 1.0),
                     coe = bermanReference(berman.at("COESITE"), 3.0);
  EXPECT_NEAR(na.k0, jd.k0 - cor.k0 - coe.k0, 1e-6);
  EXPECT_NEAR(na.k1, jd.k1 - cor.k1 - coe.k1, 1e-6);
  EXPECT_NEAR(na.k2, jd.k2 - cor.k2 - coe.k2, 1e-2);
  EXPECT_NEAR(na.k3, jd.k3 - cor.k3 - coe.k3, 10.0);
}

// ---------------------------------------------------- properties of the rows

// Rows whose properties the evaluator builds from laws of its own (the fluid
// equations of state, the metal laws) rather than from the row's data.
bool builtFromOwnLaws(const SolidTableEntry& e) {
  const char* const names[] = {"fluid", "h2oduan", "co2duan", "Fe-metal", "Ni-metal", "Fe-liquid", "Ni-liquid"};
  for (const char* n : names)
    if (std::strcmp(e.label, n) == 0) return true;
  return false;
}

// Liquid species with formulas of the evaluator's own besides the row's data.
bool specialLiquid(const char* label) {
  const char* const names[] = {"SiO2", "H2O", "CO2", "CaCO3"};
  for (const char* n : names)
    if (std::strcmp(label, n) == 0) return true;
  return false;
}

bool finite(const ThermoData& d) {
  const double f[] = {d.g, d.h, d.s, d.v, d.cp, d.dcpdt, d.dvdt, d.dvdp, d.d2vdt2, d.d2vdp2, d.d2vdtdp};
  for (double x : f)
    if (!std::isfinite(x)) return false;
  return true;
}

class CalibrationInMode : public ::testing::Test {
 protected:
  void SetUp() override { mode = test::fixCalculationModeFromEnvironment(); }
  int mode = 1;
};

// G, H, S and V of every row with data of the current mode's tables are finite
// at 298.15, 1000 and 1500 K and at 1 bar and 10 kbar, and G = H - T S.
TEST_F(CalibrationInMode, PropertiesOfEveryRowAreFinite) {
  const double temperatures[] = {298.15, 1000.0, 1500.0};
  const double pressures[] = {1.0, 10000.0};
  for (int i = 0; i < npc; ++i) {
    const SolidTableEntry& e = solids[i];
    if (e.tag != nullptr || e.source == nullptr || builtFromOwnLaws(e)) continue;
    for (double t : temperatures) {
      for (double p : pressures) {
        ThermoData d;
        ASSERT_EQ(gibbs(e.label, &e.reference, nullptr, nullptr, &d, t, p), 1) << e.label;
        EXPECT_TRUE(finite(d)) << e.label << " at " << t << " K, " << p << " bar";
        EXPECT_NEAR(d.g, d.h - t * d.s, 1e-9 * std::fabs(d.h) + 1e-6) << e.label;
      }
    }
  }
  for (int i = 0; i < nls; ++i) {
    const LiquidComponent& c = liquid[i];
    ThermoData cache = c.fusionCache;
    for (double t : temperatures) {
      for (double p : pressures) {
        ThermoData d;
        if (gibbs(c.label, &c.reference, &c.liquidEos, &cache, &d, t, p) != 1) {
          // The evaluator's special liquid species may still be unavailable in
          // a partial build; every other row must evaluate.
          EXPECT_TRUE(specialLiquid(c.label)) << c.label << " at " << t << " K, " << p << " bar";
          continue;
        }
        EXPECT_TRUE(finite(d)) << c.label << " at " << t << " K, " << p << " bar";
      }
    }
  }
}

Provenance provenanceOf(const SolidTableEntry& e) {
  for (int i = 0; i < solidCalibrationCount; ++i)
    if (solidCalibration[i].source == e.source && std::strcmp(solidCalibration[i].label, e.label) == 0)
      return solidCalibration[i].provenance;
  ADD_FAILURE() << e.label << " has a source but no calibration entry";
  return PROV_ESTIMATED;
}

// The data of every solid row make physical sense over the range where the
// program is used: positive volume that shrinks with pressure and grows with
// temperature, and a heat capacity near the Dulong-Petit value per atom. A
// field swapped, scaled or given the wrong sign in transcription shows here.
TEST_F(CalibrationInMode, SolidRowsArePhysicallySane) {
  for (int i = 0; i < npc; ++i) {
    const SolidTableEntry& e = solids[i];
    if (e.tag != nullptr || e.source == nullptr || e.atomCount <= 0 || builtFromOwnLaws(e)) continue;
    if (provenanceOf(e) == PROV_MODEL) continue;  // the model's own rows are exact as they are
    const bool silica = std::strcmp(e.label, "tridymite") == 0 || std::strcmp(e.label, "cristobalite") == 0;
    for (double t = 400.0; t <= 2000.0; t += 200.0) {
      for (double p : {1.0, 10000.0, 50000.0}) {
        ThermoData d;
        ASSERT_EQ(gibbs(e.label, &e.reference, nullptr, nullptr, &d, t, p), 1) << e.label;
        EXPECT_GT(d.v, 0.0) << e.label << " at " << t << " K, " << p << " bar";
        // The silica polymorphs carry the evaluator's pressure-shifted lambda
        // term, whose volume derivatives are the model's and not the row's.
        if (!silica) EXPECT_LT(d.dvdp, 0.0) << e.label << " at " << t << " K, " << p << " bar";
        if (p == 1.0) {
          EXPECT_GT(d.dvdt, 0.0) << e.label << " at " << t << " K";
          const double perAtom = d.cp / e.atomCount;
          if (t >= 1000.0) EXPECT_GT(perAtom, 0.6 * 3 * kGasConstant) << e.label << " at " << t << " K";
          EXPECT_LT(perAtom, 2.0 * 3 * kGasConstant) << e.label << " at " << t << " K";
        }
      }
    }
  }
}

// The silica polymorphs, evaluated as the program evaluates them (each with the
// evaluator's own constant and, for quartz, its built-in high form), take
// their published 1-bar transitions: quartz-tridymite at 867 C,
// tridymite-cristobalite at 1470 C and the melting of cristobalite to liquid
// SiO2 at 1713 C (Fenner 1913), each within the tolerance of its line in the
// calibration's constraint table (10, 20 and 22.4 K), where the fit of the
// rows' h and s to the transitions and their published entropies puts them.
// Each transition's Clapeyron slope dT/dP = dV/dS has the sign of the
// published volumes: tridymite less dense than quartz, beta-cristobalite
// slightly denser than high tridymite (Berman's data), and the liquid's
// melting curve rising (Jackson 1976).
TEST_F(CalibrationInMode, SilicaPolymorphsTakeTheirPublishedTransitions) {
  auto at = [](const char* label, double t, double p) {
    int row = -1;
    for (int i = 0; i < npc && row < 0; ++i)
      if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, label) == 0) row = i;
    EXPECT_GE(row, 0) << label;
    ThermoData d;
    EXPECT_EQ(gibbs(label, &solids[row].reference, nullptr, nullptr, &d, t, p), 1) << label;
    return d;
  };
  struct Pair {
    const char* low;
    const char* high;  // null: liquid SiO2
    double tC, tolerance;
    int slopeSign;
  };
  const Pair pairs[] = {{"quartz", "tridymite", 867.0, 10.0, 1}, {"tridymite", "cristobalite", 1470.0, 20.0, -1},
                        {"cristobalite", nullptr, 1713.0, 22.4, 1}};
  int silica = -1;
  for (int i = 0; i < nls; ++i)
    if (std::strcmp(liquid[i].label, "SiO2") == 0) silica = i;
  for (const Pair& c : pairs) {
    if (c.high == nullptr && (mode == CALC_MODE_VUXORA || silica < 0)) continue;  // mode 2 has Si4O8
    const double t = c.tC + 273.15;
    auto upper = [&](double tt) {
      if (c.high != nullptr) return at(c.high, tt, 1.0);
      const LiquidComponent& l = liquid[silica];
      ThermoData cache = l.fusionCache, d;
      EXPECT_EQ(gibbs(l.label, &l.reference, &l.liquidEos, &cache, &d, tt, 1.0), 1);
      return d;
    };
    const ThermoData a = at(c.low, t, 1.0), b = upper(t);
    const std::string what = std::string(c.low) + " - " + (c.high ? c.high : "liquid");
    // The higher-temperature form is the stable one above the tolerance, the
    // other below it: the transition lies within it.
    EXPECT_LT(upper(t + c.tolerance).g, at(c.low, t + c.tolerance, 1.0).g) << what;
    EXPECT_GT(upper(t - c.tolerance).g, at(c.low, t - c.tolerance, 1.0).g) << what;
    const double ds = b.s - a.s, dv = b.v - a.v;
    EXPECT_GT(ds, 0.0) << what;
    EXPECT_EQ(dv / ds > 0.0 ? 1 : -1, c.slopeSign) << what << ": dT/dP " << dv / ds << " K/bar";
  }
}

// -------------------------------------------------- liquid interaction tables

int pairRow(int i, int j) { return 18 * i - i * (i - 1) / 2 + (j - i - 1); }

std::string pairLabel(const char* later, const char* earlier) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "W(%-10s,%-10s)", later, earlier);
  return buf;
}

TEST(Calibration, InteractionTablesHaveTheirLayoutAndKnownValues) {
  const char* const mode1[19] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2",
                                 "Mg2SiO4", "NiSi0.5O2", "CoSi0.5O2", "CaSiO3", "Na2SiO3", "KAlSiO4",
                                 "Ca3(PO4)2", "CO2", "SO3", "Cl2O-1", "F2O-1", "H2O"};
  const char* mode2[19];
  for (int i = 0; i < 19; ++i) mode2[i] = mode1[i];
  mode2[0] = "Si4O8";
  mode2[2] = "Al4O6";
  mode2[10] = "Ca2Si2O6";
  mode2[11] = "NaSi0.5O1.5";
  int nonZero1 = 0, nonZero2 = 0;
  for (int i = 0; i < 19; ++i) {
    for (int j = i + 1; j < 19; ++j) {
      const int k = pairRow(i, j);
      ASSERT_LT(k, kV34ParameterRows);
      EXPECT_EQ(pairLabel(mode1[j], mode1[i]), zarvoModelParameters[k].label) << k;
      EXPECT_EQ(pairLabel(mode2[j], mode2[i]), vuxoraModelParameters[k].label) << k;
      const ModelParameter* both[] = {&zarvoModelParameters[k], &vuxoraModelParameters[k]};
      for (const ModelParameter* m : both) {
        EXPECT_EQ(m->entropy, 0.0);
        EXPECT_EQ(m->volume, 0.0);
        EXPECT_EQ(m->activeH + m->activeS + m->activeV, 0);
      }
      nonZero1 += zarvoModelParameters[k].enthalpy != 0.0;
      nonZero2 += vuxoraModelParameters[k].enthalpy != 0.0;
    }
  }
  EXPECT_EQ(pairRow(17, 18), 170);
  // The values the model quotes.
  EXPECT_EQ(zarvoModelParameters[0].enthalpy, 26266.7);
  EXPECT_EQ(zarvoModelParameters[17].enthalpy, 30967.3);
  EXPECT_EQ(zarvoModelParameters[pairRow(11, 18)].enthalpy, -96937.6);
  EXPECT_EQ(vuxoraModelParameters[0].enthalpy, 15094.7);
  EXPECT_EQ(vuxoraModelParameters[1].enthalpy, -296975.2);
  // Spot values of the source pair list, and its pairs without a value.
  EXPECT_EQ(zarvoModelParameters[pairRow(3, 5)].enthalpy, -179064.9);
  EXPECT_EQ(zarvoModelParameters[pairRow(14, 18)].enthalpy, 23255.4);
  EXPECT_EQ(zarvoModelParameters[pairRow(6, 14)].enthalpy, 0.0);
  EXPECT_EQ(zarvoModelParameters[pairRow(15, 16)].enthalpy, 0.0);
  // 108 non-zero pairs in the mode-1 calibration, 105 known (see the data file).
  EXPECT_EQ(nonZero1, 105);
  EXPECT_EQ(nonZero2, 2);
  EXPECT_TRUE(kVuxoraParametersIncomplete);
}

TEST(Calibration, OnlyTheIncompleteModeHasANotice) {
  for (int mode = 0; mode <= 4; ++mode) {
    const char* notice = calibrationNotice(mode);
    if (mode == CALC_MODE_VUXORA) {
      ASSERT_NE(notice, nullptr);
      EXPECT_NE(std::string(notice).find("incomplete"), std::string::npos);
    } else {
      EXPECT_EQ(notice, nullptr) << mode;
    }
  }
}

// ------------------------------------------------------------------ summary

// Prints the rows per provenance class of every table and lists every
// estimated and missing row; docs/calibration.md carries this output.
TEST(Calibration, ProvenanceSummary) {
  std::printf("%-18s %7s %12s %8s %10s %8s\n", "table", "quoted", "transcribed", "derived", "estimated",
              "missing");
  std::vector<std::string> listing;
  for (const SolidTable& t : kSolidTables) {
    int count[CLASS_COUNT] = {};
    for (const SolidRow& r : dataRows(t)) {
      const Class k = r.cal ? classOf(r.cal->source, r.cal->provenance) : MISSING;
      ++count[k];
      if (k == ESTIMATED || k == MISSING)
        listing.push_back(std::string(t.name) + " " + std::to_string(r.index) + " " + r.phase + "/" +
                          r.row->label + ": " + kClassNames[k]);
    }
    std::printf("%-18s %7d %12d %8d %10d %8d\n", t.name, count[0], count[1], count[2], count[3], count[4]);
  }
  for (const LiquidTable& t : kLiquidTables) {
    int count[CLASS_COUNT] = {};
    for (int i = 0; i < t.count; ++i) {
      const LiquidCalibration* cal = findLiquidCalibration(t.rows[i].label, t.bit);
      const Class k = cal ? classOf(cal->source, cal->provenance) : MISSING;
      ++count[k];
      // A derived row names what in it is still estimated.
      const std::string source = cal ? cal->source : "";
      const std::size_t part = source.find("estimated: ");
      if (k == ESTIMATED || k == MISSING)
        listing.push_back(std::string(t.name) + " " + std::to_string(i) + " " + t.rows[i].label + ": " +
                          kClassNames[k]);
      else if (part != std::string::npos)
        listing.push_back(std::string(t.name) + " " + std::to_string(i) + " " + t.rows[i].label + ": " +
                          kClassNames[k] + ", " + source.substr(part, source.find(" from ", part) - part));
    }
    std::printf("%-18s %7d %12d %8d %10d %8d\n", t.name, count[0], count[1], count[2], count[3], count[4]);
  }
  int known1 = 0, known2 = 0;
  for (int k = 0; k < kV34ParameterRows; ++k) {
    known1 += zarvoModelParameters[k].enthalpy != 0.0;
    known2 += vuxoraModelParameters[k].enthalpy != 0.0;
  }
  std::printf("zarvoModelParameters: 171 rows, %d non-zero from the published pair list, 3 non-zero pairs missing\n",
              known1);
  std::printf("vuxoraModelParameters: 171 rows, %d non-zero quoted, 64 non-zero pairs missing\n", known2);
  for (const std::string& line : listing) std::printf("  %s\n", line.c_str());
}

}  // namespace
}  // namespace orv
