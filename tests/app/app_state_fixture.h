// Hand-made systems for the front-end tests that need no equilibrium: a
// liquid of every non-volatile component, two olivine instances and a pure
// phase, with the bulk composition taken from the phases, and the oxide
// ledgers of the system and of the removed material.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"

namespace orv::test {

// Scans the table in order and returns the first match. The ROW_PHASE test keeps an end-member row
// with the same label from being taken for a phase. An unknown label gives -1, which the fixture
// uses unchecked as an index, so the labels it asks for must exist in the table.
inline int phaseRow(const char* label) {
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == ROW_PHASE && std::strcmp(solids[j].label, label) == 0) return j;
  return -1;
}

// Row of end member `label` of the phase on `phase`.
inline int memberRow(int phase, const char* label) {
  // End members sit in the na rows directly after their phase row, so e starts at 1: a phase on
  // row 10 with na = 3 is searched on rows 11 to 13.
  for (int e = 1; e <= solids[phase].na; ++e)
    if (std::strcmp(solids[phase + e].label, label) == 0) return phase + e;
  return -1;
}

inline int oxideIndex(const char* label) {
  for (int i = 0; i < nc; ++i)
    if (std::strcmp(bulkSystem[i].label, label) == 0) return i;
  return -1;
}

// Molar mass of liquid component k, built from its oxide stoichiometry and the oxide weights.
inline double componentMw(int k) {
  double mw = 0.0;
  for (int i = 0; i < nc; ++i) mw += liquid[k].oxStoich[static_cast<std::size_t>(i)] * bulkSystem[i].mw;
  return mw;
}

// Oxide moles of the liquids and solids present.
inline std::vector<double> phaseOxides(const TovrinState& s) {
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0);
  for (int l = 0; l < s.nLiquids; ++l)
    for (int k = 0; k < nlc; ++k)
      for (int i = 0; i < nc; ++i) ox[i] += s.liquidComp[l][k] * liquid[k].oxStoich[i];
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    for (int inst = 0; inst < s.nSolidInstances[j]; ++inst) {
      // With na of 0 or 1 the phase row itself carries the moles and stoichiometry. Otherwise only
      // the member rows are summed, because the phase row holds their total and adding it would
      // count the material twice.
      if (solids[j].na <= 1) {
        for (int i = 0; i < nc; ++i) ox[i] += s.solidComp[j][inst] * solids[j].oxStoich[i];
      } else {
        for (int e = 1; e <= solids[j].na; ++e)
          for (int i = 0; i < nc; ++i) ox[i] += s.solidComp[j + e][inst] * solids[j + e].oxStoich[i];
      }
    }
  }
  return ox;
}

// Oxide moles and grams of everything a record of removed material holds.
struct Removed {
  std::vector<double> oxides = std::vector<double>(static_cast<std::size_t>(nc), 0.0);
  double grams = 0.0;
};

// A null record counts as nothing removed, so a test can take the ledger before any record exists.
inline Removed removedMaterial(const TovrinState* r) {
  Removed out;
  if (r == nullptr) return out;
  auto addSpecies = [&](int row, double moles) {
    for (int i = 0; i < nc; ++i) out.oxides[i] += moles * solids[row].oxStoich[i];
    out.grams += moles * solids[row].mw;
  };
  // An empty instance list means no solids are recorded, and indexing it by j would run out of
  // range.
  if (!r->nFracInstances.empty()) {
    for (int j = 0; j < npc; ++j) {
      if (solids[j].type != ROW_PHASE) continue;
      for (int inst = 0; inst < r->nFracInstances[j]; ++inst) {
        if (solids[j].na <= 1) {
          addSpecies(j, r->fracSolidComp[j][inst]);
        } else {
          for (int e = 1; e <= solids[j].na; ++e) addSpecies(j + e, r->fracSolidComp[j + e][inst]);
        }
      }
    }
  }
  // Bounded by the record's own size rather than nlc, so an empty liquid vector adds nothing.
  for (std::size_t k = 0; k < r->fracLiquidComp.size(); ++k) {
    for (int i = 0; i < nc; ++i) out.oxides[i] += r->fracLiquidComp[k] * liquid[k].oxStoich[i];
    out.grams += r->fracLiquidComp[k] * componentMw(static_cast<int>(k));
  }
  return out;
}

inline double liquidGrams(const TovrinState& s) {
  double g = 0.0;
  for (int l = 0; l < s.nLiquids; ++l)
    for (int k = 0; k < nlc; ++k) g += s.liquidComp[l][k] * componentMw(k);
  return g;
}

// Uses the same row rule as phaseOxides, so mass and oxide totals cover the same material.
inline double solidGrams(const TovrinState& s) {
  double g = 0.0;
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    for (int inst = 0; inst < s.nSolidInstances[j]; ++inst) {
      if (solids[j].na <= 1) {
        g += s.solidComp[j][inst] * solids[j].mw;
      } else {
        for (int e = 1; e <= solids[j].na; ++e) g += s.solidComp[j + e][inst] * solids[j + e].mw;
      }
    }
  }
  return g;
}

// Sets the instance count of phase row j, sizing its rows.
inline void setInstances(TovrinState& s, int j, int n) {
  s.nSolidInstances[j] = n;
  const int last = solids[j].na <= 1 ? j : j + solids[j].na;
  // Keeps at least one slot even for n = 0, so instance 0 can still be indexed. Growing keeps
  // existing moles and fills new slots with zero.
  for (int r = j; r <= last; ++r) s.solidComp[r].resize(static_cast<std::size_t>(std::max(1, n)), 0.0);
}

// Sets end-member moles of an olivine instance and the phase moles as their sum.
inline void setOlivine(TovrinState& s, int inst, double fo, double fa, double te) {
  const int ol = phaseRow("olivine");
  // Clears every member first, so those not set below do not keep old moles. The instance must
  // already have been sized by setInstances.
  for (int e = 1; e <= solids[ol].na; ++e) s.solidComp[ol + e][inst] = 0.0;
  s.solidComp[memberRow(ol, "forsterite")][inst] = fo;
  s.solidComp[memberRow(ol, "fayalite")][inst] = fa;
  s.solidComp[memberRow(ol, "tephroite")][inst] = te;
  // Keeps the phase row equal to the sum of its members: 0.3, 0.05 and 0.001 give 0.351.
  s.solidComp[ol][inst] = fo + fa + te;
}

inline bool volatileComponent(int k) {
  const char* l = liquid[k].label;
  return std::strcmp(l, "CO2") == 0 || std::strcmp(l, "SO3") == 0 || std::strcmp(l, "Cl2O-1") == 0 ||
         std::strcmp(l, "F2O-1") == 0;
}

// Builds a fresh state for each test and publishes it through the global tovrinState, while the
// calculation mode and phase models are set up once per suite.
class AppStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment();
    registerPhaseModels();
  }

  void SetUp() override {
    state = createTovrinState();
    tovrinState = state;
    state->T = 1473.15;
    state->P = 1000.0;
    for (int k = 0; k < nlc; ++k)
      state->liquidComp[0][k] = volatileComponent(k) ? 0.0 : 0.05 * (1 + k % 3);
    const int ol = phaseRow("olivine");
    setInstances(*state, ol, 2);
    setOlivine(*state, 0, 0.3, 0.05, 0.001);
    setOlivine(*state, 1, 0.02, 0.01, 0.0);
    pure = phaseRow("apatite");
    setInstances(*state, pure, 1);
    state->solidComp[pure][0] = 0.002;
    // Must follow the phase amounts set above, since bulk and masses are computed from them.
    syncBulk();
    state->fracCoeffSolid = std::make_shared<std::vector<double>>(static_cast<std::size_t>(npc), 1.0);
    state->fracCoeffLiquid = std::make_shared<std::vector<double>>(static_cast<std::size_t>(nlc), 1.0);
    state->fracCoeffFluid = std::make_shared<std::vector<double>>(2, 1.0);
  }

  void TearDown() override {
    // Clears the global alias before its target is destroyed; previousTovrinState is likewise
    // reset so the next test does not inherit a dangling pointer.
    tovrinState = nullptr;
    destroyTovrinStateStructure(state);
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
  }

  // Call again after changing phase moles by hand, or expectBalanced will find the bulk and the
  // phases apart.
  void syncBulk() {
    state->bulkComp = phaseOxides(*state);
    state->liquidMass = liquidGrams(*state);
    state->solidMass = solidGrams(*state);
  }

  // Bulk before = bulk after + what the removed record gained, oxide by oxide,
  // and the bulk is what the phases hold.
  void expectBalanced(const std::vector<double>& bulkBefore, const Removed& removedBefore, double fracMassBefore) {
    const Removed after = removedMaterial(previousTovrinState);
    // Tolerance scales with the total oxide moles, so an oxide with zero moles still gets a usable
    // margin: a total of 5 allows 5e-12.
    double scale = 0.0;
    for (double b : bulkBefore) scale += std::fabs(b);
    const std::vector<double> held = phaseOxides(*state);
    for (int i = 0; i < nc; ++i) {
      const double gained = after.oxides[i] - removedBefore.oxides[i];
      EXPECT_NEAR(bulkBefore[i], state->bulkComp[i] + gained, 1e-12 * scale) << bulkSystem[i].label;
      EXPECT_NEAR(state->bulkComp[i], held[i], 1e-12 * scale) << bulkSystem[i].label;
    }
    const double fracMassGained = previousTovrinState->fracMass - fracMassBefore;
    // The added 1.0 keeps the tolerance above zero when nothing has been removed.
    EXPECT_NEAR(fracMassGained, after.grams - removedBefore.grams, 1e-12 * (1.0 + after.grams));
  }

  TovrinState* state = nullptr;
  // Row of the pure phase, valid only after SetUp.
  int pure = -1;
};

}  // namespace orv::test
