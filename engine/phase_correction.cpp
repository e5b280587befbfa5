/*
 * Brings the amounts held in the phases back into balance with a bulk composition that has
 * changed. It works in place on the shared state behind tovrinState: material with oxides the bulk
 * lacks is struck out, the remaining mismatch is summed per oxide, and a ladder of remedies is
 * tried, from the mildest to the most drastic. The first remedy that succeeds ends the call, so a
 * later one runs only after the earlier ones refuse. The helpers turn oxides into liquid
 * components, test whether the first liquid can give them up, and keep a phase's total equal to
 * its end members.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/bulk_update.h"
#include "engine/engine_state.h"
#include "engine/subsolidus_norm.h"

namespace orv {

namespace {

// Serves both as the floor below which a liquid component becomes zero and as the tolerance for
// comparing amounts of water.
constexpr double kSmall = 2.220446049250313e-14;

// The test against zero is exact: an oxide present in the bulk even as a trace does not count as
// absent.
bool holdsAbsentOxide(const std::vector<double>& oxStoich, const TovrinState& st) {
  for (int o = 0; o < nc; ++o)
    if (oxStoich[static_cast<std::size_t>(o)] != 0.0 && st.bulkComp[static_cast<std::size_t>(o)] == 0.0) return true;
  return false;
}

std::vector<double> toComponents(const std::vector<double>& ox) {
  std::vector<double> d(static_cast<std::size_t>(nlc), 0.0);
  for (int j = 0; j < nlc; ++j)
    for (int o = 0; o < nc; ++o) d[static_cast<std::size_t>(j)] += bulkSystem[o].liqStoich[static_cast<std::size_t>(j)] * ox[static_cast<std::size_t>(o)];
  return d;
}

bool liquidCanTake(const TovrinState& st, const std::vector<double>& d) {
  for (int j = 0; j < nlc; ++j)
    if (d[static_cast<std::size_t>(j)] > 0.0 && d[static_cast<std::size_t>(j)] > 0.95 * st.liquidComp[0][j]) return false;
  return true;
}

void takeFromLiquid(TovrinState& st, const std::vector<double>& d) {
  for (int j = 0; j < nlc; ++j) {
    st.liquidComp[0][j] -= d[static_cast<std::size_t>(j)];
    if (st.liquidComp[0][j] < kSmall) st.liquidComp[0][j] = 0.0;
  }
}

// Sets the water row's amount (a pure phase, or an end member of a fluid solution).
void setWater(TovrinState& st, int row, double w) {
  const int ph = phaseRowOf(row);
  st.solidComp[row][0] = w;
  if (ph != row) {
    double sum = 0.0;
    for (int e = 0; e < solids[ph].na; ++e) sum += st.solidComp[ph + 1 + e][0];
    st.solidComp[ph][0] = sum;
  }
  st.nSolidInstances[static_cast<std::size_t>(ph)] = st.solidComp[ph][0] != 0.0 ? 1 : 0;
}

}  // namespace

void correctXforChangeInBulkComp() {
  TovrinState& st = *tovrinState;
  // Read before anything changes, since the later steps must know whether the run came in with a
  // liquid.
  const bool liquidAtEntry = st.liquidMass != 0.0;
  if (st.liquidComp.empty()) {
    st.liquidComp.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    st.liquidStep.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    st.nLiquids = 1;
  }
  // 1. Solids holding an oxide the bulk no longer has.
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      if (solids[k].na == 1) {
        if (holdsAbsentOxide(solids[k].oxStoich, st)) st.solidComp[k][s] = 0.0;
        continue;
      }
      for (int e = 0; e < solids[k].na; ++e)
        if (st.solidComp[k + 1 + e][s] != 0.0 && holdsAbsentOxide(solids[k + 1 + e].oxStoich, st)) {
          // The phase row carries the total of its end members, so it must fall by the same
          // amount, before the end member is zeroed.
          st.solidComp[k][s] -= st.solidComp[k + 1 + e][s];
          st.solidComp[k + 1 + e][s] = 0.0;
        }
    }
  }
  // 2. Liquids likewise.
  for (int l = 0; l < st.nLiquids; ++l)
    for (int j = 0; j < nlc; ++j)
      if (holdsAbsentOxide(liquid[j].oxStoich, st)) st.liquidComp[l][j] = 0.0;
  // With no liquid mass, leftover components are not real material; step 3 does not count them
  // either.
  if (!liquidAtEntry) std::fill(st.liquidComp[0].begin(), st.liquidComp[0].end(), 0.0);

  // 3. Excess of the phases over the bulk.
  std::vector<double> excess(static_cast<std::size_t>(nc), 0.0), one(static_cast<std::size_t>(nc));
  if (liquidAtEntry)
    for (int l = 0; l < st.nLiquids; ++l) {
      liquidOxides(st.liquidComp[l].data(), one.data());
      for (int o = 0; o < nc; ++o) excess[static_cast<std::size_t>(o)] += one[static_cast<std::size_t>(o)];
    }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        for (int o = 0; o < nc; ++o) excess[static_cast<std::size_t>(o)] += st.solidComp[row][s] * solids[row].oxStoich[static_cast<std::size_t>(o)];
      }
  }
  // Positive means the phases hold too much: 1.2 mol held against 1.0 in the bulk gives 0.2 to
  // remove, while 0.8 held gives -0.2, to be added.
  for (int o = 0; o < nc; ++o) excess[static_cast<std::size_t>(o)] -= st.bulkComp[static_cast<std::size_t>(o)];

  // 4. Water that no phase holds goes to the water row.
  int h2o = -1;
  for (int o = 0; o < nc; ++o)
    if (std::strcmp(bulkSystem[o].label, "H2O") == 0) h2o = o;
  const int waterRow = waterReferenceRow();
  const double bulkWater = h2o >= 0 ? st.bulkComp[static_cast<std::size_t>(h2o)] : 0.0;
  bool waterPlaced = false;
  // Excess plus bulk is the water the phases hold. With 0.3 mol in the bulk and none held, the
  // excess is -0.3 and the sum is zero, so the row receives the whole 0.3.
  if (h2o >= 0 && waterRow >= 0 && bulkWater > 0.0 && std::fabs(excess[static_cast<std::size_t>(h2o)] + bulkWater) < kSmall) {
    setWater(st, waterRow, bulkWater);
    excess[static_cast<std::size_t>(h2o)] = 0.0;
    waterPlaced = true;
  }

  // 5. The first liquid alone.
  if (liquidAtEntry) {
    const std::vector<double> d = toComponents(excess);
    if (liquidCanTake(st, d)) {
      takeFromLiquid(st, d);
      return;
    }
  }
  // 6. The solids.
  if (addOrDropLiquid(excess.data())) return;
  // 7. Half and half.
  std::printf("Correct X for Bulk Composition FAILED!\n");
  // An excess of 0.4 becomes 0.2 for the liquid and 0.2 for the solids. The liquid is tested first
  // but changed last, so a refusal by either leaves it untouched.
  for (double& v : excess) v *= 0.5;
  if (liquidAtEntry) {
    const std::vector<double> d = toComponents(excess);
    if (liquidCanTake(st, d) && addOrDropLiquid(excess.data())) {
      takeFromLiquid(st, d);
      return;
    }
  }
  // 8. The norm.
  if (waterPlaced || (waterRow >= 0 && bulkWater > 0.0 && std::fabs(st.solidComp[waterRow][0] - bulkWater) < kSmall))
    setWater(st, waterRow, 0.0);
  std::printf("Correct X for Bulk Composition FAILED again - running norm!\n");
  if (kuvNorm()) {
    // The norm's result is free of liquid, so one emptied liquid stays as a slot and the zero mass
    // marks it absent.
    if (st.liquidComp.size() > 1) st.liquidComp.resize(1);
    if (st.liquidStep.size() > 1) st.liquidStep.resize(1);
    std::fill(st.liquidComp[0].begin(), st.liquidComp[0].end(), 0.0);
    st.nLiquids = 1;
    st.liquidMass = 0.0;
    st.liquidProps = ThermoData{};
    return;
  }
  // 9. Melting; a suppressed liquid cannot take the system, and the caller
  // finds the phases not holding it.
  if (st.liquidsAllowed == 0) {
    std::printf("Correct X for Bulk Composition FAILED three times - the liquid is suppressed, so the system is "
                "not melted!\n");
    return;
  }
  std::printf("Correct X for Bulk Composition FAILED three times - melting system!\n");
  const std::vector<double> m = toComponents(st.bulkComp);
  for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] = m[static_cast<std::size_t>(j)];
  double mass = 0.0;
  for (int o = 0; o < nc; ++o) mass += st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  st.liquidMass = mass;
  // The further liquids are emptied while nLiquids still holds the old count, which bounds this
  // loop.
  for (int l = 1; l < st.nLiquids; ++l) std::fill(st.liquidComp[l].begin(), st.liquidComp[l].end(), 0.0);
  st.nLiquids = 1;
  for (int k = 0; k < npc; ++k) {
    // Rows of end members are cleared along with phase rows, as the whole bulk is now in the first
    // liquid and anything left would be counted twice.
    std::fill(st.solidComp[k].begin(), st.solidComp[k].end(), 0.0);
    st.nSolidInstances[static_cast<std::size_t>(k)] = 0;
  }
  st.solidMass = 0.0;
}

}  // namespace orv
