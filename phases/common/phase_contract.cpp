// Shared pieces of the solution-phase operations: table checks, the misuse
// message of `con` and the structural-formula filler of `disp`.
#include "phases/common/phase_contract.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv {

namespace {

// Tests i against count before list[i] is read, so an entry past the caller's array is never
// touched. The result is never null, which lets the callers hand it straight to %s.
const char* entryOrMissing(const char** list, int count, int i) {
  if (list == nullptr || i >= count || list[i] == nullptr) return "(missing)";
  return list[i];
}

bool sameText(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

// Bits 1, 2, 4 and 8 of mask select the checks of na, nr, names and formulas; the return is 1 when
// the selected ones pass. One running result is shared by them, so after a first failure the later
// selected checks print their messages too.
int checkPhaseTable(int mask, const char* module, int na, int nr, const char** names,
                    const char** formulas, int modelNa, int modelNr,
                    const char* const* modelNames, const char* const* modelFormulas) {
  bool result = true;
  if (mask & 1) {
    if (na != modelNa) {
      result = false;
      std::printf("<<%s>> Wrong number of components!\n", module);
    }
  }
  if (mask & 2) {
    result = result && (nr == modelNr);
    if (!result) std::printf("<<%s>> Wrong number of indep variables!\n", module);
  }
  if (mask & 4) {
    for (int i = 0; i < modelNa; ++i) {
      const char* given = entryOrMissing(names, na, i);
      // The last two tests keep the placeholder text from counting as a match when there was no
      // entry to compare.
      result = result && sameText(given, modelNames[i]) && names != nullptr && i < na;
      if (!result) {
        std::printf("<<%s>> Component[%d] should be %s not %s.\n", module, i, modelNames[i], given);
      }
    }
  }
  if (mask & 8) {
    for (int i = 0; i < modelNa; ++i) {
      const char* given = entryOrMissing(formulas, na, i);
      result = result && sameText(given, modelFormulas[i]) && formulas != nullptr && i < na;
      if (!result) {
        std::printf("<<%s>> Component[%d] should have formula %s not %s.\n", module, i,
                    modelFormulas[i], given);
      }
    }
  }
  return result ? 1 : 0;
}

// Takes the same mask bits as checkPhaseTable, but judges each check and each entry separately, so
// a message appears only for the item that failed.
int checkPhaseTableEach(int mask, const char* module, int na, int nr, const char** names,
                        const char** formulas, int modelNa, int modelNr,
                        const char* const* modelNames, const char* const* modelFormulas) {
  bool result = true;
  if ((mask & 1) && na != modelNa) {
    result = false;
    std::printf("<<%s>> Wrong number of components!\n", module);
  }
  if ((mask & 2) && nr != modelNr) {
    result = false;
    std::printf("<<%s>> Wrong number of indep variables!\n", module);
  }
  // Entries beyond the caller's count are never read: they are reported as
  // missing, unless the count check has already said what is wrong.
  const bool countReported = (mask & 1) && na != modelNa;
  // With na = 5 and modelNa = 7, bit 1 set compares five entries; bit 1 clear compares seven and
  // reports the last two as missing.
  const int count = countReported && na < modelNa ? na : modelNa;
  if (mask & 4) {
    for (int i = 0; i < count; ++i) {
      const char* given = entryOrMissing(names, na, i);
      if (sameText(given, modelNames[i]) && names != nullptr) continue;
      result = false;
      std::printf("<<%s>> Component[%d] should be %s not %s.\n", module, i, modelNames[i], given);
    }
  }
  if (mask & 8) {
    for (int i = 0; i < count; ++i) {
      const char* given = entryOrMissing(formulas, na, i);
      if (sameText(given, modelFormulas[i]) && formulas != nullptr) continue;
      result = false;
      std::printf("<<%s>> Component[%d] should have formula %s not %s.\n", module, i,
                  modelFormulas[i], given);
    }
  }
  return result ? 1 : 0;
}

// Solves a x = b over the active variables by factoring their submatrix as L L^T. Only entries
// a[i][j] with j <= i are read, so a must be symmetric, and n may not exceed 3. A false return
// means the submatrix is not numerically positive definite and x is untouched; descentStep relies
// on this to start shifting the Hessian.
bool choleskySolve(int n, const double a[3][3], const bool* active, const double* b, double* x) {
  // Packs the active variables together: active = {true, false, true} gives idx = {0, 2} and d =
  // 2, and the factor is then 2 by 2.
  int idx[3];
  int d = 0;
  for (int c = 0; c < n; ++c)
    if (active[c]) idx[d++] = c;
  double l[3][3] = {};
  for (int i = 0; i < d; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = a[idx[i]][idx[j]];
      for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
      if (i == j) {
        // Written as a negated comparison so that a NaN pivot is refused along with zero and
        // negative ones, before the square root and the divisions by it.
        if (!(sum > 0.0)) return false;
        l[i][i] = std::sqrt(sum);
      } else {
        l[i][j] = sum / l[j][j];
      }
    }
  double y[3] = {};
  for (int i = 0; i < d; ++i) {
    double sum = b[idx[i]];
    for (int k = 0; k < i; ++k) sum -= l[i][k] * y[k];
    y[i] = sum / l[i][i];
  }
  // Inactive variables get a zero step; the back substitution below fills in the active ones.
  for (int c = 0; c < n; ++c) x[c] = 0.0;
  for (int i = d - 1; i >= 0; --i) {
    double sum = y[i];
    for (int k = i + 1; k < d; ++k) sum -= l[k][i] * x[idx[k]];
    x[idx[i]] = sum / l[i][i];
  }
  return true;
}

// Prints both masks in octal, so an outMask of 48 shows as 60. It only reports; control returns to
// the caller.
void reportIllegalCon(const char* function, int inpMask, int outMask) {
  std::printf("Illegal call to %s with inpMask = %o and outMask = %o\n", function,
              static_cast<unsigned>(inpMask), static_cast<unsigned>(outMask));
}

// Returns false with nothing written or printed for any other inpMask, leaving that case to the
// caller. The null member list makes component 0 the dependent one, and a snap of 0 never rounds
// its fraction.
bool conMoleFractions(const char* function, int na, int inpMask, int outMask, const double* m,
                      double* r, double* x, double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask != 2 && inpMask != 4) return false;
  moleFractionCon(function, inpMask, outMask, na, na - 1, nullptr, 0.0, m, r, x, dm, d2m, dr, d3m);
  return true;
}

// Returns a malloc'd copy that the caller must free, or null when the allocation fails. Slots are
// filled from left to right: "Fe_.__Mg_.__O" with 0.25 and 0.75 becomes "Fe0.25Mg0.75O". Surplus
// values are ignored and surplus slots stay as they are.
char* fillFormulaTemplate(const char* templ, const double* values, int count) {
  const std::size_t length = std::strlen(templ);
  char* out = static_cast<char*>(std::malloc(length + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, templ, length + 1);
  static constexpr char kSlot[] = "_.__";
  char* cursor = out;
  for (int i = 0; i < count; ++i) {
    char* slot = std::strstr(cursor, kSlot);
    if (slot == nullptr) break;
    // "%4.2f" is at least four characters wide; only the first four fit.
    char text[64];
    std::snprintf(text, sizeof text, "%4.2f", values[i]);
    std::memcpy(slot, text, 4);
    cursor = slot + 4;
  }
  return out;
}

// Differentiates r_i = m_s / n, with n the sum of all moles, by the quotient rule up to third
// order. For m = {1, 3} and no member list, r[0] = 0.75 and dm[0] = {-0.1875, 0.0625}. Without a
// member list r[i] belongs to component i + 1.
void fractionsFromMoles(int outMask, int na, int nr, const int* member, const double* m,
                        double* r, double* x, double** dm, double*** d2m, double**** d3m) {
  auto memberOf = [member](int i) { return member != nullptr ? member[i] : i + 1; };
  double n = 0.0;
  for (int j = 0; j < na; ++j) n += m[j];
  // A zero total has no defined composition, so every requested output is set to 0 instead of
  // being divided by n.
  const bool zero = n == 0.0;
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
  auto delta = [](int a, int b) { return a == b ? 1.0 : 0.0; };
  if (outMask & 4)
    for (int i = 0; i < nr; ++i) r[i] = zero ? 0.0 : m[memberOf(i)] / n;
  if (outMask & 8)
    for (int j = 0; j < na; ++j) x[j] = zero ? 0.0 : m[j] / n;
  if (!(outMask & (16 | 32 | 128))) return;
  for (int i = 0; i < nr; ++i) {
    const int s = memberOf(i);
    const double ms = m[s];
    for (int j = 0; j < na; ++j) {
      if (outMask & 16) dm[i][j] = zero ? 0.0 : (delta(s, j) - ms / n) / n;
      for (int k = 0; k < na; ++k) {
        if (outMask & 32)
          d2m[i][j][k] = zero ? 0.0 : 2.0 * ms / n3 - (delta(s, j) + delta(s, k)) / n2;
        if (outMask & 128)
          for (int l = 0; l < na; ++l)
            d3m[i][j][k][l] =
                zero ? 0.0 : 2.0 * (delta(s, j) + delta(s, k) + delta(s, l)) / n3 - 6.0 * ms / n4;
      }
    }
  }
}

// Converts from moles when inpMask is 2 and from r when it is 4. Unsupported outMask bits are
// reported, yet the supported ones are still computed.
void moleFractionCon(const char* function, int inpMask, int outMask, int na, int nr,
                     const int* member, double snap, const double* m, double* r, double* x,
                     double** dm, double*** d2m, double** dr, double**** d3m) {
  auto memberOf = [member](int i) { return member != nullptr ? member[i] : i + 1; };
  if (inpMask == 2) {
    constexpr int legal = 4 | 8 | 16 | 32 | 128;
    if (outMask & ~legal) reportIllegalCon(function, inpMask, outMask);
    fractionsFromMoles(outMask, na, nr, member, m, r, x, dm, d2m, d3m);
    return;
  }
  if (inpMask != 4) {
    reportIllegalCon(function, inpMask, outMask);
    return;
  }
  constexpr int legal = 8 | 64;
  if (outMask & ~legal) reportIllegalCon(function, inpMask, outMask);
  // Finds the lowest component that no r refers to; its fraction is what the others leave of 1.
  // The member list must leave one component out.
  int dependent = 0;
  while (dependent < na) {
    bool listed = false;
    for (int i = 0; i < nr; ++i) listed = listed || memberOf(i) == dependent;
    if (!listed) break;
    ++dependent;
  }
  if (outMask & 8) {
    double rest = 1.0;
    for (int i = 0; i < nr; ++i) {
      x[memberOf(i)] = r[i];
      rest -= r[i];
    }
    // Subtraction leaves rounding residue: r = {0.9, 0.1} gives about -2.8e-17, which a positive
    // snap above that size turns into an exact 0.
    x[dependent] = std::fabs(rest) < snap ? 0.0 : rest;
  }
  if (outMask & 64)
    for (int j = 0; j < na; ++j)
      for (int i = 0; i < nr; ++i) dr[j][i] = j == dependent ? -1.0 : (j == memberOf(i) ? 1.0 : 0.0);
}

// Extends the tangent plane of g at y to each component's coordinates, row i of coords. With g =
// -100, grad = 40, y = 0.25 and coordinates 0 and 1, the potentials are -110 and -70. A mask of 0
// means activities only, and then a null a makes the call do nothing.
void potentialsFromGibbs(int mask, int na, int nr, double rt, double g, const double* grad,
                         const double* const* hess, const double* coords, const double* y,
                         double* a, double* mu, double** dadr) {
  if (mask == 0 && a == nullptr) return;
  // Bit 4 needs the exponential as well, since dadr is a factor times the activity; a itself is
  // written only for mask 0 or bit 1.
  const bool activities = mask == 0 || (mask & (1 | 4));
  for (int i = 0; i < na; ++i) {
    const double* c = coords + i * nr;
    double value = g;
    for (int k = 0; k < nr; ++k) value += (c[k] - y[k]) * grad[k];
    const double ai = activities ? std::exp(value / rt) : 0.0;
    if (mask == 0 || (mask & 1)) a[i] = ai;
    if (mask & 2) mu[i] = value;
    if (mask & 4)
      for (int k = 0; k < nr; ++k) {
        // The gradient terms cancel when y moves with r, so only the Hessian remains in the
        // derivative of the potential.
        double sum = 0.0;
        for (int l = 0; l < nr; ++l) sum += (c[l] - y[l]) * hess[l][k];
        dadr[i][k] = ai / rt * sum;
      }
  }
}

// Overwrites results already filled in, so it has to run after them. Components at or above the
// limit, or with a NaN measure, keep their values.
void excludeDilute(int mask, int na, int nr, const double* measure, double limit, double* a,
                   double* mu, double** dadr) {
  for (int i = 0; i < na; ++i) {
    if (!(measure[i] < limit)) continue;
    if (mask & 1) a[i] = 0.0;
    if (mask & 2) mu[i] = 0.0;
    if (mask & 4)
      for (int k = 0; k < nr; ++k) dadr[i][k] = 0.0;
  }
}

// Fills b with tau / x and its first three derivatives, each built from the one before. tau must
// be positive.
void inverseBarrier(double x, double tau, double* b) {
  if (x >= tau) {
    const double inv = 1.0 / x;
    b[0] = tau * inv;
    b[1] = -b[0] * inv;
    b[2] = -2.0 * b[1] * inv;
    b[3] = -3.0 * b[2] * inv;
    return;
  }
  // Below tau the second-order Taylor expansion about tau takes over, so the value stays finite at
  // x <= 0 (3 at x = 0). Value, slope and curvature join continuously at 1, -1/tau and 2/tau^2;
  // the third derivative jumps to 0.
  const double d = x - tau, curvature = 2.0 / (tau * tau);
  b[0] = 1.0 - d / tau + 0.5 * curvature * d * d;
  b[1] = -1.0 / tau + curvature * d;
  b[2] = curvature;
  b[3] = 0.0;
}

// A pointer is written only when its mask bit is set, so the outputs not asked for may be null.
void zeroHeatCapacityOfMixing(int mask, int nr, double* cp, double* dcpdt, double* dcpdr) {
  if (mask & 1) *cp = 0.0;
  if (mask & 2) *dcpdt = 0.0;
  if (mask & 4)
    for (int k = 0; k < nr; ++k) dcpdr[k] = 0.0;
}

void zeroVolumeOfMixing(int mask, int nr, double* v, double* dvdr, double** d2vdr2, double* dvdt,
                        double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                        double* d2vdrdt, double* d2vdrdp) {
  if (mask & 1) *v = 0.0;
  if (mask & 8) *dvdt = 0.0;
  if (mask & 16) *dvdp = 0.0;
  if (mask & 32) *d2vdt2 = 0.0;
  if (mask & 64) *d2vdtdp = 0.0;
  if (mask & 128) *d2vdp2 = 0.0;
  // The outputs indexed by composition variable share this loop; the scalar ones are done above,
  // so they are cleared even when nr is 0.
  for (int k = 0; k < nr; ++k) {
    if (mask & 2) dvdr[k] = 0.0;
    if (mask & 256) d2vdrdt[k] = 0.0;
    if (mask & 512) d2vdrdp[k] = 0.0;
    if (mask & 4)
      for (int l = 0; l < nr; ++l) d2vdr2[k][l] = 0.0;
  }
}

}  // namespace orv
