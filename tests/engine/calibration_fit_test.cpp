// The calibration's constraint table through the engine: every published
// phase-equilibrium fact of tools/calibration/constraints.tsv against the
// model, printed with the part it belongs to (fitted or held out), and each
// line asserted within its tolerance. The table's rules (kinds, tolerances,
// the held-out part) head the table itself; the fit is tools/calibration/fit.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "constraint_table.h"
#include "core/calibration.h"
#include "engine_fixture.h"
#include "experiment_runs.h"
#include "phases/register_phases.h"
#include "published_experiments.h"

namespace orv::test {
namespace {

const std::string kDir = ORV_CALIBRATION_DIR;

class CalibrationTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }
};
// The harness runs once per calculation mode its lines name; each process
// evaluates the lines of its own mode.
using CalibrationFit = CalibrationTable;
using CalibrationFaults = CalibrationTable;

// Name, centre, half-width of the prior, and its source; from parameters.tsv.
struct Prior {
  std::string name;
  double centre = 0.0, halfWidth = 0.0;
};
std::vector<Prior> readPriors(std::string* error) {
  std::vector<Prior> priors;
  std::ifstream in(kDir + "/parameters.tsv");
  if (!in) *error = "cannot open parameters.tsv";
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Prior p;
    std::string centre, half;
    if (!std::getline(f, p.name, '\t') || !std::getline(f, centre, '\t') || !std::getline(f, half, '\t')) {
      *error = "cannot read \"" + line + "\"";
      break;
    }
    p.centre = std::stod(centre);
    p.halfWidth = std::stod(half);
    priors.push_back(p);
  }
  return priors;
}

// The table reads, every tolerance follows the stated rule (twice the
// observation's and the model's allowance combined), both parts hold lines,
// and every declared fit parameter names a value of the tables whose shipped
// value lies inside its prior.
TEST_F(CalibrationTable, ReadsAndKeepsItsRules) {
  const ConstraintTable table = readConstraintTable(kDir);
  ASSERT_EQ(table.error, "");
  int heldOut = 0;
  for (const ConstraintLine& c : table.lines) {
    heldOut += c.heldOut;
    const double rule = 2.0 * std::hypot(c.sigmaObserved, c.allowance);
    EXPECT_NEAR(c.tolerance, rule, 0.005 * rule + 1e-3) << c.id;
  }
  EXPECT_GT(heldOut, 0);
  EXPECT_GT(static_cast<int>(table.lines.size()) - heldOut, heldOut);
  std::string error;
  const std::vector<Prior> priors = readPriors(&error);
  ASSERT_EQ(error, "");
  EXPECT_FALSE(priors.empty());
  for (const Prior& p : priors) {
    double v = 0.0;
    EXPECT_EQ(getCalibrationValue(p.name, &v), "") << p.name;
    EXPECT_GT(p.halfWidth, 0.0) << p.name;
  }
}

// Trial values reach the model, and leave it as it was when put back: a
// liquid's new fusion temperature moves its pure crystal's melting point by as
// much (its cached fusion properties are renewed), a row's enthalpy moves the
// crystal's affinity by as much, on every row it serves.
TEST_F(CalibrationTable, TrialValuesReachTheModel) {
  const int corundum = rowOf("corundum", ROW_PHASE);
  const double t0 = crystalMeltingPoint(corundum, 1.0);
  double tfus = 0.0;
  ASSERT_EQ(getCalibrationValue("liquid Al2O3 tfus", &tfus), "");
  ASSERT_EQ(setCalibrationValue("liquid Al2O3 tfus", tfus + 10.0), "");
  EXPECT_NEAR(crystalMeltingPoint(corundum, 1.0) - t0, 10.0, 1e-3);
  ASSERT_EQ(setCalibrationValue("liquid Al2O3 tfus", tfus), "");
  EXPECT_NEAR(crystalMeltingPoint(corundum, 1.0), t0, 1e-6);

  std::vector<int> diopside;
  for (int k = 0; k < npc; ++k)
    if (std::strcmp(solids[k].label, "diopside") == 0) diopside.push_back(k);
  ASSERT_EQ(diopside.size(), 2u);  // under orthopyroxene and clinopyroxene
  std::vector<double> a0;
  for (int k : diopside) a0.push_back(crystalAffinity(k, 1600.0, 1.0));
  double h = 0.0;
  ASSERT_EQ(getCalibrationValue("solid * diopside h", &h), "");
  ASSERT_EQ(setCalibrationValue("solid * diopside h", h + 1000.0), "");
  for (std::size_t i = 0; i < diopside.size(); ++i)
    EXPECT_NEAR(crystalAffinity(diopside[i], 1600.0, 1.0) - a0[i], 1000.0, 1e-6);
  ASSERT_EQ(setCalibrationValue("solid * diopside h", h), "");

  double v = 0.0;
  EXPECT_NE(getCalibrationValue("solid plagioclase diopside h", &v), "");
  EXPECT_NE(setCalibrationValue("liquid Al2O3 tglass", 1.0), "");
  EXPECT_NE(setCalibrationValue("solid * diopside", 1.0), "");
}

// Sets calibration values for a scope; puts back what the tables held.
class TrialValues {
 public:
  ~TrialValues() {
    for (const auto& [name, v] : saved_) setCalibrationValue(name, v);
  }
  void set(const std::string& name, double value) {
    if (saved_.count(name) == 0) {
      double v = 0.0;
      ASSERT_EQ(getCalibrationValue(name, &v), "") << name;
      saved_[name] = v;
    }
    ASSERT_EQ(setCalibrationValue(name, value), "") << name;
  }

 private:
  std::map<std::string, double> saved_;
};

// A crystal melting to a liquid of its own composition depends on standard
// states alone, which each fitted value moves one way across its prior: the
// nearest the priors bring the line to its observation is the corner where
// every value stands at the end that moves it most that way (the way its
// affinity at the observed temperature shows). A melting line still beyond
// its tolerance there measures the model's fixed parts, and in the fit it
// would only press values to the edges of their priors: the table marks it
// beyond the priors (the fit leaves it out), and marks no other.
TEST_F(CalibrationTable, MeltingLinesBeyondThePriorsAreLeftOutOfTheFit) {
  const ConstraintTable table = readConstraintTable(kDir);
  ASSERT_EQ(table.error, "");
  std::string error;
  const std::vector<Prior> priors = readPriors(&error);
  ASSERT_EQ(error, "");
  TrialValues trial;
  auto atCentres = [&] {
    for (const Prior& p : priors) trial.set(p.name, p.centre);
  };
  atCentres();
  int lines = 0;
  for (const ConstraintLine& c : table.lines) {
    if (c.kind != "melting" || c.mode != calculationMode || c.status == LINE_NOT_COMPUTABLE) continue;
    ++lines;
    const int row = crystalRowOf(c.target);
    const double t = c.observed + 273.15, a0 = crystalAffinity(row, t, c.pBar);
    const double m0 = crystalMeltingPoint(row, c.pBar) - 273.15;
    ASSERT_TRUE(std::isfinite(m0)) << c.id;
    // A lower affinity at the observed temperature raises the melting point.
    const double toward = m0 > c.observed ? 1.0 : -1.0;
    std::vector<double> corner;
    for (const Prior& p : priors) {
      double best = 0.0, end = 0.0;
      for (double e : {-1.0, 1.0}) {
        trial.set(p.name, p.centre + e * p.halfWidth);
        const double gain = toward * (crystalAffinity(row, t, c.pBar) - a0);
        if (std::isfinite(gain) && gain > best) best = gain, end = e;
      }
      trial.set(p.name, p.centre);
      corner.push_back(p.centre + end * p.halfWidth);
    }
    for (std::size_t j = 0; j < priors.size(); ++j) trial.set(priors[j].name, corner[j]);
    const double nearest = crystalMeltingPoint(row, c.pBar) - 273.15;
    atCentres();
    const bool beyond = (nearest - c.observed) * (m0 - c.observed) > 0.0 && std::fabs(scaledMisfit(c, nearest)) > 1.0;
    std::printf("%-15s observed %7.1f +- %5.1f C; at the centres %7.1f C, at the corner toward it %7.1f C%s\n",
                c.id.c_str(), c.observed, c.tolerance, m0, nearest, beyond ? ": beyond the priors" : "");
    EXPECT_EQ(c.status == LINE_BEYOND, beyond) << c.id << ": the priors reach " << nearest << " C";
  }
  EXPECT_GT(lines, 0);
}

// The entropies the table's lines read are the temperature derivatives of the
// Gibbs energies: a transition's S(b) - S(a) is -d(G(b) - G(a))/dT (central
// differences of the evaluator's G), and cristobalite melting to liquid SiO2
// (one component, no mixing) gains S(liquid) - S(crystal) of the evaluator's
// two rows; each at its transition, where the lines take them.
TEST_F(CalibrationTable, EntropiesAreTheTemperatureDerivativesOfTheGibbsEnergies) {
  const int quartz = rowOf("quartz", ROW_PHASE), tridymite = rowOf("tridymite", ROW_PHASE),
            cristobalite = rowOf("cristobalite", ROW_PHASE);
  for (auto [a, b] : {std::pair{quartz, tridymite}, std::pair{tridymite, cristobalite}}) {
    const double t = transitionTemperature(a, b, 1.0), h = 0.01;
    auto dg = [&](double tt) {
      refreshSolidRow(a, tt, 1.0);
      refreshSolidRow(b, tt, 1.0);
      return solids[b].current.g - solids[a].current.g;
    };
    EXPECT_NEAR(transitionEntropy(a, b, t, 1.0), -(dg(t + h) - dg(t - h)) / (2.0 * h), 1e-5) << solids[b].label;
  }
  const double tm = crystalMeltingPoint(cristobalite, 1.0);
  refreshAll(tm, 1.0);
  const double expected = liquid[componentOf("SiO2")].current.s - solids[cristobalite].current.s;
  EXPECT_NEAR(entropyOfMelting(cristobalite, tm, 1.0), expected, 1e-4);
  EXPECT_GT(expected, 0.0);
}

// The engine's progress on both standard streams would bury the comparison:
// it goes to /dev/null while the table is evaluated.
class QuietEngine {
 public:
  QuietEngine() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) saved_[fd - 1] = dup(fd);
    if (FILE* null = std::fopen("/dev/null", "w")) {
      for (int fd : {1, 2}) dup2(fileno(null), fd);
      std::fclose(null);
    }
  }
  ~QuietEngine() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      dup2(saved_[fd - 1], fd);
      close(saved_[fd - 1]);
    }
  }
  QuietEngine(const QuietEngine&) = delete;
  QuietEngine& operator=(const QuietEngine&) = delete;

 private:
  int saved_[2];
};

void printPart(const ConstraintTable& table, const std::vector<LineResult>& results, bool heldOut) {
  if (std::none_of(table.lines.begin(), table.lines.end(), [&](const ConstraintLine& c) {
        return c.heldOut == heldOut && c.mode == calculationMode;
      }))
    return;
  std::printf("\n%s part, mode %d\n%-15s %-18s %-36s %7s %9s %9s %7s %6s  %s\n", heldOut ? "Held-out" : "Fitted",
              calculationMode, "line", "kind", "target", "P (bar)", "observed", "model", "tol", "misfit", "note");
  double sum = 0.0;
  int n = 0, computed = 0, within = 0;
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    const ConstraintLine& c = table.lines[i];
    if (c.heldOut != heldOut || c.mode != calculationMode) continue;
    const double m = results[i].model, d = scaledMisfit(c, m);
    char observed[32];
    std::snprintf(observed, sizeof observed, "%s%.5g",
                  c.bound == BOUND_AT_LEAST ? ">=" : c.bound == BOUND_AT_MOST ? "<=" : "", c.observed);
    std::string note = results[i].note;
    if (c.outOfReach()) {
      char reach[80];
      std::snprintf(reach, sizeof reach, "%s, asserted near %g; ",
                    c.status == LINE_BEYOND ? "beyond the priors, left out of the fit" : "out of reach", c.reach);
      note = reach + note;
    }
    if (c.status == LINE_NOT_COMPUTABLE) note = "not computable for now; " + note;
    std::printf("%-15s %-18s %-36s %7.0f %9s %9.5g %7.3g %6.2f%s %s\n", c.id.c_str(), c.kind.c_str(), c.target.c_str(),
                c.pBar, observed, m, c.tolerance, d, std::fabs(d) <= 1.0 ? " " : "*", note.c_str());
    ++n;
    within += std::isfinite(d) && std::fabs(d) <= 1.0;
    if (std::isfinite(d) && c.status != LINE_NOT_COMPUTABLE) sum += d * d, ++computed;
  }
  std::printf("%d of %d lines within tolerance of the observation; rms misfit %.2f tolerances over the %d lines "
              "computed (not those marked not computable)\n", within, n, std::sqrt(sum / std::max(computed, 1)),
              computed);
}

// The tables hold the values the fit wrote (fitted.tsv), each inside its
// prior: the shipped calibration is the script's output.
TEST_F(CalibrationFit, TablesHoldTheFittedValues) {
  std::string error;
  const std::vector<Prior> priors = readPriors(&error);
  ASSERT_EQ(error, "");
  std::map<std::string, double> fitted;
  std::ifstream in(kDir + "/fitted.tsv");
  ASSERT_TRUE(in);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    fitted[line.substr(0, tab)] = std::stod(line.substr(tab + 1));
  }
  EXPECT_EQ(fitted.size(), priors.size());
  for (const Prior& p : priors) {
    ASSERT_EQ(fitted.count(p.name), 1u) << p.name;
    const double v = fitted[p.name];
    double shipped = 0.0;
    ASSERT_EQ(getCalibrationValue(p.name, &shipped), "");
    EXPECT_NEAR(shipped, v, 1e-9 * std::max(1.0, std::fabs(v))) << p.name;
    EXPECT_LE(std::fabs(v - p.centre), p.halfWidth * (1.0 + 1e-9)) << p.name;
    // Modes 0, 3 and 4 build their rows from the same entries as mode 1 (mode
    // 0 then re-bases its liquid rows at start-up), and the mode-2 entries
    // that stand in for values not at hand carry the mode-1 value too: every
    // entry the name addresses holds the fitted value.
    const std::vector<double> entries = calibrationEntryValues(p.name, TABLE_ALL);
    EXPECT_FALSE(calibrationEntryValues(p.name, TABLE_ZARVO_FLUID).empty()) << p.name;
    EXPECT_FALSE(calibrationEntryValues(p.name, TABLE_YRVANE).empty()) << p.name;
    for (double e : entries) EXPECT_NEAR(e, v, 1e-9 * std::max(1.0, std::fabs(v))) << p.name;
  }
}

TEST_F(CalibrationFit, EveryLineWithinItsTolerance) {
  const ConstraintTable table = readConstraintTable(kDir);
  ASSERT_EQ(table.error, "");
  std::vector<LineResult> results;
  {
    QuietEngine quiet;
    results = evaluateConstraintTable(table);
  }
  printPart(table, results, false);
  printPart(table, results, true);
  int lines = 0;
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    const ConstraintLine& c = table.lines[i];
    if (c.mode != calculationMode) continue;
    ++lines;
    EXPECT_TRUE(passes(c, results[i].model))
        << c.id << " (" << (c.heldOut ? "held out" : "fitted") << "): model " << results[i].model << ", "
        << (c.outOfReach() ? "reachable " : "observed ") << c.asserted() << " +- " << c.tolerance << " "
        << results[i].note << "; " << (c.status == LINE_OBSERVED ? c.source : c.statusReason);
  }
  EXPECT_GT(lines, 0) << "no line of mode " << calculationMode;
}

// The published experiments (`ctest -L experiments`) hold each value to its
// observation's uncertainty and the model allowance of the constraint table:
// a plausible fault of the calibration, set alone, must show there. Each
// fault is a published uncertainty taken three times (the priors'
// half-widths are those uncertainties) or a fitted correction with its sign
// flipped.
TEST_F(CalibrationFaults, PublishedExperimentsShowPlausibleCalibrationFaults) {
  const ConstraintTable table = readConstraintTable(kDir);
  ASSERT_EQ(table.error, "");
  std::string error;
  std::map<std::string, Prior> priors;
  for (const Prior& p : readPriors(&error)) priors[p.name] = p;
  ASSERT_EQ(error, "");
  auto failing = [&] {
    std::vector<ExperimentCheck> checks;
    {
      QuietEngine quiet;
      checks = publishedExperimentChecks(table, &error);
    }
    std::string out;
    for (const ExperimentCheck& k : checks)
      if (!k.passes()) out += (out.empty() ? "" : "; ") + k.what;
    return out;
  };
  ASSERT_EQ(failing(), "") << "with the shipped values";
  ASSERT_EQ(error, "");
  const struct {
    const char* what;
    const char* name;
    double shift;  // in half-widths of the prior, from the shipped value; 0: the fitted shift's sign flipped
  } faults[] = {
      {"forsterite's enthalpy of fusion 3 x its uncertainty high", "liquid Mg2SiO4 sfus", 3.0},
      {"corundum's enthalpy of fusion 3 x its uncertainty low", "liquid Al2O3 sfus", -3.0},
      {"sodium metasilicate's fitted enthalpy with its sign flipped", "liquid Na2SiO3 h", 0.0},
  };
  for (const auto& f : faults) {
    ASSERT_EQ(priors.count(f.name), 1u) << f.name;
    const Prior& p = priors[f.name];
    double shipped = 0.0;
    ASSERT_EQ(getCalibrationValue(f.name, &shipped), "");
    const double value = f.shift != 0.0 ? shipped + f.shift * p.halfWidth : 2.0 * p.centre - shipped;
    std::string shows;
    {
      TrialValues trial;
      trial.set(f.name, value);
      shows = failing();
    }
    std::printf("%s (%s %.7g -> %.7g): %s\n", f.what, f.name, shipped, value,
                shows.empty() ? "not shown" : shows.c_str());
    EXPECT_NE(shows, "") << f.what;
  }
}

}  // namespace
}  // namespace orv::test
