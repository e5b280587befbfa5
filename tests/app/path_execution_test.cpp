// Calculation paths of the example basalt through the real engine: isobaric
// cooling with equilibrium and with fractional crystallisation, liquid
// extraction, isenthalpic and isentropic decompression, assimilation in
// increments, and failed steps ended or tolerated. After every converged
// equilibrium the cations of the system plus those of the removed material
// equal the cations of the problem plus the assimilant added so far.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/input_file.h"
#include "app/menu.h"
#include "app/path_execution.h"
#include "app/startup.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/tovrin.h"
#include "phases/register_phases.h"
#include "thermo/oxygen_buffers.h"
#include "support/calc_mode_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kOxygen = 8;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Moles of every element but oxygen, which a buffer lets in and out.
std::vector<double> cations(const std::vector<double>& oxides) {
  std::vector<double> e(107, 0.0);
  for (int i = 0; i < nc; ++i)
    for (int z = 1; z < 107; ++z)
      if (z != kOxygen) e[z] += oxides[i] * bulkSystem[i].elmStoich[z];
  return e;
}

void addSpecies(std::vector<double>& ox, const std::vector<double>& stoich, double moles) {
  for (int i = 0; i < nc; ++i) ox[i] += moles * stoich[i];
}

// Oxides of everything the record of removed material holds.
std::vector<double> removedOxides(const TovrinState* r) {
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0);
  if (r == nullptr) return ox;
  for (int j = 0; j < npc && j < static_cast<int>(r->nFracInstances.size()); ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    for (int inst = 0; inst < r->nFracInstances[j]; ++inst) {
      if (solids[j].na <= 1) addSpecies(ox, solids[j].oxStoich, r->fracSolidComp[j][inst]);
      else
        for (int e = 1; e <= solids[j].na; ++e) addSpecies(ox, solids[j + e].oxStoich, r->fracSolidComp[j + e][inst]);
    }
  }
  for (std::size_t k = 0; k < r->fracLiquidComp.size(); ++k) addSpecies(ox, liquid[k].oxStoich, r->fracLiquidComp[k]);
  return ox;
}

// Oxides of the whole assimilant of `s`.
std::vector<double> assimilantOxides(const TovrinState& s) {
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0);
  auto amount = [&s](int slot) {
    const std::size_t u = static_cast<std::size_t>(slot);
    return u < s.nAssimilantLiqComp.size() && s.nAssimilantLiqComp[u] > 0 ? s.assimilantLiqComp[u][0] : 0.0;
  };
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    if (solids[j].na <= 1) addSpecies(ox, solids[j].oxStoich, amount(j));
    else
      for (int e = 1; e <= solids[j].na; ++e) addSpecies(ox, solids[j + e].oxStoich, amount(j + e));
  }
  for (int k = 0; k < nlc; ++k) addSpecies(ox, liquid[k].oxStoich, amount(npc + k));
  return ox;
}

// Called by the engine at every converged equilibrium of a path.
std::function<void()> onEquilibrium;
int equilibriumHook(void*) {
  if (onEquilibrium) onEquilibrium();
  return 1;
}

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The header after `heading` and the rows below it; every row as wide as the header.
Table parseTable(const fs::path& file, const std::string& heading) {
  std::istringstream in(slurp(file));
  Table t;
  bool seenHeading = false;
  for (std::string line; std::getline(in, line);) {
    if (!seenHeading) {
      seenHeading = line == heading;
    } else if (t.header.empty()) {
      t.header = tokens(line);
    } else if (!tokens(line).empty()) {
      t.rows.push_back(tokens(line));
    }
  }
  return t;
}

class PathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment();
    registerPhaseModels();
  }

  void SetUp() override {
    home = fs::current_path();
    dir = fs::temp_directory_path() / ("orv-paths-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
    modeFlag = 2;
    ptpathFlag = 4;
    putOutputDataToFileHook = &equilibriumHook;
  }

  // Each equilibrium the path reaches, as the path left it.
  std::vector<std::unique_ptr<TovrinState, void (*)(TovrinState*)>> steps;
  void keepEachEquilibrium() {
    onEquilibrium = [this] { steps.emplace_back(copyTovrinStateStructure(tovrinState, nullptr), destroyTovrinStateStructure); };
  }
  // A problem file in the test's directory: its title, the grams of each
  // oxide and the lines that follow them.
  std::string problemFile(const std::string& name, const std::string& title,
                          std::initializer_list<std::pair<const char*, double>> grams, const std::string& rest) {
    std::ofstream file(dir / name);
    file << "Title: " << title << "\n";
    for (const auto& [oxide, g] : grams) file << "Initial Composition: " << oxide << " " << g << "\n";
    file << rest;
    return (dir / name).string();
  }

  void TearDown() override {
    onEquilibrium = nullptr;
    putOutputDataToFileHook = nullptr;
    fs::current_path(home);
    if (!HasFailure()) fs::remove_all(dir);
    modeFlag = 4;
  }

  // Reads the example basalt (or another example) with `extra` lines and sets
  // the path. Without a buffer the system is closed to oxygen as well; with
  // one it exchanges oxygen only.
  void readBasalt(const std::string& extra, double tStart, double tStop, double tInc, double pStart, double pStop,
                  double pInc, bool buffered = false, const char* example = "morb-vg2.zarvo") {
    std::ofstream(dir / "problem.zarvo") << slurp(fs::path(ORV_EXAMPLES) / example) << "\n"
                                         << (buffered ? "" : "Log fO2 Path: None\n") << extra;
    ASSERT_EQ(menu_option1((dir / "problem.zarvo").string()), 1);
    ASSERT_EQ(menu_option2(tStart, tStop, tInc, pStart, pStop, pInc), 1);
    tovrinState->outputMode = OUTPUT_BOTH;
    initial = cations(tovrinState->bulkComp);
  }

  // After every equilibrium: system + removed = problem + assimilant added, per
  // element, to 1e-10 relative.
  void checkBalanceAtEveryEquilibrium() {
    onEquilibrium = [this] {
      const TovrinState& s = *tovrinState;
      std::vector<double> added(static_cast<std::size_t>(nc), 0.0);
      if (s.assimilantOn) {
        const double share = static_cast<double>(s.assimilantStepsDone) / std::max(1, s.assimilantSteps);
        for (int i = 0; i < nc; ++i) added[i] = share * assimilantOxides(s)[i];
      }
      const std::vector<double> system = cations(s.bulkComp);
      const std::vector<double> removed = cations(removedOxides(previousTovrinState));
      const std::vector<double> gained = cations(added);
      double scale = 0.0;
      for (double e : initial) scale += std::fabs(e);
      for (int z = 1; z < 107; ++z)
        ASSERT_NEAR(system[z] + removed[z], initial[z] + gained[z], 1e-10 * scale)
            << "element " << z << " at T " << s.T - 273.15;
      ++equilibria;
    };
  }

  int run(int guess, int append, int steps) {
    testing::internal::CaptureStdout();
    const int r = ostrel_1ph(guess, append, steps, 0);
    out = testing::internal::GetCapturedStdout();
    return r;
  }

  fs::path home, dir;
  std::vector<double> initial;
  std::string out;
  int equilibria = 0;
};

TEST_F(PathTest, IsobaricCoolingWithEquilibriumAndFractionalCrystallisation) {
  struct Case {
    const char* name;
    const char* lines;
    bool fractionates;
    bool buffered;  // open to oxygen: every element but oxygen still balances
  };
  double equilibriumSolids = 0.0;  // the most solid of the equilibrium path, run first
  for (const Case& c : {Case{"equilibrium", "", false, false}, Case{"fractional", "Mode: Fractionate Solids\n", true, false},
                        Case{"fractional on FMQ", "Mode: Fractionate Solids\n", true, true}}) {
    SCOPED_TRACE(c.name);
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
    equilibria = 0;
    // 1250 C down to a stop of 1005 C: 25 points, the step to 1000 C leaves the bounds.
    readBasalt(c.lines, 1250.0, 1005.0, 10.0, 1000.0, 1000.0, 0.0, c.buffered);
    checkBalanceAtEveryEquilibrium();
    ASSERT_EQ(run(1, 0, 0), 25) << out;
    EXPECT_EQ(ista, 25);
    EXPECT_NE(out.find("Minimum Temperature reached\n"), std::string::npos);
    EXPECT_NEAR(tovrinState->T - 273.15, 1010.0, 1e-9);
    EXPECT_GE(equilibria, 25);
    for (int k = 0; k < ista; ++k) EXPECT_NEAR((*states)[k].T - 273.15, 1250.0 - 10.0 * k, 1e-9) << k;

    // Solids appear on the way; fractionation takes them out step by step, so
    // that after the first point each holds only the crop of its own 10 K.
    double solids = 0.0;
    for (int k = 1; k < ista; ++k) solids = std::max(solids, (*states)[k].solidMass);
    if (c.fractionates) {
      ASSERT_NE(previousTovrinState, nullptr);
      EXPECT_GT(previousTovrinState->fracMass, 1.0);
      EXPECT_LT(solids, 0.5 * equilibriumSolids);
    } else {
      EXPECT_TRUE(previousTovrinState == nullptr || previousTovrinState->fracMass == 0.0);
      EXPECT_GT(solids, 5.0);
      equilibriumSolids = solids;
    }

    // The five tables: one entry per recorded point.
    for (const auto& [file, heading] : std::vector<std::pair<const char*, const char*>>{
             {"System_main_tbl.txt", "System Thermodynamic Data:"},
             {"Liquid_comp_tbl.txt", "Liquid Composition:"},
             {"Solid_comp_tbl.txt", "Solid Composition:"},
             {"Bulk_comp_tbl.txt", "Bulk Composition:"}}) {
      SCOPED_TRACE(file);
      const Table t = parseTable(dir / file, heading);
      ASSERT_FALSE(t.header.empty());
      ASSERT_EQ(t.rows.size(), 25u);
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        // A table without the phase shows "---" in place of its composition.
        if (t.rows[r].back() != "---") EXPECT_EQ(t.rows[r].size(), t.header.size());
        EXPECT_EQ(t.rows[r][0], std::to_string(r + 1));
        for (std::size_t col = 1; col < t.rows[r].size(); ++col)
          if (t.rows[r][col] != "---" && t.rows[r][col] != "n/a") EXPECT_NO_THROW((void)std::stod(t.rows[r][col])) << t.rows[r][col];
      }
    }
    EXPECT_EQ(count(slurp(dir / "Phase_main_tbl.txt"), "index "), 25);
  }
}

// A buffer released below the solidus is the path's: a komatiite (a test
// composition, total iron as FeO) on NNO at 15 kbar, all solid at 750 C,
// where the single calculation's run cannot impose the buffer and releases
// it, heated in 425 C steps. Each later run started from the state the last
// left, unbuffered, and a liquid brings a released buffer back only within
// the run that released it: the melt at 1175 and 1600 C was computed closed,
// its iron held by the split the solids left. Each run of the path now
// starts on the buffer again.
TEST_F(PathTest, AHeatingPathKeepsTheBufferItsSolidsReleased) {
  ASSERT_EQ(menu_option1(problemFile("komatiite.zarvo", "komatiite",
                                     {{"SiO2", 45.5}, {"TiO2", 0.3}, {"Al2O3", 6.5}, {"Cr2O3", 0.3}, {"FeO", 10.5},
                                      {"MnO", 0.17}, {"MgO", 28.0}, {"CaO", 6.5}, {"Na2O", 0.5}, {"K2O", 0.1}},
                                     "Log fO2 Path: NNO\nOutput: both\n")),
            1);
  ASSERT_EQ(menu_option2(750.0, 1600.0, 425.0, 15000.0, 15000.0, 0.0), 1);
  tovrinState->outputMode = OUTPUT_BOTH;
  keepEachEquilibrium();
  ASSERT_EQ(run(1, 0, 0), 3) << out;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_NE(out.find("Releasing buffer constraint from the system."), std::string::npos) << out;
  EXPECT_EQ(steps[0]->liquidMass, 0.0);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i]->T - 273.15);
    EXPECT_GT(steps[i]->liquidMass, 0.0);
    EXPECT_EQ(steps[i]->fo2Path, FO2_NNO);
    EXPECT_NEAR(steps[i]->log10fO2, getlog10fo2(FO2_NNO, steps[i]->T, steps[i]->P), 1e-12);
  }
}

// Each step of a fractional path is the lowest one-liquid state at its T, P
// and bulk: the state a run from the liquid of that bulk reaches. An alkali
// basalt (a test composition, not data), closed, 1 kbar, 1130 to 1090 C:
// its runs made no trials while they fractionated and ended in a silicate
// melt 585 J above the liquid of iron oxides at 1100 C ("Lowest").
TEST_F(PathTest, EachFractionatedStepIsTheLowestStateAtItsBulk) {
  ASSERT_EQ(menu_option1(problemFile("alkali.zarvo", "alkali basalt",
                                     {{"SiO2", 46.0}, {"TiO2", 2.8}, {"Al2O3", 15.0}, {"Fe2O3", 3.5}, {"FeO", 8.5},
                                      {"MnO", 0.18}, {"MgO", 8.0}, {"CaO", 10.0}, {"Na2O", 3.4}, {"K2O", 1.4},
                                      {"P2O5", 0.6}},
                                     "Log fO2 Path: None\nOutput: both\nMode: Fractionate Solids\n")),
            1);
  ASSERT_EQ(menu_option2(1130.0, 1085.0, 10.0, 1000.0, 1000.0, 0.0), 1);
  tovrinState->outputMode = OUTPUT_BOTH;
  keepEachEquilibrium();
  ASSERT_EQ(run(1, 0, 0), 5) << out;
  ASSERT_EQ(steps.size(), 5u);
  TovrinState* path = tovrinState;
  for (const auto& kept : steps) {
    TovrinState* step = kept.get();
    SCOPED_TRACE(step->T - 273.15);
    // The liquid start at the step's bulk: every solid out, the bulk melted.
    TovrinState* fresh = copyTovrinStateStructure(step, nullptr);
    fresh->fracSolids = 0;
    fresh->outputMode = OUTPUT_NONE;
    for (int k = 0; k < npc; ++k) {
      fresh->nSolidInstances[static_cast<std::size_t>(k)] = 0;
      std::fill(fresh->solidComp[static_cast<std::size_t>(k)].begin(), fresh->solidComp[static_cast<std::size_t>(k)].end(), 0.0);
    }
    fresh->liquidComp.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    fresh->liquidStep.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    fresh->nLiquids = 1;
    for (int o = 0; o < nc; ++o)
      for (int j = 0; j < nlc; ++j)
        fresh->liquidComp[0][static_cast<std::size_t>(j)] +=
            fresh->bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
    fresh->liquidMass = 1.0;
    tovrinState = fresh;
    testing::internal::CaptureStdout();
    int calls = 0;
    while (!tovrin() && ++calls < kTovrinCallBudget) {
    }
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(zarvoStatus, STATUS_RUN_OK) << said;
    EXPECT_LE(step->systemProps.g - fresh->systemProps.g, 1.0) << said;
    tovrinState = path;
    destroyTovrinStateStructure(fresh);
  }
}

TEST_F(PathTest, LiquidExtractionLeavesTheRetainedMeltFraction) {
  // At 1248 C, 10 K below the liquidus, plagioclase has grown and the melt is
  // above 90 % of the system: the first step extracts the share of it that
  // leaves 90 %. Cooling then lowers the melt fraction below 90 %, and nothing
  // more is extracted.
  readBasalt("Mode: Fractionate Liquids\nSet min F: 0.9\n", 1248.0, 1203.0, 10.0, 1000.0, 1000.0, 0.0);
  checkBalanceAtEveryEquilibrium();
  ASSERT_EQ(run(1, 0, 0), 5) << out;
  ASSERT_NE(previousTovrinState, nullptr);
  const TovrinState& start = (*states)[0];
  const double x = start.liquidMass / (start.liquidMass + start.solidMass);
  ASSERT_GT(x, 0.9);
  const double share = 1.0 - (1.0 - x) * (0.9 / x) / (1.0 - 0.9);
  // The recorded liquid mass is the engine's, to its own tolerance.
  EXPECT_NEAR(previousTovrinState->fracMass, share * start.liquidMass, 1e-6 * start.liquidMass);
  double extracted = 0.0;
  for (double m : previousTovrinState->fracLiquidComp) extracted += m;
  EXPECT_GT(extracted, 0.0);
  for (int k = 1; k < ista; ++k) {
    const TovrinState& p = (*states)[k];
    EXPECT_LT(p.liquidMass / (p.liquidMass + p.solidMass), 0.9) << k;
    EXPECT_NEAR(p.liquidMass + p.solidMass, start.liquidMass + start.solidMass - previousTovrinState->fracMass,
                1e-6) << k;
  }
}

TEST_F(PathTest, IsenthalpicAndIsentropicDecompressionHoldTheirOwnReference) {
  struct Case {
    const char* line;
    const char* message;
    double ThermoData::*held;
    double TovrinState::*reference;
    double TovrinState::*other;
  };
  const Case cases[] = {
      {"Mode: Isenthalpic\n", "Setting reference Enthalpy to current enthalpy = ", &ThermoData::h,
       &TovrinState::refEnthalpy, &TovrinState::refEntropy},
      {"Mode: Isentropic\n", "Setting reference Entropy to current entropy = ", &ThermoData::s,
       &TovrinState::refEntropy, &TovrinState::refEnthalpy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    modeFlag = 4;
    readBasalt(c.line, 1250.0, 1250.0, 0.0, 3000.0, 1500.0, 500.0);
    checkBalanceAtEveryEquilibrium();
    // 3000, 2500, 2000, 1500 bars.
    ASSERT_EQ(run(1, 0, 0), 4) << out;
    EXPECT_NE(out.find(c.message), std::string::npos);
    EXPECT_NE(out.find("Minimum Pressure reached\n"), std::string::npos);
    const double reference = tovrinState->*c.reference;
    EXPECT_NE(reference, 0.0);
    EXPECT_EQ(tovrinState->*c.other, 0.0);  // never the other kind's store
    EXPECT_NEAR((*states)[0].systemProps.*c.held, reference, 1e-12 * std::fabs(reference));
    for (int k = 1; k < ista; ++k) {
      const TovrinState& p = (*states)[k];
      EXPECT_NEAR(p.P, 3000.0 - 500.0 * k, 1e-9);
      EXPECT_NEAR(p.systemProps.*c.held, reference, 1e-6 * std::fabs(reference)) << k;
    }
    EXPECT_NE((*states)[ista - 1].T, (*states)[0].T);
  }
}

TEST_F(PathTest, AssimilationAddsEachIncrementOnceAndNoMore) {
  const std::string assimilant =
      "Assimilant: units wt %\nAssimilant: mass 5\nAssimilant: temperature 1200\n"
      "Assimilant: liquid mass 100\nAssimilant: SiO2 60\nAssimilant: MgO 40\n";
  struct Case {
    const char* increments;
    int steps;
  };
  for (const Case& c : {Case{"Assimilant: increments 4\n", 4}, Case{"Assimilant: increments 0\n", 1}}) {
    SCOPED_TRACE(c.increments);
    readBasalt(assimilant + c.increments, 1250.0, 1195.0, 10.0, 1000.0, 1000.0, 0.0);
    ASSERT_EQ(tovrinState->assimilantOn, 1);
    checkBalanceAtEveryEquilibrium();
    const std::vector<double> assimilated = cations(assimilantOxides(*tovrinState));
    ASSERT_EQ(run(1, 0, 0), 6) << out;
    EXPECT_EQ(tovrinState->assimilantStepsDone, c.steps);
    EXPECT_NEAR(tovrinState->assimilatedMass, 5.0, 1e-12);
    const std::vector<double> now = cations(tovrinState->bulkComp);
    for (int z = 1; z < 107; ++z) EXPECT_NEAR(now[z], initial[z] + assimilated[z], 1e-10) << z;
  }
}

TEST_F(PathTest, AFailedStepEndsThePathOrIsTolerated) {
  // An assimilant that takes more SiO2 than the system holds leaves a system
  // the engine cannot compute at the first step.
  auto poison = [] {
    TovrinState& s = *tovrinState;
    int silica = -1;
    for (int k = 0; k < nlc && silica < 0; ++k)
      if (std::strcmp(liquid[k].label, "SiO2") == 0) silica = k;
    ASSERT_GE(silica, 0);
    s.assimilantOn = 1;
    s.assimilantMass = 1.0;
    s.assimilantSteps = 0;
    s.assimilantLiqComp.assign(static_cast<std::size_t>(npc + nlc), std::vector<double>());
    s.nAssimilantLiqComp.assign(static_cast<std::size_t>(npc + nlc), 0);
    s.assimilantLiqComp[static_cast<std::size_t>(npc + silica)] = {-1000.0};
    s.nAssimilantLiqComp[static_cast<std::size_t>(npc + silica)] = 1;
  };

  readBasalt("", 1250.0, 1100.0, 10.0, 1000.0, 1000.0, 0.0);
  poison();
  EXPECT_EQ(run(1, 0, 0), 0) << out;
  EXPECT_EQ(ista, 1);
  EXPECT_EQ(count(out, "Failure in tovrin ("), 1);
  EXPECT_EQ(count(out, "continuing anyway"), 0);
  // The path that ends leaves the state its failed step started from, the
  // step's assimilation gone with the step: the bulk of the point recorded.
  EXPECT_EQ(tovrinState->bulkComp, (*states)[0].bulkComp);
  EXPECT_EQ(tovrinState->assimilantStepsDone, 0);
  EXPECT_EQ(tovrinState->assimilatedMass, 0.0);

  // So does a path whose initial calculation fails, the system having been
  // calculated before: the state is the one the path started from.
  const std::vector<double> bulk = tovrinState->bulkComp;
  const double temperature = tovrinState->T;
  EXPECT_EQ(run(1, 0, 0), 0) << out;
  EXPECT_EQ(count(out, "Initial calculation failed ("), 1) << out;
  EXPECT_EQ(tovrinState->bulkComp, bulk);
  EXPECT_EQ(tovrinState->T, temperature);
  EXPECT_EQ(tovrinState->assimilantStepsDone, 0);

  // Two failures tolerated, the third ends the path; the restored state is the
  // one before the step's assimilation, and an appending run records it.
  readBasalt("", 1250.0, 1100.0, 10.0, 1000.0, 1000.0, 0.0);
  poison();
  ASSERT_EQ(ostrel_1ph(0, 0, 0, -1), 0);  // trims the history
  EXPECT_EQ(run(1, 1, -2), 0) << out;
  EXPECT_EQ(count(out, "Failure in tovrin ("), 3);
  EXPECT_EQ(count(out, "WARNING: Failed once but continuing anyway...\n"), 1);
  EXPECT_EQ(count(out, "WARNING: Failed again but continuing anyway...\n"), 1);
  EXPECT_EQ(ista, 3);
  for (int k = 1; k < ista; ++k)
    for (double b : (*states)[k].bulkComp) EXPECT_GE(b, 0.0) << k;
  // The appending run continues the tables of the first run's single point.
  const Table t = parseTable(dir / "System_main_tbl.txt", "System Thermodynamic Data:");
  EXPECT_EQ(t.rows.size(), 1u + 3u);
}

// The example rhyolite, its solids fractionated, from its liquid at 730 C:
// the steps empty a small liquid whose material the solids refuse, and its
// 0.69 g once joined the removed material, though only solids were to be
// removed (the report's fractionated total then named no phase). Only what
// the calculation takes out leaves: the liquid stays until the solids take
// it, and the point ends as the rock without fractionation does, all solid,
// the rock's 99.29 g in the system.
TEST_F(PathTest, ALiquidLeavesOnlyWhereLiquidsAreFractionated) {
  readBasalt("Mode: Fractionate Solids\n", 730.0, 725.0, 5.0, 1000.0, 1000.0, 0.0, false, "rhyolite-vg568.zarvo");
  checkBalanceAtEveryEquilibrium();
  double rock = 0.0;
  for (int o = 0; o < nc; ++o) rock += tovrinState->bulkComp[o] * bulkSystem[o].mw;
  ASSERT_NEAR(rock, 99.29, 1e-5);
  ASSERT_EQ(run(1, 0, 0), 2) << out;
  EXPECT_EQ(out.find("cannot take up the material of the liquid"), std::string::npos) << out;
  const TovrinState& first = (*states)[0];
  EXPECT_EQ(first.liquidMass, 0.0);
  EXPECT_NEAR(first.solidMass, rock, 1e-9 * rock);
  double held = 0.0;
  for (int o = 0; o < nc; ++o) held += first.bulkComp[o] * bulkSystem[o].mw;
  EXPECT_NEAR(held, rock, 1e-9 * rock);
  if (previousTovrinState != nullptr)
    for (double m : previousTovrinState->fracLiquidComp) EXPECT_EQ(m, 0.0);
}

TEST_F(PathTest, AStepLimitAndAPathThatCannotMoveBothEnd) {
  readBasalt("", 1250.0, 1100.0, 10.0, 1000.0, 1000.0, 0.0);
  EXPECT_EQ(run(1, 0, 3), 3) << out;
  EXPECT_NEAR(tovrinState->T - 273.15, 1230.0, 1e-9);

  // Neither T nor P changes per step: without a step limit the path stops at once.
  readBasalt("", 1250.0, 1250.0, 0.0, 1000.0, 1000.0, 0.0);
  EXPECT_EQ(run(1, 0, 0), 1) << out;
  EXPECT_NE(out.find("Path cannot move"), std::string::npos);
}

// A path whose start is not yet computed prints that start once: the
// single calculation that computes it leaves the printing to the path.
TEST_F(PathTest, TheStartIsPrintedOnce) {
  readBasalt("", 1250.0, 1100.0, 10.0, 1000.0, 1000.0, 0.0);
  ASSERT_EQ(run(1, 0, 2), 2) << out;
  EXPECT_EQ(count(out, "Initial Orventalis calculation at: "), 1) << out;
  EXPECT_EQ(count(out, "Orventalis at: "), 1) << out;
  EXPECT_EQ(count(out, "liquid: "), 2) << out;
}

TEST_F(PathTest, QuitTrimsTheHistoryToItsFirstRecord) {
  readBasalt("", 1250.0, 1200.0, 10.0, 1000.0, 1000.0, 0.0);
  ASSERT_EQ(run(1, 0, 0), 6);
  EXPECT_EQ(ostrel_1ph(0, 0, 0, -1), 0);
  EXPECT_EQ(ista, 0);
  EXPECT_EQ(states->size(), 1u);
}

}  // namespace
}  // namespace orv::test
