#include "engine/removed_material.h"

#include <algorithm>
#include <cstddef>

#include "core/tables.h"

namespace orv {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// The lists a removal adds to, in a state or in the record.
struct RemovalLists {
  DoubleRows fracSolidComp;
  std::vector<int> nFracInstances;
  std::vector<double> fracLiquidComp;
  double fracMass = 0.0;
};

RemovalLists listsOf(const TovrinState& s) { return {s.fracSolidComp, s.nFracInstances, s.fracLiquidComp, s.fracMass}; }

void putLists(TovrinState& s, const RemovalLists& l) {
  s.fracSolidComp = l.fracSolidComp;
  s.nFracInstances = l.nFracInstances;
  s.fracLiquidComp = l.fracLiquidComp;
  s.fracMass = l.fracMass;
}

// The account of one engine run: what left the current system since the run
// started, in oxide moles, and what to put back should the run fail.
struct RunRemovals {
  bool open = false;  // from the start of a run to its end
  std::vector<double> oxides;
  // The state the run works on, and its copy as the run found it, with its
  // removal lists apart (a copy keeps them only under the fractionation
  // switches).
  const TovrinState* system = nullptr;
  TovrinState* systemBefore = nullptr;
  RemovalLists systemListsBefore;
  // Whether the run has added to the record of removed material, and the
  // record as it was before (none, or its lists).
  bool recorded = false;
  bool recordExisted = false;
  RemovalLists recordBefore;
} run;

// A removal from the current system during a run: the record, as it was
// before the run's first one, is kept.
void noteRunRemoval(const TovrinState* cur) {
  if (!run.open || cur != tovrinState || run.recorded) return;
  run.recorded = true;
  run.recordExisted = previousTovrinState != nullptr;
  if (run.recordExisted) run.recordBefore = listsOf(*previousTovrinState);
}

void addToTally(const TovrinState* cur, const std::vector<double>& oxStoich, double amount) {
  if (cur != tovrinState) return;
  if (run.oxides.size() != idx(nc)) run.oxides.assign(idx(nc), 0.0);
  for (int i = 0; i < nc; ++i) run.oxides[idx(i)] += amount * oxStoich[idx(i)];
}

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
    r.fracMass = 0.0;
    r.fracSolidComp.clear();
    r.nFracInstances.clear();
    r.fracLiquidComp.clear();
  }
  return previousTovrinState;
}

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
  if (cur->fo2Path != FO2_NONE) cur->oxygenMoles -= amount * oxygen.o2PerSolid[idx(row)];
  for (int i = 0; i < nc; ++i) cur->bulkComp[idx(i)] -= amount * solids[row].oxStoich[idx(i)];
  addToTally(cur, solids[row].oxStoich, amount);
}

void noteRemovedLiquid(TovrinState* cur, int k, double amount) {
  noteRunRemoval(cur);
  TovrinState* removed = removedMaterial();
  ensureRemovedLiquid(removed);
  removed->fracLiquidComp[idx(k)] += amount;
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

void startRunRemovals() {
  run.open = true;
  run.oxides.assign(idx(nc), 0.0);
  run.system = tovrinState;
  run.systemBefore = copyTovrinStateStructure(tovrinState, run.systemBefore);
  run.systemListsBefore = listsOf(*tovrinState);
  run.recorded = false;
}

bool endRunRemovals(bool succeeded) {
  const bool takeBack = run.open && run.recorded && !succeeded;
  run.open = false;
  run.recorded = false;
  if (!takeBack) return false;
  if (run.recordExisted) {
    putLists(*removedMaterial(), run.recordBefore);
  } else {
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
  }
  // The system is no longer the run's (a library node forgotten since): only
  // the record had the run's removals.
  if (tovrinState == nullptr || tovrinState != run.system) return true;
  copyTovrinStateStructure(run.systemBefore, tovrinState);
  putLists(*tovrinState, run.systemListsBefore);
  return true;
}

const std::vector<double>& removalTally() {
  if (run.oxides.size() != idx(nc)) run.oxides.assign(idx(nc), 0.0);
  return run.oxides;
}

}  // namespace orv
