// Start-up of the console program: calculation mode, path bounds and run modes
// from the environment, and the banner.
#pragma once

#include <string>
#include <vector>

namespace orv {

extern double Pmax, Pmin;  // bars
extern double Tmax, Tmin;  // kelvin
extern int modeFlag;       // 0 isentropic, 1 isothermal, 2 isobaric, 4 P-T path, 5 isochoric, 6 isenthalpic
extern int ptpathFlag;     // 3 geothermal, 4 path, 7 grid, 8 file, 9 pseudosection
extern const double thisversion;
extern const std::string filestatus;

// The mode named by ORVENTALIS_CALC_MODE, or 0 when unset or unmatched.
int calcModeFromEnvironment();
// One message per environment setting that is set but cannot be used: a
// calculation mode that is none of the four names, a path bound that is not a
// finite number.
std::vector<std::string> environmentErrors();
// One message per run or path mode word (ORVENTALIS_RUN_MODE,
// ORVENTALIS_PTPATH_MODE) that is set but names no mode: such a word leaves the
// mode at its default.
std::vector<std::string> environmentNotices();
// Asks until a calculation mode is chosen; end of input keeps the default, mode 1.
int askCalculationMode();
// Fixes the calculation mode and prints its line; 1 on success.
int assignGlobalStatics(int mode);
int getEnvironmentSettings();
void splashScreen(double version);
// The version number as "i.m.p".
std::string versionText(double version);

// Runs the start-up up to the menu; returns the exit status when the program
// must stop, -1 when the menu may start.
int runStartup(int argc);

}  // namespace orv
