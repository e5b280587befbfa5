/*
 * Recasts laboratory experiments as engine calls, so that measured temperatures and compositions
 * can be set against computed ones. Bulk compositions become oxide moles, loadExperiment puts them
 * wholly into liquid 0, and the searches then either evaluate affinities of that untouched liquid
 * or run the engine to equilibrium. Cooling combines the two: the saturation search gives the
 * start, and stepwise runs follow the crystals down to the solidus. The last functions need no
 * loaded state and work from standard-state and liquid properties alone. The engine calls take no
 * state argument, so the state passed in must be the one the engine acts on. NAN marks a
 * temperature that was not found.
 */
#include "experiment_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/formula.h"
#include "engine/bulk_update.h"
#include "engine/liquidus.h"
#include "engine/phase_addition.h"
#include "engine_fixture.h"

namespace orv::test {

namespace {

constexpr std::size_t U(int i) { return static_cast<std::size_t>(i); }
// Below this melt fraction an experiment sees no melt: the solidus.
constexpr double kSolidusMeltFraction = 0.01;

// Solid rows whose affinity the saturation state gives: the allowed phase rows.
std::vector<int> allowedPhaseRows(const TovrinState& s) {
  std::vector<int> rows;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && phaseUsable(s.solidsAllowed.data(), k)) rows.push_back(k);
  return rows;
}

// The allowed phase that is most supersaturated (most negative affinity), or
// -1 when none is; *least receives its affinity (0 when none is).
int mostSupersaturated(const std::vector<double>& sa, const std::vector<int>& rows, double* least) {
  // The strict comparison against a running minimum that starts at zero means a phase exactly at
  // saturation does not count, and of equal affinities the first row wins.
  int best = -1;
  *least = 0.0;
  for (int k : rows)
    if (sa[U(k)] < *least) *least = sa[U(k)], best = k;
  return best;
}

// End-member mole fractions of a solution phase at composition r.
std::vector<double> endMemberFractions(int phaseRow, double t, double p, const double* r) {
  const SolidTableEntry& row = solids[phaseRow];
  if (row.na <= 1) return {};
  // The composition is copied because con takes a non-const pointer; input 4 with output 8
  // converts the nr independent variables to na mole fractions. A pure phase has left above with
  // an empty vector.
  std::vector<double> rr(r, r + row.nr), x(U(row.na));
  row.ops.con(4, 8, t, p, nullptr, nullptr, rr.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  return x;
}

// Steps the engine until it reports an end and passes on its status. When the call budget runs
// out, the run is abandoned so that the next one starts afresh, and -1 is returned.
int runToEnd() {
  for (int calls = 0; calls < kTovrinCallBudget; ++calls)
    if (tovrin()) return zarvoStatus;
  tovrinAbandonRun();
  return -1;
}

// Both tests are needed: a wholly solid state, such as the norm builds, can keep nLiquids at 1
// with a liquid mass of zero.
bool liquidPresent(const TovrinState& s) {
  return s.liquidMass > 0.0 && s.nLiquids > 0;
}

// Weight per cent of oxides of liquid 0.
std::vector<double> liquidWeightPercent(const TovrinState& s) {
  std::vector<double> ox(U(nc));
  liquidOxides(s.liquidComp[0].data(), ox.data());
  double total = 0.0;
  // Turns moles into grams in place while summing them, so the next loop only has to scale. The
  // liquid must not be empty, as the total is a divisor.
  for (int o = 0; o < nc; ++o) total += ox[U(o)] *= bulkSystem[o].mw;
  for (double& w : ox) w *= 100.0 / total;
  return ox;
}

}  // namespace

// Repeated labels add up. One unknown label empties the whole result, which callers must check
// before using it as a bulk, since loadExperiment indexes all nc oxides.
std::vector<double> oxideMoles(const std::vector<std::pair<std::string, double>>& amounts, bool moles) {
  std::vector<double> ox(U(nc), 0.0);
  for (const auto& [label, amount] : amounts) {
    const int o = oxideOf(label.c_str());
    if (o < 0) return {};
    ox[U(o)] += moles ? amount : amount / bulkSystem[o].mw;
  }
  return ox;
}

std::vector<double> oxideMolesOfFormulas(const std::vector<std::pair<std::string, double>>& grams) {
  // The oxide that carries each element as its only cation.
  std::vector<int> oxideOfElement(kElementCount, -1);
  std::vector<double> perOxide(kElementCount, 0.0);
  constexpr int kOxygen = 8;
  // Runs downwards so that, where several oxides share a cation, the one with the lowest index is
  // written last and kept.
  for (int o = nc - 1; o >= 0; --o) {
    const std::vector<int>& el = bulkSystem[o].elmStoich;
    int cation = -1, count = 0;
    for (int z = 0; z < kElementCount; ++z)
      if (z != kOxygen && el[U(z)] > 0) cation = z, ++count;
    if (count != 1 || bulkSystem[o].redoxRole == 2) continue;  // iron as FeO
    oxideOfElement[U(cation)] = o;
    perOxide[U(cation)] = el[U(cation)];
  }
  std::vector<double> ox(U(nc), 0.0);
  for (const auto& [formula, g] : grams) {
    std::vector<double> counts(kElementCount, 0.0);
    const double mw = formulaToMwStoich(formula.c_str(), counts.data());
    if (mw <= 0.0) return {};
    for (int z = 0; z < kElementCount; ++z) {
      if (z == kOxygen || counts[U(z)] == 0.0) continue;
      const int o = oxideOfElement[U(z)];
      if (o < 0) return {};
      // Moles of formula times cations per formula, over cations per oxide: one mole of a formula
      // with 2 Al gives 2 / 2 = 1 mole of Al2O3. Oxygen is skipped because the oxides bring their
      // own.
      ox[U(o)] += g / mw * counts[U(z)] / perOxide[U(z)];
    }
  }
  return ox;
}

// Resets the state to the bulk as pure liquid at t, discarding any earlier crystals. The result
// tells whether the liquid lies in its admissible composition space.
bool loadExperiment(TovrinState* s, const ExperimentSetting& e, double t) {
  fillState(s, {}, {});
  s->solidMass = 0.0;
  s->T = t;
  s->P = e.pBar;
  s->fo2Path = e.fo2Path;
  allowEveryPhase(s);
  if (!e.only.empty()) {
    std::fill(s->solidsAllowed.begin(), s->solidsAllowed.end(), 0);
    for (int k : e.only) s->solidsAllowed[U(phaseNumberOf(k))] = 1;
  }
  // Applied after the exclusive list, so a phase named in both stays out.
  for (int k : e.leftOut) s->solidsAllowed[U(phaseNumberOf(k))] = 0;
  double grams = 0.0;
  for (int o = 0; o < nc; ++o) {
    const double moles = e.bulk[U(o)];
    if (moles == 0.0) continue;
    s->bulkComp[U(o)] += moles;
    for (int j = 0; j < nlc; ++j) s->liquidComp[0][U(j)] += moles * bulkSystem[o].liqStoich[U(j)];
    grams += moles * bulkSystem[o].mw;
  }
  s->liquidMass = grams;
  std::string lack;
  return keepLiquidsInTheirSpace(&lack);
}

double engineLiquidus(TovrinState* s, const ExperimentSetting& e) {
  loadExperiment(s, e, 1673.15);
  for (int calls = 0; !liquidus(); ++calls)
    if (calls > 100000) {
      liquidusAbandonSearch();
      return NAN;
    }
  return zarvoStatus == STATUS_LIQUIDUS_FOUND ? s->T : NAN;
}

// Reloads the experiment on every call, so the affinities are those of the whole bulk as liquid,
// whatever an earlier call left. On a buffer, the iron is reoxidised for t before the evaluation,
// since the affinities depend on it.
std::vector<double> liquidAffinities(TovrinState* s, const ExperimentSetting& e, double t) {
  loadExperiment(s, e, t);
  refreshStandardStates();
  if (s->fo2Path != FO2_NONE) {
    s->log10fO2 = getlog10fo2(s->fo2Path, t, s->P);
    reoxidiseLiquid(0);
  }
  std::vector<double> sa(U(npc)), la(U(nlc));
  evaluateSaturationState(sa.data(), la.data());
  return sa;
}

// Scans down from tHigh in 25 K steps, then bisects the first step that ends supersaturated. The
// temperature stays NAN if the liquid is not admissible, is already supersaturated at tHigh, or
// has met no phase by tLow.
Saturation saturation(TovrinState* s, const ExperimentSetting& e, double tHigh, double tLow) {
  Saturation out;
  out.t = NAN;
  if (!loadExperiment(s, e, tHigh)) return out;
  const std::vector<int> rows = allowedPhaseRows(*s);
  double least = 0.0;
  auto supersaturated = [&](double t) {
    mostSupersaturated(liquidAffinities(s, e, t), rows, &least);
    return least < 0.0;
  };
  if (supersaturated(tHigh)) return out;
  double hi = tHigh, lo = tHigh;
  for (;;) {
    lo = std::max(hi - 25.0, tLow);
    if (supersaturated(lo)) break;
    // Tested after the evaluation, so tLow itself is still tried before giving up.
    if (lo <= tLow) return out;
    hi = lo;
  }
  // Keeps hi free of supersaturation and lo supersaturated; a full 25 K step takes 18 halvings to
  // fall below 1e-4 K.
  while (hi - lo > 1e-4) {
    const double mid = 0.5 * (lo + hi);
    (supersaturated(mid) ? lo : hi) = mid;
  }
  // The first crystal: just inside the field, where its composition is defined.
  const std::vector<double> sa = liquidAffinities(s, e, lo);
  out.phaseRow = mostSupersaturated(sa, rows, &least);
  out.t = 0.5 * (lo + hi);
  // The entries of sa after a solution's own affinity hold its composition variables. The state
  // still holds the liquid at lo from the evaluation above, which the oxides below are read from.
  out.x = endMemberFractions(out.phaseRow, lo, s->P, &sa[U(out.phaseRow) + 1]);
  out.liquidOxides.assign(U(nc), 0.0);
  liquidOxides(s->liquidComp[0].data(), out.liquidOxides.data());
  return out;
}

double CoolingSequence::joinedAt(int phaseRow) const {
  for (const auto& [row, t] : joins)
    if (row == phaseRow) return t;
  return NAN;
}

// Interpolates linearly between neighbouring entries, which must run from hot to cold. Between
// 1500 and 1490 K, t = 1497.5 gives f = 0.25, so three quarters of the hotter liquid. Outside the
// recorded range the result is empty.
std::vector<double> CoolingSequence::liquidAt(double t) const {
  for (std::size_t i = 1; i < liquids.size(); ++i) {
    const auto& [t0, w0] = liquids[i - 1];
    const auto& [t1, w1] = liquids[i];
    if (t > t0 || t < t1) continue;
    const double f = t0 == t1 ? 0.0 : (t0 - t) / (t0 - t1);
    std::vector<double> w(w0.size());
    for (std::size_t o = 0; o < w.size(); ++o) w[o] = (1.0 - f) * w0[o] + f * w1[o];
    return w;
  }
  return {};
}

// Grams of the liquids of `s` less their Ca3(PO4)2 component.
double silicateMelt(const TovrinState& s) {
  double grams = s.liquidMass;
  for (int j = 0; j < nlc; ++j) {
    if (std::string(liquid[j].label) != "Ca3(PO4)2") continue;
    std::vector<double> m(U(nlc), 0.0);
    for (int l = 0; l < s.nLiquids; ++l) m[U(j)] += s.liquidComp[U(l)][U(j)];
    grams -= liquidGrams(m.data());
  }
  return grams;
}

// Locates the liquidus, then lowers the temperature by stepK per run, recording liquids, the first
// appearance of phases and the solidus. If the span ends before the melt runs out, the solidus
// stays NAN and the sequence still counts as ok; a failed run returns early with what was
// gathered.
CoolingSequence coolFromLiquidus(TovrinState* s, const ExperimentSetting& e, double stepK, double spanK) {
  CoolingSequence out;
  out.solidus = NAN;
  const Saturation first = saturation(s, e);
  if (std::isnan(first.t)) {
    out.failure = "no liquidus";
    return out;
  }
  out.liquidus = first.t;
  out.firstPhase = first.phaseRow;
  out.joins.emplace_back(first.phaseRow, first.t);
  const std::vector<int> rows = allowedPhaseRows(*s);
  // Affinities of the absent phases at the last two temperatures (all liquid
  // above the liquidus, then the runs).
  double tPrev = first.t + stepK, tLast = first.t;
  std::vector<double> aPrev = liquidAffinities(s, e, tPrev), aLast = liquidAffinities(s, e, tLast);
  // The affinities at tLast were evaluated second, so the state now holds the liquid at the
  // liquidus.
  out.liquids.emplace_back(tLast, liquidWeightPercent(*s));
  double fPrev = NAN, fLast = 1.0;  // melt fractions of the last two runs above the solidus
  double tfPrev = NAN, tfLast = first.t;
  // Loaded once only: later steps change just the temperature and start from the assemblage of the
  // step before. The mass taken here is the whole bulk, the divisor for the melt fractions.
  loadExperiment(s, e, tLast - stepK);
  const double totalGrams = s->liquidMass;
  for (double t = tLast - stepK; t >= first.t - spanK; t -= stepK) {
    s->T = t;
    const int status = runToEnd();
    if (status != STATUS_RUN_OK) {
      char at[64];
      std::snprintf(at, sizeof at, "run at %.1f C ended with status %d;", t - 273.15, status);
      out.failure = at;
      for (int k : presentPhaseRows(*s)) out.failure += std::string(" ") + solids[k].label;
      out.failure += liquidPresent(*s) ? " and liquid" : ", no liquid";
      return out;
    }
    // Without melt these stay zero, but then the melt fraction is zero too and the loop ends
    // before they could serve as affinities.
    std::vector<double> sa(U(npc)), la(U(nlc));
    const bool melt = liquidPresent(*s);
    if (melt) {
      refreshStandardStates();
      evaluateSaturationState(sa.data(), la.data());
      out.liquids.emplace_back(t, liquidWeightPercent(*s));
    }
    for (int k : rows) {
      if (s->nSolidInstances[U(k)] == 0 || !std::isnan(out.joinedAt(k))) continue;
      // Joined between tLast and t: where its affinity, extrapolated, is zero.
      double tj = t;
      const double a1 = aLast[U(k)], a0 = aPrev[U(k)];
      // With affinities 300 at 1510 K and 100 at 1500 K, the zero lies at 1500 - 100 * 10 / 200 =
      // 1495 K. Unless the affinity was positive and falling, the join is put at t.
      if (a1 > 0.0 && a0 > a1) tj = std::clamp(tLast - a1 * (tPrev - tLast) / (a0 - a1), t, tLast);
      out.joins.emplace_back(k, tj);
    }
    // Phases joining within one step were found in row order; sorting restores the order of
    // appearance on cooling.
    std::stable_sort(out.joins.begin(), out.joins.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const double f = melt ? silicateMelt(*s) / totalGrams : 0.0;
    if (f < kSolidusMeltFraction) {
      // Between the last run above the solidus and this one.
      double ts = t;
      // Extends the last melt fractions linearly to the threshold: 0.13 at 1500 K and 0.05 at 1490
      // K give 1490 - 0.04 * 10 / 0.08 = 1485 K. A crossing in the first step has no earlier
      // fraction, and the NAN comparison leaves ts at t.
      if (fPrev > fLast) ts = tfLast - (fLast - kSolidusMeltFraction) * (tfPrev - tfLast) / (fPrev - fLast);
      out.solidus = std::clamp(ts, t, tfLast);
      break;
    }
    fPrev = fLast, tfPrev = tfLast;
    fLast = f, tfLast = t;
    aPrev.swap(aLast);
    aLast = sa;
    tPrev = tLast;
    tLast = t;
  }
  out.ok = true;
  return out;
}

int equilibrateAt(TovrinState* s, const ExperimentSetting& e, double t) {
  loadExperiment(s, e, t);
  return runToEnd();
}

// Gibbs energy of the crystal less that of a liquid of its own composition: negative where the
// crystal is stable, positive where it melts.
double crystalAffinity(int row, double t, double p) {
  std::vector<double> m(solids[row].liqStoich.begin(), solids[row].liqStoich.end());
  for (double& x : m) {
    // Tiny negative amounts are rounding and become zero; a larger one means no liquid has this
    // composition.
    if (x < -1e-9) return NAN;
    if (x < 1e-9) x = 0.0;
  }
  std::vector<double> r(U(nlc)), mu(U(nlc));
  conLiq(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  refreshAll(t, p);
  actLiq(2, t, p, r.data(), nullptr, mu.data(), nullptr, nullptr);
  double a = solids[row].current.g;
  for (int i = 0; i < nlc; ++i) a -= m[U(i)] * (mu[U(i)] + liquid[i].current.g);
  return a;
}

// One check for NAN is enough, as the composition test does not depend on temperature. The
// bisection assumes the crystal is stable at 900 K and molten at 2500 K; otherwise it closes on
// one of those ends.
double crystalMeltingPoint(int row, double p) {
  double lo = 900.0, hi = 2500.0;
  if (std::isnan(crystalAffinity(row, lo, p))) return NAN;
  for (int i = 0; i < 50; ++i) (crystalAffinity(row, 0.5 * (lo + hi), p) > 0.0 ? hi : lo) = 0.5 * (lo + hi);
  return 0.5 * (lo + hi);
}

// The temperature derivative of a Gibbs energy is minus the entropy, so the slope of crystal minus
// liquid is the entropy of liquid minus crystal.
double entropyOfMelting(int row, double t, double p) {
  // Central difference: the affinity is smooth in t, 0.1 K leaves a relative
  // error near 1e-8 in a difference of entropies of order 10 J/K.
  constexpr double h = 0.05;
  return (crystalAffinity(row, t + h, p) - crystalAffinity(row, t - h, p)) / (2.0 * h);
}

double transitionEntropy(int rowA, int rowB, double t, double p) {
  refreshSolidRow(rowA, t, p);
  refreshSolidRow(rowB, t, p);
  return solids[rowB].current.s - solids[rowA].current.s;
}

double transitionTemperature(int rowA, int rowB, double p) {
  auto dg = [&](double t) {
    refreshSolidRow(rowA, t, p);
    refreshSolidRow(rowB, t, p);
    return solids[rowA].current.g - solids[rowB].current.g;
  };
  double lo = 500.0, hi = 2500.0;
  const double glo = dg(lo);
  // Equal signs at both ends mean no single crossing to bracket. The bisection compares with the
  // sign at lo, so either row may be the low-temperature form.
  if (glo * dg(hi) > 0.0) return NAN;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    ((dg(mid) > 0.0) == (glo > 0.0) ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace orv::test
