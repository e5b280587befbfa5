// A table of rocks, each computed at one temperature in its melting interval
// from three starts: the liquid (the whole bulk in the liquid, as the input
// reader puts it), the subsolidus norm (settled without the buffer first, as
// the console's norm start does), and the same rock crystallised at a lower
// temperature and reheated. Every start must reach the same assemblage with G
// within 1 J, or report a failure: a start that ends "Stable" elsewhere is a
// wrong state reported as success. The starts must also keep the bulk. The
// figures themselves are the calibration's and are not asserted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/subsolidus_norm.h"
#include "engine_fixture.h"
#include "phases/register_phases.h"
#include "support/working_directory.h"

namespace orv {
namespace {

using Grams = std::vector<std::pair<const char*, double>>;

// The example basalt (examples/morb-vg2.zarvo: Jarosewich, Nelen and Norberg
// 1980, VG-2; all iron as FeO) and rhyolite (examples/rhyolite-vg568.zarvo).
const Grams kMorb = {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                     {"MgO", 6.71},   {"CaO", 11.12}, {"Na2O", 2.62},   {"K2O", 0.19},  {"P2O5", 0.20}};
const Grams kRhyolite = {{"SiO2", 76.71}, {"TiO2", 0.12}, {"Al2O3", 12.06}, {"FeO", 1.23},
                         {"MnO", 0.03},   {"CaO", 0.50},  {"Na2O", 3.75},   {"K2O", 4.89}};
// Test compositions, not data: a calc-alkaline andesite, a spinel peridotite
// (as in norm_start_test) and the engine benchmark's hydrous tholeiite.
const Grams kAndesite = {{"SiO2", 57.9}, {"TiO2", 0.87}, {"Al2O3", 17.0}, {"Fe2O3", 3.1}, {"FeO", 4.0}, {"MnO", 0.14},
                         {"MgO", 3.3},   {"CaO", 6.8},   {"Na2O", 3.5},   {"K2O", 1.6},   {"P2O5", 0.21}};
const Grams kPeridotite = {{"SiO2", 45.0}, {"TiO2", 0.2}, {"Al2O3", 4.4}, {"Fe2O3", 0.5}, {"FeO", 7.6},
                           {"MnO", 0.13},  {"MgO", 38.0}, {"CaO", 3.5},   {"Na2O", 0.3},  {"K2O", 0.03}};
const Grams kHydrousBasalt = {{"SiO2", 48.68}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89}, {"Cr2O3", 0.0425},
                              {"FeO", 7.59},   {"MnO", 0.17},  {"MgO", 9.10},    {"CaO", 12.45},  {"Na2O", 2.65},
                              {"K2O", 0.03},   {"P2O5", 0.08}, {"H2O", 1.0}};

Grams without(Grams g, const char* oxide) {
  std::erase_if(g, [&](const auto& e) { return std::string(e.first) == oxide; });
  return g;
}

struct Rock {
  const char* name;
  Grams grams;
  int buffer;
  double p;         // bar
  double tc;        // the temperature compared, C
  double tcSolid;   // the temperature the reheated start crystallises at, C
};

struct End {
  int status = -1;
  int fo2Path = FO2_NONE;  // the buffer in force at the end
  double g = 0.0;
  std::vector<int> instances;
  std::string said;
};

class RocksTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }
  void TearDown() override { release(); }
  void release() {
    tovrinState = nullptr;
    destroyTovrinStateStructure(state);
    state = nullptr;
  }
  // A new system with the program's defaults and the rock as its bulk; with
  // `asLiquid` the bulk also in the liquid.
  void load(const Rock& r, double tc, bool asLiquid) {
    release();
    state = createTovrinState();
    tovrinState = state;
    state->T = tc + 273.15;
    state->P = r.p;
    state->outputMode = OUTPUT_NONE;
    std::fill(state->bulkComp.begin(), state->bulkComp.end(), 0.0);
    for (auto [label, g] : r.grams) {
      const int o = test::oxideOf(label);
      if (o >= 0) state->bulkComp[static_cast<std::size_t>(o)] = g / bulkSystem[o].mw;
    }
    if (asLiquid) {
      for (int o = 0; o < nc; ++o)
        for (int j = 0; j < nlc; ++j)
          state->liquidComp[0][static_cast<std::size_t>(j)] += state->bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
      state->liquidMass = liquidGrams(state->liquidComp[0].data());
    }
    state->fo2Path = r.buffer;
  }
  End finish(const char* start, std::string said) {
    SCOPED_TRACE(start);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    End e;
    e.status = test::runEngine();
    ::testing::internal::GetCapturedStderr();
    e.said = said + ::testing::internal::GetCapturedStdout();
    e.g = state->systemProps.g;
    e.fo2Path = state->fo2Path;
    e.instances = state->nSolidInstances;
    // The phases hold the bulk: to 1e-10 of it after a success; a buffered
    // minimisation that fails drifts by a few 1e-10 over its 101 iterations.
    const std::vector<double> ox = test::phaseOxides(*state);
    double norm = 0.0, diff = 0.0;
    for (int o = 0; o < nc; ++o) {
      norm += state->bulkComp[static_cast<std::size_t>(o)];
      diff += std::fabs(ox[static_cast<std::size_t>(o)] - state->bulkComp[static_cast<std::size_t>(o)]);
    }
    EXPECT_LE(diff, (e.status == STATUS_RUN_OK ? 1e-10 : 1e-9) * norm);
    return e;
  }
  End fromLiquid(const Rock& r) {
    load(r, r.tc, true);
    return finish("liquid", "");
  }
  // As the console's norm start: the norm, settled without the buffer, then
  // with it.
  End fromNorm(const Rock& r) {
    load(r, r.tc, false);
    state->fo2Path = FO2_NONE;
    ::testing::internal::CaptureStdout();
    const int norm = kuvNorm();
    std::string said = ::testing::internal::GetCapturedStdout();
    if (norm != 1) return End{-1, FO2_NONE, 0.0, {}, said};
    End settled = finish("norm, unbuffered", said);
    if (settled.status != STATUS_RUN_OK || r.buffer == FO2_NONE) return settled;
    state->fo2Path = r.buffer;
    return finish("norm", settled.said);
  }
  End reheated(const Rock& r) {
    load(r, r.tcSolid, true);
    End cold = finish("crystallised", "");
    state->T = r.tc + 273.15;
    return finish("reheated", cold.said);
  }
  TovrinState* state = nullptr;
};

TEST_F(RocksTable, EveryStartReachesTheSameAssemblageOrReportsAFailure) {
  const Rock rocks[] = {
      {"example basalt, FMQ", kMorb, FO2_QFM, 1000.0, 1180.0, 1000.0},
      {"example basalt without MnO, FMQ", without(kMorb, "MnO"), FO2_QFM, 1000.0, 1180.0, 1000.0},
      {"example basalt, all iron FeO, no buffer", kMorb, FO2_NONE, 1000.0, 1180.0, 1000.0},
      {"andesite, NNO", kAndesite, FO2_NNO, 1000.0, 1100.0, 900.0},
      {"example rhyolite, FMQ", kRhyolite, FO2_QFM, 1000.0, 950.0, 700.0},
      {"peridotite, 15 kbar", kPeridotite, FO2_NONE, 15000.0, 1450.0, 1200.0},
      {"hydrous basalt", kHydrousBasalt, FO2_NONE, 1000.0, 1200.0, 900.0},
  };
  const char* names[] = {"liquid", "norm", "reheated"};
  for (const Rock& rock : rocks) {
    SCOPED_TRACE(rock.name);
    const End ends[] = {fromLiquid(rock), fromNorm(rock), reheated(rock)};
    ASSERT_EQ(ends[0].status, STATUS_RUN_OK) << ends[0].said;
    for (int s = 0; s < 3; ++s) {
      std::printf("%-42s %-9s status %2d  G %.3f J\n", rock.name, names[s], ends[s].status, ends[s].g);
      if (ends[s].status != STATUS_RUN_OK) continue;
      // A buffer that could not be imposed below the solidus is released, and
      // said so: the run then answers another problem.
      if (ends[s].fo2Path != rock.buffer) {
        EXPECT_NE(ends[s].said.find("Releasing buffer constraint"), std::string::npos) << names[s] << "\n" << ends[s].said;
        continue;
      }
      EXPECT_NEAR(ends[s].g, ends[0].g, 1.0) << names[s] << "\n" << ends[s].said;
      for (int k = 0; k < npc; ++k)
        if (solids[k].type == ROW_PHASE)
          EXPECT_EQ(ends[s].instances[static_cast<std::size_t>(k)], ends[0].instances[static_cast<std::size_t>(k)])
              << names[s] << ": " << solids[k].label;
    }
  }
}

}  // namespace
}  // namespace orv
