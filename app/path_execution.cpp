// The path driver: start point, steps, removal and assimilation between
// steps, the path history and the summary tables.
#include "app/path_execution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/menu.h"
#include "app/messages.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/fractionation.h"
#include "engine/phase_addition.h"
#include "engine/subsolidus_oxygen.h"
#include "engine/tp_corrections.h"
#include "io/summary_tables.h"

namespace orv {

namespace {

struct ConstraintSwitches {
  int enthalpy = 0, entropy = 0, volume = 0;
};

ConstraintSwitches switchesOf(const TovrinState& s) { return {s.isenthalpic, s.isentropic, s.isochoric}; }

void putSwitches(TovrinState& s, const ConstraintSwitches& c) {
  s.isenthalpic = c.enthalpy;
  s.isentropic = c.entropy;
  s.isochoric = c.volume;
}

void makeHistory() {
  if (states == nullptr) {
    states = new std::vector<TovrinState>();
    reAllocTovrinStatePointer(*states, 0, 1);
  }
  if (states->empty()) reAllocTovrinStatePointer(*states, 0, 1);
  if (oldState == nullptr) oldState = allocTovrinStatePointer();
}

// Copies the current state into the spare record and adds a new spare.
void appendToHistory() {
  copyStateInfo(&(*states)[static_cast<std::size_t>(ista)], tovrinState);
  ++ista;
  reAllocTovrinStatePointer(*states, ista, ista + 1);
}

void writeTables(int fromScratch) {
  if (tovrinState->outputMode >= OUTPUT_BOTH_0)
    putMultipleDataToFile("majors_tbl.txt", "traces_tbl.txt", states->data(), ista, fromScratch);
}

void makeRemovalRecords(TovrinState& s) {
  if ((s.fracSolids || s.fracFluids) && s.fracSolidComp.empty()) {
    s.fracSolidComp.assign(static_cast<std::size_t>(npc), std::vector<double>());
    s.nFracInstances.assign(static_cast<std::size_t>(npc), 0);
  }
  if (s.fracLiquids && s.fracLiquidComp.empty()) s.fracLiquidComp.assign(static_cast<std::size_t>(nlc), 0.0);
}

// The assimilant still has an increment to give.
bool assimilantPending(const TovrinState& s) {
  return s.assimilantOn && s.assimilatedMass < s.assimilantMass &&
         s.assimilantStepsDone < std::max(1, s.assimilantSteps);
}

void printReached(double p, double t, const EffectiveBounds& b, const char* prefix, bool inclusive) {
  const bool pHigh = inclusive ? p >= b.pUpper : p > b.pUpper;
  const bool pLow = inclusive ? p <= b.pLower : p < b.pLower;
  const bool tHigh = inclusive ? t >= b.tUpper : t > b.tUpper;
  const bool tLow = inclusive ? t <= b.tLower : t < b.tLower;
  if (pHigh) std::printf("%sMaximum Pressure reached\n", prefix);
  if (pLow) std::printf("%sMinimum Pressure reached\n", prefix);
  if (tHigh) std::printf("%sMaximum Temperature reached\n", prefix);
  if (tLow) std::printf("%sMinimum Temperature reached\n", prefix);
}

bool outside(double p, double t, const EffectiveBounds& b) {
  return p > b.pUpper || p < b.pLower || t > b.tUpper || t < b.tLower;
}

}  // namespace

int ostrel_1ph(int guess, int append, int steps, int finalFlag) {
  makeHistory();
  if (append == 0 && ista > 0) {
    const int keep = std::max(1, finalFlag);
    reAllocTovrinStatePointer(*states, ista + 1, keep);
    ista = keep - 1;
  }
  if (finalFlag < 0 || tovrinState == nullptr) return 0;

  TovrinState& s = *tovrinState;
  const ConstraintSwitches remembered = switchesOf(s);
  const int failureBudget = steps < 0 ? -steps : 0;
  const int stepLimit = steps > 0 ? steps : 0;

  // Before any success the last good state is the one the path starts from
  // (the problem itself, or where an earlier calculation left it, with the
  // settings given since), not a record left from another problem or path;
  // after the initial calculation of a new problem, that calculation's.
  const bool newProblem = !guessFlag;
  const std::unique_ptr<TovrinState> start(copyTovrinStateStructure(tovrinState, nullptr));
  auto restoreLastGood = [&]() { copyStateInfo(tovrinState, newProblem && guessFlag ? oldState : start.get()); };

  // The start, computed here or first by the single calculation, is one
  // calculation: each reason for no oxygen fugacity is said once in it.
  std::optional<OxygenFailuresSaidOnce> firstStep(std::in_place);
  // A constraint runs only with a reference to hold; the others are set below.
  putSwitches(s, {});
  if (guessFlag) {
    if (remembered.entropy && s.refEntropy != 0.0) {
      s.isentropic = 1;
      correctTforChangeInEntropy();
    } else if (remembered.enthalpy && s.refEnthalpy != 0.0) {
      s.isenthalpic = 1;
      correctTforChangeInEnthalpy();
    } else if (remembered.volume && s.refVolume != 0.0) {
      s.isochoric = 1;
      correctPforChangeInVolume();
    }
    if (s.assimilantOn) doBatchAssimilation();
  } else {
    // The start block is printed below, once, for the start the path records.
    (void)ostrel_0ph(guess, false);
  }
  makeRemovalRecords(*tovrinState);

  int stepCount = 0;
  int failures = 0;
  // A buffer a run of the path released below the solidus is the path's
  // own: each run starts on it again, so that the path is buffered wherever
  // a liquid lets it be.
  resumeTheReleasedBuffer(*tovrinState);
  if (ostrelFunc()) {
    stepCount = 1;
  } else {
    std::printf("Initial calculation failed (%s bars, %s C)!\n", figure(tovrinState->pStart).c_str(),
                figure(tovrinState->tStart).c_str());
    // Whatever the path did before the calculation (an assimilation
    // increment, a held function's correction) goes with it.
    restoreLastGood();
    if (failureBudget == 0) {
      putSwitches(*tovrinState, remembered);
      return 0;
    }
    std::printf("WARNING: Failed once but continuing anyway...\n");
    failures = 1;
  }

  TovrinState& t = *tovrinState;
  const double pathStartT = t.T;
  copyStateInfo(oldState, tovrinState);
  appendToHistory();
  if (finalFlag == 0) {
    writeTables(append == 0 ? 1 : 0);
    std::printf("Initial Orventalis calculation at: P %f (bars), T %f (C)\n", t.pStart, t.tStart);
    printPhases();
  }

  // Each reference takes the value of its own property.
  if (remembered.entropy && t.refEntropy == 0.0) {
    std::printf("Setting reference Entropy to current entropy = %g\n", t.systemProps.s);
    t.refEntropy = t.systemProps.s;
  } else if (remembered.enthalpy && t.refEnthalpy == 0.0) {
    std::printf("Setting reference Enthalpy to current enthalpy = %g\n", t.systemProps.h);
    t.refEnthalpy = t.systemProps.h;
  } else if (remembered.volume && t.refVolume == 0.0) {
    std::printf("Setting reference Volume to current volume = %g\n", t.systemProps.v);
    t.refVolume = t.systemProps.v;
  }
  putSwitches(t, remembered);
  printBoundsExceeded();
  firstStep.reset();

  const bool grid = ptpathFlag == 7;
  const bool pressureHeld = modeFlag == 2 || modeFlag == 5;
  for (int attempts = 0;; ++attempts) {
    const OxygenFailuresSaidOnce step;
    const EffectiveBounds b = effectiveBounds();
    if (outside(t.P, t.T, b) || (stepLimit > 0 && stepCount >= stepLimit)) break;
    if (attempts >= kMaxPathSteps) {
      std::printf("Path ended after %d steps.\n", attempts);
      break;
    }

    if (t.fracLiquids || t.fracFluids) extractMelt();
    if (t.fracSolids || t.fracFluids) fractionateSolids();

    const double T0 = t.T, P0 = t.P;
    const double dT = (modeFlag == 0 || modeFlag == 6) ? 0.0 : t.tInc;
    const bool nextTInside = T0 + dT >= b.tLower && T0 + dT <= b.tUpper;
    if (grid && !nextTInside) {
      t.P = pressureHeld ? P0 : P0 + t.pInc;
    } else if (!grid) {
      t.P = pressureHeld ? P0 : P0 + t.pInc;
    }
    if (std::fabs(t.P) < 1.0) t.P = 1.0;
    if (grid) {
      t.T = nextTInside ? T0 + dT : pathStartT;
    } else if (modeFlag == 2 || modeFlag == 4 || modeFlag == 5 || ptpathFlag == 3) {
      t.T = T0 + dT;
    }

    if (outside(t.P, t.T, b)) {
      printReached(t.P, t.T, b, "", false);
      t.T = T0;
      t.P = P0;
      break;
    }
    // Without a step limit, a step that moves neither T nor P (nor adds
    // assimilant) would repeat the same point for ever; a grid whose pressure
    // is held would sweep the same row for ever.
    const bool stands = t.T == T0 && t.P == P0 && !assimilantPending(t);
    const bool gridStands = grid && !nextTInside && t.P == P0;
    if (stepLimit == 0 && (stands || gridStands)) {
      std::printf("Path cannot move: no temperature or pressure change per step.\n");
      break;
    }

    copyStateInfo(oldState, tovrinState);
    resumeTheReleasedBuffer(t);
    if (t.assimilantOn) doBatchAssimilation();
    if (remembered.entropy) correctTforChangeInEntropy();
    else if (remembered.enthalpy) correctTforChangeInEnthalpy();
    else if (remembered.volume) correctPforChangeInVolume();

    if (ostrelFunc()) {
      ++stepCount;
      failures = 0;
      appendToHistory();
      if (finalFlag == 0) {
        writeTables(0);
        std::printf("Orventalis at: P %f (bars), T %.2f (C)\n", t.P, t.tStart);
        printPhases();
      }
      continue;
    }

    std::printf("Failure in tovrin (%s bars, %s K)\n", figure(t.P).c_str(), figure(t.T).c_str());
    // The step's assimilation and corrections go with it, whether the path
    // ends here or goes on.
    copyStateInfo(tovrinState, oldState);
    if (failures == failureBudget) return 0;
    std::printf("WARNING: Failed %s but continuing anyway...\n", failures == 0 ? "once" : "again");
    printReached(t.P, t.T, effectiveBounds(), "WARNING: ", true);
    ++failures;
    if (append != 0) {
      appendToHistory();
      if (finalFlag == 0) writeTables(0);
    }
  }
  return ista;
}

}  // namespace orv
