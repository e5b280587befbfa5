// The Fe-Ti oxides in whole runs of the engine: an evolved basalt on the QFM
// buffer that crystallises the rhombohedral oxide, first alone and then
// together with a magnetite-rich spinel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine_run_fixture.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

// USGS reference basalt BCR-2 (Columbia River), certificate values, wt %;
// its total iron (13.8 Fe2O3) as FeO: the buffer sets the ferric share.
const Grams kBcr2 = {{"SiO2", 54.1}, {"TiO2", 2.26}, {"Al2O3", 13.5}, {"FeO", 13.8 * 0.8998},
                     {"MnO", 0.2},   {"MgO", 3.59},  {"CaO", 7.12},   {"Na2O", 3.16},
                     {"K2O", 1.79},  {"P2O5", 0.35}};

class EngineOxides : public test::EngineRunTest {
 protected:
  // The liquid of `grams` alone at (tc, 1 kbar) on QFM, every phase allowed
  // but the feldspars: with the data as sourced they swap their parts (their
  // anorthite and sanidine rows are stand-ins, docs/calibration.md), and with
  // both in, the minimisation on the buffer fails at 1050 C (STATUS_QUAD_ITER).
  void start(const Grams& grams, double tc) {
    const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE);
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included && k != afs && k != pl) all.push_back(k);
    build(tc + 273.15, 1000.0, {}, {}, all);
    test::fillLiquidFromOxides(state, grams);
    state->fo2Path = FO2_QFM;
  }

  bool present(int row) const { return state->nSolidInstances[static_cast<std::size_t>(row)] > 0; }

  // Mole fraction of end member e of the first instance of the phase at `row`.
  double fraction(int row, int e) const {
    return state->solidComp[row + 1 + e][0] / state->solidComp[row][0];
  }

  // Every oxide balances between bulk and phases, the liquid sits on the
  // buffer, and no allowed phase that is absent is supersaturated. Returns
  // the affinities of the saturation check.
  std::vector<double> expectConvergedOnTheBuffer() {
    expectMassBalance();
    std::vector<double> liquidOx(static_cast<std::size_t>(nc));
    liquidOxides(state->liquidComp[0].data(), liquidOx.data());
    double logfo2 = 0.0;
    conLiq(1, 64, state->T, state->P, liquidOx.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
    EXPECT_NEAR(logfo2, getlog10fo2(FO2_QFM, state->T, state->P), 1e-6);
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && !present(k)) EXPECT_GE(sa[static_cast<std::size_t>(k)], -1.0) << solids[k].label;
    return sa;
  }
};

// BCR-2 on QFM crystallises ilmenite with olivine and augite by 1100 C, before
// any spinel (whose affinity there is still about +2 kJ).
TEST_F(EngineOxides, EvolvedBasaltCrystallisesIlmeniteFirst) {
  const int rhm = rowOf("rhm-oxide", ROW_PHASE), spl = rowOf("spinel", ROW_PHASE);
  start(kBcr2, 1100.0);
  ASSERT_EQ(run(), STATUS_RUN_OK);
  const std::vector<double> sa = expectConvergedOnTheBuffer();
  ASSERT_TRUE(present(rhm));
  EXPECT_FALSE(present(spl));
  EXPECT_GT(sa[static_cast<std::size_t>(spl)], 100.0);
  // Ilmenite is the main titanate; some hematite under QFM.
  EXPECT_GT(fraction(rhm, 2), fraction(rhm, 0));
  EXPECT_GT(fraction(rhm, 2), fraction(rhm, 3));
  EXPECT_GT(fraction(rhm, 1), 0.01);
}

// At 1050 C a magnetite-rich spinel joins the ilmenite.
TEST_F(EngineOxides, EvolvedBasaltCrystallisesIlmeniteWithMagnetite) {
  const int rhm = rowOf("rhm-oxide", ROW_PHASE), spl = rowOf("spinel", ROW_PHASE);
  start(kBcr2, 1050.0);
  ASSERT_EQ(run(), STATUS_RUN_OK);
  expectConvergedOnTheBuffer();
  ASSERT_TRUE(present(rhm));
  ASSERT_TRUE(present(spl));
  const int magnetite = 2;
  for (int e = 0; e < solids[spl].na; ++e)
    if (e != magnetite) EXPECT_GT(fraction(spl, magnetite), fraction(spl, e)) << solids[spl + 1 + e].label;
  EXPECT_GT(fraction(spl, magnetite), 0.5);
  EXPECT_GT(fraction(rhm, 2), fraction(rhm, 0));
  EXPECT_GT(fraction(rhm, 1), 0.01);
}

}  // namespace
}  // namespace orv
