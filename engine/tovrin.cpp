#include "engine/tovrin.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/numerical.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/absolute_curvature.h"
#include "engine/bulk_update.h"
#include "engine/constraints.h"
#include "engine/engine_state.h"
#include "engine/line_search.h"
#include "engine/liquid_basins.h"
#include "engine/mass_balance.h"
#include "engine/phase_addition.h"
#include "engine/property_totals.h"
#include "engine/quadratic_model.h"
#include "engine/reduced_problem.h"
#include "engine/removed_material.h"
#include "engine/run_snapshot.h"
#include "engine/saturation_screen.h"
#include "engine/saturation_state.h"
#include "engine/subsolidus_oxygen.h"
#include "engine/tangent_plane_search.h"
#include "engine/tp_corrections.h"
#include "engine/unmixing_tests.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

int quad_tol_modifier = 1;
void (*additionalOutput)(char*) = nullptr;
char* addOutputFileName = nullptr;
int (*putOutputDataToFileHook)(void*) = nullptr;

const char* tovrin_ver() { return "tovrin 1.0"; }

namespace {

constexpr double kConvergeTol = 1.8189894035458565e-12;  // 2^-39
constexpr int kMaxIter = 101;
// A minimisation whose steps, each shorter than this share of the amounts,
// have left the potential unchanged this many times in a row is at its
// minimum (the last resort before it fails).
constexpr int kFlatSteps = 10;
constexpr double kFlatStep = 1e-5;
// A search whose least lies within this share of a long step (kFlatStep of
// the amounts or more), the potential unchanged to its rounding, could not
// move along it: the Newton step neither descends nor climbs measurably
// (beside a small liquid of the phosphate corner on a buffer, the potential a
// parabola along it whose least is the point itself), and the next step is
// the same.
constexpr double kStalledStep = 1e-4;
// A held enthalpy, entropy or volume met to this share of itself is met.
constexpr double kHeldTolerance = 1e-6;
// Relative resolution of the system potential: differences below it are rounding.
constexpr double kPotentialRounding = 1000.0 * DBL_EPSILON;

// What a run carries from one call of tovrin to the next, one record per
// concern. The calculation is process-global, so each record has one
// instance; what a field keeps beyond a run is said next to it.

// The held function a search over equilibria at fixed temperature (an
// enthalpy or entropy held) or pressure (a volume held) has set aside.
enum class HeldAside { none, enthalpy, entropy, volume };

// Of that search: the nearest temperatures or pressures whose equilibria
// hold more of the function than is held (above) and less (below), with
// what they miss it by, and which of them the last equilibrium moved (1
// above, -1 below).
struct HeldBracket {
  double aboveX = NAN, aboveMiss = 0.0, belowX = NAN, belowMiss = 0.0;
  int lastSide = 0;
  double nearestX = NAN, nearestMiss = 0.0;  // the equilibrium nearest the value held
};

// Where the run stands.
struct StepMachine {
  int curStep = 0;   // the stage the next call performs; 0 starts a run
  // The staged sequence of a buffered run with a held function (4 to 12; 0:
  // none), and the buffer it sets aside meanwhile. A run that fails puts the
  // system back as it found it, switches included: its sequence ends with it.
  int curStage = 0;
  int fo2PathOld = FO2_NONE;
  int hasSupersaturation = 0;  // the last saturation or unmixing check found something
  int seededAtOdds = 0;        // rounds of members seeded off the edge of their solid
  double misfitSeeded = INFINITY;  // J: the misfit to the liquid at the last of them
  int reseeds = 0;             // members brought back at convergence in this run
  int belowThePlane = 0;       // compositions the test of stability added in this run
  bool realigned = false;      // members the bulk lacks removed after a failed minimisation
  int componentsLeft = 0;      // liquid components that left the liquid at its edge
  bool solidAdded = false;     // the minimisation under way follows a solid's addition
  // The bulk composition the run started from: within a run material only
  // leaves it, recorded as removed (at the drop of a phase the others
  // refuse), and only oxygen comes in, from a buffer.
  std::vector<double> rock;
  // Below the solidus, the buffer set aside for one minimisation at the
  // solids' own oxygen (FO2_NONE: none), and how often that was done this run.
  int bufferAside = FO2_NONE;
  int asides = 0;
  // Whether the buffer the attempt released below the solidus was offered
  // again to the solids of a converged state (once an attempt), and the
  // solids at odds among themselves beside a buffered liquid it took into
  // the liquid.
  bool bufferOfferedAgain = false;
  int solidsAtOddsDropped = 0;
  TovrinState* beforeTheOffer = nullptr;  // the state before it (storage kept for the process)
  // With an enthalpy, entropy or volume held, the function held set aside
  // while minimisations at fixed T or P search the one whose equilibrium
  // takes it up; how many were made this run, and the last T or P and value
  // they reached.
  HeldAside aside = HeldAside::none;
  int heldSearches = 0, heldAsides = 0;  // the searches, and the minimisations of the last
  bool heldSecant = false;
  HeldBracket bracket;
  double lastX = 0.0, lastF = 0.0;
  // The temperature (K) and pressure the run started from: where a run
  // holding H, S or V on a buffer values the oxygen of the states it compares.
  double startT = 0.0, startP = 0.0;
  int tracesDropped = 0;  // rounds of traces of solids far above the liquid's potentials taken into it
} machine;

// Puts the held function back where minimisations at fixed T or P have it
// set aside.
void restoreTheHeldFunction() {
  // A run abandoned between systems has none to put it back on.
  if (machine.aside == HeldAside::none || tovrinState == nullptr) {
    machine.aside = HeldAside::none;
    return;
  }
  TovrinState& st = *tovrinState;
  if (machine.aside == HeldAside::enthalpy) st.isenthalpic = 1;
  if (machine.aside == HeldAside::entropy) st.isentropic = 1;
  if (machine.aside == HeldAside::volume) st.isochoric = 1;
  machine.aside = HeldAside::none;
}

// Members brought back at convergence in one run: one that vanishes again
// stays out.
constexpr int kReseeds = 2;
// Compositions below the plane the test of stability adds in one run: an
// assemblage that still has one after these is no equilibrium the engine
// can reach.
constexpr int kBelowThePlaneAdded = 8;

// Progress of the quadratic minimisation.
struct QuadraticIteration {
  int iterQuad = 0;
  double rNorm = 0.0, sNorm = 0.0;  // the last step and the point it leads to
  // The best acceptable iterate so far, held in bestState.
  double bestrNorm = 1.0;
  int bestIter = 0;
  int acceptable = 0;
  // The potential after each line search, for the stall test; the average of
  // the last five is kept from run to run.
  double pTotalHistory[kMaxIter] = {};
  double pTotalAveLast = 0.0;
  // Set for the rest of a run whose minimisation failed (at once where an
  // amount is at the rounding of its phase): a rank-deficient reduced
  // problem is then solved again under a diagonal scaling.
  bool diagonalScaling = false;
  int blockedSteps = 0;  // line searches in a row that could not move
  bool rankDeficient = false;  // the last step was solved at a lower rank
  bool liquidLeaving = false;  // the step before it emptied a small liquid as a whole
  int emptyingSteps = 0;       // steps in a row that empty a small liquid as a whole
  // Short steps in a row along which the potential stayed within its
  // rounding, and the potential after the last line search.
  int flatSteps = 0;
  double lastPotential = NAN;
  bool stalled = false;  // the last line search could not move along a long step
} quad;


void resetIterations() {
  quad.iterQuad = 0;
  quad.blockedSteps = 0;
  quad.emptyingSteps = 0;
  quad.bestrNorm = 1.0;
  quad.acceptable = 0;
  quad.flatSteps = 0;
  quad.lastPotential = NAN;
  quad.stalled = false;
}

// Every end of a run, abandon included. A success keeps what the run did;
// any other end puts the system and the record of removed material back as
// the run found them, and nothing of the run carries on to the next: not a
// staged sequence, not a buffer set aside.
void closeTheRun(bool succeeded) {
  const RunEnd end = closeRunSnapshot(succeeded);
  if (succeeded) return;
  machine.curStage = 0;
  machine.bufferAside = FO2_NONE;
  restoreTheHeldFunction();
  if (end.removalsUndone)
    std::printf("...The material this run removed is back in the system, which is as the run found it.\n");
}

// The one end of a run: the status stands, the run is closed (a failure
// puts the system back as the run found it) and the next call starts a new
// run.
int endRun(int status) {
  zarvoStatus = status;
  machine.curStep = 0;
  closeTheRun(status == STATUS_RUN_OK);
  return 1;
}

// Ends a run before its first step.
int refuseRun() {
  machine.curStage = 0;
  machine.hasSupersaturation = 0;
  resetIterations();
  return endRun(STATUS_REFUSED);
}

double heldOxygen() {
  TovrinState& st = *tovrinState;
  double n = 0.0;
  if (st.liquidMass != 0.0)
    for (int l = 0; l < st.nLiquids; ++l)
      for (int j = 0; j < nlc; ++j) n += oxygen.o2PerLiquid[static_cast<std::size_t>(j)] * st.liquidComp[l][j];
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      if (solids[k].na == 1)
        n += oxygen.o2PerSolid[static_cast<std::size_t>(k)] * st.solidComp[k][s];
      else
        for (int e = 0; e < solids[k].na; ++e) n += oxygen.o2PerSolid[static_cast<std::size_t>(k + 1 + e)] * st.solidComp[k + 1 + e][s];
    }
  }
  return n;
}

// The potential by which a run compares the states it converged to (its
// own and its trials'): the system potential of its constraint mode, G at
// fixed T and P, -S where the enthalpy is held, H where the entropy is,
// G - P V where the volume is; under a buffer less mu(O2) n(O2).
//
// Holding H, S or V on a buffer, the states a run compares lie at the
// temperatures or pressures each reached, where the buffer's mu(O2) differs
// by kilojoules per mole of O2 (12 kJ over 120 C on FMQ): valued at each
// state's own conditions, that term outweighs any difference of entropy or
// enthalpy, and a state at the higher temperature wins whatever it is (an
// andesite held to the enthalpy of its equilibrium at 1100 C, on FMQ,
// ended at 1224 C nearly all solid, 3 kJ above the melt there). The oxygen
// is valued at one reservoir for the run, the buffer at the temperature
// (or, with V held, the pressure) the run started from; and since the
// buffer's minimisation at the conditions found moves H, S or V off the
// value held (the oxygen it brings), each state is valued as H - T S at
// that temperature (G + (p - P) V at that pressure) too, which orders
// states of one H by their entropy, of one S by their enthalpy and of one
// V by G - P V.
double convergedPotential() {
  const TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const ThermoData& z = st.systemProps;
  if (st.fo2Path != FO2_NONE && (md.hHeld || md.sHeld || md.vHeld)) {
    const double t = md.vHeld ? st.T : machine.startT, p = md.vHeld ? machine.startP : st.P;
    ThermoData o2;
    gibbs("o2", &oxygen.reference, nullptr, nullptr, &o2, t, p);
    const double muO2 = o2.g + kGasConstant * t * kLn10 * getlog10fo2(st.fo2Path, t, p);
    if (md.vHeld) return z.g + (p - st.P) * z.v - muO2 * heldOxygen();
    const double phi = z.h - t * z.s - muO2 * heldOxygen();
    return md.hHeld ? phi / t : phi;
  }
  double phi = md.hHeld ? -z.s : md.sHeld ? z.h : md.vHeld ? z.g - st.P * z.v : z.g;
  if (st.fo2Path != FO2_NONE) {
    const double muO2 = oxygen.current.g + kGasConstant * st.T * kLn10 * st.log10fO2;
    phi -= muO2 * heldOxygen();
  }
  return phi;
}

void applyBuffer(bool liquidPresent) {
  TovrinState& st = *tovrinState;
  if (st.fo2Path == FO2_NONE) return;
  st.log10fO2 = getlog10fo2(st.fo2Path, st.T, st.P);
  if (liquidPresent) {
    reoxidiseLiquids();
    if (st.oxygenMoles == 0.0) st.oxygenMoles = heldOxygen();
  } else {
    if (st.oxygenMoles == 0.0) {
      double atoms = 0.0;
      for (int o = 0; o < nc; ++o) atoms += st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].elmStoich[8];
      st.oxygenMoles = 0.5 * atoms;
    }
    imposeBufferBelowSolidus(bufferReleaseMessage(BufferReleasedAt::start));
  }
  updateBulkADB();
}

void stagedEntry() {
  TovrinState& st = *tovrinState;
  if (machine.curStage != 0 || st.fo2Path == FO2_NONE) return;
  const ConstraintMode md = constraintMode(st);
  if (md.hHeld) {
    machine.curStage = 4;
    st.isenthalpic = 0;
  } else if (md.sHeld) {
    machine.curStage = 7;
    st.isentropic = 0;
  } else if (md.vHeld) {
    machine.curStage = 10;
    st.isochoric = 0;
  }
}

// Called when a minimisation converged (curStep 11) inside a staged sequence.
void stagedTransition() {
  if (machine.curStage == 0) return;
  TovrinState& st = *tovrinState;
  int* sw = machine.curStage <= 6 ? &st.isenthalpic : machine.curStage <= 9 ? &st.isentropic : &st.isochoric;
  const int phase = (machine.curStage - 4) % 3;  // 0: leave the buffer, 1: buffered, 2: done
  if (phase == 0) {
    machine.fo2PathOld = st.fo2Path;
    st.fo2Path = FO2_NONE;
    *sw = 1;
  } else if (phase == 1) {
    st.fo2Path = machine.fo2PathOld;
    *sw = 0;
  } else {
    st.fo2Path = machine.fo2PathOld;
    *sw = 1;
    machine.curStage = 0;
    return;
  }
  machine.curStage += 1;
  machine.curStep = 4;
  quad.iterQuad = 0;
  if (machine.curStage == 6 || machine.curStage == 9 || machine.curStage == 12) {
    st.log10fO2 = getlog10fo2(st.fo2Path, st.T, st.P);
    gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, st.T, st.P);
    // The buffer comes back on the phases too: the minimisation that follows
    // can start converged (its projected gradient nothing), and would leave
    // the liquid at the oxygen the unbuffered step gave it.
    keepTheBuffer(st.liquidMass != 0.0, BufferReleasedAt::finalTests);
  }
}

// The conditions the engine computes at: those it holds a free temperature or
// pressure to, from 1 bar (what a path step below it becomes).
bool conditionsSupported(const TovrinState& st) {
  return st.T >= kTFreeMin && st.T <= kTFreeMax && st.P >= 1.0 && st.P <= kPFreeMax;
}

// Guards the run against a state it cannot compute.
bool stateComputable() {
  TovrinState& st = *tovrinState;
  if (!std::isfinite(st.T) || !(st.T > 0.0) || !std::isfinite(st.P) || st.P < 0.0) return false;
  if (static_cast<int>(st.bulkComp.size()) < nc) return false;
  double total = 0.0;
  for (int o = 0; o < nc; ++o) {
    const double b = st.bulkComp[static_cast<std::size_t>(o)];
    if (!std::isfinite(b) || b < 0.0) return false;
    total += b;
  }
  return total > 0.0;
}

void stage8() {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const bool liquidPresent = st.liquidMass != 0.0;
  for (int i = 0; i < problem.conRows; ++i) problem.bMatrix[i][0] = problem.yVector[static_cast<std::size_t>(i)];
  for (int i = problem.conRows - 1; i >= 0; --i)
    householderRowCol(2, i, i + 1, problem.conCols - 1, problem.cMatrix.ptrs(), i, &problem.hVector[static_cast<std::size_t>(i)], problem.bMatrix.ptrs(), 0, 0);
  double r2 = 0.0, s2 = 0.0;
  int d = 0;
  auto take = [&](double c, double* step) {
    const double b = problem.bMatrix[d][0];
    if (md.open) {
      *step = b;
      s2 += (b + c) * (b + c);
      r2 += b * b;
    } else {
      *step = b - c;
      s2 += b * b;
      r2 += (b - c) * (b - c);
    }
    ++d;
    return md.open ? b + c : b;
  };
  if (liquidPresent) {
    for (int l = 0; l < st.nLiquids; ++l) {
      for (int j = 0; j < nlc; ++j) {
        const double c = st.liquidComp[l][j];
        if (c != 0.0)
          take(c, &st.liquidStep[l][j]);
        else
          st.liquidStep[l][j] = 0.0;
      }
      if (md.open && constraints && l < static_cast<int>(constraints->liquidDelta.size()))
        std::fill(constraints->liquidDelta[l].begin(), constraints->liquidDelta[l].end(), 0.0);
    }
  }
  for (int i = 0; i < npc; ++i) {
    if (solids[i].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(i)] <= 0) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(i)]; ++s) {
      st.solidStep[i][s] = 0.0;
      if (solids[i].na == 1) {
        if (s == 0) take(st.solidComp[i][s], &st.solidStep[i][s]);
        continue;
      }
      double sum = 0.0;
      for (int e = 0; e < solids[i].na; ++e) {
        const double c = st.solidComp[i + 1 + e][s];
        if (c != 0.0)
          sum += take(c, &st.solidStep[i + 1 + e][s]);
        else
          st.solidStep[i + 1 + e][s] = 0.0;
      }
      st.solidStep[i][s] = sum - st.solidComp[i][s];
    }
  }
  if (md.tFree) {
    const double b = problem.bMatrix[d][0];
    st.tStep = b;
    if (constraints) constraints->tNew = 0.0;
    r2 += (b / 1000.0) * (b / 1000.0);
    s2 += ((st.T + b) / 1000.0) * ((st.T + b) / 1000.0);
  } else if (md.pFree) {
    const double b = problem.bMatrix[d][0];
    st.pStep = b;
    if (constraints) constraints->pNew = 0.0;
    r2 += (b / 1000.0) * (b / 1000.0);
    s2 += ((st.P + b) / 1000.0) * ((st.P + b) / 1000.0);
  }
  quad.rNorm = std::sqrt(r2);
  quad.sNorm = std::sqrt(s2);
}

// Moves the state by lambda along the step (stage 9, after the line search).
void move(double lambda, bool liquidPresent) {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  if (liquidPresent) {
    st.liquidMass = 0.0;
    for (int l = 0; l < st.nLiquids; ++l) {
      for (int j = 0; j < nlc; ++j) {
        st.liquidComp[l][j] += lambda * st.liquidStep[l][j];
        if (md.oxygen && constraints && l < static_cast<int>(constraints->liquidDelta.size()))
          st.liquidComp[l][j] += constraints->liquidDelta[l][j];
      }
      st.liquidMass += liquidGrams(st.liquidComp[l].data());
    }
  }
  for (int i = 0; i < npc; ++i) {
    if (solids[i].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(i)] <= 0) continue;
    const int last = solids[i].na == 1 ? i : i + solids[i].na;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(i)]; ++s)
      for (int row = i; row <= last; ++row) {
        st.solidComp[row][s] += lambda * st.solidStep[row][s];
        if (md.oxygen && !liquidPresent && constraints && row < static_cast<int>(constraints->solidDelta.size()) &&
            s < static_cast<int>(constraints->solidDelta[row].size()))
          st.solidComp[row][s] += constraints->solidDelta[row][s];
      }
  }
  if (md.oxygen) {
    std::vector<double> ox(static_cast<std::size_t>(nc), 0.0), one(static_cast<std::size_t>(nc));
    if (liquidPresent)
      for (int l = 0; l < st.nLiquids; ++l) {
        liquidOxides(st.liquidComp[l].data(), one.data());
        for (int o = 0; o < nc; ++o) ox[static_cast<std::size_t>(o)] += one[static_cast<std::size_t>(o)];
      }
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
      for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s)
        for (int e = 0; e < solids[k].na; ++e) {
          const int row = solids[k].na == 1 ? k : k + 1 + e;
          for (int o = 0; o < nc; ++o) ox[static_cast<std::size_t>(o)] += st.solidComp[row][s] * solids[row].oxStoich[static_cast<std::size_t>(o)];
        }
    }
    takeTheBufferedOxygen(st, ox);
  }
  if (constraints && (md.tFree || md.vHeld)) {
    if (md.tFree)
      st.T = constraints->tNew;
    else
      st.P = constraints->pNew;
    if (md.oxygen) st.log10fO2 = constraints->log10fO2New;
  }
  if (md.hHeld || md.sHeld || md.vHeld) refreshStandardStates();
}

// Whether a liquid component or an end member has shrunk to the rounding of
// its phase (below 1e-12 of it, a fraction the phase total cannot resolve).
bool hasRoundingLevelAmount(const TovrinState& st, bool liquidPresent) {
  constexpr double kRoundingFraction = 1e-12;
  if (liquidPresent)
    for (int l = 0; l < st.nLiquids; ++l) {
      double total = 0.0;
      for (int j = 0; j < nlc; ++j) total += std::fabs(st.liquidComp[l][j]);
      for (int j = 0; j < nlc; ++j)
        if (st.liquidComp[l][j] != 0.0 && std::fabs(st.liquidComp[l][j]) < kRoundingFraction * total) return true;
    }
  for (int i = 0; i < npc; ++i) {
    if (solids[i].type != ROW_PHASE || solids[i].na == 1) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(i)]; ++s)
      for (int e = 0; e < solids[i].na; ++e) {
        const double m = st.solidComp[i + 1 + e][s];
        if (m != 0.0 && std::fabs(m) < kRoundingFraction * std::fabs(st.solidComp[i][s])) return true;
      }
  }
  return false;
}

// A step the search can follow only by a vanishing length is blocked by a
// solution at the edge of its compositions (a clinopyroxene whose ferric site
// has emptied), which the full step carries outside them: the minimisation
// then stalls. After a few such steps in a row a small phase of that kind
// leaves the assemblage, its material going to the liquid (or, when no solid
// blocks, a trace component that the step empties leaves the liquid); the
// saturation test brings it back, at a composition of its own, if it belongs
// to the equilibrium. A trace just added takes blocked steps too until it has
// grown, hence the few in a row.
constexpr double kBlockedStep = 1e-8;
constexpr int kBlockedSteps = 3;      // in a row
constexpr double kSmallPhase = 0.01;  // of the system's grams
constexpr double kTraceComponent = 1e-6;  // of the liquid's moles
constexpr int kEmptyingSteps = 3;         // in a row
// J: solids whose G the fitted potentials miss by more are not at
// equilibrium with one another (at one, the misfit is rounding, 1e-4 J).
constexpr double kSolidsAtOdds = 10.0;
// Rounds of members seeded off the edge of their solid in one run.
constexpr int kSeedsAtOdds = 4;
// Minimisations at the solids' own oxygen in one run: solids still at odds
// on the buffer after these end the run without success.
constexpr int kBufferAsides = 12;
// J: on a buffer, phases further than this off the potentials of the
// assemblage are not at equilibrium with one another (twice the most an
// equilibrium of the sweeps lies off them).
constexpr double kBufferedAtOdds = 1e4;
// Solids at odds among themselves beside a liquid on a buffer taken into the
// liquid in one attempt.
constexpr int kSolidsAtOddsDropped = 2;
// Rounds of traces of solids taken into the liquid in one run.
constexpr int kTracesDropped = 2;
// Minimisations at fixed T or P in one search for the temperature with the
// enthalpy or entropy held or the pressure with the volume held, and
// searches in one run (one after each change of the assemblage that leaves
// the phases at odds): a search that has not found it after these ends the
// run without success (found within eleven in the held runs looked at, one
// that turned back among them), and phases at odds after the last search
// end it at the test of stability.
constexpr int kHeldAsides = 16;
constexpr int kHeldSearches = 4;
// The search ends where the function is the one held to this share of it,
// well within kHeldTolerance: the pressure then within hundredths of a bar.
constexpr double kHeldFound = 1e-9;

// The liquid that the step last taken, in full, empties as a whole (every
// component it holds crosses zero) while it is a small share of the system:
// the minimisation is taking it out. -1 when there is none; the smallest of
// several.
int liquidTheStepEmpties() {
  const TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0 || quad.iterQuad < 2) return -1;
  double total = 0.0;
  for (int o = 0; o < nc; ++o) total += st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  int emptied = -1;
  double smallest = kSmallPhase * total;
  for (int l = 0; l < st.nLiquids; ++l) {
    const double grams = liquidGrams(st.liquidComp[l].data());
    if (!(grams < smallest)) continue;
    bool any = false, all = true;
    for (int j = 0; j < nlc && all; ++j) {
      const double a = st.liquidComp[l][static_cast<std::size_t>(j)];
      if (a == 0.0) continue;
      all = (a + st.liquidStep[l][static_cast<std::size_t>(j)]) / a < 0.0;
      any = true;
    }
    if (!any || !all) continue;
    emptied = l;
    smallest = grams;
  }
  return emptied;
}
bool stepEmptiesTheLiquid() { return tovrinState->nLiquids == 1 && liquidTheStepEmpties() == 0; }

// What dropABlockingPhase took out.
enum class Dropped { nothing, solid, liquidComponent };

Dropped dropABlockingPhase() {
  TovrinState& st = *tovrinState;
  double total = 0.0;
  for (int o = 0; o < nc; ++o) total += st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  int blocker = -1, instance = 0;
  double smallest = kSmallPhase * total;
  std::vector<double> m;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || solids[k].na < 2) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      double grams = 0.0;
      for (int e = 0; e < solids[k].na; ++e) grams += st.solidComp[k + 1 + e][s] * solids[k + 1 + e].mw;
      if (!(grams < smallest)) continue;
      // Refused at the full step.
      m.assign(static_cast<std::size_t>(solids[k].na), 0.0);
      for (int e = 0; e < solids[k].na; ++e)
        m[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][s] + st.solidStep[k + 1 + e][s];
      const bool edge = !solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data());
      if (!edge) continue;
      smallest = grams;
      blocker = k;
      instance = s;
    }
  }
  if (blocker < 0) {
    // The liquid's own edge: a component that the step empties at once. A
    // trace of it leaves the liquid, to the solids.
    std::vector<double>& liq = st.liquidComp[0];
    double n = 0.0;
    for (double v : liq) n += v;
    for (int j = 0; j < nlc; ++j) {
      const double a = liq[static_cast<std::size_t>(j)];
      if (!(a > 0.0) || !(a < kTraceComponent * n) || !(a + st.liquidStep[0][j] < 0.0)) continue;
      std::vector<double> w(static_cast<std::size_t>(nc));
      for (int o = 0; o < nc; ++o) w[static_cast<std::size_t>(o)] = -a * liquid[j].oxStoich[static_cast<std::size_t>(o)];
      if (!addOrDropLiquid(w.data())) continue;
      liq[static_cast<std::size_t>(j)] = 0.0;
      std::printf("...The liquid's %s blocks the minimisation at the edge of its compositions: it leaves the liquid.\n",
                  liquid[j].label);
      return Dropped::liquidComponent;
    }
    return Dropped::nothing;
  }
  std::printf("...The solid phase %s blocks the minimisation at the edge of its compositions: it leaves the assemblage.\n",
              solids[blocker].label);
  st.solidComp[blocker][instance] = 0.0;  // stage 10 hands its end members to the liquid
  return Dropped::solid;
}

// An enthalpy or entropy held that the system cannot take pins T at the end
// of the range computed (a volume, P): the held function's row then admits
// no step, so that the search stalls for good, or the minimisation settles
// at that end with the held value missed. Says so when that is the case.
constexpr int kHeldOutOfReach = -2;  // what stage9 returns then
constexpr int kHeldSetAside = -4;  // or where the function held is set aside for a search
// Liquid components that leave the liquid at its edge in one attempt.
constexpr int kComponentsLeft = 8;
constexpr int kEdgeWithoutEnd = -3;  // what stage9 returns when they are spent
// Sets the function held aside for minimisations at fixed T (an enthalpy
// or entropy held) or P (a volume held), each a full equilibrium, over
// which the one whose equilibrium takes it up is searched; false once the
// run has made its searches.
bool setTheHeldFunctionAside() {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  // Within a buffered run's staged sequence the function is held in some
  // of its minimisations only.
  const int stage = machine.curStage;
  const HeldAside kind = md.hHeld || (stage >= 4 && stage <= 6)    ? HeldAside::enthalpy
                         : md.sHeld || (stage >= 7 && stage <= 9)  ? HeldAside::entropy
                         : md.vHeld || (stage >= 10 && stage <= 12) ? HeldAside::volume
                                                                    : HeldAside::none;
  if (kind == HeldAside::none || machine.heldSearches >= kHeldSearches) return false;
  ++machine.heldSearches;
  machine.heldAsides = 1;
  machine.aside = kind;
  machine.heldSecant = false;
  machine.bracket = {};
  (kind == HeldAside::enthalpy ? st.isenthalpic : kind == HeldAside::entropy ? st.isentropic : st.isochoric) = 0;
  return true;
}

// What the search sets aside, in words: the function, the variable
// searched, and its unit.
struct HeldWords {
  const char *function, *variable, *unit;
};
HeldWords heldWords() {
  switch (machine.aside) {
    case HeldAside::enthalpy: return {"enthalpy", "temperature", "K"};
    case HeldAside::entropy: return {"entropy", "temperature", "K"};
    default: return {"volume", "pressure", "bars"};
  }
}

void freshRescuesOfAnEquilibrium();

// The next equilibrium of the search, at temperature or pressure x: from
// the system as the run found it where nothing was removed since, as a
// plain run at x starts, and not from the last equilibrium, whose warm start
// at a temperature near it can end in a state above the one a run from the
// start reaches, with the basins its choice tried (a wet basalt held to an
// entropy, 139 J above); else from the last. Under a buffer each
// equilibrium is one on the buffer.
void startTheEquilibriumAt(double x) {
  TovrinState& st = *tovrinState;
  // Within a trial of a basin of the liquid, each equilibrium is the
  // trial's, from its last.
  if (aBasinTrialIsUnderWay()) {
    (machine.aside == HeldAside::volume ? st.P : st.T) = x;
    refreshStandardStates();
    applyBuffer(st.liquidMass != 0.0);
    resetIterations();
    machine.curStep = 4;
    return;
  }
  if (const TovrinState* start = theSystemAsTheRunFoundIt()) {
    copyTovrinStateStructure(start, tovrinState);
    (machine.aside == HeldAside::enthalpy ? st.isenthalpic : machine.aside == HeldAside::entropy ? st.isentropic : st.isochoric) = 0;
  }
  (machine.aside == HeldAside::volume ? st.P : st.T) = x;
  // An equilibrium of its own: its rescues, its estimates and its choice
  // among the liquid's basins made afresh, as a run's.
  freshRescuesOfAnEquilibrium();
  forgetSaturationEstimates();
  forgetTheLiquidBasins();
  st.liquidsBeyondTheLimit.clear();
  st.ownBasinTrial = -1;
  st.stabilityMisfit = 0.0;
  machine.curStep = 1;
}

// One step of the search for the temperature or pressure whose equilibrium
// takes up the function held, at the equilibrium at fixed T or P just
// converged: found, with the function held again, where its value is the
// one held; out of reach at an end of the range computed that the value
// held lies beyond; else the next T or P for the next minimisation. An
// equilibrium's enthalpy and entropy rise with the temperature, its volume
// falls as the pressure rises, but a phase that comes in (a garnet) bends it
// sharply: a secant through the last two equilibria overshoots to and fro
// (a basaltic mixture, closed at 980 C, between 1.8 and 19 kbar for all its
// equilibria), so once two equilibria lie on either side of the value held
// the next lies between the nearest two (false position, the end kept twice
// in a row weighed half, which converges where a bend holds one end still);
// before that, by the secant through the last two (the first by the
// phases' heat capacity or compressibility as they are). The volume of the
// equilibria need not fall steadily with the pressure in the model (a
// hydrous liquid's grows with it at 15 to 20 kbar, beyond its calibration,
// while the solids its equilibrium holds change): where a move takes the
// value further from the one held, the search turns back.
enum class HeldSearch { found, next, outOfReach };
HeldSearch heldSearchStep() {
  TovrinState& st = *tovrinState;
  const bool byT = machine.aside != HeldAside::volume;
  const SystemSumPair pair = machine.aside == HeldAside::enthalpy  ? SUM_ENTHALPY_CP
                             : machine.aside == HeldAside::entropy ? SUM_ENTROPY_CP
                                                                    : SUM_VOLUME_DVDP;
  const double ref = machine.aside == HeldAside::enthalpy  ? st.refEnthalpy
                     : machine.aside == HeldAside::entropy ? st.refEntropy
                                                           : st.refVolume;
  double slope = 0.0;
  const double f = systemSum(pair, st.liquidComp, st.liquidMass != 0.0 ? st.nLiquids : 0, st.solidComp,
                             st.nSolidInstances, st.T, st.P, &slope);
  if (machine.aside == HeldAside::entropy) slope /= st.T;  // dS/dT = Cp / T
  const double miss = f - ref;
  if (std::fabs(miss) <= kHeldFound * std::fabs(ref)) {
    restoreTheHeldFunction();
    return HeldSearch::found;
  }
  double& x = byT ? st.T : st.P;
  const double least = byT ? kTFreeMin : kPFreeMin, most = byT ? kTFreeMax : kPFreeMax;
  // At an end of the range with the value held beyond it: the function
  // rises with T and falls with P.
  const double rising = byT ? 1.0 : -1.0;
  if ((x <= least && miss * rising > 0.0) || (x >= most && miss * rising < 0.0)) return HeldSearch::outOfReach;
  HeldBracket& b = machine.bracket;
  const int side = miss > 0.0 ? 1 : -1;
  const bool bracketed = std::isfinite(b.aboveX) && std::isfinite(b.belowX);
  double& endX = side > 0 ? b.aboveX : b.belowX;
  double& endMiss = side > 0 ? b.aboveMiss : b.belowMiss;
  // Before the value held is bracketed, each side keeps its equilibrium
  // nearest it (a step that overshot to 1 bar is no end of the bracket).
  if (bracketed || !std::isfinite(endX) || std::fabs(miss) < std::fabs(endMiss)) {
    if (bracketed && side == b.lastSide) (side > 0 ? b.belowMiss : b.aboveMiss) *= 0.5;
    endX = x;
    endMiss = miss;
    b.lastSide = side;
  }
  double next = NAN;
  if (std::isfinite(b.aboveX) && std::isfinite(b.belowX)) {
    next = (b.aboveX * b.belowMiss - b.belowX * b.aboveMiss) / (b.belowMiss - b.aboveMiss);
  } else {
    if (machine.heldSecant && x != machine.lastX && f != machine.lastF) slope = (f - machine.lastF) / (x - machine.lastX);
    double from = x;
    next = from - miss / slope;
    // A move that took the value further from the one held is undone: the
    // next lies the other way from the nearest, twice as far.
    if (std::isfinite(b.nearestX) && std::fabs(miss) > std::fabs(b.nearestMiss)) {
      from = b.nearestX;
      next = from - 2.0 * (x - from);
    }
    // An extrapolation moves T by 200 K at most, and halves P or doubles it
    // at most (by 200 bar near 1 bar): a compressibility near zero (a
    // hydrous liquid's at 18 kbar) sent P to 1 bar, where the fluid's
    // volume is a thousand times the one held.
    if (std::isfinite(next))
      next = byT ? std::clamp(next, from - 200.0, from + 200.0)
                 : std::clamp(next, from - std::fmax(0.5 * from, 200.0), from + std::fmax(from, 200.0));
  }
  if (!std::isfinite(b.nearestX) || std::fabs(miss) < std::fabs(b.nearestMiss)) {
    b.nearestX = x;
    b.nearestMiss = miss;
  }
  machine.heldSecant = true;
  machine.lastX = x;
  machine.lastF = f;
  startTheEquilibriumAt(std::isfinite(next) ? std::fmin(std::fmax(next, least), most) : x);
  return HeldSearch::next;
}

// Whether the state meets the enthalpy, entropy or volume it holds (true
// where it holds none).
bool heldFunctionMet() {
  const TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  if (!md.hHeld && !md.sHeld && !md.vHeld) return true;
  const SystemSumPair pair = md.hHeld ? SUM_ENTHALPY_CP : md.sHeld ? SUM_ENTROPY_CP : SUM_VOLUME_DVDP;
  const double ref = md.hHeld ? st.refEnthalpy : md.sHeld ? st.refEntropy : st.refVolume;
  double d = 0.0;
  const double held = systemSum(pair, st.liquidComp, st.liquidMass != 0.0 ? st.nLiquids : 0, st.solidComp,
                                st.nSolidInstances, st.T, st.P, &d);
  return std::fabs(held - ref) <= kHeldTolerance * std::fabs(ref);
}

// The search with the function held set aside, from the temperature or
// pressure the run started at (where the run failed, its state can be one
// no minimisation leaves: a liquid of 0.14 g whose silica the buffer's
// split of its iron has spent). A run within its staged sequence leaves it.
// Says why.
void searchFromTheStart(const char* why) {
  TovrinState& st = *tovrinState;
  if (machine.curStage != 0) {
    if (st.fo2Path == FO2_NONE) st.fo2Path = machine.fo2PathOld;
    machine.curStage = 0;
  }
  startTheEquilibriumAt(machine.aside == HeldAside::volume ? machine.startP : machine.startT);
  const HeldWords w = heldWords();
  std::printf("%s: the %s that takes it up is searched over equilibria at fixed %s.\n", why, w.variable, w.variable);
}

// Where the run's own minimisation with its function held ends in `what`,
// the function is set aside and the search starts; false once the run has
// made its searches.
bool searchInsteadOf(const char* what) {
  if (!setTheHeldFunctionAside()) return false;
  const std::string why = std::string(what) + " with the " + heldWords().function + " held";
  searchFromTheStart(why.c_str());
  return true;
}

// What became of a held function out of reach.
enum class OutOfReach { no, aborted, setAside };

OutOfReach heldOutOfReach() {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const bool tEnd = md.tFree && (st.T <= kTFreeMin || st.T >= kTFreeMax);
  const bool pEnd = md.pFree && (st.P <= kPFreeMin || st.P >= kPFreeMax);
  if (!tEnd && !pEnd) return OutOfReach::no;
  if (heldFunctionMet()) return OutOfReach::no;
  // With T or P free the minimisation runs it to an end of its range
  // where the value held is far from the phases' (a liquid at the start, a
  // volume held of the rock mostly crystallised): the T or P that takes it
  // up is then searched over equilibria at fixed T or P, from the run's own.
  const double end = tEnd ? st.T : st.P;
  if (setTheHeldFunctionAside()) {
    char why[160];
    std::snprintf(why, sizeof why,
                  "...The %s held is out of reach of the minimisation: %s stops at the end of the range computed, %g %s",
                  heldWords().function, tEnd ? "T" : "P", end, tEnd ? "K" : "bars");
    searchFromTheStart(why);
    return OutOfReach::setAside;
  }
  std::printf("...The %s held is out of reach: %s stops at the end of the range computed, %g %s. Aborting.\n",
              md.hHeld ? "enthalpy" : md.sHeld ? "entropy" : "volume", tEnd ? "T" : "P", tEnd ? st.T : st.P,
              tEnd ? "K" : "bars");
  return OutOfReach::aborted;
}

// The first point each line search evaluates: the longest step it starts from.
struct SearchStart {
  bool pending = false;
  double lambda = 0.0, f = 0.0;
} searchStart;

double potentialAlongStep(int* flag, double lambda) {
  const double f = linearSearch(flag, lambda);
  if (searchStart.pending) {
    searchStart.pending = false;
    searchStart.lambda = *flag ? 0.0 : lambda;
    searchStart.f = f;
  }
  return f;
}

int stage9(bool liquidPresent) {
  double lambda = 1.0, delta = 0.1, fmin = 0.0;
  bool moveOk = true;
  if (!constraintMode(*tovrinState).open) meetTheBulk(liquidPresent);
  for (;;) {
    int limit = 100;
    const double tol = std::max(10.0 * DBL_EPSILON, quad.sNorm * DBL_EPSILON);
    searchStart.pending = true;
    const int rc = min1d(&lambda, &delta, &limit, &fmin, potentialAlongStep, tol);
    if (rc == 0) {
      // Close to the minimum the potential changes along the step by less than
      // its own rounding; the search then picks among values that only differ
      // by noise, and a step of -2 triples the residual each iteration. The
      // Newton step is the better guess there.
      if (searchStart.lambda > 0.0 && lambda != searchStart.lambda &&
          searchStart.f - fmin <= kPotentialRounding * std::fabs(searchStart.f)) {
        int flag = 0;
        const double f = linearSearch(&flag, searchStart.lambda);
        if (flag == 0) {
          lambda = searchStart.lambda;
          fmin = f;
        } else {
          linearSearch(&flag, lambda);
        }
      }
      break;
    }
    if (rc == 1) {
      lambda /= 2.0;
      if (lambda < DBL_EPSILON) {
        zarvoStatus = STATUS_STEP_ZERO;
        // No admissible point was found along the step: the state stays.
        moveOk = false;
        break;
      }
      continue;
    }
    std::fprintf(stderr, "...-->Linear search: Iteration exceeded - aborting.\n");
    zarvoStatus = STATUS_STEP_MAX;
    // The corrections in `constraints` must belong to the lambda moved to.
    int flag = 0;
    fmin = linearSearch(&flag, lambda);
    moveOk = flag == 0;
    break;
  }
  std::fprintf(stderr, "...-->Linear search: Min = %13.6g, step = %13.6g\n", fmin, moveOk ? lambda : 0.0);
  quad.blockedSteps = !moveOk || std::fabs(lambda) < kBlockedStep ? quad.blockedSteps + 1 : 0;
  if (quad.blockedSteps >= kBlockedSteps) {
    const OutOfReach reach = heldOutOfReach();
    if (reach == OutOfReach::aborted) return kHeldOutOfReach;
    if (reach == OutOfReach::setAside) return kHeldSetAside;
  }
  if (quad.blockedSteps >= kBlockedSteps && liquidPresent) {
    const Dropped dropped = dropABlockingPhase();
    if (dropped != Dropped::nothing) quad.blockedSteps = 0;
    // The step and the constraints were solved with the component among the
    // variables: moved along, it comes back below zero (where the species of
    // a CO2-bearing liquid have no ordering), and the next steps would be
    // read against columns it no longer has. The constraints are set anew.
    if (dropped == Dropped::liquidComponent) {
      // A component the minimisation drives out again and again as it comes
      // back is no edge a step can leave: the attempt ends.
      if (++machine.componentsLeft > kComponentsLeft) return kEdgeWithoutEnd;
      resetIterations();
      return 4;
    }
  }
  if (!moveOk) return 10;
  move(lambda, liquidPresent);
  const bool unchanged = std::fabs(fmin - quad.lastPotential) <= kPotentialRounding * std::fabs(fmin);
  const bool shortStep = quad.rNorm < kFlatStep * quad.sNorm;
  quad.flatSteps = lambda > 0.0 && shortStep && unchanged ? quad.flatSteps + 1 : 0;
  quad.stalled = std::fabs(lambda) < kStalledStep && !shortStep && unchanged;
  quad.lastPotential = fmin;

  quad.pTotalHistory[quad.iterQuad < kMaxIter ? quad.iterQuad : kMaxIter - 1] = fmin;
  double ave = 0.0;
  if (quad.iterQuad >= 6) {
    for (int i = quad.iterQuad - 5; i < quad.iterQuad; ++i) ave += quad.pTotalHistory[i];
    ave /= 5.0;
  }
  // A potential that no longer changes is convergence only where the step is
  // small: a search that can no longer move along a long step has stalled,
  // and the iteration goes on to its end, where a stall is a failure.
  if (quad.iterQuad >= 6 && ave != 0.0 && std::fabs((ave - quad.pTotalAveLast) / ave) < 10.0 * DBL_EPSILON &&
      quad.rNorm < kAcceptTol * quad.sNorm * quad_tol_modifier) {
    std::fprintf(stderr, "...-->Linear search: Convergence detected.\n");
    machine.curStep = 11;
    stagedTransition();
    return -1;
  }
  quad.pTotalAveLast = ave;
  return 10;
}

// The largest liquid other than liquid `except`.
int largestLiquidBut(int except) {
  const TovrinState& st = *tovrinState;
  int large = -1;
  for (int l = 0; l < st.nLiquids; ++l)
    if (l != except && (large < 0 || liquidGrams(st.liquidComp[l].data()) > liquidGrams(st.liquidComp[large].data())))
      large = l;
  return large;
}

void moveLiquidInto(int small, int large) {
  TovrinState& st = *tovrinState;
  for (int j = 0; j < nlc; ++j) st.liquidComp[large][j] += st.liquidComp[small][j];
  st.liquidComp.erase(st.liquidComp.begin() + small);
  st.liquidStep.erase(st.liquidStep.begin() + small);
  st.nLiquids -= 1;
}

// Liquid `small` (one of several) joins the largest of the others.
void mergeLiquid(int small) {
  TovrinState& st = *tovrinState;
  const int large = largestLiquidBut(small);
  std::printf("...Liquid %d (of %d), emptied by the steps, merges into liquid %d.\n", small, st.nLiquids, large);
  moveLiquidInto(small, large);
  if (st.fo2Path != FO2_NONE) reoxidiseLiquids();
}

// The minimisation just converged: its oxygen multiplier is the state's, for
// the saturation passes over it (the caller clears it after them).
void useConvergedMultiplier(bool liquidPresent) {
  const TovrinState& st = *tovrinState;
  oxygenMultiplier.valid = liquidPresent && st.fo2Path != FO2_NONE && constraints != nullptr &&
                           !constraints->o2Multipliers.empty();
  if (oxygenMultiplier.valid) oxygenMultiplier.kappa = heldOxygen() + constraints->o2Multipliers[0];
}

// Acts on what the test of stability found below the plane: the
// minimisation goes on with it (true), or it cannot be taken up (a liquid of
// another basin is the recovery's; an instance or liquid that no trace of
// can be split off).
bool takeUp(const TangentPlaneFinding& f, bool liquidPresent) {
  TovrinState& st = *tovrinState;
  switch (f.kind) {
    case BelowThePlane::absentSolid: {
      const int k = f.row;
      st.solidAffinity[static_cast<std::size_t>(k)] = f.distance;
      if (solids[k].na > 1) {
        std::vector<double> m = f.x, r(static_cast<std::size_t>(solids[k].nr) + 1);
        solids[k].ops.con(2, 4, st.T, st.P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        std::copy_n(r.begin(), solids[k].nr, st.solidAffinity.begin() + k + 1);
      }
      machine.hasSupersaturation = 1;
      machine.curStep = 3;
      return true;
    }
    case BelowThePlane::absentLiquid: {
      std::vector<double> m = f.x;
      conLiq(2, 4, st.T, st.P, nullptr, m.data(), st.liquidAffinity.data(), nullptr, nullptr, nullptr, nullptr);
      st.liquidAffinity[static_cast<std::size_t>(nlc - 1)] = f.distance;
      machine.hasSupersaturation = 1;
      machine.curStep = 3;
      return true;
    }
    case BelowThePlane::membersLacking:
      if (!alignMembersWithTheBulk()) return false;
      keepTheBuffer(liquidPresent, BufferReleasedAt::finalTests);
      break;
    case BelowThePlane::secondInstance:
      if (!addInstanceOf(f.row, f.instance, f.x)) return false;
      keepTheBuffer(liquidPresent, BufferReleasedAt::finalTests);
      break;
    case BelowThePlane::secondLiquid:
      if (!addLiquidFrom(f.instance, f.x)) return false;
      keepTheBuffer(liquidPresent, BufferReleasedAt::finalTests);
      break;
    case BelowThePlane::otherBasin:
    case BelowThePlane::nothing:
      return false;
  }
  resetIterations();
  machine.curStep = 4;
  return true;
}

// A buffer released in the run, below the solidus, by solids that could not
// take it up while the assemblage was changing (a solid dropped, a step of
// the line search) is offered once to the solids the closed minimisation
// converged to: where they take it up, the minimisation goes on under it,
// as a start that kept it would have; where not, the run stays closed, as
// released.
bool theConvergedSolidsTakeTheBuffer() {
  TovrinState& st = *tovrinState;
  machine.bufferOfferedAgain = true;
  machine.beforeTheOffer = copyTovrinStateStructure(tovrinState, machine.beforeTheOffer);
  st.fo2Path = st.fo2PathReleased;
  st.fo2PathReleased = FO2_NONE;
  st.log10fO2 = getlog10fo2(st.fo2Path, st.T, st.P);
  gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, st.T, st.P);
  double mu = kGasConstant * st.T * kLn10 * st.log10fO2;
  if (holdTheSolidsOnTheBuffer(mu)) {
    updateBulkADB();
    std::printf("...The solids the closed minimisation converged to take up the buffer it released: it is imposed "
                "again.\n");
    return true;
  }
  copyTovrinStateStructure(machine.beforeTheOffer, tovrinState);
  return false;
}

// The rescues of one attempt at the equilibrium (the run's own
// minimisation, or a trial of a basin of the liquid): each starts with its
// own, whatever ran before it.
void freshRescuesOfAnEquilibrium() {
  quad.diagonalScaling = false;
  quad.pTotalAveLast = 0.0;
  machine.reseeds = 0;
  machine.seededAtOdds = 0;
  machine.misfitSeeded = INFINITY;
  machine.belowThePlane = 0;
  machine.realigned = false;
  machine.componentsLeft = 0;
  machine.solidAdded = false;
  machine.bufferAside = FO2_NONE;
  machine.asides = 0;
  machine.bufferOfferedAgain = false;
  machine.solidsAtOddsDropped = 0;
  machine.tracesDropped = 0;
  machine.hasSupersaturation = 0;
  resetIterations();
}

// Those, and the searches of a held function: a run's or a trial's own.
void freshRescues() {
  freshRescuesOfAnEquilibrium();
  restoreTheHeldFunction();
  machine.heldSearches = 0;
  machine.heldAsides = 0;
}

// The success decided, on the state the choice left in the system: its
// phases hold the rock, and its line says what it rests on. Then the output
// stage, which ends the run.
int decideTheSuccess() {
  const TovrinState& st = *tovrinState;
  if (!phasesHoldTheBulk(machine.rock)) return endRun(STATUS_MASS_BALANCE);
  // A closed run holds its enthalpy, entropy or volume to the end (a
  // buffered one ends its staged sequence on the buffer, at the T or P its
  // unbuffered step found).
  if (st.fo2Path == FO2_NONE && st.fo2PathReleased == FO2_NONE && !heldFunctionMet()) {
    std::printf("...The state reached does not hold the %s asked for: it is not the equilibrium sought. Aborting.\n",
                constraintMode(st).hHeld ? "enthalpy" : constraintMode(st).sHeld ? "entropy" : "volume");
    return endRun(STATUS_NOT_STABLE);
  }
  bool unresolved = st.ownBasinTrial == BASIN_UNTRIED || st.ownBasinTrial == BASIN_FAILED;
  for (const LiquidBeyondTheLimit& l : st.liquidsBeyondTheLimit) unresolved = unresolved || l.trial != BASIN_TRIED;
  const int allowed = std::max(st.liquidsAllowed, 1);
  if (st.liquidsBeyondTheLimit.empty()) {
    std::printf("<> Stable liquid solid assemblage achieved.\n");
  } else if (!unresolved) {
    std::printf("<> Lowest liquid solid assemblage with %d liquid%s achieved: the model's own liquid parameters make "
                "the %s below, which it would unmix with more liquids allowed (the problem-file line \"Limit number: "
                "liquid %d\", or the liquid settings of choice 9).\n",
                allowed, allowed == 1 ? "" : "s", st.liquidsBeyondTheLimit.size() == 1 ? "liquid" : "liquids",
                allowed + 1);
  } else {
    std::printf("<> Liquid solid assemblage with %d liquid%s achieved, not established as the lowest: the basins "
                "marked below were not tried or their trials failed, and a state with one of their liquids may lie "
                "lower (the model's own liquid parameters make these liquids; with more liquids allowed, \"Limit "
                "number: liquid %d\" or choice 9, it would unmix them).\n",
                allowed, allowed == 1 ? "" : "s", allowed + 1);
  }
  for (const LiquidBeyondTheLimit& l : st.liquidsBeyondTheLimit) {
    std::printf("<> A liquid of another basin lies %.4g J/mol below the tangent plane%s, wt%%:", -l.distance,
                l.trial == BASIN_UNTRIED ? " (its basin not tried)"
                : l.trial == BASIN_FAILED ? " (its basin's trial failed)"
                                          : "");
    for (int o = 0; o < nc; ++o)
      if (l.oxideWt[static_cast<std::size_t>(o)] >= 0.005) std::printf(" %s %.2f", bulkSystem[o].label, l.oxideWt[static_cast<std::size_t>(o)]);
    std::printf("\n");
  }
  if (st.ownBasinTrial == BASIN_UNTRIED || st.ownBasinTrial == BASIN_FAILED)
    std::printf("<> The basin of the liquid present with other solids was %s.\n",
                st.ownBasinTrial == BASIN_UNTRIED ? "not tried" : "tried, and its trial failed");
  if (st.stabilityMisfit > 0.0)
    std::printf("<> The phases present lie up to %.3g J from the potentials of the assemblage: a phase less than that "
                "below its tangent plane is not seen.\n",
                st.stabilityMisfit);
  machine.curStep = 13;
  return 0;
}

// How an attempt at the equilibrium ended.
enum class Attempt {
  converged,    // every test passed but liquids of other basins below the plane
  failed,       // with the status given
  leftItsBasin,  // a trial whose minimisation took its liquid out or released its buffer
  wentOver       // a trial whose liquid went over to the basin of the lowest state's liquid
};

// Every end of an attempt comes here: the choice among the basins of the
// liquid decides between the next trial, the lowest state (a success) and,
// where the run's own minimisation failed and nothing converged, the failure.
int finishRun(Attempt how, int status = STATUS_RUN_OK,
              const std::vector<TangentPlaneFinding>& basins = {}) {
  const bool trial = aBasinTrialIsUnderWay();
  AfterTheAttempt after = AfterTheAttempt::theChoice;
  if (how == Attempt::converged && !phasesHoldTheBulk(machine.rock)) {
    how = Attempt::failed;
    status = STATUS_MASS_BALANCE;
  }
  if (!trial && how != Attempt::converged) return endRun(status);
  if (how == Attempt::converged)
    after = afterAConvergedState(basins, convergedPotential(), tovrinState->stabilityMisfit > kSolidsAtOdds);
  else if (how == Attempt::wentOver)
    after = afterATrialLeftItsBasin();
  else
    after = afterAnUnfinishedTrial(how == Attempt::failed);
  if (after == AfterTheAttempt::aTrial) {
    freshRescues();
    machine.curStep = 4;
    return 0;
  }
  freshRescues();
  return decideTheSuccess();
}

// The test of stability at a converged assemblage that passed every other
// test. Every phase is measured before anything is acted on; the deepest
// finding the engine can act on is taken up. A finding it cannot act on, or
// one beyond the compositions a run may add, ends the attempt not stable.
// What remains are liquids of other basins kept out by the limit on liquids:
// the choice among the basins.
int actOnTheTestOfStability(bool liquidPresent) {
  TovrinState& st = *tovrinState;
  const TangentPlaneTest test = findCompositionsBelowThePlane();
  if (!test.measured) {
    std::printf("...No potentials of the assemblage could be found: its stability cannot be tested. Aborting.\n");
    return finishRun(Attempt::failed, STATUS_NOT_STABLE);
  }
  // Closed, the phases at an equilibrium lie on one set of potentials: tens
  // of joules off them, after every rescue, is a minimisation that stopped
  // short of one, whatever its convergence test said. On a buffer the
  // liquid's ferric-ferrous split follows its own law, not the potentials
  // the buffered minimisation balances, and an equilibrium can lie kilojoules
  // off them (up to 4.8 kJ in the sweeps, with a liquid of the phosphate
  // corner, every start agreeing); hundreds of kilojoules is a stall there
  // too. A trace of a solid far above them goes into the liquid first, and
  // the minimisation goes on.
  const double atOdds = st.fo2Path == FO2_NONE ? kSolidsAtOdds : kBufferedAtOdds;
  if (test.misfit > atOdds && liquidPresent && machine.tracesDropped < kTracesDropped &&
      dropTracesAboveTheLiquid(kSolidsAtOdds)) {
    ++machine.tracesDropped;
    resetIterations();
    machine.curStep = 4;
    return 0;
  }
  if (test.misfit > atOdds) {
    // With T or P moving, the minimisation can stop short of one (a wet
    // basalt held to an enthalpy, 10.3 J off) where the equilibria at fixed
    // T and P settle: the T or P is searched over those.
    char what[112];
    std::snprintf(what, sizeof what, "...The phases present lie up to %.3g J from the potentials of the assemblage",
                  test.misfit);
    if (searchInsteadOf(what)) return 0;
    std::printf("...The phases present lie up to %.3g J from the potentials of the assemblage: they are not at "
                "equilibrium with one another. Aborting.\n",
                test.misfit);
    return finishRun(Attempt::failed, STATUS_NOT_STABLE);
  }
  // That law is the liquid's alone: at an equilibrium on the buffer the
  // solids lie on one set of potentials among themselves, to their rounding.
  // Solids kilojoules off any such set are a minimisation stalled where its
  // reduced problem lost the direction of a reaction among them (a leucite
  // kept small beside kalsilite and sanidine), below the misfit the liquid
  // excuses. The solid furthest above the liquid's potentials goes into the
  // liquid, as a vanishing phase does, and the minimisation goes on (the
  // saturation test brings it back if it belongs); twice an attempt, then
  // the attempt ends without success.
  if (st.fo2Path != FO2_NONE && liquidPresent && test.misfit > kSolidsAtOdds) {
    const ConstraintMode held = constraintMode(st);
    const double amongTheSolids = held.hHeld || held.sHeld || held.vHeld ? 0.0 : misfitAmongTheSolids();
    if (amongTheSolids > kSolidsAtOdds && machine.solidsAtOddsDropped < kSolidsAtOddsDropped) {
      std::printf("...The solids present lie up to %.3g J from any potentials of their components: the one furthest "
                  "above the liquid's goes into it, and the minimisation goes on.\n",
                  amongTheSolids);
      if (dropTracesAboveTheLiquid(kSolidsAtOdds, true)) {
        ++machine.solidsAtOddsDropped;
        resetIterations();
        machine.curStep = 4;
        return 0;
      }
    }
    if (amongTheSolids > kSolidsAtOdds) {
      std::printf("...The solids present lie up to %.3g J from any potentials of their components: they are not at "
                  "equilibrium with one another. Aborting.\n",
                  amongTheSolids);
      return finishRun(Attempt::failed, STATUS_NOT_STABLE);
    }
  }
  std::vector<TangentPlaneFinding> basins;
  const TangentPlaneFinding* unresolved = nullptr;
  for (const TangentPlaneFinding& f : test.findings) {
    if (f.kind == BelowThePlane::otherBasin) {
      basins.push_back(f);
      continue;
    }
    if (unresolved != nullptr) continue;
    const char* what = f.row >= 0 ? solids[f.row].label : "liquid";
    if (machine.belowThePlane < kBelowThePlaneAdded && takeUp(f, liquidPresent)) {
      ++machine.belowThePlane;
      std::printf("...The %s lies %.4g J/mol below the tangent plane of the assemblage: %s.\n", what, -f.distance,
                  f.kind == BelowThePlane::membersLacking ? "the end members it lacks come back"
                  : machine.curStep == 3                  ? "it is added"
                                                          : "a second composition of it is added");
      if (machine.curStep == 4) resetIterations();
      return 0;
    }
    unresolved = &f;
  }
  if (unresolved != nullptr) {
    const char* what = unresolved->row >= 0 ? solids[unresolved->row].label : "liquid";
    // With T or P moving, a phase can come and go without end (whitlockite
    // added and dropped eight times in an andesite held to an enthalpy on
    // FMQ) where the equilibria at fixed T and P settle: the T or P is
    // searched over those.
    char below[128];
    std::snprintf(below, sizeof below, "...The %s lies %.4g J/mol below the tangent plane of the assemblage", what,
                  -unresolved->distance);
    if (searchInsteadOf(below)) return 0;
    if (machine.belowThePlane == kBelowThePlaneAdded)
      std::printf("...The %s lies %.4g J/mol below the tangent plane of the assemblage after %d compositions added: "
                  "no stable assemblage was reached. Aborting.\n",
                  what, -unresolved->distance, kBelowThePlaneAdded);
    else
      std::printf("...The %s lies %.4g J/mol below the tangent plane of the assemblage and cannot be added: "
                  "no stable assemblage was reached. Aborting.\n",
                  what, -unresolved->distance);
    return finishRun(Attempt::failed, STATUS_NOT_STABLE);
  }
  // An equilibrium at fixed T or P in the search for the one that takes up
  // the function held: the function held again where it does, else the
  // next equilibrium.
  if (const HeldSearch search = machine.aside != HeldAside::none ? heldSearchStep() : HeldSearch::found;
      search != HeldSearch::found) {
    const HeldWords w = heldWords();
    if (search == HeldSearch::outOfReach) {
      const bool byT = machine.aside != HeldAside::volume;
      std::printf("...The %s held is out of reach: %s stops at the end of the range computed, %g %s. Aborting.\n",
                  w.function, byT ? "T" : "P", byT ? st.T : st.P, w.unit);
      return finishRun(Attempt::failed, STATUS_STEP_ZERO);
    }
    if (machine.heldAsides == kHeldAsides) {
      std::printf("...No %s found whose equilibrium takes up the %s held after %d equilibria at fixed %s: the "
                  "assemblage is not stable. Aborting.\n",
                  w.variable, w.function, kHeldAsides, w.variable);
      return finishRun(Attempt::failed, STATUS_NOT_STABLE);
    }
    ++machine.heldAsides;
    return 0;
  }
  st.stabilityMisfit = test.misfit > kBelowThePlane ? test.misfit : 0.0;
  return finishRun(Attempt::converged, STATUS_RUN_OK, basins);
}

}  // namespace

void refreshStandardStates() {
  TovrinState& st = *tovrinState;
  for (int i = 0; i < nlc; ++i) {
    LiquidComponent& c = liquid[i];
    gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, st.T, st.P);
  }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !phaseUsable(st.solidsAllowed.data(), k)) continue;
    if (solids[k].na == 1) {
      gibbs(solids[k].label, &solids[k].reference, nullptr, nullptr, &solids[k].current, st.T, st.P);
    } else {
      for (int e = 0; e < solids[k].na; ++e) {
        SolidTableEntry& em = solids[k + 1 + e];
        gibbs(em.label, &em.reference, nullptr, nullptr, &em.current, st.T, st.P);
      }
    }
  }
  if (st.fo2Path != FO2_NONE) gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, st.T, st.P);
}

void tovrinAbandonRun() {
  machine.curStep = 0;
  machine.curStage = 0;
  machine.hasSupersaturation = 0;
  forgetTheLiquidBasins();
  resetIterations();
  closeTheRun(false);
}

int tovrin() {
  if (bestState == nullptr) bestState = allocTovrinStatePointer();
  TovrinState& st = *tovrinState;
  const bool liquidPresent = st.liquidMass != 0.0;
  if (machine.curStep != 0 && aBasinTrialIsUnderWay()) {
    if (theChoiceHasSpentItsCalls()) {
      std::printf("...The trials of the basins of the liquid have spent the calls they may take.\n");
      return finishRun(Attempt::failed, STATUS_NOT_STABLE);
    }
    // A trial without its liquid, or released from its buffer, can no longer
    // be a one-liquid state of its basin under the problem's constraints;
    // but the trial from the melt of the whole rock is a run from the liquid,
    // whose liquid can leave on the way and come back with the test of
    // stability. Released is without the buffer now: the mark of a release
    // stays for the rest of the run after a liquid brought the buffer back,
    // and read alone it ended every trial of such a run at its first call,
    // its basin counted tried (the example basalt on FMQ-2 at 1 kbar, from
    // its liquid at 1020 to 1029 C: "Lowest", 5 to 8 J above the state its
    // cooling path reaches in the basin so left).
    const bool released = st.fo2Path == FO2_NONE && st.fo2PathReleased != FO2_NONE;
    if ((!liquidPresent && !theTrialFromTheMeltIsUnderWay()) || released) return finishRun(Attempt::leftItsBasin);
    // Nor can one whose liquid has gone over to the basin of the lowest
    // state's liquid.
    if (theTrialsLiquidHasLeftItsBasin()) return finishRun(Attempt::wentOver);

  }

  switch (machine.curStep) {
    case 0:
      freshRescues();
      forgetSaturationEstimates();
      forgetTheLiquidBasins();
      // A buffer released below the solidus comes back with a liquid within
      // the run that released it. A run starts from the buffer its caller
      // set: with none, it is closed, its iron held by its FeO/Fe2O3 split.
      st.fo2PathReleased = FO2_NONE;
      announceMissingPhaseModels();
      if (!stateComputable()) {
        std::printf("...The system cannot be computed (temperature, pressure or bulk composition). Aborting.\n");
        return refuseRun();
      }
      // Outside these the models extrapolate without bound, and what they give
      // would pass for an equilibrium.
      if (!conditionsSupported(st)) {
        std::printf("...T = %g K and P = %g bars lie outside the range computed (%g to %g K, 1 to %g bars). "
                    "Aborting.\n",
                    st.T, st.P, kTFreeMin, kTFreeMax, kPFreeMax);
        return refuseRun();
      }
      if (std::string lack; !keepLiquidsInTheirSpace(&lack)) {
        std::printf("...The liquid cannot hold the bulk composition (it would need %s). Aborting.\n", lack.c_str());
        return refuseRun();
      }
      machine.rock = st.bulkComp;
      machine.startT = st.T;
      machine.startP = st.P;
      st.liquidsBeyondTheLimit.clear();
      st.ownBasinTrial = -1;
      st.stabilityMisfit = 0.0;
      forgetCompositionsOfTheRun();
      rememberCompositionsHeld();
      openRunSnapshot();
      updateBulkADB();
      machine.curStep = 1;
      return 0;
    case 1:
      refreshStandardStates();
      keepOnePolymorph();
      applyBuffer(liquidPresent);
      // After the buffer: the ferric iron it brings into the bulk is the bulk's.
      alignMembersWithTheBulk();
      updateBulkADB();
      std::printf("...Checking saturation state of potential solids.\n");
      machine.curStep = 2;
      return 0;
    case 2:
      if (st.solidAffinity.empty()) {
        st.solidAffinity.assign(static_cast<std::size_t>(npc), 0.0);
        st.liquidAffinity.assign(static_cast<std::size_t>(nlc), 0.0);
      }
      std::fill(st.dropCount.begin(), st.dropCount.end(), 0);
      clearLiquidDrops();
      machine.hasSupersaturation = liquidPresent ? evaluateSaturationState(st.solidAffinity.data(), st.liquidAffinity.data(), SATURATION_SCREENED) : 0;
      machine.curStep = 3;
      return 0;
    case 3: {
      if (machine.hasSupersaturation) {
        const int before = std::accumulate(st.nSolidInstances.begin(), st.nSolidInstances.end(), 0);
        const int status = addMostSupersaturatedPhase(liquidPresent);
        machine.solidAdded = std::accumulate(st.nSolidInstances.begin(), st.nSolidInstances.end(), 0) > before;
        // With T or P moving, a small liquid can be left where the buffer's
        // split of its iron takes more of a component than it holds, and
        // no solid can be taken from it (a liquid of 0.14 g, its silica
        // spent, held to an enthalpy on FMQ), where the equilibria at fixed
        // T and P are reached: the T or P is searched over those.
        if (status == STATUS_ADD_SOLID_FROM_LIQUID && searchInsteadOf("...No solid can be taken from the liquid"))
          return 0;
        if (status != 0) return finishRun(Attempt::failed, status);
      }
      resetIterations();
      machine.curStep = 4;
      return 0;
    }
    case 4:
      stagedEntry();
      if (quad.iterQuad == 0) std::printf("...Projecting equality constraints.\n");
      // The set-up has said why it refuses; the minimisation never started.
      if (!getEqualityConstraints(&problem.conRows, &problem.conCols, &problem.cMatrix, &problem.hVector, &problem.dVector, &problem.yVector)) {
        std::printf("...The equality constraints cannot be set up. Aborting.\n");
        return finishRun(Attempt::failed, STATUS_QUAD_ITER);
      }
      machine.curStep = 5;
      return 0;
    case 5:
      if (quad.iterQuad == 0) std::printf("...Minimizing the thermodynamic potential.\n");
      machine.curStep = 6;
      return 0;
    case 6:
      quad.iterQuad += 1;
      getProjGradientAndHessian(problem.conRows, problem.conCols, &problem.eMatrix, &problem.bMatrix, &problem.cMatrix, &problem.hVector, problem.dVector, problem.yVector);
      std::fprintf(stderr, "...-->Solving quadratic minimization Iter: %d.\n", quad.iterQuad);
      machine.curStep = 7;
      return 0;
    case 7: {
      quad.rankDeficient = quad.liquidLeaving = false;
      if (problem.conRows < problem.conCols) {
        const int n = problem.conCols - problem.conRows;
        std::vector<double>& rhs = problem.rhs;
        rhs.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) rhs[static_cast<std::size_t>(i)] = problem.bMatrix[problem.conRows + i][0];
        int k = solveReducedUniformly(n, problem.bMatrix.ptrs() + problem.conRows);
        double rn = 0.0;
        if (k < n && quad.diagonalScaling) k = solveDiagonallyScaled(n, rhs, rn);
        if (k < n)
          followPhaseProportions(n, rhs, liquidPresent);
        else if ((!liquidPresent && machine.solidAdded) || quad.blockedSteps > 0 || quad.stalled)
          descendWhereTheCurvatureIsNegative(n, rhs, liquidPresent);
        quad.rankDeficient = k < n;
        // Read before stage 8 replaces the step.
        quad.liquidLeaving = k < n && stepEmptiesTheLiquid();
        if (k < n) {
          std::fprintf(stderr, "...-->Rank deficiency detected by HFTI, rank = %d\n", k);
          zarvoStatus = STATUS_RANK_DEFICIENT;
        }
      } else {
        const ConstraintMode md = constraintMode(st);
        if (md.hHeld)
          correctTforChangeInEnthalpy();
        else if (md.sHeld)
          correctTforChangeInEntropy();
        else if (md.vHeld)
          correctPforChangeInVolume();
      }
      machine.curStep = 8;
      return 0;
    }
    case 8: {
      stage8();
      // A liquid that the steps empty as a whole shrinks by a share of itself
      // each step, bounded by its first component to reach zero; before it
      // reaches the drop its curvature, R T over its amount, breaks the rank
      // test, whose step then brings it back, again and again. Or, its
      // crystallisation all but free of curvature (a melt at its solidus
      // beside the solids it makes), the steps overshoot it many times over
      // and the search moves it by its own size, back and forth, to the end
      // of the iterations. It leaves, where the solids take its material;
      // the saturation test brings a liquid back if it belongs to the
      // equilibrium.
      const int emptied = liquidPresent ? liquidTheStepEmpties() : -1;
      quad.emptyingSteps = emptied >= 0 ? quad.emptyingSteps + 1 : 0;
      if (quad.emptyingSteps >= kEmptyingSteps && st.nLiquids > 1) {
        // One of several: it joins the largest of the others.
        mergeLiquid(emptied);
        resetIterations();
        machine.curStep = 4;
        return 0;
      }
      if (liquidPresent && ((quad.rankDeficient && quad.liquidLeaving) || quad.emptyingSteps >= kEmptyingSteps)) {
        quad.rankDeficient = quad.liquidLeaving = false;
        quad.emptyingSteps = 0;
        bool changed = false;
        const int next = removeVanishingPhases(liquidPresent, &changed, true);
        // One whose material they refuse stays (unless the calculation
        // takes liquids out), and the minimisation goes on.
        const bool left = st.liquidMass == 0.0;
        // Its material, given to the solids, can use up one it was reacting
        // with (a leucite taken into feldspar): that one leaves too.
        bool usedUp = false;
        if (left) removeVanishingPhases(false, &usedUp);
        if (changed) {
          machine.curStep = next;
          resetIterations();
          return 0;
        }
      }
      // A liquid component at the rounding of its liquid has a curvature so
      // far above the rest that the reduced problem's rank test keeps its
      // direction alone: the step is then nothing, and would pass for
      // convergence. The component leaves and the minimisation starts again;
      // at convergence it comes back if it belongs to the equilibrium.
      if (quad.rankDeficient && liquidPresent && removeVanishingLiquidComponents()) {
        quad.rankDeficient = false;
        resetIterations();
        machine.curStep = 4;
        return 0;
      }
      if (quad.rNorm < kAcceptTol * quad.sNorm && quad.rNorm < quad.bestrNorm) {
        quad.bestrNorm = quad.rNorm;
        quad.bestIter = quad.iterQuad;
        quad.acceptable = 1;
        copyTovrinStateStructure(tovrinState, bestState);
      }
      std::fprintf(stderr, "...-->rNorm = %13.6g, sNorm = %13.6g\n", quad.rNorm, quad.sNorm);
      const double q = quad_tol_modifier;
      if (quad.rNorm < kConvergeTol * quad.sNorm * q) {
        machine.curStep = 11;
      } else if (quad.iterQuad < kMaxIter) {
        machine.curStep = 9;
        return 0;
      } else if (quad.rNorm < kAcceptTol * quad.sNorm * q) {
        machine.curStep = 11;
        std::printf("...Quadratic convergence accepted, but non-optimal.\n");
      } else if (quad.acceptable != 1 && !quad.diagonalScaling && hasRoundingLevelAmount(st, liquidPresent)) {
        // Only a run that would fail takes this road, so every run that
        // converges under the uniform scaling keeps its every figure.
        std::fprintf(stderr, "...-->Quadratic convergence failure with an amount at rounding: restarting with diagonal scaling.\n");
        quad.diagonalScaling = true;
        resetIterations();
        machine.curStep = 4;
        return 0;
      } else if (quad.acceptable != 1 && !machine.realigned && alignMembersWithTheBulk()) {
        // A pair of members the bulk lacks (a norm's ferric pyroxene in a
        // bulk without Fe2O3) that its phase could not give up at the start
        // shrinks with it and blocks the search at the edge of its
        // compositions: once the phase can do without it, it leaves (and a
        // member the bulk holds that a phase lacks comes back), and the
        // minimisation starts again, once a run.
        machine.realigned = true;
        std::fprintf(stderr, "...-->Quadratic convergence failure with members the bulk lacks: they leave, and the minimisation restarts.\n");
        resetIterations();
        machine.curStep = 4;
        return 0;
      } else if (quad.acceptable != 1 && !quad.diagonalScaling) {
        // Far below the solidus the Newton steps of an all-solid peridotite
        // can hover at 2e-8 to 1e-7 of the amounts (the Fe-Mg exchange of
        // olivine and two pyroxenes, at the precision of their potentials),
        // just above the acceptance, and a small melt's search can stall
        // beside a solution at the edge of its compositions. One more round
        // from where the iterations stopped, its constraints projected anew
        // and its rank-deficient solves scaled, under the same acceptance.
        std::fprintf(stderr, "...-->Quadratic convergence failure: one more round from here, with diagonal scaling.\n");
        quad.diagonalScaling = true;
        resetIterations();
        machine.curStep = 4;
        return 0;
      } else if (quad.acceptable != 1 && quad.flatSteps >= kFlatSteps) {
        // Newton steps of 1e-5 of the amounts or less that leave the
        // potential where it was, to its rounding, go to and fro along a
        // direction in which it is flat (the Fe-Mg exchange of olivine and
        // pyroxenes far below the solidus, a component at a millionth of the
        // bulk): not a search stalled along a long step. The state is the
        // minimum to the potential's precision, and the final tests judge it.
        machine.curStep = 11;
        std::printf("...Quadratic convergence accepted: the potential has not changed along the last %d steps.\n",
                    quad.flatSteps);
      } else if (quad.acceptable != 1 && searchInsteadOf("...Quadratic convergence failure")) {
        // The minimisation with T or P free can fail where a minimisation at
        // fixed T and P, the plain run's, converges (a wet basalt at 920 C
        // held to its volume from 19 kbar): the T or P is searched over
        // those.
        return 0;
      } else if (quad.acceptable != 1) {
        std::printf("...Quadratic convergence failure. Aborting.\n");
        return finishRun(Attempt::failed, STATUS_QUAD_ITER);
      } else {
        machine.curStep = 11;
        std::printf("...Quadratic convergence was acceptable at iterQuad = %d (rNorm = %g).\n", quad.bestIter, quad.bestrNorm);
        copyTovrinStateStructure(bestState, tovrinState);
      }
      stagedTransition();
      return 0;
    }
    case 9: {
      const int next = stage9(liquidPresent);
      if (next == kHeldOutOfReach) return finishRun(Attempt::failed, STATUS_STEP_ZERO);
      if (next == kHeldSetAside) return 0;
      if (next == kEdgeWithoutEnd) {
        std::printf("...Liquid components have left the liquid at its edge %d times: the minimisation does not settle. "
                    "Aborting.\n",
                    kComponentsLeft);
        return finishRun(Attempt::failed, STATUS_QUAD_ITER);
      }
      if (next > 0) machine.curStep = next;
      return 0;
    }
    case 10: {
      bool changed = false;
      machine.curStep = removeVanishingPhases(liquidPresent, &changed);
      if (changed) resetIterations();
      return 0;
    }
    case 11:
      machine.solidAdded = false;
      if (const OutOfReach reach = heldOutOfReach(); reach != OutOfReach::no) {
        if (reach == OutOfReach::aborted) return finishRun(Attempt::failed, STATUS_STEP_ZERO);
        return 0;
      }
      quad.iterQuad = 0;
      updateBulkADB();
      rememberCompositionsHeld();
      std::printf("...Checking saturation state of potential solids.\n");
      getSystemProperties(tovrinState, 1);
      machine.curStep = 12;
      return 0;
    case 12: {
      if (st.solidAffinity.empty()) {
        st.solidAffinity.assign(static_cast<std::size_t>(npc), 0.0);
        st.liquidAffinity.assign(static_cast<std::size_t>(nlc), 0.0);
      }
      if (machine.bufferAside != FO2_NONE) {
        // The minimisation at the solids' own oxygen converged: the buffer comes back.
        st.fo2Path = machine.bufferAside;
        machine.bufferAside = FO2_NONE;
        st.log10fO2 = getlog10fo2(st.fo2Path, st.T, st.P);
        gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, st.T, st.P);
        keepTheBuffer(liquidPresent, BufferReleasedAt::finalTests);
        resetIterations();
        machine.curStep = 4;
        return 0;
      }
      // A phase the screen passes here is estimated in full below, before the
      // run can end.
      useConvergedMultiplier(liquidPresent);
      machine.hasSupersaturation = evaluateSaturationState(st.solidAffinity.data(), st.liquidAffinity.data(), SATURATION_SCREENED);
      const ConstraintMode held = constraintMode(st);
      if (!liquidPresent && st.fo2Path != FO2_NONE && !held.hHeld && !held.sHeld && !held.vHeld &&
          referencePotentialMisfit() > kSolidsAtOdds) {
        // Held on the buffer by its row, a liquid-free minimisation can settle
        // where the solids are not at equilibrium with one another (their G
        // kilojoules off any potentials of the components): there no test of
        // saturation holds. A minimisation at their own oxygen brings them to
        // one, and the buffered one from there to the buffer's. Solids at odds
        // again go through the same: the phases the minimisations drop on the
        // way most often let them settle within a few rounds, and a bound
        // ends the rest without success.
        oxygenMultiplier.valid = false;
        if (machine.asides == kBufferAsides) {
          std::printf("...The solids are still not at equilibrium with one another on the buffer after %d "
                      "minimisations at their own oxygen: the assemblage is not stable. Aborting.\n",
                      kBufferAsides);
          return finishRun(Attempt::failed, STATUS_NOT_STABLE);
        }
        ++machine.asides;
        machine.bufferAside = st.fo2Path;
        st.fo2Path = FO2_NONE;
        std::printf("...The solids are not at equilibrium with one another on the buffer: it is set aside for one minimisation.\n");
        resetIterations();
        machine.curStep = 4;
        return 0;
      }
      if (!machine.hasSupersaturation && held.vHeld && st.fo2Path == FO2_NONE) {
        // With the volume held, the minimisation can stop where the phases
        // are kilojoules off one another's potentials, its reduced problem
        // rank deficient and its step nothing: no equilibrium, and no test of
        // stability sees past that misfit. The held volume is then set aside
        // for runs at fixed pressure, each a full equilibrium, and the
        // pressure whose equilibrium takes the volume up is searched by the
        // secant over them; phases still at odds after a few searches end
        // the run at the test of stability.
        const double misfit = liquidPresent ? misfitToTheLiquid() : referencePotentialMisfit();
        if (misfit > kSolidsAtOdds && setTheHeldFunctionAside()) {
          std::printf("...The phases are not at equilibrium with one another with the volume held (up to %.3g J off): "
                      "the pressure that takes it up is searched over equilibria at fixed pressure.\n",
                      misfit);
          resetIterations();
          machine.curStep = 4;
          return 0;
        }
      }
      if (!machine.hasSupersaturation && liquidPresent && machine.seededAtOdds < kSeedsAtOdds) {
        // Solids whose members lie far below the liquid's potentials have
        // not converged with it: the minimisation stopped at the edge of a
        // solid's compositions. Seeded off it, the minimisation goes on, as
        // long as each round brings them closer.
        const double misfit = misfitToTheLiquid();
        if (misfit > kSolidsAtOdds && misfit < 0.5 * machine.misfitSeeded &&
            seedMembersBelowTheLiquid(kSolidsAtOdds)) {
          ++machine.seededAtOdds;
          machine.misfitSeeded = misfit;
          oxygenMultiplier.valid = false;
          std::fprintf(stderr,
                       "...-->Solids off the liquid's potentials by up to %.3g J: their members below them are "
                       "seeded, and the minimisation goes on.\n",
                       misfit);
          resetIterations();
          machine.curStep = 4;
          return 0;
        }
      }
      oxygenMultiplier.valid = false;
      if (machine.hasSupersaturation) {
        machine.curStep = 3;
        return 0;
      }
      machine.hasSupersaturation = checkForCoexistingSolids();
      if (machine.hasSupersaturation) {
        machine.curStep = 4;
        std::printf("...One of the solid phases has undergone phase separation.\n");
        keepTheBuffer(liquidPresent, BufferReleasedAt::finalTests);
        resetIterations();
        return 0;
      }
      if (liquidPresent && st.nLiquids < st.liquidsAllowed) {
        machine.hasSupersaturation = checkForCoexistingLiquids();
        if (machine.hasSupersaturation) {
          machine.curStep = 4;
          std::printf("...A liquid has undergone phase separation.\n");
          if (st.fo2Path != FO2_NONE)
            reoxidiseLiquids();
          resetIterations();
          return 0;
        }
      }
      // A member removed at the rounding of its phase while the assemblage was
      // changing (the trace of a liquid just added) may belong to the
      // equilibrium: each comes back once, and a minimisation decides.
      if (machine.reseeds < kReseeds && alignMembersWithTheBulk()) {
        ++machine.reseeds;
        machine.curStep = 4;
        resetIterations();
        return 0;
      }
      // The screen's bound holds only if the estimate it starts from was the
      // phase's least affinity, which no estimator ensures: the pass that ends
      // the run estimates every phase the screen passed, but those whose
      // model proves them undersaturated; then the test of stability.
      useConvergedMultiplier(liquidPresent);
      machine.hasSupersaturation = evaluateSaturationState(st.solidAffinity.data(), st.liquidAffinity.data(), SATURATION_PROVEN);
      oxygenMultiplier.valid = false;
      if (machine.hasSupersaturation) {
        machine.curStep = 3;
        return 0;
      }
      if (!liquidPresent && st.fo2Path == FO2_NONE && st.fo2PathReleased != FO2_NONE && !machine.bufferOfferedAgain &&
          !aBasinTrialIsUnderWay() && theConvergedSolidsTakeTheBuffer()) {
        resetIterations();
        machine.curStep = 4;
        return 0;
      }
      return actOnTheTestOfStability(liquidPresent);
    }
    case 13: {
      const bool solidsOrFluids = st.fracSolids || st.fracFluids;
      if (solidsOrFluids) {
        st.fracMass = 0.0;
        if (!st.fracSolidComp.empty())
          for (int i = 0; i < npc; ++i) {
            if (solids[i].type != ROW_PHASE || i >= static_cast<int>(st.nFracInstances.size()) ||
                st.nFracInstances[static_cast<std::size_t>(i)] <= 0)
              continue;
            const int last = solids[i].na == 1 ? i : i + solids[i].na;
            for (int row = i; row <= last; ++row)
              std::fill(st.fracSolidComp[row].begin(), st.fracSolidComp[row].end(), 0.0);
          }
      } else if (st.fracLiquids) {
        st.fracMass = 0.0;
      }
      if (st.fracLiquids && !st.fracLiquidComp.empty()) std::fill(st.fracLiquidComp.begin(), st.fracLiquidComp.end(), 0.0);
      if (st.outputMode == OUTPUT_TBL || st.outputMode == OUTPUT_BOTH_0 || st.outputMode == OUTPUT_BOTH) {
        if (solidsOrFluids && st.fracSolidComp.empty()) {
          st.fracSolidComp.assign(static_cast<std::size_t>(npc), std::vector<double>());
          st.nFracInstances.assign(static_cast<std::size_t>(npc), 0);
        }
        if (st.fracLiquids && st.fracLiquidComp.empty()) st.fracLiquidComp.assign(static_cast<std::size_t>(nlc), 0.0);
        if ((solidsOrFluids || st.fracLiquids) && previousTovrinState == nullptr)
          previousTovrinState = copyTovrinStateStructure(tovrinState, nullptr);
        if (putOutputDataToFileHook) putOutputDataToFileHook(nullptr);
        if (additionalOutput) additionalOutput(addOutputFileName);
      }
      return endRun(STATUS_RUN_OK);
    }
    default:
      // No stage leads here: a run that would is no success.
      return endRun(STATUS_REFUSED);
  }
}

}  // namespace orv
