// Rocks as a user gives them: grams of oxides put into a new system with the
// program's defaults (and, as the input reader does, into its liquid), runs
// of the engine to their end with what they said, the console's start from
// the norm, and the rocks shared by the tests that compare starts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/subsolidus_norm.h"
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
// The example rhyolite (examples/rhyolite-vg568.zarvo).
inline const Grams kRhyolite = {{"SiO2", 76.71}, {"TiO2", 0.12}, {"Al2O3", 12.06}, {"FeO", 1.23},
                                {"MnO", 0.03},   {"CaO", 0.50},  {"Na2O", 3.75},   {"K2O", 4.89}};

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
  std::string lastSaid;  // what the last run printed (its verdict is the end's)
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
  // One run to its end, as it ended.
  End finish(std::string said = "") {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    End e;
    e.status = runEngine();
    ::testing::internal::GetCapturedStderr();
    e.lastSaid = ::testing::internal::GetCapturedStdout();
    e.said = said + e.lastSaid;
    e.g = state->systemProps.g;
    e.fo2Path = state->fo2Path;
    e.liquid = state->liquidMass;
    e.instances = state->nSolidInstances;
    return e;
  }
  // One run to its end. The phases hold the bulk: to 1e-10 of it after a
  // success; a buffered minimisation that fails drifts by a few 1e-10 over
  // its 101 iterations.
  End run(std::string said = "") {
    End e = finish(std::move(said));
    expectTheBulkHeld(e);
    return e;
  }
  void expectTheBulkHeld(const End& e) const {
    const std::vector<double> ox = phaseOxides(*state);
    double norm = 0.0, diff = 0.0;
    for (int o = 0; o < nc; ++o) {
      norm += state->bulkComp[static_cast<std::size_t>(o)];
      diff += std::fabs(ox[static_cast<std::size_t>(o)] - state->bulkComp[static_cast<std::size_t>(o)]);
    }
    EXPECT_LE(diff, (e.status == STATUS_RUN_OK ? 1e-10 : 1e-9) * norm);
  }
  // The console's single calculation from the norm (starting guess 0), as far
  // as the engine sees it: the one place the tests start from the norm, to be
  // kept in step with app/single_calculation.cpp (startingSolution and the
  // first run of ostrel_0ph; tests do not link the console). `state` holds the
  // problem as the input reader gives it (the rock in its liquid, the liquid
  // allowed, no enthalpy, entropy or volume held). The norm is settled without
  // the buffer when one is set, then run with it. A norm that cannot be formed
  // or settled, and a run from it that fails, releases the buffer or ends on
  // solids against which no liquid could be valued, give way to the whole
  // rock in the liquid, with the console's message; a run that fails leaves
  // the problem as it was given.
  static constexpr const char* kFallBack = "Error in initial guess routine -- using superliquidus start\n";
  End fromTheNorm() {
    std::unique_ptr<TovrinState, void (*)(TovrinState*)> problem(copyTovrinStateStructure(state, nullptr),
                                                                 destroyTovrinStateStructure);
    TovrinState& s = *state;
    const double liquidBefore = s.liquidMass;
    ::testing::internal::CaptureStdout();
    const int norm = kuvNorm();
    std::string said = ::testing::internal::GetCapturedStdout();
    bool fromNorm = norm != 0;
    if (!fromNorm) {
      said += kFallBack;
      removeAllSolids();
    } else {
      if (liquidBefore != 0.0) {
        keepFirstLiquidOnly();
        std::fill(s.liquidComp[0].begin(), s.liquidComp[0].end(), 0.0);
        s.liquidMass = 0.0;
      }
      if (s.fo2Path != FO2_NONE && s.fo2PathReleased == 0) {
        const int buffer = std::exchange(s.fo2Path, FO2_NONE);
        const double offset = std::exchange(s.fo2Offset, 0.0);
        const End settled = finish(said);
        said = settled.said;
        if (settled.status != STATUS_RUN_OK) {
          said += kFallBack;
          wholeBulkInTheLiquid();
          fromNorm = false;
        }
        s.fo2Path = buffer;
        s.fo2Offset = offset;
      }
    }
    const int buffer = s.fo2Path;
    End e = finish(said);
    const bool released = buffer != FO2_NONE && s.fo2Path == FO2_NONE;
    const bool unseen = s.liquidMass == 0.0 && !solidsSpanTheBulk();
    if (fromNorm && s.liquidsAllowed != 0 && (e.status != STATUS_RUN_OK || released || unseen)) {
      copyTovrinStateStructure(problem.get(), state);
      wholeBulkInTheLiquid();
      e = finish(e.said + kFallBack);
    }
    if (e.status != STATUS_RUN_OK) copyTovrinStateStructure(problem.get(), state);
    return e;
  }
  // The superliquidus start: no solid, the whole bulk in one liquid; the
  // problem's limit on the number of liquids stands, as at the console.
  void wholeBulkInTheLiquid() {
    TovrinState& s = *state;
    removeAllSolids();
    keepFirstLiquidOnly();
    std::vector<double>& m = s.liquidComp[0];
    for (int j = 0; j < nlc; ++j) {
      double sum = 0.0;
      for (int o = 0; o < nc; ++o) sum += s.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
      m[static_cast<std::size_t>(j)] = sum;
    }
    s.liquidMass = liquidGrams(m.data());
    s.solidMass = 0.0;
  }
  void removeAllSolids() {
    for (int k = 0; k < npc; ++k) {
      state->nSolidInstances[static_cast<std::size_t>(k)] = 0;
      std::fill(state->solidComp[static_cast<std::size_t>(k)].begin(), state->solidComp[static_cast<std::size_t>(k)].end(), 0.0);
    }
  }
  void keepFirstLiquidOnly() {
    state->liquidComp.resize(1);
    state->liquidStep.resize(1);
    state->nLiquids = 1;
  }
  int instances(const char* phase) const { return state->nSolidInstances[static_cast<std::size_t>(rowOf(phase, ROW_PHASE))]; }
  TovrinState* state = nullptr;
};

}  // namespace orv::test
