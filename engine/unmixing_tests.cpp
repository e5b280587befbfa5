#include "engine/unmixing_tests.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/numerical.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "liquid/liquid.h"
#include "liquid/liquid_common.h"

namespace orv {

const char* check_coexisting_liquids_ver() { return "check_coexisting_liquids 1.0"; }
const char* check_coexisting_solids_ver() { return "check_coexisting_solids 1.0"; }

namespace {

constexpr double kTiny = 10.0 * DBL_EPSILON;
constexpr double kTol = 1.4901161193847656e-8;  // 2^-26

// Work storage of the tangent-plane search, shared by the objective and its gradient.
struct Tangent {
  int index = -1;  // solid row under test; -1 for a liquid
  int na = 0, nr = 0;
  double t = 0, p = 0;
  bool buffered = false;
  double logfo2 = 0;
  double gRef = 0;
  int ne = 0, nz = 0;
  bool hasNull = false;
  std::vector<double> bRef, dgRef, hVec, yVec, tVec, dg;
  // r of the centre of the solid's end members (centreOf, the row of the
  // table it is of: the tables change with the calculation mode).
  std::vector<double> centreR, drawn;
  const SolidTableEntry* centreOf = nullptr;
  // The gradient of gmix at tVec, found with its value by the last objective
  // evaluation: the minimiser asks for it at that point.
  bool dgReady = false;
  // The objective's value alone is asked for (its slope not kept).
  bool valueOnly = false;
  // A buffered liquid's trial composition: mole fractions, oxides (as the
  // buffer re-splits them, and before), moles.
  std::vector<double> xLiq, oxLiq, oxUnsplit, mLiq;
  // The change of the liquid's oxides per unit of each r (x_0 = 1 - sum r),
  // [nc][nr], and the rows of FeO and Fe2O3 the re-split acts on.
  RowMatrix oxidesPerR;
  int feo = -1, fe2o3 = -1;
  // One search's start (amounts), its point (r, then A) and mole fractions.
  std::vector<double> mStart, bSearch, xSearch;
  std::vector<int> nullComp;
  // A non-zero entry of a sparse vector.
  struct Entry {
    int at;
    double value;
  };
  // The non-zero stoichiometries of the buffered liquid's conversions, in
  // the order of the full sums: oxides of each liquid component, and the
  // oxides in each liquid component (zero terms add nothing to a sum); those
  // of component k from start[k] to start[k + 1].
  std::vector<Entry> oxidesOfComponent, oxidesInComponent;
  std::vector<int> oxidesOfStart, oxidesInStart;
  // The components whose moles hold no iron oxide, which the re-split of the
  // iron leaves as they were: where the liquid refuses a negative mole, one
  // of them negative refuses the trial before the re-split. Their oxides are
  // summed from r (whose entry i the conversion copies into x of component
  // i + 1) in the order of the full sums: the components of oxide o from
  // oxideTermStart[o]. The component that refused last is tried first.
  std::vector<int> ironFree;
  std::vector<Entry> oxideTerms;
  std::vector<int> oxideTermStart;
  bool refuseBeforeSplit = false;
  // The reflections of the transform, each with its entries that are
  // non-zero past its pivot (a null member of the liquid makes one of a
  // single entry), over which alone its sums and updates run; one that does
  // nothing has bscale 0.
  struct Reflection {
    int first = 0, end = 0;  // its entries in reflectionTerms
    double up = 0.0, bscale = 0.0;
  };
  std::vector<Reflection> reflections;  // ne
  std::vector<Entry> reflectionTerms;
  RowMatrix dxdr, gHess;
  // The Newton descent's work storage: the slope and curvature in r and z,
  // the buffered liquid's chain through its re-split, the factor.
  std::vector<double> slope, gradR, column, scale, perComponent;
  std::vector<double> perOxide[3], perR[10], oxidesPerRSum;
  RowMatrix hessR, hessZ, factor, splitPerR, molesPerR, splitJacobian, hessJ;
  // The free variables' rows of the transform (buildFreeBasis), made anew
  // for each plane.
  std::vector<std::vector<Entry>> freeBasis;
  bool freeBasisReady = false;
  // Whether the moles of the liquid's components made of the oxides of a
  // composition are its mole fractions (the tables inverse to each other).
  bool componentsOfOxides = false;
  void size(int maxNa) {
    if (static_cast<int>(bRef.size()) >= maxNa + 1) return;
    for (auto* v : {&bRef, &dgRef, &hVec, &yVec, &tVec, &dg, &mStart, &bSearch, &xSearch, &slope, &gradR, &column, &scale})
      v->assign(static_cast<std::size_t>(maxNa) + 1, 0.0);
    nullComp.assign(static_cast<std::size_t>(maxNa) + 1, 0);
    for (std::vector<double>& v : perR) v.assign(static_cast<std::size_t>(maxNa) + 1, 0.0);
    dxdr.resize(maxNa + 1, maxNa + 1);
    gHess.resize(maxNa + 1, maxNa + 1);
  }
} U;

void mToR(double* m, double* r) {
  if (U.index < 0)
    conLiq(2, 4, U.t, U.p, nullptr, m, r, nullptr, nullptr, nullptr, nullptr);
  else
    solids[U.index].ops.con(2, 4, U.t, U.p, nullptr, m, r, nullptr, nullptr, nullptr, nullptr, nullptr);
}
void rToX(double* r, double* x) {
  if (U.index < 0)
    conLiq(4, 8, U.t, U.p, nullptr, nullptr, r, x, nullptr, nullptr, nullptr);
  else
    solids[U.index].ops.con(4, 8, U.t, U.p, nullptr, nullptr, r, x, nullptr, nullptr, nullptr, nullptr);
}
void gmixAt(int mask, double* r, double* g, double* dgdr, double** d2) {
  if (U.index < 0)
    gmixLiq(mask, U.t, U.p, r, g, dgdr, d2, nullptr);
  else
    solids[U.index].ops.gmix(mask, U.t, U.p, r, g, dgdr, d2, nullptr);
}

// The transform over the entries of each reflection that are non-zero, with
// the arithmetic of the full one: a zero entry adds +-0 to its sum and to its
// entry of v, which changes no value but the sign of a zero (zeroTiny and the
// minimiser's sums make that sign no matter). A value that is not finite
// would reach every entry through the full sums (0 * inf is no zero): from
// the reflection that meets one on, they run in full.
void transform(double* v, bool forward) {
  const int nr = U.nr, ne = U.ne;
  double probe = 0.0;
  for (int k = 0; k < nr; ++k) probe += v[k] * 0.0;
  bool sparse = probe == 0.0;
  const Tangent::Entry* terms = U.reflectionTerms.data();
  for (int s = 0; s < ne; ++s) {
    const int i = forward ? s : ne - 1 - s;
    const Tangent::Reflection& h = U.reflections[static_cast<std::size_t>(i)];
    if (!sparse) {
      householderApply(i, i + 1, nr - 1, U.dxdr[i], h.up, v);
      continue;
    }
    if (h.bscale == 0.0) continue;
    const Tangent::Entry *first = terms + h.first, *end = terms + h.end;
    if (end - first == 1) {
      // Most often: a null member of the liquid, a pair of entries.
      const int j = first->at;
      const double uj = first->value;
      const double sum = v[i] * h.up + v[j] * uj;
      if (sum == 0.0) continue;
      const double t = sum / h.bscale;
      v[i] += h.up * t;
      if (!std::isfinite(t)) {
        for (int l = i + 1; l < nr; ++l) v[l] += U.dxdr[i][l] * t;
        sparse = false;
        continue;
      }
      v[j] += uj * t;
      sparse = v[i] * 0.0 + v[j] * 0.0 == 0.0;
      continue;
    }
    double sum = v[i] * h.up;
    for (const Tangent::Entry* e = first; e != end; ++e) sum += v[e->at] * e->value;
    if (sum == 0.0) continue;
    const double t = sum / h.bscale;
    v[i] += h.up * t;
    if (!std::isfinite(t)) {
      for (int l = i + 1; l < nr; ++l) v[l] += U.dxdr[i][l] * t;
      sparse = false;
      continue;
    }
    probe = v[i] * 0.0;
    for (const Tangent::Entry* e = first; e != end; ++e) {
      v[e->at] += e->value * t;
      probe += v[e->at] * 0.0;
    }
    sparse = probe == 0.0;
  }
}

void zeroTiny(double* v) {
  const int nr = U.nr;
  for (int k = 0; k < nr; ++k) v[k] = std::fabs(v[k]) < kTiny ? 0.0 : v[k];
}

// A guarded descent, the test of stability's: it keeps the lowest point it
// evaluates, and stops (every later point refused, so that the minimiser
// ends) once below `stopBelow` or once within `radius` in every mole
// fraction of a composition whose basin is known.
struct DescentGuard {
  bool active = false;
  const std::vector<std::vector<double>>* known = nullptr;
  double radius = 0.0, stopBelow = -INFINITY;
  bool stopped = false, intoKnown = false;
  double lowest = INFINITY;
  std::vector<double> x, lowestX;
  int evaluations = 0;  // the points the descent asked for
} guard;

void watch(double* r, double f) {
  guard.x.resize(static_cast<std::size_t>(U.na));
  rToX(r, guard.x.data());
  if (f < guard.lowest) {
    guard.lowest = f;
    guard.lowestX = guard.x;
  }
  if (f < guard.stopBelow) guard.stopped = true;
  for (const std::vector<double>& y : *guard.known) {
    bool inside = true;
    for (std::size_t k = 0; k < y.size() && inside; ++k) inside = std::fabs(y[k] - guard.x[k]) < guard.radius;
    if (inside) guard.stopped = guard.intoKnown = true;
  }
}

// The moles of the iron-free components of the buffered liquid at r, as the
// full conversion sums them, all non-negative.
bool ironFreeMolesAdmissible(const double* r) {
  std::vector<int>& order = U.ironFree;
  const Tangent::Entry* in = U.oxidesInComponent.data();
  const Tangent::Entry* terms = U.oxideTerms.data();
  for (std::size_t c = 0; c < order.size(); ++c) {
    const int k = order[c];
    double moles = 0.0;
    for (const Tangent::Entry *e = in + U.oxidesInStart[static_cast<std::size_t>(k)],
                              *end = in + U.oxidesInStart[static_cast<std::size_t>(k) + 1];
         e != end; ++e) {
      double oxide = 0.0;
      for (const Tangent::Entry *o = terms + U.oxideTermStart[static_cast<std::size_t>(e->at)],
                                *last = terms + U.oxideTermStart[static_cast<std::size_t>(e->at) + 1];
           o != last; ++o)
        oxide += r[o->at - 1] * o->value;
      moles += oxide * e->value;
    }
    if (!(moles >= 0.0)) {
      std::swap(order[0], order[c]);
      return false;
    }
  }
  return true;
}

// The change of variables that holds members at zero leaves a composition
// on an edge of the phase's region (a member held at zero, a spinel's
// hercynite at none) up to a rounding outside it, where the model refuses
// it: a trillionth of the way toward the centre of its end members it comes
// back, where the phase admits it there, its value changed by far less than
// anything it is compared with (a spinel present at the magnetite-ulvospinel
// edge could not be valued at its own composition, and the test of
// stability never looked into its basin).
bool drawnInFromTheRounding(double* r) {
  constexpr double kDrawn = 1e-12;
  const int na = U.na, nr = U.nr;
  if (U.centreOf != &solids[U.index]) {
    std::vector<double> m(static_cast<std::size_t>(na), 1.0 / na);
    U.centreR.assign(static_cast<std::size_t>(nr) + 1, 0.0);
    mToR(m.data(), U.centreR.data());
    U.centreOf = &solids[U.index];
  }
  std::vector<double>& trial = U.drawn;
  trial.assign(r, r + nr);
  for (int k = 0; k < nr; ++k) trial[static_cast<std::size_t>(k)] += kDrawn * (U.centreR[static_cast<std::size_t>(k)] - r[k]);
  if (!solids[U.index].ops.test(16, U.t, U.p, 0, 0, nullptr, nullptr, trial.data(), nullptr)) return false;
  std::copy_n(trial.begin(), nr, r);
  return true;
}

double fminfn(int, double* z, int* notcomp) {
  if (guard.active) ++guard.evaluations;
  if (guard.active && guard.stopped) {
    *notcomp = 1;
    return 0.0;
  }
  double* tv = U.tVec.data();
  U.dgReady = false;
  if (U.hasNull) {
    for (int k = 0; k < U.ne; ++k) tv[k] = U.yVec[static_cast<std::size_t>(k)];
    for (int k = 0; k < U.nz; ++k) tv[U.ne + k] = z[k];
    transform(tv, false);
    zeroTiny(tv);
  } else {
    for (int k = 0; k < U.nr; ++k) tv[k] = z[k];
  }
  if (U.index >= 0) {
    if (!solids[U.index].ops.test(16, U.t, U.p, 0, 0, nullptr, nullptr, tv, nullptr) &&
        !(U.hasNull && drawnInFromTheRounding(tv))) {
      *notcomp = 1;
      return 0.0;
    }
  } else if (!U.buffered) {
    if (!testLiq(16, U.t, U.p, 0, 0, nullptr, nullptr, tv, nullptr)) {
      *notcomp = 1;
      return 0.0;
    }
  } else {
    if (U.refuseBeforeSplit && !ironFreeMolesAdmissible(tv)) {
      *notcomp = 1;
      return 0.0;
    }
    std::vector<double>&x = U.xLiq, &ox = U.oxLiq, &m = U.mLiq;
    x.assign(static_cast<std::size_t>(nlc), 0.0);
    ox.assign(static_cast<std::size_t>(nc), 0.0);
    m.resize(static_cast<std::size_t>(nlc));
    rToX(tv, x.data());
    double* oxides = ox.data();
    const Tangent::Entry* of = U.oxidesOfComponent.data();
    const int* ofStart = U.oxidesOfStart.data();
    for (int i = 0; i < nlc; ++i) {
      const double xi = x[static_cast<std::size_t>(i)];
      for (const Tangent::Entry *e = of + ofStart[i], *end = of + ofStart[i + 1]; e != end; ++e)
        oxides[e->at] += xi * e->value;
    }
    U.oxUnsplit.assign(ox.begin(), ox.end());
    double lf = U.logfo2;
    conLiq(1 | 64, 1, U.t, U.p, oxides, nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
    const Tangent::Entry* in = U.oxidesInComponent.data();
    const int* inStart = U.oxidesInStart.data();
    for (int k = 0; k < nlc; ++k) {
      double sum = 0.0;
      for (const Tangent::Entry *e = in + inStart[k], *end = in + inStart[k + 1]; e != end; ++e)
        sum += oxides[e->at] * e->value;
      m[static_cast<std::size_t>(k)] = sum;
    }
    if (!testLiq(32, U.t, U.p, 0, 0, nullptr, nullptr, nullptr, m.data())) {
      *notcomp = 1;
      return 0.0;
    }
    conLiq(2, 4, U.t, U.p, nullptr, m.data(), tv, nullptr, nullptr, nullptr, nullptr);
  }
  double g = 0.0;
  gmixAt(U.valueOnly ? 1 : 1 | 2, tv, &g, U.dg.data(), nullptr);
  U.dgReady = !U.valueOnly;
  if (!std::isfinite(g)) {
    *notcomp = 1;
    return 0.0;
  }
  *notcomp = 0;
  double f = g - U.gRef;
  for (int k = 0; k < U.nr; ++k) f -= (tv[k] - U.bRef[static_cast<std::size_t>(k)]) * U.dgRef[static_cast<std::size_t>(k)];
  if (guard.active) watch(tv, f);
  return f;
}

void fmingr(int, double*, double* g) {
  if (!U.dgReady) gmixAt(2, U.tVec.data(), nullptr, U.dg.data(), nullptr);
  U.dgReady = false;
  for (int k = 0; k < U.nr; ++k) U.dg[static_cast<std::size_t>(k)] -= U.dgRef[static_cast<std::size_t>(k)];
  if (U.hasNull) transform(U.dg.data(), true);
  for (int k = 0; k < U.nz; ++k) g[k] = U.dg[static_cast<std::size_t>(U.ne + k)];
}

// The slope and curvature of the objective of fminfn, at the point it valued
// last, for the test of stability's descent.
//
// Under a buffer the objective is G less the plane at r' = P(r), the trial r
// with its iron re-split: r -> oxides (linear) -> re-split -> moles (linear)
// -> r' (normalised). Its gradient is J^T w, w = dG/dr' less the plane's
// slope, J = dr'/dr, and its Hessian J^T (d2G/dr'2) J plus w contracted with
// the second derivatives of P. The re-split keeps the total iron T = FeO +
// 2 Fe2O3 and sets Fe2O3 = T K / (1 + 2 K), FeO = T / (1 + 2 K), with ln K
// the buffer's terms plus c/n, c = sum_i d_i X_i and n the oxide moles
// counted with all iron as FeO: in the unsplit oxides o, c = kappa . o and
// n = omega . o (Fe2O3 counted as 2 FeO). With g = K / (1 + 2 K), h =
// 1 / (1 + 2 K): dg/dlnK = g h, d2g/dlnK2 = g h (h - 2 g), and FeO moves by
// -2 times Fe2O3's second derivatives.

// A^T v and A^T w over the oxides: the change of v . oxides and of
// w . oxides per unit of each r.
void oxidesToR(const double* v, const double* w, double* av, double* aw) {
  const int nr = U.nr;
  for (int k = 0; k < nr; ++k) av[k] = aw[k] = 0.0;
  for (int o = 0; o < nc; ++o) {
    const double vo = v[o], wo = w[o];
    const double* row = U.oxidesPerR[o];
    for (int k = 0; k < nr; ++k) {
      av[k] += vo * row[k];
      aw[k] += wo * row[k];
    }
  }
}

// The gradient in r (un-split) of the buffered liquid's objective, and with
// hess its Hessian; w = dG/dr' less the plane's slope, U.gHess d2G/dr'2 at r'.
// False where the chain has no value (no liquid, no oxide, no iron oxides in
// the system).
bool throughTheSplit(const double* w, double* grad, double** hess) {
  const int nr = U.nr, f = U.feo, f3 = U.fe2o3;
  const std::size_t nox = static_cast<std::size_t>(nc), ncomp = static_cast<std::size_t>(nlc);
  const double* o = U.oxUnsplit.data();
  const double* s = U.oxLiq.data();
  const double* m = U.mLiq.data();
  const double* rp = U.tVec.data();
  double moles = 0.0;
  for (int i = 0; i < nlc; ++i) moles += m[i];
  if (f < 0 || f3 < 0 || !(moles > 0.0)) return false;
  double beta = 0.0;
  for (int k = 0; k < nr; ++k) beta += w[k] * rp[k];
  // mu: dr'/dm contracted with w; nu: that per oxide of the split.
  std::vector<double>&mu = U.perComponent, &nu = U.perOxide[0];
  mu.assign(ncomp, 0.0);
  nu.assign(nox, 0.0);
  mu[0] = -beta / moles;
  for (int i = 1; i < nlc; ++i) mu[static_cast<std::size_t>(i)] = (w[i - 1] - beta) / moles;
  const Tangent::Entry* in = U.oxidesInComponent.data();
  for (int k = 0; k < nlc; ++k)
    for (int e = U.oxidesInStart[static_cast<std::size_t>(k)]; e < U.oxidesInStart[static_cast<std::size_t>(k) + 1]; ++e)
      nu[static_cast<std::size_t>(in[e].at)] += in[e].value * mu[static_cast<std::size_t>(k)];
  // The re-split's law in the unsplit oxides.
  double n = 0.0, c = 0.0;
  for (int i = 0; i < nc; ++i) {
    const double omega = i == f3 ? 2.0 : 1.0, kappa = i == f3 ? 2.0 * bulkSystem[f].kcCoeff : bulkSystem[i].kcCoeff;
    n += omega * o[i];
    c += kappa * o[i];
  }
  const double total = o[f] + 2.0 * o[f3];
  if (!(n > 0.0)) return false;
  double g = 0.0, h = 0.0;
  if (total > 0.0) {
    g = s[f3] / total;
    h = s[f] / total;
  } else {
    // No iron to split: the law at a trace of it.
    std::vector<double> probe(o, o + nc);
    const double trace = 1e-9 * n;
    probe[static_cast<std::size_t>(f)] = trace;
    probe[static_cast<std::size_t>(f3)] = 0.0;
    double lf = U.logfo2;
    conLiq(1 | 64, 1, U.t, U.p, probe.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
    g = probe[static_cast<std::size_t>(f3)] / trace;
    h = probe[static_cast<std::size_t>(f)] / trace;
  }
  const double g1 = g * h, g2 = g * h * (h - 2.0 * g);
  std::vector<double>&u = U.perOxide[1], &rho = U.perOxide[2];
  u.assign(nox, 0.0);
  for (int i = 0; i < nc; ++i) {
    const double omega = i == f3 ? 2.0 : 1.0, kappa = i == f3 ? 2.0 * bulkSystem[f].kcCoeff : bulkSystem[i].kcCoeff;
    u[static_cast<std::size_t>(i)] = (kappa - c / n * omega) / n;
  }
  // The gradient A^T (ds/do)^T nu: nu itself off the iron rows, and each
  // oxide's share through T (tau) and through ln K (u). A^T of tau, u and
  // omega.
  const double nuF = nu[static_cast<std::size_t>(f)], nuF3 = nu[static_cast<std::size_t>(f3)];
  const double throughT = h * nuF + g * nuF3, throughK = total * g1 * (nuF3 - 2.0 * nuF);
  rho = nu;
  rho[static_cast<std::size_t>(f)] = rho[static_cast<std::size_t>(f3)] = 0.0;
  std::vector<double>&at = U.perR[0], &au = U.perR[1], &aw = U.perR[2], &b = U.perR[3];
  oxidesToR(rho.data(), u.data(), grad, au.data());
  for (int k = 0; k < nr; ++k) {
    const std::size_t sk = static_cast<std::size_t>(k);
    at[sk] = U.oxidesPerR[f][k] + 2.0 * U.oxidesPerR[f3][k];
    aw[sk] = U.oxidesPerRSum[sk] + U.oxidesPerR[f3][k];
    grad[k] += throughT * at[sk] + throughK * au[sk];
  }
  if (hess == nullptr) return true;

  // The change per unit of r of each iron oxide as split, less its own.
  std::vector<double>&af = U.perR[4], &af3 = U.perR[5];
  for (int k = 0; k < nr; ++k) {
    const std::size_t sk = static_cast<std::size_t>(k);
    af[sk] = h * at[sk] - 2.0 * total * g1 * au[sk] - U.oxidesPerR[f][k];
    af3[sk] = g * at[sk] + total * g1 * au[sk] - U.oxidesPerR[f3][k];
  }
  if (U.componentsOfOxides) {
    // Moles of the components of the oxides of a composition are its mole
    // fractions: without the re-split dm/dr = dx/dr and dr'/dr = I / N. The
    // re-split adds the components of FeO and Fe2O3 (l) for their change
    // (af, af3): dm/dr = dx/dr + l_f af^T + l_f3 af3^T, and J = dr'/dr =
    // (I + c_f af^T + c_f3 af3^T) / N, c = l past component 0 less (sum l) r'.
    // J^T H J from H c_f and H c_f3.
    std::vector<double>&cf = U.perR[6], &cf3 = U.perR[7], &hcf = U.perR[8], &hcf3 = U.perR[9];
    double sf = 0.0, sf3 = 0.0;
    for (int i = 0; i < nlc; ++i) {
      sf += bulkSystem[f].liqStoich[static_cast<std::size_t>(i)];
      sf3 += bulkSystem[f3].liqStoich[static_cast<std::size_t>(i)];
    }
    for (int k = 0; k < nr; ++k) {
      const std::size_t sk = static_cast<std::size_t>(k);
      cf[sk] = bulkSystem[f].liqStoich[sk + 1] - sf * rp[k];
      cf3[sk] = bulkSystem[f3].liqStoich[sk + 1] - sf3 * rp[k];
      b[sk] = sf * af[sk] + sf3 * af3[sk];
    }
    double m11 = 0.0, m12 = 0.0, m22 = 0.0;
    for (int i = 0; i < nr; ++i) {
      double s1 = 0.0, s2 = 0.0;
      const double* row = U.gHess[i];
      for (int k = 0; k < nr; ++k) {
        s1 += row[k] * cf[static_cast<std::size_t>(k)];
        s2 += row[k] * cf3[static_cast<std::size_t>(k)];
      }
      hcf[static_cast<std::size_t>(i)] = s1;
      hcf3[static_cast<std::size_t>(i)] = s2;
      m11 += cf[static_cast<std::size_t>(i)] * s1;
      m12 += cf[static_cast<std::size_t>(i)] * s2;
      m22 += cf3[static_cast<std::size_t>(i)] * s2;
    }
    const double scale = 1.0 / (moles * moles);
    for (int i = 0; i < nr; ++i) {
      const std::size_t si = static_cast<std::size_t>(i);
      const double ai = af[si], ai3 = af3[si];
      const double wi = m11 * ai + m12 * ai3, wi3 = m12 * ai + m22 * ai3;
      for (int j = i; j < nr; ++j) {
        const std::size_t sj = static_cast<std::size_t>(j);
        hess[i][j] = scale * (U.gHess[i][j] + hcf[si] * af[sj] + hcf3[si] * af3[sj] + ai * hcf[sj] + ai3 * hcf3[sj] +
                              wi * af[sj] + wi3 * af3[sj]);
      }
    }
  } else {
    // dm/dr = L (ds/do) A in full, its column sums b, and J^T H J.
    RowMatrix& split = U.splitPerR;
    split.reshape(nc, nr);
    for (int o2 = 0; o2 < nc; ++o2) {
      const double* from = o2 == f ? af.data() : o2 == f3 ? af3.data() : nullptr;
      for (int k = 0; k < nr; ++k) split[o2][k] = U.oxidesPerR[o2][k] + (from != nullptr ? from[k] : 0.0);
    }
    RowMatrix& dm = U.molesPerR;
    dm.reshape(nlc, nr);
    std::fill(b.begin(), b.begin() + nr, 0.0);
    for (int k = 0; k < nlc; ++k) {
      double* row = dm[k];
      for (int e = U.oxidesInStart[static_cast<std::size_t>(k)]; e < U.oxidesInStart[static_cast<std::size_t>(k) + 1]; ++e) {
        const double* from = split[in[e].at];
        for (int j = 0; j < nr; ++j) row[j] += in[e].value * from[j];
      }
      for (int j = 0; j < nr; ++j) b[static_cast<std::size_t>(j)] += row[j];
    }
    RowMatrix& J = U.splitJacobian;
    J.reshape(nr, nr);
    for (int k = 0; k < nr; ++k)
      for (int j = 0; j < nr; ++j) J[k][j] = (dm[k + 1][j] - rp[k] * b[static_cast<std::size_t>(j)]) / moles;
    RowMatrix& hj = U.hessJ;
    hj.reshape(nr, nr);
    for (int k = 0; k < nr; ++k)
      for (int l = 0; l < nr; ++l) {
        const double hkl = U.gHess[k][l];
        if (hkl == 0.0) continue;
        for (int j = 0; j < nr; ++j) hj[k][j] += hkl * J[l][j];
      }
    for (int i = 0; i < nr; ++i)
      for (int j = i; j < nr; ++j) {
        double sum = 0.0;
        for (int k = 0; k < nr; ++k) sum += J[k][i] * hj[k][j];
        hess[i][j] = sum;
      }
  }
  const double lambda = nuF3 - 2.0 * nuF;
  for (int i = 0; i < nr; ++i)
    for (int j = i; j < nr; ++j) {
      const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
      // w through the normalisation's second derivatives, -(mu_i + mu_j) / N.
      double sum = hess[i][j] - (grad[i] * b[sj] + b[si] * grad[j]) / moles;
      // nu through the re-split's.
      sum += lambda * (g1 * (at[si] * au[sj] + au[si] * at[sj]) + total * g2 * au[si] * au[sj] -
                       total * g1 * (au[si] * aw[sj] + aw[si] * au[sj]) / n);
      hess[i][j] = hess[j][i] = sum;
    }
  return true;
}

// The gradient of fminfn's objective in r at the point it valued last (gmix
// there in U.dg), and with hess its Hessian. False where the gradient has no
// value.
bool slopeAtLastPoint(double* grad, double** hess) {
  const int nr = U.nr;
  double* tv = U.tVec.data();
  if (!U.dgReady) gmixAt(2, tv, nullptr, U.dg.data(), nullptr);
  std::vector<double>& w = U.slope;
  for (int k = 0; k < nr; ++k) w[static_cast<std::size_t>(k)] = U.dg[static_cast<std::size_t>(k)] - U.dgRef[static_cast<std::size_t>(k)];
  const bool split = U.index < 0 && U.buffered;
  if (hess != nullptr) gmixAt(4, tv, nullptr, nullptr, U.gHess.ptrs());
  bool ok = true;
  if (split) {
    ok = throughTheSplit(w.data(), grad, hess);
  } else {
    for (int k = 0; k < nr; ++k) grad[k] = w[static_cast<std::size_t>(k)];
    if (hess != nullptr)
      for (int k = 0; k < nr; ++k)
        for (int l = 0; l < nr; ++l) hess[k][l] = U.gHess[k][l];
  }
  for (int k = 0; k < nr && ok; ++k) ok = std::isfinite(grad[k]);
  return ok;
}

// The free variables' rows of the transform, z = Z r (the rest of Q r is
// the null members' fixed part): Z's non-zero entries, row by row. A null
// member of the liquid makes a reflection of two entries, and Z is sparse.
void buildFreeBasis() {
  const int nr = U.nr, ne = U.ne, nz = U.nz;
  std::vector<double>& v = U.column;
  U.freeBasis.assign(static_cast<std::size_t>(nz), {});
  for (int j = 0; j < nr; ++j) {
    std::fill(v.begin(), v.begin() + nr, 0.0);
    v[static_cast<std::size_t>(j)] = 1.0;
    transform(v.data(), true);
    for (int a = 0; a < nz; ++a)
      if (v[static_cast<std::size_t>(ne + a)] != 0.0)
        U.freeBasis[static_cast<std::size_t>(a)].push_back({j, v[static_cast<std::size_t>(ne + a)]});
  }
  U.freeBasisReady = true;
}

// The gradient and Hessian in the free variables z at the point fminfn
// valued last: false where the gradient has no value.
bool slopeAndHessianInZ(double* gz, RowMatrix& hz) {
  const int nr = U.nr, nz = U.nz;
  std::vector<double>& grad = U.gradR;
  RowMatrix& hess = U.hessR;
  hess.reshape(nr, nr);
  if (!slopeAtLastPoint(grad.data(), hess.ptrs())) return false;
  hz.reshape(nz, nz);
  if (!U.hasNull) {
    for (int i = 0; i < nz; ++i) {
      gz[i] = grad[static_cast<std::size_t>(i)];
      for (int j = 0; j < nz; ++j) hz[i][j] = hess[i][j];
    }
    return true;
  }
  // Z g and Z H Z^T.
  if (!U.freeBasisReady) buildFreeBasis();
  std::vector<double>& hzt = U.column;
  for (int a = 0; a < nz; ++a) {
    const std::vector<Tangent::Entry>& row = U.freeBasis[static_cast<std::size_t>(a)];
    double sum = 0.0;
    for (const Tangent::Entry& e : row) sum += e.value * grad[static_cast<std::size_t>(e.at)];
    gz[a] = sum;
    // H Z_a^T, then Z_b . that for b >= a.
    for (int i = 0; i < nr; ++i) {
      double h = 0.0;
      for (const Tangent::Entry& e : row) h += hess[i][e.at] * e.value;
      hzt[static_cast<std::size_t>(i)] = h;
    }
    for (int b = a; b < nz; ++b) {
      double hab = 0.0;
      for (const Tangent::Entry& e : U.freeBasis[static_cast<std::size_t>(b)]) hab += e.value * hzt[static_cast<std::size_t>(e.at)];
      hz[a][b] = hz[b][a] = hab;
    }
  }
  return true;
}

// slopeAndHessianInZ; where the model's Hessian has no value, a multiple of
// the identity that makes the step along the slope a tenth long.
bool slopeInZ(double* gz, RowMatrix& hz) {
  if (!slopeAndHessianInZ(gz, hz)) return false;
  const int nz = U.nz;
  bool finite = true;
  double steepest = 0.0;
  for (int a = 0; a < nz; ++a) {
    steepest = std::max(steepest, std::fabs(gz[a]));
    for (int b = 0; b < nz; ++b) finite = finite && std::isfinite(hz[a][b]);
  }
  if (finite) return true;
  for (int a = 0; a < nz; ++a)
    for (int b = 0; b < nz; ++b) hz[a][b] = a == b ? std::max(steepest, 1.0) / 0.1 : 0.0;
  return true;
}

// The Newton step p of (B + tau D) p = -g, D the diagonal of |B|, with the
// least tau of 0, 1e-3, 1e-2, ... that makes it positive definite (the
// Cholesky factor of the Jacobi-scaled B, whose diagonal entries span the
// orders of magnitude of the inverse mole fractions, with every pivot above
// 1e-10). *shift: that tau; false when none up to 1e6 does.
bool shiftedNewtonStep(int n, const RowMatrix& b, const double* g, double* p, double* shift) {
  std::vector<double>& scale = U.scale;
  RowMatrix& l = U.factor;
  l.reshape(n, n);
  for (int i = 0; i < n; ++i) {
    const double d = std::fabs(b[i][i]);
    scale[static_cast<std::size_t>(i)] = d > 0.0 && std::isfinite(d) ? 1.0 / std::sqrt(d) : 1.0;
  }
  constexpr double kPivot = 1e-10;
  for (double tau = 0.0; tau <= 1e6; tau = tau == 0.0 ? 1e-3 : tau * 10.0) {
    bool positive = true;
    for (int j = 0; j < n && positive; ++j) {
      const double sj = scale[static_cast<std::size_t>(j)];
      for (int i = j; i < n; ++i) {
        double sum = b[i][j] * scale[static_cast<std::size_t>(i)] * sj + (i == j ? tau : 0.0);
        for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
        if (i == j) {
          if (!(sum > kPivot)) {
            positive = false;
            break;
          }
          l[j][j] = std::sqrt(sum);
        } else {
          l[i][j] = sum / l[j][j];
        }
      }
    }
    if (!positive) continue;
    for (int i = 0; i < n; ++i) {
      double sum = -g[i] * scale[static_cast<std::size_t>(i)];
      for (int k = 0; k < i; ++k) sum -= l[i][k] * p[k];
      p[i] = sum / l[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
      double sum = p[i];
      for (int k = i + 1; k < n; ++k) sum -= l[k][i] * p[k];
      p[i] = sum / l[i][i];
    }
    for (int i = 0; i < n; ++i) p[i] *= scale[static_cast<std::size_t>(i)];
    *shift = tau;
    return true;
  }
  return false;
}

// The test of stability's descent from z (U set up, y fixed): Newton's
// method on the models' Hessians, shifted where not positive definite, with
// a backtracking line search that shortens a step into a composition the
// phase does not admit. The guard watches every point valued; the descent
// ends when it stops, when the Newton decrement g^T B^-1 g falls below
// kConverged (the value then within about half of it of the minimum's), when
// no step lowers the value, or when the phase's edge holds the steps: a
// model whose G stays finite on the edge of what it admits (kalsilite's) can
// have its least value there, the slope pointing out of it, where each step
// is refused until it lowers the value by less than kStalled.
void newtonDescent(double* z) {
  // A billionth of a joule: far below what the value matters to, and a
  // Newton step or two beyond what the rounding of the gradient allows.
  constexpr double kConverged = 1e-9;
  // A millijoule: a step cut short lowering the value by less has stalled.
  constexpr double kStalled = 1e-3;
  // No step moves a composition variable by more than this (they span about 1).
  constexpr double kLongestStep = 1.0;
  // A step shortened below this by compositions refused is cut short; the
  // next starts at a few times its length.
  constexpr double kCutShort = 1.0 / 16.0;
  constexpr double kArmijo = 1e-4;
  constexpr int kIterations = 200, kShortenings = 40;
  const int nz = U.nz;
  const std::size_t n = static_cast<std::size_t>(nz);
  std::vector<double> g(n), p(n), trial(n);
  RowMatrix& b = U.hessZ;
  int notcomp = 0;
  double f = fminfn(nz, z, &notcomp);
  if (notcomp) return;
  double reach = 1.0;
  for (int iteration = 0; iteration < kIterations && !guard.stopped; ++iteration) {
    double shift = 0.0;
    if (!slopeInZ(g.data(), b) || !shiftedNewtonStep(nz, b, g.data(), p.data(), &shift)) return;
    double decrement = 0.0, longest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      decrement -= g[i] * p[i];
      longest = std::max(longest, std::fabs(p[i]));
    }
    if (!(decrement > 0.0) || (decrement < kConverged && shift <= 1e-2)) return;
    double alpha = std::min(reach, longest > kLongestStep ? kLongestStep / longest : 1.0);
    bool accepted = false;
    int refused = 0;
    for (int s = 0; s < kShortenings && !accepted; ++s) {
      if (alpha * decrement < 1e-2 * kConverged) break;
      for (std::size_t i = 0; i < n; ++i) trial[i] = z[i] + alpha * p[i];
      notcomp = 0;
      const double ft = fminfn(nz, trial.data(), &notcomp);
      if (guard.stopped) return;
      if (notcomp) {
        // Far outside after two halvings: a tenth at a time.
        alpha *= ++refused > 2 ? 0.1 : 0.5;
      } else if (ft <= f - kArmijo * alpha * decrement) {
        accepted = true;
        const bool cutShort = refused > 0 && alpha < kCutShort;
        const double fall = f - ft;
        f = ft;
        std::copy(trial.begin(), trial.end(), z);
        reach = cutShort ? std::min(1.0, 4.0 * alpha) : 1.0;
        if (cutShort && fall < kStalled) return;
      } else {
        // The minimum of the parabola through f, its slope and ft, kept
        // within a tenth and a half of the step.
        const double rise = ft - f + alpha * decrement;
        const double at = rise > 0.0 ? 0.5 * alpha * alpha * decrement / rise : 0.5 * alpha;
        alpha = std::clamp(at, 0.1 * alpha, 0.5 * alpha);
      }
    }
    if (!accepted) return;
  }
}

// Two compositions closer than this in every mole fraction are one phase: a
// tangent-plane minimum that lands on a phase already present (where a split
// that converged leaves a residual distance of a millijoule or so) adds no new one.
constexpr double kSameComposition = 1e-3;

bool sameComposition(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
    if (!(std::fabs(a[k] - b[k]) <= kSameComposition)) return false;
  return true;
}

// Mole fractions of the phase under test (U.index) with amounts `moles`.
std::vector<double> fractionsOf(const double* moles) {
  std::vector<double> m(moles, moles + U.na), r(static_cast<std::size_t>(U.nr) + 1), x(static_cast<std::size_t>(U.na));
  mToR(m.data(), r.data());
  rToX(r.data(), x.data());
  return x;
}

// The plane in U (index, na, nr, t, p set; bRef, gRef, dgRef, nullComp
// filled) made ready for the search: the null end members' constraints
// eliminated. False when no component is free.
bool installPlane() {
  const int na = U.na, nr = U.nr;
  U.ne = 0;
  for (int k = 0; k < na; ++k) U.ne += U.nullComp[static_cast<std::size_t>(k)];
  U.hasNull = U.ne > 0;
  U.nz = nr - U.ne;
  U.freeBasisReady = false;
  if (U.nz <= 0) return false;
  if (U.hasNull) {
    RowMatrix full(na, nr);
    if (U.index < 0) {
      for (int i = 0; i < na; ++i)
        for (int k = 0; k < nr; ++k) full[i][k] = i == 0 ? -1.0 : (k == i - 1 ? 1.0 : 0.0);
    } else {
      solids[U.index].ops.con(4, 64, U.t, U.p, nullptr, nullptr, U.bRef.data(), nullptr, nullptr, nullptr, full.ptrs(), nullptr);
    }
    int c = 0;
    for (int k = 0; k < na; ++k)
      if (U.nullComp[static_cast<std::size_t>(k)]) {
        for (int l = 0; l < nr; ++l) U.dxdr[c][l] = full[k][l];
        ++c;
      }
    for (int m = 0; m < U.ne; ++m)
      householderRowRow(1, m, m + 1, nr - 1, U.dxdr.ptrs(), m, &U.hVec[static_cast<std::size_t>(m)], U.dxdr.ptrs(), m + 1, U.ne - 1);
    U.reflections.assign(static_cast<std::size_t>(U.ne), {});
    U.reflectionTerms.clear();
    for (int m = 0; m < U.ne; ++m) {
      Tangent::Reflection& h = U.reflections[static_cast<std::size_t>(m)];
      h.up = U.hVec[static_cast<std::size_t>(m)];
      // householderApply's cases of no reflection.
      h.bscale = m + 1 > nr - 1 ? 0.0 : U.dxdr[m][m] * h.up;
      h.first = static_cast<int>(U.reflectionTerms.size());
      for (int l = m + 1; l < nr; ++l)
        if (U.dxdr[m][l] != 0.0) U.reflectionTerms.push_back({l, U.dxdr[m][l]});
      h.end = static_cast<int>(U.reflectionTerms.size());
    }
  }
  return true;
}

// The tangent plane of the phase whose amounts are `moles` (U.index, na, nr,
// t, p set) as the reference of the search; false when no component is free.
bool setUpPlane(double* moles) {
  mToR(moles, U.bRef.data());
  gmixAt(1 | 2, U.bRef.data(), &U.gRef, U.dgRef.data(), nullptr);
  for (int k = 0; k < U.na; ++k) U.nullComp[static_cast<std::size_t>(k)] = moles[k] == 0.0 ? 1 : 0;
  return installPlane();
}

// The composition of amounts `start` as the searches' free variables: z
// (returned) in U.bSearch past the null members' fixed part, in U.yVec.
double* placeAt(const double* start) {
  std::vector<double>& mv = U.mStart;
  std::vector<double>& bv = U.bSearch;
  std::copy_n(start, U.na, mv.begin());
  mToR(mv.data(), bv.data());
  if (U.hasNull) {
    transform(bv.data(), true);
    for (int k = 0; k < U.ne; ++k)
      U.yVec[static_cast<std::size_t>(k)] = std::fabs(bv[static_cast<std::size_t>(k)]) < kTiny ? 0.0 : bv[static_cast<std::size_t>(k)];
  }
  return bv.data() + U.ne;
}

// The minimiser's least distance above the plane in U from the composition of
// amounts `start`, to the tolerance `tol` in r; r of the point it ends at in
// U.bSearch. False when it did not converge.
bool descendFrom(const double* start, double* least, double tol = kTol) {
  std::vector<double>& bv = U.bSearch;
  placeAt(start);
  double fmin = 0.0;
  U.dgReady = false;
  const int status = vmmin(U.nz, bv.data() + U.ne, &fmin, fminfn, fmingr, tol);
  if (U.hasNull) {
    for (int k = 0; k < U.ne; ++k) bv[static_cast<std::size_t>(k)] = U.yVec[static_cast<std::size_t>(k)];
    transform(bv.data(), false);
    zeroTiny(bv.data());
  }
  *least = fmin;
  return status == 0;
}

// The tangent-plane search from the composition of amounts `start` (U set up
// by setUpPlane). Keeps in xOut the candidate farthest from the reference
// (distance in *bestDistance) that lies below the plane and is not of the
// composition of one of `present`.
void searchFrom(const double* start, const std::vector<std::vector<double>>& present, double* bestDistance,
                std::vector<double>& xOut) {
  const int na = U.na, nr = U.nr;
  const double threshold = -std::fabs(U.gRef) * kTol;
  std::vector<double>&bv = U.bSearch, &x = U.xSearch;
  double fmin = 0.0;
  if (!descendFrom(start, &fmin) || !(fmin < threshold)) return;
  double d = 0.0;
  for (int k = 0; k < nr; ++k) d += (bv[static_cast<std::size_t>(k)] - U.bRef[static_cast<std::size_t>(k)]) * (bv[static_cast<std::size_t>(k)] - U.bRef[static_cast<std::size_t>(k)]);
  if (!(d > *bestDistance)) return;
  rToX(bv.data(), x.data());
  bool known = false;
  for (const std::vector<double>& other : present) known = known || sameComposition(x, other);
  if (known) return;
  *bestDistance = d;
  xOut.assign(x.begin(), x.begin() + na);
}

// Tangent-plane search from every free corner of the phase whose amounts are
// `moles` (U.index, na, nr, t, p set). Returns true with the mole fractions
// of the candidate farthest from the reference in xOut; a candidate of the
// composition of one of `present` (mole fractions) does not count.
bool findCandidate(double* moles, const std::vector<std::vector<double>>& present, std::vector<double>& xOut) {
  if (!setUpPlane(moles)) return false;
  const int na = U.na;
  double bestDistance = -1.0;
  std::vector<double> mv(static_cast<std::size_t>(na));
  for (int l = 0; l < na; ++l) {
    if (U.nullComp[static_cast<std::size_t>(l)]) continue;
    for (int k = 0; k < na; ++k) mv[static_cast<std::size_t>(k)] = U.nullComp[static_cast<std::size_t>(k)] ? 0.0 : 1.0;
    mv[static_cast<std::size_t>(l)] = (na - U.ne) * 10.0;
    searchFrom(mv.data(), present, &bestDistance, xOut);
  }
  return bestDistance >= 0.0;
}

// Sizes the work storage and takes T and P from the state; false when they are unusable.
bool takeConditions(const TovrinState& st) {
  U.size(std::max(nlc, largestNa()));
  U.t = st.T;
  U.p = st.P;
  return U.t > 0.0 && !(U.p < 0.0);
}

// The solution phase under test: a solid row, or the liquid for -1.
void selectPhase(int row) {
  U.index = row;
  U.na = row < 0 ? nlc : solids[row].na;
  U.nr = row < 0 ? nlc - 1 : solids[row].nr;
  if (row >= 0) return;
  // The tables may have changed with the calculation mode since the last test.
  std::vector<Tangent::Entry>&of = U.oxidesOfComponent, &in = U.oxidesInComponent;
  of.clear();
  in.clear();
  U.oxidesOfStart.assign(1, 0);
  U.oxidesInStart.assign(1, 0);
  for (int k = 0; k < nlc; ++k) {
    for (int o = 0; o < nc; ++o) {
      const double stoich = liquid[k].oxStoich[static_cast<std::size_t>(o)];
      const double share = bulkSystem[o].liqStoich[static_cast<std::size_t>(k)];
      if (stoich != 0.0) of.push_back({o, stoich});
      if (share != 0.0) in.push_back({o, share});
    }
    U.oxidesOfStart.push_back(static_cast<int>(of.size()));
    U.oxidesInStart.push_back(static_cast<int>(in.size()));
  }
  U.oxideTerms.clear();
  U.oxideTermStart.assign(1, 0);
  for (int o = 0; o < nc; ++o) {
    for (int i = 0; i < nlc; ++i) {
      const double stoich = liquid[i].oxStoich[static_cast<std::size_t>(o)];
      if (stoich != 0.0) U.oxideTerms.push_back({i, stoich});
    }
    U.oxideTermStart.push_back(static_cast<int>(U.oxideTerms.size()));
  }
  U.oxidesPerR.reshape(nc, nlc - 1);
  U.oxidesPerRSum.assign(static_cast<std::size_t>(nlc) - 1, 0.0);
  for (int o = 0; o < nc; ++o)
    for (int k = 0; k + 1 < nlc; ++k) {
      U.oxidesPerR[o][k] = liquid[k + 1].oxStoich[static_cast<std::size_t>(o)] - liquid[0].oxStoich[static_cast<std::size_t>(o)];
      U.oxidesPerRSum[static_cast<std::size_t>(k)] += U.oxidesPerR[o][k];
    }
  const RedoxRows redox = locateRedoxRows();
  U.feo = redox.feo;
  U.fe2o3 = redox.fe2o3;
  U.componentsOfOxides = true;
  for (int k = 0; k < nlc; ++k)
    for (int i = 0; i < nlc; ++i) {
      double sum = 0.0;
      for (int o = 0; o < nc; ++o)
        sum += bulkSystem[o].liqStoich[static_cast<std::size_t>(k)] * liquid[i].oxStoich[static_cast<std::size_t>(o)];
      U.componentsOfOxides = U.componentsOfOxides && std::fabs(sum - (i == k ? 1.0 : 0.0)) <= 1e-12;
    }
  // Component 0 has no entry of r: an iron-free component made with it
  // would need the full conversion.
  bool fromR = true;
  U.ironFree.clear();
  for (int k = 0; k < nlc; ++k) {
    bool iron = false, zeroth = false;
    for (int e = U.oxidesInStart[static_cast<std::size_t>(k)]; e < U.oxidesInStart[static_cast<std::size_t>(k) + 1]; ++e) {
      const int o = in[static_cast<std::size_t>(e)].at;
      const int first = U.oxideTermStart[static_cast<std::size_t>(o)];
      iron = iron || bulkSystem[o].redoxRole != 0;
      zeroth = zeroth || (first < U.oxideTermStart[static_cast<std::size_t>(o) + 1] && U.oxideTerms[static_cast<std::size_t>(first)].at == 0);
    }
    if (iron) continue;
    U.ironFree.push_back(k);
    fromR = fromR && !zeroth;
  }
  U.refuseBeforeSplit = fromR && liquidRefusesNegativeMoles();
}

void growInstances(TovrinState& st, int k, int count) {
  for (int row = k; row <= k + solids[k].na; ++row) {
    if (static_cast<int>(st.solidComp[row].size()) < count) st.solidComp[row].resize(static_cast<std::size_t>(count), 0.0);
    if (static_cast<int>(st.solidStep[row].size()) < count) st.solidStep[row].resize(static_cast<std::size_t>(count), 0.0);
  }
}

// A new liquid of mole fractions x, out of liquid i, in a trace amount that
// leaves liquid i admissible; false when no such amount exists.
bool splitLiquid(TovrinState& st, int i, const std::vector<double>& x) {
  std::vector<double> donor(static_cast<std::size_t>(nlc));
  double a = kTrace;
  bool ok = false;
  for (; a >= kTraceFloor; a *= 0.5) {
    for (int k = 0; k < nlc; ++k) donor[static_cast<std::size_t>(k)] = st.liquidComp[i][k] - a * x[static_cast<std::size_t>(k)];
    bool positive = true;
    for (int k = 0; k < nlc; ++k) positive = positive && !(donor[static_cast<std::size_t>(k)] < 0.0);
    if (positive && testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, donor.data())) {
      ok = true;
      break;
    }
  }
  if (!ok) return false;
  const int n = st.nLiquids;
  st.liquidComp.resize(static_cast<std::size_t>(n) + 1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  st.liquidStep.resize(static_cast<std::size_t>(n) + 1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  for (int k = 0; k < nlc; ++k) {
    st.liquidComp[n][k] = a * x[static_cast<std::size_t>(k)];
    st.liquidComp[i][k] = donor[static_cast<std::size_t>(k)];
  }
  st.nLiquids = n + 1;
  return true;
}

}  // namespace

bool planeTangentAt(int row, const double* m, PhasePlane* plane) {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return false;
  selectPhase(row);
  std::vector<double> amounts(m, m + U.na);
  if (!setUpPlane(amounts.data())) return false;
  plane->row = row;
  plane->gRef = U.gRef;
  plane->bRef.assign(U.bRef.begin(), U.bRef.begin() + U.nr);
  plane->dgRef.assign(U.dgRef.begin(), U.dgRef.begin() + U.nr);
  plane->nullMembers.assign(U.nullComp.begin(), U.nullComp.begin() + U.na);
  return true;
}

bool planeOfPotentials(int row, const double* dG, const int* zeroFlags, PhasePlane* plane) {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return false;
  selectPhase(row);
  const int na = U.na, nr = U.nr;
  // Mole fractions are linear in r, x = x0 + J r, so that sum_k x_k dG_k is
  // the plane gRef + dgRef . r with bRef = 0.
  std::vector<double> r0(static_cast<std::size_t>(nr) + 1, 0.0), x0(static_cast<std::size_t>(na), 0.0);
  RowMatrix J(na, nr);
  if (row < 0) {
    x0[0] = 1.0;
    for (int i = 0; i < na; ++i)
      for (int k = 0; k < nr; ++k) J[i][k] = i == 0 ? -1.0 : (k == i - 1 ? 1.0 : 0.0);
  } else {
    rToX(r0.data(), x0.data());
    solids[row].ops.con(4, 64, U.t, U.p, nullptr, nullptr, r0.data(), nullptr, nullptr, nullptr, J.ptrs(), nullptr);
  }
  plane->row = row;
  plane->bRef.assign(static_cast<std::size_t>(nr), 0.0);
  plane->dgRef.assign(static_cast<std::size_t>(nr), 0.0);
  plane->nullMembers.assign(zeroFlags, zeroFlags + na);
  double g = 0.0;
  for (int e = 0; e < na; ++e) {
    if (zeroFlags[e]) continue;
    g -= x0[static_cast<std::size_t>(e)] * dG[e];
    for (int k = 0; k < nr; ++k) plane->dgRef[static_cast<std::size_t>(k)] -= dG[e] * J[e][k];
  }
  plane->gRef = g;
  return std::isfinite(g);
}

bool usePlane(const PhasePlane& plane) {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return false;
  selectPhase(plane.row);
  U.buffered = plane.row < 0 && st.fo2Path != FO2_NONE;
  U.logfo2 = st.log10fO2;
  U.gRef = plane.gRef;
  std::copy(plane.bRef.begin(), plane.bRef.end(), U.bRef.begin());
  std::copy(plane.dgRef.begin(), plane.dgRef.end(), U.dgRef.begin());
  std::copy(plane.nullMembers.begin(), plane.nullMembers.end(), U.nullComp.begin());
  return installPlane();
}

double distanceAbovePlane(const double* m) {
  int notcomp = 0;
  U.valueOnly = true;
  const double f = fminfn(U.nz, placeAt(m), &notcomp);
  U.valueOnly = false;
  return notcomp ? NAN : f;
}

double slopeAbovePlane(const double* m, double* dfdr, double** d2fdr2) {
  int notcomp = 0;
  const double f = fminfn(U.nz, placeAt(m), &notcomp);
  if (notcomp || !slopeAtLastPoint(dfdr, d2fdr2)) return NAN;
  for (int k = 0; k < U.nr && d2fdr2 != nullptr; ++k)
    for (int l = 0; l < U.nr; ++l)
      if (!std::isfinite(d2fdr2[k][l])) return NAN;
  return f;
}

GuardedDescent descendBelowThePlane(const double* start, const std::vector<std::vector<double>>& known, double radius,
                                    double stopBelow) {
  guard = DescentGuard{true, &known, radius, stopBelow, false, false, INFINITY, {}, {}, 0};
  GuardedDescent d;
  newtonDescent(placeAt(start));
  d.evaluations = guard.evaluations;
  d.least = guard.lowest;
  d.x = guard.lowestX;
  d.intoKnown = guard.intoKnown;
  guard.active = false;
  return d;
}

int checkForCoexistingLiquids() {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0) return 0;
  if (!takeConditions(st)) return 0;
  if (st.nLiquids < 1) return 0;
  selectPhase(-1);
  U.buffered = st.fo2Path != FO2_NONE;
  U.logfo2 = st.log10fO2;
  int result = 0;
  // Only the liquids that the minimisation equilibrated: a trace just added
  // has no tangent plane of the system's, and in a binary it finds the third
  // liquid that the phase rule forbids (the next convergence tests it).
  const int equilibrated = st.nLiquids;
  for (int i = 0; i < equilibrated && st.nLiquids < std::max(st.liquidsAllowed, 1); ++i) {
    std::vector<double> x;
    std::vector<double> m = st.liquidComp[i];
    std::vector<std::vector<double>> present;
    for (int l = 0; l < st.nLiquids; ++l) present.push_back(fractionsOf(st.liquidComp[l].data()));
    if (!findCandidate(m.data(), present, x)) continue;
    if (splitLiquid(st, i, x)) result = 1;
  }
  return result;
}

bool addInstanceOf(int row, int j, const std::vector<double>& x) {
  TovrinState& st = *tovrinState;
  const int na = solids[row].na;
  // The new instance comes out of instance j, in an amount that leaves it
  // admissible (an end member of a reciprocal solution may be negative).
  std::vector<double> m(static_cast<std::size_t>(na)), donor(static_cast<std::size_t>(na));
  for (int e = 0; e < na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
  std::vector<double> trace(x);
  if (!solids[row].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, trace.data())) return false;
  double a = kTrace;
  bool ok = false;
  for (; a >= kTraceFloor; a *= 0.5) {
    for (int e = 0; e < na; ++e) donor[static_cast<std::size_t>(e)] = m[static_cast<std::size_t>(e)] - a * x[static_cast<std::size_t>(e)];
    if (st.solidComp[row][j] - a > 0.0 && solids[row].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, donor.data())) {
      ok = true;
      break;
    }
  }
  if (!ok) return false;
  const int n = st.nSolidInstances[static_cast<std::size_t>(row)];
  growInstances(st, row, n + 1);
  st.nSolidInstances[static_cast<std::size_t>(row)] = n + 1;
  st.solidComp[row][n] = a;
  st.solidComp[row][j] -= a;
  for (int e = 0; e < na; ++e) {
    st.solidComp[row + 1 + e][n] = a * x[static_cast<std::size_t>(e)];
    st.solidComp[row + 1 + e][j] = donor[static_cast<std::size_t>(e)];
  }
  return true;
}

bool addLiquidFrom(int i, const std::vector<double>& x) { return splitLiquid(*tovrinState, i, x); }

int checkForCoexistingSolids() {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return 0;
  U.buffered = false;
  int result = 0;
  int phaseNumber = -1;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type == ROW_PHASE) ++phaseNumber;
    if (solids[row].type != ROW_PHASE || solids[row].na < 2 || !phaseModelAvailable(row)) continue;
    const SolidPhaseTraits& traits = solids[row].traits;
    const int k = st.nSolidInstances[static_cast<std::size_t>(row)];
    if (!traits.mayUnmix || (traits.unmixMaxInstances > 0 && k >= traits.unmixMaxInstances)) continue;
    if (k >= st.solidsAllowed[static_cast<std::size_t>(phaseNumber)] || k <= 0) continue;
    selectPhase(row);
    std::vector<std::vector<double>> present;
    for (int j = 0; j < st.nSolidInstances[static_cast<std::size_t>(row)]; ++j) {
      std::vector<double> m(static_cast<std::size_t>(U.na));
      for (int e = 0; e < U.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
      present.push_back(fractionsOf(m.data()));
    }
    for (int j = 0; j < st.nSolidInstances[static_cast<std::size_t>(row)]; ++j) {
      std::vector<double> m(static_cast<std::size_t>(U.na)), x;
      for (int e = 0; e < U.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
      if (!findCandidate(m.data(), present, x)) continue;
      if (!addInstanceOf(row, j, x)) continue;
      result = 1;
      break;
    }
  }
  return result;
}

int spinodeTest() {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return 0;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE || solids[row].na < 2 || !phaseModelAvailable(row)) continue;
    selectPhase(row);
    for (int j = 0; j < st.nSolidInstances[static_cast<std::size_t>(row)]; ++j) {
      std::vector<double> m(static_cast<std::size_t>(U.na));
      for (int e = 0; e < U.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
      mToR(m.data(), U.bRef.data());
      gmixAt(1 | 2 | 4, U.bRef.data(), &U.gRef, U.dgRef.data(), U.gHess.ptrs());
    }
  }
  return 1;
}

}  // namespace orv
