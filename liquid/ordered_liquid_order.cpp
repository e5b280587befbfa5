// The ordering solve of the ordered-species liquid: the CaCO3 fraction s at
// which dG/ds = 0, by a damped Newton iteration that keeps every species
// fraction non-negative, and the derivatives of s by implicit differentiation.
//
// The coefficient sets are rebuilt when T, P or an active interaction
// parameter changes; the solution is cached on exact T, P and r. A start
// that no ordering state makes feasible, a d2G/ds2 that is infinite, not a
// number or 0 (where the calibration does not take 0 as a zero step) and a
// missing standard state are returned to the caller; a solve that ends at the
// iteration cap far from a root is reported and not cached.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "liquid/ordered_liquid.h"
#include "thermo/gibbs.h"

namespace orv {

namespace {

constexpr double kTiny = 1.4901161193847656e-08;        // 2^-26
constexpr double kStepTolerance = 10.0 * DBL_EPSILON;
constexpr double kTwoThirdsEps = 3.666852862501036e-11;  // DBL_EPSILON^(2/3)
// Species that take part in the reaction SiO2 + CaCO3 = CaSiO3 + CO2, with
// their slopes dx/ds.
constexpr int kReacting[3] = {0, 10, 14};
constexpr double kSlope[3] = {1.0, -1.0, -1.0};

// Copies each active value that differs from its shadow into the shadow;
// true when any did.
bool watch(const double (&value)[3], const int (&active)[3], double (&shadow)[3]) {
  bool changed = false;
  for (int j = 0; j < 3; ++j) {
    if (active[j] && value[j] != shadow[j]) {
      shadow[j] = value[j];
      changed = true;
    }
  }
  return changed;
}

// A change of an active parameter since the last rebuild.
bool parametersChanged(OrderedLiquid& m) {
  bool changed = false;
  const ModelParameter* par = m.calibration.parameters;
  for (int row = 0; row < kOlTableRows; ++row) {
    const ModelParameter& p = par[row];
    if (p.activeH | p.activeS | p.activeV)
      changed |= watch({p.enthalpy, p.entropy, p.volume}, {p.activeH, p.activeS, p.activeV}, m.shadowParameters[row]);
  }
  for (int o = 0; o < kOxideCount; ++o) {
    const EosModelParameter& e = eosModelParameters[o];
    changed |= watch({e.dkdp, e.d2kdp2, e.d3kdp3}, {e.activeDkdp, e.activeD2kdp2, e.activeD3kdp3},
                     m.eosShadowParameters[o]);
  }
  return changed;
}

void addLinear(LinearSet& set, const double* row, double value) {
  set.c += row[0] * value;
  for (int k = 0; k < kOlR; ++k) set.r[k] += row[1 + k] * value;
  set.s += row[1 + kOlSCoordinate] * value;
}

void addQuadratic(QuadraticSet& set, const double* row, double value) {
  set.c += row[0] * value;
  for (int k = 0; k < kOlR; ++k) set.r[k] += row[1 + k] * value;
  set.s += row[1 + kOlSCoordinate] * value;
  for (int a = 0; a < kOlR; ++a) {
    for (int b = a; b < kOlR; ++b) set.rr[a][b] += row[termOf(a, b)] * value;
    set.rs[a] += row[termOf(a, kOlSCoordinate)] * value;
  }
  set.ss += row[termOf(kOlSCoordinate, kOlSCoordinate)] * value;
}

void mirror(QuadraticSet& set) {
  for (int a = 0; a < kOlR; ++a)
    for (int b = a + 1; b < kOlR; ++b) set.rr[b][a] = set.rr[a][b];
}

// Standard states of the species at (t, p) and the coefficient sets built from them.
bool rebuildCoefficients(OrderedLiquid& m, double t, double p) {
  ++m.rebuilds;
  for (int e = 0; e < m.NE; ++e) {
    LiquidComponent& row = liquid[e];
    if (!gibbs(row.label, &row.reference, &row.liquidEos, &row.fusionCache, &row.current, t, p)) return false;
  }
  for (QuadraticSet* q : {&m.g, &m.h, &m.s, &m.v}) *q = QuadraticSet{};
  LinearSet* linear[] = {&m.cp, &m.dcpdt, &m.dvdt, &m.dvdp, &m.d2vdt2, &m.d2vdtdp, &m.d2vdp2};
  for (LinearSet* l : linear) *l = LinearSet{};

  const ModelParameter* par = m.calibration.parameters;
  for (int e = 0; e < m.NE; ++e) {
    const ThermoData& c = liquid[e].current;
    const ModelParameter& d = par[kOlPairs + e];
    const double* row = &m.taylorCoeff[static_cast<std::size_t>(e) * kOlTerms];
    // Species rows carry no quadratic part: only their first 20 columns count.
    auto add = [&](QuadraticSet& q, double value) {
      q.c += row[0] * value;
      for (int k = 0; k < kOlR; ++k) q.r[k] += row[1 + k] * value;
      q.s += row[1 + kOlSCoordinate] * value;
    };
    add(m.g, c.g + d.enthalpy - t * d.entropy + (p - 1.0) * d.volume);
    add(m.h, c.h + d.enthalpy);
    add(m.s, c.s + d.entropy);
    add(m.v, c.v + d.volume);
    const double values[] = {c.cp, c.dcpdt, c.dvdt, c.dvdp, c.d2vdt2, c.d2vdtdp, c.d2vdp2};
    for (int j = 0; j < 7; ++j) addLinear(*linear[j], row, values[j]);
  }
  for (int pair = 0; pair < kOlPairs; ++pair) {
    const ModelParameter& w = par[pair];
    const double* row = &m.taylorCoeff[static_cast<std::size_t>(kOlSpecies + pair) * kOlTerms];
    const double energy = w.enthalpy - t * w.entropy + (p - 1.0) * w.volume;
    if (energy != 0.0) addQuadratic(m.g, row, energy);
    if (w.enthalpy != 0.0) addQuadratic(m.h, row, w.enthalpy);
    if (w.entropy != 0.0) addQuadratic(m.s, row, w.entropy);
    if (w.volume != 0.0) addQuadratic(m.v, row, w.volume);
  }
  for (QuadraticSet* q : {&m.g, &m.h, &m.s, &m.v}) mirror(*q);
  return true;
}

void printSpeciesRows(const OrderedLiquid& m, FILE* f, const double* r) {
  std::fprintf(f, "   %20.20s %13.6g\n", liquid[0].label, m.xSpecies[0]);
  for (int k = 0; k < kOlR; ++k) std::fprintf(f, "   %20.20s %13.6g %13.6g\n", liquid[k + 1].label, m.xSpecies[k + 1], r[k]);
}

void reportInfeasibleStart(const OrderedLiquid& m, const double* r, double s) {
  std::printf("Initial guess to ordering state iteration is infeasible\n");
  std::printf("Results of call to ordering with bad initial guess:\n");
  std::printf("   %20.20s %13.13s %13.13s %13.13s\n", "Species", "Mole frac", "r", "s");
  printSpeciesRows(m, stdout, r);
  std::printf("   %20.20s %13.6g %13.13s %13.6g\n", liquid[19].label, m.xSpecies[19], "", s);
}

void reportNoConvergence(const OrderedLiquid& m, double t, double p, const double* r, double dgds, double step,
                         double sNorm, double dgdsNorm) {
  std::fprintf(stderr, "ERROR in LIQUID (function ORDER). Failed to converge!\n");
  std::fprintf(stderr, " Iteration limit (%4d) exceeded.\n", m.iterationLimit);
  std::fprintf(stderr, "   T (C) = %8.2f, P (GPa) = %10.4f\n", t - 273.15, p / 10000.0);
  std::fprintf(stderr, "   %20.20s %13.13s %13.13s %13.13s %13.13s %13.13s %13.13s\n", "Species", "Mole frac", "r", "s",
               "dgds", "deltaS", "eosIntDGDS");
  printSpeciesRows(m, stderr, r);
  std::fprintf(stderr, "   %20.20s %13.6g %13.13s %13.6g %13.6g %13.6g %13.6g\n", liquid[19].label, m.xSpecies[19], "",
               m.sOld, dgds, step, 0.0);
  std::fprintf(stderr, " sNorm             = %20.13g\n", sNorm);
  std::fprintf(stderr, " dgdsNorm          = %20.13g\n", dgdsNorm);
  std::fprintf(stderr, " 10*DBL_EPSILON    = %20.13g\n", kStepTolerance);
  std::fprintf(stderr, " DBL_EPSILON^(2/3) = %20.13g\n", kTwoThirdsEps);
  std::fprintf(stderr, " DBL_EPSILON^(1/2) = %20.13g\n", kTiny);
  std::fprintf(stderr, " eosIntegralBranch = %s\n", "LMAP");
}

// The report of a singular 1 x 1 factorisation, in the run-time error exit's
// words; the solve is given up and the caller told, the process carries on.
void reportSingularCurvature() {
  std::fputs("Numerical Recipes run-time error...\n", stderr);
  std::fputs("Singular matrix in routine LUDCMP\n", stderr);
  std::fputs("...now exiting to system...\n", stderr);
}

// One bound of s from the linear program over the three reacting species:
// objective +1 maximises s, -1 minimises it.
double simplexBound(OrderedLiquid& m, const double* x0, double objective) {
  if (!m.simplexTableau.allocated()) {
    m.simplexTableau = matrix(1, 5, 1, 2);
    m.simplexIzrov = IVector(1, 1);
    m.simplexIposv = IVector(1, 3);
  }
  DMatrix& a = m.simplexTableau;
  for (int i = 1; i <= 5; ++i) a[i][1] = a[i][2] = 0.0;
  a[1][1] = 0.0;
  a[1][2] = objective;
  int row = 2, m1 = 0, m2 = 0, m3 = 0;
  for (int j = 0; j < 3; ++j)  // x(0) + d s >= 0 as  -d s <= x(0)
    if (x0[j] > 0.0) a[row][1] = x0[j], a[row++][2] = kSlope[j], ++m1;
  for (int j = 0; j < 3; ++j)  // d s >= -x(0)
    if (x0[j] < 0.0) a[row][1] = -x0[j], a[row++][2] = -kSlope[j], ++m2;
  for (int j = 0; j < 3; ++j)  // d s = 0
    if (x0[j] == 0.0) a[row][1] = 0.0, a[row++][2] = -kSlope[j], ++m3;
  int icase = 0;
  simplx(a, 3, 1, m1, m2, m3, &icase, m.simplexIzrov, m.simplexIposv);
  if (m.simplexIzrov[1] == 1) return 0.0;
  for (int i = 1; i <= 3; ++i)
    if (m.simplexIposv[i] == 1) return a[i + 1][1];
  return 0.0;
}

}  // namespace

namespace {

// Bounds of s from the linear programs over the three reacting species, from
// their fractions at s = 0, which xSpecies holds; the midpoint of the bounds.
double simplexStart(OrderedLiquid& m) {
  double x0[3];
  for (int j = 0; j < 3; ++j) x0[j] = m.xSpecies[kReacting[j]];
  const double sMin = simplexBound(m, x0, -1.0);
  const double sMax = simplexBound(m, x0, 1.0);
  const double s = 0.5 * (sMin + sMax);
  return std::fabs(s) < kTwoThirdsEps ? 0.0 : s;
}

// Mode 0: bisection for the upper end of the feasible interval from s = 0,
// then half of it.
double startFromZero(OrderedLiquid& m, const double* r) {
  if (!rANDsTOx(m, r, kTiny)) return 0.0;
  double s = 1.0, step = 0.5;
  for (int move = 0; move < 26; ++move) {
    s += rANDsTOx(m, r, s) ? step : -step;
    step *= 0.5;
  }
  double trial = 0.5 * s;
  for (int k = 0; k < 26; ++k, trial *= 0.5)
    if (rANDsTOx(m, r, trial)) return trial;
  return trial;
}

// The calibrations with CO2: the feasible interval starts at lo = max(0,
// sum r - 1), where the SiO2 fraction vanishes; bisection for its upper end
// hi, then the midpoint, or points nearer lo. The bisection moves down from
// where s is not feasible above lo only: below lo the SiO2 fraction is
// negative, and a point there is no sign of the upper end (a carbonated
// liquid of a quarter of a mole of CaCO3 in its species, lo 6e-13 above
// 0.25, whose probe at 0.25 sent the search down to 0 and its start below
// lo: every composition near it was refused, and a trial's minimisation
// held at that edge until it failed).
double startFromSilicaBound(OrderedLiquid& m, const double* r, double sum) {
  const double lo = std::max(sum - 1.0, 0.0);
  double hi = lo;
  if (rANDsTOx(m, r, kTiny + lo)) {
    hi = 1.0;
    for (double step = 0.5; step > kTiny; step *= 0.5) hi += (hi <= lo || rANDsTOx(m, r, hi)) ? step : -step;
  }
  const double s = (hi + lo) * 0.5;
  const double half = s - lo;
  if (rANDsTOx(m, r, s)) return s;
  double scale = 0.5;
  for (int k = 1; k <= 25; ++k, scale *= 0.5)
    if (rANDsTOx(m, r, half * scale + lo)) return half * scale + lo;
  return half * scale + lo;
}

}  // namespace

double initialGuessOrdering(OrderedLiquid& m, const double* r, bool* fromSimplex) {
  if (fromSimplex != nullptr) *fromSimplex = false;
  // A composition that is not a number has no feasible state, and would give
  // the linear programs constraints of no kind.
  for (int k = 0; k < kOlR; ++k)
    if (!std::isfinite(r[k])) return 0.0;
  const bool fromSilicaBound = m.calibration.volatileForm;
  double sum = 0.0;
  for (int k = 0; k < kOlR; ++k) sum += r[k];
  // With more than one mole of the other components s must exceed sum - 1.
  const double trial = fromSilicaBound && sum > 1.0 ? (sum - 1.0) + kTiny : 0.0;
  if (rANDsTOx(m, r, trial)) return fromSilicaBound ? startFromSilicaBound(m, r, sum) : startFromZero(m, r);
  // No start near the lower end: the linear programs. Their rows are built
  // at s = 0, so that the bound they give is s itself.
  if (trial != 0.0) rANDsTOx(m, r, 0.0);
  if (fromSimplex != nullptr) *fromSimplex = true;
  return simplexStart(m);
}

namespace {

OrderStatus solve(OrderedLiquid& m, double t, double p, const double* r) {
  ++m.solves;
  m.convergedInOrder = true;
  m.solutionValid = false;
  bool fromSimplex = false;
  double s = initialGuessOrdering(m, r, &fromSimplex);
  if (!rANDsTOx(m, r, s)) {
    // Said only here, where a state is needed: a test of a trial composition
    // (testLiq) meets infeasible ones as a matter of course.
    if (fromSimplex && !m.calibration.volatileForm)
      std::fprintf(stderr, "Simplex method suceeded but failed to find feasible solution in initialGuessOrdering.\n");
    reportInfeasibleStart(m, r, s);
    m.convergedInOrder = false;
    return OrderStatus::infeasible;
  }
  const bool pseudoInverse = m.calibration.pseudoInverseStep;
  double a = 1.0, dgds = 0.0, dgdsNorm = 0.0, step = 0.0;
  bool capped = false;
  for (int n = 1;; ++n) {
    ++m.iterations;
    dgds = fillDGDS(m, r, s, t);
    fillD2GDS2(m, t);
    a = m.d2gds2;
    m.sOld = s;
    if (s == 0.0) {
      a = 1.0;
      dgds = 0.0;
    }
    dgdsNorm = std::fabs(dgds);
    // An infinite d2G/ds2 would make the refined step NaN (inf x 0) and the
    // derivatives of s NaN through d3G/ds3: no number it gives can be used.
    if (!std::isfinite(a) || (a == 0.0 && !pseudoInverse)) {
      reportSingularCurvature();
      m.convergedInOrder = false;
      rANDsTOx(m, r, m.sOld);
      return OrderStatus::singular;
    }
    // The pseudo-inverse drops a vanishing d2G/ds2: no step. The division
    // is otherwise refined once against its residual.
    double delta = a == 0.0 ? 0.0 : -dgds / a;
    if (!pseudoInverse) delta -= (a * delta + dgds) / a;
    double sNew = s + delta;
    step = sNew - m.sOld;
    if (!rANDsTOx(m, r, sNew)) {
      bool feasible = false;
      for (double lambda = 0.5; lambda >= DBL_MIN; lambda *= 0.5) {
        sNew = m.sOld + lambda * delta;
        if ((feasible = rANDsTOx(m, r, sNew) != 0)) break;
      }
      if (!feasible) {
        std::fprintf(stderr, "\n*****lambda -> zero in ORDER. Terminating search loop.\n");
        step = delta;  // the step the iteration could not take
        capped = true;
        break;
      }
      step = sNew - m.sOld;
    }
    if (n >= m.iterationLimit) {
      capped = true;
      break;
    }
    if (std::fabs(step) <= kStepTolerance) break;
    s = sNew;
  }
  m.tOld = t;
  m.pOld = p;
  std::memcpy(m.rOld, r, sizeof m.rOld);
  m.d2gds2Solved = a;
  rANDsTOx(m, r, m.sOld);
  if (capped) {
    const double sNorm = std::fabs(step);
    if (!(sNorm <= kTiny)) {
      reportNoConvergence(m, t, p, r, dgds, step, sNorm, dgdsNorm);
      m.convergedInOrder = false;
      return OrderStatus::notConverged;
    }
    if (sNorm > kTwoThirdsEps)
      std::fprintf(stderr, "WARNING in LIQUID (function ORDER). sNorm = %g, dgdsNorm = %g [eps = %g, sqrt(eps) = %g]\n",
                   sNorm, dgdsNorm, DBL_EPSILON, kTiny);
  }
  m.solutionValid = true;
  return OrderStatus::ok;
}

bool sameComposition(const double* a, const double* b) {
  for (int k = 0; k < kOlR; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace

OrderStatus order(OrderedLiquid& m, int mask, double t, double p, const double* r, const OrderOutputs& out) {
  if (!setUpOrderedLiquid(m)) return OrderStatus::notSetUp;
  const bool changed = parametersChanged(m);
  if (!m.coefficientsValid || t != m.tCoeff || p != m.pCoeff || changed) {
    m.solutionValid = false;
    m.coefficientsValid = false;
    if (!rebuildCoefficients(m, t, p)) {
      m.convergedInOrder = false;
      return OrderStatus::noStandardState;
    }
    m.coefficientsValid = true;
    m.tCoeff = t;
    m.pCoeff = p;
  }
  OrderStatus status = OrderStatus::ok;
  if (m.solutionValid && t == m.tOld && p == m.pOld && sameComposition(r, m.rOld)) {
    // testLiq and the starting guess move the species state: put it back.
    rANDsTOx(m, r, m.sOld);
  } else {
    status = solve(m, t, p, r);
    if (status == OrderStatus::infeasible || status == OrderStatus::singular) return status;
  }
  if (!m.calibration.servesDsdTdw) mask &= ~ORDER_DTW;
  if (mask == 0) return status;

  const double s = m.sOld;
  const double a = m.d2gds2Solved;
  // Every derivative of s is 0 on the edge s <= 0 (and for an s that is not a
  // number), and where the pseudo-inverse dropped a vanishing d2G/ds2.
  const bool interior = s > 0.0 && a != 0.0;
  auto implicit = [&](double b) { return interior ? -b / a : 0.0; };

  if (mask & ORDER_S) *out.s = s;
  double sr[kOlR] = {}, sT = 0.0, sP = 0.0;
  const bool needR = mask & (ORDER_DR | ORDER_DR2 | ORDER_DRT | ORDER_DRP);
  const bool needT = mask & (ORDER_DT | ORDER_DRT | ORDER_DT2 | ORDER_DTP | ORDER_DTW);
  const bool needP = mask & (ORDER_DP | ORDER_DRP | ORDER_DTP | ORDER_DP2);
  const bool needThird = mask & (ORDER_DR2 | ORDER_DRT | ORDER_DRP | ORDER_DT2 | ORDER_DTP | ORDER_DP2 | ORDER_DTW);
  if (needR) {
    fillD2GDRDS(m, t);
    for (int k = 0; k < kOlR; ++k) sr[k] = implicit(m.d2gdrds[k]);
  }
  if (needT) {
    fillD2GDSDT(m, r, s);
    sT = implicit(m.d2gdsdt);
  }
  if (needP) {
    fillD2GDSDP(m, r, s);
    sP = implicit(m.d2gdsdp);
  }
  if (mask & ORDER_DR)
    for (int k = 0; k < kOlR; ++k) out.dr[k] = sr[k];
  if (mask & ORDER_DT) *out.dt = sT;
  if (mask & ORDER_DP) *out.dp = sP;

  double gsss = 0.0, gssT = 0.0;
  const double gssP = 2.0 * m.v.ss;
  if (needThird) {
    fillD3GDS3(m, t);
    gsss = m.d3gds3;
  }
  if (mask & (ORDER_DRT | ORDER_DT2 | ORDER_DTP | ORDER_DTW)) {
    fillD3GDS2DT(m);
    gssT = m.d3gds2dt;
  }
  if (mask & (ORDER_DR2 | ORDER_DRT | ORDER_DRP)) fillD3GDRDS2(m, t);
  if (mask & ORDER_DR2) {
    fillD3GDR2DS(m, t);
    for (int k = 0; k < kOlR; ++k)
      for (int l = 0; l < kOlR; ++l)
        out.dr2[k * kOlR + l] = implicit(m.d3gdr2ds[k][l] + m.d3gdrds2[l] * sr[k] + m.d3gdrds2[k] * sr[l] +
                                         gsss * sr[k] * sr[l]);
  }
  if (mask & ORDER_DRT) {
    fillD3GDRDSDT(m);
    for (int k = 0; k < kOlR; ++k)
      out.drt[k] = implicit(m.d3gdrdsdt[k] + m.d3gdrds2[k] * sT + gssT * sr[k] + gsss * sr[k] * sT);
  }
  if (mask & ORDER_DRP) {
    fillD3GDRDSDP(m);
    for (int k = 0; k < kOlR; ++k)
      out.drp[k] = implicit(m.d3gdrdsdp[k] + m.d3gdrds2[k] * sP + gssP * sr[k] + gsss * sr[k] * sP);
  }
  if (mask & ORDER_DT2) *out.dt2 = implicit(-m.cp.s / t + 2.0 * gssT * sT + gsss * sT * sT);
  if (mask & ORDER_DTP) *out.dtp = implicit(m.dvdt.s + gssT * sP + gssP * sT + gsss * sT * sP);
  if (mask & ORDER_DP2) *out.dp2 = implicit(m.dvdp.s + 2.0 * gssP * sP + gsss * sP * sP);
  if (mask & (ORDER_DW | ORDER_DTW)) {
    fillD2GDSDW(m, r, s, t, p);
    double* sw = (mask & ORDER_DW) ? out.dw : nullptr;
    if (mask & ORDER_DTW) {
      fillD3GDSDTDW(m, r, s);
      fillD3GDS2DW(m, t, p);
    }
    for (int k = 0; k < kOlParameters; ++k) {
      const double swk = implicit(m.d2gdsdw[static_cast<std::size_t>(k)]);
      if (sw != nullptr) sw[k] = swk;
      if (mask & ORDER_DTW)
        out.dtw[k] = implicit(m.d3gdsdtdw[static_cast<std::size_t>(k)] + gssT * swk +
                              m.d3gds2dw[static_cast<std::size_t>(k)] * sT + gsss * sT * swk);
    }
  }
  return status;
}

}  // namespace orv
