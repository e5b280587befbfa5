// The subsolidus norm as a starting guess: for basalts with and without the
// transition metals that call for olivine, a peraluminous rhyolite, a
// peridotite in the spinel field and a basalt in the garnet field, every
// solution of the norm is admissible and the phases hold exactly the oxides
// of the rock; and a run started from the norm keeps the rock's bulk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/subsolidus_norm.h"
#include "engine_fixture.h"
#include "engine_run_fixture.h"

namespace orv {
namespace {

using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

// The oxides the norm distributes; any other stays out of the assemblage.
constexpr const char* kPlaced[] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO", "MgO", "NiO",
                                   "MnO",  "CoO",  "CaO",   "Na2O",  "K2O",   "P2O5", "H2O", "CO2"};

class NormStart : public test::EngineRunTest {
 protected:
  // The rock as bulk composition, no liquid, every modelled phase allowed.
  void setRock(double p, const Grams& grams, double tc = 1200.0) {
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included && phaseModelAvailable(k)) all.push_back(k);
    build(tc + 273.15, p, {}, {}, all);
    for (auto [label, g] : grams) {
      const int o = test::oxideOf(label);
      state->bulkComp[static_cast<std::size_t>(o)] = g / bulkSystem[o].mw;
    }
  }
  // Started far below its solidus, the basalt is first minimised with solids
  // alone and the liquid comes in last, so small that its KAlSiO4 shrinks to the
  // rounding of the liquid (1e-17 of 2e-3 mol). The run from the norm at tc
  // and 1 kbar must still find the state the run from the liquid finds.
  void expectTheSameEnd(const Grams& rock, double tc) {
    struct End {
      int status;
      double g;
      std::vector<int> instances;
    };
    auto finish = [&] {
      ::testing::internal::CaptureStderr();
      run();
      ::testing::internal::GetCapturedStderr();
      const std::string said = ::testing::internal::GetCapturedStdout();
      End end{zarvoStatus, state->systemProps.g, state->nSolidInstances};
      EXPECT_EQ(end.status, STATUS_RUN_OK) << said;
      expectMassBalance();
      return end;
    };
    setRock(1000.0, rock, tc);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(kuvNorm(), 1);
    const End fromNorm = finish();
    setRock(1000.0, rock, tc);
    test::fillLiquidFromOxides(state, rock);
    ::testing::internal::CaptureStdout();
    const End fromLiquid = finish();
    ASSERT_EQ(fromLiquid.status, STATUS_RUN_OK);
    EXPECT_GT(state->liquidMass, 0.0);
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE)
        EXPECT_EQ(fromNorm.instances[static_cast<std::size_t>(k)], fromLiquid.instances[static_cast<std::size_t>(k)])
            << solids[k].label;
    EXPECT_NEAR(fromNorm.g, fromLiquid.g, 1.0);
  }
  double moles(int row) const { return state->solidComp[row][0]; }
  std::vector<double> members(int k) const {
    std::vector<double> m;
    for (int e = 0; e < solids[k].na; ++e) m.push_back(moles(k + 1 + e));
    return m;
  }
  // Moles of oxide o held by instance 0 of the present phases.
  double held(int o) const {
    double sum = 0.0;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || state->nSolidInstances[static_cast<std::size_t>(k)] == 0) continue;
      if (solids[k].na == 1)
        sum += solids[k].oxStoich[static_cast<std::size_t>(o)] * moles(k);
      else
        for (int e = 0; e < solids[k].na; ++e) sum += solids[k + 1 + e].oxStoich[static_cast<std::size_t>(o)] * moles(k + 1 + e);
    }
    return sum;
  }
};

// Hydrous tholeiite (the engine benchmark's rock); MnO makes the norm add olivine.
const Grams kBasalt = {{"SiO2", 48.68}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89}, {"Cr2O3", 0.0425},
                       {"FeO", 7.59},   {"MnO", 0.17},  {"MgO", 9.10},    {"CaO", 12.45},  {"Na2O", 2.65},
                       {"K2O", 0.03},   {"P2O5", 0.08}, {"H2O", 1.0}};
Grams without(Grams g, const char* oxide) {
  std::erase_if(g, [&](const auto& e) { return std::string(e.first) == oxide; });
  return g;
}

TEST_F(NormStart, EverySolutionAdmissibleAndTheOxidesPlacedOnce) {
  struct Rock {
    const char* name;
    double p;
    Grams grams;
  };
  const Rock rocks[] = {
      {"basalt", 1000.0, kBasalt},
      {"basalt without MnO", 1000.0, without(kBasalt, "MnO")},
      // Peraluminous: alumina beyond lime and alkalis leaves the pyroxenes'
      // aluminous end members short of lime.
      {"rhyolite", 1000.0, {{"SiO2", 76.0}, {"TiO2", 0.1}, {"Al2O3", 12.5}, {"Fe2O3", 0.4}, {"FeO", 0.8}, {"MgO", 0.1},
                            {"CaO", 0.7}, {"Na2O", 3.6}, {"K2O", 4.6}}},
      {"peridotite", 15000.0, {{"SiO2", 45.0}, {"TiO2", 0.2}, {"Al2O3", 4.4}, {"Fe2O3", 0.5}, {"FeO", 7.6}, {"MnO", 0.13},
                               {"MgO", 38.0}, {"CaO", 3.5}, {"Na2O", 0.3}, {"K2O", 0.03}}},
      {"basalt at 25 kbar", 25000.0, kBasalt},
  };
  const int ol = rowOf("olivine", ROW_PHASE), cpx = rowOf("clinopyroxene", ROW_PHASE), opx = rowOf("orthopyroxene", ROW_PHASE);
  for (const Rock& rock : rocks) {
    const std::string name = rock.name;
    setRock(rock.p, rock.grams);
    ::testing::internal::CaptureStdout();
    const int result = kuvNorm();
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 1) << name << "\n" << said;
    EXPECT_EQ(said.find("is not admissible"), std::string::npos) << name << "\n" << said;
    ASSERT_GT(state->nSolidInstances[static_cast<std::size_t>(cpx)], 0) << name;
    ASSERT_GT(state->nSolidInstances[static_cast<std::size_t>(opx)], 0) << name;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || state->nSolidInstances[static_cast<std::size_t>(k)] == 0 || solids[k].na < 2) continue;
      std::vector<double> m = members(k);
      EXPECT_EQ(solids[k].ops.test(32, state->T, state->P, 0, 0, nullptr, nullptr, nullptr, m.data()), 1)
          << name << ": " << solids[k].label;
      double sum = 0.0;
      for (double v : m) sum += v;
      EXPECT_NEAR(moles(k), sum, 1e-15) << name << ": " << solids[k].label;
    }
    if (state->nSolidInstances[static_cast<std::size_t>(ol)] > 0)
      for (double v : members(ol)) EXPECT_GE(v, 0.0) << name;
    for (const char* label : kPlaced) {
      const int o = test::oxideOf(label);
      if (o < 0) continue;
      const double bulk = state->bulkComp[static_cast<std::size_t>(o)];
      EXPECT_NEAR(held(o), bulk, 1e-13 + 1e-12 * bulk) << name << ": " << label;
    }
  }
}

// The norm of the basalt with MnO once held negative fayalite; the engine then
// dropped that olivine and, unable to hand its material to the other solids,
// took it out of the system.
TEST_F(NormStart, ARunFromTheNormKeepsTheBulk) {
  setRock(1000.0, kBasalt);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(kuvNorm(), 1);
  const std::vector<double> bulk = state->bulkComp;
  ::testing::internal::CaptureStderr();
  run();
  ::testing::internal::GetCapturedStderr();
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.find("joins the removed material"), std::string::npos) << said;
  for (int o = 0; o < nc; ++o)
    EXPECT_NEAR(state->bulkComp[static_cast<std::size_t>(o)], bulk[static_cast<std::size_t>(o)], 1e-12)
        << bulkSystem[o].label;
}

TEST_F(NormStart, ARunFromTheNormEndsWhereTheRunFromTheLiquidEnds) { expectTheSameEnd(kBasalt, 1250.0); }

// Through the melting range: at 1125, 1200 and 1225 C the run from the norm
// once ended 0.7 to 1.9 kJ above the run from the liquid, keeping solids that
// run does not (at 1200 C clinopyroxene, spinel, the rhombohedral oxide and
// fluid).
TEST_F(NormStart, ARunFromTheNormEndsWhereTheRunFromTheLiquidEndsThroughTheMeltingRange) {
  for (double tc : {1125.0, 1150.0, 1175.0, 1200.0, 1225.0}) {
    SCOPED_TRACE(tc);
    expectTheSameEnd(kBasalt, tc);
  }
}

}  // namespace
}  // namespace orv
