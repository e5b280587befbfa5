// Shared pieces of the tests of the solid solutions without internal ordering
// (feldspars, garnet, leucite, kalsilite, iron-nickel alloys): their rows in
// the mode-1 solid table, storage for the operations' outputs, the values an
// independent evaluation pins, and the conformance kit over a grid.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/mode.h"
#include "core/tables.h"
#include "phases/register_phases.h"
#include "reference/closed_form_values.h"
#include "support/phase_conformance.h"

namespace orv::test {

using Vec = std::vector<double>;

// The phase row labelled `label` of the mode-1 table, with the models registered.
inline int closedFormRow(const char* label) {
  static const bool ready = [] {
    registerPhaseModels();
    return setCalculationMode(1) != 0;
  }();
  (void)ready;
  for (int i = 0; i < npc; ++i)
    if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, label) == 0) return i;
  return -1;
}

inline PhaseUnderTest closedFormPhase(const char* label) { return phaseFromRow(solids, closedFormRow(label)); }

// The end-member names and formulas of a phase row, as its test expects them.
struct RowStrings {
  std::vector<const char*> names, formulas;
};
inline RowStrings rowStrings(const char* label) {
  RowStrings s;
  const int row = closedFormRow(label);
  for (int i = 1; i <= solids[row].na; ++i) {
    s.names.push_back(solids[row + i].label);
    s.formulas.push_back(solids[row + i].formula);
  }
  return s;
}

// Row-pointer storage for the operations' outputs: Out(n) a vector, Out(n, m)
// a matrix, Out(n, m, l) a cube, Out(n, m, l, k) four indices; filled with a
// sentinel so that a test can tell what was written.
constexpr double kUnwritten = -12345.678;
class Out {
 public:
  explicit Out(int a, int b = 1, int c = 1, int d = 1)
      : data_(static_cast<std::size_t>(a * b * c * d), kUnwritten) {
    auto at = [this](int offset) { return data_.data() + static_cast<std::size_t>(offset); };
    for (int i = 0; i < a; ++i) mat_.push_back(at(i * b * c * d));
    for (int i = 0; i < a * b; ++i) cubeRows_.push_back(at(i * c * d));
    for (int i = 0; i < a; ++i) cube_.push_back(cubeRows_.data() + static_cast<std::size_t>(i * b));
    for (int i = 0; i < a * b * c; ++i) quadRows_.push_back(at(i * d));
    for (int i = 0; i < a * b; ++i) quadPlanes_.push_back(quadRows_.data() + static_cast<std::size_t>(i * c));
    for (int i = 0; i < a; ++i) quad_.push_back(quadPlanes_.data() + static_cast<std::size_t>(i * b));
  }
  double* vec() { return data_.data(); }
  double** mat() { return mat_.data(); }
  double*** cube() { return cube_.data(); }
  double**** quad() { return quad_.data(); }
  double operator[](std::size_t i) const { return data_[i]; }
  const Vec& values() const { return data_; }
  bool untouched() const {
    for (double x : data_)
      if (x != kUnwritten) return false;
    return true;
  }
  bool written() const {
    for (double x : data_)
      if (x == kUnwritten) return false;
    return true;
  }

 private:
  Vec data_;
  std::vector<double*> mat_, cubeRows_, quadRows_;
  std::vector<double**> cube_, quadPlanes_;
  std::vector<double***> quad_;
};

inline std::string captured(const std::function<void()>& call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

// Every value the independent evaluation pins for `label`: G, its gradient,
// H, S, V, the chemical potentials and, where given, the Hessian.
inline void expectPinnedValues(const char* label) {
  const PhaseUnderTest ph = closedFormPhase(label);
  const int na = ph.na, nr = ph.nr;
  int seen = 0;
  for (const ClosedFormValues& ref : closedFormValues()) {
    if (std::strcmp(ref.phase, label) != 0) continue;
    ++seen;
    Vec r = ref.r;
    double g = 0, h = 0, s = 0, v = 0;
    Vec dg(static_cast<std::size_t>(nr)), mu(static_cast<std::size_t>(na));
    Out d2g(nr, nr);
    ph.ops.gmix(1 | 2 | 4, ref.t, ref.p, r.data(), &g, dg.data(), d2g.mat(), nullptr);
    ph.ops.hmix(0, ref.t, ref.p, r.data(), &h);
    ph.ops.smix(1, ref.t, ref.p, r.data(), &s, nullptr, nullptr);
    ph.ops.vmix(1, ref.t, ref.p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    ph.ops.act(2, ref.t, ref.p, r.data(), nullptr, mu.data(), nullptr);
    const std::string at = std::string(label) + " T=" + std::to_string(ref.t) + " P=" + std::to_string(ref.p);
    auto near = [&](double got, double want, double scale, const std::string& what) {
      EXPECT_NEAR(got, want, 1e-11 * (std::fabs(want) + scale)) << at << " " << what;
    };
    near(g, ref.g, 1.0, "G");
    near(h, ref.h, 1.0, "H");
    near(s, ref.s, 1e-3, "S");
    near(v, ref.v, 1e-6, "V");
    for (int k = 0; k < nr; ++k) near(dg[static_cast<std::size_t>(k)], ref.dgdr[static_cast<std::size_t>(k)], 1.0, "dG/dr");
    for (int i = 0; i < na; ++i) near(mu[static_cast<std::size_t>(i)], ref.mu[static_cast<std::size_t>(i)], 1.0, "mu");
    for (std::size_t k = 0; k < ref.d2gdr2.size(); ++k)
      for (std::size_t l = 0; l < ref.d2gdr2[k].size(); ++l)
        near(d2g.mat()[k][l], ref.d2gdr2[k][l], 1.0, "d2G/dr2");
  }
  EXPECT_GE(seen, 2) << label;
}

// The phase's rows in all four solid tables carry `ops`, and each row's own
// counts, names and formulas pass the phase's table checks.
inline void expectRegisteredEverywhere(const char* label, const SolidPhaseOps& ops) {
  // Counts are derived for the active table only.
  const int own = closedFormRow(label);
  const int na = solids[own].na, nr = solids[own].nr;
  const struct {
    const SolidTableEntry* rows;
    int count;
  } tables[] = {{zarvoSolids, zarvoNpc}, {vuxoraSolids, vuxoraNpc}, {zarvoFluidSolids, zarvoFluidNpc},
                {yrvaneSolids, yrvaneNpc}};
  for (const auto& table : tables) {
    int found = 0;
    for (int i = 0; i < table.count; ++i) {
      const SolidTableEntry& row = table.rows[i];
      if (row.type != ROW_PHASE || std::strcmp(row.label, label) != 0) continue;
      ++found;
      EXPECT_EQ(row.ops.test, ops.test);
      EXPECT_EQ(row.ops.con, ops.con);
      EXPECT_EQ(row.ops.act, ops.act);
      EXPECT_EQ(row.ops.gmix, ops.gmix);
      EXPECT_EQ(row.ops.hmix, ops.hmix);
      EXPECT_EQ(row.ops.smix, ops.smix);
      EXPECT_EQ(row.ops.cpmix, ops.cpmix);
      EXPECT_EQ(row.ops.vmix, ops.vmix);
      EXPECT_EQ(row.ops.disp, ops.disp);
      std::vector<const char*> names, formulas;
      for (int e = 1; e <= na; ++e) {
        names.push_back(table.rows[i + e].label);
        formulas.push_back(table.rows[i + e].formula);
      }
      int result = 0;
      const std::string said = captured(
          [&] { result = ops.test(1 | 2 | 4 | 8, 0, 0, na, nr, names.data(), formulas.data(), nullptr, nullptr); });
      EXPECT_EQ(result, 1) << label;
      EXPECT_EQ(said, "") << label;
    }
    EXPECT_EQ(found, 1) << label;
  }
}

// What the masks promise at an interior point r: each bit of gmix, smix and
// vmix writes exactly its own output, in full; act with mask 0 writes the
// activities alone and with the exclusion bit alone nothing; hmix writes
// whatever the mask.
inline void expectMaskContract(const char* label, Vec r) {
  const PhaseUnderTest ph = closedFormPhase(label);
  const int na = ph.na, nr = ph.nr;
  const double t = 1250.0, p = 7000.0;
  for (int bit = 0; bit < 4; ++bit) {
    Out g(1), d1(nr), d2(nr, nr), d3(nr, nr, nr);
    ph.ops.gmix(1 << bit, t, p, r.data(), bit == 0 ? g.vec() : nullptr, bit == 1 ? d1.vec() : nullptr,
                bit == 2 ? d2.mat() : nullptr, bit == 3 ? d3.cube() : nullptr);
    const Out* outs[] = {&g, &d1, &d2, &d3};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(outs[k]->written(), k == bit) << label << " gmix bit " << bit;
  }
  for (int bit = 0; bit < 3; ++bit) {
    Out s(1), d1(nr), d2(nr, nr);
    ph.ops.smix(1 << bit, t, p, r.data(), bit == 0 ? s.vec() : nullptr, bit == 1 ? d1.vec() : nullptr,
                bit == 2 ? d2.mat() : nullptr);
    const Out* outs[] = {&s, &d1, &d2};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(outs[k]->written(), k == bit) << label << " smix bit " << bit;
  }
  {
    Out v(1), dv(nr), d2v(nr, nr), dt(1), dp(1), dt2(1), dtp(1), dp2(1), drt(nr), drp(nr);
    ph.ops.vmix(1023, t, p, r.data(), v.vec(), dv.vec(), d2v.mat(), dt.vec(), dp.vec(), dt2.vec(), dtp.vec(),
                dp2.vec(), drt.vec(), drp.vec());
    for (const Out* o : {&v, &dv, &d2v, &dt, &dp, &dt2, &dtp, &dp2, &drt, &drp}) EXPECT_TRUE(o->written()) << label;
    for (const Out* o : {&dt, &dp, &dt2, &dtp, &dp2, &drt, &drp})
      for (double x : o->values()) EXPECT_EQ(x, 0.0) << label << ": V depends on neither T nor P";
    Out cp(1), dcpdt(1), dcpdr(nr);
    ph.ops.cpmix(7, t, p, r.data(), cp.vec(), dcpdt.vec(), dcpdr.vec());
    for (const Out* o : {&cp, &dcpdt, &dcpdr})
      for (double x : o->values()) EXPECT_EQ(x, 0.0) << label;
  }
  {
    Out a(na), mu(na), dadr(na, nr);
    ph.ops.act(0, t, p, r.data(), a.vec(), mu.vec(), dadr.mat());
    EXPECT_TRUE(a.written());
    EXPECT_TRUE(mu.untouched());
    EXPECT_TRUE(dadr.untouched());
    Out a1(na);
    ph.ops.act(1, t, p, r.data(), a1.vec(), nullptr, nullptr);
    EXPECT_EQ(a.values(), a1.values()) << label << ": mask 0 gives the activities of bit 1";
    Out a8(na), mu8(na), dadr8(na, nr);
    ph.ops.act(8, t, p, r.data(), a8.vec(), mu8.vec(), dadr8.mat());
    EXPECT_TRUE(a8.untouched() && mu8.untouched() && dadr8.untouched()) << label;
    // Mask 0 without an activity array writes nothing, whatever else is passed.
    Out mu0(na), dadr0(na, nr);
    ph.ops.act(0, t, p, r.data(), nullptr, mu0.vec(), dadr0.mat());
    EXPECT_TRUE(mu0.untouched() && dadr0.untouched()) << label;
    double h = kUnwritten;
    ph.ops.hmix(0, t, p, r.data(), &h);
    EXPECT_NE(h, kUnwritten) << label << ": hmix writes whatever the mask";
  }
}

// r of the mole fractions x: two points beside every binary join (the other
// end members at 1e-4 each) and the interior points given. Exactly on a join
// the Hessian carries R T / DBL_EPSILON from the floored absent fractions,
// whose rounding (of order R T) the kit's second-order checks cannot tell from
// a fault, and its Gibbs-Duhem sum leaves out the absent end member's finite
// limit x dmu; expectJoinsAreLimits covers the joins themselves.
inline std::vector<Vec> nearJoinsAndInterior(const PhaseUnderTest& ph, const std::vector<Vec>& interior) {
  const auto na = static_cast<std::size_t>(ph.na);
  const double trace = 1e-4;
  std::vector<Vec> comps;
  for (std::size_t i = 0; i < na; ++i)
    for (std::size_t j = i + 1; j < na; ++j)
      for (double f : {0.25, 0.7}) {
        Vec x(na, trace);
        x[i] = f;
        x[j] = 1.0 - f - trace * static_cast<double>(na - 2);
        comps.push_back(compositionFromFractions(ph, x));
      }
  for (const Vec& x : interior) comps.push_back(compositionFromFractions(ph, x));
  return comps;
}

// On every binary join the floored model gives the limits of the interior:
// G, the chemical potentials and activities of the end members present, and
// the first and second derivatives of G along the join, against the values
// with the absent end members at 1e-12 (where every floor is inactive).
inline void expectJoinsAreLimits(const char* label, double t, double p) {
  const PhaseUnderTest ph = closedFormPhase(label);
  const auto na = static_cast<std::size_t>(ph.na), nr = static_cast<std::size_t>(ph.nr);
  const double trace = 1e-12;
  for (std::size_t i = 0; i < na; ++i)
    for (std::size_t j = i + 1; j < na; ++j) {
      Vec xOn(na, 0.0), xIn(na, trace);
      xOn[i] = xIn[i] = 0.4;
      xOn[j] = 0.6;
      xIn[j] = 0.6 - trace * static_cast<double>(na - 2);
      Vec rOn = compositionFromFractions(ph, xOn), rIn = compositionFromFractions(ph, xIn);
      // The direction of the join in r.
      Vec xEnd(na, 0.0);
      xEnd[i] = 1.0;
      const Vec rEnd = compositionFromFractions(ph, xEnd);
      Vec d(nr);
      for (std::size_t k = 0; k < nr; ++k) d[k] = rEnd[k] - rOn[k];
      struct Values {
        double g, slope, curvature, rounding;
        Vec mu, a;
      };
      auto at = [&](Vec r) {
        Values v{0, 0, 0, 0, Vec(na), Vec(na)};
        Vec dg(nr);
        Out d2g(ph.nr, ph.nr);
        ph.ops.gmix(7, t, p, r.data(), &v.g, dg.data(), d2g.mat(), nullptr);
        ph.ops.act(3, t, p, r.data(), v.a.data(), v.mu.data(), nullptr);
        for (std::size_t k = 0; k < nr; ++k) {
          v.slope += dg[k] * d[k];
          for (std::size_t l = 0; l < nr; ++l) {
            const double h = d2g.mat()[k][l];
            v.curvature += d[k] * h * d[l];
            // An entry carrying R T / DBL_EPSILON of a floored fraction that
            // cancels along the join is exact only to its own rounding.
            v.rounding += 4.0 * std::fabs(d[k] * d[l]) * DBL_EPSILON * std::fabs(h);
          }
        }
        return v;
      };
      const Values on = at(rOn), in = at(rIn);
      const std::string where = std::string(label) + " join " + std::to_string(i) + "-" + std::to_string(j);
      const double rt = kGasConstant * t;
      EXPECT_NEAR(on.g, in.g, 1e-6 * rt) << where;
      EXPECT_NEAR(on.slope, in.slope, 1e-6 * rt) << where;
      EXPECT_NEAR(on.curvature, in.curvature, 1e-3 * std::fabs(in.curvature) + on.rounding) << where;
      for (std::size_t k : {i, j}) {
        EXPECT_NEAR(on.mu[k], in.mu[k], 1e-6 * rt) << where << " mu[" << k << "]";
        EXPECT_NEAR(on.a[k], in.a[k], 1e-6 * in.a[k]) << where << " a[" << k << "]";
      }
    }
}

// The conformance kit at every composition, temperature and pressure given.
inline void expectConformance(const PhaseUnderTest& ph, const std::vector<Vec>& comps, const Vec& temps,
                              const Vec& pressures, const ConformanceOptions& options = {}) {
  for (const Vec& r : comps)
    for (double t : temps)
      for (double p : pressures) {
        const auto failures = checkConformance(ph, {t, p, r}, options);
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
}

}  // namespace orv::test
