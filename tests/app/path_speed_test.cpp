// The example basalt's equilibrium line (FMQ, 1 kbar, 1245 to 1000 C by
// 5 C, each point from the last) spends its engine calls evenly: every point
// tries the liquid's basins its test finds, and no point's run takes more
// than four times the line's mean calls. A trial that wandered through
// liquid-free states until a budget was spent once made one point cost ten
// times the mean. A point whose choice its levellings do not settle also
// tries the melt of the rock, a run from the liquid's cost (on this line
// none finds a lower state; W-2 heated to 1150 C does): those calls are told
// apart, and a point's trial from the melt takes less than twice a run from
// the liquid at the line's last point, which crystallises the most.
#include <gtest/gtest.h>

#include "app/menu.h"
#include "app/path_execution.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "core/mode.h"
#include "core/state.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"

namespace orv::test {
namespace {

class PathSpeed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment();
    registerPhaseModels();
  }
  void TearDown() override { modeFlag = 4; }
};

TEST_F(PathSpeed, NoPointOfTheExampleLineTakesFourTimesTheMeanCalls) {
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
  modeFlag = 2;
  ASSERT_EQ(menu_option1(ORV_EXAMPLES "/morb-vg2.zarvo"), 1);
  ASSERT_EQ(menu_option2(1245.0, 1000.0, 5.0, 1000.0, 1000.0, 0.0), 1);
  tovrinState->outputMode = OUTPUT_NONE;
  resetEngineCallCount();
  ASSERT_EQ(ostrel_1ph(1, 0, 50, 0), 50);
  const EngineCallCount calls = engineCallCount();
  ASSERT_GE(calls.runs, 50);
  const double mean = static_cast<double>(calls.calls - calls.meltTrialCalls) / static_cast<double>(calls.runs);
  EXPECT_LE(calls.mostBesidesTheMeltTrial, 4.0 * mean) << "mean " << mean << " calls a point";
  // The trials' calls, the melt's among them, are some of the line's.
  EXPECT_LE(calls.meltTrialCalls, calls.trialCalls);
  EXPECT_LT(calls.trialCalls, calls.calls);
  // A run from the liquid at the line's last point.
  resetEngineCallCount();
  ASSERT_EQ(menu_option1(ORV_EXAMPLES "/morb-vg2.zarvo"), 1);
  ASSERT_EQ(menu_option2(1000.0, 1000.0, 5.0, 1000.0, 1000.0, 0.0), 1);
  tovrinState->outputMode = OUTPUT_NONE;
  ASSERT_EQ(ostrel_1ph(1, 0, 1, 0), 1);
  EXPECT_LT(calls.slowestMeltTrial, 2 * engineCallCount().most);
}

}  // namespace
}  // namespace orv::test
