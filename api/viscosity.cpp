// Viscosity by model name.
#include "api/viscosity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "api/call_frame.h"
#include "api/orventalis.h"
#include "core/constants.h"
#include "core/tables.h"
#include "liquid/liquid_common.h"

namespace orv::api {

namespace {

// Moles of the oxide of that label, 0 when the table has none.
double molesOf(const double* grams, const char* label) {
  // The label must match exactly, including case. grams follows the order of bulkSystem, so index
  // i selects both the amount and the molar mass.
  for (int i = 0; i < nc; ++i)
    if (std::strcmp(bulkSystem[i].label, label) == 0) return grams[i] / bulkSystem[i].mw;
  return 0.0;
}

// Giordano, Russell and Dingwell (2008), Earth Planet. Sci. Lett. 271, 123-134:
// log10 eta = A + B / (T - C), with B and C sums over mole percents of oxides.
constexpr double kGrdA = -4.55;
// The coefficients pair by index with the terms in viscosityFromGRD: entries 0 to 6 weight sums,
// entries 7 to 9 weight products of sums.
constexpr double kGrdB[] = {159.6, -173.3, 72.1, 75.7, -39.0, -84.1, 141.5, -2.43, -0.91, 17.6};
// Entry 5 weights the logarithm of water and entry 6 a product of sums; the others weight plain
// sums.
constexpr double kGrdC[] = {2.75, 15.7, 8.3, 10.2, -12.3, -99.5, 0.3};

}  // namespace

double viscosityFromShaw(const double* oxideGrams, double t) {
  double moles[kOxideCount], value = 0.0;
  for (int i = 0; i < nc; ++i) moles[i] = oxideGrams[i] / bulkSystem[i].mw;
  // When the model returns false the result is 0.0, whatever it may have left in value.
  return shawLog10ViscosityOfOxides(moles, t, &value) ? value : 0.0;
}

double viscosityFromGRD(const double* g, double t) {
  double si = molesOf(g, "SiO2"), ti = molesOf(g, "TiO2"), al = molesOf(g, "Al2O3");
  // One mole of Fe2O3 holds two of iron, so it counts as two moles of FeO: 0.1 FeO and 0.05 Fe2O3
  // give fe = 0.2.
  double fe = molesOf(g, "FeO") + 2.0 * molesOf(g, "Fe2O3"), mn = molesOf(g, "MnO"), mg = molesOf(g, "MgO");
  double ca = molesOf(g, "CaO"), na = molesOf(g, "Na2O"), k = molesOf(g, "K2O"), p = molesOf(g, "P2O5");
  double h = molesOf(g, "H2O");
  const double total = si + ti + al + fe + mn + mg + ca + na + k + p + h;
  // Scales the moles to percents: with a total of 2 the divisor is 0.02, and 1.2 moles of SiO2
  // become 60. An empty composition divides by 1 instead of 0.
  const double divisor = total != 0.0 ? total / 100.0 : 1.0;
  for (double* x : {&si, &ti, &al, &fe, &mn, &mg, &ca, &na, &k, &p, &h}) *x /= divisor;

  // Water enters three ways here: with sodium, linearly plus its logarithm, and in the product
  // with the alkalis. The logarithm takes 1 + h, so a dry melt adds 0.
  const double b = kGrdB[0] * (si + ti) + kGrdB[1] * al + kGrdB[2] * (fe + mn + p) + kGrdB[3] * mg +
                   kGrdB[4] * ca + kGrdB[5] * (na + h) + kGrdB[6] * (h + std::log(1.0 + h)) +
                   kGrdB[7] * (si + ti) * (fe + mn + mg) + kGrdB[8] * (si + ti + al + p) * (na + k + h) +
                   kGrdB[9] * al * (na + k);
  const double c = kGrdC[0] * si + kGrdC[1] * (ti + al) + kGrdC[2] * (fe + mn + mg) + kGrdC[3] * ca +
                   kGrdC[4] * (na + k) + kGrdC[5] * std::log(1.0 + h) +
                   kGrdC[6] * (al + fe + mn + mg + ca - p) * (na + k + h);
  // The form holds for t above c; as t falls towards c the quotient grows without bound.
  const double log10Viscosity = kGrdA + b / (t - c);
  // A log10 of 2 comes back as 100 Pa s.
  return std::exp(kLn10 * log10Viscosity);
}

}  // namespace orv::api

using namespace orv::api;

extern "C" void getZarvoViscosity(int* failure, const char* modelName, double* temperature,
                                  double* bulkComposition, double* viscosity) {
  guardedCall("getZarvoViscosity", failure, [&] {
    requireAll({{modelName, "modelName"},
                {temperature, "temperature"},
                {bulkComposition, "bulkComposition"},
                {viscosity, "viscosity"}});
    // Only the exact name selects the model: not a prefix, not another case.
    const bool grd = std::strncmp(modelName, "GRD", std::max<std::size_t>(3, std::strlen(modelName))) == 0;
    // The scale of the result depends on the model: GRD gives the viscosity itself, Shaw its
    // log10. Any name other than GRD selects Shaw.
    const double value = grd ? viscosityFromGRD(bulkComposition, *temperature)
                             : viscosityFromShaw(bulkComposition, *temperature);
    // The value stays in a local until both checks have run; the caller's variable is written
    // last.
    checkpoint();
    requireFinite(&value, 1, "the viscosity");
    *viscosity = value;
    return true;
  });
}
