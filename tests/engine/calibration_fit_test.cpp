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
std::map<std::string, Prior> priorsByName(std::string* error) {
  std::map<std::string, Prior> byName;
  for (Prior& p : readPriors(error)) byName[p.name] = std::move(p);
  return byName;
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
// states alone, and only the few fitted values of its own row and its
// liquid's act on it: the nearest the priors bring the line to its
// observation is found among the ends (and centres) of those values, each
// combination judged by the melting point it gives. (Not by the affinity at
// the observed temperature: an entropy of fusion raises its liquid's G below
// the fusion temperature and lowers it above, so for anorthite, observed
// above CaSiO3's fusion temperature but melting below it in the model, that
// picks the wrong end of CaSiO3's.) A melting line still beyond its
// tolerance there measures the model's fixed parts, and in the fit it would
// only press values to the edges of their priors: the table marks it beyond
// the priors (the fit leaves it out), marks no other, and states the nearest
// it found ("<T> C at most").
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
    const double m0 = crystalMeltingPoint(row, c.pBar) - 273.15;
    ASSERT_TRUE(std::isfinite(m0)) << c.id;
    // The values that act on it: those whose ends move its affinity.
    const double temperatures[] = {m0 + 273.15, c.observed + 273.15};
    double a0[2];
    for (int i = 0; i < 2; ++i) a0[i] = crystalAffinity(row, temperatures[i], c.pBar);
    std::vector<std::size_t> acting;
    for (std::size_t j = 0; j < priors.size(); ++j) {
      bool acts = false;
      for (double e : {-1.0, 1.0}) {
        trial.set(priors[j].name, priors[j].centre + e * priors[j].halfWidth);
        for (int i = 0; i < 2; ++i) acts = acts || crystalAffinity(row, temperatures[i], c.pBar) != a0[i];
      }
      trial.set(priors[j].name, priors[j].centre);
      if (acts) acting.push_back(j);
    }
    ASSERT_LE(acting.size(), 6u) << c.id;
    // Every combination of their ends and centres (3^n).
    double nearest = m0;
    std::size_t combinations = 1;
    for (std::size_t n = 0; n < acting.size(); ++n) combinations *= 3;
    for (std::size_t k = 0; k < combinations; ++k) {
      for (std::size_t n = 0, code = k; n < acting.size(); ++n, code /= 3) {
        const Prior& p = priors[acting[n]];
        trial.set(p.name, p.centre + (static_cast<double>(code % 3) - 1.0) * p.halfWidth);
      }
      const double tm = crystalMeltingPoint(row, c.pBar) - 273.15;
      if (std::isfinite(tm) && std::fabs(tm - c.observed) < std::fabs(nearest - c.observed)) nearest = tm;
    }
    atCentres();
    const bool beyond = std::fabs(scaledMisfit(c, nearest)) > 1.0;
    std::printf("%-15s observed %7.1f +- %5.1f C; at the centres %7.1f C, nearest within the priors %7.1f C (%zu "
                "values act)%s\n",
                c.id.c_str(), c.observed, c.tolerance, m0, nearest, acting.size(), beyond ? ": beyond the priors" : "");
    EXPECT_EQ(c.status == LINE_BEYOND, beyond) << c.id << ": the priors reach " << nearest << " C";
    if (c.status == LINE_BEYOND) {
      char stated[48];
      std::snprintf(stated, sizeof stated, "%.1f C at most", nearest);
      EXPECT_NE(c.statusReason.find(stated), std::string::npos) << c.id << ": the reason should state " << stated;
    }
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
      const AssertedRange r = assertedRange(c);
      char reach[120];
      std::snprintf(reach, sizeof reach, "%s at %g, held within [%g, %g]; ",
                    c.status == LINE_BEYOND ? "beyond the priors, left out of the fit" : "out of reach", c.reach,
                    r.low, r.high);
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
    const AssertedRange r = assertedRange(c);
    EXPECT_TRUE(passes(c, results[i].model))
        << c.id << " (" << (c.heldOut ? "held out" : "fitted") << "): model " << results[i].model << ", held within ["
        << r.low << ", " << r.high << "] " << results[i].note << "; "
        << (c.status == LINE_OBSERVED ? c.source : c.statusReason);
  }
  EXPECT_GT(lines, 0) << "no line of mode " << calculationMode;
}

// The published experiments' checks (`ctest -L experiments`) with the
// values of `trial` set (name, value); the shipped values are put back.
std::vector<ExperimentCheck> experimentChecksWith(const ConstraintTable& table,
                                                  const std::vector<std::pair<std::string, double>>& trial) {
  TrialValues values;
  for (const auto& [name, v] : trial) values.set(name, v);
  std::string error;
  std::vector<ExperimentCheck> checks;
  {
    QuietEngine quiet;
    checks = publishedExperimentChecks(table, &error);
  }
  EXPECT_EQ(error, "");
  return checks;
}

const ExperimentCheck* checkOf(const std::vector<ExperimentCheck>& checks, const std::string& what) {
  for (const ExperimentCheck& k : checks)
    if (k.what.find(what) != std::string::npos) return &k;
  ADD_FAILURE() << "no check " << what;
  return nullptr;
}

// The published experiments hold each value to its observation's
// uncertainty and the model allowance of the constraint table: a plausible
// fault of the calibration, set alone, must show in the checks it moves
// away from their observations. Each fault is a published uncertainty taken
// three times (the priors' half-widths are those uncertainties), a fitted
// correction with its sign flipped, or a wrong term in a crystal's standard
// state.
TEST_F(CalibrationFaults, PublishedExperimentsShowPlausibleCalibrationFaults) {
  const ConstraintTable table = readConstraintTable(kDir);
  ASSERT_EQ(table.error, "");
  std::string error;
  std::map<std::string, Prior> priors = priorsByName(&error);
  ASSERT_EQ(error, "");
  for (const ExperimentCheck& k : experimentChecksWith(table, {}))
    EXPECT_TRUE(k.passes()) << k.what << " with the shipped values: " << k.model;
  const struct {
    const char* what;
    const char* name;
    double shift;  // in half-widths of the prior from the shipped value; 0: the fitted shift's sign flipped;
                   // without a prior, in the value's units
    std::vector<const char*> shows;  // checks that must fail
  } faults[] = {
      {"forsterite's enthalpy of fusion 3 x its uncertainty high", "liquid Mg2SiO4 sfus", 3.0,
       {"MgSiO3, 1 bar: liquidus", "Di88Fo12 (wt %), 1 bar: liquidus", "MORB glass VG-2, 1 bar: liquidus"}},
      {"corundum's enthalpy of fusion 3 x its uncertainty low", "liquid Al2O3 sfus", -3.0, {"anorthite melts"}},
      {"rutile's enthalpy of fusion 3 x its uncertainty low", "liquid TiO2 sfus", -3.0, {"sphene melts"}},
      {"sodium metasilicate's fitted enthalpy with its sign flipped", "liquid Na2SiO3 h", 0.0, {"albite melts"}},
      {"diopside's enthalpy 5 kJ high", "solid * diopside h", 5000.0, {"diopside melts"}},
  };
  for (const auto& f : faults) {
    double shipped = 0.0;
    ASSERT_EQ(getCalibrationValue(f.name, &shipped), "") << f.name;
    double value = shipped + f.shift;
    if (priors.count(f.name)) {
      const Prior& p = priors[f.name];
      value = f.shift != 0.0 ? shipped + f.shift * p.halfWidth : 2.0 * p.centre - shipped;
    }
    const std::vector<ExperimentCheck> checks = experimentChecksWith(table, {{f.name, value}});
    std::string shown;
    for (const ExperimentCheck& k : checks)
      if (!k.passes()) shown += (shown.empty() ? "" : "; ") + k.what + " " + std::to_string(k.model);
    std::printf("%s (%s %.7g -> %.7g): %s\n", f.what, f.name, shipped, value,
                shown.empty() ? "not shown" : shown.c_str());
    for (const char* what : f.shows)
      if (const ExperimentCheck* k = checkOf(checks, what))
        EXPECT_FALSE(k->passes()) << f.what << " not shown by " << k->what << ": " << k->model << " within ["
                                  << k->low << ", " << k->high << "]";
  }
}

// Where the model is known to fall short of an experiment, a calibration
// that comes nearer it passes: each crystal that melts too low with its
// enthalpy lowered by its affinity at the observed melting point (G = H - TS:
// it then melts there); olivine, which saturates too high, under a liquid
// Mg2SiO4 made more stable by a lower entropy of fusion (the fit's own
// direction, taken further); the basalt, whose plagioclase saturates too
// high, under a liquid Al2O3 made more stable the same way.
TEST_F(CalibrationFaults, PublishedExperimentsPassACalibrationNearerTheObservations) {
  const ConstraintTable table = readConstraintTable(kDir);
  ASSERT_EQ(table.error, "");
  std::string error;
  std::map<std::string, Prior> priors = priorsByName(&error);
  ASSERT_EQ(error, "");
  struct Case {
    std::string value;
    double shift;  // from the shipped value
    std::vector<std::string> checks;
  };
  std::vector<Case> cases;
  for (const char* line : {"an-melt", "di-melt", "sph-melt"}) {
    const auto c = std::find_if(table.lines.begin(), table.lines.end(),
                                [&](const ConstraintLine& l) { return l.id == line; });
    ASSERT_NE(c, table.lines.end()) << line;
    const auto slash = c->target.find('/');
    const std::string phase = slash == std::string::npos ? c->target : c->target.substr(0, slash);
    const std::string crystal = slash == std::string::npos ? c->target : c->target.substr(slash + 1);
    const int row = crystalRowOf(c->target);
    const double affinity = crystalAffinity(row, c->observed + 273.15, c->pBar);
    const std::string name = "solid " + phase + " " + crystal + " h";
    double h = 0.0;
    ASSERT_EQ(getCalibrationValue(name, &h), "") << name;
    TrialValues trial;
    trial.set(name, h - affinity);
    EXPECT_NEAR(crystalMeltingPoint(row, c->pBar) - 273.15, c->observed, 0.01) << name;
    cases.push_back({name, -affinity, {crystal + " melts"}});
  }
  cases.push_back({"liquid Mg2SiO4 sfus", -0.75 * priors["liquid Mg2SiO4 sfus"].halfWidth,
                   {"MgSiO3, 1 bar: liquidus", "Di88Fo12 (wt %), 1 bar: liquidus"}});
  cases.push_back({"liquid Al2O3 sfus", -3.0 * priors["liquid Al2O3 sfus"].halfWidth,
                   {"MORB glass VG-2, 1 bar: liquidus"}});
  const std::vector<ExperimentCheck> shipped = experimentChecksWith(table, {});
  for (const Case& c : cases) {
    double v = 0.0;
    ASSERT_EQ(getCalibrationValue(c.value, &v), "") << c.value;
    const std::vector<ExperimentCheck> checks = experimentChecksWith(table, {{c.value, v + c.shift}});
    for (const std::string& what : c.checks) {
      const ExperimentCheck *k = checkOf(checks, what), *k0 = checkOf(shipped, what);
      ASSERT_TRUE(k && k0) << what;
      std::printf("%-30s %+9.4g: %-40s %7.1f -> %7.1f C, held within [%.1f, %.1f]\n", c.value.c_str(), c.shift,
                  k->what.c_str(), k0->model, k->model, k->low, k->high);
      // The observation lies on the side of the shipped value with more room.
      const double toward = k0->high - k0->model > k0->model - k0->low ? 1.0 : -1.0;
      EXPECT_GT(toward * (k->model - k0->model), 0.0) << k->what;
      EXPECT_TRUE(k->passes()) << k->what << ": " << k->model << " (" << k->basis << ")";
    }
  }
}

}  // namespace
}  // namespace orv::test
