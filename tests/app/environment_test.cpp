// Path bounds and run modes from the environment, and the version text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/startup.h"
#include "core/mode.h"
#include "core/tables.h"

namespace orv {
namespace {

// Sets environment variables, lets getEnvironmentSettings read them and compares the globals it
// fills: the pressure and temperature bounds, modeFlag and ptpathFlag. The calculation mode is
// chosen before the settings are read, because the default bounds differ between modes. Variables
// outlast a read, so they are cleared before each new combination. The version text needs none of
// this.
void clearEnvironment() {
  for (const char* name : {"ORVENTALIS_MAXP", "ORVENTALIS_MINP", "ORVENTALIS_MAXT", "ORVENTALIS_MINT",
                           "ORVENTALIS_RUN_MODE", "ORVENTALIS_PTPATH_MODE"})
    unsetenv(name);
}

TEST(Environment, BoundsAreClamped) {
  ASSERT_EQ(setCalculationMode(CALC_MODE_ZARVO), 1);
  clearEnvironment();
  // Pressures under 1 are raised to 1; temperatures are given in Celsius, held at 0 C or above and
  // stored in kelvin, so -5 becomes 273.15.
  setenv("ORVENTALIS_MAXP", "0.5", 1);
  setenv("ORVENTALIS_MINP", "0", 1);
  setenv("ORVENTALIS_MAXT", "-5", 1);
  setenv("ORVENTALIS_MINT", "-3", 1);
  getEnvironmentSettings();
  EXPECT_EQ(Pmax, 1.0);
  EXPECT_EQ(Pmin, 1.0);
  EXPECT_EQ(Tmax, 273.15);
  EXPECT_EQ(Tmin, 273.15);
  clearEnvironment();
  getEnvironmentSettings();
  EXPECT_EQ(Pmax, 30000.0);
  EXPECT_EQ(Pmin, 1.0);
  EXPECT_EQ(Tmax, 2000.0 + 273.15);
  EXPECT_EQ(Tmin, 500.0 + 273.15);
}

TEST(Environment, VuxoraDefaults) {
  ASSERT_EQ(setCalculationMode(CALC_MODE_VUXORA), 1);
  clearEnvironment();
  getEnvironmentSettings();
  EXPECT_EQ(Pmax, 40000.0);
  EXPECT_EQ(Pmin, 1.0);
  EXPECT_EQ(Tmax, 2500.0 + 273.15);
  EXPECT_EQ(Tmin, 1000.0 + 273.15);
}

TEST(Environment, RunAndPathModeWords) {
  ASSERT_EQ(setCalculationMode(CALC_MODE_ZARVO), 1);
  struct Case {
    const char* run;
    int modeFlag;
  };
  // A word must begin with a mode's full name, in any case: isentropicXYZ gives 0, while iso and
  // isobar fall short and leave the default 4.
  for (const Case& c : {Case{"ISOBARIC", 2}, Case{"isentropicXYZ", 0}, Case{"iso", 4}, Case{"isenthalpic_more", 6},
                        Case{"Isochoric", 5}, Case{"isothermal", 1}, Case{"ptpath", 4}, Case{"isobar", 4}}) {
    clearEnvironment();
    setenv("ORVENTALIS_RUN_MODE", c.run, 1);
    EXPECT_EQ(getEnvironmentSettings(), c.modeFlag) << c.run;
    EXPECT_EQ(modeFlag, c.modeFlag) << c.run;
  }
  struct PathCase {
    const char* path;
    int ptpathFlag;
  };
  for (const PathCase& c : {PathCase{"Geothermal", 3}, PathCase{"files", 8}, PathCase{"grids", 7},
                            PathCase{"PSEUDOSECTIONS", 9}, PathCase{"pathway", 4}, PathCase{"geo", 4}}) {
    clearEnvironment();
    setenv("ORVENTALIS_PTPATH_MODE", c.path, 1);
    getEnvironmentSettings();
    EXPECT_EQ(ptpathFlag, c.ptpathFlag) << c.path;
    EXPECT_EQ(modeFlag, 4);
  }
}

TEST(Environment, VersionText) {
  // Two decimals make one part: 2.0301 splits into 2, 03 and 01, and 2.1 into 2, 10 and 00. The
  // 1e-8 lies far below the last pair.
  EXPECT_EQ(versionText(2.0301 + 1e-8), "2.3.1");
  EXPECT_EQ(versionText(2.04 + 1e-8), "2.4.0");
  EXPECT_EQ(versionText(2.1 + 1e-8), "2.10.0");
  EXPECT_EQ(versionText(0.0), "0.0.0");
}

}  // namespace
}  // namespace orv
