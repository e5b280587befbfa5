// The test of stability's descent to a minimum of G less a tangent plane, on
// the planes of the example basalt's assemblage on FMQ at 1100 C: its
// gradient and Hessian are those of the distance it minimises (the liquid's
// through the buffer's re-split of its iron), and it ends where a careful
// minimisation written here, on the distance valued here, ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assemblage_planes.h"
#include "engine/tangent_plane_search.h"

namespace orv {
namespace {

class Descent : public test::AssemblagePlanes {
 protected:
  // The phases measured: the liquid and clinopyroxene (present at 1100 C).
  static std::vector<int> rows() { return {-1, test::rowOf("clinopyroxene", ROW_PHASE)}; }
  static int membersOf(int row) { return row < 0 ? nlc : solids[row].na; }
  static int variablesOf(int row) { return row < 0 ? nlc - 1 : solids[row].nr; }
  // Mole fractions of composition variables r.
  std::vector<double> fractionsAt(int row, std::vector<double> r) const {
    std::vector<double> x(at(membersOf(row)), 0.0);
    r.resize(at(variablesOf(row)) + 1, 0.0);
    if (row < 0) {
      x[0] = 1.0;
      for (int k = 0; k + 1 < nlc; ++k) {
        x[at(k + 1)] = r[at(k)];
        x[0] -= r[at(k)];
      }
    } else {
      solids[row].ops.con(4, 8, state->T, state->P, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr,
                          nullptr);
    }
    return x;
  }
  std::vector<double> variablesAt(int row, std::vector<double> x) const {
    std::vector<double> r(at(variablesOf(row)) + 1, 0.0);
    if (row < 0)
      for (int k = 0; k + 1 < nlc; ++k) r[at(k)] = x[at(k + 1)];
    else
      solids[row].ops.con(2, 4, state->T, state->P, nullptr, x.data(), r.data(), nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    r.resize(at(variablesOf(row)));
    return r;
  }
  // The lowest compositions of the spread over the phase, and the
  // composition it holds where present.
  std::vector<std::vector<double>> starts(int row, const PhasePlane& plane, std::size_t lowest) const {
    std::vector<std::pair<double, std::vector<double>>> spread;
    for (const std::vector<double>& x : spreadOver(row, plane.nullMembers, false)) {
      const double d = distanceAbovePlane(x.data());
      if (std::isfinite(d)) spread.push_back({d, x});
    }
    std::sort(spread.begin(), spread.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<double>> out;
    for (std::size_t i = 0; i < spread.size() && i < lowest; ++i) out.push_back(spread[i].second);
    if (row < 0) out.push_back(fractionsOf(state->liquidComp[0].data(), nlc));
    if (row >= 0 && state->nSolidInstances[at(row)] > 0) {
      std::vector<double> m;
      for (int e = 0; e < solids[row].na; ++e) m.push_back(state->solidComp[row + 1 + e][0]);
      out.push_back(fractionsOf(m.data(), solids[row].na));
    }
    return out;
  }
  // The members the plane holds at zero are free where it has none.
  static bool isFree(int row, const PhasePlane& plane, int k) {
    if (row >= 0) return true;
    return !plane.nullMembers[at(k + 1)] && !plane.nullMembers[0];
  }
  // The plane of the assemblage's potentials over solution `row`, the
  // members flagged in `held` held at zero, in use.
  void useThePlaneHolding(int row, const std::vector<int>& held) {
    planeOf(row);
    const int na = solids[row].na;
    ASSERT_EQ(static_cast<int>(held.size()), na);
    std::vector<double> dG(at(na), 0.0);
    std::vector<int> flags(at(na), 0);
    ASSERT_TRUE(relativePotentials(row, dG.data(), flags.data()));
    PhasePlane plane;
    ASSERT_TRUE(planeOfPotentials(row, dG.data(), held.data(), &plane));
    ASSERT_TRUE(usePlane(plane));
  }
  // Every one of the compositions `points` is valued on the plane in use,
  // and the descent from `start` reaches the least of them.
  static void expectEachValuedAndTheLeastReached(const std::vector<std::vector<double>>& points,
                                                 const std::vector<double>& start) {
    double least = INFINITY;
    int valued = 0;
    for (const std::vector<double>& x : points) {
      const double d = distanceAbovePlane(x.data());
      if (!std::isfinite(d)) continue;
      ++valued;
      least = std::min(least, d);
    }
    EXPECT_EQ(valued, static_cast<int>(points.size()));
    const GuardedDescent d = descendBelowThePlane(start.data(), {}, 0.05, -INFINITY);
    ASSERT_TRUE(std::isfinite(d.least));
    EXPECT_LE(d.least, least + 1e-6);
  }
};

// Central differences of the distance as the engine values it, at the
// spread's lowest compositions and the phase's own: the gradient and the
// Hessian the descent takes agree with them. Under the buffer the gradient
// of G at the re-split composition (what the descent took before) is not
// that of the distance by joules.
TEST_F(Descent, ItsGradientAndCurvatureAreThoseOfTheDistance) {
  converge(1100.0);
  for (int row : rows()) {
    SCOPED_TRACE(row < 0 ? std::string("liquid") : solids[row].label);
    const PhasePlane plane = planeOf(row);
    const int nr = variablesOf(row);
    double unchained = 0.0;
    for (const std::vector<double>& x : starts(row, plane, 4)) {
      RowMatrix hess(nr, nr);
      std::vector<double> grad(at(nr)), other(at(nr)), r = variablesAt(row, x);
      const double f = slopeAbovePlane(x.data(), grad.data(), hess.ptrs());
      ASSERT_TRUE(std::isfinite(f));
      // Steps well inside the composition: the members it holds are 0.05 of it or more.
      constexpr double h = 1e-6;
      double scale = 1.0;
      for (int k = 0; k < nr; ++k) scale = std::max(scale, std::fabs(grad[at(k)]));
      for (int k = 0; k < nr; ++k) {
        if (!isFree(row, plane, k)) continue;
        std::vector<double> up = r, down = r;
        up[at(k)] += h;
        down[at(k)] -= h;
        const double fUp = distanceAbovePlane(fractionsAt(row, up).data());
        const double fDown = distanceAbovePlane(fractionsAt(row, down).data());
        ASSERT_TRUE(std::isfinite(fUp) && std::isfinite(fDown));
        EXPECT_NEAR(grad[at(k)], (fUp - fDown) / (2.0 * h), 1e-5 * scale) << "r" << k;
        std::vector<double> gUp(at(nr)), gDown(at(nr));
        slopeAbovePlane(fractionsAt(row, up).data(), gUp.data());
        slopeAbovePlane(fractionsAt(row, down).data(), gDown.data());
        for (int l = 0; l < nr; ++l) {
          if (!isFree(row, plane, l)) continue;
          const double fd = (gUp[at(l)] - gDown[at(l)]) / (2.0 * h);
          EXPECT_NEAR(hess[l][k], fd, 1e-4 * std::max(1.0, std::fabs(fd)) + 1e-6 * scale) << "r" << l << ", r" << k;
        }
        if (row < 0) {
          // G's own gradient at the re-split composition, less the plane's.
          const test::AssemblagePlanes::Valued v = liquidAgainst(plane, x);
          std::vector<double> rs = variablesAt(-1, v.x), dg(at(nr));
          rs.push_back(0.0);
          gmixLiq(2, state->T, state->P, rs.data(), nullptr, dg.data(), nullptr, nullptr);
          unchained = std::max(unchained, std::fabs(dg[at(k)] - plane.dgRef[at(k)] - (fUp - fDown) / (2.0 * h)));
        }
      }
    }
    if (row < 0) EXPECT_GT(unchained, 1.0);
  }
}

// A careful minimisation written apart from the engine's: quasi-Newton
// (BFGS) on central differences, a backtracking search that shortens a step
// into what f refuses (NaN), until no step lowers f. Returns the least f.
double minimise(const std::function<double(const std::vector<double>&)>& f, std::vector<double>& p) {
  const std::size_t n = p.size();
  auto gradient = [&](const std::vector<double>& at, std::vector<double>& g) {
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<double> up = at, down = at;
      up[i] += 1e-6;
      down[i] -= 1e-6;
      g[i] = (f(up) - f(down)) / 2e-6;
    }
  };
  std::vector<double> g(n), gNew(n), d(n), trial(n), s(n), y(n);
  std::vector<std::vector<double>> h(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) h[i][i] = 1e-4;
  double value = f(p);
  gradient(p, g);
  for (int iteration = 0, idle = 0; iteration < 20000 && idle < 3; ++iteration) {
    double slope = 0.0, longest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      d[i] = 0.0;
      for (std::size_t j = 0; j < n; ++j) d[i] -= h[i][j] * g[j];
      slope += d[i] * g[i];
      longest = std::max(longest, std::fabs(d[i]));
    }
    if (!(slope < 0.0)) {
      for (std::size_t i = 0; i < n; ++i) std::fill(h[i].begin(), h[i].end(), 0.0), h[i][i] = 1e-4;
      ++idle;
      continue;
    }
    double alpha = std::min(1.0, 0.1 / longest), next = NAN;
    for (int k = 0; k < 60; ++k, alpha *= 0.5) {
      for (std::size_t i = 0; i < n; ++i) trial[i] = p[i] + alpha * d[i];
      next = f(trial);
      if (std::isfinite(next) && next <= value + 1e-4 * alpha * slope) break;
    }
    if (!(next < value)) {
      for (std::size_t i = 0; i < n; ++i) std::fill(h[i].begin(), h[i].end(), 0.0), h[i][i] = 1e-4;
      ++idle;
      continue;
    }
    idle = 0;
    gradient(trial, gNew);
    double sy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      s[i] = trial[i] - p[i];
      y[i] = gNew[i] - g[i];
      sy += s[i] * y[i];
    }
    p = trial;
    value = next;
    g = gNew;
    if (!(sy > 0.0)) continue;
    std::vector<double> hy(n, 0.0);
    double yhy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) hy[i] += h[i][j] * y[j];
      yhy += y[i] * hy[i];
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        h[i][j] += ((sy + yhy) * s[i] * s[j]) / (sy * sy) - (hy[i] * s[j] + s[i] * hy[j]) / sy;
  }
  return value;
}

// From the spread's lowest compositions and the phase's own, the descent
// ends at a minimum: minimised again here from its end drawn 2% toward the
// centre of the phase, the distance comes back to the same composition and
// value. The liquid is minimised over the logarithms of its free components'
// fractions, clinopyroxene over its composition variables.
TEST_F(Descent, ItEndsAtTheMinimumOfTheDistance) {
  converge(1100.0);
  for (int row : rows()) {
    SCOPED_TRACE(row < 0 ? std::string("liquid") : solids[row].label);
    const PhasePlane plane = planeOf(row);
    const int na = membersOf(row);
    std::vector<int> free;
    for (int i = 0; i < na; ++i)
      if (!plane.nullMembers[at(i)]) free.push_back(i);
    for (const std::vector<double>& start : starts(row, plane, 4)) {
      const GuardedDescent d = descendBelowThePlane(start.data(), {}, 0.05, -INFINITY);
      ASSERT_TRUE(std::isfinite(d.least));
      std::vector<double> from(at(na), 0.0);
      for (int i : free) from[at(i)] = 0.98 * d.x[at(i)] + 0.02 / static_cast<double>(free.size());
      Valued least;
      if (row < 0) {
        EXPECT_NEAR(liquidAgainst(plane, d.x).distance, d.least, 1e-6);
        auto fractions = [&](const std::vector<double>& p) {
          std::vector<double> x(at(na), 0.0);
          double top = *std::max_element(p.begin(), p.end()), sum = 0.0;
          for (std::size_t j = 0; j < free.size(); ++j) sum += x[at(free[j])] = std::exp(p[j] - top);
          for (double& v : x) v /= sum;
          return x;
        };
        std::vector<double> p;
        for (int i : free) p.push_back(std::log(from[at(i)]));
        minimise([&](const std::vector<double>& q) { return liquidAgainst(plane, fractions(q)).distance; }, p);
        least = liquidAgainst(plane, fractions(p));
      } else {
        EXPECT_NEAR(solidAgainst(row, plane, variablesAt(row, d.x)).distance, d.least, 1e-6);
        std::vector<double> r = variablesAt(row, from);
        minimise([&](const std::vector<double>& q) { return solidAgainst(row, plane, q).distance; }, r);
        least = solidAgainst(row, plane, r);
      }
      double apart = 0.0;
      for (int i = 0; i < na; ++i) apart = std::max(apart, std::fabs(least.x[at(i)] - d.x[at(i)]));
      std::printf("%s: descent %.9f after %d, minimised %.9f, %.2g apart\n",
                  row < 0 ? "liquid" : solids[row].label, d.least, d.evaluations, least.distance, apart);
      EXPECT_NEAR(d.least, least.distance, 1e-4);
      EXPECT_LT(apart, 1e-3);
    }
  }
}

// With clinopyroxene's four members with magnesium held at zero (a bulk
// without MgO, as a fractionated trachyte left one), hedenbergite, essenite
// and jadeite span a face of its compositions on which a site stays empty:
// computed from the composition variables, that site's fraction cancels to
// zero only up to its rounding, and the model's test of them refused the
// face's compositions at random, 64 of these 66; the test of stability's
// descent stalled at its start, 25 kJ/mol above a minimum 565 J/mol below
// the plane. Every composition of the face is valued, and the descent from
// its centre reaches the least of them.
TEST_F(Descent, EveryCompositionOfTheFaceOfMembersHeldAtZeroIsValued) {
  converge(1100.0);
  const int row = test::rowOf("clinopyroxene", ROW_PHASE);
  ASSERT_EQ(solids[row].na, 7);
  // The assemblage's potentials of the members, those of four held at zero.
  useThePlaneHolding(row, {1, 1, 0, 1, 1, 0, 0});
  const int free[] = {2, 5, 6};
  constexpr int kSteps = 10;
  std::vector<std::vector<double>> face;
  for (int a = 0; a <= kSteps; ++a)
    for (int b = 0; a + b <= kSteps; ++b) {
      std::vector<double> x(7, 0.0);
      x[at(free[0])] = (a + 0.1) / (kSteps + 0.3);
      x[at(free[1])] = (b + 0.1) / (kSteps + 0.3);
      x[at(free[2])] = 1.0 - x[at(free[0])] - x[at(free[1])];
      face.push_back(x);
    }
  std::vector<double> centre(7, 0.0);
  for (int k : free) centre[at(k)] = 1.0 / 3.0;
  expectEachValuedAndTheLeastReached(face, centre);
}

// A spinel without chromium, aluminium or magnesium holds magnetite and
// ulvospinel alone, on the edge of its compositions where hercynite (one
// less the composition variables) is zero: the change of variables that
// holds the other members at zero left it a rounding below, and the model
// refused it (a spinel present there, in a fractionated remnant on FMQ,
// could not be valued at its own composition, and the test of stability
// never descended its basin). Every composition of the edge is valued, and
// the descent from its middle reaches the least of them.
TEST_F(Descent, EveryCompositionOfTheEdgeOfASpinelWithoutHercyniteIsValued) {
  converge(1100.0);
  const int row = test::rowOf("spinel", ROW_PHASE);
  ASSERT_EQ(solids[row].na, 5);
  useThePlaneHolding(row, {1, 1, 0, 1, 0});
  constexpr int kSteps = 64;
  // The spinel of that remnant, then the edge.
  std::vector<std::vector<double>> edge = {{0.0, 0.0, 0.90882963600486055, 0.0, 0.091170363995139447}};
  for (int a = 1; a < kSteps; ++a) edge.push_back({0.0, 0.0, 1.0 - a / double(kSteps), 0.0, a / double(kSteps)});
  expectEachValuedAndTheLeastReached(edge, {0.0, 0.0, 0.5, 0.0, 0.5});
}

}  // namespace
}  // namespace orv
