// How far the liquid and every included solid phase are from saturation in a
// node set to the host's bulk composition, T and P, without an equilibrium.
#include <algorithm>
#include <string>
#include <vector>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"
#include "engine/phase_addition.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv::api {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Reported for a phase with no affinity: present, or not estimated.
constexpr double kNoAffinity = -100000.0;
// Below this an oxide counts as absent from the system.
constexpr double kTinyOxideMoles = 1e-7;

// A change is kept while every oxide of the bulk (but ferric iron, which the
// buffer moves) is there in a measurable amount and every liquid component
// holding it is positive; the liquid model needs both.
bool changeKeepsLiquidUsable(const TovrinState& s) {
  const std::vector<double>& liq = s.liquidComp[0];
  for (int i = 0; i < nc; ++i) {
    // Oxides that are exactly zero are no obstacle; only a trace such as 5e-8 moles fails the next
    // test.
    if (s.bulkComp[at(i)] == 0.0 || bulkSystem[i].redoxRole == 2) continue;
    if (s.bulkComp[at(i)] < kTinyOxideMoles) return false;
    // Written as a negated comparison so that a NaN amount fails too.
    for (int j = 0; j < nlc; ++j)
      if (liquid[j].oxStoich[at(i)] != 0.0 && !(liq[at(j)] > 0.0)) return false;
  }
  return true;
}

// Grams of each oxide per mole of the saturating composition, given as mole
// fractions of components of the oxide stoichiometries `stoich`.
template <class Stoich>
void putSaturatingGrams(double* columns, const std::vector<double>& x, Stoich&& stoich) {
  // This adds to the columns, so they must hold zeros on entry. A fraction of 0.5 of a component
  // with 2 moles of an oxide of molecular weight 60 adds 60 g.
  for (std::size_t k = 0; k < x.size(); ++k)
    for (int i = 0; i < nc; ++i) columns[i] += stoich(static_cast<int>(k))[at(i)] * x[k] * bulkSystem[i].mw;
}

// Brings the node to the host's composition, T and P, evaluates the affinities, and then writes
// one row per phase: the affinity in column 0 and the oxide grams of the saturating composition
// from column 1 on. The node keeps its new state after the call.
void saturationState(int node, double p, const double* grams, double t, Slots& out) {
  prepareModel();
  requireConditions(t, p);
  requireGrams(grams);
  requireLiquidModel();
  bool existed = false;
  TovrinState& s = *selectNode(node, &existed);
  const bool change = existed && anyNonZero(s.bulkComp);
  // The order of the tests matters: the change is made first, and only then is the resulting
  // liquid judged. A new node, a change that fails or an unusable liquid all lead to a fresh start
  // from the grams.
  if (!change || !applyBulkChange(s, grams) || !changeKeepsLiquidUsable(s)) setBulkFromScratch(s, grams);
  // T and P must be in the node before refreshStandardStates, which is given neither.
  s.T = t;
  s.P = p;
  refreshStandardStates();
  if (s.fo2Path != FO2_NONE) {
    s.log10fO2 = getlog10fo2(s.fo2Path, t, p);
    // The liquid's iron is brought to the buffer before the affinities are evaluated, since they
    // depend on its composition.
    reoxidiseLiquid(0);
  }
  // The arrays are made once per node and passed again on later calls. The solid one is indexed by
  // table row, so it has npc entries.
  if (s.solidAffinity.empty()) s.solidAffinity.assign(at(npc), 0.0);
  if (s.liquidAffinity.empty()) s.liquidAffinity.assign(at(nlc), 0.0);
  evaluateSaturationState(s.solidAffinity.data(), s.liquidAffinity.data());
  checkpoint();

  out.perRow = nlc + 1;
  out.add("bulk", -20)[0] = kNoAffinity;
  out.add("oxygen", -10)[0] = kNoAffinity;
  // The indices keep the rows apart: -20, -10 and 0 here, and 10 * k + 10 for solids, so table row
  // 3 gets 40. Each row pointer is used only before the next add.
  double* liquidRow = out.add("liquid", 0);
  std::vector<double> x;
  if (s.liquidMass == 0.0) {
    // The last entry is the affinity itself; those before it are the composition variables that
    // conLiq converts to mole fractions.
    const double affinity = s.liquidAffinity[at(nlc - 1)];
    liquidRow[0] = affinity != 0.0 ? affinity : kNoAffinity;
    if (affinity != 0.0) {
      x.assign(at(nlc), 0.0);
      conLiq(4, 8, t, p, nullptr, nullptr, s.liquidAffinity.data(), x.data(), nullptr, nullptr, nullptr);
      putSaturatingGrams(liquidRow + 1, x, [](int j) -> const std::vector<double>& { return liquid[j].oxStoich; });
    }
  }
  for (int k = 0; k < npc; ++k) {
    const SolidTableEntry& phase = solids[k];
    if (phase.type != ROW_PHASE || !phase.included) continue;
    double* row = out.add(phase.label, 10 * k + 10);
    // The row is added before this test, so a phase already present in the node is still listed,
    // but without a saturating composition.
    if (s.nSolidInstances[at(k)] != 0) continue;
    const double affinity = s.solidAffinity[at(k)];
    row[0] = affinity != 0.0 ? affinity : kNoAffinity;
    if (affinity == 0.0) continue;
    if (phase.na == 1) {
      // A pure phase has a fixed composition, so its own formula gives the grams per mole.
      for (int i = 0; i < nc; ++i) row[1 + i] = phase.oxStoich[at(i)] * bulkSystem[i].mw;
    } else {
      x.assign(at(phase.na), 0.0);
      // The affinity of a solution sits at the phase's row and its `nr` composition variables
      // follow it: for k = 20 and nr = 2 they are entries 21 and 22.
      std::vector<double> r(s.solidAffinity.begin() + k + 1, s.solidAffinity.begin() + k + 1 + phase.nr);
      phase.ops.con(4, 8, t, p, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
      putSaturatingGrams(row + 1, x, [k](int m) -> const std::vector<double>& { return solids[k + 1 + m].oxStoich; });
    }
  }
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void zarvosaturationstate_(int* nodeIndex, double* pressure, double* bulkComposition,
                                      double* temperature, char* phaseNames, int* nCharInName, int* numberPhases,
                                      double* phaseProperties, int* phaseIndices) {
  unguardedCall(
      "zarvosaturationstate_",
      [&] {
        requireAll({{nodeIndex, "nodeIndex"},
                    {pressure, "pressure"},
                    {bulkComposition, "bulkComposition"},
                    {temperature, "temperature"},
                    {phaseNames, "phaseNames"},
                    {numberPhases, "numberPhases"},
                    {phaseProperties, "phaseProperties"},
                    {phaseIndices, "phaseIndices"}});
        const int width = nonNegative(nCharInName, "nCharInName");
        Slots out;
        saturationState(*nodeIndex, *pressure, bulkComposition, *temperature, out);
        // No capacity is passed here, so the host's arrays need room for three fixed rows and one
        // for each included solid phase.
        giveAll(out, phaseNames, width, phaseIndices, phaseProperties, numberPhases);
      },
      [&] {
        // A null numberPhases can itself be the reason for the refusal, hence the test before
        // writing.
        if (numberPhases != nullptr) *numberPhases = 0;
      });
}

extern "C" void getZarvoSaturationState(int* failure, double* pressure, double* bulkComposition,
                                        double* temperature, char* phaseNames, int* nCharInName, int* numberPhases,
                                        double* phaseProperties, int* phaseIndices) {
  guardedCall("getZarvoSaturationState", failure, [&] {
    requireAll({{pressure, "pressure"},
                {bulkComposition, "bulkComposition"},
                {temperature, "temperature"},
                {phaseNames, "phaseNames"},
                {phaseProperties, "phaseProperties"},
                {phaseIndices, "phaseIndices"}});
    const int width = nonNegative(nCharInName, "nCharInName");
    // numberPhases carries the host's capacity in and the number of rows out, so it has to be read
    // before giveWithin writes to it.
    const int capacity = openSlots(phaseNames, width, numberPhases, "numberPhases");
    Slots out;
    // This entry point takes no node index and works on node 1.
    saturationState(1, *pressure, bulkComposition, *temperature, out);
    checkpoint();
    giveWithin(out, phaseNames, width, capacity, phaseIndices, phaseProperties, numberPhases);
    return true;
  });
}
