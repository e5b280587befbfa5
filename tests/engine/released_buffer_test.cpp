// The mark of a buffer released below the solidus lasts for the run that
// released it (the buffer comes back with a liquid within that run); a new
// run starts from the buffer its caller sets, and one set to none is closed:
// a liquid it forms brings no buffer back, and its iron is held by its
// FeO/Fe2O3 split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rock_runs.h"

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

}  // namespace
}  // namespace orv
