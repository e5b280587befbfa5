// The state record: a bare record, the program's defaults, the two forms of
// copy, destruction and the resizing of the path history.
#include "core/state.h"

#include <algorithm>

namespace orv {

// Creates, copies, resets and frees the records that hold a system and its path, plus the
// constraint record. New records take their array sizes from the global tables (nc, nlc, npc,
// solids), so those must be filled first. A copy into null builds a complete new record, while a
// copy into an existing one goes group by group and leaves that record's own settings alone; both
// cut the solid rows to the instance counts. Single records are owned through plain pointers,
// whereas path history records belong to their vector.
TovrinState* tovrinState = nullptr;
TovrinState* bestState = nullptr;
TovrinState* previousTovrinState = nullptr;

namespace {

// The first n values of `src`, padded with zeros when it holds fewer.
std::vector<double> firstValues(const std::vector<double>& src, int n) {
  // The result has at least one element: {2, 3} with n = 3 gives {2, 3, 0}, and n = 0 gives only
  // the first value.
  std::vector<double> out(static_cast<std::size_t>(std::max(1, n)), 0.0);
  std::copy_n(src.begin(), std::min(src.size(), out.size()), out.begin());
  return out;
}

// The clamp comes before the cast, because a negative count cast to size_t would become a huge
// size.
std::size_t atLeastOne(int n) { return static_cast<std::size_t>(std::max(1, n)); }

// Row j of dst becomes the first max(1, n) values of src's row j, n the
// instance count of the phase row j belongs to. The rows of an absent phase
// hold one zero, or nothing with `absentEmpty` (removed material), whatever
// either record held there before.
void copyInstanceRows(const DoubleRows& src, const std::vector<int>& counts, DoubleRows& dst, bool absentEmpty = false) {
  dst.resize(static_cast<std::size_t>(npc));
  int n = 0;
  for (int j = 0; j < npc; ++j) {
    // Only phase rows read their count; the rows after one inherit n until the next phase row.
    // With a count of 2 on a phase row, its following component rows also get two values each.
    if (solids[j].type == ROW_PHASE) n = counts[static_cast<std::size_t>(j)];
    std::vector<double>& to = dst[static_cast<std::size_t>(j)];
    if (n < 1) {
      if (absentEmpty)
        to.clear();
      else
        to.assign(1, 0.0);
      continue;
    }
    const std::vector<double>& from = src[static_cast<std::size_t>(j)];
    to.resize(static_cast<std::size_t>(n));
    const std::size_t k = std::min(from.size(), to.size());
    std::copy_n(from.begin(), k, to.begin());
    // resize keeps old elements, so the tail must be cleared. With n = 2, a source row {1} copied
    // over {5, 6, 7} gives {1, 0}, not {1, 6}.
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(k), to.end(), 0.0);
  }
}

// The flags and the arrays can disagree, since applyStateDefaults clears the flags without
// touching the arrays. Solids count as held only when a flag is set and both arrays are filled.
bool holdsFracSolids(const TovrinState* s) {
  return (s->fracSolids || s->fracFluids) && !s->nFracInstances.empty() && !s->fracSolidComp.empty();
}

void bare(TovrinState& s) {
  // Assigning a fresh record also resets the scalars and lets go of shared coefficient arrays, so
  // a reused record keeps nothing.
  s = TovrinState{};
  s.nLiquids = 1;
  s.bulkComp.assign(nc, 0.0);
  s.bulkMass.assign(nc, 0.0);
  s.liquidComp.assign(1, std::vector<double>(nlc, 0.0));
  s.liquidStep.assign(1, std::vector<double>(nlc, 0.0));
  // One zero per row with a count of 0 is the same layout copyInstanceRows gives an absent phase.
  s.solidComp.assign(npc, std::vector<double>(1, 0.0));
  s.solidStep.assign(npc, std::vector<double>(1, 0.0));
  s.nSolidInstances.assign(npc, 0);
  s.solidsAllowed.assign(npc, 0);
  s.dropCount.assign(npc, 0);
}

void copyInto(const TovrinState* src, TovrinState* dst) {
  // 1, 2: bulk and liquids.
  dst->bulkComp = src->bulkComp;
  dst->bulkMass = src->bulkMass;
  dst->systemProps = src->systemProps;
  dst->liquidMass = src->liquidMass;
  dst->liquidProps = src->liquidProps;
  const std::size_t liquids = atLeastOne(src->nLiquids);
  dst->liquidComp.resize(liquids, std::vector<double>(nlc, 0.0));
  dst->liquidStep.resize(liquids, std::vector<double>(nlc, 0.0));
  // The source must have a row for each liquid counted, and at least one row even when nLiquids is
  // 0, because row 0 is copied in that case too.
  for (std::size_t l = 0; l < liquids; ++l) {
    dst->liquidComp[l] = src->liquidComp[l];
    dst->liquidStep[l] = src->liquidStep[l];
  }
  dst->nLiquids = src->nLiquids;

  // 3: solids. Rows of a phase the source lacks hold nothing: the engine
  // takes a non-zero amount there for a phase present.
  copyInstanceRows(src->solidComp, src->nSolidInstances, dst->solidComp);
  copyInstanceRows(src->solidStep, src->nSolidInstances, dst->solidStep);
  dst->nSolidInstances = src->nSolidInstances;
  dst->solidMass = src->solidMass;
  dst->solidsAllowed = src->solidsAllowed;
  dst->dropCount = src->dropCount;

  // 4: scalars of the path and of the oxygen constraint.
  dst->liquidsAllowed = src->liquidsAllowed;
  dst->liquidDropCount = src->liquidDropCount;
  dst->solidProps = src->solidProps;
  dst->tStart = src->tStart;
  dst->tStop = src->tStop;
  dst->tInc = src->tInc;
  dst->hStop = src->hStop;
  dst->hInc = src->hInc;
  dst->sStop = src->sStop;
  dst->sInc = src->sInc;
  dst->T = src->T;
  dst->pStart = src->pStart;
  dst->pStop = src->pStop;
  dst->pInc = src->pInc;
  dst->vStop = src->vStop;
  dst->vInc = src->vInc;
  dst->dPdT = src->dPdT;
  dst->dPdH = src->dPdH;
  dst->dPdS = src->dPdS;
  dst->dTdV = src->dTdV;
  dst->P = src->P;
  dst->log10fO2 = src->log10fO2;
  dst->fo2Path = src->fo2Path;
  dst->fo2Offset = src->fo2Offset;
  dst->oxygenMoles = src->oxygenMoles;
  dst->engineFlagA = src->engineFlagA;
  dst->fo2PathReleased = src->fo2PathReleased;
  dst->engineFlagB = src->engineFlagB;
  dst->aH2OFixed = src->aH2OFixed;
  dst->aH2O = src->aH2O;

  // 5: fractionated solids.
  if (holdsFracSolids(src)) {
    copyInstanceRows(src->fracSolidComp, src->nFracInstances, dst->fracSolidComp, true);
    dst->nFracInstances = src->nFracInstances;
  } else if (holdsFracSolids(dst)) {
    dst->fracSolidComp.clear();
    dst->nFracInstances.clear();
  }
  dst->fracSolids = src->fracSolids;
  dst->fracFluids = src->fracFluids;

  // 6: fractionated liquid.
  if (src->fracLiquids && !src->fracLiquidComp.empty()) {
    dst->fracLiquidComp = src->fracLiquidComp;
  } else if (dst->fracLiquids && !dst->fracLiquidComp.empty()) {
    dst->fracLiquidComp.clear();
  }
  dst->fracLiquids = src->fracLiquids;

  // 7: constraints.
  dst->fracMass = src->fracMass;
  dst->isenthalpic = src->isenthalpic;
  dst->refEnthalpy = src->refEnthalpy;
  dst->isentropic = src->isentropic;
  dst->refEntropy = src->refEntropy;
  dst->tStep = src->tStep;
  dst->isochoric = src->isochoric;
  dst->refVolume = src->refVolume;
  dst->pStep = src->pStep;

  // 8: assimilant.
  if (src->assimilantOn) {
    dst->assimilantComp.resize(static_cast<std::size_t>(npc + nc));
    dst->nAssimilantComp.resize(static_cast<std::size_t>(npc + nc), 0);
    dst->assimilantLiqComp.resize(static_cast<std::size_t>(npc + nlc));
    dst->nAssimilantLiqComp.resize(static_cast<std::size_t>(npc + nlc), 0);
    for (int k = 0; k < npc + nc; ++k) {
      // A count array shorter than the table reads as zeros, so such slots are marked unused
      // instead of being read out of range.
      const int n = k < static_cast<int>(src->nAssimilantComp.size()) ? src->nAssimilantComp[k] : 0;
      if (n >= 1) dst->assimilantComp[k] = firstValues(src->assimilantComp[k], n);
      dst->nAssimilantComp[k] = n;
    }
    for (int k = 0; k < npc + nlc; ++k) {
      const int n = k < static_cast<int>(src->nAssimilantLiqComp.size()) ? src->nAssimilantLiqComp[k] : 0;
      if (n >= 1) dst->assimilantLiqComp[k] = firstValues(src->assimilantLiqComp[k], n);
      dst->nAssimilantLiqComp[k] = n;
    }
  } else if (dst->assimilantOn) {
    dst->assimilantComp.clear();
    dst->nAssimilantComp.clear();
    dst->assimilantLiqComp.clear();
    dst->nAssimilantLiqComp.clear();
  }
  dst->assimilantOn = src->assimilantOn;

  // 9.
  dst->assimilantUnits = src->assimilantUnits;
  dst->assimilantMass = src->assimilantMass;
  dst->assimilantT = src->assimilantT;
  dst->assimilantSteps = src->assimilantSteps;
  dst->assimilantLiquidMass = src->assimilantLiquidMass;
  dst->assimilatedMass = src->assimilatedMass;
  dst->assimilantT2 = src->assimilantT2;
  dst->assimilantStepsDone = src->assimilantStepsDone;
  dst->assimilantProps = src->assimilantProps;
  dst->outputMode = src->outputMode;

  // 10: the saturation results of the source's assemblage. The destination
  // keeps only its settings (initial mass, the fractionation limits and
  // coefficients, the path file): nothing of its last calculation stays.
  dst->solidAffinity = src->solidAffinity;
  dst->liquidAffinity = src->liquidAffinity;
  dst->liquidsBeyondTheLimit = src->liquidsBeyondTheLimit;
  dst->ownBasinTrial = src->ownBasinTrial;
  dst->stabilityMisfit = src->stabilityMisfit;
}

// Slots with no count stay as empty rows; src must have a row wherever the count is positive.
DoubleRows slotRows(const DoubleRows& src, const std::vector<int>& counts) {
  DoubleRows out(counts.size());
  for (std::size_t k = 0; k < counts.size(); ++k)
    if (counts[k] > 0) out[k] = firstValues(src[k], counts[k]);
  return out;
}

TovrinState* copyIntoNew(const TovrinState* src) {
  // Every field, and the arrays a new record owns copies of; the coefficient
  // arrays stay shared.
  auto* dst = new TovrinState(*src);
  copyInstanceRows(src->solidComp, src->nSolidInstances, dst->solidComp);
  copyInstanceRows(src->solidStep, src->nSolidInstances, dst->solidStep);
  if (holdsFracSolids(src)) {
    copyInstanceRows(src->fracSolidComp, src->nFracInstances, dst->fracSolidComp, true);
  } else {
    dst->fracSolidComp.clear();
    dst->nFracInstances.clear();
  }
  if (!(src->fracLiquids && !src->fracLiquidComp.empty())) dst->fracLiquidComp.clear();
  if (src->assimilantOn) {
    dst->assimilantComp = slotRows(src->assimilantComp, src->nAssimilantComp);
    dst->assimilantLiqComp = slotRows(src->assimilantLiqComp, src->nAssimilantLiqComp);
  } else {
    dst->assimilantComp.clear();
    dst->nAssimilantComp.clear();
    dst->assimilantLiqComp.clear();
    dst->nAssimilantLiqComp.clear();
  }
  return dst;
}

}  // namespace

// The caller owns the record and releases it with destroyTovrinStateStructure.
TovrinState* allocTovrinStatePointer() {
  auto* state = new TovrinState;
  bare(*state);
  return state;
}

void applyStateDefaults(TovrinState* state) {
  int k = 0;
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    // Limits are stored by phase number, not by table row: with phase rows at 0 and 4, they land
    // in slots 0 and 1. An excluded phase gets 0. solidsAllowed must already be sized, as bare
    // leaves it.
    state->solidsAllowed[k++] = solids[j].included ? solids[j].na : 0;
  }
  state->liquidsAllowed = 1;
  state->maxF = 1.0;
  state->fracCoeff = 1.0;
  // One liquid: the row arrays follow the count.
  state->nLiquids = 1;
  // An existing first liquid keeps its values here; only further rows are dropped.
  state->liquidComp.resize(1, std::vector<double>(nlc, 0.0));
  state->liquidStep.resize(1, std::vector<double>(nlc, 0.0));
  state->fo2Path = FO2_NONE;
  state->fo2Offset = 0.0;
  state->fracSolids = 0;
  state->fracLiquids = 0;
  state->fracFluids = 0;
}

TovrinState* createTovrinState() {
  TovrinState* state = allocTovrinStatePointer();
  applyStateDefaults(state);
  state->outputMode = OUTPUT_TXT;
  return state;
}

TovrinState* copyTovrinStateStructure(const TovrinState* src, TovrinState* dst) {
  // Callers must use the returned pointer, since a null destination yields a new record that they
  // then own.
  if (dst == nullptr) return copyIntoNew(src);
  if (dst != src) copyInto(src, dst);
  return dst;
}

// The same copy with the arguments in the opposite order, destination first.
TovrinState* copyStateInfo(TovrinState* dst, const TovrinState* src) {
  return copyTovrinStateStructure(src, dst);
}

// Null is accepted. Records inside a path history must not be passed here, because their vector
// frees them. The global pointers are not reset, so one that pointed to this record must be
// reassigned.
void destroyTovrinStateStructure(TovrinState* state) { delete state; }

TovrinState* reAllocTovrinStatePointer(std::vector<TovrinState>& array, int oldCount, int newCount) {
  (void)oldCount;  // the vector knows its size
  const std::size_t before = array.size();
  // A negative count empties the history. Growth may move the records, which invalidates earlier
  // pointers into the array.
  array.resize(static_cast<std::size_t>(std::max(0, newCount)));
  // Only added records are reset: going from 3 to 5 touches indices 3 and 4, and shrinking touches
  // none.
  for (std::size_t i = before; i < array.size(); ++i) bare(array[i]);
  return array.data();
}

Constraints* allocConstraintsPointer() {
  auto* c = new Constraints;
  c->multipliers.resize(static_cast<std::size_t>(2 * nc + 4));
  c->o2Multipliers.resize(static_cast<std::size_t>(nc + 1));
  c->extraMultipliers.resize(4);
  c->liquidDelta.assign(nlc, std::vector<double>(nlc));
  c->solidDelta.resize(npc);
  int na = 1;
  for (int j = 0; j < npc; ++j) {
    // As with instance counts, na carries from a phase row to the rows after it; rows before the
    // first phase row get width 1.
    if (solids[j].type == ROW_PHASE) na = solids[j].na;
    c->solidDelta[j].resize(atLeastOne(na));
  }
  return c;
}

void destroyConstraintsStructure(Constraints* constraints) { delete constraints; }

const char* tovrin_support_ver() { return "tovrin_support 2.3.1"; }

}  // namespace orv
