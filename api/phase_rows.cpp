// Compositions and property rows of phases, built on the liquid interface and
// the operations each solution phase registers on its row.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "io/input_lines.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv::api {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The comparison is exact and case-sensitive; -1 means that the current liquid has no such
// component.
int componentNamed(const char* label) {
  for (int j = 0; j < nlc; ++j)
    if (std::strcmp(liquid[j].label, label) == 0) return j;
  return -1;
}

// The result is written to `current`. Solids and the gas pass null for `eos` and `fusion`, which
// only the liquid components have. Any return but 1 from gibbs is refused, so no caller goes on
// with a half-evaluated state.
void refreshStandardState(const char* label, EndMemberRef* reference, LiquidEosRef* eos, ThermoData* fusion,
                          ThermoData* current, double t, double p) {
  if (gibbs(label, reference, eos, fusion, current, t, p) != 1)
    refuse(std::string("the standard state of ") + label + " cannot be evaluated at T = " + std::to_string(t) +
           " K, P = " + std::to_string(p) + " bar");
}

// The liquid model leaves zeros where a composition is outside it.
void requireAdmissibleLiquid() {
  if (liqERRstate == LIQ_ERR_NEGATIVE_FRACTION)
    refuse("the liquid composition is outside the liquid model (a component has a negative mole fraction)");
}

}  // namespace

// CaCO3 balances as CaSiO3 + CO2 - SiO2, so one missing component is enough to refuse. The message
// gives all three positions, with -1 for one not found.
CarbonateComponents carbonateComponents() {
  const CarbonateComponents c{componentNamed("SiO2"), componentNamed("CaSiO3"), componentNamed("CO2")};
  if (c.silica < 0 || c.wollastonite < 0 || c.co2 < 0)
    refuse("the CaCO3 species needs the liquid components SiO2, CaSiO3 and CO2 (found at " +
           std::to_string(c.silica) + ", " + std::to_string(c.wollastonite) + ", " + std::to_string(c.co2) + ")");
  return c;
}

bool liquidHasCarbonateRow() { return nls > nlc; }

// `moles` needs room for nlc values and is overwritten. As an example, 120 g of an oxide of
// molecular weight 60 are 2 moles, and a coefficient of 0.5 adds 1 mole to that component.
void liquidMolesOfGrams(const double* grams, double* moles) {
  for (int j = 0; j < nlc; ++j) moles[j] = 0.0;
  for (int i = 0; i < nc; ++i) {
    const double n = grams[i] / bulkSystem[i].mw;
    for (int j = 0; j < nlc; ++j) moles[j] += bulkSystem[i].liqStoich[at(j)] * n;
  }
}

// Without a selected node or an oxygen buffer path this returns false and leaves the moles alone.
// Otherwise it goes from components to oxides, lets conLiq adjust them to the buffer's oxygen
// fugacity, and converts back. It also stores that fugacity in the node's state. The sum of the
// moles may differ afterwards, so callers must add them up again.
bool bufferLiquidMoles(double* moles, double t, double p) {
  if (tovrinState == nullptr || tovrinState->fo2Path == FO2_NONE) return false;
  tovrinState->log10fO2 = getlog10fo2(tovrinState->fo2Path, t, p);
  double oxides[kOxideRows] = {};
  liquidOxides(moles, oxides);
  // No other array is passed, so the adjusted amounts come back in `oxides`, where the loop below
  // reads them.
  conLiq(65, 1, t, p, oxides, nullptr, nullptr, nullptr, nullptr, nullptr, &tovrinState->log10fO2);
  for (int j = 0; j < nlc; ++j) {
    moles[j] = 0.0;
    // These are moles of oxides already, so there is no division by molecular weight as in
    // liquidMolesOfGrams.
    for (int i = 0; i < nc; ++i) moles[j] += bulkSystem[i].liqStoich[at(j)] * oxides[i];
  }
  return true;
}

void elementMolesOfGrams(const double* grams, double* elements) {
  for (int k = 0; k < kElementCount; ++k) elements[k] = 0.0;
  for (int i = 0; i < nc; ++i) {
    const double n = grams[i] / bulkSystem[i].mw;
    for (int k = 0; k < kElementCount; ++k) elements[k] += bulkSystem[i].elmStoich[at(k)] * n;
  }
}

// `row` must be the phase's own row, not that of an end member, and `m` needs room for its `na`
// end members. Call requirePhaseModel first, since this goes straight to the functions registered
// on the row.
void endMembersOfElements(int row, double t, double p, double* elements, double* m) {
  // The pyroxenes estimate their ferric iron by charge balance, which their
  // element conversion gives under output bit 1.
  const PhaseRole role = solids[row].traits.role;
  const int outMask = (role == ROLE_CLINOPYROXENE || role == ROLE_ORTHOPYROXENE) ? 1 : 2;
  solids[row].ops.con(1, outMask, t, p, elements, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void requirePhaseModel(int row) {
  if (!phaseModelAvailable(row))
    refuse(std::string("the phase ") + solids[row].label + " has no model in this build");
}

// The error state is cleared before the call so that an error left by an earlier calculation is
// not taken for this one; the return value of testLiq is not used.
void requireLiquidModel() {
  // A liquid whose calibration cannot be set up with the current tables
  // computes nothing and says so in its error state: asked for no check, the
  // liquid still says whether it is usable.
  liqERRstate = LIQ_ERR_NONE;
  testLiq(0, 1673.15, 1.0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (liqERRstate == LIQ_ERR_NO_CALIBRATION)
    refuse("the liquid model of calculation mode " + std::to_string(calculationMode) +
           " cannot be set up with the current tables");
}

// Zero is refused as well, and NaN and infinity fail the finite test.
void requireConditions(double t, double p) {
  if (!(std::isfinite(t) && t > 0.0)) refuse("the temperature must be a positive number of kelvin");
  if (!(std::isfinite(p) && p > 0.0)) refuse("the pressure must be a positive number of bars");
}

void requireGrams(const double* grams) {
  for (int i = 0; i < nc; ++i)
    if (!(std::isfinite(grams[i]) && grams[i] >= 0.0))
      refuse(std::string("the grams of ") + bulkSystem[i].label + " must be a number not below 0");
}

// Zero grams of an uncalibrated oxide are accepted; the first nonzero one ends the call.
void requireCalibratedGrams(const double* grams) {
  for (int i = 0; i < nc; ++i) {
    if (grams[i] == 0.0) continue;
    if (const char* model = modelNotCalibratingOxide(i)) {
      char amount[32];
      // %g keeps small amounts readable: 1e-7 prints as 1e-07, where std::to_string would give
      // 0.000000.
      std::snprintf(amount, sizeof amount, "%g", grams[i]);
      refuse(std::string(bulkSystem[i].label) + " (" + amount + " g) is not calibrated for " + model +
             " (the console zeroes it): give it 0 g");
    }
  }
}

// Adds up the standard-state properties of the end members or components, weighted by their moles,
// and then the mixing properties times mixingMoles. Returns the sum of the moles and fills nc
// oxide grams. A negative `row` means the liquid. With `refresh` false the stored standard states
// are used as they are, so they must already belong to this T and P.
double phaseTotals(int row, const double* moles, double mixingMoles, double t, double p, bool refresh,
                   ThermoData* totals, double* oxideGrams) {
  *totals = ThermoData{};
  for (int i = 0; i < nc; ++i) oxideGrams[i] = 0.0;
  double n = 0.0;
  if (row >= 0 && solids[row].na == 1) {
    SolidTableEntry& e = solids[row];
    if (refresh) refreshStandardState(e.label, &e.reference, nullptr, nullptr, &e.current, t, p);
    addScaled(totals, e.current, moles[0]);
    for (int i = 0; i < nc; ++i) oxideGrams[i] = e.oxStoich[at(i)] * bulkSystem[i].mw * moles[0];
    // A pure phase ends here, so its mixingMoles is never read.
    return moles[0];
  }

  const bool isLiquid = row < 0;
  const int components = isLiquid ? nlc : solids[row].na;
  for (int k = 0; k < components; ++k) {
    ThermoData* current;
    const std::vector<double>* oxStoich;
    if (isLiquid) {
      LiquidComponent& c = liquid[k];
      if (refresh) refreshStandardState(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, t, p);
      current = &c.current;
      oxStoich = &c.oxStoich;
    } else {
      // The end members follow their phase in the table: for a phase at row 10 with three of them,
      // they are rows 11, 12 and 13.
      SolidTableEntry& e = solids[row + 1 + k];
      if (refresh) refreshStandardState(e.label, &e.reference, nullptr, nullptr, &e.current, t, p);
      current = &e.current;
      oxStoich = &e.oxStoich;
    }
    n += moles[k];
    addScaled(totals, *current, moles[k]);
    for (int i = 0; i < nc; ++i) oxideGrams[i] += (*oxStoich)[at(i)] * moles[k] * bulkSystem[i].mw;
  }
  // No composition, no mixing: the conversion to r would divide by zero.
  if (n == 0.0) return n;

  ThermoData mix;
  std::vector<double> r(at(std::max(nlc, components)), 0.0);
  if (isLiquid) {
    // The mixing functions take the independent variables `r`, not moles, so the conversion has to
    // come first. The error state is tested right after it and again after g, h and s.
    conLiq(2, 4, t, p, nullptr, moles, r.data(), nullptr, nullptr, nullptr, nullptr);
    requireAdmissibleLiquid();
    gmixLiq(1, t, p, r.data(), &mix.g, nullptr, nullptr, nullptr);
    hmixLiq(1, t, p, r.data(), &mix.h, nullptr);
    smixLiq(1, t, p, r.data(), &mix.s, nullptr, nullptr, nullptr);
    requireAdmissibleLiquid();
    // The mask is 1 + 8 + 16 + 32 + 64 + 128, in step with the non-null outputs: the first and the
    // fourth to the eighth. Change the mask and the pointers together.
    vmixLiq(249, t, p, r.data(), &mix.v, nullptr, nullptr, &mix.dvdt, &mix.dvdp, &mix.d2vdt2, &mix.d2vdtdp,
            &mix.d2vdp2, nullptr, nullptr, nullptr);
    cpmixLiq(3, t, p, r.data(), &mix.cp, &mix.dcpdt, nullptr);
  } else {
    const SolidPhaseOps& ops = solids[row].ops;
    // The conversion gets a copy, as the caller's moles are const.
    std::vector<double> m(moles, moles + components);
    ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ops.gmix(1, t, p, r.data(), &mix.g, nullptr, nullptr, nullptr);
    ops.hmix(1, t, p, r.data(), &mix.h);
    ops.smix(1, t, p, r.data(), &mix.s, nullptr, nullptr);
    ops.vmix(249, t, p, r.data(), &mix.v, nullptr, nullptr, &mix.dvdt, &mix.dvdp, &mix.d2vdt2, &mix.d2vdtdp,
             &mix.d2vdp2, nullptr, nullptr);
    ops.cpmix(3, t, p, r.data(), &mix.cp, &mix.dcpdt, nullptr);
  }
  // The scale is the caller's mixingMoles, not `n`: passing 0 leaves the mixing terms out.
  addScaled(totals, mix, mixingMoles);
  return n;
}

// Volumes and their derivatives are multiplied by 10 to turn J/bar into cubic centimetres, so a
// `v` of 2.5 is written as 25.
void putThermoColumns(double* row, const ThermoData& td) {
  const double columns[11] = {td.g,           td.h,           td.s,
                              10.0 * td.v,    td.cp,          td.dcpdt,
                              10.0 * td.dvdt, 10.0 * td.dvdp, 10.0 * td.d2vdt2,
                              10.0 * td.d2vdtdp, 10.0 * td.d2vdp2};
  for (int k = 0; k < 11; ++k) row[k] = columns[k];
}

// Zero moles or zero volume give 0 instead of a division by zero. For 120 g, 2 moles and a volume
// of 4 J/bar the columns are 60 g/mol and 120 / 40 = 3 g per cubic centimetre.
void putRowTail(double* row, double grams, double moles, double volume, double last) {
  row[11 + nc] = moles != 0.0 ? grams / moles : 0.0;
  row[12 + nc] = volume != 0.0 ? grams / (10.0 * volume) : 0.0;
  row[13 + nc] = last;
}

// The result goes into a local value and not into the shared entry.
ThermoData oxygenGas(double t, double p) {
  ThermoData o2;
  refreshStandardState("o2", &oxygen.reference, nullptr, nullptr, &o2, t, p);
  return o2;
}

// Follows 4 FeO + O2 = 2 Fe2O3: half a mole of O2 takes up 2 moles of FeO, written as negative
// grams, and yields 1 mole of Fe2O3. An oxide that the system lacks has a negative index and is
// skipped.
void putOxygenOxides(double* oxideColumns, double o2Moles) {
  for (int i = 0; i < nc; ++i) oxideColumns[i] = 0.0;
  const RedoxOxides iron = redoxOxides();
  if (iron.feo >= 0) oxideColumns[iron.feo] = -4.0 * o2Moles * bulkSystem[iron.feo].mw;
  if (iron.fe2o3 >= 0) oxideColumns[iron.fe2o3] = 2.0 * o2Moles * bulkSystem[iron.fe2o3].mw;
}

}  // namespace orv::api
