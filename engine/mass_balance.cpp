/*
 * Adds up, oxide by oxide, what the liquids and solids hold, and compares it with the bulk less
 * the removal tally. Two sums run side by side: the signed one is the amount held, the one of
 * absolute values measures how much cancelled and so how much rounding to allow. Where a buffer
 * path is or was set, iron is merged into one row before anything is compared. The state is only
 * read, so a failure shows as a printed line and false.
 */
#include "engine/mass_balance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/removed_material.h"

namespace orv {

namespace {

// Each oxide to this share of its amount, or of the terms the phases sum it
// from; never below this share of the system's sums.
constexpr double kBulkHeld = 1e-10;
constexpr double kSumsRounding = 1e-15;
}  // namespace

bool phasesHoldTheBulk(const std::vector<double>& rock) {
  const TovrinState& st = *tovrinState;
  const std::size_t n = static_cast<std::size_t>(nc);
  std::vector<double> held(n, 0.0), terms(n, 0.0);
  // Solid components can have negative moles, so `held` may be a small difference of large terms:
  // +5 and -4.9 leave 0.1 in `held` but 9.9 in `terms`, and the tolerance follows the 9.9.
  auto add = [&](const std::vector<double>& oxStoich, double m) {
    if (m == 0.0) return;
    for (std::size_t o = 0; o < n; ++o) {
      const double v = m * oxStoich[o];
      held[o] += v;
      terms[o] += std::fabs(v);
    }
  };
  if (st.liquidMass != 0.0)
    for (int l = 0; l < st.nLiquids; ++l)
      for (int j = 0; j < nlc; ++j) add(liquid[j].oxStoich, st.liquidComp[l][j]);
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s)
      for (int e = 0; e < solids[k].na; ++e) {
        // A phase of one component carries its moles and stoichiometry on its own row; a
        // solution's are on the na rows after it.
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        add(solids[row].oxStoich, st.solidComp[row][s]);
      }
  }
  // Copies, since the merging of iron and the subtraction below change them.
  std::vector<double> bulk = rock.size() == n ? rock : st.bulkComp, removed = removalTally();
  if (!takesMaterialOut(st)) {
    // Nothing leaves a system from which the calculation takes nothing out.
    double grams = 0.0;
    // Absolute values, so that a gain of one oxide cannot hide a loss of another.
    for (std::size_t o = 0; o < n; ++o) grams += std::fabs(removed[o]) * bulkSystem[o].mw;
    if (grams != 0.0) {
      std::printf("...%.3g g of the system's material left it as removed material, though nothing is taken out. Aborting.\n",
                  grams);
      return false;
    }
  }
  const RedoxOxides iron = redoxOxides();
  const bool totalIron = (st.fo2Path != FO2_NONE || st.fo2PathReleased != FO2_NONE) && iron.feo >= 0 && iron.fe2o3 >= 0;
  if (totalIron) {
    // Iron counted as FeO, on the FeO row; the Fe2O3 row is then empty.
    const std::size_t f1 = static_cast<std::size_t>(iron.feo), f2 = static_cast<std::size_t>(iron.fe2o3);
    // One Fe2O3 holds the iron of two FeO. The tally is merged before its negative entries are
    // dropped: -0.2 FeO with 0.3 Fe2O3 removed counts as 0.4 FeO, not 0.6.
    for (std::vector<double>* v : {&held, &terms, &bulk, &removed}) {
      (*v)[f1] += 2.0 * (*v)[f2];
      (*v)[f2] = 0.0;
    }
  }
  for (std::size_t o = 0; o < n; ++o) bulk[o] -= std::max(removed[o], 0.0);
  double sums = 0.0;
  for (double t : terms) sums += t;
  std::string lost;
  for (std::size_t o = 0; o < n; ++o) {
    const double d = held[o] - bulk[o];
    // With sums of 2 mol, an oxide of 1e-7 mol is held to 2e-15 mol by the second term, as its own
    // share, 1e-17, lies below rounding.
    const double tolerance = std::max(kBulkHeld * std::max(std::fabs(bulk[o]), terms[o]), kSumsRounding * sums);
    if (std::fabs(d) <= tolerance) continue;  // a NaN is reported
    const double mw = bulkSystem[o].mw;
    const char* as = totalIron && static_cast<int>(o) == iron.feo ? " (total iron as FeO)" : "";
    char text[200];
    if (bulk[o] != 0.0)
      std::snprintf(text, sizeof text, "%s %s%s %+.3g g of %.6g g", lost.empty() ? "" : ";", bulkSystem[o].label, as,
                    d * mw, bulk[o] * mw);
    else
      std::snprintf(text, sizeof text, "%s %s %+.3g g (none in the bulk)", lost.empty() ? "" : ";", bulkSystem[o].label,
                    d * mw);
    lost += text;
  }
  if (lost.empty()) return true;
  std::printf("...The phases do not hold the bulk composition (phases less bulk):%s. Aborting.\n", lost.c_str());
  return false;
}


}  // namespace orv
