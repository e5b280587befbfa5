#include "app/single_calculation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/menu.h"
#include "app/messages.h"
#include "app/startup.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/liquid_basins.h"
#include "engine/liquidus.h"
#include "engine/subsolidus_norm.h"
#include "engine/subsolidus_oxygen.h"
#include "engine/tovrin.h"

namespace orv {

namespace {

// A liquidus search moves T by bracketing between fixed bounds; this many
// calls without an answer means it is stuck.
constexpr int kLiquidusCallBudget = 100000;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr const char* kStartFromTheNorm =
    "A calculation with the liquid suppressed starts from the norm-calculated subsolidus assemblage "
    "(starting guess 0).";

// Said instead when the norm itself could not be formed: starting guess 0 has
// just failed.
constexpr const char* kAllowAPhase =
    "No norm-calculated subsolidus assemblage can be formed from the solids allowed, and the liquid is "
    "suppressed: allow the liquid or more solid phases (options 8 and 9).";

// Whether the last start from the norm failed to form it, until a
// calculation has said so.
struct NormStart {
  bool failed = false;
} normStart;

EngineCallCount callCount;

// The engine run to its end, however many steps it takes within its budget.
void runEngine() {
  const OxygenFailuresSaidOnce once;
  int calls = 0;
  for (;;) {
    ++calls;
    if (aBasinTrialIsUnderWay()) ++callCount.trialCalls;
    if (tovrin() != 0) break;
    if (calls >= kTovrinCallBudget) {
      tovrinAbandonRun();
      zarvoStatus = STATUS_TIME_LIMIT;
      std::printf("...The engine did not finish within %d steps.\n", kTovrinCallBudget);
      break;
    }
  }
  ++callCount.runs;
  callCount.calls += calls;
  callCount.most = std::max(callCount.most, calls);
  const int melt = callsOfTheTrialFromTheMelt();
  callCount.meltTrialCalls += melt;
  callCount.slowestMeltTrial = std::max(callCount.slowestMeltTrial, melt);
  callCount.mostBesidesTheMeltTrial = std::max(callCount.mostBesidesTheMeltTrial, calls - melt);
}

// Takes every solid out of the current state.
void removeAllSolids(TovrinState& s) {
  for (int j = 0; j < npc; ++j) {
    s.nSolidInstances[at(j)] = 0;
    std::fill(s.solidComp[at(j)].begin(), s.solidComp[at(j)].end(), 0.0);
  }
}

bool anySolidPresent(const TovrinState& s) {
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == ROW_PHASE && s.nSolidInstances[at(j)] > 0) return true;
  return false;
}

void keepFirstLiquidOnly(TovrinState& s) {
  s.liquidComp.resize(1);
  s.liquidStep.resize(1);
  s.nLiquids = 1;
}

// The superliquidus start: no solid, the whole bulk in one liquid. The
// problem's limit on the number of liquids stands.
void wholeBulkInTheLiquid(TovrinState& s) {
  removeAllSolids(s);
  keepFirstLiquidOnly(s);
  std::vector<double>& m = s.liquidComp[0];
  for (int j = 0; j < nlc; ++j) {
    double sum = 0.0;
    for (int k = 0; k < nc; ++k) sum += s.bulkComp[at(k)] * bulkSystem[k].liqStoich[at(j)];
    m[at(j)] = sum;
  }
  // The liquid's own mass: an engine run that failed early has not summed
  // the solids, whose total would leave the liquid weightless.
  s.liquidMass = liquidGrams(m.data());
  s.solidMass = 0.0;
}

// The search for the liquidus (or the wet liquidus) from the current state;
// true when T now holds it.
bool searchLiquidus(int guess) {
  if (guess >= GUESS_WET_LIQUIDUS) return findWetLiquidus() == 0;
  for (int calls = 0; liquidus() == 0; ++calls) {
    if (calls + 1 >= kLiquidusCallBudget) {
      zarvoStatus = STATUS_LIQUIDUS_TIME;
      return false;
    }
  }
  return zarvoStatus == STATUS_LIQUIDUS_FOUND;
}

}  // namespace

const EngineCallCount& engineCallCount() { return callCount; }
void resetEngineCallCount() { callCount = EngineCallCount{}; }

EffectiveBounds effectiveBounds() {
  const TovrinState& s = *tovrinState;
  EffectiveBounds b;
  b.pUpper = (s.pStop > 0.0 && s.pInc > 0.0) ? std::min(s.pStop, Pmax) : Pmax;
  const double base = s.liquidsAllowed != 0 ? Pmin : 1.0;
  b.pLower = (s.pStop > 0.0 && s.pInc < 0.0 && s.pStop > Pmin) ? s.pStop : base;
  b.tUpper = (s.tStop > 0.0 && s.tInc > 0.0) ? std::min(s.tStop + 273.15, Tmax) : Tmax;
  b.tLower = (s.tStop > 0.0 && s.tInc < 0.0) ? std::max(s.tStop + 273.15, Tmin) : Tmin;
  return b;
}

void printBoundsExceeded() {
  const TovrinState& s = *tovrinState;
  const EffectiveBounds b = effectiveBounds();
  if (s.P > b.pUpper) std::printf("WARNING: Maximum Pressure exceeded\n");
  if (s.P < b.pLower) std::printf("WARNING: Minimum Pressure exceeded\n");
  if (s.T > b.tUpper) std::printf("WARNING: Maximum Temperature exceeded\n");
  if (s.T < b.tLower) std::printf("WARNING: Minimum Temperature exceeded\n");
}

int ostrelFunc() {
  // The engine needs phases that hold the system, and a suppressed liquid is
  // no such phase; only a new start from the norm can give solids.
  {
    TovrinState& s = *tovrinState;
    const char* refusal = nullptr;
    if (s.liquidsAllowed == 0 && s.liquidMass != 0.0)
      refusal = "The liquid is suppressed, but the system is held in a liquid: nothing is calculated.";
    else if (s.liquidMass == 0.0 && !anySolidPresent(s))
      refusal = "No phase holds the system: nothing is calculated.";
    const bool normFailed = std::exchange(normStart.failed, false);
    if (refusal != nullptr) {
      const char* advice = s.liquidsAllowed != 0 ? "The next calculation asks for a starting guess."
                           : normFailed          ? kAllowAPhase
                                                 : kStartFromTheNorm;
      std::printf("%s\n%s\n", refusal, advice);
      guessFlag = 0;
      return 0;
    }
  }
  runEngine();
  TovrinState& s = *tovrinState;
  s.tStart = s.T - 273.15;
  s.pStart = s.P;
  return zarvoStatus == STATUS_RUN_OK ? 1 : 0;
}

// The conditions lie within the range the program computes in (the bounds of
// the environment settings); otherwise says so. A result outside it would be
// an extrapolation reported as an equilibrium.
bool conditionsInRange() {
  const TovrinState& s = *tovrinState;
  const double pLow = s.liquidsAllowed != 0 ? Pmin : 1.0;
  if (s.T >= Tmin && s.T <= Tmax && s.P >= pLow && s.P <= Pmax) return true;
  std::printf("Cannot calculate at T = %s C and P = %s bars: outside the range of %g to %g C and %g to %g bars "
              "(ORVENTALIS_MINT, ORVENTALIS_MAXT, ORVENTALIS_MINP, ORVENTALIS_MAXP).\n",
              figure(s.T - 273.15, 2).c_str(), figure(s.P, 2).c_str(), Tmin - 273.15, Tmax - 273.15, pLow, Pmax);
  return false;
}

int ostrel_0ph(int guess, bool announce) {
  const OxygenFailuresSaidOnce once;
  if (guess < GUESS_NORM) guess = GUESS_CURRENT_T;
  if (guess > GUESS_WET_LIQUIDUS) guess = GUESS_WET_LIQUIDUS;
  {
    const TovrinState& s = *tovrinState;
    // A start temperature of 0 leaves T unset; the models divide by R T.
    if (!(s.T > 0.0) || !(s.P > 0.0)) {
      std::printf("Cannot calculate at T = %s K and P = %s bars: set the initial temperature and pressure "
                  "(option 2).\n",
                  figure(s.T, 2).c_str(), figure(s.P, 2).c_str());
      return 0;
    }
  }
  if (!guessFlag && guess != GUESS_NORM && tovrinState->liquidsAllowed == 0) {
    std::printf("The liquid is suppressed: a calculation cannot start from a liquid.\n%s\n", kStartFromTheNorm);
    return 0;
  }
  if (oldState == nullptr) oldState = allocTovrinStatePointer();
  // Until a calculation of this problem succeeds, the problem as read is the
  // state a failure returns to, never a blank record or an earlier problem.
  if (!guessFlag) copyStateInfo(oldState, tovrinState);
  // Before any step: the last good state stays in place.
  if (!conditionsInRange()) {
    copyStateInfo(tovrinState, oldState);
    return 0;
  }
  const int outputMode = tovrinState->outputMode;
  bool fromTheNorm = false;
  if (!guessFlag) {
    if (guess == GUESS_NORM) {
      // The norm settled without its buffer is not the answer: it writes nothing.
      tovrinState->outputMode = OUTPUT_NONE;
      fromTheNorm = startingSolution();
    } else if (guess >= GUESS_LIQUIDUS) {
      if (searchLiquidus(guess)) {
        if (!conditionsInRange()) {
          copyStateInfo(tovrinState, oldState);
          return 0;
        }
        tovrinState->tStart = tovrinState->T - 273.15;
        tovrinState->pStart = tovrinState->P;
      } else {
        // T is left at a search bound: starting there would pass for the liquidus.
        std::printf("Liquidus search failed (status %d: %s); starting at the current temperature instead.\n",
                    zarvoStatus, runStatusText(zarvoStatus));
        copyStateInfo(tovrinState, oldState);
      }
    }
  }

  TovrinState& s = *tovrinState;
  const int isenthalpic = s.isenthalpic, isentropic = s.isentropic, isochoric = s.isochoric;
  s.isenthalpic = s.isentropic = s.isochoric = 0;
  s.outputMode = OUTPUT_NONE;

  const int buffer = s.fo2Path;
  bool done = ostrelFunc() != 0;
  // A start from the norm that fails, that loses the buffer the liquid start
  // and the paths hold (its solids cannot take it up), or that ends on solids
  // against which no liquid could be valued (a feldspar of one end member)
  // gives way to the liquid start, from the problem as it was.
  const bool released = buffer != FO2_NONE && s.fo2Path == FO2_NONE;
  const bool unseen = s.liquidMass == 0.0 && !solidsSpanTheBulk();
  if (fromTheNorm && s.liquidsAllowed != 0 && (!done || released || unseen)) {
    std::printf("Error in initial guess routine -- using superliquidus start\n");
    copyStateInfo(tovrinState, oldState);
    s.outputMode = OUTPUT_NONE;
    s.isenthalpic = s.isentropic = s.isochoric = 0;
    wholeBulkInTheLiquid(s);
    done = ostrelFunc() != 0;
  }

  if (done) {
    guessFlag = 1;
    if (announce) {
      std::printf("Initial Orventalis calculation at: P %f (bars), T %f (C)\n", s.pStart, s.tStart);
      printPhases();
    }
    // The settings go back before the copy, so that a later failure restores them too.
    s.isenthalpic = isenthalpic;
    s.isentropic = isentropic;
    s.isochoric = isochoric;
    s.outputMode = outputMode;
    copyStateInfo(oldState, tovrinState);
    if (announce) printBoundsExceeded();
    return 1;
  }
  std::printf("Initial calculation failed (%s bars, %s C)!\n", figure(s.pStart).c_str(), figure(s.tStart).c_str());
  copyStateInfo(tovrinState, oldState);
  return 0;
}

bool startingSolution() {
  TovrinState& s = *tovrinState;
  const double liquidMassBefore = s.liquidMass;
  normStart.failed = false;
  bool norm = false;
  if (kuvNorm() == 0) {
    normStart.failed = true;
    removeAllSolids(s);
    if (s.liquidsAllowed == 0) {
      std::printf("Error in initial guess routine -- the liquid is suppressed, so there is no superliquidus start\n");
      return false;
    }
    std::printf("Error in initial guess routine -- using superliquidus start\n");
  } else {
    norm = true;
    if (liquidMassBefore != 0.0) {
      keepFirstLiquidOnly(s);
      std::fill(s.liquidComp[0].begin(), s.liquidComp[0].end(), 0.0);
      s.liquidMass = 0.0;
    }
    std::printf("Norm calculated initial guess at: P %f, T %f\n", s.P, s.tStart);
    printPhases();
    if (s.fo2Path == FO2_NONE || s.fo2PathReleased != 0) return true;

    // The norm is settled without the oxygen buffer, and without the first
    // extensive constraint in force.
    const int fo2Path = s.fo2Path;
    const double fo2Offset = s.fo2Offset;
    s.fo2Path = FO2_NONE;
    s.fo2Offset = 0.0;
    int* constraint = s.isentropic ? &s.isentropic : s.isenthalpic ? &s.isenthalpic : s.isochoric ? &s.isochoric
                                                                                                     : nullptr;
    if (constraint != nullptr) *constraint = 0;
    runEngine();
    if (zarvoStatus != STATUS_RUN_OK && s.liquidsAllowed == 0) {
      std::printf("Error in initial guess routine -- the liquid is suppressed: the unsettled norm is kept\n");
    } else if (zarvoStatus != STATUS_RUN_OK) {
      std::printf("Error in initial guess routine -- using superliquidus start\n");
      wholeBulkInTheLiquid(s);
      norm = false;
    }
    s.fo2Path = fo2Path;
    s.fo2Offset = fo2Offset;
    if (constraint != nullptr) *constraint = 1;
  }
  std::printf("Unbuffered initial guess at: P %f, T %f\n", s.P, s.tStart);
  printPhases();
  return norm;
}

void printPhases() {
  if (outsw.empty()) setoutput();
  const TovrinState& s = *tovrinState;
  if (s.liquidMass != 0.0) {
    std::vector<double> grams(at(nc));
    for (int l = 0; l < s.nLiquids && l < static_cast<int>(s.liquidComp.size()); ++l) {
      const std::vector<double>& m = s.liquidComp[at(l)];
      double total = 0.0;
      for (int k = 0; k < nc; ++k) {
        double moles = 0.0;
        for (int j = 0; j < nlc; ++j) moles += m[at(j)] * liquid[j].oxStoich[at(k)];
        grams[at(k)] = moles * bulkSystem[k].mw;
        total += grams[at(k)];
      }
      std::vector<int> width(at(nc), 0);
      for (int k = 0; k < nc; ++k) {
        const int w = outsw[at(k)];
        if (w == 0) continue;
        grams[at(k)] = total != 0.0 ? grams[at(k)] * 100.0 / total : 0.0;
        if (grams[at(k)] >= 10.0)
          width[at(k)] = std::max(w, static_cast<int>(std::floor(std::log10(grams[at(k)]))) + 4);
        else
          width[at(k)] = w < 5 ? 4 : w;
      }
      std::printf("liquid:   ");
      for (int k = 0; k < nc; ++k)
        if (outsw[at(k)] != 0) std::printf("%*.*s ", width[at(k)], width[at(k)], bulkSystem[k].label);
      const int decimals = total >= 10.0 ? std::max(0, 5 - static_cast<int>(std::floor(std::log10(total)))) : 5;
      std::printf("\n%7.*f g ", decimals, total);
      for (int k = 0; k < nc; ++k)
        if (outsw[at(k)] != 0) std::printf("%*.2f ", width[at(k)], grams[at(k)]);
      std::printf("\n");
    }
    // Properties of the whole system, after all its liquids.
    std::printf("Activity of H2O = %g  Melt fraction = %g\n", s.aH2O, s.liquidMass / (s.solidMass + s.liquidMass));
  }

  for (int j = 0; j < npc; ++j) {
    const SolidTableEntry& phase = solids[j];
    if (phase.type != ROW_PHASE || s.nSolidInstances[at(j)] <= 0) continue;
    for (int i = 0; i < s.nSolidInstances[at(j)]; ++i) {
      if (phase.na == 1) {
        std::printf("%s: %f g, composition %s\n", phase.label, s.solidComp[at(j)][at(i)] * phase.mw, phase.formula);
        continue;
      }
      std::vector<double> m(at(phase.na));
      double mass = 0.0;
      for (int k = 0; k < phase.na; ++k) {
        m[at(k)] = s.solidComp[at(j + 1 + k)][at(i)];
        mass += m[at(k)] * solids[j + 1 + k].mw;
      }
      const SolidPhaseOps& ops = phase.ops;
      std::vector<double> r(at(std::max(1, phase.nr)));
      char* formula = nullptr;
      if (ops.con != nullptr && ops.disp != nullptr) {
        ops.con(MASK_2, MASK_3, s.T, s.P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ops.disp(MASK_1, s.T, s.P, r.data(), &formula);
      }
      const char* text = formula != nullptr ? formula : "";
      while (*text == ' ') ++text;
      std::printf("%s: %f g, composition %s\n", phase.label, mass, text);
      std::free(formula);
      if (ops.test != nullptr &&
          !ops.test(MASK_6, s.T, s.P, phase.na, phase.nr, nullptr, nullptr, nullptr, m.data()))
        std::printf("Phase %s is infeasible\n", phase.label);
    }
  }
}

}  // namespace orv
