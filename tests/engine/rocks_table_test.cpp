// A table of rocks, each computed at one temperature in its melting interval
// from three starts: the liquid (the whole bulk in the liquid, as the input
// reader puts it), the subsolidus norm (settled without the buffer first, as
// the console's norm start does), and the same rock crystallised at a lower
// temperature and reheated. Every start must reach the same assemblage with G
// within 1 J, or report a failure: a start that ends "Stable" elsewhere is a
// wrong state reported as success. The starts must also keep the bulk. The
// figures themselves are the calibration's and are not asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rock_runs.h"
#include "support/working_directory.h"

namespace orv {
namespace {

using test::End;
using test::Grams;
using test::kHydrousBasalt;
using test::kMorb;
using test::kRhyolite;
using test::without;

// Test compositions, not data: a calc-alkaline andesite and a spinel
// peridotite (as in norm_start_test).
const Grams kAndesite = {{"SiO2", 57.9}, {"TiO2", 0.87}, {"Al2O3", 17.0}, {"Fe2O3", 3.1}, {"FeO", 4.0}, {"MnO", 0.14},
                         {"MgO", 3.3},   {"CaO", 6.8},   {"Na2O", 3.5},   {"K2O", 1.6},   {"P2O5", 0.21}};
const Grams kPeridotite = {{"SiO2", 45.0}, {"TiO2", 0.2}, {"Al2O3", 4.4}, {"Fe2O3", 0.5}, {"FeO", 7.6},
                           {"MnO", 0.13},  {"MgO", 38.0}, {"CaO", 3.5},   {"Na2O", 0.3},  {"K2O", 0.03}};

struct Rock {
  const char* name;
  Grams grams;
  int buffer;
  double p;         // bar
  double tc;        // the temperature compared, C
  double tcSolid;   // the lowest temperature the reheated start is cooled to, C
};

class RocksTable : public test::RockRuns {
 protected:
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    RockRuns::SetUpTestSuite();
  }
  void load(const Rock& r, double tc, bool asLiquid) {
    RockRuns::load(r.grams, tc, r.p, asLiquid);
    state->fo2Path = r.buffer;
  }
  End fromLiquid(const Rock& r) {
    load(r, r.tc, true);
    SCOPED_TRACE("liquid");
    return run();
  }
  // As the console's norm start (starting guess 0).
  End fromNorm(const Rock& r) {
    load(r, r.tc, true);
    SCOPED_TRACE("norm");
    const End e = fromTheNorm();
    expectTheBulkHeld(e);
    return e;
  }
  // Cooled from its liquid at the temperature compared in steps of 25 C,
  // each run from the last, until the melt is gone (as a path would take it)
  // or the lowest temperature of the rock is reached, then reheated. Below
  // the solidus a rock with P2O5 keeps its phosphate in a liquid of the
  // phosphate corner: Ca3(PO4)2, 2.19 times the grams of the P2O5, with a
  // few per cent of what it dissolves; a liquid of no more than that is no
  // melt. The hydrous basalt keeps 2.3 g of a wet melt at 700 C, its lowest
  // temperature here (its assemblage with amphiboles, 55 J below the one
  // without that melt). A cooling that fails reports that failure; one that
  // has not crystallised reheats no solid and fails the table.
  End reheated(const Rock& r) {
    load(r, r.tc, true);
    SCOPED_TRACE("reheated");
    End cold = run();
    const double melt = cold.liquid;
    double phosphate = 0.0;
    for (const auto& [oxide, g] : r.grams)
      if (std::string(oxide) == "P2O5") phosphate = 2.5 * g;
    double tc = r.tc;
    while (cold.status == STATUS_RUN_OK && cold.liquid > phosphate && tc > r.tcSolid) {
      tc -= 25.0;
      state->T = tc + 273.15;
      cold = run(cold.said);
    }
    std::printf("%-42s cooled to %.0f C: status %2d, %g g of melt\n", r.name, tc, cold.status, cold.liquid);
    if (cold.status != STATUS_RUN_OK) return cold;
    EXPECT_LT(cold.liquid, std::max(phosphate, 0.1 * melt)) << r.name << " has not crystallised at " << tc << " C";
    state->T = r.tc + 273.15;
    return run(cold.said);
  }
};

TEST_F(RocksTable, EveryStartReachesTheSameAssemblageOrReportsAFailure) {
  const Rock rocks[] = {
      {"example basalt, FMQ", kMorb, FO2_QFM, 1000.0, 1180.0, 900.0},
      {"example basalt without MnO, FMQ", without(kMorb, "MnO"), FO2_QFM, 1000.0, 1180.0, 900.0},
      {"example basalt, all iron FeO, no buffer", kMorb, FO2_NONE, 1000.0, 1180.0, 900.0},
      {"andesite, NNO", kAndesite, FO2_NNO, 1000.0, 1100.0, 800.0},
      {"example rhyolite, FMQ", kRhyolite, FO2_QFM, 1000.0, 950.0, 550.0},
      {"peridotite, 15 kbar", kPeridotite, FO2_NONE, 15000.0, 1450.0, 1050.0},
      {"hydrous basalt", kHydrousBasalt, FO2_NONE, 1000.0, 1200.0, 700.0},
  };
  const char* names[] = {"liquid", "norm", "reheated"};
  for (const Rock& rock : rocks) {
    SCOPED_TRACE(rock.name);
    const End ends[] = {fromLiquid(rock), fromNorm(rock), reheated(rock)};
    ASSERT_EQ(ends[0].status, STATUS_RUN_OK) << ends[0].said;
    for (int s = 0; s < 3; ++s) {
      std::printf("%-42s %-9s status %2d  G %.3f J\n", rock.name, names[s], ends[s].status, ends[s].g);
      if (ends[s].status != STATUS_RUN_OK) continue;
      // A buffer that could not be imposed below the solidus is released, and
      // said so: the run then answers another problem.
      if (ends[s].fo2Path != rock.buffer) {
        EXPECT_NE(ends[s].said.find("Releasing buffer constraint"), std::string::npos) << names[s] << "\n" << ends[s].said;
        continue;
      }
      EXPECT_NEAR(ends[s].g, ends[0].g, 1.0) << names[s] << "\n" << ends[s].said;
      for (int k = 0; k < npc; ++k)
        if (solids[k].type == ROW_PHASE)
          EXPECT_EQ(ends[s].instances[static_cast<std::size_t>(k)], ends[0].instances[static_cast<std::size_t>(k)])
              << names[s] << ": " << solids[k].label;
    }
  }
}

}  // namespace
}  // namespace orv
