// A calculation on a node: the host's bulk composition applied to the node's
// system, the engine (or the wet-liquidus search) run at the host's T and P
// and constraint, and one property row per phase present; the external status
// codes and their messages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"
#include "api/viscosity.h"
#include "engine/engine_state.h"
#include "engine/fractionation.h"
#include "engine/liquidus.h"
#include "engine/tovrin.h"
#include "engine/tp_corrections.h"
#include "io/summary_tables.h"

namespace orv::api {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct StatusCode {
  int code;
  const char* message;
};
// By zarvoStatus.
constexpr StatusCode kStatusCodes[] = {
    {500, "Successfully found liquidus.  No errors detected."},
    {501, "Liquidus not found.  Maximum temperature reached."},
    {502, "Liquidus not found.  Minimum temperature reached."},
    {503, "Liquidus not found.  Time limit exceeded."},
    {504, "Liquidus not found.  Solids / multiple liquids present."},
    {0, "Successful run.  No errors."},
    {1, "Quadratic iterations exceeded."},
    {100, "Steplength for linear search tending towards zero."},
    {101, "Steplength for linear search tending towards maximum."},
    {102, "Error condition detected in adding a liquid to the assemblage (1)."},
    {103, "Error condition detected in adding a liquid to the assemblage (2)"},
    {104, "Error condition detected in adding a liquid to the assemblage (3)"},
    {105, "Rank deficiency condition detected.  Most likely a consequence of phase rule violation."},
    {106, "Time limit exceeded."},
    {107, "Unspecified internal fatal error."},
    {505, "(Wet) Liquidus not found.  Failure in tovrin() stage."},
    {108, "Calculation refused.  Conditions or bulk composition outside the model."},
    {109, "Mass balance lost.  The phases do not hold the bulk composition."},
    {110, "No stable assemblage reached.  A phase lies below the tangent plane."},
};
// A result the library refuses because a number of it is not finite.
static_assert(sizeof(kStatusCodes) / sizeof(kStatusCodes[0]) == STATUS_NOT_STABLE + 1, "a code for every run status");
constexpr StatusCode kNotFiniteStatus{111, "Result refused.  A value of the result is not a finite number."};
constexpr StatusCode kUndefinedStatus{1000, "Undefined error condition."};

const char* statusMessage(int code) {
  for (const StatusCode& s : kStatusCodes)
    if (s.code == code) return s.message;
  for (const StatusCode& s : {kNotFiniteStatus, kUndefinedStatus})
    if (s.code == code) return s.message;
  return "Unknown error condition.";
}

}  // namespace

int externalStatus(int runStatus) {
  constexpr int n = sizeof(kStatusCodes) / sizeof(kStatusCodes[0]);
  return runStatus >= 0 && runStatus < n ? kStatusCodes[runStatus].code : kUndefinedStatus.code;
}

namespace {

enum CalculationKind { KIND_WET_LIQUIDUS = 0, KIND_ISOTHERMAL, KIND_ISENTHALPIC, KIND_ISENTROPIC, KIND_ISOCHORIC };

// What one calculation gives back, kept for the process so that the arrays are
// not made again on every call.
struct NodeResult {
  Slots slots;
  double temperature = 0.0, pressure = 0.0, constraint = 0.0;
  std::vector<double> bulkGrams;
  int status = 0;
};
NodeResult result;
// Whether the summary tables have been written by this library in this process.
bool writeorappend = false;

// The engine run to its end; an interrupted run is abandoned so that the next
// calculation starts afresh, with the node's phase allowances as they were.
void runEngine(TovrinState& s, int kind) {
  const std::vector<int> allowed = s.solidsAllowed;
  try {
    if (kind == KIND_WET_LIQUIDUS) {
      findWetLiquidus();
      return;
    }
    // The engine holds a reference from the T or P it starts at: T or P first
    // moved to meet it with the phases as they are, as a path step does.
    if (s.isenthalpic) correctTforChangeInEnthalpy();
    if (s.isentropic) correctTforChangeInEntropy();
    if (s.isochoric) correctPforChangeInVolume();
    for (int calls = 1;; ++calls) {
      if (tovrin() != 0) return;
      checkpoint();
      if (calls >= kTovrinCallBudget) {
        tovrinAbandonRun();
        zarvoStatus = STATUS_TIME_LIMIT;
        return;
      }
    }
  } catch (...) {
    tovrinAbandonRun();
    liquidusAbandonSearch();
    s.solidsAllowed = allowed;
    throw;
  }
}

// One row per liquid, per solid instance, the oxygen exchanged with a buffer
// and the bulk; the sums of the system for the reference bookkeeping.
ThermoData buildRows(TovrinState& s) {
  const double t = s.T, p = s.P;
  Slots& slots = result.slots;
  slots.clear();
  slots.perRow = rowWidth();
  slots.add("bulk", -20);
  slots.add("oxygen", -10);

  double ox[kOxideRows];
  std::vector<double> meltOxides(at(nc), 0.0);
  ThermoData liquidSum, solidSum;
  double o2Held = 0.0;
  if (s.liquidMass != 0.0) {
    for (int l = 0; l < s.nLiquids; ++l) {
      const std::vector<double>& m = s.liquidComp[at(l)];
      double n = 0.0;
      for (int j = 0; j < nlc; ++j) {
        n += m[at(j)];
        o2Held += oxygen.o2PerLiquid[at(j)] * m[at(j)];
      }
      ThermoData td;
      phaseTotals(-1, m.data(), n, t, p, true, &td, ox);
      double* row = slots.add("liquid", l);
      putThermoColumns(row, td);
      double grams = 0.0;
      for (int i = 0; i < nc; ++i) {
        row[11 + i] = ox[i];
        grams += ox[i];
        meltOxides[at(i)] += ox[i];
      }
      putRowTail(row, grams, n, td.v, viscosityFromShaw(ox, t));
      addScaled(&liquidSum, td, 1.0);
    }
  }

  std::vector<double> m(at(std::max(1, largestNa())));
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int na = solids[row].na;
    if (na > 1 && s.nSolidInstances[at(row)] > 0) requirePhaseModel(row);
    for (int x = 0; x < s.nSolidInstances[at(row)]; ++x) {
      double mixingMoles = 0.0;
      if (na == 1) {
        m[0] = s.solidComp[at(row)][at(x)];
        o2Held += oxygen.o2PerSolid[at(row)] * m[0];
      } else {
        for (int k = 0; k < na; ++k) {
          m[at(k)] = s.solidComp[at(row + 1 + k)][at(x)];
          o2Held += oxygen.o2PerSolid[at(row + 1 + k)] * m[at(k)];
        }
        mixingMoles = s.solidComp[at(row)][at(x)];
      }
      ThermoData td;
      const double n = phaseTotals(row, m.data(), mixingMoles, t, p, true, &td, ox);
      double* slot = slots.add(solids[row].label, 10 * (row + 1) + x);
      putThermoColumns(slot, td);
      double grams = 0.0;
      for (int i = 0; i < nc; ++i) {
        slot[11 + i] = ox[i];
        grams += ox[i];
      }
      putRowTail(slot, grams, n, td.v, grams);
      addScaled(&solidSum, td, 1.0);
    }
  }
  double* bulkRow = slots.values.data();
  double* oxygenRow = bulkRow + rowWidth();

  if (s.fo2Path != FO2_NONE) {
    const double w = o2Held - s.oxygenMoles;
    const ThermoData o2 = oxygenGas(t, p);
    ThermoData exchanged;
    addScaled(&exchanged, o2, w);
    putThermoColumns(oxygenRow, exchanged);
    putOxygenOxides(oxygenRow + 11, w);
    oxygenRow[12 + nc] = o2.v != 0.0 ? kO2Weight / (10.0 * o2.v) : 0.0;
    oxygenRow[13 + nc] = w * kO2Weight;
  }
  oxygenRow[11 + nc] = s.log10fO2;
  // Without a buffer the phases may fix no oxygen fugacity: NaN says so.
  if (s.fo2Path == FO2_NONE) slots.undefinedAt = static_cast<long>(rowWidth() + 11 + nc);

  ThermoData system = liquidSum;
  addScaled(&system, solidSum, 1.0);
  putThermoColumns(bulkRow, system);
  double grams = 0.0, moles = 0.0;
  for (int i = 0; i < nc; ++i) {
    bulkRow[11 + i] = s.bulkComp[at(i)] * bulkSystem[i].mw;
    grams += bulkRow[11 + i];
    moles += s.bulkComp[at(i)];
  }
  // Crystals stiffen the melt: (1 - 2 phi)^-2 for a solid volume fraction phi,
  // while the liquid is the larger part.
  double viscosity = 0.0;
  if (liquidSum.v > solidSum.v)
    viscosity = viscosityFromShaw(meltOxides.data(), t) - 2.0 * std::log10(1.0 - 2.0 * solidSum.v / system.v);
  putRowTail(bulkRow, grams, moles, system.v, viscosity);
  return system;
}

struct NodeRequest {
  const char* function;  // the exported form, for its messages
  int node;
  int kind;
  double pressure, temperature, constraint;
  const double* grams;
  int outputFlag;
};

// What each constrained kind holds: its switch, reference, stop and increment
// in the state, the system total it is taken from, and the factor from the
// state's unit to the host's (J/bar to cm3 for a volume). In the order in
// which a kind 1 looks for the switch a previous call left set.
struct Held {
  int TovrinState::*held;
  double TovrinState::*reference;
  double TovrinState::*stop;
  double TovrinState::*increment;
  double ThermoData::*total;
  double toHost;
  const char* name;
  const char* unit;  // of the host
};
constexpr Held kHeld[] = {
    {&TovrinState::isenthalpic, &TovrinState::refEnthalpy, &TovrinState::hStop, &TovrinState::hInc, &ThermoData::h,
     1.0, "enthalpy", "J"},
    {&TovrinState::isentropic, &TovrinState::refEntropy, &TovrinState::sStop, &TovrinState::sInc, &ThermoData::s, 1.0,
     "entropy", "J/K"},
    {&TovrinState::isochoric, &TovrinState::refVolume, &TovrinState::vStop, &TovrinState::vInc, &ThermoData::v, 10.0,
     "volume", "cm3"},
};
// A held value the system's own total misses by more than this share was not
// reached: T or P stopped at the end of its range.
constexpr double kHeldTolerance = 1e-6;
const Held* heldBy(int kind) {
  return kind >= KIND_ISENTHALPIC && kind <= KIND_ISOCHORIC ? &kHeld[kind - KIND_ISENTHALPIC] : nullptr;
}

// Appends an equilibrium to the summary tables (the first time in the process
// afresh). The writer takes the output mode and the solids' oxygen from the
// current system: the equilibrium is the current system while it writes.
void writeTables(TovrinState& equilibrium) {
  struct Current {
    TovrinState* node = tovrinState;
    ~Current() { tovrinState = node; }
  } const current;
  tovrinState = &equilibrium;
  putMultipleDataToFile("majors_tbl.txt", "traces_tbl.txt", &equilibrium, 1, writeorappend ? 0 : 1);
  writeorappend = true;
}

// A result that is refused (or a call otherwise ended) after the engine has
// run changes nothing it does not hand back: while this lives, an exception
// puts the process's record of removed material back as it was before the
// run, and the node to start its next calculation from the host's grams.
class UndoUnlessTheResultStands {
 public:
  UndoUnlessTheResultStands(TovrinState& node, const double* grams, std::optional<TovrinState> record)
      : node_(node), grams_(grams), record_(std::move(record)), unwinding_(std::uncaught_exceptions()) {}
  ~UndoUnlessTheResultStands() {
    if (std::uncaught_exceptions() == unwinding_) return;
    setBulkFromScratch(node_, grams_);
    if (record_) {
      if (previousTovrinState == nullptr) previousTovrinState = allocTovrinStatePointer();
      *previousTovrinState = *record_;
    } else {
      destroyTovrinStateStructure(previousTovrinState);
      previousTovrinState = nullptr;
    }
  }
  UndoUnlessTheResultStands(const UndoUnlessTheResultStands&) = delete;
  UndoUnlessTheResultStands& operator=(const UndoUnlessTheResultStands&) = delete;

 private:
  TovrinState& node_;
  const double* grams_;
  std::optional<TovrinState> record_;
  int unwinding_;
};

// The calculation itself, into `result`; the host's arrays are not touched.
void calculate(const NodeRequest& q) {
  prepareModel();
  if (q.kind < KIND_WET_LIQUIDUS || q.kind > KIND_ISOCHORIC)
    refuse("calculationKind " + std::to_string(q.kind) +
           " is none of 0 (wet liquidus), 1 (at T and P), 2 (enthalpy held), 3 (entropy held), 4 (volume held)");
  requireConditions(q.temperature, q.pressure);
  requireGrams(q.grams);
  requireCalibratedGrams(q.grams);
  const Held* held = heldBy(q.kind);
  if (held != nullptr && !std::isfinite(q.constraint)) refuse("the constraint value is not a number");
  requireLiquidModel();

  bool existed = false;
  TovrinState& s = *selectNode(q.node, &existed);
  // The wet liquidus is searched from the liquid: the crystals or fluid an
  // earlier call (or one interrupted) left on the node would only make the
  // search refuse to start.
  if (q.kind == KIND_WET_LIQUIDUS || !(existed && anyNonZero(s.bulkComp)) || !applyBulkChange(s, q.grams))
    setBulkFromScratch(s, q.grams);
  if (s.liquidMass == 0.0 && !std::any_of(s.nSolidInstances.begin(), s.nSolidInstances.end(), [](int n) { return n > 0; }))
    refuse("the bulk composition is empty: no phase holds the system");

  int saved[3];
  for (int k = 0; k < 3; ++k) saved[k] = std::exchange(s.*kHeld[k].held, 0);
  s.T = s.tStart = s.tStop = q.temperature;
  s.tInc = 0.0;
  s.P = s.pStart = s.pStop = q.pressure;

  // A constraint value is the step from the node's reference to it; the
  // engine holds the reference, so the step is taken before it runs, and T
  // (P for a volume) is left free.
  if (held == nullptr) {
    for (const Held& h : kHeld) s.*h.reference = 0.0;
  } else if (q.constraint == 0.0) {
    s.*held->reference = 0.0;
  } else {
    s.*held->held = 1;
    s.*held->stop = q.constraint / held->toHost;
    s.*held->increment = s.*held->stop - s.*held->reference;
    s.*held->reference += s.*held->increment;
    if (q.kind == KIND_ISOCHORIC) {
      s.pStart = s.pStop = 0.0;
    } else {
      s.tStart = s.tStop = 0.0;
    }
  }

  if ((s.fracSolids || s.fracFluids) && s.fracSolidComp.empty()) {
    s.fracSolidComp.assign(at(npc), {});
    s.nFracInstances.assign(at(npc), 0);
  }
  if (s.fracLiquids && s.fracLiquidComp.empty()) s.fracLiquidComp.assign(at(nlc), 0.0);
  const int savedFracLiquids = s.fracLiquids, savedFracSolids = s.fracSolids, savedFracFluids = s.fracFluids;

  // The record as the engine's removals find it (it may not exist yet).
  std::optional<TovrinState> record;
  if (previousTovrinState != nullptr) record = *previousTovrinState;

  runEngine(s, q.kind);

  const UndoUnlessTheResultStands undo(s, q.grams, std::move(record));
  // The equilibrium the tables record, before any fractionation: written once
  // the result stands.
  std::optional<TovrinState> tabled;
  if (q.kind != KIND_WET_LIQUIDUS && s.outputMode >= OUTPUT_BOTH_0) tabled = s;
  if (q.kind != KIND_WET_LIQUIDUS && q.outputFlag == 2) doBatchFractionation(s.fracCoeff);
  result.status = externalStatus(zarvoStatus);

  const ThermoData system = buildRows(s);

  // A held value out of reach leaves T (P for a volume) at the end of its
  // range, where the engine stops: no equilibrium under the constraint. The
  // node's reference becomes what it holds.
  const bool pressure = held != nullptr && held->total == &ThermoData::v;
  const bool atRangeEnd = pressure ? s.P <= kPFreeMin || s.P >= kPFreeMax : s.T <= kTFreeMin || s.T >= kTFreeMax;
  if (held != nullptr && q.constraint != 0.0 && (result.status == externalStatus(STATUS_RUN_OK) || atRangeEnd)) {
    const double wanted = s.*held->reference, reached = system.*held->total;
    if (!(std::fabs(reached - wanted) <= kHeldTolerance * std::fabs(wanted))) {
      char text[320];
      std::snprintf(text, sizeof text, "the %s held, %.6g %s, is not reached: the system holds %.6g %s at %s = %.6g %s",
                    held->name, wanted * held->toHost, held->unit, reached * held->toHost, held->unit,
                    pressure ? "P" : "T", pressure ? s.P : s.T, pressure ? "bar" : "K");
      report(q.function, text);
      result.status = kUndefinedStatus.code;
      s.*held->reference = reached;
    }
  }

  // The reference of a held kind is the system's total when it had none; a
  // kind 1 puts back the switches it found and takes the reference of the
  // first one set, to return it below and clear it.
  const Held* released = nullptr;
  if (q.kind == KIND_ISOTHERMAL) {
    for (int k = 0; k < 3; ++k) s.*kHeld[k].held = saved[k];
    for (int k = 0; k < 3 && released == nullptr; ++k)
      if (saved[k]) released = &kHeld[k];
    if (released != nullptr) s.*released->reference = system.*released->total;
  } else if (held != nullptr && s.*held->reference == 0.0) {
    s.*held->reference = system.*held->total;
  }

  if (q.outputFlag <= 1) {
    s.fracFluids = savedFracFluids, s.fracSolids = savedFracSolids, s.fracLiquids = savedFracLiquids;
    if (q.kind != KIND_WET_LIQUIDUS && q.outputFlag == 1) doBatchFractionation(s.fracCoeff);
  }

  result.constraint = 0.0;
  if (q.kind == KIND_ISOTHERMAL) {
    if (released != nullptr) result.constraint = s.*released->reference * released->toHost;
    for (const Held& h : kHeld) s.*h.held = 0, s.*h.reference = 0.0;
  } else if (held != nullptr) {
    result.constraint = s.*held->reference * held->toHost;
  }
  result.temperature = s.T;
  result.pressure = s.P;
  result.bulkGrams.resize(at(nc));
  for (int i = 0; i < nc; ++i) result.bulkGrams[at(i)] = s.bulkComp[at(i)] * bulkSystem[i].mw;

  // A state the model could not evaluate is no starting point either (see undo).
  requireFinite(result.slots);
  const double conditions[] = {result.temperature, result.pressure, result.constraint};
  requireFinite(conditions, 3, "the temperature, pressure and constraint returned");
  requireFinite(result.bulkGrams.data(), result.bulkGrams.size(), "the bulk grams returned");

  if (tabled) writeTables(*tabled);
}

// The calculation, as calculate; a refusal sets *code to its status code: a
// result refused as not finite has its own, any other refusal the undefined
// condition's.
void calculate(const NodeRequest& q, int* code) {
  try {
    calculate(q);
  } catch (const NotFinite&) {
    *code = kNotFiniteStatus.code;
    throw;
  } catch (...) {
    *code = kUndefinedStatus.code;
    throw;
  }
}

void putText(const char* message, char* text, int width) {
  if (width <= 0) return;
  std::strncpy(text, message, static_cast<std::size_t>(width));
}
void putMessage(int code, char* text, int width) { putText(statusMessage(code), text, width); }

// The scalars and the bulk back to the host.
void returnConditions(double* pressure, double* bulkComposition, double* constraintValue, double* temperature) {
  *pressure = result.pressure;
  *temperature = result.temperature;
  *constraintValue = result.constraint;
  std::copy(result.bulkGrams.begin(), result.bulkGrams.end(), bulkComposition);
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void zarvoprocess_(int* nodeIndex, int* calculationKind, double* pressure, double* bulkComposition,
                              double* constraintValue, double* temperature, char* phaseNames, int* nCharInName,
                              int* numberPhases, int* outputFlag, int* status, double* phaseProperties,
                              int* phaseIndices) {
  int refused = kUndefinedStatus.code;
  unguardedCall(
      "zarvoprocess_",
      [&] {
        requireAll({{nodeIndex, "nodeIndex"},
                    {calculationKind, "calculationKind"},
                    {pressure, "pressure"},
                    {bulkComposition, "bulkComposition"},
                    {constraintValue, "constraintValue"},
                    {temperature, "temperature"},
                    {phaseNames, "phaseNames"},
                    {numberPhases, "numberPhases"},
                    {outputFlag, "outputFlag"},
                    {status, "status"},
                    {phaseProperties, "phaseProperties"},
                    {phaseIndices, "phaseIndices"}});
        const int width = nonNegative(nCharInName, "nCharInName");
        calculate({"zarvoprocess_", *nodeIndex, *calculationKind, *pressure, *temperature, *constraintValue,
                   bulkComposition, *outputFlag},
                  &refused);
        *outputFlag = -1;
        *status = result.status;
        giveAll(result.slots, phaseNames, width, phaseIndices, phaseProperties, numberPhases);
        returnConditions(pressure, bulkComposition, constraintValue, temperature);
      },
      [&] {
        if (status != nullptr) *status = refused;
        if (numberPhases != nullptr) *numberPhases = 0;
        if (outputFlag != nullptr) *outputFlag = -1;
      });
}

extern "C" int driveZarvoProcess(int* failure, int* calculationKind, double* pressure, double* bulkComposition,
                                 double* constraintValue, double* temperature, char* phaseNames, int* nCharInName,
                                 int* numberPhases, int* outputFlag, char* errorMessage, int* nCharInMessage,
                                 double* phaseProperties, int* phaseIndices) {
  int code = kUndefinedStatus.code;
  const Outcome outcome = guardedCall("driveZarvoProcess", failure, [&] {
    requireAll({{calculationKind, "calculationKind"},
                {pressure, "pressure"},
                {bulkComposition, "bulkComposition"},
                {constraintValue, "constraintValue"},
                {temperature, "temperature"},
                {outputFlag, "outputFlag"},
                {errorMessage, "errorMessage"},
                {phaseNames, "phaseNames"},
                {phaseProperties, "phaseProperties"},
                {phaseIndices, "phaseIndices"}});
    const int width = nonNegative(nCharInName, "nCharInName");
    const int messageWidth = nonNegative(nCharInMessage, "nCharInMessage");
    const int capacity = openSlots(phaseNames, width, numberPhases, "numberPhases");
    calculate({"driveZarvoProcess", 1, *calculationKind, *pressure, *temperature, *constraintValue, bulkComposition,
               *outputFlag},
              &code);
    checkpoint();

    code = result.status;
    returnConditions(pressure, bulkComposition, constraintValue, temperature);
    putMessage(code, errorMessage, messageWidth);
    giveWithin(result.slots, phaseNames, width, capacity, phaseIndices, phaseProperties, numberPhases);
    return *calculationKind == 0 ? code == 500 : code == 0;
  }, [&](const std::string& reason) {
    // A refused call's message is its reason, as on standard error.
    if (errorMessage != nullptr && nCharInMessage != nullptr)
      putText((reason + ".").c_str(), errorMessage, *nCharInMessage);
  });
  return outcome == Outcome::Interrupted ? 1 : code;
}

extern "C" void zarvogeterrorstring_(int* status, char* errorMessage, int* nCharInMessage) {
  unguardedCall("zarvogeterrorstring_", [&] {
    const int code = *required(status, "status");
    const int width = nonNegative(nCharInMessage, "nCharInMessage");
    putMessage(code, width > 0 ? required(errorMessage, "errorMessage") : errorMessage, width);
  });
}
