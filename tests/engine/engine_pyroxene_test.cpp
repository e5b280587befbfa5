#include <gtest/gtest.h>

#include <cstdio>

#include "engine/saturation_state.h"
#include "engine/unmixing_tests.h"
#include "engine_run_fixture.h"

namespace orv {
namespace {

using test::rowOf;

class EnginePyroxene : public test::EngineRunTest {
 protected:
  std::vector<int> allPhases() const {
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included) all.push_back(k);
    return all;
  }
  void report() const {
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && state->nSolidInstances[static_cast<std::size_t>(k)] > 0)
        std::printf("PRESENT %s x%d mass %g\n", solids[k].label, state->nSolidInstances[static_cast<std::size_t>(k)], solids[k].mw);
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].na > 1) std::printf("AFF %s %g\n", solids[k].label, sa[static_cast<std::size_t>(k)]);
  }
};

TEST_F(EnginePyroxene, Explore) {
  struct Rock {
    const char* name;
    double p;
    std::vector<std::pair<const char*, double>> grams;
  };
  const std::vector<Rock> rocks = {
      {"hma", 10000.0, {{"SiO2", 56.0}, {"TiO2", 0.6}, {"Al2O3", 15.0}, {"FeO", 6.5}, {"MgO", 9.0}, {"CaO", 7.5}, {"Na2O", 3.0}, {"K2O", 1.0}}},
      {"perid-melt", 10000.0, {{"SiO2", 49.0}, {"TiO2", 0.8}, {"Al2O3", 15.5}, {"FeO", 8.0}, {"MgO", 13.0}, {"CaO", 10.5}, {"Na2O", 2.2}, {"K2O", 0.1}}},
  };
  for (const Rock& rock : rocks)
    for (double tc : {1350.0, 1300.0, 1250.0, 1200.0, 1150.0}) {
      build(tc + 273.15, rock.p, {}, {}, allPhases());
      test::fillLiquidFromOxides(state, rock.grams);
      const int status = run();
      std::printf("ROCK %s %g status %d\n", rock.name, tc, status);
      if (status == STATUS_RUN_OK) report();
    }
}

}  // namespace
}  // namespace orv
