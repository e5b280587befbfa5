// What the exported functions share: the initialisation rule, the phase list,
// the node table and the conversions and property rows built on the model.
#pragma once

#include <vector>

#include "core/state.h"
#include "core/tables.h"

namespace orv::api {

// Molecular weight of O2 at the interface.
inline constexpr double kO2Weight = 31.998;

// The initialisation rule of every call that reads the model tables: phase
// models registered once; while the host has not fixed the calculation mode,
// the tables of the current mode derived again. When the tables in force are
// not those the nodes and the phase list were made from (the host fixed a mode
// with other tables), both are made afresh. Refuses when the tables cannot be
// set up.
void prepareModel();

// The phase list: "liquid" (index -1) and every included phase row, sorted by
// name; a lookup matches the whole name exactly.
struct PhaseListEntry {
  int index;
  const char* name;
};
inline constexpr int kNoPhase = -2;
int findPhase(const char* name);  // the index, or kNoPhase
const std::vector<PhaseListEntry>& phaseList();
void forgetPhaseList();

// The external status code of an engine outcome (zarvoStatus); 1000 for a
// value without one.
int externalStatus(int runStatus);

// The node table. selectNode makes the node's state current (tovrinState),
// creating it with the defaults of a new system when new; *existed says
// whether it was in the table.
TovrinState* selectNode(int node, bool* existed = nullptr);
// The node's state, null when the table has no such node; the current state
// is left as it is.
TovrinState* findNode(int node);
void forgetNodes();
// A node's bulk composition set to the host's grams (nc). From scratch: the
// whole bulk in one liquid, no solids. As a change: the difference to the
// node's bulk put into its first liquid, every phase present kept; returns
// false when that leaves a liquid component negative.
void setBulkFromScratch(TovrinState& s, const double* grams);
bool applyBulkChange(TovrinState& s, const double* grams);
bool anyNonZero(const std::vector<double>& values);

// Indices of the liquid components "SiO2", "CaSiO3" and "CO2" (the CaCO3
// species is CaSiO3 + CO2 - SiO2); refuses when one is missing.
struct CarbonateComponents {
  int silica, wollastonite, co2;
};
CarbonateComponents carbonateComponents();
// Whether the liquid table of this mode has the CaCO3 species row (modes 3, 4).
bool liquidHasCarbonateRow();

// Liquid component moles (nlc) of oxide grams (nc): sum of liqStoich x g / mw.
void liquidMolesOfGrams(const double* grams, double* moles);
// Under the current system's oxygen buffer: its log10 fO2 set at (t, p) and
// the liquid moles brought to it (iron moved between FeO and Fe2O3). Returns
// whether a buffer applied.
bool bufferLiquidMoles(double* moles, double t, double p);

// Element moles (indexed by atomic number) of oxide grams, and the end-member
// moles m (na) of a solution phase on phase row `row` from them.
void elementMolesOfGrams(const double* grams, double* elements);
void endMembersOfElements(int row, double t, double p, double* elements, double* m);
// Refuses when the solution phase on `row` has no model in this build.
void requirePhaseModel(int row);
// Refuses when the liquid model of the current mode cannot be used.
void requireLiquidModel();

// Extensive properties of an amount of one phase at (t, p): the sum over its
// components of moles x standard state (refreshed at t, p when `refresh`),
// plus `mixingMoles` x the molar mixing properties at the composition of
// `moles`. Liquid: row -1, nlc component moles; solution: its na end-member
// moles; pure phase: one value. `oxideGrams` (nc) receives the grams of each
// oxide. Returns the total moles of components.
double phaseTotals(int row, const double* moles, double mixingMoles, double t, double p, bool refresh,
                   ThermoData* totals, double* oxideGrams);

// Property rows: nc + 14 values, columns 0..10 from a ThermoData (volumes in
// cm3, d2V/dTdP before d2V/dP2).
inline int rowWidth() { return nc + 14; }
void putThermoColumns(double* row, const ThermoData& td);
// The tail of a phase row: grams per mole, density and the last column.
void putRowTail(double* row, double grams, double moles, double volume, double last);

// Standard-state properties of O2 gas at (t, p).
ThermoData oxygenGas(double t, double p);
// Oxide columns (nc, grams) of `o2Moles` of O2 taken up by the iron of a
// system: 4 FeO + O2 = 2 Fe2O3.
void putOxygenOxides(double* oxideColumns, double o2Moles);

// Argument checks of the property functions: T and P positive numbers, grams
// numbers not below 0 (nc values).
void requireConditions(double t, double p);
void requireGrams(const double* grams);
// Refuses grams of an oxide the calculation mode is not calibrated for (those
// the console zeroes when it reads a problem file).
void requireCalibratedGrams(const double* grams);

// Exact phase-name checks of the interface.
bool namesLiquid(const char* name);  // a prefix of "liquid", the empty name included

}  // namespace orv::api
