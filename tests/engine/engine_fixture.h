// Shared fixture of the engine tests: the calculation-mode tables, a regular
// solution installed on solid rows whose own model is not under test here,
// standard states refreshed as the engine expects them, states built from a
// short description, and the system potential of every constraint mode
// written out independently of the engine, for finite differences.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/constants.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "liquid/liquid.h"
#include "support/calc_mode_env.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv::test {

// Rows are scanned in table order and the first match wins. A label can name both a phase row and
// an end-member row, as "spinel" does, so pass `type` where the two must be told apart; a negative
// `type` accepts either. An unknown label gives -1, which is not a row, and callers here index
// with the result directly.
inline int rowOf(const char* label, int type = -1) {
  for (int k = 0; k < npc; ++k)
    if (std::strcmp(solids[k].label, label) == 0 && (type < 0 || solids[k].type == type)) return k;
  return -1;
}
inline int oxideOf(const char* label) {
  for (int o = 0; o < nc; ++o)
    if (std::strcmp(bulkSystem[o].label, label) == 0) return o;
  return -1;
}
// The same lookup over the liquid's components. fillState casts the result to an unsigned index,
// so the -1 of an unknown label must not reach it.
inline int componentOf(const char* label) {
  for (int i = 0; i < nlc; ++i)
    if (std::strcmp(liquid[i].label, label) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Regular solution of the na end members of a phase row (a fixture, not a
// calibration): g = R T sum x ln x + sum_{i<j} W_ij x_i x_j with
// W_ij = Wh - T Ws + (P - 1) Wv, r_k = x_{k+1}. Values chosen only to make
// every mixing property and derivative non-trivial.
namespace fixture_solution {
// Shared by every function of this namespace as the end-member count: it sizes the composition
// vectors and bounds the loops. installFixtureSolution sets it, and nothing here works before
// that.
inline int NA = 0;
constexpr double R = kGasConstant;
inline double Wh(int i, int j) { return 9000.0 + 2500.0 * (i + j); }
inline double Ws(int i, int j) { return 1.5 + 0.5 * (i * j); }
inline double Wv(int i, int j) { return 0.05 * (i + 1) * (j + 1); }
// Pair (0, 1) at t = 1000 and p = 1001: 11500 - 1000 * 1.5 + 1000 * 0.1 = 10100. The pressure term
// vanishes at p = 1.
inline double W(int i, int j, double t, double p) { return Wh(i, j) - t * Ws(i, j) + (p - 1.0) * Wv(i, j); }
// The first end member is the dependent one and takes what r leaves: with three end members r =
// {0.2, 0.3} gives x = {0.5, 0.2, 0.3}. Nothing is clipped, so r summing to more than 1 gives a
// negative x[0], which test() relies on to reject it.
inline std::vector<double> xOf(const double* r) {
  std::vector<double> x(static_cast<std::size_t>(NA));
  double s = 0.0;
  for (int k = 0; k < NA - 1; ++k) {
    x[static_cast<std::size_t>(k + 1)] = r[k];
    s += r[k];
  }
  x[0] = 1.0 - s;
  return x;
}
// dx_i / dr_k. Raising r_k raises x_{k+1} and lowers x_0 by the same amount; the other fractions
// stay put. It is constant, so the chain rule below needs no second derivative of x.
inline double D(int i, int k) { return (i == k + 1 ? 1.0 : 0.0) - (i == 0 ? 1.0 : 0.0); }
inline double xlnx(double x) { return x > 0.0 ? x * std::log(x) : 0.0; }
// Zero instead of minus infinity at x = 0, as inv() gives zero instead of infinity, so derivatives
// stay finite at the edge of composition space. There they are a convention and not the true
// limit.
inline double lnx(double x) { return x > 0.0 ? std::log(x) : 0.0; }
inline double inv(double x) { return x > 0.0 ? 1.0 / x : 0.0; }

// A property f(x) = a sum x ln x + sum_{i<j} c_ij x_i x_j and its r-derivatives.
struct Quad {
  // Coefficient of x ln x: R T for g, -R for s, and 0 for h and v, which have no ideal part.
  double a;
  // Called with i < j; evalQuad and act order the indices and supply the zero diagonal themselves.
  std::function<double(int, int)> c;
};
// Evaluates f and its first three r-derivatives, skipping each output whose pointer is null.
// Derivatives are first formed in x as if all NA fractions were independent, then projected on r
// with D.
inline void evalQuad(const Quad& q, const double* r, double* f, double* fk, double** fkl, double*** fklm) {
  const int nr = NA - 1;
  const std::vector<double> x = xOf(r);
  auto cij = [&](int i, int j) { return i == j ? 0.0 : q.c(std::min(i, j), std::max(i, j)); };
  if (f) {
    double s = 0.0;
    // Each pair is counted once, with j above i, whereas the derivative sums below run over all j
    // because c_ij x_i x_j contributes to both its members.
    for (int i = 0; i < NA; ++i) {
      s += q.a * xlnx(x[static_cast<std::size_t>(i)]);
      for (int j = i + 1; j < NA; ++j) s += cij(i, j) * x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(j)];
    }
    *f = s;
  }
  std::vector<double> dx(static_cast<std::size_t>(NA));
  // df/dx_i = a (ln x_i + 1) + sum_j c_ij x_j. The +1 cancels in the r-derivatives, since D sums
  // to zero over i, but it is kept so that dx is the plain partial derivative.
  for (int i = 0; i < NA; ++i) {
    double s = q.a * (lnx(x[static_cast<std::size_t>(i)]) + 1.0);
    for (int j = 0; j < NA; ++j) s += cij(i, j) * x[static_cast<std::size_t>(j)];
    dx[static_cast<std::size_t>(i)] = s;
  }
  for (int k = 0; k < nr; ++k) {
    if (fk) {
      double s = 0.0;
      for (int i = 0; i < NA; ++i) s += dx[static_cast<std::size_t>(i)] * D(i, k);
      fk[k] = s;
    }
    for (int l = 0; fkl && l < nr; ++l) {
      double s = 0.0;
      // The x-Hessian has a / x_i on its diagonal and c_ij off it; D is applied once for each r
      // index.
      for (int i = 0; i < NA; ++i)
        for (int j = 0; j < NA; ++j)
          s += (i == j ? q.a * inv(x[static_cast<std::size_t>(i)]) : cij(i, j)) * D(i, k) * D(j, l);
      fkl[k][l] = s;
    }
    // The pair terms are quadratic in x and drop out of the third derivative, leaving -a / x_i^2
    // from the x ln x terms alone.
    for (int l = 0; fklm && l < nr; ++l)
      for (int m = 0; m < nr; ++m) {
        double s = 0.0;
        for (int i = 0; i < NA; ++i) {
          const double xi = inv(x[static_cast<std::size_t>(i)]);
          s += -q.a * xi * xi * D(i, k) * D(i, l) * D(i, m);
        }
        fklm[k][l][m] = s;
      }
  }
}
// The four property forms below must stay consistent with one another: g = h - T s, s = -dg/dT and
// v = dg/dP. Change a W term in one and the others have to follow, or finite differences of g no
// longer match the derivatives.
inline Quad gQuad(double t, double p) { return {R * t, [t, p](int i, int j) { return W(i, j, t, p); }}; }
inline Quad sQuad() { return {-R, [](int i, int j) { return Ws(i, j); }}; }
inline Quad hQuad(double p) { return {0.0, [p](int i, int j) { return Wh(i, j) + (p - 1.0) * Wv(i, j); }}; }
inline Quad vQuad() { return {0.0, [](int i, int j) { return Wv(i, j); }}; }

// Bit 16 checks r and bit 32 checks the moles m; both may be set, and the result is 1 only if each
// requested check passes. The pointer of a check not requested is not read.
inline int test(int mask, double, double, int, int, const char**, const char**, double* r, double* m) {
  bool ok = true;
  if (mask & 16) {
    const std::vector<double> x = xOf(r);
    // Checking the full x also bounds the dependent fraction: r = {0.7, 0.5} has both entries in
    // range but fails on x[0] = -0.2.
    for (double v : x) ok = ok && v >= 0.0 && v <= 1.0;
  }
  if (mask & 32) {
    double n = 0.0;
    for (int i = 0; i < NA; ++i) {
      ok = ok && m[i] >= 0.0;
      n += m[i];
    }
    // An all-zero m is rejected because con() divides by the total.
    ok = ok && n > 0.0;
  }
  return ok ? 1 : 0;
}
// Converts compositions: inp 2 starts from moles m, inp 4 from r, and the bits of `out` select the
// results. The caller must supply an array for each bit it sets.
inline void con(int inp, int out, double, double, double*, double* m, double* r, double* x, double** dm,
                double*** d2m, double** dr, double**** d3m) {
  const int nr = NA - 1;
  if (inp == 2) {
    double n = 0.0;
    for (int i = 0; i < NA; ++i) n += m[i];
    for (int k = 0; k < nr; ++k) {
      const double mk = m[k + 1];
      // m = {1, 1, 2} has n = 4 and gives r = {0.25, 0.5}. The total must not be zero.
      if (out & 4) r[k] = mk / n;
      for (int i = 0; i < NA; ++i) {
        const double di = i == k + 1 ? 1.0 : 0.0;
        // Quotient rule on m_{k+1} / n, where every m_i also moves n. For m = {1, 1, 2} and k = 1
        // the derivative is 1/4 - 2/16 = 0.125 in m_2 and -0.125 in the other two.
        if (out & 16) dm[k][i] = di / n - mk / (n * n);
        for (int j = 0; j < NA; ++j) {
          const double dj = j == k + 1 ? 1.0 : 0.0;
          if (out & 32) d2m[k][i][j] = -di / (n * n) - dj / (n * n) + 2.0 * mk / (n * n * n);
          for (int l = 0; (out & 128) && l < NA; ++l) {
            const double dl = l == k + 1 ? 1.0 : 0.0;
            // Third derivative of the same quotient: each index equal to k + 1 contributes one 2 /
            // n^3, so the result is symmetric in i, j and l.
            d3m[k][i][j][l] = 2.0 * (di + dj + dl) / (n * n * n) - 6.0 * mk / (n * n * n * n);
          }
        }
      }
    }
  } else if (inp == 4) {
    if (out & 8) {
      const std::vector<double> xx = xOf(r);
      for (int i = 0; i < NA; ++i) x[i] = xx[static_cast<std::size_t>(i)];
    }
    if (out & 64)
      for (int i = 0; i < NA; ++i)
        for (int k = 0; k < nr; ++k) dr[i][k] = D(i, k);
  }
}
// The mask bits 1, 2, 4 and 8 ask for the value and the first, second and third r-derivatives; an
// unset bit becomes a null pointer, which evalQuad skips.
inline void gmix(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2, double*** d3gdr3) {
  evalQuad(gQuad(t, p), r, (mask & 1) ? g : nullptr, (mask & 2) ? dgdr : nullptr, (mask & 4) ? d2gdr2 : nullptr,
           (mask & 8) ? d3gdr3 : nullptr);
}
inline void hmix(int mask, double, double p, double* r, double* h) {
  if (mask & 1) evalQuad(hQuad(p), r, h, nullptr, nullptr, nullptr);
}
inline void smix(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  evalQuad(sQuad(), r, (mask & 1) ? s : nullptr, (mask & 2) ? dsdr : nullptr, (mask & 4) ? d2sdr2 : nullptr, nullptr);
}
// The mixing heat capacity is zero because neither h nor s of the fixture depends on temperature.
inline void cpmix(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  if (mask & 1) *cp = 0.0;
  if (mask & 2) *dcpdt = 0.0;
  if (mask & 4)
    for (int k = 0; k < NA - 1; ++k) dcpdr[k] = 0.0;
}
inline void vmix(int mask, double, double, double* r, double* v, double* dvdr, double** d2vdr2, double* dvdt,
                 double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp) {
  evalQuad(vQuad(), r, (mask & 1) ? v : nullptr, (mask & 2) ? dvdr : nullptr, (mask & 4) ? d2vdr2 : nullptr, nullptr);
  // W is linear in P and its P coefficient has no T term, so the mixing volume is constant in both
  // and these derivatives are zero. They are written wherever a pointer is given, whatever the
  // mask says.
  for (double* s : {dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2})
    if (s) *s = 0.0;
  for (int k = 0; k < NA - 1; ++k) {
    if ((mask & 256) && d2vdrdt) d2vdrdt[k] = 0.0;
    if ((mask & 512) && d2vdrdp) d2vdrdp[k] = 0.0;
  }
}
// Chemical potentials by the tangent construction, mu_i = g + dg/dx_i - sum_j x_j dg/dx_j, and
// activities a_i = exp(mu_i / (R T)). With two end members at x = {0.5, 0.5} both potentials equal
// g, that is R T ln 0.5 + W / 4.
inline void act(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  const int nr = NA - 1;
  const std::vector<double> x = xOf(r);
  const Quad q = gQuad(t, p);
  auto cij = [&](int i, int j) { return i == j ? 0.0 : q.c(std::min(i, j), std::max(i, j)); };
  double g = 0.0;
  evalQuad(q, r, &g, nullptr, nullptr, nullptr);
  std::vector<double> dx(static_cast<std::size_t>(NA)), muv(static_cast<std::size_t>(NA));
  for (int i = 0; i < NA; ++i) {
    double s = q.a * (lnx(x[static_cast<std::size_t>(i)]) + 1.0);
    for (int j = 0; j < NA; ++j) s += cij(i, j) * x[static_cast<std::size_t>(j)];
    dx[static_cast<std::size_t>(i)] = s;
  }
  double sx = 0.0;
  for (int j = 0; j < NA; ++j) sx += x[static_cast<std::size_t>(j)] * dx[static_cast<std::size_t>(j)];
  for (int i = 0; i < NA; ++i) {
    // x ln x terms of an absent end member vanish: its activity is 0.
    muv[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] > 0.0 ? g + dx[static_cast<std::size_t>(i)] - sx : -1e300;
    if (mask & 1) a[i] = x[static_cast<std::size_t>(i)] > 0.0 ? std::exp(muv[static_cast<std::size_t>(i)] / (R * t)) : 0.0;
    if (mask & 2) mu[i] = muv[static_cast<std::size_t>(i)];
    if (mask & 4) {
      const double ai = x[static_cast<std::size_t>(i)] > 0.0 ? std::exp(muv[static_cast<std::size_t>(i)] / (R * t)) : 0.0;
      for (int k = 0; k < nr; ++k) {
        double dmu = 0.0;
        // Differentiating mu_i by x_l, the dg/dx_l of g and the one from the last sum cancel,
        // leaving g_il - sum_j x_j g_jl. D then carries it over to r_k.
        for (int l = 0; l < NA; ++l) {
          double gil = (i == l ? q.a * inv(x[static_cast<std::size_t>(i)]) : cij(i, l));
          double sj = 0.0;
          for (int j = 0; j < NA; ++j)
            sj += x[static_cast<std::size_t>(j)] * (j == l ? q.a * inv(x[static_cast<std::size_t>(j)]) : cij(j, l));
          dmu += (gil - sj) * D(l, k);
        }
        // From a = exp(mu / (R T)). An absent end member has ai = 0, so its whole row of
        // derivatives is zero.
        dadr[i][k] = ai * dmu / (R * t);
      }
    }
  }
}
}  // namespace fixture_solution

// Installs the fixture solution on a phase row (every phase row so served
// must have the same end-member count).
inline void installFixtureSolution(int phaseRow) {
  // One count serves the whole namespace, so installing on a second row replaces it for the first
  // row too.
  fixture_solution::NA = solids[phaseRow].na;
  SolidPhaseOps ops;
  ops.test = fixture_solution::test;
  ops.con = fixture_solution::con;
  ops.act = fixture_solution::act;
  ops.gmix = fixture_solution::gmix;
  ops.hmix = fixture_solution::hmix;
  ops.smix = fixture_solution::smix;
  ops.cpmix = fixture_solution::cpmix;
  ops.vmix = fixture_solution::vmix;
  // The solids table is global, so the replacement stays in force after the test that installed
  // it.
  solids[phaseRow].ops = ops;
}

// ---------------------------------------------------------------------------
// Standard states. Liquid components whose properties this build cannot give
// yet (liquid SiO2 until its special form exists) take the solid form of the
// quartz row: a stand-in for derivative identities only, never a result.
inline void refreshLiquidComponent(int i, double t, double p) {
  // A reference into the global table: gibbs writes the new standard state in place, where the
  // engine reads it.
  LiquidComponent& c = liquid[i];
  if (gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, t, p) && std::isfinite(c.current.g) &&
      c.current.g != 0.0)
    return;
  const int q = rowOf("quartz");
  gibbs("stand-in", &solids[q].reference, nullptr, nullptr, &c.current, t, p);
}
inline void refreshSolidRow(int k, double t, double p) {
  gibbs(solids[k].label, &solids[k].reference, nullptr, nullptr, &solids[k].current, t, p);
}
// What the engine's standard-state refresh leaves: every component, every row and O2 at (t, p).
inline void refreshAll(double t, double p) {
  // Whoever changes T or P has to call this again before reading any `current` values, since they
  // hold for the last (t, p) alone.
  for (int i = 0; i < nlc; ++i) refreshLiquidComponent(i, t, p);
  // Phase rows with several end members are passed over: their energies are built from the
  // end-member rows that follow them plus mixing.
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_ENDMEMBER || solids[k].na == 1) refreshSolidRow(k, t, p);
  gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, t, p);
}

// ---------------------------------------------------------------------------
// States.
struct SolidAmount {
  int row;       // pure-phase row or end-member row
  double moles;
  // Counted from zero; fillState takes the highest instance plus one as the number of instances.
  int instance = 0;
};

// The caller owns the state and releases it with destroyTovrinStateStructure. It is not made
// current here: tovrinState has to be set separately.
inline TovrinState* newState(double t, double p) {
  TovrinState* s = allocTovrinStatePointer();
  s->T = t;
  s->P = p;
  return s;
}

// The melt and the five-end-member spinel that most engine tests start from.
inline std::vector<std::pair<const char*, double>> referenceMelt() {
  return {{"SiO2", 0.62}, {"TiO2", 0.015}, {"Al2O3", 0.08}, {"Fe2O3", 0.012}, {"Fe2SiO4", 0.05},
          {"Mg2SiO4", 0.09}, {"CaSiO3", 0.1}, {"Na2SiO3", 0.03}};
}
inline std::vector<SolidAmount> referenceSpinel(double magnetite = 0.02) {
  // "spinel" is asked for as an end member because the phase row carries the same label and comes
  // first. With the default magnetite the five amounts add up to 0.052 moles.
  return {{rowOf("chromite"), 0.002}, {rowOf("hercynite"), 0.01}, {rowOf("magnetite"), magnetite},
          {rowOf("spinel", ROW_ENDMEMBER), 0.015}, {rowOf("ulvospinel"), 0.005}};
}

// A fresh state at (t, p), current for each test and destroyed after it; the
// fixture solution serves the spinel row.
class EngineStateTest : public ::testing::Test {
 protected:
  EngineStateTest(double t, double p) : t_(t), p_(p) {}
  // Runs once for the suite, ahead of any SetUp, because the solution is installed in a global
  // table and not in the state.
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment(1);
    installFixtureSolution(rowOf("spinel", ROW_PHASE));
  }
  void SetUp() override {
    state = newState(t_, p_);
    // tovrin() and evaluateSaturationState() take no state argument, so the fixture's state has to
    // be the current one.
    tovrinState = state;
  }
  void TearDown() override {
    // Cleared before the state is destroyed, so the global pointer is never left aimed at freed
    // memory.
    tovrinState = nullptr;
    destroyTovrinStateStructure(state);
  }
  TovrinState* state = nullptr;

 private:
  double t_, p_;
};

// Sets liquid 0 (component label, moles), the solids, and bulkComp from them.
inline void fillState(TovrinState* s, const std::vector<std::pair<const char*, double>>& liq,
                      const std::vector<SolidAmount>& sol) {
  // One liquid slot exists even when `liq` is empty; a liquidMass of zero, not nLiquids, marks the
  // melt as absent.
  s->liquidComp.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  s->liquidStep.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  s->nLiquids = 1;
  for (auto [label, m] : liq) s->liquidComp[0][static_cast<std::size_t>(componentOf(label))] = m;
  s->liquidMass = liq.empty() ? 0.0 : liquidGrams(s->liquidComp[0].data());
  // Every row gets the same number of instance columns, at least one, so that any row can be
  // indexed with any instance in use.
  int maxInst = 1;
  for (const SolidAmount& a : sol) maxInst = std::max(maxInst, a.instance + 1);
  s->solidComp.assign(static_cast<std::size_t>(npc), std::vector<double>(static_cast<std::size_t>(maxInst), 0.0));
  s->solidStep.assign(static_cast<std::size_t>(npc), std::vector<double>(static_cast<std::size_t>(maxInst), 0.0));
  s->nSolidInstances.assign(static_cast<std::size_t>(npc), 0);
  for (const SolidAmount& a : sol) {
    const int ph = phaseRowOf(a.row);
    // End-member moles are assigned but the phase row's total accumulates, so each row and
    // instance may be listed once only; a repeat would leave the total above the sum of its end
    // members. For a pure phase both rows are the same and the amount is not added again.
    s->solidComp[a.row][a.instance] = a.moles;
    if (ph != a.row) s->solidComp[ph][a.instance] += a.moles;
    s->nSolidInstances[ph] = std::max(s->nSolidInstances[ph], a.instance + 1);
  }
  s->bulkComp.assign(static_cast<std::size_t>(nc), 0.0);
  std::vector<double> ox(static_cast<std::size_t>(nc));
  // The bulk composition is summed from the phases just set, so the state balances mass from the
  // start.
  liquidOxides(s->liquidComp[0].data(), ox.data());
  for (int o = 0; o < nc; ++o) s->bulkComp[static_cast<std::size_t>(o)] = ox[static_cast<std::size_t>(o)];
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || s->nSolidInstances[k] == 0) continue;
    for (int inst = 0; inst < s->nSolidInstances[k]; ++inst)
      for (int e = 0; e < solids[k].na; ++e) {
        // A pure phase holds its moles on its own row, a solution on the rows after it. The
        // solution's phase row is a total and is left out, or its oxides would count twice.
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        for (int o = 0; o < nc; ++o)
          s->bulkComp[static_cast<std::size_t>(o)] += s->solidComp[row][inst] * solids[row].oxStoich[static_cast<std::size_t>(o)];
      }
  }
}

// Allows the liquid and every included phase that has a model, with no
// drops counted, and plain-text output.
inline void allowEveryPhase(TovrinState* s) {
  s->solidsAllowed.assign(static_cast<std::size_t>(npc), 0);
  s->dropCount.assign(static_cast<std::size_t>(npc), 0);
  // Permissions are indexed by phase number, not by table row, hence phaseNumberOf. The value 1 is
  // set here; the two-feldspar test sets 2 for the phase that is to hold two instances.
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && solids[k].included) s->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(k))] = 1;
  s->liquidsAllowed = 1;
  s->outputMode = OUTPUT_TXT;
}

// Rows of the phases present besides the liquids.
inline std::vector<int> presentPhaseRows(const TovrinState& s) {
  std::vector<int> rows;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && s.nSolidInstances[static_cast<std::size_t>(k)] > 0) rows.push_back(k);
  return rows;
}

// Oxide moles held by the phases of a state.
inline std::vector<double> phaseOxides(const TovrinState& s) {
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0), one(static_cast<std::size_t>(nc));
  // liquidMass decides whether there is a melt, so amounts still stored in liquidComp do not count
  // once it is zero.
  if (s.liquidMass != 0.0)
    for (int l = 0; l < s.nLiquids; ++l) {
      liquidOxides(s.liquidComp[l].data(), one.data());
      for (int o = 0; o < nc; ++o) ox[static_cast<std::size_t>(o)] += one[static_cast<std::size_t>(o)];
    }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || s.nSolidInstances[k] == 0) continue;
    for (int inst = 0; inst < s.nSolidInstances[k]; ++inst)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        for (int o = 0; o < nc; ++o)
          ox[static_cast<std::size_t>(o)] += s.solidComp[row][inst] * solids[row].oxStoich[static_cast<std::size_t>(o)];
      }
  }
  return ox;
}

// ---------------------------------------------------------------------------
// Whole runs.

// Drives one run of the engine on tovrinState; -1 when it did not end within
// the budget.
inline int runEngine(int budget = kTovrinCallBudget) {
  // Each tovrin() call advances the run and returns non-zero once it has ended; zarvoStatus is
  // read at that point and not before.
  for (int calls = 0; calls < budget; ++calls)
    if (tovrin()) return zarvoStatus;
  // Reached when the budget is spent: the unfinished run is given up so that it is not left
  // pending on the global state. The -1 sets this case apart from a status the engine reported.
  tovrinAbandonRun();
  return -1;
}

// The phases hold the bulk composition to 1e-10 of its total.
inline void expectMassBalance(const TovrinState& s) {
  const std::vector<double> ox = phaseOxides(s);
  double norm = 0.0, diff = 0.0;
  for (int o = 0; o < nc; ++o) {
    norm += s.bulkComp[static_cast<std::size_t>(o)];
    // Absolute differences are summed so that a surplus of one oxide cannot hide a deficit of
    // another. A bulk of 1.5 moles allows 1.5e-10 in total.
    diff += std::fabs(ox[static_cast<std::size_t>(o)] - s.bulkComp[static_cast<std::size_t>(o)]);
  }
  EXPECT_LE(diff, 1e-10 * norm);
}

// Affinities of the absent allowed phases are non-negative at convergence;
// the present phases have zero affinity against liquid 0.
inline void expectStableAssemblage(const TovrinState& s, double tol) {
  std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
  // Works on tovrinState, so `s` must be that state, with the standard states already refreshed at
  // its T and P.
  evaluateSaturationState(sa.data(), la.data());
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && s.nSolidInstances[static_cast<std::size_t>(k)] == 0)
      EXPECT_GE(sa[static_cast<std::size_t>(k)], -tol) << solids[k].label;
  // Without a liquid there are no component potentials to measure the present phases against, so
  // the check ends with the absent ones.
  if (s.liquidMass == 0.0) return;
  std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
  std::vector<double> liq = s.liquidComp[0];
  conLiq(2, 4, s.T, s.P, nullptr, liq.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  actLiq(2, s.T, s.P, r.data(), nullptr, mu.data(), nullptr, nullptr);
  for (int i = 0; i < nlc; ++i) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
  // G of the row plus its mixing term, less the liquid's potentials weighted by the reaction
  // coefficients. It is zero when solid and melt are in equilibrium.
  auto affinity = [&](int row, double mix) {
    double a = solids[row].current.g + mix;
    for (int i = 0; i < nlc; ++i) a -= solids[row].liqStoich[static_cast<std::size_t>(i)] * mu[static_cast<std::size_t>(i)];
    return a;
  };
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || s.nSolidInstances[static_cast<std::size_t>(k)] == 0) continue;
    if (solids[k].na == 1) {
      EXPECT_NEAR(affinity(k, 0.0), 0.0, tol) << solids[k].label;
      continue;
    }
    std::vector<double> m(static_cast<std::size_t>(solids[k].na)), rr(static_cast<std::size_t>(solids[k].na)),
        mx(static_cast<std::size_t>(solids[k].na));
    // Takes the first instance of the phase; further instances are not compared here.
    for (int e = 0; e < solids[k].na; ++e) m[static_cast<std::size_t>(e)] = s.solidComp[k + 1 + e][0];
    solids[k].ops.con(2, 4, s.T, s.P, nullptr, m.data(), rr.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    solids[k].ops.act(2, s.T, s.P, rr.data(), nullptr, mx.data(), nullptr);
    // End members at or below 1e-10 moles are skipped, because their potential goes as ln x and is
    // too steep there to compare.
    for (int e = 0; e < solids[k].na; ++e)
      if (m[static_cast<std::size_t>(e)] > 1e-10)
        EXPECT_NEAR(affinity(k + 1 + e, mx[static_cast<std::size_t>(e)]), 0.0, tol) << solids[k + 1 + e].label;
  }
}

// ---------------------------------------------------------------------------
// The engine's variables of the current state as a vector (T or P last).
inline std::vector<double> getVariables(const TovrinState& s) {
  // The order is that of engineVariables, with the free T or P at the end. setVariables reads the
  // same order, so a vector from here can be perturbed and written back.
  std::vector<double> x;
  for (const EngineVariable& v : engineVariables(s))
    x.push_back(v.kind == EngineVariable::LIQUID_COMPONENT ? s.liquidComp[v.liquid][v.component]
                                                           : s.solidComp[v.row][v.instance]);
  const ConstraintMode md = constraintMode(s);
  if (md.tFree) x.push_back(s.T);
  if (md.pFree) x.push_back(s.P);
  return x;
}
inline void setVariables(TovrinState& s, const std::vector<double>& x) {
  // Listed once before anything is written, so the order cannot shift while the state changes.
  const std::vector<EngineVariable> vars = engineVariables(s);
  std::size_t c = 0;
  for (const EngineVariable& v : vars) {
    const double value = x[c++];
    if (v.kind == EngineVariable::LIQUID_COMPONENT) {
      s.liquidComp[v.liquid][v.component] = value;
    } else {
      const double d = value - s.solidComp[v.row][v.instance];
      s.solidComp[v.row][v.instance] = value;
      // The phase total moves by the same difference, keeping it equal to the sum of its end
      // members: magnetite going from 0.020 to 0.021 takes a total of 0.052 to 0.053.
      if (v.kind == EngineVariable::END_MEMBER) s.solidComp[v.phaseRow][v.instance] += d;
    }
  }
  const ConstraintMode md = constraintMode(s);
  // T and P read the same last element, so at most one of them may be free. Standard states are
  // not refreshed here; systemPotential does that itself.
  if (md.tFree) s.T = x[c];
  if (md.pFree) s.P = x[c];
}

// The system potential of the state's constraint mode, at its own T and P,
// with every standard state evaluated afresh. The oxygen term uses the first
// liquid's potential (or the solids' with the cached reaction), except with T
// free and a liquid, where the buffer's potential enters.
inline double systemPotential(TovrinState& s, const std::function<double(TovrinState&)>& solidMu) {
  const ConstraintMode md = constraintMode(s);
  const double t = s.T, p = s.P;
  refreshAll(t, p);
  const bool sForm = md.sHeld && !md.hHeld;
  // The function minimised under each constraint: -S with H held, H with S held, G - P V with P
  // free, and G otherwise. The test for held H comes first, so it takes precedence.
  auto standard = [&](const ThermoData& z) {
    if (md.hHeld) return -z.s;
    if (sForm) return z.h;
    if (md.pFree) return z.g - p * z.v;
    return z.g;
  };
  // The same choice for the mixing part, with h formed as g + T s. It takes callables because the
  // liquid's and the solids' functions have different signatures.
  auto mixing = [&](auto gmixF, auto smixF, auto vmixF) {
    double g = 0.0, sm = 0.0, v = 0.0;
    gmixF(&g);
    smixF(&sm);
    vmixF(&v);
    if (md.hHeld) return -sm;
    if (sForm) return g + t * sm;
    if (md.pFree) return g - p * v;
    return g;
  };
  double phi = 0.0, nO2 = 0.0;
  if (s.liquidMass != 0.0) {
    for (int l = 0; l < s.nLiquids; ++l) {
      const double* m = s.liquidComp[l].data();
      double n = 0.0;
      for (int i = 0; i < nlc; ++i) {
        phi += m[i] * standard(liquid[i].current);
        n += m[i];
        nO2 += m[i] * oxygen.o2PerLiquid[static_cast<std::size_t>(i)];
      }
      std::vector<double> r(static_cast<std::size_t>(nlc));
      conLiq(2, 4, t, p, nullptr, const_cast<double*>(m), r.data(), nullptr, nullptr, nullptr, nullptr);
      // Mixing properties are per mole of solution, so they are scaled by the phase's total moles
      // n, while the standard parts were added component by component.
      phi += n * mixing([&](double* g) { gmixLiq(1, t, p, r.data(), g, nullptr, nullptr, nullptr); },
                        [&](double* sm) { smixLiq(1, t, p, r.data(), sm, nullptr, nullptr, nullptr); },
                        [&](double* v) {
                          vmixLiq(1, t, p, r.data(), v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
                        });
    }
  }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || s.nSolidInstances[k] == 0) continue;
    if (solids[k].na == 1) {
      const double m = s.solidComp[k][0];
      phi += m * standard(solids[k].current);
      nO2 += m * oxygen.o2PerSolid[static_cast<std::size_t>(k)];
      continue;
    }
    for (int inst = 0; inst < s.nSolidInstances[k]; ++inst) {
      const int na = solids[k].na;
      std::vector<double> m(static_cast<std::size_t>(na)), r(static_cast<std::size_t>(na));
      double n = 0.0;
      for (int e = 0; e < na; ++e) {
        m[static_cast<std::size_t>(e)] = s.solidComp[k + 1 + e][inst];
        n += m[static_cast<std::size_t>(e)];
        phi += m[static_cast<std::size_t>(e)] * standard(solids[k + 1 + e].current);
        nO2 += m[static_cast<std::size_t>(e)] * oxygen.o2PerSolid[static_cast<std::size_t>(k + 1 + e)];
      }
      solids[k].ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      const SolidPhaseOps& ops = solids[k].ops;
      phi += n * mixing([&](double* g) { ops.gmix(1, t, p, r.data(), g, nullptr, nullptr, nullptr); },
                        [&](double* sm) { ops.smix(1, t, p, r.data(), sm, nullptr, nullptr); },
                        [&](double* v) {
                          ops.vmix(1, t, p, r.data(), v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
                        });
    }
  }
  // With oxygen exchanged with the surroundings its amount is not fixed, so nO2 times its
  // potential is subtracted from the potential.
  if (md.oxygen) {
    double mu = 0.0;
    if (s.liquidMass != 0.0 && md.tFree) {
      // R T ln fO2 on top of the O2 standard state; kLn10 turns the base-10 logarithm into a
      // natural one. At 1500 K and log10 fO2 = -8 the term is about -230 kJ/mol.
      mu = oxygen.current.g + kGasConstant * t * kLn10 * getlog10fo2(s.fo2Path, t, p);
    } else if (s.liquidMass != 0.0) {
      muO2Liq(1, t, p, s.liquidComp[0].data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
      mu += oxygen.current.g;
    } else {
      // solidMu is called in this branch alone and returns the potential relative to the O2
      // standard state. A state with liquid never uses it.
      mu = solidMu(s) + oxygen.current.g;
    }
    // With H held phi is an entropy, so the oxygen term is divided by T to match its units.
    phi -= md.hHeld ? nO2 * mu / t : nO2 * mu;
  }
  return phi;
}

// ---------------------------------------------------------------------------
// The liquidus.

// tl is the liquidus of the state's liquid: a solid is saturated 0.3 K below
// it and none 0.3 K above (T is left above it).
inline void expectLiquidusAt(TovrinState& s, double tl) {
  std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
  // The lower temperature comes first so that the state is left at tl + 0.3, free of saturated
  // solids.
  for (double dt : {-0.3, 0.3}) {
    s.T = tl + dt;
    // Needed at each step: evaluateSaturationState reads the stored standard states, which would
    // otherwise belong to the previous temperature.
    refreshAll(s.T, s.P);
    EXPECT_EQ(evaluateSaturationState(sa.data(), la.data()), dt < 0.0 ? 1 : 0) << dt;
  }
}

}  // namespace orv::test
