// Calculation mode, table selection and the start-up derivation of model data.
#pragma once

#include <string>
#include <vector>

namespace orv {

// Names of the current input file and the first word of its title.
struct TovrinInputData {
  std::string inputFile;
  std::string title;
};
extern TovrinInputData tovrinInputData;

// Per-oxide output switch: label length when the oxide is shown, 0 when hidden.
extern std::vector<int> outsw;

// Fixes the calculation mode on the first call of the process (1) and refuses a
// mode outside 0..4 (0, nothing fixed). Later calls keep the mode, reset the
// current state's allowances and removal settings and return 0.
int setCalculationMode(int mode);
int getCalculationMode();
// Selects the tables of `calculationMode` and runs the derivation. Returns 1, or
// 0 when the tables are inconsistent (setupError() says why).
int initializeLibrary();
void setoutput();

// Fills the derived fields of the current tables. Returns 1, or 0 on a table
// inconsistency; nothing here ends the process.
int InitComputeDataStruct();
// The message of the last failed set-up, empty after a good one.
const std::string& setupError();

// Start-up steps of calculation mode 0 that need the standard-state evaluator
// or the mode-0 liquid's parameter table, which core cannot reach: the mode-0
// liquid installs them when it is part of the program (a program without it
// evaluates no liquid, so nothing it computes depends on them). Each returns
// 1, or 0 with *error set.
struct ModeZeroStartupSteps {
  // Re-bases the liquid rows that carry fusion data onto the liquid at 1673.15 K.
  int (*rebaseLiquid)(std::string* error) = nullptr;
  // Adds the parameter table's solid-row adjustments to the solid reference data.
  int (*adjustSolids)(std::string* error) = nullptr;
};
void installModeZeroStartupSteps(const ModeZeroStartupSteps& steps);

const char* zarvo_support_ver();

// For tests: whether the mode has been fixed in this process.
bool calculationModeFixed();

}  // namespace orv
