/*
 * Supplies the composition, iron-redox, checking, text and viscosity arithmetic on which a liquid
 * calibration can draw, working from the current bulkSystem and liquid tables and nlc, which must
 * be set up beforehand. The redox functions share one equation for ln(Fe2O3/FeO): splitIron solves
 * it for the iron split, ironLogfO2 solves it for fO2, and oxygenPotential differentiates it. All
 * three take its temperature and pressure part from ferricFerrousTerms and need the row numbers
 * that locateRedoxRows finds. Functions that return bool signal an undefined result or a failed
 * check that way, and leave liqERRstate to their callers.
 */
#include "liquid/liquid_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/constants.h"
#include "core/tables.h"

namespace orv {

namespace {

// Reference temperature in K. At t = kT0 both the logarithm and 1 - kT0 / t vanish, leaving 11492
// / t - 6.675 as the pressure-free part.
constexpr double kT0 = 1673.15;
constexpr double kA = kFerricFerrousA;
constexpr double kALog10 = kFerricFerrousA * kLn10;  // coefficient of log10 fO2
// In bar. It matters only when the continued form is requested; otherwise the quadratic pressure
// terms apply at any pressure.
constexpr double kCapPressure = 50000.0;

// Shaw (1972): slope s_i and cation multiplier of each oxide it names.
struct ShawRow {
  const char* oxide;
  double s;
  double cations;
};
// Rows are matched to bulkSystem by label, so their order is free. SiO2 is absent because it
// enters through its own fraction; an oxide not named here gets slope 0 and counts as one cation.
constexpr ShawRow kShaw[] = {{"TiO2", 4.5, 1}, {"Al2O3", 6.7, 2}, {"Fe2O3", 3.4, 2},
                             {"FeO", 3.4, 1},  {"MgO", 3.4, 1},   {"CaO", 4.5, 1},
                             {"Na2O", 2.8, 1}, {"K2O", 2.8, 1},   {"H2O", 2.0, 1}};

// Oxide moles of the composition r (x_0 = 1 - sum r).
void oxidesOfComposition(const double* r, double* ox) {
  // The fixed buffer limits nlc to 64 components.
  double x[64];
  double sum = 0.0;
  for (int k = 0; k + 1 < nlc; ++k) {
    x[k + 1] = r[k];
    sum += r[k];
  }
  // Component 0 is the dependent one, so it takes what the others leave: r summing to 0.7 gives
  // x[0] = 0.3. The oxide amounts are therefore per mole of liquid components.
  x[0] = 1.0 - sum;
  for (int o = 0; o < kOxideCount; ++o) {
    double moles = 0.0;
    for (int j = 0; j < nlc; ++j) moles += x[j] * liquid[j].oxStoich[static_cast<std::size_t>(o)];
    ox[o] = moles;
  }
}

// sum_i d_i X_i with all iron as FeO, N the moles so counted.
double compositionTerm(const double* ox, const RedoxRows& rows, double n) {
  double sum = 0.0;
  for (int i = 0; i < kOxideCount; ++i) sum += bulkSystem[i].kcCoeff * ox[i];
  // The loop has already counted Fe2O3 with its own coefficient. This takes that share out and
  // puts two FeO in its place, so 0.1 mol of Fe2O3 contributes as 0.2 mol of FeO.
  sum += (2.0 * bulkSystem[rows.feo].kcCoeff - bulkSystem[rows.fe2o3].kcCoeff) * ox[rows.fe2o3];
  return sum / n;
}

}  // namespace

// Rows are found by redoxRole, not by label, and a later row with the same role replaces an
// earlier one. The redox functions index with both results unchecked, so the table must contain
// both roles.
RedoxRows locateRedoxRows() {
  RedoxRows rows;
  for (int i = 0; i < kOxideCount; ++i) {
    const int role = bulkSystem[i].redoxRole;
    if (role == 1) rows.feo = i;
    else if (role == 2) rows.fe2o3 = i;
  }
  return rows;
}

namespace {

// Gives Q, the part of ln(Fe2O3/FeO) that depends only on T and P, with its derivatives. Those
// with respect to T are taken of T*Q, because the oxygen potential contains R*T*Q and the 1 / t
// terms then drop out.
RedoxTerms formFerricFerrousTerms(double t, double p, bool continued) {
  RedoxTerms q;
  const double lnReduced = std::log(t / kT0);
  const double base = (1.0 - kT0 / t - lnReduced) * -3.364 + 11492.0 / t - 6.675;
  // Pressure terms of the form c(P) / T + e(P).
  double dc = 0.0, d2c = 0.0, e = 0.0, de = 0.0;
  // Written as a negation so that exactly 50000 bar, and a NaN, take this branch. Above the cap
  // T*Q is linear in P, so both second derivatives involving P stay zero. Q itself joins without a
  // step: at the cap -0.0701 * 50000 = -3505, 3.85e-7 * 50000^2 = 962.5, and the last term is
  // 3044.83 - 3044.83 = 0.
  if (continued && !(p < kCapPressure)) {
    dc = -kALog10 * 0.0608966;
    e = -1.54e-5 * kCapPressure;
    q.q = base - 3505.0000000000005 / t - 1.54e-5 * (t - kT0) * kCapPressure / t + 962.5 / t -
          kALog10 * (p * 608.966 / 10000.0 - 3044.83) / t;
  } else {
    dc = -0.0701 + 1.54e-5 * kT0 + 7.7e-7 * p;
    d2c = 7.7e-7;
    e = -1.54e-5 * p;
    de = -1.54e-5;
    q.q = base + (-7.01e-7 * 1e5) * p / t - 1.54e-5 * (t - kT0) * p / t + 3.85e-7 * p * p / t;
  }
  q.dqdp = dc / t + de;
  q.dTqdT = 3.364 * lnReduced - 6.675 + e;
  q.d2TqdT2 = 3.364 / t;
  q.d2TqdTdP = de;
  q.d2TqdP2 = d2c;
  return q;
}

}  // namespace

// Every conversion of the liquid asks for these at one T and P: the last
// ones are kept per thread, keyed on the arguments to the bit.
RedoxTerms ferricFerrousTerms(double t, double p, bool continued) {
  struct Kept {
    // NaN equals nothing, so the first call on a thread is certain to compute.
    double t = std::numeric_limits<double>::quiet_NaN(), p = std::numeric_limits<double>::quiet_NaN();
    bool continued = false;
    RedoxTerms q;
  };
  thread_local Kept kept;
  // The sign bits are compared because 0.0 == -0.0 would otherwise count as the same argument. A
  // NaN argument never matches and is recomputed each time.
  const bool same = kept.t == t && kept.p == p && std::signbit(kept.t) == std::signbit(t) &&
                    std::signbit(kept.p) == std::signbit(p) && kept.continued == continued;
  if (!same) {
    kept.q = formFerricFerrousTerms(t, p, continued);
    kept.t = t;
    kept.p = p;
    kept.continued = continued;
  }
  return kept.q;
}

void splitIron(double* ox, double logfO2, double t, double p, const RedoxRows& rows, bool continued) {
  const int f = rows.feo, f3 = rows.fe2o3;
  const double total = ox[f] + 2.0 * ox[f3];
  // All iron is moved to FeO before the sums, because the composition term is defined on that
  // basis. The array is changed in place, so this collected state is also what remains after the
  // early return below.
  ox[f] = total;
  ox[f3] = 0.0;
  double n = 0.0, composition = 0.0;
  for (int i = 0; i < kOxideCount; ++i) {
    n += ox[i];
    composition += bulkSystem[i].kcCoeff * ox[i];
  }
  // Without iron there is nothing to split, and without moles the division below has no meaning.
  if (total == 0.0 || n == 0.0) return;
  // This is the molar ratio K = Fe2O3/FeO. With K = 1 and 0.3 mol of total iron, the next steps
  // give 0.1 Fe2O3 and 0.1 FeO. A K that underflows to zero makes 1 / K infinite and so leaves no
  // Fe2O3.
  const double ratio = std::exp(ferricFerrousTerms(t, p, continued).q + kALog10 * logfO2 + composition / n);
  // FeO* K / (1 + 2 K), written so that an overflowing K gives the limit FeO*/2.
  ox[f3] = total / (2.0 + 1.0 / ratio);
  // Taking FeO as the remainder keeps the iron total, FeO + 2 Fe2O3, at its starting value up to
  // rounding.
  ox[f] = total - 2.0 * ox[f3];
}

bool ironLogfO2(const double* ox, double t, double p, const RedoxRows& rows, bool continued, double* logfO2) {
  const int f = rows.feo, f3 = rows.fe2o3;
  // Starting from Fe2O3 makes the loop count it twice, once here and once there, as two FeO. This
  // matches the basis in splitIron, so the two functions invert each other.
  double n = ox[f3];
  for (int i = 0; i < kOxideCount; ++i) n += ox[i];
  // The negated comparisons also reject NaN, which a plain test for <= 0 would let through to the
  // logarithm.
  if (!(ox[f] > 0.0) || !(ox[f3] > 0.0) || !(n > 0.0)) {
    *logfO2 = 0.0;
    // Zero is also a legitimate log10 fO2, so only the return value tells a caller that the ratio
    // was undefined.
    return false;
  }
  *logfO2 =
      (std::log(ox[f3] / ox[f]) - ferricFerrousTerms(t, p, continued).q - compositionTerm(ox, rows, n)) / kALog10;
  return true;
}

bool oxygenPotential(int mask, double t, double p, const double* m, const RedoxRows& rows, bool continued,
                     double* mu, double* dmudm, double* dmudt, double* dmudp, double** d2mudm2, double* d2mudmdt,
                     double* d2mudmdp, double* d2mudt2, double* d2mudtdp, double* d2mudp2) {
  const int f = rows.feo, f3 = rows.fe2o3;
  // Each oxide's sum over the components in their order, from +0: the
  // absent components and zero coefficients add +-0, which changes nothing.
  double ox[kOxideCount] = {};
  for (int j = 0; j < nlc; ++j) {
    // Components without moles are skipped here but still receive derivatives later, since those
    // depend on the stoichiometry and not on the component's own amount.
    if (m[j] == 0.0) continue;
    const double* stoich = liquid[j].oxStoich.data();
    for (int o = 0; o < kOxideCount; ++o)
      if (stoich[o] != 0.0) ox[o] += m[j] * stoich[o];
  }
  // All iron counted as FeO: weight 2 for Fe2O3 and the FeO coefficient for it.
  double n = 0.0, u = 0.0, c[kOxideCount], w[kOxideCount];
  for (int i = 0; i < kOxideCount; ++i) {
    // c and w carry the two-for-one rule for Fe2O3 into both sums and their derivatives, so no
    // separate correction as in compositionTerm is needed.
    c[i] = i == f3 ? 2.0 * bulkSystem[f].kcCoeff : bulkSystem[i].kcCoeff;
    w[i] = i == f3 ? 2.0 : 1.0;
    n += w[i] * ox[i];
    u += c[i] * ox[i];
  }
  // The logarithm needs both iron oxides positive. Every requested output is zeroed so that none
  // keeps stale values, and false marks those zeros as carrying no information.
  if (!(n > 0.0) || !(ox[f] > 0.0) || !(ox[f3] > 0.0)) {
    if (mask & 1) *mu = 0.0;
    for (int j = 0; j < nlc; ++j) {
      if (mask & 2) dmudm[j] = 0.0;
      if (mask & 16)
        for (int k = 0; k < nlc; ++k) d2mudm2[j][k] = 0.0;
      if (mask & 32) d2mudmdt[j] = 0.0;
      if (mask & 64) d2mudmdp[j] = 0.0;
    }
    if (mask & 4) *dmudt = 0.0;
    if (mask & 8) *dmudp = 0.0;
    if (mask & 128) *d2mudt2 = 0.0;
    if (mask & 256) *d2mudtdp = 0.0;
    if (mask & 512) *d2mudp2 = 0.0;
    return false;
  }
  const RedoxTerms q = ferricFerrousTerms(t, p, continued);
  // mu = R T F / a with F = ln(Fe2O3 / FeO) - Q - D, D = u / n.
  const double f0 = std::log(ox[f3] / ox[f]) - q.q - u / n;
  const double rt = kGasConstant * t;
  double fo[kOxideCount];  // dF / d(oxide moles)
  for (int i = 0; i < kOxideCount; ++i)
    fo[i] = (i == f3 ? 1.0 / ox[f3] : 0.0) - (i == f ? 1.0 / ox[f] : 0.0) - c[i] / n + u * w[i] / (n * n);
  // Oxide moles are linear in component moles, so the chain rule is just a sum weighted by
  // stoichiometry, with no second-order term to add for the Hessian either.
  auto inComponents = [&](const double* perOxide, double factor, double* out) {
    for (int j = 0; j < nlc; ++j) {
      double sum = 0.0;
      for (int i = 0; i < kOxideCount; ++i) sum += liquid[j].oxStoich[static_cast<std::size_t>(i)] * perOxide[i];
      out[j] = factor * sum;
    }
  };
  if (mask & 1) *mu = rt * f0 / kA;
  if (mask & 2) inComponents(fo, rt / kA, dmudm);
  // T multiplies the whole bracket, so the logarithm and D appear undivided while T*Q contributes
  // its own T derivative; using q.q here would lose part of the slope.
  if (mask & 4) *dmudt = kGasConstant / kA * (std::log(ox[f3] / ox[f]) - u / n - q.dTqdT);
  // Only Q depends on pressure, hence the single term.
  if (mask & 8) *dmudp = -rt / kA * q.dqdp;
  if (mask & 16) {
    double foo[kOxideCount][kOxideCount];
    for (int i = 0; i < kOxideCount; ++i)
      for (int l = 0; l < kOxideCount; ++l) {
        // This is minus the second derivative of u / n; the iron logarithms add only to the two
        // diagonal entries handled next.
        double term = (c[i] * w[l] + c[l] * w[i]) / (n * n) - 2.0 * u * w[i] * w[l] / (n * n * n);
        if (i == f && l == f) term += 1.0 / (ox[f] * ox[f]);
        if (i == f3 && l == f3) term -= 1.0 / (ox[f3] * ox[f3]);
        foo[i][l] = term;
      }
    // The oxides of each component: a zero stoichiometry adds nothing to a sum.
    static_assert(zarvoNlc <= kOxideCount && vuxoraNlc <= kOxideCount && zarvoFluidNlc <= kOxideCount &&
                  yrvaneNlc <= kOxideCount);
    // held[j] lists the oxides with non-zero stoichiometry in component j and count[j] their
    // number, so the double sum visits only pairs that contribute.
    int held[kOxideCount][kOxideCount], count[kOxideCount];
    for (int j = 0; j < nlc; ++j) {
      count[j] = 0;
      for (int i = 0; i < kOxideCount; ++i)
        if (liquid[j].oxStoich[static_cast<std::size_t>(i)] != 0.0) held[j][count[j]++] = i;
    }
    for (int j = 0; j < nlc; ++j)
      for (int k = 0; k < nlc; ++k) {
        double sum = 0.0;
        for (int a = 0; a < count[j]; ++a) {
          const int i = held[j][a];
          const double sj = liquid[j].oxStoich[static_cast<std::size_t>(i)];
          for (int b = 0; b < count[k]; ++b) {
            const int l = held[k][b];
            sum += sj * foo[i][l] * liquid[k].oxStoich[static_cast<std::size_t>(l)];
          }
        }
        d2mudm2[j][k] = rt / kA * sum;
      }
  }
  // The gradient of F does not depend on T, so differentiating R*T*F by T simply removes the
  // factor t.
  if (mask & 32) inComponents(fo, kGasConstant / kA, d2mudmdt);
  // Pressure and composition enter F in separate terms, so the mixed derivative is exactly zero.
  if (mask & 64)
    for (int j = 0; j < nlc; ++j) d2mudmdp[j] = 0.0;
  if (mask & 128) *d2mudt2 = -kGasConstant / kA * q.d2TqdT2;
  if (mask & 256) *d2mudtdp = -kGasConstant / kA * q.d2TqdTdP;
  if (mask & 512) *d2mudp2 = -kGasConstant / kA * q.d2TqdP2;
  return true;
}

bool tableChecksPass(int mask, const char* tag, int na, int nr, const char* const* names,
                     const char* const* expectedNames, const char* const* formulas,
                     const char* const* expectedFormulas) {
  // The count is fixed here and not taken from nlc, so the expected lists, and any list checked
  // against them, must hold 19 entries.
  constexpr int kComponents = 19;
  // Failures accumulate instead of returning at once, so one call reports every requested check
  // that fails.
  bool pass = true;
  if ((mask & 1) && na != kComponents) {
    std::printf("<<%s>> Wrong number of components!\n", tag);
    pass = false;
  }
  if ((mask & 2) && nr != kComponents - 1) {
    std::printf("<<%s>> Wrong number of indep variables!\n", tag);
    pass = false;
  }
  // Each entry of `given` against `expected`, with a line for every mismatch.
  auto same = [&](const char* const* given, const char* const* expected, const char* what, const char* relation) {
    bool all = true;
    for (int i = 0; i < kComponents; ++i) {
      // A missing list or entry is compared as the text "(null)", which avoids passing a null
      // pointer to strcmp and is reported like another mismatch.
      const char* name = given == nullptr || given[i] == nullptr ? "(null)" : given[i];
      if (std::strcmp(name, expected[i]) != 0) {
        std::printf("<<%s>> %s[%d] should %s %s not %s.\n", tag, what, i, relation, expected[i], name);
        all = false;
      }
    }
    return all;
  };
  if ((mask & 4) && !same(names, expectedNames, "Oxide", "be")) pass = false;
  if ((mask & 8) && !same(formulas, expectedFormulas, "Component", "have formula")) pass = false;
  return pass;
}

void molesToComposition(int outMask, const double* m, double* r, double* x, double** dm, double*** d2m) {
  const int na = nlc, nr = nlc - 1;
  double n = 0.0;
  for (int i = 0; i < na; ++i) n += m[i];
  // With a mole sum of zero all requested outputs become zero instead of dividing by it. In r this
  // looks the same as pure component 0, so a caller needing the difference must look at m.
  const bool empty = n == 0.0;
  if (outMask & 4)
    for (int k = 0; k < nr; ++k) r[k] = empty ? 0.0 : m[k + 1] / n;
  if (outMask & 8)
    for (int i = 0; i < na; ++i) x[i] = empty ? 0.0 : m[i] / n;
  if (outMask & 16)
    for (int k = 0; k < nr; ++k) {
      const double rk = empty ? 0.0 : m[k + 1] / n;
      // For m = {3, 1}, n = 4 and r[0] = 0.25: the derivative by m[0] is -0.25 / 4 = -0.0625 and
      // by m[1] is 0.75 / 4 = 0.1875.
      for (int j = 0; j < na; ++j) dm[k][j] = empty ? 0.0 : ((j == k + 1 ? 1.0 : 0.0) - rk) / n;
    }
  if (outMask & 32)
    for (int k = 0; k < nr; ++k) {
      // 2 m_(k+1) / n^3 less 1 / n^2 for each index that is k + 1.
      const double base = empty ? 0.0 : 2.0 * m[k + 1] / (n * n * n);
      const double once = empty ? 0.0 : base - 1.0 / (n * n);
      const double twice = empty ? 0.0 : base - 2.0 / (n * n);
      for (int i = 0; i < na; ++i) {
        double* row = d2m[k][i];
        // The whole row is filled first and column k + 1 is then overwritten, so the order
        // matters. For m = {3, 1}, base is 2 / 64 = 0.03125, once is -0.03125 and twice is
        // -0.09375.
        std::fill(row, row + na, i == k + 1 ? once : base);
        row[k + 1] = i == k + 1 ? twice : once;
      }
    }
}

char* weightPercentText(const double* r, const char* const* oxideNames) {
  constexpr std::size_t kSize = 236;  // 7-character lead, 19 entries of 12, terminator
  constexpr std::size_t kEntry = 12;
  // Allocated with malloc, so the caller owns the text and must release it with free; null means
  // the allocation failed.
  char* text = static_cast<char*>(std::malloc(kSize));
  if (text == nullptr) return nullptr;
  std::snprintf(text, kSize, "wt%% ox:");
  std::size_t used = std::strlen(text);
  double ox[kOxideCount], grams[kOxideCount];
  oxidesOfComposition(r, ox);
  double total = 0.0;
  for (int i = 0; i < kOxideCount; ++i) {
    grams[i] = bulkSystem[i].mw * ox[i];
    total += grams[i];
  }
  // A composition without mass yields only the lead text, which avoids dividing by zero.
  if (total != 0.0) {
    for (int i = 0; i < kOxideCount; ++i) {
      if (grams[i] == 0.0) continue;
      // snprintf cuts an entry at 12 characters, so a long name or value loses its tail instead of
      // overrunning the space reckoned in kSize.
      char entry[kEntry + 1];
      std::snprintf(entry, sizeof entry, " %s %.2f", oxideNames[i], 100.0 * grams[i] / total);
      const std::size_t len = std::strlen(entry);
      // The terminator is copied along and the next entry overwrites it, so the text is a complete
      // string after each step.
      std::memcpy(text + used, entry, len + 1);
      used += len;
    }
  }
  return text;
}

bool shawLog10Viscosity(const double* r, double t, double* log10Viscosity) {
  double o[kOxideCount];
  oxidesOfComposition(r, o);
  return shawLog10ViscosityOfOxides(o, t, log10Viscosity);
}

bool shawLog10ViscosityOfOxides(const double* oxideMoles, double t, double* log10Viscosity) {
  double s[kOxideCount] = {}, cations[kOxideCount] = {};
  for (const ShawRow& row : kShaw) {
    for (int i = 0; i < kOxideCount; ++i) {
      if (std::strcmp(bulkSystem[i].label, row.oxide) == 0) {
        s[i] = row.s;
        cations[i] = row.cations;
        break;
      }
    }
  }
  int si = -1;
  for (int i = 0; i < kOxideCount && si < 0; ++i)
    if (std::strcmp(bulkSystem[i].label, "SiO2") == 0) si = i;
  // SiO2 is indispensable to the formula; without its row the output is left unwritten.
  if (si < 0) return false;
  double o[kOxideCount];
  double total = 0.0;
  for (int i = 0; i < kOxideCount; ++i) {
    // A multiplier of zero marks an oxide absent from kShaw, which still counts once in the total.
    // One mole of Al2O3 counts as two.
    o[i] = cations[i] > 0.0 ? oxideMoles[i] * cations[i] : oxideMoles[i];
    total += o[i];
  }
  // With no oxides at all the fractions and slope become zero, leaving the constant -6.4 / ln 10,
  // about -2.78.
  if (total == 0.0) total = 1.0;
  const double xSi = o[si] / total;
  double sum = 0.0;
  for (int i = 0; i < kOxideCount; ++i) sum += s[i] * (o[i] / total) * xSi;
  // The test avoids dividing by zero for pure SiO2, whose sum is zero anyway. For equal SiO2 and
  // MgO, sum = 3.4 * 0.5 * 0.5 = 0.85 and slope = 1.7; at 2000 K the result is (1.7 * 3.5 - 6.4) /
  // ln 10, about -0.20.
  const double slope = xSi < 1.0 ? sum / (1.0 - xSi) : sum;
  *log10Viscosity = (slope * (1.0e4 / t - 1.5) - 6.4) / kLn10;
  return true;
}

}  // namespace orv
