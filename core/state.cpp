// The state record: a bare record, the program's defaults, the two forms of
// copy, destruction and the resizing of the path history.
#include "core/state.h"

#include <algorithm>

namespace orv {

TovrinState* tovrinState = nullptr;
TovrinState* bestState = nullptr;
TovrinState* previousTovrinState = nullptr;

namespace {

// The first n values of `src`, padded with zeros when it holds fewer.
std::vector<double> firstValues(const std::vector<double>& src, int n) {
  std::vector<double> out(static_cast<std::size_t>(std::max(1, n)), 0.0);
  std::copy_n(src.begin(), std::min(src.size(), out.size()), out.begin());
  return out;
}

std::size_t atLeastOne(int n) { return static_cast<std::size_t>(std::max(1, n)); }

// Copies `count` instances of row j (and, for a solution phase, of its end-member
// rows) from src to dst; both row arrays already hold room for them.
void copyInstances(const DoubleRows& src, DoubleRows& dst, int j, int count) {
  const int na = solids[j].na;
  const int rows = (solids[j].type == ROW_PHASE && na >= 2) ? na + 1 : 1;
  for (int k = 0; k < rows && j + k < npc; ++k) {
    const std::vector<double>& from = src[j + k];
    std::vector<double>& to = dst[j + k];
    for (int i = 0; i < count && i < static_cast<int>(from.size()) && i < static_cast<int>(to.size()); ++i)
      to[i] = from[i];
  }
}

// Rows j (and its end-member rows when the phase is a solution) sized for `count`.
void resizeInstances(DoubleRows& rows, int j, int count) {
  const int extra = solids[j].na > 1 ? solids[j].na : 0;
  for (int k = 0; k <= extra && j + k < npc; ++k) rows[j + k].resize(atLeastOne(count), 0.0);
}

bool holdsFracSolids(const TovrinState* s) {
  return (s->fracSolids || s->fracFluids) && !s->nFracInstances.empty() && !s->fracSolidComp.empty();
}

void bare(TovrinState& s) {
  s = TovrinState{};
  s.nLiquids = 1;
  s.bulkComp.assign(nc, 0.0);
  s.bulkMass.assign(nc, 0.0);
  s.liquidComp.assign(1, std::vector<double>(nlc, 0.0));
  s.liquidStep.assign(1, std::vector<double>(nlc, 0.0));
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
  for (std::size_t l = 0; l < liquids; ++l) {
    dst->liquidComp[l] = src->liquidComp[l];
    dst->liquidStep[l] = src->liquidStep[l];
  }
  dst->nLiquids = src->nLiquids;

  // 3: solids.
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type == ROW_PHASE && src->nSolidInstances[j] != dst->nSolidInstances[j]) {
      resizeInstances(dst->solidComp, j, src->nSolidInstances[j]);
      resizeInstances(dst->solidStep, j, src->nSolidInstances[j]);
    }
  }
  for (int j = 0; j < npc; ++j) {
    const int count = src->nSolidInstances[j];
    if (count < 1) continue;
    copyInstances(src->solidComp, dst->solidComp, j, count);
    copyInstances(src->solidStep, dst->solidStep, j, count);
  }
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
    if (dst->fracSolidComp.empty()) dst->fracSolidComp.assign(npc, {});
    if (dst->nFracInstances.empty()) dst->nFracInstances.assign(npc, 0);
    for (int j = 0; j < npc; ++j) {
      if (src->nFracInstances[j] != dst->nFracInstances[j]) resizeInstances(dst->fracSolidComp, j, src->nFracInstances[j]);
    }
    for (int j = 0; j < npc; ++j) {
      if (src->nFracInstances[j] >= 1) copyInstances(src->fracSolidComp, dst->fracSolidComp, j, src->nFracInstances[j]);
    }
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
}

// Rows of a new record: a phase with instances gets them (with its end-member
// rows), every other row one zero.
DoubleRows instanceRows(const DoubleRows& src, const std::vector<int>& counts) {
  DoubleRows out(static_cast<std::size_t>(npc));
  for (int j = 0; j < npc; ++j) {
    const int n = counts[j];
    if (n < 1) {
      out[j].assign(1, 0.0);
      continue;
    }
    out[j] = firstValues(src[j], n);
    if (solids[j].na > 1) {
      for (int k = 1; k <= solids[j].na && j + k < npc; ++k) out[j + k] = firstValues(src[j + k], n);
      j += solids[j].na;
    }
  }
  return out;
}

// Fractionated rows of a new record: rows without material stay absent.
DoubleRows fracRows(const DoubleRows& src, const std::vector<int>& counts) {
  DoubleRows out(static_cast<std::size_t>(npc));
  for (int j = 0; j < npc; ++j) {
    const int n = counts[j];
    if (n < 1) continue;
    out[j] = firstValues(src[j], n);
    if (solids[j].na > 1) {
      for (int k = 1; k <= solids[j].na && j + k < npc; ++k) out[j + k] = firstValues(src[j + k], n);
    }
  }
  return out;
}

DoubleRows slotRows(const DoubleRows& src, const std::vector<int>& counts) {
  DoubleRows out(counts.size());
  for (std::size_t k = 0; k < counts.size(); ++k)
    if (counts[k] > 0) out[k] = firstValues(src[k], counts[k]);
  return out;
}

TovrinState* copyIntoNew(const TovrinState* src) {
  // Every scalar, and the arrays a new record owns copies of; the coefficient
  // arrays stay shared.
  auto* dst = new TovrinState(*src);
  dst->solidComp = instanceRows(src->solidComp, src->nSolidInstances);
  dst->solidStep = instanceRows(src->solidStep, src->nSolidInstances);
  if (holdsFracSolids(src)) {
    dst->fracSolidComp = fracRows(src->fracSolidComp, src->nFracInstances);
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
  dst->solidAffinity.clear();
  dst->liquidAffinity.clear();
  return dst;
}

}  // namespace

TovrinState* allocTovrinStatePointer() {
  auto* state = new TovrinState;
  bare(*state);
  return state;
}

void applyStateDefaults(TovrinState* state) {
  int k = 0;
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    state->solidsAllowed[k++] = solids[j].included ? solids[j].na : 0;
  }
  state->liquidsAllowed = 1;
  state->maxF = 1.0;
  state->fracCoeff = 1.0;
  // One liquid: the row arrays follow the count.
  state->nLiquids = 1;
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
  if (dst == nullptr) return copyIntoNew(src);
  if (dst != src) copyInto(src, dst);
  return dst;
}

TovrinState* copyStateInfo(TovrinState* dst, const TovrinState* src) {
  return copyTovrinStateStructure(src, dst);
}

void destroyTovrinStateStructure(TovrinState* state) { delete state; }

TovrinState* reAllocTovrinStatePointer(std::vector<TovrinState>& array, int oldCount, int newCount) {
  (void)oldCount;  // the vector knows its size
  const std::size_t before = array.size();
  array.resize(static_cast<std::size_t>(std::max(0, newCount)));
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
    if (solids[j].type == ROW_PHASE) na = solids[j].na;
    c->solidDelta[j].resize(atLeastOne(na));
  }
  return c;
}

void destroyConstraintsStructure(Constraints* constraints) { delete constraints; }

const char* tovrin_support_ver() { return "tovrin_support 2.3.1"; }

}  // namespace orv
