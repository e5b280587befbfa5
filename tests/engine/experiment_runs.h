// Published experiments run through the engine: a bulk composition put wholly
// into the liquid at the experiment's pressure and oxygen buffer, and what the
// experiment observed computed from it (the liquidus, the temperature at which
// a phase saturates in that liquid and the phase's composition there, the
// order in which phases join on cooling, where the liquid is gone, a crystal
// melting to a liquid of its own composition, the transition between two pure
// phases). Shared by the printed comparison with experiments and the
// calibration's constraint table.
//
// Every temperature is a root of a continuous function (an affinity, a Gibbs
// energy difference) or interpolated between engine runs from one, never the
// step of a search: a value that moves smoothly with the calibration data
// keeps a least-squares fit of those data well posed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/state.h"

namespace orv::test {

// Oxide moles (nc values) of amounts of oxides: grams, or moles when `moles`.
std::vector<double> oxideMoles(const std::vector<std::pair<std::string, double>>& amounts, bool moles);
// Oxide moles of grams of formula units ("CaMgSi2O6"); each cation goes to the
// oxide of the table that holds it alone (iron as FeO, hydrogen as H2O).
// Empty when a formula is rejected or holds an element no oxide carries.
std::vector<double> oxideMolesOfFormulas(const std::vector<std::pair<std::string, double>>& grams);

// The conditions of an experiment: the bulk in the liquid, P (bar), the
// oxygen buffer, and the phase rows left out (the apparatus's, or all but the
// ones asked about).
struct ExperimentSetting {
  std::vector<double> bulk;  // oxide moles, nc
  double pBar = 1.0;
  int fo2Path = FO2_NONE;
  std::vector<int> leftOut;  // phase rows
  std::vector<int> only;     // phase rows; when non-empty, the only phases allowed
};

// Loads the state with the whole bulk in liquid 0 at t (K), every included
// phase allowed as a new state allows them, less those left out. False when
// no liquid can hold the bulk (a component would be negative beyond rounding;
// one negative by rounding becomes zero).
bool loadExperiment(TovrinState* s, const ExperimentSetting& e, double t);

// The engine's own liquidus search from 1673.15 K; NaN when it ends otherwise.
double engineLiquidus(TovrinState* s, const ExperimentSetting& e);

// Affinities (J, per formula unit or end-member basis of each phase, as the
// saturation state gives them) of the allowed phases against the liquid of
// the bulk at t: standard states refreshed and, under a buffer, the liquid
// re-oxidised. Returns the solid affinity array of the saturation state.
std::vector<double> liquidAffinities(TovrinState* s, const ExperimentSetting& e, double t);

// The highest temperature (K) at which one of the allowed phases saturates in
// the liquid of the bulk: the liquidus with every phase allowed, or one
// phase's saturation with `only` set. Scans down from tHigh in 25 K steps and
// refines the crossing by bisection to 1e-4 K. NaN when nothing saturates
// between tHigh and tLow or the liquid cannot hold the bulk.
struct Saturation {
  double t = 0.0;          // K; NaN when not found
  int phaseRow = -1;       // the phase that saturates first
  std::vector<double> x;   // its end-member mole fractions there (empty for a pure phase)
  std::vector<double> liquidOxides;  // oxide moles of the liquid there (re-oxidised)
};
Saturation saturation(TovrinState* s, const ExperimentSetting& e, double tHigh = 2500.0, double tLow = 500.0);

// Equilibrium cooling from the liquidus in steps: the temperature (K) at which
// each phase joins, and the solidus, where the melt falls below 1 wt % of the
// system (about what an experiment detects; a liquid of the incompatible
// oxides lingers below it in the model). The melt is the liquid less its
// Ca3(PO4)2: below the solidus the model holds a rock's P2O5 in a liquid of
// the phosphate corner (1.1 g of the andesite AGV-1), which no experiment
// takes for melt. Between two runs a phase joins where
// its affinity, extrapolated from the two runs before it joined, reaches zero;
// the solidus lies where the melt fraction, extrapolated from the last two
// runs above it, reaches 1 %; each within the step that brackets it.
struct CoolingSequence {
  bool ok = false;          // every run converged
  double liquidus = 0.0;    // K
  int firstPhase = -1;
  std::vector<std::pair<int, double>> joins;  // phase row, K, in order of appearance
  double solidus = 0.0;     // K; NaN when the liquid outlives the span
  std::string failure;      // why not ok
  // The liquid's oxides in weight per cent after each run (first the liquid
  // at the liquidus), with the run's temperature.
  std::vector<std::pair<double, std::vector<double>>> liquids;
  double joinedAt(int phaseRow) const;  // K, NaN when it never joined
  // The liquid's oxides (weight per cent) at t, linear between the runs that
  // bracket it; empty outside them.
  std::vector<double> liquidAt(double t) const;
};
// Runs down to spanK below the liquidus or until the liquid is gone.
CoolingSequence coolFromLiquidus(TovrinState* s, const ExperimentSetting& e, double stepK, double spanK);

// One equilibrium run from the whole bulk in the liquid at t; the engine's
// status (-1 when it did not end within its call budget).
int equilibrateAt(TovrinState* s, const ExperimentSetting& e, double t);

// A crystal (pure phase or end-member row) against the liquid of its own
// composition: its affinity per formula unit at (t, p), and the temperature at
// which it melts (bisection of that affinity between 900 and 2500 K; NaN when
// the liquid of its composition needs a negative component amount).
double crystalAffinity(int row, double t, double p);
double crystalMeltingPoint(int row, double p);

// Its entropy of melting (J/K per formula unit) at (t, p): the temperature
// derivative of that affinity, S(liquid) - S(crystal).
double entropyOfMelting(int row, double t, double p);

// Temperature (K) between 500 and 2500 K at which two pure phases have equal
// Gibbs energy at p; NaN when they do not cross there.
double transitionTemperature(int rowA, int rowB, double p);
// S(b) - S(a) (J/K) of two pure phases at (t, p).
double transitionEntropy(int rowA, int rowB, double t, double p);

}  // namespace orv::test
