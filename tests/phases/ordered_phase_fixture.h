// Shared pieces of the tests of the ordered phase models (nepheline, melilite,
// the orthorhombic oxide): the phase row of the mode-1 solid table, row-pointer
// storage, the grid of the conformance checks, and checks every such model
// must pass (finite outputs, a true minimum, the solve cache).
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "phases/register_phases.h"
#include "support/phase_conformance.h"

namespace orv::test {

using Vec = std::vector<double>;

inline int solidPhaseRow(const char* label) {
  static const bool ready = [] {
    registerPhaseModels();
    setCalculationMode(1);
    return true;
  }();
  (void)ready;
  for (int i = 0; i < npc; ++i)
    if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, label) == 0) return i;
  return -1;
}

inline PhaseUnderTest orderedPhase(const char* label, const OrderingProbe& probe) {
  PhaseUnderTest ph = phaseFromRow(solids, solidPhaseRow(label));
  ph.probe = &probe;
  return ph;
}

// Tolerance of a value pinned by ordered_phases_reference.py: its rounding,
// and the floor terms (DBL_EPSILON ln DBL_EPSILON R T per absent cation) of
// the pure end members, which the reference's closed forms leave out.
inline double pinned(double v) { return 1e-9 + 1e-13 * std::fabs(v); }

// Row-pointer storage for the operations' matrix outputs.
struct RowMatrix {
  int cols = 0;
  Vec data;
  std::vector<double*> rows;
  RowMatrix(int n, int m) : cols(m), data(static_cast<std::size_t>(n * m), 0.0) { link(); }
  RowMatrix(const RowMatrix& o) : cols(o.cols), data(o.data) { link(); }
  RowMatrix& operator=(const RowMatrix&) = delete;
  void link() {
    rows.clear();
    for (std::size_t i = 0; cols > 0 && i < data.size() / static_cast<std::size_t>(cols); ++i)
      rows.push_back(data.data() + i * static_cast<std::size_t>(cols));
  }
  double** ptr() { return rows.data(); }
  double* operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
};

inline std::string at(double t, double p, const Vec& r) {
  std::ostringstream out;
  out << "T=" << t << " P=" << p << " r=" << ::testing::PrintToString(r);
  return out.str();
}

// End members, the points 0.3 and 0.75 of every binary join (sums exact in
// binary, so a join keeps its absent end members at exactly zero), and a few
// interior points, as compositions r.
inline std::vector<Vec> gridCompositions(const PhaseUnderTest& ph, const std::vector<Vec>& interior) {
  std::vector<Vec> comps;
  const auto na = static_cast<std::size_t>(ph.na);
  for (std::size_t i = 0; i < na; ++i) {
    Vec x(na, 0.0);
    x[i] = 1.0;
    comps.push_back(compositionFromFractions(ph, x));
  }
  for (std::size_t i = 0; i < na; ++i)
    for (std::size_t j = i + 1; j < na; ++j)
      for (double f : {0.25, 0.75}) {
        Vec x(na, 0.0);
        x[i] = f;
        x[j] = 1.0 - f;
        comps.push_back(compositionFromFractions(ph, x));
      }
  for (const Vec& x : interior) comps.push_back(compositionFromFractions(ph, x));
  return comps;
}

// Every output of every mixing operation; empty when all are finite numbers,
// else the first that is not.
inline std::string firstNonFinite(const PhaseUnderTest& ph, double t, double p, Vec r) {
  const int na = ph.na, nr = ph.nr;
  const auto unr = static_cast<std::size_t>(nr);
  Vec out(64, 0.0), dg(unr), ds(unr), dcp(unr), dv(unr), vt(unr), vp(unr), a(static_cast<std::size_t>(na)),
      mu(static_cast<std::size_t>(na));
  RowMatrix d2g(nr, nr), d2s(nr, nr), d2v(nr, nr), dadr(na, nr);
  std::vector<RowMatrix> cube(unr, RowMatrix(nr, nr));
  std::vector<double**> d3(unr);
  for (std::size_t i = 0; i < unr; ++i) d3[i] = cube[i].ptr();
  ph.ops.gmix(15, t, p, r.data(), &out[0], dg.data(), d2g.ptr(), d3.data());
  ph.ops.hmix(0, t, p, r.data(), &out[1]);
  ph.ops.smix(7, t, p, r.data(), &out[2], ds.data(), d2s.ptr());
  ph.ops.cpmix(7, t, p, r.data(), &out[3], &out[4], dcp.data());
  ph.ops.vmix(1023, t, p, r.data(), &out[5], dv.data(), d2v.ptr(), &out[6], &out[7], &out[8], &out[9],
              &out[10], vt.data(), vp.data());
  ph.ops.act(7, t, p, r.data(), a.data(), mu.data(), dadr.ptr());
  std::vector<const Vec*> all = {&out, &dg, &ds, &dcp, &dv, &vt, &vp, &a, &mu, &d2g.data, &d2s.data,
                                 &d2v.data, &dadr.data};
  for (const RowMatrix& m : cube) all.push_back(&m.data);
  for (std::size_t k = 0; k < all.size(); ++k)
    for (double v : *all[k])
      if (!std::isfinite(v)) return "output group " + std::to_string(k) + " holds " + std::to_string(v);
  return {};
}

// Conformance over `comps` at 600 to 1800 K and 1 bar to 20 kbar. Where the
// ordering presses a site fraction y close to zero the difference steps shrink
// with it, so that they stay inside the region they differentiate, and the
// tolerance widens with the rounding of the re-solved states, which grows like
// DBL_EPSILON / (y h) in a difference quotient.
inline void expectConformance(const PhaseUnderTest& ph, const std::vector<Vec>& comps,
                              const std::function<double(double t, double p, const Vec& r)>& smallestFraction) {
  for (const Vec& r : comps)
    for (double t : {600.0, 1100.0, 1800.0})
      for (double p : {1.0, 20000.0}) {
        ConformanceOptions o;
        const double f = smallestFraction(t, p, r);
        // Below 1e-6 the differences drown in the rounding of 1/y terms: only
        // finiteness can be checked there.
        if (f < 1e-6) {
          EXPECT_EQ(firstNonFinite(ph, t, p, r), "") << at(t, p, r);
          continue;
        }
        if (f < 1e-2) {
          o.rStep = std::max(1e-8, std::min(o.rStep, f / 15.0));
          o.orderingStep = std::max(1e-9, std::min(o.orderingStep, f / 15.0));
          const double widen = std::min(1e-2, 100.0 * DBL_EPSILON / (f * f));
          o.derivativeRel = std::max(o.derivativeRel, widen);
          o.orderingGradientRel = std::max(o.orderingGradientRel, widen);
        }
        const auto failures = checkConformance(ph, {t, p, r}, o);
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
}

// No ordering state on a fine scan of each ordering variable, the others held,
// has a lower G than the solve's, by more than 1 J.
inline void expectTrueMinimum(const OrderingProbe& probe, double t, double p, Vec r) {
  const auto ns = static_cast<std::size_t>(probe.ns);
  Vec s(ns), none(64);
  probe.order(1, t, p, r.data(), s.data(), none.data(), none.data(), none.data(), none.data(),
              none.data(), none.data(), none.data(), none.data(), none.data());
  const double g0 = probe.gibbsAt(t, p, r.data(), s.data());
  ASSERT_TRUE(std::isfinite(g0)) << at(t, p, r);
  for (std::size_t l = 0; l < ns; ++l)
    for (int k = 0; k <= 4000; ++k) {
      Vec trial = s;
      trial[l] = -2.0 + 4.0 * k / 4000.0;
      const double g = probe.gibbsAt(t, p, r.data(), trial.data());
      EXPECT_FALSE(g < g0 - 1.0) << at(t, p, r) << " s[" << l << "] = " << trial[l] << ": " << g
                                 << " below " << g0;
    }
}

// The solve runs once per distinct (T, P, r) and again for a change of one
// unit in the last place of any of them, or after another state; a NaN never
// matches.
inline void expectSolveCache(const PhaseUnderTest& ph, double t, double p, Vec r, Vec other) {
  const OrderingProbe& probe = *ph.probe;
  double g = 0.0;
  auto gmix = [&](double tt, double pp, Vec rr) { ph.ops.gmix(1, tt, pp, rr.data(), &g, nullptr, nullptr, nullptr); };
  gmix(t, p, r);
  const long before = probe.solveCount();
  Vec a(static_cast<std::size_t>(ph.na));
  ph.ops.act(1, t, p, r.data(), a.data(), nullptr, nullptr);
  double h = 0.0;
  ph.ops.hmix(0, t, p, r.data(), &h);
  EXPECT_EQ(probe.solveCount(), before);
  long expected = before;
  gmix(std::nextafter(t, 1e4), p, r);
  EXPECT_EQ(probe.solveCount(), ++expected);
  gmix(t, std::nextafter(p, 0.0), r);
  EXPECT_EQ(probe.solveCount(), ++expected);
  for (std::size_t j = 0; j < r.size(); ++j) {
    Vec moved = r;
    moved[j] = std::nextafter(moved[j], 1.0);
    gmix(t, p, moved);
    EXPECT_EQ(probe.solveCount(), ++expected) << j;
  }
  for (int k = 0; k < 2; ++k) {
    gmix(t, p, r);
    gmix(t, p, other);
  }
  EXPECT_EQ(probe.solveCount(), expected + 4);
  Vec bad = r;
  bad[0] = NAN;
  gmix(t, p, bad);
  gmix(t, p, bad);
  EXPECT_EQ(probe.solveCount(), expected + 6);
}

// act with bit 8 zeroes a, mu and the da/dr row of exactly the end members in
// `excluded`, each output only where its bit is set, and leaves the rest as
// without bit 8.
inline void expectExclusion(const PhaseUnderTest& ph, double t, Vec r, const std::vector<int>& excluded) {
  const auto na = static_cast<std::size_t>(ph.na);
  Vec a(na), mu(na), aAll(na), muAll(na);
  RowMatrix dadr(ph.na, ph.nr), dadrAll(ph.na, ph.nr);
  ph.ops.act(1 | 2 | 4, t, 1, r.data(), aAll.data(), muAll.data(), dadrAll.ptr());
  ph.ops.act(1 | 2 | 4 | 8, t, 1, r.data(), a.data(), mu.data(), dadr.ptr());
  for (int i = 0; i < ph.na; ++i) {
    bool out = false;
    for (int e : excluded) out = out || e == i;
    const auto ui = static_cast<std::size_t>(i);
    EXPECT_EQ(a[ui], out ? 0.0 : aAll[ui]) << ::testing::PrintToString(r) << " " << i;
    EXPECT_EQ(mu[ui], out ? 0.0 : muAll[ui]) << i;
    for (int j = 0; j < ph.nr; ++j) EXPECT_EQ(dadr[i][j], out ? 0.0 : dadrAll[i][j]) << i;
  }
  // Bit 8 alone writes nothing.
  Vec untouched(na, 7.0);
  ph.ops.act(8, t, 1, r.data(), untouched.data(), untouched.data(), nullptr);
  EXPECT_EQ(untouched, Vec(na, 7.0));
}

// Captured standard output of f.
inline std::string printed(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace orv::test
