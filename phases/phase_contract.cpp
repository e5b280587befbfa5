// Shared pieces of the solution-phase operations: table checks, the misuse
// message of `con` and the structural-formula filler of `disp`.
#include "phases/phase_contract.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv {

namespace {

const char* entryOrMissing(const char** list, int count, int i) {
  if (list == nullptr || i >= count || list[i] == nullptr) return "(missing)";
  return list[i];
}

bool sameText(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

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

bool choleskySolve(int n, const double a[3][3], const bool* active, const double* b, double* x) {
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

}  // namespace orv
