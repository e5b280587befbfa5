// Kalsilite: the four nepheline end members on one alkali site (four per
// formula unit) of Na, K, Ca and vacancies. G is a quadratic in r whose linear
// terms carry each end member's offset from the nepheline structure (so G does
// not vanish at the end members and activities can exceed 1), plus
// 4 R T sum X ln X over Na, K, Ca and the vacancies that do not accompany Ca,
// plus a wall 2^-26 / r1 that keeps vc-nepheline, the only source of free
// vacancies, from vanishing.
//
// Every value stays finite over the whole admissible region, edges included:
// the fractions are clamped to [eps, 1 - eps] and the free-vacancy fraction is
// floored at eps too (it is a difference of two clamped values, zero where
// r1 < 4 eps); below r1 = 2^-26 the wall goes on as its second-order Taylor
// polynomial there, as nepheline's does, so that it stays finite (3 J at
// r1 = 0) and its derivatives are those of G. Its slope there, -2^26 to
// -3 2^26 J, turns every Newton step away from r1 = 0, which is all the wall
// is for.
#include "phases/models/kalsilite.h"

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double kExclusionFraction = 0.05;
constexpr double kEps = DBL_EPSILON;
constexpr double kOneMinusEps = 1.0 - DBL_EPSILON;
constexpr double kWall = 1.4901161193847656e-08;  // 2^-26, J; also its lowest r1
constexpr double kSlack = 1.4901161193847656e-08;  // 2^-26, of the formula-unit bounds

const char* const kModule = "kalsilite";
const char* const kNames[4] = {"na-nepheline", "k-nepheline", "vc-nepheline", "ca-nepheline"};
const char* const kFormulas[4] = {"Na4Al4Si4O16", "K4Al4Si4O16", "Na3Al3Si5O16",
                                  "CaNa2Al4Si4O16"};
const char kTemplate[] = "kals Na_.__K_.__Ca_.__[]_.__Al_.__Si_.__O16";
// End-member coordinates in r, row by row.
constexpr double kCoords[4 * 3] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// The linear forms of z = (1, r0, r1, r2) the terms are made of.
enum Form { ONE, R0, R1, R2, X0 };
constexpr double kForms[5][4] = {
    {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, -1, -1, -1}};

// A term of the quadratic: form a times form b, with weight
// W = H - T S + (P - 1) V (J, J/K, J/bar).
struct Term {
  Form a, b;
  double h, s, v;
};
constexpr Term kTerms[] = {
    {X0, ONE, 32145.67, 10.46, 0.0}, {R0, ONE, -5648.4, 0.0, -0.04},
    {R1, ONE, 14644.0, -18.7, 0.0},  {R2, ONE, 35184.0, -23.0465, 0.0},
    {R0, X0, 29288.0, 0.0, 0.0},     {R1, X0, 14646.0, 0.0, 0.0},
    {R2, X0, 0.0, 0.0, 0.0},         {R0, R1, 30334.0, 0.0, 0.0},
    {R0, R2, 14644.0, 0.0, 0.0},     {R1, R2, 0.0, 0.0, 0.0},
};

// Which parameter of the terms a quadratic is built from.
enum class Part { Gibbs, Enthalpy, Entropy, Volume };

double weight(const Term& term, Part part, double t, double p) {
  switch (part) {
    case Part::Gibbs: return term.h - t * term.s + (p - 1.0) * term.v;
    case Part::Enthalpy: return term.h + (p - 1.0) * term.v;
    case Part::Entropy: return term.s;
    case Part::Volume: return term.v;
  }
  return 0.0;
}

// The quadratic of `part` at r: value, gradient and Hessian, as the mask asks.
void quadratic(Part part, double t, double p, const double* r, int mask, double* value,
               double* grad, double (*hess)[3]) {
  const double z[4] = {1.0, r[0], r[1], r[2]};
  if (mask & 1) *value = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (mask & 2) grad[k] = 0.0;
    if (mask & 4)
      for (int l = 0; l < 3; ++l) hess[k][l] = 0.0;
  }
  for (const Term& term : kTerms) {
    const double w = weight(term, part, t, p);
    if (w == 0.0) continue;
    const double* a = kForms[term.a];
    const double* b = kForms[term.b];
    double az = 0.0, bz = 0.0;
    for (int i = 0; i < 4; ++i) {
      az += a[i] * z[i];
      bz += b[i] * z[i];
    }
    if (mask & 1) *value += w * az * bz;
    for (int k = 0; k < 3; ++k) {
      if (mask & 2) grad[k] += w * (a[k + 1] * bz + b[k + 1] * az);
      if (mask & 4)
        for (int l = 0; l < 3; ++l) hess[k][l] += w * (a[k + 1] * b[l + 1] + a[l + 1] * b[k + 1]);
    }
  }
}

double clamp(double x) { return x < kEps || std::isnan(x) ? kEps : (x > kOneMinusEps ? kOneMinusEps : x); }

// The site fractions entering the entropy: Na, K, Ca, free vacancies.
struct Site {
  double na, k, ca, free;
  double lnNa, lnK, lnCa, lnFree;
};

Site site(const double* r) {
  Site s;
  s.na = clamp(1.0 - r[0] - r[1] / 4.0 - r[2] / 2.0);
  s.k = clamp(r[0]);
  s.ca = clamp(r[2] / 4.0);
  const double vacancies = clamp((r[1] + r[2]) / 4.0);
  s.free = vacancies - s.ca;
  if (!(s.free > kEps)) s.free = kEps;
  s.lnNa = std::log(s.na);
  s.lnK = std::log(s.k);
  s.lnCa = std::log(s.ca);
  s.lnFree = std::log(s.free);
  return s;
}

double sumXlnX(const Site& s) {
  return s.k * s.lnK + s.na * s.lnNa + s.ca * s.lnCa + s.free * s.lnFree;
}

// The r-gradient and Hessian of 4 sum X ln X, the configurational part of G
// over R T.
void entropyGradient(const Site& s, double* grad) {
  grad[0] = 4.0 * (s.lnK - s.lnNa);
  grad[1] = s.lnFree - s.lnNa;
  grad[2] = s.lnCa - 2.0 * s.lnNa - 1.0;
}

void entropyHessian(const Site& s, double (*hess)[3]) {
  hess[0][0] = 4.0 / s.k + 4.0 / s.na;
  hess[0][1] = hess[1][0] = 1.0 / s.na;
  hess[0][2] = hess[2][0] = 2.0 / s.na;
  hess[1][1] = (1.0 / s.free + 1.0 / s.na) / 4.0;
  hess[1][2] = hess[2][1] = 1.0 / (2.0 * s.na);
  hess[2][2] = 1.0 / s.na + 1.0 / (4.0 * s.ca);
}

// The wall and its first three r1-derivatives.
struct Wall {
  double b, d1, d2, d3;
};

Wall wall(double r1) {
  double b[4];
  inverseBarrier(r1, kWall, b);
  return {b[0], b[1], b[2], b[3]};
}

}  // namespace

const char* kalsilite_ver() { return "kalsilite 1.0: one alkali site with vacancies, finite edges"; }

int testKal(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result =
      checkPhaseTableEach(mask, kModule, na, nr, names, formulas, 4, 3, kNames, kFormulas);
  if (mask & MASK_5) {
    const double k = 4.0 * r[0], na4 = 4.0 - 4.0 * r[0] - r[1] - 2.0 * r[2], ca = r[2],
                 vac = r[1] + r[2], al = 4.0 - r[1], si = 4.0 + r[1];
    const bool ok = r[0] >= 0.0 && r[0] <= 1.0 - r[1] / 4.0 - r[2] / 2.0 && r[1] >= 0.0 &&
                    r[1] <= 1.0 && r[2] >= 0.0 && r[2] <= 1.0 && k >= 0.0 && k <= 4.0 + kSlack &&
                    na4 >= 0.0 && na4 <= 4.0 + kSlack && ca <= 1.0 + kSlack && vac >= 0.0 &&
                    vac <= 1.0 + kSlack && al >= 3.0 - kSlack && al <= 5.0 + kSlack &&
                    si >= 3.0 - kSlack && si <= 5.0 + kSlack;
    if (!ok) result = 0;
  }
  if (mask & MASK_6) {
    const double s = m[0] + m[1] + m[2] + m[3];
    bool ok;
    if (!(s >= 0.0)) {
      ok = false;
    } else if (s == 0.0) {
      ok = true;
    } else {
      const double na4 = 4.0 * m[0] + 3.0 * m[2] + 2.0 * m[3];
      const double al = 4.0 * m[0] + 4.0 * m[1] + 3.0 * m[2] + 4.0 * m[3];
      const double si = 4.0 * m[0] + 4.0 * m[1] + 5.0 * m[2] + 4.0 * m[3];
      ok = m[0] >= -0.75 * m[2] - 0.5 * m[3] - kEps && m[0] <= s + kEps && m[1] >= 0.0 &&
           m[1] <= s - m[2] / 4.0 - m[3] / 2.0 + kEps && m[2] >= 0.0 && m[2] <= s + kEps &&
           m[3] >= 0.0 && m[3] <= s + kEps && 4.0 * m[1] >= 0.0 &&
           4.0 * m[1] <= 4.0 * s + kSlack && na4 >= 0.0 && na4 <= 4.0 * s + kSlack &&
           m[3] <= s + kSlack && m[2] + m[3] >= 0.0 && m[2] + m[3] <= s + kSlack &&
           al >= 3.0 * s - kSlack && al <= 5.0 * s + kSlack && si >= 3.0 * s - kSlack &&
           si <= 5.0 * s + kSlack;
    }
    if (!ok) result = 0;
  }
  return result;
}

void conKal(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    const double na = e[11], al = e[13], si = e[14], k = e[19], ca = e[20];
    // Four alkali positions per eight tetrahedral cations: the rest are vacant.
    const double u = (al + si) / 2.0 - na - k - ca;
    m[0] = (na + ca - 3.0 * u) / 4.0;
    m[1] = k / 4.0;
    m[2] = u - ca;
    m[3] = ca;
    return;
  }
  static constexpr int kMember[3] = {1, 2, 3};
  moleFractionCon("conKal", inpMask, outMask, 4, 3, kMember, 0.0, m, r, x, dm, d2m, dr, d3m);
}

void gmixKal(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  const Site s = site(r);
  const Wall b = wall(r[1]);
  const double rt = R * t;
  double value = 0.0, grad[3], hess[3][3];
  quadratic(Part::Gibbs, t, p, r, mask & 7, &value, grad, hess);
  if (mask & MASK_1) *g = value + 4.0 * rt * sumXlnX(s) + b.b;
  if (mask & MASK_2) {
    double conf[3];
    entropyGradient(s, conf);
    for (int k = 0; k < 3; ++k) dgdr[k] = grad[k] + rt * conf[k];
    dgdr[1] += b.d1;
  }
  if (mask & MASK_3) {
    double conf[3][3];
    entropyHessian(s, conf);
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) d2gdr2[k][l] = hess[k][l] + rt * conf[k][l];
    d2gdr2[1][1] += b.d2;
  }
  if (mask & MASK_4) {
    // Slopes of XNa are -(1, 1/4, 1/2): its cubes all carry the same sign.
    constexpr double gNa[3] = {1.0, 0.25, 0.5};
    const double na2 = s.na * s.na;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) d3gdr3[i][j][k] = 4.0 * rt * gNa[i] * gNa[j] * gNa[k] / na2;
    d3gdr3[0][0][0] -= 4.0 * rt / (s.k * s.k);
    d3gdr3[1][1][1] -= rt / (16.0 * s.free * s.free);
    d3gdr3[2][2][2] -= rt / (16.0 * s.ca * s.ca);
    d3gdr3[1][1][1] += b.d3;
  }
}

void actKal(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  if (mask == 0 && a == nullptr) return;
  double g = 0.0, grad[3], rows[3][3], *hess[3] = {rows[0], rows[1], rows[2]};
  gmixKal(MASK_1 | MASK_2 | ((mask & MASK_3) ? MASK_3 : 0), t, p, r, &g, grad, hess, nullptr);
  potentialsFromGibbs(mask, 4, 3, R * t, g, grad, hess, kCoords, r, a, mu, dadr);
  if (mask & MASK_4) {
    const double x0 = 1.0 - r[0] - r[1] - r[2];
    const double measure[4] = {(4.0 * x0 + 3.0 * r[1] + 2.0 * r[2]) / 4.0, r[0],
                               (r[1] + r[2]) - r[2], r[2]};
    excludeDilute(mask, 4, 3, measure, kExclusionFraction, a, mu, dadr);
  }
}

void hmixKal(int, double t, double p, double* r, double* h) {
  double value = 0.0;
  quadratic(Part::Enthalpy, t, p, r, 1, &value, nullptr, nullptr);
  *h = value + wall(r[1]).b;
}

void smixKal(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2) {
  const Site x = site(r);
  double value = 0.0, grad[3], hess[3][3];
  quadratic(Part::Entropy, t, p, r, mask & 7, &value, grad, hess);
  if (mask & MASK_1) *s = value - 4.0 * R * sumXlnX(x);
  if (mask & MASK_2) {
    double conf[3];
    entropyGradient(x, conf);
    for (int k = 0; k < 3; ++k) dsdr[k] = grad[k] - R * conf[k];
  }
  if (mask & MASK_3) {
    double conf[3][3];
    entropyHessian(x, conf);
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) d2sdr2[k][l] = hess[k][l] - R * conf[k][l];
  }
}

void cpmixKal(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  zeroHeatCapacityOfMixing(mask, 3, cp, dcpdt, dcpdr);
}

void vmixKal(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  zeroVolumeOfMixing(mask, 3, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                     d2vdrdp);
  quadratic(Part::Volume, t, p, r, mask & 3, v, dvdr, nullptr);
}

void dispKal(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double values[6] = {4.0 - 4.0 * r[0] - r[1] - 2.0 * r[2], 4.0 * r[0], r[2], r[1] + r[2],
                            4.0 - r[1], 4.0 + r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 6);
}

SolidPhaseOps kalsiliteOps() {
  return {testKal, conKal, actKal, gmixKal, hmixKal, smixKal, cpmixKal, vmixKal, dispKal};
}

SolidPhaseTraits kalsiliteTraits() { return {}; }

}  // namespace orv
