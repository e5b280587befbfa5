// Properties of a named phase at the host's T and P, of the amount that given
// oxide grams make up or of one mole of a given composition, without an
// equilibrium calculation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"

namespace orv::api {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The phase a name selects: the liquid, a solid row or O2 gas.
struct Selected {
  // This holds the table position as findPhase gives it, so any value below 0 has to be told apart
  // before it is used as an index into `solids`.
  int index;  // -1 liquid, a solid row, or kNoPhase for oxygen
  // Test this before `index`: for oxygen the index is kNoPhase, which is no row of the table.
  bool oxygen;
};

// The name must equal a listed label in full, and "oxygen" is tried only after the list, so a
// listed phase of that name would win. The availability of a model is checked here, before the
// callers compute anything.
Selected selectPhase(const char* name) {
  const int index = findPhase(name);
  if (index != kNoPhase) {
    if (index < 0) {
      requireLiquidModel();
    } else if (solids[index].na > 1) {
      // A phase with a single end member skips this check, because phaseTotals describes it from
      // its standard state alone and calls none of its mixing functions.
      requirePhaseModel(index);
    }
    return {index, false};
  }
  if (std::strcmp(name, "oxygen") == 0) return {kNoPhase, true};
  refuse(std::string("no phase is named \"") + name + "\"");
}

// `o2Moles` of O2 gas at (t, p): its properties, the iron-oxide change it
// stands for, and its molar mass and density.
void putOxygenRow(double* row, double o2Moles, double t, double p) {
  // The molar properties stay in `o2` and the scaled ones go to `amount`, because the density
  // below needs the volume of one mole and does not depend on how much gas there is.
  const ThermoData o2 = oxygenGas(t, p);
  ThermoData amount;
  addScaled(&amount, o2, o2Moles);
  putThermoColumns(row, amount);
  putOxygenOxides(row + 11, o2Moles);
  row[11 + nc] = kO2Weight;
  row[12 + nc] = o2.v != 0.0 ? kO2Weight / (10.0 * o2.v) : 0.0;
  row[13 + nc] = kO2Weight * o2Moles;
}

// The model is prepared first, since the checks and loops below run over its tables. The three
// kinds of phase differ only in how the grams become moles; phaseTotals then does the same work
// for each.
void phaseRow(const char* name, double t, double p, const double* grams, double* row) {
  prepareModel();
  requireConditions(t, p);
  requireGrams(grams);
  const Selected phase = selectPhase(name);
  std::fill(row, row + rowWidth(), 0.0);
  const double mass = std::accumulate(grams, grams + nc, 0.0);
  if (phase.oxygen) {
    // The grams of the iron oxides are taken as grams of the oxygen they exchange.
    double redoxGrams = 0.0;
    for (int i = 0; i < nc; ++i)
      if (bulkSystem[i].redoxRole == 1 || bulkSystem[i].redoxRole == 2) redoxGrams += grams[i];
    // Grams equal to twice kO2Weight give 2 moles of O2, which putOxygenOxides then writes as -8
    // moles of FeO and +4 moles of Fe2O3, in grams.
    putOxygenRow(row, redoxGrams / kO2Weight, t, p);
    return;
  }

  std::vector<double> moles;
  double mixingMoles = 0.0;
  if (phase.index < 0) {
    moles.assign(at(nlc), 0.0);
    liquidMolesOfGrams(grams, moles.data());
    bufferLiquidMoles(moles.data(), t, p);
    // The sum is taken after the buffer step, which can change the moles of the components.
    mixingMoles = std::accumulate(moles.begin(), moles.end(), 0.0);
  } else if (solids[phase.index].na == 1) {
    // The whole mass counts as the phase, whichever oxides it was given in: 120 g in total at a
    // molecular weight of 60 are 2 moles. mixingMoles stays 0, as a pure phase does not mix.
    moles.assign(1, mass / solids[phase.index].mw);
  } else {
    std::vector<double> elements(kElementCount);
    elementMolesOfGrams(grams, elements.data());
    moles.assign(at(solids[phase.index].na), 0.0);
    endMembersOfElements(phase.index, t, p, elements.data(), moles.data());
    mixingMoles = std::accumulate(moles.begin(), moles.end(), 0.0);
  }
  ThermoData totals;
  // The oxide grams land directly behind the 11 thermodynamic columns. The `true` has the standard
  // states evaluated at this T and P first, as the stored ones may belong to other conditions.
  const double n = phaseTotals(phase.index, moles.data(), mixingMoles, t, p, true, &totals, row + 11);
  putThermoColumns(row, totals);
  putRowTail(row, mass, n, totals.v, mass);
}

// The composition may be given in any total amount. Everything is computed for that amount and
// then divided by it, so that the row describes one mole.
void molarRow(const char* name, double t, double p, const double* componentMoles, double* row) {
  prepareModel();
  requireConditions(t, p);
  const Selected phase = selectPhase(name);
  std::fill(row, row + rowWidth(), 0.0);
  if (phase.oxygen) {
    putOxygenRow(row, 1.0, t, p);
    return;
  }

  // The index is tested first because the liquid has -1, which must not reach `solids`.
  const bool pure = phase.index >= 0 && solids[phase.index].na == 1;
  const int count = phase.index < 0 ? nlc : solids[phase.index].na;
  // The single 1.0 of a pure phase is already its one mole, so componentMoles is not read for it
  // and may be null.
  std::vector<double> moles(at(count), 1.0);
  if (!pure) {
    required(componentMoles, "componentMoles");
    moles.assign(componentMoles, componentMoles + count);
    for (double m : moles)
      if (!std::isfinite(m)) refuse("the component moles must be numbers");
  }
  if (phase.index < 0) bufferLiquidMoles(moles.data(), t, p);
  const double total = std::accumulate(moles.begin(), moles.end(), 0.0);
  // Negative moles pass the test above, so entries such as 1 and -1 can cancel; the divisions by
  // the total below need it to be nonzero.
  if (total == 0.0) refuse("the component moles add up to 0: there is no mole of the phase to describe");

  ThermoData totals;
  phaseTotals(phase.index, moles.data(), total, t, p, true, &totals, row + 11);
  ThermoData molar;
  addScaled(&molar, totals, 1.0 / total);
  putThermoColumns(row, molar);
  double molarMass = 0.0;
  // Each oxide column is divided in place and the quotient is added to the molar mass: with a
  // total of 2 moles, a column of 120 g becomes 60 and adds 60.
  for (int i = 0; i < nc; ++i) molarMass += row[11 + i] /= total;
  putRowTail(row, molarMass, 1.0, molar.v, molarMass);
}

// Runs `properties` into a row of its own and gives it to the host only whole.
template <class Properties>
bool intoHostRow(Properties&& properties, double* phaseProperties) {
  // The host's array is written only after the finite check, so a refused calculation leaves it as
  // it was.
  std::vector<double> row(at(rowWidth()));
  properties(row.data());
  checkpoint();
  requireFinite(row.data(), row.size(), "the property row");
  std::copy(row.begin(), row.end(), phaseProperties);
  return true;
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void zarvogetphaseproperties_(const char* phaseName, double* temperature, double* pressure,
                                         double* bulkComposition, double* phaseProperties) {
  unguardedCall("zarvogetphaseproperties_", [&] {
    requireAll({{phaseName, "phaseName"},
                {temperature, "temperature"},
                {pressure, "pressure"},
                {bulkComposition, "bulkComposition"},
                {phaseProperties, "phaseProperties"}});
    intoHostRow([&](double* row) { phaseRow(phaseName, *temperature, *pressure, bulkComposition, row); },
                phaseProperties);
  });
}

extern "C" void getZarvoPhaseProperties(int* failure, const char* phaseName, double* temperature,
                                        double* pressure, double* bulkComposition, double* phaseProperties) {
  guardedCall("getZarvoPhaseProperties", failure, [&] {
    requireAll({{phaseName, "phaseName"},
                {temperature, "temperature"},
                {pressure, "pressure"},
                {bulkComposition, "bulkComposition"},
                {phaseProperties, "phaseProperties"}});
    return intoHostRow([&](double* row) { phaseRow(phaseName, *temperature, *pressure, bulkComposition, row); },
                       phaseProperties);
  });
}

extern "C" void zarvogetmolarproperties_(const char* phaseName, double* temperature, double* pressure,
                                         double* componentMoles, double* phaseProperties) {
  unguardedCall("zarvogetmolarproperties_", [&] {
    // componentMoles is missing from this list on purpose: a pure phase and oxygen do without it,
    // and molarRow asks for it where it is needed.
    requireAll({{phaseName, "phaseName"},
                {temperature, "temperature"},
                {pressure, "pressure"},
                {phaseProperties, "phaseProperties"}});
    intoHostRow([&](double* row) { molarRow(phaseName, *temperature, *pressure, componentMoles, row); },
                phaseProperties);
  });
}

extern "C" void getZarvoMolarProperties(int* failure, const char* phaseName, double* temperature,
                                        double* pressure, double* componentMoles, double* phaseProperties) {
  guardedCall("getZarvoMolarProperties", failure, [&] {
    // As in the call above, a null componentMoles is refused only for a phase that has a
    // composition.
    requireAll({{phaseName, "phaseName"},
                {temperature, "temperature"},
                {pressure, "pressure"},
                {phaseProperties, "phaseProperties"}});
    return intoHostRow([&](double* row) { molarRow(phaseName, *temperature, *pressure, componentMoles, row); },
                       phaseProperties);
  });
}
