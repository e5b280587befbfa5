// Albite order-disorder: a Landau free energy in two order parameters,
// minimised by Newton's method at each new (T, P), with the last solve cached.
#include "thermo/albite.h"

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_vector.h>

#include <cfloat>
#include <cmath>

#include "core/mthread.h"
#include "core/zarvo_linalg.h"
#include "thermo/jet.h"

namespace orv {

using jet::Jet;

namespace {

// The six keys hold the placeholder kThreadKeyCount until threadOInit replaces it, so they may be
// used only after cache() has gone through the once-control.
unsigned tOldKey = kThreadKeyCount;
unsigned pOldKey = kThreadKeyCount;
unsigned sOldKey = kThreadKeyCount;
unsigned ptToD2gds2Key = kThreadKeyCount;
unsigned d2gds2Key = kThreadKeyCount;
unsigned indexD2gds2Key = kThreadKeyCount;
MTHREAD_ONCE_T initThreadOBlock = 0;

// freeRows releases just the array of row pointers; the numbers they point at belong to the
// gsl_matrix stored under ptToD2gds2Key.
void freeDouble(void* value) { delete static_cast<double*>(value); }
void freeRows(void* value) { delete[] static_cast<double**>(value); }

constexpr double kPScale = 335282.925;  // bar

// A bundle of pointers to stored objects, not of values: a copy of it, even a const one, still
// writes to the same cached state.
struct Cache {
  double* tOld;
  double* pOld;
  gsl_vector* sOld;
  gsl_matrix* hessian;  // LU factors of the negative Hessian after a solve
  double** rows;        // row pointers into hessian
  gsl_permutation* index;
};

// The value under key, or a new one from make() stored there. When the key
// cannot hold it (key table full), the value goes to *fallback instead and is
// kept there for the process, so no call leaks.
template <typename T, typename Make>
T* specific(unsigned key, T** fallback, Make make) {
  if (auto* v = static_cast<T*>(MTHREAD_GETSPECIFIC(key))) return v;
  if (*fallback != nullptr) return *fallback;
  T* v = make();
  if (MTHREAD_SETSPECIFIC(key, v) != 0) *fallback = v;
  return v;
}

Cache cache() {
  MTHREAD_ONCE(&initThreadOBlock, threadOInit);
  static double* fbT = nullptr;
  static double* fbP = nullptr;
  static gsl_vector* fbS = nullptr;
  static gsl_matrix* fbH = nullptr;
  static double** fbRows = nullptr;
  static gsl_permutation* fbIndex = nullptr;
  Cache c;
  // The start values -9999 match no physical temperature or pressure, so the first call on a new
  // thread finds a difference and solves.
  c.tOld = specific(tOldKey, &fbT, [] { return new double(-9999.0); });
  c.pOld = specific(pOldKey, &fbP, [] { return new double(-9999.0); });
  c.sOld = specific(sOldKey, &fbS, [] {
    gsl_vector* v = gsl_vector_alloc(2);
    gsl_vector_set_all(v, 2.0);
    return v;
  });
  c.hessian = specific(ptToD2gds2Key, &fbH, [] { return gsl_matrix_calloc(2, 2); });
  gsl_matrix* m = c.hessian;
  // The matrix has to be fetched first, because the row pointers aim into it. Taking each row's
  // address from gsl_matrix_ptr keeps them right whatever the matrix's row stride is.
  c.rows = specific(d2gds2Key, &fbRows, [m] {
    double** r = new double*[2];
    r[0] = gsl_matrix_ptr(m, 0, 0);
    r[1] = gsl_matrix_ptr(m, 1, 0);
    return r;
  });
  c.index = specific(indexD2gds2Key, &fbIndex, [] {
    gsl_permutation* p = gsl_permutation_alloc(2);
    gsl_permutation_init(p);
    return p;
  });
  return c;
}

// Coefficients of the Q1 Q2 coupling, b weighted by T and w by the pressure factor a. At 1000 K, b
// = -3.043 - 3.138 + 6.327 = 0.146. bOfJ and wOfJ repeat these polynomials for the gradient, so a
// change to one pair must be made to the other or the Newton matrix no longer matches the
// gradient.
double bOf(double t) { return -3.043 - 0.003138 * t + 6.327e-6 * t * t; }
double wOf(double t) { return -2.171 + 0.001569 * t * t - 4.218e-6 * t * t * t; }

template <typename N>
N bOfJ(const N& t) { return -3.043 - 0.003138 * t + 6.327e-6 * t * t; }
template <typename N>
N wOfJ(const N& t) { return -2.171 + 0.001569 * t * t - 4.218e-6 * t * t * t; }

// dG/dQ1 and dG/dQ2.
template <typename N>
void gradient(const N& t, const N& a, const N& q1, const N& q2, N* g1, N* g2) {
  const N b = bOfJ(t), w = wOfJ(t);
  const N q1s = q1 * q1, q2s = q2 * q2;
  *g1 = t * (5.479 * q1 + b * q2) + a * (6854.0 * q1s * q1 - 6854.229 * q1 + w * q2);
  *g2 = t * (41.62 * q2 + b * q1) +
        a * (43600.0 * q2s * q2s * q2 - 9301.0 * q2s * q2 - 34299.042 * q2 + w * q1);
}

int lastSteps = 0;
double lastQ1 = 0.0, lastQ2 = 0.0;

}  // namespace

// Each destructor has to match the way cache() allocates the value under that key: delete for the
// doubles, delete[] for the row array and the GSL free functions for the rest.
void threadOInit() {
  MTHREAD_KEY_CREATE(&tOldKey, freeDouble);
  MTHREAD_KEY_CREATE(&pOldKey, freeDouble);
  MTHREAD_KEY_CREATE(&sOldKey, freeNSarray);
  MTHREAD_KEY_CREATE(&ptToD2gds2Key, freePtToD2gds2);
  MTHREAD_KEY_CREATE(&d2gds2Key, freeRows);
  MTHREAD_KEY_CREATE(&indexD2gds2Key, freeIndexD2gds2);
}

void freeNSarray(void* value) { gsl_vector_free(static_cast<gsl_vector*>(value)); }
void freePtToD2gds2(void* value) { gsl_matrix_free(static_cast<gsl_matrix*>(value)); }
void freeIndexD2gds2(void* value) { gsl_permutation_free(static_cast<gsl_permutation*>(value)); }

void albite(double* g, double* h, double* s, double* cp, double* dcpdt, double* v, double p,
            double t, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
            double* d2vdp2) {
  *g = *h = *s = *cp = *dcpdt = *v = *dvdt = *dvdp = *d2vdt2 = *d2vdtdp = *d2vdp2 = 0.0;
  const Cache c = cache();
  // The pressure factor is 1 at the 1 bar reference and grows linearly with p; it multiplies the
  // terms of G that carry no factor T.
  const double a = 1.0 + (p - 1.0) / kPScale;
  lastSteps = 0;
  // The comparison is exact, so the smallest change in t or p solves again. On a match both the
  // order parameters in sOld and the factors in hessian are reused.
  if (t != *c.tOld || p != *c.pOld) {
    constexpr double kTol = 10.0 * DBL_EPSILON;
    // Resetting to 2.0 puts the stored point far from the start (0.6, 0.9), so the convergence
    // test cannot pass before one matrix has been factorised for this t and p.
    gsl_vector_set_all(c.sOld, 2.0);
    double q1 = 0.6, q2 = 0.9;
    for (int step = 0; step < 200; ++step) {
      if (std::fabs(q1 - gsl_vector_get(c.sOld, 0)) <= kTol &&
          std::fabs(q2 - gsl_vector_get(c.sOld, 1)) <= kTol)
        break;
      // The point is stored before the step is taken, so sOld stays the point at which the kept
      // factors were computed, and the next pass measures the step against it.
      gsl_vector_set(c.sOld, 0, q1);
      gsl_vector_set(c.sOld, 1, q2);
      const double b = bOf(t), w = wOf(t);
      // The second derivatives of G enter with their sign reversed, so solving against the plain
      // gradient gives the Newton step itself, to be added below. The factorisation overwrites the
      // matrix, which is why all four elements are set again on each pass.
      c.rows[0][0] = -(5.479 * t + a * (20562.0 * q1 * q1 - 6854.229));
      c.rows[1][1] = -(41.62 * t + a * (218000.0 * q2 * q2 * q2 * q2 - 27903.0 * q2 * q2 -
                                        34299.042));
      c.rows[0][1] = c.rows[1][0] = -(b * t + a * w);
      int signum = 0;
      zarvo_LU_decomp(c.hessian, c.index, &signum);
      double grad[2];
      gradient(t, a, q1, q2, &grad[0], &grad[1]);
      double step2[2] = {0.0, 0.0};
      gsl_vector_view gv = gsl_vector_view_array(grad, 2);
      gsl_vector_view xv = gsl_vector_view_array(step2, 2);
      zarvo_LU_solve(c.hessian, c.index, &gv.vector, &xv.vector);
      q1 += step2[0];
      q2 += step2[1];
      ++lastSteps;
    }
    *c.tOld = t;
    *c.pOld = p;
  }
  // Read from the cache and not from the loop's variables, since a reused solve never runs the
  // loop.
  const double q1v = gsl_vector_get(c.sOld, 0), q2v = gsl_vector_get(c.sOld, 1);
  lastQ1 = q1v;
  lastQ2 = q2v;
  constexpr double kZero = 1.4901161193847656e-8;  // 2^-26
  // With both order parameters at zero each term of G vanishes, so the zeros written at the top
  // are already the answer.
  if (std::fabs(q1v) < kZero && std::fabs(q2v) < kZero) return;

  // Order parameters as functions of (T, P) along dG/dQ = 0: Newton steps in
  // jet arithmetic against the kept factorisation, one order per step.
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet aj = 1.0 + (pj - 1.0) / kPScale;
  Jet q1(q1v), q2(q2v);
  // Three passes reach the third derivatives that dCp/dT needs. Slot 0 keeps the solved value;
  // each pass uses the slots already right to correct the next order, and the factors of the
  // negative Hessian make the corrections additive.
  for (int i = 0; i < 3; ++i) {
    Jet r1, r2;
    gradient(tj, aj, q1, q2, &r1, &r2);
    for (int k = 1; k < jet::kSlots; ++k) {
      double rhs[2] = {r1.c[k], r2.c[k]};
      double dx[2] = {0.0, 0.0};
      gsl_vector_view bv = gsl_vector_view_array(rhs, 2);
      gsl_vector_view xv = gsl_vector_view_array(dx, 2);
      zarvo_LU_solve(c.hessian, c.index, &bv.vector, &xv.vector);
      q1.c[k] += dx[0];
      q2.c[k] += dx[1];
    }
  }
  const Jet q1s = q1 * q1, q2s = q2 * q2;
  // G itself, whose Q-derivatives are the two lines of gradient(): 2.7395 is 5.479 / 2 and 7266.67
  // is 43600 / 6. Since q1 and q2 are jets here, the result includes their change with T and P.
  const Jet gj = tj * (2.7395 * q1s + 20.81 * q2s + bOfJ(tj) * q1 * q2) +
                 aj * (-3427.1145 * q1s + 1713.5 * q1s * q1s - 17149.521 * q2s -
                       2325.25 * q2s * q2s + 7266.666666666667 * q2s * q2s * q2s +
                       wOfJ(tj) * q1 * q2);
  const ThermoData r = jet::toThermoData(gj, t);
  *g = r.g;
  *h = r.h;
  *s = r.s;
  *cp = r.cp;
  *dcpdt = r.dcpdt;
  *v = r.v;
  *dvdt = r.dvdt;
  *dvdp = r.dvdp;
  *d2vdt2 = r.d2vdt2;
  *d2vdtdp = r.d2vdtdp;
  *d2vdp2 = r.d2vdp2;
}

const char* albite_ver() { return "albite.cpp 1.0 (two-parameter Landau ordering)"; }

// A null pointer skips that value, so a caller can ask for just some of the three.
void albiteOrderState(double* q1, double* q2, int* newtonSteps) {
  if (q1 != nullptr) *q1 = lastQ1;
  if (q2 != nullptr) *q2 = lastQ2;
  if (newtonSteps != nullptr) *newtonSteps = lastSteps;
}

}  // namespace orv
