// Rocks as a user gives them: grams of oxides put into a new system with the
// program's defaults (and, as the input reader does, into its liquid), runs
// of the engine to their end with what they said, and the rocks shared by
// the tests that compare starts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "phases/register_phases.h"

namespace orv::test {

using Grams = std::vector<std::pair<const char*, double>>;

// The example basalt (examples/morb-vg2.zarvo: Jarosewich, Nelen and Norberg
// 1980, VG-2; all iron as FeO).
inline const Grams kMorb = {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                            {"MgO", 6.71},   {"CaO", 11.12}, {"Na2O", 2.62},   {"K2O", 0.19},  {"P2O5", 0.20}};
// The engine benchmark's hydrous tholeiite (a test composition, not data).
inline const Grams kHydrousBasalt = {{"SiO2", 48.68}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89},
                                     {"Cr2O3", 0.0425}, {"FeO", 7.59},  {"MnO", 0.17},   {"MgO", 9.10},
                                     {"CaO", 12.45},    {"Na2O", 2.65}, {"K2O", 0.03},   {"P2O5", 0.08},
                                     {"H2O", 1.0}};

inline Grams without(Grams g, const char* oxide) {
  std::erase_if(g, [&](const auto& e) { return std::string(e.first) == oxide; });
  return g;
}

// How a run ended.
struct End {
  int status = -1;
  int fo2Path = FO2_NONE;  // the buffer in force at the end
  double g = 0.0, liquid = 0.0;
  std::vector<int> instances;
  std::string said;
};

class RockRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }
  void TearDown() override { release(); }
  void release() {
    tovrinState = nullptr;
    destroyTovrinStateStructure(state);
    state = nullptr;
  }
  // A new system with the program's defaults, the oxides (grams) as its bulk
  // and, with `asLiquid`, in its liquid.
  void load(const Grams& grams, double tc, double p, bool asLiquid = true) {
    release();
    state = createTovrinState();
    tovrinState = state;
    state->T = tc + 273.15;
    state->P = p;
    state->outputMode = OUTPUT_NONE;
    std::fill(state->bulkComp.begin(), state->bulkComp.end(), 0.0);
    for (auto [label, g] : grams) state->bulkComp[static_cast<std::size_t>(oxideOf(label))] = g / bulkSystem[oxideOf(label)].mw;
    if (asLiquid) addToTheLiquid(state->bulkComp);
  }
  // Oxide moles into liquid 0 (and the bulk, unless they are the bulk), as
  // the library puts a change of bulk composition.
  void addToTheLiquid(std::vector<double> moles, bool toTheBulk = false) {
    for (int o = 0; o < nc; ++o) {
      const double n = moles[static_cast<std::size_t>(o)];
      if (toTheBulk) state->bulkComp[static_cast<std::size_t>(o)] += n;
      for (int j = 0; j < nlc; ++j) state->liquidComp[0][static_cast<std::size_t>(j)] += n * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
      state->liquidMass += n * bulkSystem[o].mw;
    }
  }
  // One run to its end. The phases hold the bulk: to 1e-10 of it after a
  // success; a buffered minimisation that fails drifts by a few 1e-10 over
  // its 101 iterations.
  End run(std::string said = "") {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    End e;
    e.status = runEngine();
    ::testing::internal::GetCapturedStderr();
    e.said = said + ::testing::internal::GetCapturedStdout();
    e.g = state->systemProps.g;
    e.fo2Path = state->fo2Path;
    e.liquid = state->liquidMass;
    e.instances = state->nSolidInstances;
    const std::vector<double> ox = phaseOxides(*state);
    double norm = 0.0, diff = 0.0;
    for (int o = 0; o < nc; ++o) {
      norm += state->bulkComp[static_cast<std::size_t>(o)];
      diff += std::fabs(ox[static_cast<std::size_t>(o)] - state->bulkComp[static_cast<std::size_t>(o)]);
    }
    EXPECT_LE(diff, (e.status == STATUS_RUN_OK ? 1e-10 : 1e-9) * norm);
    return e;
  }
  int instances(const char* phase) const { return state->nSolidInstances[static_cast<std::size_t>(rowOf(phase, ROW_PHASE))]; }
  TovrinState* state = nullptr;
};

}  // namespace orv::test
