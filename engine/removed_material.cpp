/*
 * Books material leaving a state: moles and grams are added to the state's own lists and to the
 * cumulative record in `previousTovrinState`, and the oxides are taken out of the bulk. Removals
 * from `tovrinState` also feed a per-run tally. The run snapshot must be told before the record
 * changes, so both recording paths notify it first and only then fetch or extend the record.
 */
#include "engine/removed_material.h"

#include <algorithm>
#include <cstddef>

#include "core/tables.h"
#include "engine/run_snapshot.h"

namespace orv {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// The oxide moles that left the current system since the run under way
// started.
std::vector<double> runOxides;

// A removal from the current system during a run: the record of removed
// material is kept as the run found it, before its first change.
void noteRunRemoval(const TovrinState* cur) {
  // Repeated calls are harmless: the snapshot keeps the lists once per run.
  if (cur == tovrinState) keepTheRecordAsTheRunFoundIt();
}

void addToTally(const TovrinState* cur, const std::vector<double>& oxStoich, double amount) {
  if (cur != tovrinState) return;
  if (runOxides.size() != idx(nc)) runOxides.assign(idx(nc), 0.0);
  for (int i = 0; i < nc; ++i) runOxides[idx(i)] += amount * oxStoich[idx(i)];
}

// Grams per mole, summed over oxides: 2 mol of an oxide of 60 g/mol and 1 mol of one of 40 give
// 160.
double liquidComponentMw(int k) {
  double mw = 0.0;
  for (int i = 0; i < nc; ++i) mw += liquid[k].oxStoich[idx(i)] * bulkSystem[i].mw;
  return mw;
}

}  // namespace

TovrinState* removedMaterial() {
  if (previousTovrinState == nullptr) {
    previousTovrinState = copyTovrinStateStructure(tovrinState, nullptr);
    TovrinState& r = *previousTovrinState;
    // The copy can bring the current state's removals with it; left in, they would count as
    // removed twice.
    r.fracMass = 0.0;
    r.fracSolidComp.clear();
    r.nFracInstances.clear();
    r.fracLiquidComp.clear();
  }
  return previousTovrinState;
}

// Lists only grow, new entries being zero. The instance count is kept on the phase row alone; with
// `na` = 3, row 10 extends rows 10 to 13.
void extendRemovedSolids(TovrinState* s, int row, int n) {
  if (s->fracSolidComp.empty()) s->fracSolidComp.assign(idx(npc), {});
  if (s->nFracInstances.empty()) s->nFracInstances.assign(idx(npc), 0);
  if (s->nFracInstances[idx(row)] >= n) return;
  const int last = solids[row].na <= 1 ? row : row + solids[row].na;
  for (int j = row; j <= last && j < npc; ++j)
    if (static_cast<int>(s->fracSolidComp[idx(j)].size()) < n) s->fracSolidComp[idx(j)].resize(idx(n), 0.0);
  s->nFracInstances[idx(row)] = n;
}

void ensureRemovedLiquid(TovrinState* s) {
  if (s->fracLiquidComp.empty()) s->fracLiquidComp.assign(idx(nlc), 0.0);
}

void recordRemovedSolid(TovrinState* cur, int phaseRow, int row, int instance, double amount) {
  noteRunRemoval(cur);
  for (TovrinState* s : {cur, removedMaterial()}) {
    extendRemovedSolids(s, phaseRow, instance + 1);
    s->fracSolidComp[idx(row)][idx(instance)] += amount;
    s->fracMass += amount * solids[row].mw;
  }
  // Oxygen is booked only while an fO2 path is set.
  if (cur->fo2Path != FO2_NONE) cur->oxygenMoles -= amount * oxygen.o2PerSolid[idx(row)];
  for (int i = 0; i < nc; ++i) cur->bulkComp[idx(i)] -= amount * solids[row].oxStoich[idx(i)];
  addToTally(cur, solids[row].oxStoich, amount);
}

void noteRemovedLiquid(TovrinState* cur, int k, double amount) {
  noteRunRemoval(cur);
  TovrinState* removed = removedMaterial();
  ensureRemovedLiquid(removed);
  removed->fracLiquidComp[idx(k)] += amount;
  // Unlike the solid lists, the state's liquid list is not created here, yet its `fracMass` grows
  // regardless.
  if (!cur->fracLiquidComp.empty()) cur->fracLiquidComp[idx(k)] += amount;
  const double grams = amount * liquidComponentMw(k);
  cur->fracMass += grams;
  removed->fracMass += grams;
  addToTally(cur, liquid[k].oxStoich, amount);
}

void recordRemovedLiquid(TovrinState* cur, int k, double amount) {
  noteRemovedLiquid(cur, k, amount);
  if (cur->fo2Path != FO2_NONE) cur->oxygenMoles -= amount * oxygen.o2PerLiquid[idx(k)];
  for (int i = 0; i < nc; ++i) cur->bulkComp[idx(i)] -= amount * liquid[k].oxStoich[idx(i)];
}

void startRemovalTally() { runOxides.assign(idx(nc), 0.0); }

// Sized on demand, so `nc` entries can be read before any removal; the reference follows later
// removals.
const std::vector<double>& removalTally() {
  if (runOxides.size() != idx(nc)) runOxides.assign(idx(nc), 0.0);
  return runOxides;
}

}  // namespace orv
