// Shared pieces of the solution-phase operations: table checks, the misuse
// message of `con` and the structural-formula filler of `disp`.
#include "phases/phase_contract.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv {

namespace {

// The index i is checked only against count, so callers must pass i >= 0. The text returned for a
// gap is also what the mismatch messages print as the given entry.
const char* entryOrMissing(const char** list, int count, int i) {
  if (list == nullptr || i >= count || list[i] == nullptr) return "(missing)";
  return list[i];
}

bool sameText(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

// Bits 1, 2, 4 and 8 request the checks of component count, variable count, names and formulas.
// One result runs through all of them, so after a first mismatch each later requested check prints
// its message too, even for an entry that matches. With mask 3, a wrong na and a right nr, both
// count messages appear. Returns 1 only if everything requested agreed.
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

// Same mask and return value as checkPhaseTable, but each entry is judged on its own, so a message
// is printed only for what really differs.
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
  for (int bit = 4; bit <= 8; bit *= 2) {
    if (!(mask & bit)) continue;
    const char** given = bit == 4 ? names : formulas;
    const char* const* expected = bit == 4 ? modelNames : modelFormulas;
    for (int i = 0; i < modelNa; ++i) {
      const char* entry = entryOrMissing(given, na, i);
      if (given != nullptr && i < na && sameText(entry, expected[i])) continue;
      result = false;
      if (bit == 4)
        std::printf("<<%s>> Component[%d] should be %s not %s.\n", module, i, expected[i], entry);
      else
        std::printf("<<%s>> Component[%d] should have formula %s not %s.\n", module, i, expected[i], entry);
    }
  }
  return result ? 1 : 0;
}

// Solves a x = b over the active variables by factoring that block as L times its transpose. Needs
// n <= 3 and reads only the lower triangle of a, so a must be symmetric. On false, x has not been
// written; with no active variable it returns true and x is all zeros.
bool choleskySolve(int n, const double a[3][3], const bool* active, const double* b, double* x) {
  int idx[3];
  int d = 0;
  // Packs the active indices together: active = {true, false, true} gives idx = {0, 2} and d = 2.
  for (int c = 0; c < n; ++c)
    if (active[c]) idx[d++] = c;
  double l[3][3] = {};
  for (int i = 0; i < d; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = a[idx[i]][idx[j]];
      for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
      if (i == j) {
        // Written as a negation so that a NaN pivot is rejected along with zero and negative ones.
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
  // Inactive variables keep this zero. b was fully consumed into y above, so x may share its
  // storage.
  for (int c = 0; c < n; ++c) x[c] = 0.0;
  for (int i = d - 1; i >= 0; --i) {
    double sum = y[i];
    for (int k = i + 1; k < d; ++k) sum -= l[k][i] * x[idx[k]];
    x[idx[i]] = sum / l[i][i];
  }
  return true;
}

void reportIllegalCon(const char* function, int inpMask, int outMask) {
  std::printf("Illegal call to %s with inpMask = %o and outMask = %o\n", function,
              static_cast<unsigned>(inpMask), static_cast<unsigned>(outMask));
}

// Component 0 is the dependent one, so r[i] is the mole fraction of component i + 1. inpMask must
// be exactly 2 (from moles m) or 4 (from r); any other value returns false with nothing written.
// Unsupported outMask bits are reported, yet the supported ones are still filled.
bool conMoleFractions(const char* function, int na, int inpMask, int outMask, const double* m,
                      double* r, double* x, double** dm, double*** d2m, double** dr, double**** d3m) {
  const int nr = na - 1;
  auto delta = [](int a, int b) { return a == b ? 1.0 : 0.0; };
  if (inpMask == 2) {
    if (outMask & ~(4 | 8 | 16 | 32 | 128)) reportIllegalCon(function, inpMask, outMask);
    double n = 0.0;
    for (int j = 0; j < na; ++j) n += m[j];
    // An empty phase yields zeros for every requested output instead of dividing by zero.
    const bool zero = n == 0.0;
    for (int i = 0; i < nr; ++i) {
      const double ri = zero ? 0.0 : m[i + 1] / n;
      if (outMask & 4) r[i] = ri;
      for (int j = 0; j < na; ++j) {
        const double dj = delta(i + 1, j);
        // Quotient rule on m[i + 1] / n. For m = {1, 1, 2}, n is 4 and r = {0.25, 0.5}, so
        // dm[0][1] = (1 - 0.25) / 4 = 0.1875 and dm[0][0] = -0.0625.
        if (outMask & 16) dm[i][j] = zero ? 0.0 : (dj - ri) / n;
        for (int k = 0; k < na; ++k) {
          const double dk = delta(i + 1, k);
          if (outMask & 32) d2m[i][j][k] = zero ? 0.0 : (2.0 * ri - dj - dk) / (n * n);
          if (outMask & 128)
            for (int l = 0; l < na; ++l)
              d3m[i][j][k][l] =
                  zero ? 0.0 : (2.0 * (dj + dk + delta(i + 1, l)) - 6.0 * ri) / (n * n * n);
        }
      }
    }
    if (outMask & 8)
      for (int j = 0; j < na; ++j) x[j] = zero ? 0.0 : m[j] / n;
    return true;
  }
  if (inpMask == 4) {
    if (outMask & ~(8 | 64)) reportIllegalCon(function, inpMask, outMask);
    if (outMask & 8) {
      double rest = 1.0;
      for (int i = 0; i < nr; ++i) rest -= r[i];
      // r = {0.25, 0.5} gives x[0] = 0.25. Nothing is clamped: r summing above 1 makes x[0]
      // negative.
      x[0] = rest;
      for (int i = 0; i < nr; ++i) x[i + 1] = r[i];
    }
    if (outMask & 64)
      for (int j = 0; j < na; ++j)
        for (int i = 0; i < nr; ++i) dr[j][i] = j == 0 ? -1.0 : delta(j, i + 1);
    return true;
  }
  return false;
}

// Returns a malloc'ed copy that the caller must free, or null if allocation fails. Slots are
// filled from left to right; surplus values are ignored and surplus slots stay as they are.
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
    // Copies no terminator, so the text after the slot survives and the length stays that of the
    // template. 10.5 prints as "10.50" and is stored as "10.5".
    std::memcpy(slot, text, 4);
    cursor = slot + 4;
  }
  return out;
}

}  // namespace orv
