// A success promises that no phase lies below the tangent plane of the
// assemblage. Measured here apart from the engine: at the potentials of the
// liquid of a success (each component's standard state and its potential of
// mixing at the liquid's composition; under a buffer, shifted along the
// liquid's oxygen potential onto the phases present), the phases present lie
// on the plane, and every allowed pure phase, and every solution phase by
// descents from a lattice of its compositions, lies no more than the check's
// own bound below it. And where the engine's searches once missed a
// composition below the plane (a second pyroxene, an absent orthopyroxene of
// negative diopside), the starts a user meets end in one state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "liquid/liquid.h"
#include "published_rocks.h"
#include "rock_runs.h"
#include "start_sweep.h"
#include "support/working_directory.h"

namespace orv {
namespace {

using test::End;
using test::Grams;

using test::at;

// A published boninite analysis, approximate values (the console reproduction
// of two pyroxenes against one, its problem file).
const Grams kBoninite = {{"SiO2", 57.00}, {"TiO2", 0.15}, {"Al2O3", 11.00}, {"Fe2O3", 1.00},
                         {"FeO", 7.50},   {"MnO", 0.15},  {"MgO", 13.00},   {"CaO", 7.50},
                         {"Na2O", 1.50},  {"K2O", 0.70},  {"P2O5", 0.03}};
// A high-alumina basalt with 2 wt % water (a test composition, not data).
const Grams kWetHighAluminaBasalt = test::rocks::wet({{"SiO2", 51.5}, {"TiO2", 0.98}, {"Al2O3", 19.0}, {"FeO", 9.1},
                                                      {"MnO", 0.18},  {"MgO", 3.8},   {"CaO", 9.6},    {"Na2O", 3.6},
                                                      {"K2O", 0.7},   {"P2O5", 0.25}},
                                                     2.0);

// The check's own bound, not the engine's: a phase 0.5 J per formula unit
// below the plane is supersaturated by exp(0.5 / RT) - 1 ~ 5e-5 in activity,
// nothing a calibration tells apart, yet far above the rounding of a
// converged state's potentials; beyond it the engine missed a phase.
constexpr double kAllowedBelowThePlane = 0.5;

class Stability : public test::RockRuns {
 protected:
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    RockRuns::SetUpTestSuite();
  }

  // The potentials of a plane: one per liquid component; `held` marks those
  // the liquid holds, the others have none.
  struct Plane {
    std::vector<double> mu;
    std::vector<bool> held;
  };
  // sum_i nu_i v_i over the liquid components `row` (a pure phase or an end
  // member) is made of; false when it needs one the plane lacks.
  static bool sumOver(int row, const std::vector<double>& v, const Plane& plane, double* sum) {
    *sum = 0.0;
    for (int i = 0; i < nlc; ++i) {
      const double nu = solids[row].liqStoich[at(i)];
      if (nu == 0.0) continue;
      if (!plane.held[at(i)]) return false;
      *sum += nu * v[at(i)];
    }
    return true;
  }
  // G of `row` less the plane; false when it needs a component the plane lacks.
  static bool relative(int row, const Plane& plane, double* d) {
    if (!sumOver(row, plane.mu, plane, d)) return false;
    *d = solids[row].current.g - *d;
    return true;
  }
  // A solution phase against a plane: G less the plane at end-member
  // fractions x (summing to 1), J per formula unit; NaN where the model's
  // own test does not admit x (unless `admitted`: a composition the engine
  // holds, which may lie on the edge of the region by rounding) or G is not
  // finite.
  struct AgainstThePlane {
    int k = 0;
    double t = 0.0, p = 0.0;
    std::vector<int> free;   // the end members the plane's components form
    std::vector<double> dG;  // each end member's G less the plane
    mutable std::vector<double> r;
    AgainstThePlane(int row, const TovrinState& s, const Plane& plane)
        : k(row), t(s.T), p(s.P), dG(at(solids[row].na), 0.0), r(at(solids[row].nr) + 1, 0.0) {
      for (int e = 0; e < solids[k].na; ++e)
        if (relative(k + 1 + e, plane, &dG[at(e)])) free.push_back(e);
    }
    double operator()(const std::vector<double>& x, bool admitted = false) const {
      double linear = 0.0;
      for (int e : free) linear += x[at(e)] * dG[at(e)];
      solids[k].ops.con(2, 4, t, p, nullptr, const_cast<double*>(x.data()), r.data(), nullptr, nullptr, nullptr,
                        nullptr, nullptr);
      if (!admitted && !solids[k].ops.test(16, t, p, 0, 0, nullptr, nullptr, r.data(), nullptr)) return NAN;
      double g = NAN;
      solids[k].ops.gmix(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
      return std::isfinite(g) ? linear + g : NAN;
    }
  };
  // A phase present: its row and, for a solution, an instance's fractions.
  struct Present {
    int k;
    std::vector<double> x;
    std::string label;
  };
  std::vector<Present> presentPhases() const {
    std::vector<Present> present;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE) continue;
      for (int i = 0; i < state->nSolidInstances[at(k)]; ++i) {
        Present ph{k, {}, std::string(solids[k].label) + " " + std::to_string(i)};
        if (solids[k].na > 1) {
          double total = 0.0;
          for (int e = 0; e < solids[k].na; ++e) total += state->solidComp[at(k + 1 + e)][at(i)];
          for (int e = 0; e < solids[k].na; ++e) ph.x.push_back(state->solidComp[at(k + 1 + e)][at(i)] / total);
        }
        present.push_back(std::move(ph));
      }
    }
    return present;
  }
  // A phase present less the plane (J per formula unit); NaN where the plane
  // lacks a component it holds.
  double offThePlane(const Present& ph, const Plane& plane) const {
    double d = NAN;
    if (ph.x.empty()) return relative(ph.k, plane, &d) ? d : NAN;
    const AgainstThePlane m(ph.k, *state, plane);
    for (std::size_t e = 0; e < ph.x.size(); ++e)
      if (ph.x[e] != 0.0 && std::find(m.free.begin(), m.free.end(), static_cast<int>(e)) == m.free.end()) return NAN;
    return m(ph.x, true);
  }
  // The plane of a success, from its liquid 0: each component's standard
  // state and potential of mixing. Under a buffer the minimisation holds the
  // liquid's oxygen potential to it, not its ferric-ferrous split (an
  // empirical law of the liquid): the plane it balances is those potentials
  // less kappa times each component's share in that oxygen potential, kappa
  // the one number that puts the phases present on it (least squares).
  Plane planeOfTheSuccess(const std::vector<Present>& present) const {
    const TovrinState& s = *state;
    std::vector<double> m = s.liquidComp[0], r(at(nlc)), mix(at(nlc));
    conLiq(2, 4, s.T, s.P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    actLiq(2, s.T, s.P, r.data(), nullptr, mix.data(), nullptr, nullptr);
    Plane plane;
    plane.mu.assign(at(nlc), 0.0);
    plane.held.assign(at(nlc), false);
    for (int i = 0; i < nlc; ++i) {
      plane.held[at(i)] = m[at(i)] > 0.0;
      plane.mu[at(i)] = liquid[i].current.g + mix[at(i)];
    }
    if (s.fo2Path == FO2_NONE) return plane;
    std::vector<double> share(at(nlc));
    muO2Liq(2, s.T, s.P, m.data(), nullptr, share.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr);
    // A phase present at kappa lies D + kappa o off the plane.
    double dO = 0.0, oo = 0.0;
    for (const Present& ph : present) {
      const double d = offThePlane(ph, plane);
      double o = 0.0, term = 0.0;
      bool made = true;
      if (ph.x.empty()) made = sumOver(ph.k, share, plane, &o);
      for (std::size_t e = 0; e < ph.x.size() && made; ++e) {
        if (ph.x[e] == 0.0) continue;
        made = sumOver(ph.k + 1 + static_cast<int>(e), share, plane, &term);
        o += ph.x[e] * term;
      }
      if (!made || !std::isfinite(d)) continue;
      dO += d * o;
      oo += o * o;
    }
    const double kappa = oo > 0.0 ? -dO / oo : 0.0;
    for (int i = 0; i < nlc; ++i)
      if (plane.held[at(i)]) plane.mu[at(i)] -= kappa * share[at(i)];
    return plane;
  }
  // From x, moves that pass a fraction d of the formula from one free end
  // member to another, taken while they lower G, d halved when none does:
  // the least G less the plane reached, and where (x).
  static double descend(const AgainstThePlane& m, std::vector<double>* x, double d) {
    double best = m(*x);
    std::vector<double> y;
    for (int evaluations = 0; d > 1e-7 && evaluations < 20000;) {
      bool moved = false;
      for (int i : m.free)
        for (int j : m.free) {
          if (i == j) continue;
          y = *x;
          y[at(i)] += d;
          y[at(j)] -= d;
          const double v = m(y);
          ++evaluations;
          if (v < best) {
            best = v;
            *x = y;
            moved = true;
          }
        }
      if (!moved) d /= 2.0;
    }
    return best;
  }
  // A solution phase against the plane: descents from the points of a
  // lattice of its free end members' fractions; the least G less the plane
  // they reach, J per formula unit, and where; infinite when the model admits
  // no point.
  //
  // Up to four free end members, a lattice of step 1/40 over non-negative
  // fractions, a descent from each of its local minima. More (the pyroxenes;
  // rhombohedral oxide with ferric iron), a lattice of step 1/2 over
  // fractions from -1 to 2, the model's own test admitting its points
  // (an orthopyroxene is a pyroxene of negative diopside, outside every
  // lattice of non-negative fractions), a descent from each of its points.
  // The coarse step keeps the check's teeth because no lattice measures a
  // basin's depth, the descents do (to 1e-7 in fractions; a basin a few per
  // cent from an end member is steeper than any step resolves): the lattice
  // only has to put a start in the catchment of each basin, not near its
  // floor. Every step from 1/1 to 1/4 finds the orthopyroxene the engine
  // leaves out of the example basalt at 925 C with its tolerance at 10 J,
  // 5.06 J below the plane.
  double leastOf(int k, const Plane& plane, std::vector<double>* where) const {
    const AgainstThePlane m(k, *state, plane);
    const int f = static_cast<int>(m.free.size());
    const bool fine = f <= 4;
    const int n = fine ? 40 : 2, lo = fine ? 0 : -n, hi = fine ? n : 2 * n;
    std::map<std::vector<int>, double> points;
    std::vector<int> parts(at(f), 0);
    std::vector<double> x(at(solids[k].na), 0.0);
    auto place = [&](const std::vector<int>& p) {
      std::fill(x.begin(), x.end(), 0.0);
      for (int i = 0; i < f; ++i) x[at(m.free[at(i)])] = static_cast<double>(p[at(i)]) / n;
    };
    // Each way of sharing n parts among the free end members, lo to hi each.
    auto share = [&](auto&& self, int j, int left) -> void {
      if (j == f - 1) {
        if (left < lo || left > hi) return;
        parts[at(j)] = left;
        place(parts);
        const double v = m(x);
        if (std::isfinite(v)) points.emplace(parts, v);
        return;
      }
      for (int q = lo; q <= hi; ++q) {
        parts[at(j)] = q;
        self(self, j + 1, left - q);
      }
    };
    if (f > 0) share(share, 0, n);
    double least = INFINITY;
    std::vector<int> q;
    for (const auto& [p, v] : points) {
      bool lowest = true;  // no neighbour on the fine lattice lower
      for (int i = 0; fine && i < f && lowest; ++i)
        for (int j = 0; j < f && lowest; ++j) {
          if (i == j) continue;
          q = p;
          ++q[at(i)];
          --q[at(j)];
          const auto it = points.find(q);
          lowest = it == points.end() || it->second >= v;
        }
      if (!lowest) continue;
      place(p);
      const double d = descend(m, &x, 0.5 / n);
      if (d < least) {
        least = d;
        *where = x;
      }
    }
    return least;
  }
  // The phases present lie on the plane, and no allowed pure phase, and no
  // solution phase on its lattice and the descents from it, lies below it by
  // more than the check's own bound.
  void expectNothingBelowThePlane(const std::string& what) {
    const std::vector<Present> present = presentPhases();
    const Plane plane = planeOfTheSuccess(present);
    for (const Present& ph : present) {
      const double d = offThePlane(ph, plane);
      EXPECT_NEAR(d, 0.0, kAllowedBelowThePlane) << what << ": " << ph.label << " present";
    }
    int phaseNumber = -1, measured = 0;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE) continue;
      ++phaseNumber;
      if (state->solidsAllowed[at(phaseNumber)] == 0) continue;
      if (solids[k].na == 1) {
        double a = 0.0;
        if (state->nSolidInstances[at(k)] > 0 || !relative(k, plane, &a)) continue;
        EXPECT_GE(a, -kAllowedBelowThePlane) << what << ": " << solids[k].label;
        ++measured;
        continue;
      }
      if (solids[k].ops.gmix == nullptr) continue;
      std::vector<double> x;
      const double least = leastOf(k, plane, &x);
      if (!std::isfinite(least)) continue;
      ++measured;
      std::string where;
      for (double v : x) where += " " + std::to_string(v);
      EXPECT_GE(least, -kAllowedBelowThePlane) << what << ": " << solids[k].label << " at" << where;
    }
    EXPECT_GE(measured, 10) << what;
  }
};

// The example basalt from its liquid above and below where its pyroxenes,
// oxides and feldspar join, closed and on FMQ, and closed at 925 C, where
// 0.06 g of orthopyroxene joins 0.45 g of liquid (an engine that asks 10 J
// below the plane before it adds a phase leaves it out, 5 J below): each
// success measured.
TEST_F(Stability, NoSolidLiesBelowThePlaneOfASuccess) {
  struct Case {
    const Grams* rock;
    double tc, p;
    int buffer;
    double liquid;  // g, at least
  } const cases[] = {{&test::kMorb, 1200.0, 1000.0, FO2_NONE, 1.0},
                     {&test::kMorb, 1150.0, 1000.0, FO2_QFM, 1.0},
                     {&test::kMorb, 1100.0, 1000.0, FO2_NONE, 1.0},
                     {&test::kMorb, 925.0, 1000.0, FO2_NONE, 0.1},
                     {&test::rocks::kAgv2, 1000.0, 5000.0, FO2_NONE, 1.0}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.tc) + " C, " + std::to_string(c.p) + " bar";
    load(*c.rock, c.tc, c.p);
    state->fo2Path = c.buffer;
    const End e = finish();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << what << "\n" << e.said;
    ASSERT_GT(state->liquidMass, c.liquid) << what;
    expectNothingBelowThePlane(what);
  }
}

// The G of a start's end: under a buffer, less mu(O2) times the O2 it holds.
double potential(const TovrinState& s, const End& e) {
  if (s.fo2Path == FO2_NONE) return e.g;
  return e.g - (oxygen.current.g + kGasConstant * s.T * kLn10 * s.log10fO2) * test::heldO2(s);
}

// Where the searches of the saturation state and of the unmixing test missed
// a composition below the plane, the liquid start, the norm start and a
// cooling path of 20 C steps ended "Stable" in different states: a
// boninite at 1 kbar with one clinopyroxene 310 J above the path's two
// pyroxenes; BHVO-2 at 5 kbar with one clinopyroxene 3.6 J above a second
// of a pigeonite's composition (negative diopside, which no instance could
// give a trace of); AGV-2 at 1 kbar without its orthopyroxene of negative
// diopside, 1.2 J above; a wet high-alumina basalt at 2 kbar with 10.5 g of
// silicate melt 1.8 J above its 0.56 g of phosphate liquid, which could not
// be put in place of the melt in any amount but one that holds the melt's
// phosphorus.
TEST_F(Stability, TheStartsEndInOneStateWhereACompositionWasMissed) {
  struct Case {
    const char* name;
    const Grams* rock;
    double tc, p, topC;
  } const cases[] = {{"boninite", &kBoninite, 760.0, 1000.0, 1400.0},
                     {"BHVO-2", &test::rocks::kBhvo2, 1060.0, 5000.0, 1240.0},
                     {"AGV-2", &test::rocks::kAgv2, 800.0, 1000.0, 1200.0},
                     {"wet high-alumina basalt", &kWetHighAluminaBasalt, 800.0, 2000.0, 1220.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(*c.rock, c.tc, c.p);
    End liquidStart = finish();
    const double fromLiquid = potential(*state, liquidStart);
    load(*c.rock, c.tc, c.p);
    End normStart = fromTheNorm();
    const double fromNorm = potential(*state, normStart);
    load(*c.rock, c.topC, c.p);
    End cooled = finish();
    for (double t = c.topC - 20.0; t >= c.tc - 1e-9 && cooled.status == STATUS_RUN_OK; t -= 20.0) {
      state->T = t + 273.15;
      cooled = finish();
    }
    ASSERT_EQ(liquidStart.status, STATUS_RUN_OK) << liquidStart.said;
    ASSERT_EQ(normStart.status, STATUS_RUN_OK) << normStart.said;
    ASSERT_EQ(cooled.status, STATUS_RUN_OK) << cooled.said;
    const double fromPath = potential(*state, cooled);
    EXPECT_NEAR(fromLiquid, fromPath, 1.0);
    EXPECT_NEAR(fromNorm, fromPath, 1.0);
  }
}

// On FMQ at 1.5 kbar, 940 C, the liquid start took its orthopyroxene in at
// the edge of its compositions (a site of its ferric iron and sodium at the
// floor of the model, esseneite and jadeite 305 kJ below the liquid's
// potentials): the rank test kept that direction alone, the step was
// nothing, and the run ended "Stable" 6.3 J above the norm start, its test
// of stability blind up to that misfit. Both starts now end in one state,
// on which nothing lies below the plane.
TEST_F(Stability, ASolidAtTheEdgeOfItsCompositionsDoesNotPassForConverged) {
  load(test::rocks::kJa2, 940.0, 1500.0);
  state->fo2Path = FO2_QFM;
  const End normStart = fromTheNorm();
  ASSERT_EQ(normStart.status, STATUS_RUN_OK) << normStart.said;
  const double fromNorm = potential(*state, normStart);
  load(test::rocks::kJa2, 940.0, 1500.0);
  state->fo2Path = FO2_QFM;
  const End liquidStart = finish();
  ASSERT_EQ(liquidStart.status, STATUS_RUN_OK) << liquidStart.said;
  EXPECT_NEAR(potential(*state, liquidStart), fromNorm, 1.0) << liquidStart.said;
  EXPECT_EQ(liquidStart.said.find("The phases present lie up to"), std::string::npos) << liquidStart.said;
  expectNothingBelowThePlane("JA-2 from its liquid");
}

class StabilityAlongAPath : public test::StartRuns {
 protected:
  // A fractionating path holds only what it has not taken out: nothing to
  // compare with the rock.
  std::string missedOxides(const TovrinState&, const std::vector<double>&) const override { return {}; }
};

// KR-4003's fractionation path, closed at 20 kbar: by 1140 C every MgO has
// left with the solids, and the spinel the path leaves behind holds the
// system's chromium as chromite, which the liquid's components write as
// MgCr2O4 less Mg2SiO4. Against the liquid's potentials those had none, the
// chromite's G counted whole as a misfit (824 kJ), and each step from there
// ended "Stable" with its test of stability blind up to it.
TEST_F(StabilityAlongAPath, AFractionatedSeedLiesOnThePotentialsOfTheLiquid) {
  setRock(test::rocks::kKr4003, 20000.0, FO2_NONE);
  int liquidSteps = 0;
  for (const Step& s : fractionationPath(1860.0, 20.0, 1100.0)) {
    SCOPED_TRACE(s.tc);
    ASSERT_TRUE(s.outcome.ok()) << s.outcome.status;
    EXPECT_LT(s.outcome.misfit, 1.0) << s.outcome.phases;
    liquidSteps += s.outcome.phases.rfind("liquid", 0) == 0;
  }
  EXPECT_EQ(liquidSteps, 39);
}

// A wet basaltic andesite (a test composition, not data), closed, at 1 kbar
// and 800 C: against the liquid start's assemblage every spread composition
// of the absent orthopyroxene lies more than 2 kJ above the plane, and its
// basin below it; while the test descended only spread points within 2 kJ,
// that start ended "Stable" without it, 17.9 J above the norm start. Every
// absent solution is descended from its lowest spread points.
TEST_F(Stability, AnAbsentPhaseIsDescendedWhereverItsSpreadLies) {
  const Grams wetBasalticAndesite =
      test::rocks::wet({{"SiO2", 53.5}, {"TiO2", 1.0}, {"Al2O3", 17.0}, {"Fe2O3", 2.0}, {"FeO", 6.5}, {"MnO", 0.15},
                        {"MgO", 6.0}, {"CaO", 8.8}, {"Na2O", 3.0}, {"K2O", 0.8}, {"P2O5", 0.2}},
                       4.0);
  load(wetBasalticAndesite, 800.0, 1000.0);
  const End liquidStart = finish();
  ASSERT_EQ(liquidStart.status, STATUS_RUN_OK) << liquidStart.said;
  EXPECT_EQ(instances("orthopyroxene"), 1) << liquidStart.said;
  load(wetBasalticAndesite, 800.0, 1000.0);
  const End normStart = fromTheNorm();
  ASSERT_EQ(normStart.status, STATUS_RUN_OK) << normStart.said;
  EXPECT_NEAR(liquidStart.g, normStart.g, 1.0);
  // The example basalt, closed, 1 kbar, 1175 C: 0.12 g of the rhombohedral
  // oxide, whose spread lies more than 2 kJ above the plane at its nearest.
  load(test::kMorb, 1175.0, 1000.0);
  const End basalt = finish();
  ASSERT_EQ(basalt.status, STATUS_RUN_OK) << basalt.said;
  EXPECT_EQ(instances("rhm-oxide"), 1) << basalt.said;
}

// Under a buffer the depth a success reports of a liquid of another basin is
// measured against the plane the buffered minimisation balanced (the
// liquid's potentials shifted along its oxygen potential onto the phases
// present, as the check's own plane is), the liquid valued with its iron
// split as the buffer splits it: the example basalt on FMQ at 1100 and
// 1050 C, and at 900 C, where its 0.45 g of liquid of the phosphate corner
// was measured against its own tangent plane too, and liquids of iron oxides
// 16 kJ/mol below that plane were reported that lie above the buffered one.
TEST_F(Stability, TheDepthOfALiquidOfAnotherBasinIsMeasuredOnTheBufferedPlane) {
  struct Case {
    const Grams* rock;
    double tc;
    bool beyond;  // liquids of another basin lie below the plane
  } const cases[] = {{&test::kMorb, 1100.0, true}, {&test::kMorb, 1050.0, true}, {&test::kMorb, 900.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tc);
    load(*c.rock, c.tc, 1000.0);
    state->fo2Path = FO2_QFM;
    const End e = finish();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
    EXPECT_EQ(state->liquidsBeyondTheLimit.empty(), !c.beyond) << e.said;
    const Plane plane = planeOfTheSuccess(presentPhases());
    for (const LiquidBeyondTheLimit& l : state->liquidsBeyondTheLimit) {
      // The liquid of that analysis, its iron split at the buffer.
      std::vector<double> ox(at(nc), 0.0), m(at(nlc), 0.0), r(at(nlc)), mix(at(nlc));
      for (int o = 0; o < nc; ++o) ox[at(o)] = l.oxideWt[at(o)] / bulkSystem[o].mw;
      double lf = state->log10fO2;
      conLiq(1 | 64, 1, state->T, state->P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
      for (int o = 0; o < nc; ++o)
        for (int j = 0; j < nlc; ++j) m[at(j)] += ox[at(o)] * bulkSystem[o].liqStoich[at(j)];
      double n = 0.0;
      for (double v : m) n += v;
      for (double& v : m) v /= n;
      conLiq(2, 4, state->T, state->P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
      actLiq(2, state->T, state->P, r.data(), nullptr, mix.data(), nullptr, nullptr);
      double below = 0.0;
      bool held = true;
      for (int j = 0; j < nlc; ++j) {
        if (m[at(j)] == 0.0) continue;
        held = held && plane.held[at(j)];
        below += m[at(j)] * (liquid[j].current.g + mix[at(j)] - plane.mu[at(j)]);
      }
      ASSERT_TRUE(held) << "the liquid holds a component the plane lacks";
      EXPECT_NEAR(l.distance, below, 0.5) << e.said;
    }
  }
}

}  // namespace
}  // namespace orv
