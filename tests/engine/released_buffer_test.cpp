// The mark of a buffer released below the solidus lasts for the run that
// released it (the buffer comes back with a liquid within that run); a new
// run starts from the buffer its caller sets, and one set to none is closed:
// a liquid it forms brings no buffer back, and its iron is held by its
// FeO/Fe2O3 split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rock_runs.h"
#include "start_sweep.h"

namespace orv {
namespace {

using test::End;
using test::kMorb;

// The mark an earlier run leaves when it releases its buffer below the
// solidus: the system unbuffered, the code kept.
void markReleased(TovrinState* s) {
  s->fo2Path = FO2_NONE;
  s->fo2PathReleased = FO2_QFM;
}

class ReleasedBuffer : public test::RockRuns {};

// The example basalt (all iron FeO) from its norm at 1250 C, closed, on a
// system whose earlier run released its buffer: the run forms a liquid, the
// system stays closed, and its phases hold the rock's FeO and no Fe2O3.
// With the mark kept, the liquid brought back the buffer the earlier run
// had released: 1.9 g of Fe2O3 came into the closed system, and since iron
// was then counted as total iron, as under a buffer, the run ended "Stable".
TEST_F(ReleasedBuffer, AClosedRunAfterAReleaseStaysClosed) {
  load(kMorb, 1250.0, 1000.0, false);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(kuvNorm(), 1);
  ::testing::internal::GetCapturedStdout();
  markReleased(state);
  const End e = run();
  ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
  EXPECT_GT(e.liquid, 0.0) << e.said;
  EXPECT_EQ(e.fo2Path, FO2_NONE) << e.said;
  const std::vector<double> held = test::phaseOxides(*state);
  const int feo = test::oxideOf("FeO"), fe2o3 = test::oxideOf("Fe2O3");
  EXPECT_NEAR(held[static_cast<std::size_t>(feo)] * bulkSystem[feo].mw, 11.84, 1e-9) << e.said;
  EXPECT_LE(held[static_cast<std::size_t>(fe2o3)] * bulkSystem[fe2o3].mw, 1e-9) << e.said;
}

// A picrobasalt (test composition, total iron as FeO, with chromium and
// nickel).
const test::Grams kPicrobasalt = {{"SiO2", 45.0}, {"TiO2", 1.5}, {"Al2O3", 10.0}, {"FeO", 11.0},
                                  {"MnO", 0.18},  {"MgO", 20.0}, {"CaO", 9.0},    {"Na2O", 1.5},
                                  {"K2O", 0.4},   {"Cr2O3", 0.2}, {"NiO", 0.1}};

// The picrobasalt on IW at 5 kbar, 800 C, from its liquid: its solids could
// not take the buffer up while the assemblage changed (a spinel dropped),
// and the run released it and ended closed, 26.8 J above the state a
// cooling path reaches with the same solids on the buffer. The solids the
// closed minimisation converges to take it up: the run imposes it again and
// ends on it, from its liquid and from its norm alike.
TEST_F(ReleasedBuffer, ABufferReleasedWhileTheAssemblageChangesComesBackWhereTheConvergedSolidsTakeItUp) {
  load(kPicrobasalt, 800.0, 5000.0);
  state->fo2Path = FO2_IW;
  const End liquid = run();
  ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
  EXPECT_EQ(liquid.fo2Path, FO2_IW) << liquid.said;
  EXPECT_NE(liquid.said.find("...The solids the closed minimisation converged to take up the buffer it released: it is "
                             "imposed again."),
            std::string::npos)
      << liquid.said;
  load(kPicrobasalt, 800.0, 5000.0);
  state->fo2Path = FO2_IW;
  const End norm = fromTheNorm();
  ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
  EXPECT_EQ(norm.fo2Path, FO2_IW) << norm.said;
  EXPECT_NEAR(liquid.g, norm.g, 1.0) << liquid.said << norm.said;
}

// The same picrobasalt at 820 C: the converged solids take IW up, but the
// imposition's Newton steps, scaled once by a ratio of two residuals, swung
// the potential about the target (from 1 kJ below to 8 kJ above it) until
// its passes ran out, and the run stayed closed 30.7 J above the state the
// rock's cooling and heating paths reach on the buffer with the same
// solids. Within a bracket of the target the imposition finds it: the run
// from the liquid ends on IW at that state, the one its 800 C state heated
// to 820 C reaches.
TEST_F(ReleasedBuffer, AnImpositionWhoseStepsSwingAboutTheTargetFindsItAndTheBufferHolds) {
  // G - mu_O2 n_O2 at the system's T and P on IW: the buffered potential.
  auto buffered = [this](const End& e) {
    ThermoData o2;
    gibbs("o2", &oxygen.reference, nullptr, nullptr, &o2, state->T, state->P);
    const double mu = o2.g + kGasConstant * state->T * kLn10 * getlog10fo2(FO2_IW, state->T, state->P);
    return e.g - mu * test::heldO2(*state);
  };
  load(kPicrobasalt, 820.0, 5000.0);
  state->fo2Path = FO2_IW;
  const End liquid = run();
  ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
  EXPECT_EQ(liquid.fo2Path, FO2_IW) << liquid.said;
  const double fromTheLiquid = buffered(liquid);

  load(kPicrobasalt, 800.0, 5000.0);
  state->fo2Path = FO2_IW;
  ASSERT_EQ(run().status, STATUS_RUN_OK);
  state->T = 820.0 + 273.15;
  const End heated = run();
  ASSERT_EQ(heated.status, STATUS_RUN_OK) << heated.said;
  EXPECT_EQ(heated.fo2Path, FO2_IW) << heated.said;
  EXPECT_NEAR(fromTheLiquid, buffered(heated), 1.0) << liquid.said << heated.said;
}

}  // namespace
}  // namespace orv
