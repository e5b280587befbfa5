// The calculation mode: selection of the model tables and the per-oxide output
// switch. The mode is fixed once per process.
#include "core/mode.h"

#include <cstdio>
#include <cstring>

#include "core/calibration.h"

#include "core/state.h"
#include "core/tables.h"

namespace orv {

// Selects the model tables for the process-wide calculation mode and derives the per-oxide output
// switch from it. Setting the mode, or reading it for the first time, runs initializeLibrary,
// which points these shared pointers and counts at the chosen tables and then starts the
// derivation over them. Success latches iAmInitialized, after which neither function changes the
// mode.
int calculationMode = CALC_MODE_YRVANE;
// The mode 0 branch of initializeLibrary assigns no tables and relies on these initial values.
SolidTableEntry* solids = yrvaneSolids;
int npc = yrvaneNpc;
LiquidComponent* liquid = yrvaneLiquid;
int nlc = yrvaneNlc;
int nls = yrvaneNls;
int nc = kOxideCount;

TovrinInputData tovrinInputData;
std::vector<int> outsw;

namespace {
bool iAmInitialized = false;
}  // namespace

bool calculationModeFixed() { return iAmInitialized; }

int setCalculationMode(int mode) {
  if (iAmInitialized) {
    if (tovrinState == nullptr) return 0;
    applyStateDefaults(tovrinState);
    return 0;
  }
  // Only the five calibrations exist; any other value would select tables that
  // no liquid model can serve.
  if (mode < CALC_MODE_YRVANE || mode > CALC_MODE_ZARVO_CO2_H2O) return 0;
  calculationMode = mode;
  // Runs after calculationMode is set, because the hidden oxides depend on it; a switch that
  // already has entries is kept.
  if (outsw.empty()) setoutput();
  // A failed derivation leaves the mode unfixed, so a later call can try again.
  if (initializeLibrary() == 0) return 0;
  iAmInitialized = true;
  if (const char* notice = calibrationNotice(mode)) std::fprintf(stderr, "%s\n", notice);
  return 1;
}

int getCalculationMode() {
  // Reading also fixes the mode: after a successful set-up here, setCalculationMode can no longer
  // choose another.
  if (!iAmInitialized) {
    if (initializeLibrary() == 0) return calculationMode;
    iAmInitialized = true;
  }
  return calculationMode;
}

int initializeLibrary() {
  switch (calculationMode) {
    case CALC_MODE_VUXORA:
      solids = vuxoraSolids;
      npc = vuxoraNpc;
      liquid = vuxoraLiquid;
      nlc = vuxoraNlc;
      nls = vuxoraNls;
      break;
    case CALC_MODE_ZARVO_CO2:
    case CALC_MODE_ZARVO_CO2_H2O:
      solids = zarvoFluidSolids;
      npc = zarvoFluidNpc;
      liquid = zarvoFluidLiquid;
      nlc = zarvoFluidNlc;
      nls = zarvoFluidNls;
      break;
    default:
      if (calculationMode <= CALC_MODE_YRVANE) {
        calculationMode = CALC_MODE_YRVANE;  // the load-time tables stay current
      } else {
        solids = zarvoSolids;
        npc = zarvoNpc;
        liquid = zarvoLiquid;
        nlc = zarvoNlc;
        nls = zarvoNls;
      }
      break;
  }
  return InitComputeDataStruct();
}

void setoutput() {
  if (outsw.empty()) outsw.assign(static_cast<std::size_t>(nc), 0);
  if (nc < 4) return;
  // Stops before the last three entries, which keep the 0 from the assign: with nc = 10 it covers
  // 0..6.
  for (int i = 0; i <= nc - 4; ++i) {
    const char* label = bulkSystem[i].label;
    outsw[i] = static_cast<int>(std::strlen(label));
    const bool hidden =
        (calculationMode == CALC_MODE_ZARVO && std::strncmp(label, "CO2", 3) == 0) ||
        (calculationMode == CALC_MODE_VUXORA &&
         (std::strncmp(label, "MnO", 3) == 0 || std::strncmp(label, "NiO", 3) == 0 ||
          std::strncmp(label, "CoO", 3) == 0 || std::strncmp(label, "CO2", 3) == 0));
    if (hidden) outsw[i] = 0;
  }
}

}  // namespace orv
