/*
 * Sums molar properties, weighted by moles, into extensive totals for one phase, all liquids, all
 * solids and the system, and derives the oxygen fugacity the phases fix when no buffer is set.
 * getSystemProperties drives the rest: the two bulk functions call the per-phase ones, add the
 * results into liquidProps and solidProps, and store the masses in the state. A phase contributes
 * standard-state terms per component plus a molar mixing part times its total moles. A negative
 * mass travels up as -1 and stops the sum.
 */
#include "engine/property_totals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine_state.h"
#include "engine/phase_access.h"
#include "engine/subsolidus_oxygen.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv {

void multiplyThermoData(ThermoData* t, double factor) {
  t->g *= factor;
  t->h *= factor;
  t->s *= factor;
  t->v *= factor;
  t->cp *= factor;
  t->dcpdt *= factor;
  t->dvdt *= factor;
  t->dvdp *= factor;
  t->d2vdt2 *= factor;
  t->d2vdp2 *= factor;
  t->d2vdtdp *= factor;
}

void addThermoData(ThermoData* sum, ThermoData term) { addScaled(sum, term, 1.0); }

namespace {

// With derivFlag zero only g, h, s, v and cp are added, and the derivative fields of props keep
// what they held.
void addStandard(ThermoData* props, double m, const ThermoData& z, int derivFlag) {
  if (derivFlag) {
    addScaled(props, z, m);
    return;
  }
  props->g += m * z.g;
  props->h += m * z.h;
  props->s += m * z.s;
  props->v += m * z.v;
  props->cp += m * z.cp;
}

// n times the molar mixing g, h, s, v and cp of a phase whose r is set.
void addMixing(ThermoData* props, const PhaseMixing& pm, double n, double t, double p) {
  double g = 0.0, h = 0.0, s = 0.0, v = 0.0, cp = 0.0;
  // The first argument of gmix, smix, vmix and cpmix is a bit mask of the wanted outputs: 1
  // selects the first, and the rest are passed as null.
  pm.gmix(1, t, p, &g, nullptr, nullptr, nullptr);
  pm.hmix(t, p, &h);
  pm.smix(1, t, p, &s, nullptr, nullptr);
  pm.vmix(1, t, p, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  pm.cpmix(1, t, p, &cp, nullptr, nullptr);
  props->g += n * g;
  props->h += n * h;
  props->s += n * s;
  props->v += n * v;
  props->cp += n * cp;
}

}  // namespace

double getLiquidProperties(TovrinState* state, int liquidIndex, ThermoData* props, double* viscosity,
                           int derivFlag) {
  const double t = state->T, p = state->P;
  const double* m = state->liquidComp[liquidIndex].data();
  const double mass = liquidGrams(m);
  // The composition is tested before props is reset, so on -1 the caller's props and viscosity are
  // untouched.
  if (!testLiq(32, t, p, 0, 0, nullptr, nullptr, nullptr, m)) return -1.0;
  PhaseMixing pm(-1);
  *props = ThermoData{};
  double n = 0.0;
  for (int i = 0; i < nlc; ++i) {
    pm.refresh(i, t, p);
    n += m[i];
    addStandard(props, m[i], liquid[i].current, derivFlag);
  }
  // convert turns the moles into r, which the mixing functions and visLiq need, so it has to come
  // before both.
  pm.convert(m, t, p, false, false);
  addMixing(props, pm, n, t, p);
  visLiq(1, t, p, pm.r.data(), viscosity);
  return mass;
}

// A row with na of 1 is a pure phase whose moles lie in its own row of solidComp. A solution keeps
// its end-members in the na rows after phaseRow, so end-member 2 of row 10 is row 13. Here props
// is cleared even when the composition then proves inadmissible.
double getSolidProperties(TovrinState* state, int phaseRow, int instance, ThermoData* props, int derivFlag) {
  const double t = state->T, p = state->P;
  SolidTableEntry& row = solids[phaseRow];
  *props = ThermoData{};
  if (row.na == 1) {
    const double m = state->solidComp[phaseRow][instance];
    gibbs(row.label, &row.reference, nullptr, nullptr, &row.current, t, p);
    addStandard(props, m, row.current, derivFlag);
    return m * row.mw;
  }
  std::vector<double> m(static_cast<std::size_t>(row.na));
  double n = 0.0, mass = 0.0;
  for (int e = 0; e < row.na; ++e) {
    m[static_cast<std::size_t>(e)] = state->solidComp[phaseRow + 1 + e][instance];
    n += m[static_cast<std::size_t>(e)];
    mass += m[static_cast<std::size_t>(e)] * solids[phaseRow + 1 + e].mw;
  }
  PhaseMixing pm(phaseRow);
  if (!pm.admissibleMoles(m.data(), t, p)) return -1.0;
  pm.convert(m.data(), t, p, false, false);
  for (int e = 0; e < row.na; ++e) {
    pm.refresh(e, t, p);
    addStandard(props, m[static_cast<std::size_t>(e)], pm.standard(e), derivFlag);
  }
  addMixing(props, pm, n, t, p);
  if (derivFlag) {
    double dcpdt = 0.0, dvdt = 0.0, dvdp = 0.0, d2vdt2 = 0.0, d2vdtdp = 0.0, d2vdp2 = 0.0;
    pm.cpmix(2, t, p, nullptr, &dcpdt, nullptr);
    // 248 is 8 + 16 + 32 + 64 + 128, the bits of the five volume derivatives in argument order;
    // the 2 above asks cpmix for its second output.
    pm.vmix(248, t, p, nullptr, nullptr, nullptr, &dvdt, &dvdp, &d2vdt2, &d2vdtdp, &d2vdp2, nullptr, nullptr);
    props->dcpdt += n * dcpdt;
    props->dvdt += n * dvdt;
    props->dvdp += n * dvdp;
    props->d2vdt2 += n * d2vdt2;
    props->d2vdtdp += n * d2vdtdp;
    props->d2vdp2 += n * d2vdp2;
  }
  return mass;
}

double getBulkLiquidProperties(TovrinState* state, int derivFlag) {
  // Assigned, not scaled: a non-finite field must not survive the reset.
  state->liquidProps = ThermoData{};
  double total = 0.0;
  // The stored liquidMass doubles as the flag that liquid is present, so it is read before the new
  // total replaces it. On -1 it keeps its old value, while liquidProps holds the sum of the
  // liquids before the failing one.
  if (state->liquidMass != 0.0) {
    for (int l = 0; l < state->nLiquids; ++l) {
      ThermoData one;
      double viscosity = 0.0;
      const double mass = getLiquidProperties(state, l, &one, &viscosity, derivFlag);
      if (mass < 0.0) return -1.0;
      addThermoData(&state->liquidProps, one);
      total += mass;
    }
  }
  state->liquidMass = total;
  return total;
}

double getBulkSolidProperties(TovrinState* state, int derivFlag) {
  state->solidProps = ThermoData{};
  double total = 0.0;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || state->nSolidInstances[k] <= 0) continue;
    for (int inst = 0; inst < state->nSolidInstances[k]; ++inst) {
      ThermoData one;
      const double mass = getSolidProperties(state, k, inst, &one, derivFlag);
      if (mass < 0.0) return -1.0;
      addThermoData(&state->solidProps, one);
      total += mass;
    }
  }
  state->solidMass = total;
  return total;
}

double getSystemProperties(TovrinState* state, int derivFlag) {
  state->systemProps = ThermoData{};
  if (state->liquidMass != 0.0) {
    const double mass = getBulkLiquidProperties(state, derivFlag);
    if (mass < 0.0) return -1.0;
    state->liquidMass = mass;
    addThermoData(&state->systemProps, state->liquidProps);
  }
  const double solidMass = getBulkSolidProperties(state, derivFlag);
  if (solidMass < 0.0) return -1.0;
  state->solidMass = solidMass;
  if (solidMass > 0.0) addThermoData(&state->systemProps, state->solidProps);
  const double total = state->solidMass + state->liquidMass;
  if (state->fo2Path != FO2_NONE) return total;

  state->log10fO2 = state->liquidMass != 0.0 ? liquidsLog10fO2(*state) : solidsLog10fO2();
  return total;
}

int oxygenFugacityLiquid(const TovrinState& state) {
  int chosen = 0;
  double most = -INFINITY;
  for (int l = 0; l < state.nLiquids; ++l) {
    const std::vector<double>& m = state.liquidComp[static_cast<std::size_t>(l)];
    const double grams = liquidGrams(m.data());
    // The vector comparison is lexicographic and settles ties: masses of 40, 60 and 60 g choose
    // between the last two by composition, not by index. With no liquid the result is 0.
    if (grams > most || (grams == most && m < state.liquidComp[static_cast<std::size_t>(chosen)])) {
      chosen = l;
      most = grams;
    }
  }
  return chosen;
}

double liquidsLog10fO2(const TovrinState& state) {
  return liquidLog10fO2(state.T, state.P, state.liquidComp[static_cast<std::size_t>(oxygenFugacityLiquid(state))].data());
}

double liquidLog10fO2(double t, double p, const double* m) {
  std::vector<double> ox(static_cast<std::size_t>(nc));
  liquidOxides(m, ox.data());
  bool ferrous = false, ferric = false;
  for (int o = 0; o < nc; ++o) {
    if (bulkSystem[o].redoxRole == 1) ferrous = ox[static_cast<std::size_t>(o)] > 0.0;
    if (bulkSystem[o].redoxRole == 2) ferric = ox[static_cast<std::size_t>(o)] > 0.0;
  }
  // The ferric-ferrous relation gives 0 (1 bar of O2) for iron of one valence.
  if (!ferrous || !ferric) return std::nan("");
  double log10fO2 = 0.0;
  conLiq(1, 64, t, p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &log10fO2);
  return log10fO2;
}

double solidsLog10fO2() {
  const TovrinState& st = *tovrinState;
  // With no solid the oxygen potential below comes out 0: no phase, no fO2.
  if (std::none_of(st.nSolidInstances.begin(), st.nSolidInstances.end(), [](int n) { return n > 0; }))
    return std::nan("");
  double mu = 0.0;
  if (!subsolidusmuO2(1, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    sayNoOxygenFugacity();
    return std::nan("");
  }
  // Inverts mu = R T ln(10) log10 fO2, with mu measured from the O2 standard state: a mu of -10 R
  // T ln(10) gives -10.
  return mu / (st.T * kGasConstant * kLn10);
}

}  // namespace orv
