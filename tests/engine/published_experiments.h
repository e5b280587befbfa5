// Published melting experiments run through the engine, each held to its
// observation within the tolerance the calibration's constraint table
// (tools/calibration/constraints.tsv) gives it: twice the observation's
// published uncertainty and the table's allowance for the model's unfitted
// parts combined. Where the model is known to fall short (the table marks the
// line out of reach, with the model's value), the interval reaches on that
// side to the stated value within the same tolerance: a calibration nearer
// the observation passes, a fault that moves the value further off fails.
// Shared by the printed comparison (`ctest -L experiments`) and the
// calibration test that sets plausible faults and improvements of the
// calibration and expects these checks to tell them apart.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "constraint_table.h"
#include "core/state.h"
#include "experiment_runs.h"

namespace orv::test {

// A published bound on a liquidus (C) with its uncertainty; the tolerance
// adds the table's allowance for a temperature in a system of a few oxides.
struct LiquidusBound {
  double c = NAN, sigma = 0.0;
};

struct Experiment {
  const char* name;
  const char* observed;  // who ran it and what they saw
  std::vector<std::pair<const char*, double>> bulk;  // oxide grams, or moles for a stoichiometric bulk
  bool moles;
  double pBar;
  int fo2Path;
  bool olivineOnly;  // olivine is the only phase with a model that the system can form first
  // What the liquidus is held to: a line of the constraint table, or the
  // published bounds (the liquidus lies between them).
  const char* liquidusLine = nullptr;
  LiquidusBound above = {}, below = {};
  const char* kdLine = nullptr;           // the line of the olivine-liquid Fe-Mg exchange
  std::vector<const char*> leftOut = {};  // phases of the apparatus, not of the system
  // With bounds: how far (K) the model's liquidus is known to lie above the
  // lower one, which it is then held to instead of the upper.
  double knownAbove = NAN;
};

const std::vector<Experiment>& publishedExperiments();

struct ExperimentResult {
  int status = -1;
  double liquidusC = NAN;
  std::string firstPhase;
  double olivineMg = NAN, liquidMg = NAN, kd = NAN;  // Mg/(Mg + Fe2+), where olivine first shows
};

ExperimentSetting settingOf(const Experiment& e);
// The engine's liquidus, the phase most supersaturated just below it and,
// where there is iron, olivine and liquid 10 K below it (or below that in 10 K
// steps until olivine has joined). Runs on `s`, which must be tovrinState.
ExperimentResult runExperiment(TovrinState* s, const Experiment& e);

// A crystal melting congruently to a liquid of its own composition at 1 bar,
// which needs no solution model, only the end member's standard state.
struct EndMemberMelting {
  const char* phase;
  const char* label;
  const char* line;  // the constraint table's line of its melting point
};
const std::vector<EndMemberMelting>& endMemberMeltings();
// The crystal's row (end member or pure phase), or -1.
int endMemberRow(const char* phase, const char* label);

// One value of the model held to an interval.
struct ExperimentCheck {
  std::string what;
  double model = NAN, low = NAN, high = NAN;
  std::string basis;  // what the interval stands on
  bool passes() const { return model >= low && model <= high; }
};

// The checks of every experiment and end-member melting point, with the
// results of the experiments when asked. `error` receives a line the table
// lacks.
std::vector<ExperimentCheck> publishedExperimentChecks(const ConstraintTable& table, std::string* error,
                                                       std::vector<ExperimentResult>* results = nullptr);

}  // namespace orv::test
