// A run of the engine that does not succeed, whatever its status and
// however it ends (a caller abandoning it included), leaves the system as it
// found it: the buffer in force, the held function's switch, the temperature,
// the phases. Nothing of it carries on to the next run: not a buffer set
// aside for one minimisation, not a staged sequence. (Paths that end after a
// failed step are in path_execution_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/rock_runs.h"

namespace orv {
namespace {

using test::End;

using Owned = std::unique_ptr<TovrinState, void (*)(TovrinState*)>;

class RunState : public test::RockRuns {
 protected:
  Owned copy() const { return Owned(copyTovrinStateStructure(state, nullptr), destroyTovrinStateStructure); }
  // What a run may change, as `before` had it.
  void expectAsBefore(const TovrinState& before) const {
    EXPECT_EQ(state->fo2Path, before.fo2Path);
    EXPECT_EQ(state->fo2PathReleased, before.fo2PathReleased);
    EXPECT_EQ(state->isenthalpic, before.isenthalpic);
    EXPECT_EQ(state->refEnthalpy, before.refEnthalpy);
    EXPECT_EQ(state->T, before.T);
    EXPECT_EQ(state->P, before.P);
    EXPECT_EQ(state->log10fO2, before.log10fO2);
    EXPECT_EQ(state->oxygenMoles, before.oxygenMoles);
    EXPECT_EQ(state->bulkComp, before.bulkComp);
    EXPECT_EQ(state->liquidMass, before.liquidMass);
    EXPECT_EQ(state->nLiquids, before.nLiquids);
    EXPECT_EQ(state->liquidComp[0], before.liquidComp[0]);
    EXPECT_EQ(state->nSolidInstances, before.nSolidInstances);
  }
  double grams(const char* oxide) const {
    const int o = test::oxideOf(oxide);
    return state->bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  }
};

// The example rhyolite on FMQ at 2 kbar and 730 C, from its liquid: below
// its solidus the engine sets the buffer aside for a minimisation at the
// solids' own oxygen. A run ended there (a library call interrupted, as a
// host's time limit does) once left the system unbuffered without a word:
// every later run on it was a closed one, its Fe2O3 left at none, where a
// fresh system on FMQ holds 0.615 g. Now the system is as the run found it,
// and the next run is the run of a fresh system.
TEST_F(RunState, ARunEndedWhileItsBufferIsSetAsideLeavesTheSystemBuffered) {
  load(test::kRhyolite, 730.0, 2000.0);
  state->fo2Path = FO2_QFM;
  const End fresh = run();
  ASSERT_EQ(fresh.status, STATUS_RUN_OK) << fresh.said;
  ASSERT_EQ(fresh.fo2Path, FO2_QFM);
  const double ferric = grams("Fe2O3");
  ASSERT_GT(ferric, 0.5);

  load(test::kRhyolite, 730.0, 2000.0);
  state->fo2Path = FO2_QFM;
  const Owned before = copy();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  bool aside = false;
  for (int calls = 0; calls < kTovrinCallBudget && !aside; ++calls) {
    if (tovrin() != 0) break;
    aside = state->fo2Path == FO2_NONE && state->fo2PathReleased == FO2_NONE;
  }
  if (aside) tovrinAbandonRun();
  ::testing::internal::GetCapturedStderr();
  const std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(aside) << said;
  ASSERT_NE(said.find("...The solids are not at equilibrium with one another on the buffer: it is set aside for one "
                      "minimisation."),
            std::string::npos)
      << said;
  expectAsBefore(*before);

  const End next = run();
  ASSERT_EQ(next.status, STATUS_RUN_OK) << next.said;
  EXPECT_EQ(next.fo2Path, FO2_QFM);
  EXPECT_NEAR(next.g, fresh.g, 1e-6 * std::fabs(fresh.g)) << next.said;
  EXPECT_NEAR(grams("Fe2O3"), ferric, 1e-6 * ferric);
  EXPECT_EQ(next.instances, fresh.instances);
}

// The example basalt on FMQ at 1200 C holding an enthalpy 10 MJ above its
// own: the staged sequence minimises it on the buffer, then without the
// buffer with the enthalpy held, where T runs to the end of the range
// computed and the run fails. That failure once left the system at 3000 K,
// unbuffered, its sequence half done for the next run to go on with. Now the
// system is as the run found it, and the next run, its enthalpy within
// reach, starts a sequence of its own and ends on the buffer.
TEST_F(RunState, ARunThatFailsInAStagedSequenceLeavesTheSystemAsItFoundIt) {
  load(test::kMorb, 1200.0, 1000.0);
  state->fo2Path = FO2_QFM;
  const End settled = run();
  ASSERT_EQ(settled.status, STATUS_RUN_OK) << settled.said;
  const double own = state->systemProps.h, t0 = state->T;
  state->isenthalpic = 1;
  state->refEnthalpy = own + 1e7;
  const Owned before = copy();
  const End failed = finish();
  ASSERT_EQ(failed.status, STATUS_STEP_ZERO) << failed.said;
  EXPECT_NE(failed.said.find("...The enthalpy held is out of reach"), std::string::npos) << failed.said;
  expectAsBefore(*before);

  state->refEnthalpy = own;
  const End next = run();
  ASSERT_EQ(next.status, STATUS_RUN_OK) << next.said;
  EXPECT_EQ(next.fo2Path, FO2_QFM);
  EXPECT_EQ(state->isenthalpic, 1);
  // Its own enthalpy, found without the buffer, leaves T where it was.
  EXPECT_NEAR(state->T, t0, 0.5);
}

}  // namespace
}  // namespace orv
