/*
 * Takes solids, fluids and liquids out of the current state, mixes an assimilant into it, and
 * moves its temperature, pressure or held references one step along the path. extractMelt and
 * fractionateSolids work out a share and pass it to doBatchFractionation, which runs removeSolids
 * or removeLiquids, clears nearly exhausted oxides and recomputes the masses. Removed solids are
 * recorded in both tovrinState and previousTovrinState, whose records must be sized before a
 * removal starts. Held enthalpy, entropy and volume references move with the material.
 */
#include "engine/fractionation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/removed_material.h"
#include "engine/tp_corrections.h"
#include "liquid/liquid.h"

namespace orv {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

bool isFluidRow(int row) { return std::strcmp(solids[row].label, "fluid") == 0; }
// A pure phase keeps its moles in its own row. A solution keeps its total there and its end
// members in the na rows that follow, so the two must change together.
bool isPure(int row) { return solids[row].na <= 1; }

// Molar mass of liquid component k (g/mol).
double liquidComponentMw(int k) {
  double mw = 0.0;
  for (int i = 0; i < nc; ++i) mw += liquid[k].oxStoich[idx(i)] * bulkSystem[i].mw;
  return mw;
}

// Entry i of a coefficient array; an absent array or entry reads as 0.
double coefficient(const SharedCoefficients& c, int i) {
  if (!c || i < 0 || idx(i) >= c->size()) return 0.0;
  return (*c)[idx(i)];
}

// A fluid has two coefficients; its further instances use the second.
double fluidCoefficient(const TovrinState* s, int instance) {
  if (!s->fracCoeffFluid || s->fracCoeffFluid->empty()) return 0.0;
  return coefficient(s->fracCoeffFluid, std::min(instance, static_cast<int>(s->fracCoeffFluid->size()) - 1));
}

void ensureRecordsForSwitches(TovrinState* s) {
  if ((s->fracSolids || s->fracFluids) && s->fracSolidComp.empty()) {
    s->fracSolidComp.assign(idx(npc), {});
    s->nFracInstances.assign(idx(npc), 0);
  }
  if ((s->fracSolids || s->fracFluids) && s->nFracInstances.empty()) s->nFracInstances.assign(idx(npc), 0);
  if (s->fracLiquids) ensureRemovedLiquid(s);
}

// Which references a removal moves: those switched on and already set (a
// reference of 0 is still to be taken from the system).
struct ActiveRefs {
  bool h = false, s = false, v = false;
  bool any() const { return h || s || v; }
};

ActiveRefs activeRefs(const TovrinState* s) {
  return {s->isenthalpic && s->refEnthalpy != 0.0, s->isentropic && s->refEntropy != 0.0,
          s->isochoric && s->refVolume != 0.0};
}

// Takes out only the standard-state part; the mixing part depends on the removed composition and
// is subtracted by the caller.
void subtractStandard(TovrinState* s, const ActiveRefs& a, double amount, const ThermoData& z) {
  if (a.h) s->refEnthalpy -= amount * z.h;
  if (a.s) s->refEntropy -= amount * z.s;
  if (a.v) s->refVolume -= amount * z.v;
}

// An oxide that has (nearly) left the system takes with it every species that
// holds it. The species go to the removed material, so that bulk and removed
// material still add up to what the system held.
void cleanUpTinyOxides(TovrinState* s, std::FILE* detail) {
  for (int j = 0; j < nc; ++j) {
    if (bulkSystem[j].redoxRole == 2) continue;
    const double b = s->bulkComp[idx(j)];
    if (b == 0.0 || b >= kTinyOxideMoles) continue;
    std::printf("  Moles of %5.5s in system (%g) < %g\n.", bulkSystem[j].label, b, kTinyOxideMoles);

    for (int k = 0; k < nlc; ++k) {
      if (liquid[k].oxStoich[idx(j)] == 0.0) continue;
      for (int l = 0; l < s->nLiquids; ++l) {
        double& m = s->liquidComp[idx(l)][idx(k)];
        if (m != 0.0) recordRemovedLiquid(s, k, m);
        m = 0.0;
      }
      std::fprintf(detail, "    Moles of %s in liquid(s) set to zero.\n", liquid[k].label);
    }

    for (int row = 0; row < npc; ++row) {
      if (solids[row].type != ROW_PHASE || s->nSolidInstances[idx(row)] < 1) continue;
      for (int inst = 0; inst < s->nSolidInstances[idx(row)]; ++inst) {
        if (isPure(row)) {
          if (solids[row].oxStoich[idx(j)] == 0.0) continue;
          double& m = s->solidComp[idx(row)][idx(inst)];
          if (m != 0.0) recordRemovedSolid(s, row, row, inst, m);
          m = 0.0;
          std::fprintf(detail, "    Moles of %s in solid set to zero.\n", solids[row].label);
          continue;
        }
        for (int e = 1; e <= solids[row].na; ++e) {
          if (solids[row + e].oxStoich[idx(j)] == 0.0) continue;
          double& m = s->solidComp[idx(row + e)][idx(inst)];
          if (m != 0.0) {
            recordRemovedSolid(s, row, row + e, inst, m);
            // The phase row holds the sum of its end members, so it drops by the same amount, and
            // the total in both removal records rises by it.
            s->solidComp[idx(row)][idx(inst)] -= m;
            for (TovrinState* r : {s, previousTovrinState}) r->fracSolidComp[idx(row)][idx(inst)] += m;
          }
          m = 0.0;
          std::fprintf(detail, "    Moles of %s in %s solid set to zero.\n", solids[row + e].label, solids[row].label);
        }
      }
    }
    // What is left is rounding that no species holds.
    s->bulkComp[idx(j)] = 0.0;
  }
}

void removeSolids(TovrinState* s, double x, const ActiveRefs& refs) {
  // Room is made for every phase present, fractionated or not, and in both states, because
  // cleanUpTinyOxides may afterwards add to the record of a phase that this function skips.
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE || s->nSolidInstances[idx(row)] < 1) continue;
    extendRemovedSolids(s, row, s->nSolidInstances[idx(row)]);
    extendRemovedSolids(previousTovrinState, row, s->nSolidInstances[idx(row)]);
  }
  for (int row = 0; row < npc; ++row) {
    const SolidTableEntry& phase = solids[row];
    if (phase.type != ROW_PHASE || s->nSolidInstances[idx(row)] < 1) continue;
    const bool fluid = isFluidRow(row);
    if (fluid ? !s->fracFluids : !s->fracSolids) continue;
    for (int inst = 0; inst < s->nSolidInstances[idx(row)]; ++inst) {
      const double z = s->solidComp[idx(row)][idx(inst)];
      // The fluid is removed by its own coefficients, also when a share is given.
      const double c = fluid ? fluidCoefficient(s, inst) : coefficient(s->fracCoeffSolid, row);
      if (z <= 0.0 || c <= 0.0) continue;
      double kept = z;
      // At x of 1 or more the coefficient sets how much goes; below 1 it only selects the phase,
      // and x is the share. With z = 2 and c = 0.25, x = 1 keeps 0.75 * 2 = 1.5, whereas x = 0.3
      // keeps 0.7 * 2 = 1.4. A share of zero or less removes nothing.
      if (x >= 1.0) {
        if (c < 1.0) {
          kept = (1.0 - c) * z;
        } else {
          // A phase removed completely keeps a residue of kRemovalResidual; one already smaller
          // than that is left alone, since kept would exceed z.
          if (z < kRemovalResidual) continue;
          kept = kRemovalResidual;
        }
      } else if (x > 0.0) {
        kept = (1.0 - x) * z;
      }
      const double removed = z - kept;
      if (removed <= 0.0) continue;

      if (isPure(row)) {
        recordRemovedSolid(s, row, row, inst, removed);
        subtractStandard(s, refs, removed, phase.current);
        s->solidComp[idx(row)][idx(inst)] = kept;
        continue;
      }

      const int na = phase.na;
      std::vector<double> gone(idx(na), 0.0);
      double total = 0.0;
      for (TovrinState* r : {s, previousTovrinState}) r->fracSolidComp[idx(row)][idx(inst)] += removed;
      for (int e = 0; e < na; ++e) {
        const int em = row + 1 + e;
        const double zk = s->solidComp[idx(em)][idx(inst)];
        // Each end member shrinks in the ratio kept / z, which preserves the composition. With z =
        // 2, kept = 1.5 and zk = 0.5, 0.375 stays and 0.125 goes. Taking rk as a difference keeps
        // the two parts adding up to zk.
        const double keptK = kept * zk / z;
        const double rk = zk - keptK;
        gone[idx(e)] = rk;
        if (rk != 0.0) recordRemovedSolid(s, row, em, inst, rk);
        s->solidComp[idx(em)][idx(inst)] = keptK;
        subtractStandard(s, refs, rk, solids[em].current);
        total += rk;
      }
      s->solidComp[idx(row)][idx(inst)] = kept;
      // con turns the removed moles into the composition variables r, for which hmix, smix and
      // vmix give mixing properties per mole, hence the factor total. With nothing removed there
      // is no composition to convert.
      if (refs.any() && total > 0.0 && phase.ops.con != nullptr) {
        std::vector<double> r(idx(std::max(1, na - 1)), 0.0);
        phase.ops.con(2, 4, s->T, s->P, nullptr, gone.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        if (refs.h && phase.ops.hmix) {
          double h = 0.0;
          phase.ops.hmix(1, s->T, s->P, r.data(), &h);
          s->refEnthalpy -= total * h;
        }
        if (refs.s && phase.ops.smix) {
          double sm = 0.0;
          phase.ops.smix(1, s->T, s->P, r.data(), &sm, nullptr, nullptr);
          s->refEntropy -= total * sm;
        }
        if (refs.v && phase.ops.vmix) {
          double v = 0.0;
          phase.ops.vmix(1, s->T, s->P, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
          s->refVolume -= total * v;
        }
      }
    }
  }
}

void removeLiquids(TovrinState* s, double x, const ActiveRefs& refs) {
  // The current record holds this step's removal, summed over the liquids.
  ensureRemovedLiquid(s);
  std::fill(s->fracLiquidComp.begin(), s->fracLiquidComp.end(), 0.0);
  // The cap at 1 makes a negative x keep the liquid unchanged instead of enlarging it; for x of 1
  // or more this value is not used.
  const double keptShare = std::min(1.0 - x, 1.0);
  std::vector<double> gone(idx(nlc));
  std::vector<double> r(idx(nlc), 0.0);
  for (int l = 0; l < s->nLiquids; ++l) {
    std::vector<double>& m = s->liquidComp[idx(l)];
    const double c = coefficient(s->fracCoeffLiquid, l);
    double n = 0.0;
    for (int k = 0; k < nlc; ++k) n += m[idx(k)];
    if (n <= 0.0) continue;
    double keptTotal = n;
    if (x >= 1.0) {
      // Clamping confines the kept share to 0 through 1 whatever the coefficient; c = 0.8 keeps
      // 0.2 of the liquid, and c of 1 or more leads to the residual branch.
      const double o = std::clamp(1.0 - c, 0.0, 1.0);
      if (o == 0.0) {
        if (n < kRemovalResidual) continue;
        keptTotal = kRemovalResidual;
      } else {
        keptTotal = o * n;
      }
    } else {
      if (c == 0.0) continue;
      keptTotal = keptShare * n;
    }
    // Components at zero are skipped in the loop below, so amounts left from the previous liquid
    // have to be cleared first.
    std::fill(gone.begin(), gone.end(), 0.0);
    double total = 0.0;
    for (int k = 0; k < nlc; ++k) {
      if (m[idx(k)] == 0.0) continue;
      const double keptK = keptTotal * m[idx(k)] / n;
      const double rk = m[idx(k)] - keptK;
      gone[idx(k)] = rk;
      recordRemovedLiquid(s, k, rk);
      m[idx(k)] = keptK;
      subtractStandard(s, refs, rk, liquid[k].current);
      total += rk;
    }
    if (!refs.any() || total <= 0.0) continue;
    conLiq(2, 4, s->T, s->P, nullptr, gone.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    if (refs.h) {
      double h = 0.0;
      hmixLiq(1, s->T, s->P, r.data(), &h, nullptr);
      s->refEnthalpy -= total * h;
    }
    if (refs.s) {
      double sm = 0.0;
      smixLiq(1, s->T, s->P, r.data(), &sm, nullptr, nullptr, nullptr);
      s->refEntropy -= total * sm;
    }
    if (refs.v) {
      double v = 0.0;
      vmixLiq(1, s->T, s->P, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
      s->refVolume -= total * v;
    }
  }
}

double liquidGramsOf(const TovrinState* s) {
  double grams = 0.0;
  for (int l = 0; l < s->nLiquids; ++l)
    for (int k = 0; k < nlc; ++k) grams += s->liquidComp[idx(l)][idx(k)] * liquidComponentMw(k);
  return grams;
}

// Share f of a phase to remove so that what stays is the fraction `keep` of the
// system, the phase being the fraction x of it now; 0 when nothing is to go.
double shareToRemove(double x, double keep) {
  // Solves x (1 - f) / (x (1 - f) + 1 - x) = keep for f. With x = 0.2 and keep = 0.05, f = 1 - 0.8
  // * 0.25 / 0.95 = 0.789, and the 0.042 left beside 0.8 of other material is 5 percent. The
  // result is negative where x is already below keep. The negated tests also return 0 for NaN, and
  // keep = 1 would divide by zero.
  if (!(x > 0.0) || !(keep < 1.0)) return 0.0;
  return 1.0 - (1.0 - x) * (keep / x) / (1.0 - keep);
}

// Volume (J/bar) of the first fluid instance; 0 without a fluid.
double fluidVolume(const TovrinState* s) {
  int row = -1;
  for (int j = 0; j < npc && row < 0; ++j)
    if (solids[j].type == ROW_PHASE && std::strncmp(solids[j].label, "fluid", 5) == 0) row = j;
  if (row < 0 || s->nSolidInstances[idx(row)] < 1) return 0.0;
  if (isPure(row)) return s->solidComp[idx(row)][0] * solids[row].current.v;
  const SolidTableEntry& phase = solids[row];
  if (phase.ops.con == nullptr || phase.ops.vmix == nullptr) return 0.0;
  std::vector<double> m(idx(phase.na));
  std::vector<double> r(idx(std::max(1, phase.na - 1)), 0.0);
  double n = 0.0, standard = 0.0;
  for (int e = 0; e < phase.na; ++e) {
    m[idx(e)] = s->solidComp[idx(row + 1 + e)][0];
    n += m[idx(e)];
    standard += m[idx(e)] * solids[row + 1 + e].current.v;
  }
  if (n <= 0.0) return 0.0;
  phase.ops.con(2, 4, s->T, s->P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  double vmix = 0.0;
  phase.ops.vmix(1, s->T, s->P, r.data(), &vmix, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr);
  // vmix is per mole of the phase.
  return n * vmix + standard;
}

void ensureCoefficients(TovrinState* s) {
  if (!s->fracCoeffSolid) s->fracCoeffSolid = std::make_shared<std::vector<double>>(idx(npc), 0.0);
  if (!s->fracCoeffLiquid) s->fracCoeffLiquid = std::make_shared<std::vector<double>>(idx(nlc), 0.0);
  if (!s->fracCoeffFluid) s->fracCoeffFluid = std::make_shared<std::vector<double>>(2, 0.0);
}

}  // namespace

// x is the share of each selected phase to remove; from 1 upward the coefficients decide instead.
// Liquid presence is read once, before any removal, and governs both the solid and the liquid
// branch.
void doBatchFractionation(double x) {
  TovrinState* s = tovrinState;
  if (s == nullptr) return;
  const bool liquidPresent = s->liquidMass != 0.0;

  if (previousTovrinState == nullptr) {
    previousTovrinState = copyTovrinStateStructure(s, nullptr);
    previousTovrinState->fracMass = 0.0;
  } else {
    // The switches are copied so that ensureRecordsForSwitches opens the same records in the
    // previous state as in the current one.
    previousTovrinState->fracSolids = s->fracSolids;
    previousTovrinState->fracLiquids = s->fracLiquids;
    previousTovrinState->fracFluids = s->fracFluids;
  }
  ensureRecordsForSwitches(previousTovrinState);
  ensureRecordsForSwitches(s);
  // Evaluated once, before any removal, so a reference that happens to reach zero while material
  // leaves goes on being adjusted.
  const ActiveRefs refs = activeRefs(s);

  if (s->fracSolids && !s->fracFluids && !liquidPresent)
    std::printf("...Cannot do solid fractionation without a liquid phase.\n");
  if (s->fracFluids || (s->fracSolids && liquidPresent)) {
    removeSolids(s, x, refs);
    cleanUpTinyOxides(s, stderr);
  }

  if (s->fracLiquids && !liquidPresent) std::printf("...Cannot do liquid fractionation without a liquid phase.\n");
  if (s->fracLiquids && liquidPresent) {
    removeLiquids(s, x, refs);
    cleanUpTinyOxides(s, stdout);
  }

  if (s->fracSolids || s->fracFluids || s->fracLiquids) {
    // Both masses are recomputed from the remaining moles, because liquidMass also serves as the
    // test for liquid in later calls.
    s->liquidMass = liquidGramsOf(s);
    s->solidMass = solidGrams(*s);
  }
}

// Each call adds an equal share until the mass or the number of steps is reached: a mass of 10 in
// 4 steps adds 2.5 per call, and a fifth call returns at once. Solids dissolve into the first
// liquid if there is one and are otherwise added as solids.
void doBatchAssimilation() {
  TovrinState* s = tovrinState;
  if (s == nullptr || !s->assimilantOn) return;
  const bool liquidPresent = s->liquidMass != 0.0;
  const double total = s->assimilantMass;
  // Without increments the whole assimilant goes in once.
  const int increments = std::max(1, s->assimilantSteps);
  if (total <= s->assimilatedMass || s->assimilantStepsDone >= increments) return;
  const double share = 1.0 / increments;

  s->assimilatedMass += total * share;
  if (s->isenthalpic && s->refEnthalpy != 0.0) s->refEnthalpy += share * s->assimilantProps.h;
  if (s->isentropic && s->refEntropy != 0.0) s->refEntropy += share * s->assimilantProps.s;
  if (s->isochoric && s->refVolume != 0.0) s->refVolume += share * s->assimilantProps.v;
  s->assimilantStepsDone += 1;

  // Slots below npc are solid rows and npc + j is liquid component j; a slot or instance outside
  // the arrays counts as 0.
  auto count = [](const std::vector<int>& counts, int slot) {
    return idx(slot) < counts.size() ? counts[idx(slot)] : 0;
  };
  auto amount = [&](int slot, int c) {
    if (count(s->nAssimilantLiqComp, slot) <= c || idx(slot) >= s->assimilantLiqComp.size()) return 0.0;
    const std::vector<double>& list = s->assimilantLiqComp[idx(slot)];
    return idx(c) < list.size() ? list[idx(c)] : 0.0;
  };
  // All instances of an assimilated phase merge into instance 0 of that phase. phaseRow tells
  // which instance count to test, row which entry receives the moles.
  auto addToFirstInstance = [&](int row, int phaseRow, double moles) {
    if (s->nSolidInstances[idx(phaseRow)] == 0) {
      // A new instance starts empty, whatever an earlier one left in the slot.
      s->nSolidInstances[idx(phaseRow)] = 1;
      const int last = isPure(phaseRow) ? phaseRow : phaseRow + solids[phaseRow].na;
      for (int j = phaseRow; j <= last; ++j) {
        if (s->solidComp[idx(j)].empty()) s->solidComp[idx(j)].assign(1, 0.0);
        s->solidComp[idx(j)][0] = 0.0;
      }
    }
    s->solidComp[idx(row)][0] += moles;
  };
  // Without liquid the liquid rows hold nothing; the assimilant's liquid part
  // becomes the first liquid.
  if (!liquidPresent)
    for (std::vector<double>& m : s->liquidComp) std::fill(m.begin(), m.end(), 0.0);
  auto addSpecies = [&](int row, double moles) {
    const SolidTableEntry& e = solids[row];
    for (int i = 0; i < nc; ++i) s->bulkComp[idx(i)] += moles * e.oxStoich[idx(i)];
    if (s->fo2Path != FO2_NONE) s->oxygenMoles += moles * oxygen.o2PerSolid[idx(row)];
    if (liquidPresent)
      for (int k = 0; k < nlc; ++k) s->liquidComp[0][idx(k)] += moles * e.liqStoich[idx(k)];
  };

  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int instances = count(s->nAssimilantLiqComp, row);
    for (int c = 0; c < instances; ++c) {
      const double n = amount(row, c) * share;
      if (isPure(row)) {
        addSpecies(row, n);
        if (!liquidPresent) addToFirstInstance(row, row, n);
        continue;
      }
      // For a solution the end members alone carry the oxides, so addSpecies is not called for the
      // phase row, which would count them twice. Without liquid, the row's total n is still added
      // at the end.
      for (int e = 1; e <= solids[row].na; ++e) {
        const double mk = amount(row + e, c) * share;
        addSpecies(row + e, mk);
        if (!liquidPresent) addToFirstInstance(row + e, row, mk);
      }
      if (!liquidPresent) addToFirstInstance(row, row, n);
    }
  }

  int liquidInstances = 0;
  for (int j = 0; j < nlc; ++j) liquidInstances = std::max(liquidInstances, count(s->nAssimilantLiqComp, npc + j));
  for (int c = 0; c < liquidInstances; ++c) {
    for (int j = 0; j < nlc; ++j) {
      const double mj = amount(npc + j, c) * share;
      if (mj == 0.0) continue;
      s->liquidComp[0][idx(j)] += mj;
      for (int i = 0; i < nc; ++i) s->bulkComp[idx(i)] += mj * liquid[j].oxStoich[idx(i)];
      if (s->fo2Path != FO2_NONE) s->oxygenMoles += mj * oxygen.o2PerLiquid[idx(j)];
    }
  }
  s->liquidMass = liquidGramsOf(s);
  s->solidMass = solidGrams(*s);

  // The corrections come last, since they need the enlarged system and the shifted references
  // together.
  if (s->isenthalpic && s->refEnthalpy != 0.0) correctTforChangeInEnthalpy();
  if (s->isentropic && s->refEntropy != 0.0) correctTforChangeInEntropy();
  if (s->isochoric && s->refVolume != 0.0) correctPforChangeInVolume();
}

// Returns 1 when a step was made and 0 otherwise. Temperature and pressure may both step in one
// call, whereas enthalpy and entropy do not.
int doBatchStateChange() {
  TovrinState* s = tovrinState;
  if (s == nullptr) return 0;
  // A step moves toward its stop value by the size of its increment; an
  // increment of 0 makes no step (a host looping on the result would never end).
  auto threshold = [](double inc, double fallback) { return inc != 0.0 ? std::fabs(inc) : fallback; };
  const double tThreshold = threshold(s->tInc, 0.001), pThreshold = threshold(s->pInc, 0.001);
  const double hThreshold = threshold(s->hInc, 0.001), sThreshold = threshold(s->sInc, 0.001);
  const double vThreshold = threshold(s->vInc, 0.0001);
  const double dT = s->tStart - s->tStop;
  const double dP = s->pStart - s->pStop;
  const bool holdH = s->isenthalpic && s->refEnthalpy != 0.0;
  const bool holdS = s->isentropic && s->refEntropy != 0.0;
  const bool holdV = s->isochoric && s->refVolume != 0.0;

  int result = 0;
  // The remaining distance must be at least one increment, so the stop value is not overshot. From
  // 1200 to 1195 by 3, the first call goes to 1197 and the next finds 2 < 3. tStart moves along
  // with T because the distance is measured from it.
  if (std::fabs(dT) >= tThreshold && s->tInc != 0.0 && !holdH && !holdS) {
    const double step = dT >= 0.0 ? -std::fabs(s->tInc) : std::fabs(s->tInc);
    s->T += step;
    s->tStart += step;
    result = 1;
  } else {
    // An increment given without a stop value applies when it goes the way of
    // the path: H and S fall on cooling and rise on heating.
    auto fitsPath = [dT](double inc) { return (dT > 0.0 && inc <= 0.0) || (dT < 0.0 && inc > 0.0); };
    // Enthalpy comes first. Entropy gets its turn if H is not held, has come within one increment
    // of its stop, or has nothing that would move it; an hInc that goes against the path blocks
    // both.
    bool tryEntropy = true;
    if (holdH) {
      bool apply = false;
      if (s->hStop != 0.0) {
        apply = std::fabs(s->hStop - s->refEnthalpy) >= hThreshold && s->hInc != 0.0;
      } else if (std::fabs(s->pStart - s->pStop) >= pThreshold) {
        // While pressure still has a way to go, the temperature is corrected even with hInc = 0,
        // which leaves the reference where it is.
        apply = true;
      } else if (s->hInc != 0.0) {
        apply = fitsPath(s->hInc);
        tryEntropy = apply;
      }
      if (apply) {
        // With a stop value the sign of hInc is ignored and the step points at the stop: from
        // -1000 toward -1010 by 4 gives -1004, then -1008, and the last 2 are not taken.
        s->refEnthalpy += s->hStop != 0.0 ? std::copysign(std::fabs(s->hInc), s->hStop - s->refEnthalpy) : s->hInc;
        correctTforChangeInEnthalpy();
        result = 1;
        tryEntropy = false;
      }
    }
    if (tryEntropy && holdS) {
      bool apply = false;
      if (s->sStop != 0.0) {
        apply = std::fabs(s->sStop - s->refEntropy) >= sThreshold && s->sInc != 0.0;
      } else if (std::fabs(s->pStart - s->pStop) >= pThreshold) {
        apply = true;
      } else if (s->sInc != 0.0) {
        apply = fitsPath(s->sInc);
      }
      if (apply) {
        s->refEntropy += s->sStop != 0.0 ? std::copysign(std::fabs(s->sInc), s->sStop - s->refEntropy) : s->sInc;
        correctTforChangeInEntropy();
        result = 1;
      }
    }
  }

  if (std::fabs(dP) >= pThreshold && s->pInc != 0.0 && !holdV) {
    const double step = dP < 0.0 ? std::fabs(s->pInc) : -std::fabs(s->pInc);
    s->P += step;
    s->pStart += step;
    return 1;
  }
  if (holdV) {
    bool apply = false;
    if (s->vStop != 0.0) {
      apply = std::fabs(s->vStop - s->refVolume) >= vThreshold && s->vInc != 0.0;
    } else if (std::fabs(s->tStart - s->tStop) >= tThreshold) {
      apply = true;
    } else if (s->vInc != 0.0) {
      // Volume runs opposite to pressure, so a growing volume fits a falling pressure (dP > 0) and
      // a shrinking one a rising pressure.
      apply = (s->vInc >= 0.0 && dP > 0.0) || (s->vInc < 0.0 && dP < 0.0);
    }
    if (apply) {
      s->refVolume += s->vStop != 0.0 ? std::copysign(std::fabs(s->vInc), s->vStop - s->refVolume) : s->vInc;
      correctPforChangeInVolume();
      return 1;
    }
  }
  return result;
}

// Removes the liquid above the retained amount and then the fluid above its own. Both shares are
// worked out beforehand, so the fluid's refers to the system before the melt left.
void extractMelt() {
  TovrinState* s = tovrinState;
  if (s == nullptr) return;
  const int keepSolids = s->fracSolids, keepFluids = s->fracFluids, keepLiquids = s->fracLiquids;
  ensureRecordsForSwitches(s);

  double f = 0.0;
  if (s->fracLiquids && s->liquidMass != 0.0) {
    // A retained volume fraction takes precedence over a retained mass fraction; with neither set,
    // f = 1 and fracCoeffLiquid decides how much of each liquid goes.
    if (s->minPhiLiquid > 0.0) {
      f = s->systemProps.v != 0.0 ? shareToRemove(s->liquidProps.v / s->systemProps.v, s->minPhiLiquid) : 0.0;
    } else if (s->minF > 0.0) {
      const double total = s->solidMass + s->liquidMass;
      f = total != 0.0 ? shareToRemove(s->liquidMass / total, s->minF) : 0.0;
    } else {
      f = 1.0;
    }
  }
  double c = 0.0;
  if (s->fracFluids && s->minPhiFluid != 0.0 && s->systemProps.v != 0.0)
    c = shareToRemove(fluidVolume(s) / s->systemProps.v, s->minPhiFluid);

  // doBatchFractionation applies one share to every kind switched on, so the other switches are
  // off during the call. std::max drops the negative share of a liquid already below its minimum.
  if (s->fracLiquids && std::max(0.0, f) > 0.0) {
    s->fracSolids = 0;
    s->fracFluids = 0;
    doBatchFractionation(std::max(0.0, f));
    s->fracSolids = keepSolids;
    s->fracFluids = keepFluids;
  }
  if (s->fracFluids && std::max(0.0, c) > 0.0) {
    s->fracSolids = 0;
    s->fracLiquids = 0;
    doBatchFractionation(std::max(0.0, c));
    s->fracSolids = keepSolids;
    s->fracLiquids = keepLiquids;
  }
}

// Treats solids and the fluids governed by coefficients in one call; each switch altered here must
// be put back before returning, on the early exit as well.
void fractionateSolids() {
  TovrinState* s = tovrinState;
  if (s == nullptr || !(s->fracSolids || s->fracFluids)) return;
  const int keepLiquids = s->fracLiquids, keepFluids = s->fracFluids;
  ensureRecordsForSwitches(s);
  ensureCoefficients(s);
  // A fluid extracted by volume has been dealt with by extractMelt.
  if (s->fracFluids && s->minPhiFluid != 0.0) {
    s->fracFluids = 0;
    if (!s->fracSolids) {
      s->fracFluids = keepFluids;
      return;
    }
  }
  s->fracLiquids = 0;
  if (s->maxF < 1.0) {
    const double total = s->liquidMass + s->solidMass;
    const double solidShare = total != 0.0 ? s->solidMass / total : 0.0;
    // Aims at solids making up 1 - maxF of the total. With maxF = 0.9 and 30 g of liquid beside 70
    // g of solid, e = 0.952, and the 3.3 g left are a tenth of 33.3 g. A negative e makes
    // removeSolids take nothing.
    const double e = shareToRemove(solidShare, 1.0 - s->maxF);
    if (e != 0.0) doBatchFractionation(e);
  } else {
    doBatchFractionation(1.0);
  }
  s->fracLiquids = keepLiquids;
  s->fracFluids = keepFluids;
}

}  // namespace orv
