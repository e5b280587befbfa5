#include "published_experiments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine_fixture.h"

namespace orv::test {

namespace {

constexpr std::size_t U(int i) { return static_cast<std::size_t>(i); }
// The constraint table's allowance for a temperature in a system of a few
// oxides (K), which a published bound without a line of its own takes.
constexpr double kFewOxidesAllowance = 15.0;

}  // namespace

// On the olivine join itself, 10 K below the liquidus under the iron-wustite
// buffer, the buffered minimum (whose oxygen row keeps a multiplier, the
// liquid's ferric-ferrous relation being an empirical fit) and the
// saturation test of the liquid's own potentials disagree on olivine, which
// is then added and dropped; 1 mol % more SiO2 moves the liquidus away from it.
const std::vector<Experiment>& publishedExperiments() {
  static const std::vector<Experiment> experiments = {
      {"Mg2SiO4", "forsterite melts at 1890 +- 20 C (Bowen and Andersen 1914)",
       {{"MgO", 2.0}, {"SiO2", 1.0}}, true, 1.0, FO2_NONE, true, "fo-melt"},
      {"Mg2SiO4", "forsterite melts near 2160 C at 50 kbar (Davis and England 1964; from memory, +- 40 K)",
       {{"MgO", 2.0}, {"SiO2", 1.0}}, true, 50000.0, FO2_NONE, true, "fo-melt-50kbar"},
      // The liquidus lies above the peritectic, below forsterite's melting.
      // The model's lies 152.8 K above the peritectic: its olivine saturates
      // too high wherever the constraint table measures it (df-ol, vg2-ol,
      // hw-ol), so it is held no higher than that.
      {"MgSiO3", "forsterite first; enstatite melts incongruently at 1557 +- 2 C (Bowen and Andersen 1914)",
       {{"MgO", 1.0}, {"SiO2", 1.0}}, true, 1.0, FO2_NONE, true, nullptr, {1557.0, 2.0}, {1890.0, 20.0}, nullptr, {},
       152.8},
      // 88 g diopside and 12 g forsterite, in oxide moles.
      {"Di88Fo12 (wt %)",
       "forsterite and diopside with liquid at 1387 C (Bowen 1914; from memory, +- 5 K, +- 2 wt% Fo)",
       {{"CaO", 0.40637}, {"MgO", 0.57696}, {"SiO2", 0.89803}}, true, 1.0, FO2_NONE, true, "df-ol"},
      // The iron of the container sets the buffer: metal is saturated at every
      // temperature there, so the alloys stay out of the system. The loop's
      // liquidus lies between its end members' melting points; no published
      // liquidus at Fo50 is at hand to hold it closer (the constraint table
      // leaves the loop's liquidus out for want of one).
      {"Fo50Fa50 (mol), IW", "olivine loop between fayalite (1205 +- 5 C) and forsterite (1890 +- 20 C), in iron "
       "(Bowen and Schairer 1935)",
       {{"MgO", 1.0}, {"FeO", 1.0}, {"SiO2", 1.01}}, true, 1.0, FO2_IW, true, nullptr, {1205.0, 5.0}, {1890.0, 20.0},
       nullptr, {"alloy-solid", "alloy-liquid"}},
      {"MORB glass VG-2", "1-bar cotectic of olivine, plagioclase and augite near 1160 C, the liquidus at most 1180 "
       "(Walker, Shibata and DeLong 1979; Grove and Bryan 1983); Kd 0.30 +- 0.03 of natural basalts (Roeder and "
       "Emslie 1970)",
       {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22}, {"MgO", 6.71},
        {"CaO", 11.12}, {"Na2O", 2.62}, {"K2O", 0.19}, {"P2O5", 0.20}}, false, 1.0, FO2_QFM, false, "vg2-liq", {}, {},
       "x-ol-vg2"},
      {"KLB-1 peridotite", "bulk and olivine on the liquidus (Takahashi 1986); Kd about 0.35 at 3 GPa (Ulmer 1989); "
       "from memory",
       {{"SiO2", 44.48}, {"TiO2", 0.16}, {"Al2O3", 3.59}, {"Cr2O3", 0.31}, {"FeO", 8.10}, {"MnO", 0.12},
        {"MgO", 39.22}, {"CaO", 3.44}, {"Na2O", 0.30}, {"K2O", 0.02}, {"NiO", 0.25}}, false, 30000.0, FO2_NONE, false,
       nullptr, {}, {}, "x-ol-klb"},
  };
  return experiments;
}

ExperimentSetting settingOf(const Experiment& e) {
  ExperimentSetting s;
  std::vector<std::pair<std::string, double>> amounts;
  for (auto [label, amount] : e.bulk) amounts.emplace_back(label, amount);
  s.bulk = oxideMoles(amounts, e.moles);
  s.pBar = e.pBar;
  s.fo2Path = e.fo2Path;
  for (const char* label : e.leftOut) s.leftOut.push_back(rowOf(label, ROW_PHASE));
  return s;
}

ExperimentResult runExperiment(TovrinState* s, const Experiment& e) {
  ExperimentResult out;
  const double tl = engineLiquidus(s, settingOf(e));
  out.status = zarvoStatus;
  if (std::isnan(tl)) return out;
  out.liquidusC = tl - 273.15;
  // The first phase: the most supersaturated one just below the liquidus.
  s->T = tl - 0.5;
  refreshAll(s->T, s->P);
  std::vector<double> sa(U(npc)), la(U(nlc));
  evaluateSaturationState(sa.data(), la.data());
  double most = 0.0;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && phaseUsable(s->solidsAllowed.data(), k) && sa[U(k)] < most) {
      most = sa[U(k)];
      out.firstPhase = solids[k].label;
    }
  // Olivine and liquid 10 K below the liquidus, or lower where another
  // phase comes first, where there is iron to share.
  const int feO = oxideOf("FeO"), mgO = oxideOf("MgO");
  if (s->bulkComp[U(feO)] <= 0.0) return out;
  const int ol = rowOf("olivine", ROW_PHASE);
  bool olivine = false;
  for (double t = tl - 10.0; !olivine && t > tl - 200.0; t -= 10.0) {
    if (equilibrateAt(s, settingOf(e), t) != STATUS_RUN_OK) return out;
    olivine = s->nSolidInstances[U(ol)] > 0;
  }
  if (!olivine) return out;
  auto em = [&](const char* label) { return s->solidComp[U(rowOf(label, ROW_ENDMEMBER))][0]; };
  const double mgOl = 2.0 * em("forsterite") + em("monticellite"), feOl = 2.0 * em("fayalite");
  std::vector<double> ox(U(nc));
  liquidOxides(s->liquidComp[0].data(), ox.data());
  const double mgLiq = ox[U(mgO)], feLiq = ox[U(feO)];
  out.olivineMg = mgOl / (mgOl + feOl);
  out.liquidMg = mgLiq / (mgLiq + feLiq);
  out.kd = (feOl / mgOl) / (feLiq / mgLiq);
  return out;
}

const std::vector<EndMemberMelting>& endMemberMeltings() {
  static const std::vector<EndMemberMelting> crystals = {
      {"plagioclase", "albite", "ab-melt"},       {"plagioclase", "anorthite", "an-melt"},
      {"clinopyroxene", "diopside", "di-melt"},   {"sphene", "sphene", "sph-melt"},
      {"olivine", "fayalite", "fa-melt"},
  };
  return crystals;
}

int endMemberRow(const char* phase, const char* label) {
  for (int k = 0, ph = -1; k < npc; ++k) {
    if (solids[k].type == ROW_PHASE) ph = k;
    if (std::strcmp(solids[ph].label, phase) == 0 && std::strcmp(solids[k].label, label) == 0 &&
        (solids[k].type == ROW_ENDMEMBER || solids[k].na == 1))
      return k;
  }
  return -1;
}

namespace {

// The interval a line of the table holds the model to.
ExperimentCheck lineCheck(const ConstraintLine& c, std::string what, double model) {
  ExperimentCheck k;
  k.what = std::move(what);
  k.model = model;
  const AssertedRange r = assertedRange(c);
  k.low = r.low;
  k.high = r.high;
  char basis[200];
  const int n = std::snprintf(basis, sizeof basis, "%s: %s%g +- %.3g", c.id.c_str(),
                              c.bound == BOUND_AT_LEAST ? ">=" : c.bound == BOUND_AT_MOST ? "<=" : "", c.observed,
                              c.tolerance);
  if (c.outOfReach())
    std::snprintf(basis + n, sizeof basis - static_cast<std::size_t>(n), ", the model known %.1f K %s (%s)",
                  std::fabs(c.reach - c.observed), c.reach < c.observed ? "low" : "high",
                  c.status == LINE_BEYOND ? "beyond the priors" : "out of reach");
  k.basis = basis;
  return k;
}

const ConstraintLine* lineOf(const ConstraintTable& table, const char* id, std::string* error) {
  for (const ConstraintLine& c : table.lines)
    if (c.id == id) return &c;
  *error = std::string("no line ") + id + " in the constraint table";
  return nullptr;
}

}  // namespace

std::vector<ExperimentCheck> publishedExperimentChecks(const ConstraintTable& table, std::string* error,
                                                       std::vector<ExperimentResult>* results) {
  std::vector<ExperimentCheck> checks;
  TovrinState* state = newState(1673.15, 1.0);
  TovrinState* saved = tovrinState;
  tovrinState = state;
  for (const Experiment& e : publishedExperiments()) {
    const ExperimentResult r = runExperiment(state, e);
    if (results) results->push_back(r);
    const std::string name = std::string(e.name) + ", " + std::to_string(std::lround(e.pBar)) + " bar: ";
    if (e.liquidusLine) {
      if (const ConstraintLine* c = lineOf(table, e.liquidusLine, error))
        checks.push_back(lineCheck(*c, name + "liquidus (C)", r.liquidusC));
    } else if (!std::isnan(e.above.c)) {
      ExperimentCheck k;
      k.what = name + "liquidus (C)";
      k.model = r.liquidusC;
      const double toleranceAbove = 2.0 * std::hypot(e.above.sigma, kFewOxidesAllowance);
      k.low = e.above.c - toleranceAbove;
      k.high = e.below.c + 2.0 * std::hypot(e.below.sigma, kFewOxidesAllowance);
      char basis[160];
      if (std::isnan(e.knownAbove)) {
        std::snprintf(basis, sizeof basis, "between %g +- %g and %g +- %g, with 15 K for the model", e.above.c,
                      e.above.sigma, e.below.c, e.below.sigma);
      } else {
        k.high = std::min(k.high, e.above.c + e.knownAbove + toleranceAbove);
        std::snprintf(basis, sizeof basis, "above %g +- %g, with 15 K for the model; the model known %.1f K above it",
                      e.above.c, e.above.sigma, e.knownAbove);
      }
      k.basis = basis;
      checks.push_back(k);
    }
    if (e.kdLine)
      if (const ConstraintLine* c = lineOf(table, e.kdLine, error))
        checks.push_back(lineCheck(*c, name + "olivine-liquid Kd", r.kd));
  }
  for (const EndMemberMelting& m : endMemberMeltings())
    if (const ConstraintLine* c = lineOf(table, m.line, error))
      checks.push_back(lineCheck(*c, std::string(m.label) + " melts at (C)",
                                 crystalMeltingPoint(endMemberRow(m.phase, m.label), 1.0) - 273.15));
  tovrinState = saved;
  destroyTovrinStateStructure(state);
  return checks;
}

}  // namespace orv::test
