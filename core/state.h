// The state record of one system and its calculation path, and its operations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/tables.h"

namespace orv {

enum Fo2Path {
  FO2_ABSOLUTE = -1,
  FO2_NONE = 0,
  FO2_HM = 1,
  FO2_NNO = 2,
  FO2_QFM = 3,
  FO2_COH = 4,
  FO2_IW = 5,
  FO2_QFM_P3 = 6,
  FO2_QFM_P2 = 7,
  FO2_QFM_P1 = 8,
  FO2_QFM_M1 = 9,
  FO2_QFM_M2 = 10,
  FO2_QFM_M3 = 11,
  FO2_QFM_M4 = 12,
  FO2_QFM_M5 = 13,
  FO2_QFM_M6 = 14,
  FO2_QFM_M7 = 15,
  FO2_QFM_M8 = 16,
  FO2_QFM_M9 = 17,
  FO2_QFM_P05 = 18,
  FO2_QFM_P15 = 19,
};

enum OutputMode {
  OUTPUT_NONE = 0,
  OUTPUT_TBL = 1,
  OUTPUT_BOTH_0 = 2,
  OUTPUT_BOTH = 3,
  OUTPUT_TXT_0 = 4,
  OUTPUT_TXT = 5,
};

enum RunStatus {
  STATUS_LIQUIDUS_FOUND = 0,
  STATUS_LIQUIDUS_MAX_T = 1,
  STATUS_LIQUIDUS_MIN_T = 2,
  STATUS_LIQUIDUS_TIME = 3,
  STATUS_LIQUIDUS_SOLIDS = 4,
  STATUS_RUN_OK = 5,
  STATUS_QUAD_ITER = 6,
  STATUS_STEP_ZERO = 7,
  STATUS_STEP_MAX = 8,
  STATUS_ADD_SOLID_FROM_LIQUID = 9,
  STATUS_ADD_SOLID_FROM_SOLIDS = 10,
  STATUS_ADD_LIQUID = 11,
  STATUS_RANK_DEFICIENT = 12,
  STATUS_TIME_LIMIT = 13,
  STATUS_WET_LIQUIDUS_NOT_FOUND = 14,
  STATUS_WET_LIQUIDUS_ENGINE_FAILED = 15,
  // The engine or the liquidus search would not start: conditions outside the
  // range computed, or a bulk composition that no liquid can hold.
  STATUS_REFUSED = 16,
  // A converged state whose phases do not hold the bulk composition the run
  // started from (less what the calculation took out): a wrong state, not a
  // stall of the iteration.
  STATUS_MASS_BALANCE = 17,
  // A converged assemblage that still had a phase below its tangent plane
  // once the run had added all the compositions it may.
  STATUS_NOT_STABLE = 18,
};

using DoubleRows = std::vector<std::vector<double>>;

// What a run made of a basin of the liquid model that lay below the plane
// of its answer: a trial of it reached a state no lower than the answer, it
// was never tried (the choice's calls were spent), or its trial failed (its
// minimisation failed, or took its liquid out or released its buffer, and
// reached no state of the basin).
enum BasinTrial { BASIN_TRIED = 0, BASIN_UNTRIED = 1, BASIN_FAILED = 2 };

// A liquid of another basin of the liquid model (a liquid of iron oxides, or
// of the phosphate corner, beside a silicate melt) that lay below the tangent
// plane of an assemblage when its run succeeded: the model would unmix it,
// but the limit on the number of liquids keeps it out.
struct LiquidBeyondTheLimit {
  double distance = 0.0;         // J per mole of liquid components; below the plane: negative
  std::vector<double> oxideWt;   // nc: its composition, wt% of the oxides (100 in all)
  int trial = BASIN_TRIED;       // a BasinTrial: what the run made of its basin
};
// Coefficient arrays set by the front end on the current state. Copies share
// them (they are settings of the run, not of one record); the last holder frees them.
using SharedCoefficients = std::shared_ptr<std::vector<double>>;

// One system and its calculation path. Arrays are owned by the record; an empty
// array stands for an absent one (no array here is legitimately empty when present).
struct TovrinState {
  std::vector<double> bulkComp;  // nc, moles of oxides
  std::vector<double> bulkMass;  // nc, grams of oxides
  ThermoData systemProps;
  DoubleRows liquidComp;  // nLiquids x nlc
  int nLiquids = 1;
  DoubleRows liquidStep;  // nLiquids x nlc
  double liquidMass = 0.0;
  ThermoData liquidProps;
  int liquidsAllowed = 0;
  int liquidDropCount = 0;
  DoubleRows solidComp;  // npc x max(1, instances)
  std::vector<int> nSolidInstances;  // npc
  DoubleRows solidStep;  // npc x max(1, instances)
  double solidMass = 0.0;
  std::vector<int> solidsAllowed;  // npc, used per phase
  std::vector<int> dropCount;      // npc
  ThermoData solidProps;
  double tStart = 0.0, tStop = 0.0, tInc = 0.0;
  double hStop = 0.0, hInc = 0.0;
  double sStop = 0.0, sInc = 0.0;
  double T = 0.0;
  double pStart = 0.0, pStop = 0.0, pInc = 0.0;
  double vStop = 0.0, vInc = 0.0;
  double dPdT = 0.0, dPdH = 0.0, dPdS = 0.0, dTdV = 0.0;
  double P = 0.0;
  double log10fO2 = 0.0;
  int fo2Path = FO2_NONE;
  double fo2Offset = 0.0;
  double oxygenMoles = 0.0;
  int engineFlagA = 0;
  int fo2PathReleased = 0;
  int engineFlagB = 0;
  int aH2OFixed = 0;
  double aH2O = 0.0;
  double initialMass = 0.0;
  int fracSolids = 0, fracLiquids = 0, fracFluids = 0;
  DoubleRows fracSolidComp;            // npc rows (a row may be absent) or absent
  std::vector<int> nFracInstances;     // npc or absent
  std::vector<double> fracLiquidComp;  // nlc or absent
  double fracMass = 0.0;
  int isenthalpic = 0;
  double refEnthalpy = 0.0;
  int isentropic = 0;
  double refEntropy = 0.0;
  double tStep = 0.0;
  int isochoric = 0;
  double refVolume = 0.0;
  double pStep = 0.0;
  int assimilantOn = 0;
  DoubleRows assimilantComp;            // npc + nc slots or absent
  std::vector<int> nAssimilantComp;     // npc + nc or absent
  int assimilantUnits = 0;
  double assimilantMass = 0.0;
  double assimilantT = 0.0;
  int assimilantSteps = 0;
  double assimilantLiquidMass = 0.0;
  DoubleRows assimilantLiqComp;         // npc + nlc slots or absent
  std::vector<int> nAssimilantLiqComp;  // npc + nlc or absent
  double assimilatedMass = 0.0;
  double assimilantT2 = 0.0;
  int assimilantStepsDone = 0;
  ThermoData assimilantProps;
  std::string ptPathFile;
  int outputMode = OUTPUT_NONE;
  std::vector<double> solidAffinity;   // npc or absent
  std::vector<double> liquidAffinity;  // nlc or absent
  double minF = 0.0;
  SharedCoefficients fracCoeffLiquid;  // nlc
  double minPhiLiquid = 0.0;
  SharedCoefficients fracCoeffFluid;   // 2
  double minPhiFluid = 0.0;
  SharedCoefficients fracCoeffSolid;   // npc
  double maxF = 0.0;
  double fracCoeff = 0.0;
  // Set by the engine at each success (emptied when a run starts): each
  // liquid listed lies below the state's tangent plane, with what the run
  // made of its basin. Empty: nothing lies below it.
  std::vector<LiquidBeyondTheLimit> liquidsBeyondTheLimit;
  // Where liquids of other basins lie below the plane, the basin of the
  // liquid present tried with other solids (a BasinTrial); -1 where no such
  // trial was needed.
  int ownBasinTrial = -1;
  // J: where the phases present lie further from the potentials of the
  // assemblage than the test of stability's tolerance, how far (a phase
  // less than that below the plane goes unseen); 0 otherwise.
  double stabilityMisfit = 0.0;
};

// The engine's record for the projection onto the equality constraints.
struct Constraints {
  std::vector<double> multipliers;       // 2 nc + 4
  std::vector<double> o2Multipliers;     // nc + 1
  std::vector<double> extraMultipliers;  // 4
  DoubleRows liquidDelta;                // nlc x nlc
  DoubleRows solidDelta;                 // npc x max(1, na of the row's phase)
  double tNew = 0.0, pNew = 0.0, log10fO2New = 0.0;
};

// Global states shared by the subsystems.
extern TovrinState* tovrinState;
extern TovrinState* bestState;
extern TovrinState* previousTovrinState;

TovrinState* allocTovrinStatePointer();
TovrinState* createTovrinState();
TovrinState* copyTovrinStateStructure(const TovrinState* src, TovrinState* dst);
TovrinState* copyStateInfo(TovrinState* dst, const TovrinState* src);
void destroyTovrinStateStructure(TovrinState* state);
// Resizes the path history; records added are bare and must be filled by a copy
// into them before being read. Returns the (possibly moved) first record.
TovrinState* reAllocTovrinStatePointer(std::vector<TovrinState>& array, int oldCount, int newCount);
// Applies the defaults of a new state (all but the output mode) to `state`.
void applyStateDefaults(TovrinState* state);

Constraints* allocConstraintsPointer();
void destroyConstraintsStructure(Constraints* constraints);

const char* tovrin_support_ver();

}  // namespace orv
