// The proof that an ordered solution lies above a plane over all its
// compositions (ordered_bound.cpp), against brute force over small pieces of
// the compositions, some on a face where end members are flagged absent: the
// least affinity sampled on a fine set of points of a piece is at or above
// the least affinity there, which no proven bound may exceed. And the bound
// comes close to it: many pieces are proven to lie within a few joules of it.
// Over the phases' own models, and over a model of the same general form
// whose sites are clamped well inside their range.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/saturation_screen.h"
#include "phases/common/ordered_solution.h"
#include "rock_runs.h"

namespace orv {
namespace {

using test::kMorb;

class OrderedBound : public test::RockRuns {};

// Each phase at 700 and 1100 C: pieces (its polytope shrunk to 4 % about a
// point of it, many near its faces) of its whole polytope and of each face
// with one end member flagged, against random potentials; the affinity
// sampled at the piece's vertices and 400 points inside. 459 of the 1122
// pieces were proven within 5 J of it when this was written.
TEST_F(OrderedBound, NoProvenBoundExceedsTheLeastAffinityOfASmallPiece) {
  constexpr int kCentres = 24;     // pieces per phase, temperature and face
  constexpr double kShrink = 0.04;  // of the polytope about the piece's centre
  constexpr int kPoints = 400;      // sampled inside each piece, besides its vertices
  std::mt19937 rng(4343);
  std::uniform_real_distribution<double> potential(-4000.0, 4000.0);
  std::gamma_distribution<double> weight(0.4, 1.0);
  int pieces = 0, close = 0, models = 0;
  for (double tc : {700.0, 1100.0}) {
    load(kMorb, tc, 1000.0);
    const double t = state->T, p = state->P;
    for (int row = 0; row < npc; ++row) {
      const SolidTableEntry& phase = solids[row];
      if (phase.type != ROW_PHASE || phase.ops.bound == nullptr || !phaseModelAvailable(row)) continue;
      if (tc == 700.0) ++models;
      const std::size_t na = static_cast<std::size_t>(phase.na);
      // The whole polytope, and each face with one end member flagged absent.
      for (std::size_t flagged = 0; flagged <= na; ++flagged) {
        std::vector<int> flags(na, 0);
        if (flagged < na) flags[flagged] = 1;
        PhaseBoundQuery whole;
        if (!compositionsOf(row, flags.data(), &whole) || whole.corners < 2) continue;
        SCOPED_TRACE(std::string(phase.label) + " at " + std::to_string(tc) + " C, flagged " +
                     (flagged < na ? std::to_string(flagged) : std::string("none")));
        const std::size_t nc0 = static_cast<std::size_t>(whole.corners);
        std::vector<double> x(na), r(static_cast<std::size_t>(phase.nr) + 1);
        // The affinity at x, or NAN where the model does not admit x.
        auto affinity = [&](const std::vector<double>& dG) -> double {
          for (int i = 0; i < whole.rows; ++i) {
            double v = 0.0;
            for (std::size_t e = 0; e < na; ++e) v += whole.row[static_cast<std::size_t>(i) * na + e] * x[e];
            if (v < 0.0) return NAN;
          }
          phase.ops.con(2, 4, t, p, nullptr, x.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
          if (!phase.ops.test(16, t, p, 0, 0, nullptr, nullptr, r.data(), nullptr)) return NAN;
          double g = 0.0;
          phase.ops.gmix(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
          for (std::size_t e = 0; e < na; ++e) g += x[e] * dG[e];
          return g;
        };
        for (int n = 0; n < kCentres; ++n) {
          // A centre inside the polytope, many near its faces.
          std::vector<double> w(nc0), centre(na, 0.0);
          double sum = 0.0;
          for (double& v : w) sum += v = weight(rng);
          for (std::size_t v = 0; v < nc0; ++v)
            for (std::size_t e = 0; e < na; ++e) centre[e] += w[v] / sum * whole.corner[v * na + e];
          std::vector<double> corners(nc0 * na);
          for (std::size_t v = 0; v < nc0; ++v)
            for (std::size_t e = 0; e < na; ++e)
              corners[v * na + e] = centre[e] + kShrink * (whole.corner[v * na + e] - centre[e]);
          std::vector<double> dG(na);
          for (double& d : dG) d = potential(rng);
          // The least affinity sampled: the piece's vertices, then mixtures of them.
          double least = INFINITY;
          for (int s = 0; s < static_cast<int>(nc0) + kPoints; ++s) {
            std::fill(x.begin(), x.end(), 0.0);
            if (s < static_cast<int>(nc0)) {
              for (std::size_t e = 0; e < na; ++e) x[e] = corners[static_cast<std::size_t>(s) * na + e];
            } else {
              sum = 0.0;
              for (double& v : w) sum += v = weight(rng);
              for (std::size_t v = 0; v < nc0; ++v)
                for (std::size_t e = 0; e < na; ++e) x[e] += w[v] / sum * corners[v * na + e];
            }
            const double a = affinity(dG);
            if (a < least) least = a;
          }
          if (!std::isfinite(least)) continue;
          ++pieces;
          PhaseBoundQuery query = whole;
          query.corners = static_cast<int>(nc0);
          query.corner = corners.data();
          query.dG = dG.data();
          query.budget = 600;
          query.run = 0;
          query.target = least;
          double bound = 0.0;
          EXPECT_EQ(phase.ops.bound(t, p, query, &bound), 0)
              << "a bound of " << bound << " J proven where " << least << " J is sampled, piece " << n;
          query.target = least - 5.0;
          if (phase.ops.bound(t, p, query, &bound) == 1) ++close;
        }
      }
    }
  }
  std::printf("%d models, %d pieces, %d proven within 5 J of the least sampled\n", models, pieces, close);
  EXPECT_EQ(models, 7);
  EXPECT_GE(pieces, 500);
  EXPECT_GE(close, pieces / 3);
}


// A model of the calculus's general form whose sites are clamped well inside
// their range (which the phases' models do only at the rounding of zero and
// one): three species on two sublattices, species 1 and 2 ordering between
// them (s), a miscibility gap and an ordering energy that lowers G along s
// (a negative square); the third species' fraction on one sublattice held
// at 0.05 below 0.05, on the other at 0.6 above 0.6, as the energy clamps
// them. Over every piece of a regular grid of its compositions (64
// triangles, and 8 segments of each edge with the end member off it
// flagged), the least G + sum x dG over a fine grid of (r, s), s over all
// its admissible values, is at or above the least value there: no bound
// proven may exceed it. Where a clamped site is, the tangent of x ln x lies
// above the energy, by up to 1.6 kJ here, and only the allowance for it
// keeps the bound below. 29 of the 88 pieces were proven within 20 J of the
// least on the grid when this was written.
const ordered::EnergyModel& clampedModel() {
  static const ordered::EnergyModel m = [] {
    ordered::EnergyModel e;
    e.nr = 2;
    e.ns = 1;
    e.nsites = 6;
    const ordered::Polynomial r0 = ordered::Polynomial::variable(0), r1 = ordered::Polynomial::variable(1),
                              s = ordered::Polynomial::variable(2), one(1.0);
    const ordered::Polynomial x1 = one - r0 - r1;
    e.enthalpy = 25000.0 * x1 * r0 + 30000.0 * x1 * r1 + 10000.0 * r0 * r1 - 5000.0 * s * s;
    // 1 and 2 on the first sublattice, 1 and 2 on the second, 3 on each.
    const double a1[] = {-1.0, -1.0, -0.5}, a2[] = {1.0, 0.0, 0.5}, b1[] = {-1.0, -1.0, 0.5}, b2[] = {1.0, 0.0, -0.5},
                 third[] = {0.0, 1.0, 0.0};
    ordered::setSite(e, 0, 1.0, a1, 1.0, 0.0);
    ordered::setSite(e, 1, 0.0, a2, 1.0, 0.0);
    ordered::setSite(e, 2, 0.0, third, 1.0, 0.0, DBL_EPSILON, 0.6);
    ordered::setSite(e, 3, 1.0, b1, 1.0, 0.0);
    ordered::setSite(e, 4, 0.0, b2, 1.0, 0.0);
    ordered::setSite(e, 5, 0.0, third, 1.0, 0.0, 0.05);
    ordered::compile(e);
    return e;
  }();
  return m;
}
const ordered::PhaseModel& clampedPhase() {
  static const double vertex[3][ordered::kMaxR] = {{0, 0}, {1, 0}, {0, 1}};
  static const ordered::PhaseModel pm = ordered::phaseModel<struct Clamped>(clampedModel(), 3, vertex, nullptr);
  return pm;
}

TEST(OrderedBoundOfAModel, NoProvenBoundExceedsTheLeastOverAFineGridOfEachPiece) {
  constexpr int kN = 8, kM = 12, kS = 40;
  constexpr double kT = 1000.0, kP = 1.0;
  const ordered::PhaseModel& pm = clampedPhase();
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> potential(-3000.0, 3000.0);
  // Pieces as corners in r (two or three), with the member flagged off.
  struct Span {
    std::vector<std::array<double, 2>> corners;
    int flagged;  // -1: none
  };
  std::vector<Span> spans;
  const double h = 1.0 / kN;
  for (int i = 0; i < kN; ++i)
    for (int j = 0; i + j < kN; ++j) {
      spans.push_back({{{i * h, j * h}, {(i + 1) * h, j * h}, {i * h, (j + 1) * h}}, -1});
      if (i + j < kN - 1) spans.push_back({{{(i + 1) * h, j * h}, {i * h, (j + 1) * h}, {(i + 1) * h, (j + 1) * h}}, -1});
    }
  for (int i = 0; i < kN; ++i) {
    spans.push_back({{{i * h, 0.0}, {(i + 1) * h, 0.0}}, 2});                    // no species 3
    spans.push_back({{{0.0, i * h}, {0.0, (i + 1) * h}}, 1});                    // no species 2
    spans.push_back({{{i * h, 1.0 - i * h}, {(i + 1) * h, 1.0 - (i + 1) * h}}, 0});  // no species 1
  }
  int close = 0;
  for (const Span& span : spans) {
    std::vector<double> dG(3);
    for (double& d : dG) d = potential(rng);
    // The least over the grid: barycentric weights over the corners, s over
    // every value that keeps the site fractions of 1 and 2 non-negative.
    double least = INFINITY;
    const int nc0 = static_cast<int>(span.corners.size());
    for (int a = 0; a <= kM; ++a)
      for (int b = 0; a + b <= kM; ++b) {
        if (nc0 == 2 && b > 0) break;
        const double w[3] = {static_cast<double>(a) / kM, static_cast<double>(b) / kM,
                             static_cast<double>(kM - a - b) / kM};
        double r[2] = {0.0, 0.0};
        for (int v = 0; v < nc0; ++v)
          for (int j = 0; j < 2; ++j) r[j] += (nc0 == 2 ? (v == 0 ? w[0] : w[2]) : w[v]) * span.corners[static_cast<std::size_t>(v)][static_cast<std::size_t>(j)];
        const double x[3] = {1.0 - r[0] - r[1], r[0], r[1]};
        const double most = 2.0 * std::max(0.0, std::min(x[0], x[1]));
        for (int k = 0; k <= kS; ++k) {
          const double s[1] = {most * (2.0 * k / kS - 1.0)};
          ordered::Point pt;
          ordered::evaluate(clampedModel(), kT, kP, r, s, 1, pt);
          least = std::min(least, pt.value() + x[0] * dG[0] + x[1] * dG[1] + x[2] * dG[2]);
        }
      }
    std::vector<double> corners;
    for (const auto& c : span.corners) corners.insert(corners.end(), {1.0 - c[0] - c[1], c[0], c[1]});
    std::vector<int> flags(3, 0);
    if (span.flagged >= 0) flags[static_cast<std::size_t>(span.flagged)] = 1;
    PhaseBoundQuery query;
    query.dG = dG.data();
    query.zeroFlags = flags.data();
    query.corners = nc0;
    query.corner = corners.data();
    query.budget = 2000;
    query.target = least;
    double bound = 0.0;
    EXPECT_EQ(ordered::mixingLowerBound(pm, kT, kP, query, &bound), 0)
        << "a bound of " << bound << " J proven where " << least << " J is the least on the grid, piece at ("
        << span.corners[0][0] << ", " << span.corners[0][1] << "), flagged " << span.flagged;
    query.target = least - 20.0;
    if (ordered::mixingLowerBound(pm, kT, kP, query, &bound) == 1) ++close;
  }
  std::printf("%zu pieces, %d proven within 20 J of the least on the grid\n", spans.size(), close);
  EXPECT_GE(close, static_cast<int>(spans.size()) / 4);
}

}  // namespace
}  // namespace orv
