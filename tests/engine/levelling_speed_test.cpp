// The levellings of one run value each composition once: the rounds of a
// basin's levelled start and the run's trials list the same spread
// compositions again, at the same T, P and buffer. What they keep is the
// value itself: a levelling from kept values is the levelling from fresh
// ones, and kept values never outlive the conditions they were valued at.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_state.h"
#include "engine/levelling.h"
#include "engine/tovrin.h"
#include "level_compositions.h"
#include "rock_runs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

class LevellingSpeed : public test::RockRuns {
 protected:
  // Every solid, solutions spread over their compositions, and the melt of
  // the bulk.
  static std::vector<FixedComposition> compositions() {
    std::vector<FixedComposition> list = test::solidsSpreadOver();
    list.push_back({-1, fractionsOf(meltOfTheBulk(*tovrinState)), 0});
    return list;
  }
  static void expectSame(const orv::Levelling& kept, const orv::Levelling& fresh) {
    ASSERT_TRUE(fresh.ok) << fresh.why;
    ASSERT_TRUE(kept.ok) << kept.why;
    EXPECT_EQ(kept.potential, fresh.potential);
    EXPECT_EQ(kept.moles, fresh.moles);
    EXPECT_EQ(kept.oxidePotentials, fresh.oxidePotentials);
  }
};

TEST_F(LevellingSpeed, ACompositionIsValuedOnceAtOneTemperaturePressureAndBuffer) {
  for (const int buffer : {FO2_NONE, FO2_QFM}) {
    SCOPED_TRACE(buffer == FO2_NONE ? "closed" : "FMQ");
    load(test::kMorb, 1100.0, 1000.0);
    state->fo2Path = buffer;
    if (buffer != FO2_NONE) state->log10fO2 = getlog10fo2(buffer, state->T, state->P);
    refreshStandardStates();
    const std::vector<FixedComposition> list = compositions();
    ValuedCompositions valued;
    expectSame(levelTheBulk(list, -1, 0.0, &valued), levelTheBulk(list));
    const int once = valued.valuations;
    EXPECT_GT(once, 50);  // a composition listed twice is valued once
    EXPECT_LE(once, static_cast<int>(list.size()));
    // Again, and with a share of liquid held: nothing valued anew.
    expectSame(levelTheBulk(list, -1, 0.0, &valued), levelTheBulk(list));
    expectSame(levelTheBulk(list, 0, 0.5, &valued), levelTheBulk(list, 0, 0.5));
    EXPECT_EQ(valued.valuations, once);

    // Another temperature (its standard states), or another fO2 on the
    // buffer: every composition valued anew.
    state->T += 10.0;
    refreshStandardStates();
    if (buffer != FO2_NONE) state->log10fO2 = getlog10fo2(buffer, state->T, state->P);
    expectSame(levelTheBulk(list, -1, 0.0, &valued), levelTheBulk(list));
    EXPECT_EQ(valued.valuations, 2 * once);
    if (buffer != FO2_NONE) {
      state->log10fO2 += 1.0;
      expectSame(levelTheBulk(list, -1, 0.0, &valued), levelTheBulk(list));
      EXPECT_EQ(valued.valuations, 3 * once);
    }
  }
}

}  // namespace
}  // namespace orv
