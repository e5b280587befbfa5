// Liquid components, gases and fluid species with formulas of their own:
// liquid silica, water and CO2, the carbonate, hydroxyl and ferric species of
// the ordered liquids, O2 and S2 gas, and the pure fluids.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/constants.h"
#include "core/tables.h"
#include "thermo/fluid_phase.h"
#include "thermo/gibbs.h"
#include "thermo/gibbs_internal.h"
#include "thermo/pitzer_sterner.h"
#include "thermo/water_eos.h"

namespace orv::gibbs_detail {
namespace {

using jet::Jet;

// Computes G, H, S, Cp, V and their derivatives for species whose energies follow formulas of
// their own. Control enters at gibbsSpecialSpecies, where a liquid equation of state steers the
// name to the liquids and its absence to the gases and fluids. The evaluators either integrate a
// heat capacity by hand or build G as a jet in T and P, from which the other properties follow by
// differentiation. Combined species look up partners in the shared liquid table and evaluate them
// through gibbs(), so that table must be set up first. The global calculationMode picks the water
// formulation. Success is reported as 1.
bool is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }

// Properties of a Gibbs energy jet with H = G + TS.
ThermoData fromJet(const Jet& g, double t) { return jet::toThermoData(g, t); }

// ---- liquid silica ---------------------------------------------------------

int liquidSilica(const LiquidEosRef& e, double t, double p, ThermoData* result) {
  ThermoData one;
  // H and S join at 1480 K but Cp does not: the lower expression gives about 73.40 there and the
  // upper branch starts at 81.373. Changing a coefficient below means recomputing both constants
  // above, or H and S will jump.
  if (t < 1480.0) {
    const double st = std::sqrt(t), sr = std::sqrt(kTr);
    one.cp = 127.2 - 0.010777 * t + 431270.0 / (t * t) - 1463.8 / st;
    // Each term is the integral of the matching Cp term from kTr, so -1463.8/sqrt(T) becomes
    // -2927.6 (sqrt(T) - sqrt(kTr)). Cp, H, S and dCp/dT must be edited together.
    one.h = -901554.0 + 127.2 * (t - kTr) - 0.010777 / 2.0 * (t * t - kTr * kTr) -
            431270.0 * (1.0 / t - 1.0 / kTr) - 2927.6 * (st - sr);
    one.s = 48.475 + 127.2 * std::log(t / kTr) - 0.010777 * (t - kTr) -
            215635.0 * (1.0 / (t * t) - 1.0 / (kTr * kTr)) + 2927.6 * (1.0 / st - 1.0 / sr);
    one.dcpdt = -0.010777 - 862540.0 / (t * t * t) + 731.9 / (t * st);
  } else {
    // The constants are the low-temperature H and S at 1480 K.
    one.cp = 81.373;
    one.dcpdt = 0.0;
    one.h = -823467.6514570405 + 81.373 * (t - 1480.0);
    one.s = 148.41614002379845 + 81.373 * std::log(t / 1480.0);
  }
  // G has to be set before the call below, because the 1-bar state is handed over complete and the
  // volume polynomial is left to supply the pressure part.
  one.g = one.h - t * one.s;
  return liquidVolumePolynomial(e, one, t, p, result);
}

// ---- liquid water ----------------------------------------------------------

// Water at 1 bar from the Helmholtz formulation, as a T-jet of G.
bool waterOneBar(double t, Jet* g) {
  double gw, hw, sw, cpw, dcpw, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;
  // The return value must be tested: whaar writes numbers to its outputs even when it rejects the
  // density. On failure *g stays untouched.
  if (!whaar(&gw, &hw, &sw, &cpw, &dcpw, &v, 1.0, t, &dvdt, &dvdp, &d2vdt2, &d2vdtdp, &d2vdp2))
    return false;
  *g = jet::fromOneBar(gw, sw, cpw, dcpw, t);
  return true;
}

// The fit's B(T).
Jet waterB(const Jet& tj) {
  return 77.8899 / jet::sqrt(tj) + 6.8593e-08 * tj * tj - 0.00096863 * tj +
         2.9147 * jet::log(tj) - 28954.8 / tj - 2263.27 / (tj * tj) - 15.8997;
}

// G is the 1-bar water value plus RT (a(T, P) - B(T)). Volume is never written out; it comes from
// the P derivative of the jet, so any edit to a P term changes V and its derivatives as well.
int liquidWaterFit1(const EndMemberRef& r, double t, double p, ThermoData* result) {
  Jet gw;
  if (!waterOneBar(t, &gw))
    return failGibbs(result, "gibbs: no water density at T = %g K and 1 bar for liquid H2O.\n", t);
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet inv = 1.0 / tj;
  const Jet p2 = pj * pj, p3 = p2 * pj;
  // After the product with RT, the species' own h and s reduce to h - T s, a plain shift of G. The
  // pressure terms are in P, not P - 1, so they do not vanish at 1 bar.
  const Jet a = (0.11 * inv + 4.432e-05 + 1.405e-07 * tj - 2.394e-11 * tj * tj) * pj +
                (7.337e-08 * inv - 1.17e-08 - 9.502e-13 * tj) * p2 +
                (1.876e-10 * inv + 4.586e-13) * p3 - 1.191e-14 * (p3 * pj) * inv +
                (r.h / kGasConstant - 33676.0) * inv + (18.3527 - r.s / kGasConstant);
  *result = fromJet(gw + kGasConstant * tj * (a - waterB(tj)), t);
  return 1;
}

// Same 1-bar water and B(T) as the first fit, with other constants and a simpler volume.
int liquidWaterFit2(const EndMemberRef& r, double t, double p, ThermoData* result) {
  Jet gw;
  if (!waterOneBar(t, &gw))
    return failGibbs(result, "gibbs: no water density at T = %g K and 1 bar for liquid H2O.\n", t);
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  // Measuring from 1 bar makes the volume terms vanish there. Differentiating them gives V = 2.775
  // + 0.001086 (T - 1673.15) - 3.82e-05 (P - 1), so at 1673.15 K and 10001 bar V = 2.775 - 0.382 =
  // 2.393.
  const Jet dp = pj - 1.0;
  const Jet g = gw +
                kGasConstant * tj *
                    ((18.3527 - r.s / kGasConstant - 0.28671647603740547) +
                     (r.h / kGasConstant - 33676.0 + 334.8069171442936) / tj - waterB(tj)) +
                2.775 * dp + 0.001086 * (tj - 1673.15) * dp - 1.91e-05 * dp * dp;
  *result = fromJet(g, t);
  return 1;
}

// Takes fluid water at a fixed 9550 bar, whatever P is asked for, as the reference state, shifts
// it by the species' h and s, and leaves the dependence on P to the Birch-Murnaghan volume.
int liquidWaterVuxora(const char* name, const EndMemberRef& r, const LiquidEosRef& e, double t,
                      double p, ThermoData* result) {
  // Composition of the fluid: all of the first component, water, and none of the second.
  const double x[2] = {1.0, 0.0};
  double gf, hf, sf, cpf, dcpf, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;
  if (!fluidPhase(x, &gf, &hf, t, 9550.0, &sf, &cpf, &dcpf, &v, &dvdt, &dvdp, &d2vdt2, &d2vdtdp,
                  &d2vdp2))
    return failGibbs(result, "gibbs: no fluid water at T = %g K and 9550 bar for liquid H2O.\n", t);
  ThermoData one;
  one.h = hf + r.h;
  one.s = sf + r.s;
  one.cp = cpf;
  one.dcpdt = dcpf;
  // G is rebuilt from the shifted H and S; gf belongs to the unshifted fluid and would break G = H
  // - TS. Constant shifts leave Cp and its slope as they were.
  one.g = one.h - t * one.s;
  return liquidVolumeBirchMurnaghan(name, e, one, t, p, result);
}

// ---- liquid CO2 ------------------------------------------------------------

int liquidCO2(double t, double p, ThermoData* result) {
  double gc, hc, sc, cpc, dcpc, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;
  if (!propertiesOfPureCO2(&gc, &hc, &sc, &cpc, &dcpc, &v, t, 1.0, &dvdt, &dvdp, &d2vdt2,
                           &d2vdtdp, &d2vdp2))
    return failGibbs(result, "gibbs: no CO2 fluid at T = %g K and 1 bar for liquid CO2.\n", t);
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet dp = pj - 1.0;
  // The constants lower H by 630.93 and, since S = -dG/dT, lower S by 109.39. The division by 2
  // makes the last coefficient the slope of V itself: at 1673 K and 10001 bar V = 4.0158 - 0.4267
  // = 3.589.
  const Jet g = jet::fromOneBar(gc, sc, cpc, dcpc, t) - 630.93193811701 + 109.3933141405 * tj +
                4.0157994267547 * dp + 0.001213189 * (tj - 1673.0) * dp -
                4.267387e-05 * dp * dp / 2.0;
  *result = fromJet(g, t);
  return 1;
}

// ---- combined species ------------------------------------------------------

// Index of the first of the first `count` rows of the current liquid table
// labelled `label`, or -1.
int findPartner(const char* label, int count) {
  if (liquid == nullptr) return -1;
  // Rows without a label are skipped, since strcmp cannot take a null pointer. If a label occurs
  // twice, the lower index wins.
  for (int i = 0; i < count; ++i)
    if (liquid[i].label != nullptr && is(liquid[i].label, label)) return i;
  return -1;
}

// The index is not checked, so callers must rule out -1 first. The row's own fusion cache is
// passed by address, which lets the callee fill it for later calls.
bool evaluatePartner(int k, double t, double p, ThermoData* out) {
  LiquidComponent& row = liquid[k];
  return gibbs(row.label, &row.reference, &row.liquidEos, &row.fusionCache, out, t, p) == 1;
}

// A missing partner: the message goes to standard output as the ordered
// liquids have always printed it; the request fails instead of ending the
// process, which used to exit with the status of success.
int missingPartner(ThermoData* result, const char* message) {
  *result = ThermoData{};
  std::fputs(message, stdout);
  std::fflush(stdout);
  return 0;
}

// Builds CaCO3 as CaSiO3 + CO2 - SiO2, all three at the requested T and P, then adds a constant
// reaction enthalpy and volume.
int carbonate(double t, double p, ThermoData* result) {
  const int nSiO2 = findPartner("SiO2", nlc);
  const int nCaSiO3 = findPartner("CaSiO3", nlc);
  const int nCO2 = findPartner("CO2", nlc);
  if (nSiO2 < 0 || nCaSiO3 < 0 || nCO2 < 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "FATAL ERROR in Gibbs. Request for CaCO3 properties when nSiO2 = %d, nCaSiO3 = "
                  "%d and nCO2 = %d.\n",
                  nSiO2, nCaSiO3, nCO2);
    return missingPartner(result, text);
  }
  ThermoData caSiO3, co2, siO2;
  if (!evaluatePartner(nCaSiO3, t, p, &caSiO3) || !evaluatePartner(nCO2, t, p, &co2) ||
      !evaluatePartner(nSiO2, t, p, &siO2))
    return failGibbs(result, "gibbs: a partner of CaCO3 has no properties at T = %g K, P = %g bar.\n",
                     t, p);
  ThermoData r;
  addScaled(&r, caSiO3, 1.0);
  addScaled(&r, co2, 1.0);
  addScaled(&r, siO2, -1.0);
  // G and H receive the same amount and S none, which keeps G = H - TS. At 10001 bar the shift is
  // -17574.50 - 19034.06 = -36608.56. As dV is constant, the volume derivatives need no
  // correction.
  constexpr double dV = -1.9034060173857, dH = -17574.497522747;
  r.g += dH + dV * (p - 1.0);
  r.h += dH + dV * (p - 1.0);
  r.v += dV;
  *result = r;
  return 1;
}

// One partner of a combination: its index in the liquid table and its signed coefficient, negative
// for what is removed.
struct Term {
  int row;
  double nu;
};

// Σ ν_k (partner k at T and 1 bar) plus the species' own h and s; no volume.
int combination(const char* name, const EndMemberRef& own, const Term* terms, int n, double t,
                ThermoData* result) {
  ThermoData r;
  for (int i = 0; i < n; ++i) {
    ThermoData k;
    if (!evaluatePartner(terms[i].row, t, 1.0, &k))
      return failGibbs(result, "gibbs: a partner of %s has no properties at T = %g K.\n", name, t);
    addScaled(&r, k, terms[i].nu);
  }
  // The three updates belong together: adding h to H and s to S requires h - T s in G.
  r.g += own.h - t * own.s;
  r.h += own.h;
  r.s += own.s;
  // The partners bring their 1-bar volumes along; clearing them leaves a species whose properties
  // do not depend on pressure.
  r.v = r.dvdt = r.dvdp = r.d2vdt2 = r.d2vdp2 = r.d2vdtdp = 0.0;
  *result = r;
  return 1;
}

// One sixth of Al2O3 carries 1/3 Al and 1/2 O; with 1/2 H2O that makes Al0.33OH.
constexpr double kSixth = 1.0 / 6.0;

// Finds the recipe by name and hands its terms to combination(). Coefficients are chosen so that
// the elements balance to the species' formula.
int hydroxylOrFerric(const char* name, const EndMemberRef& own, double t, ThermoData* result) {
  const int nSiO2 = findPartner("SiO2", nlc);
  const int nH2O = findPartner("H2O", nlc);
  const int nAl2O3 = findPartner("Al2O3", nlc);
  char text[240];
  // A combination whose partners are all present, else the species' message.
  auto run = [&](std::initializer_list<Term> terms, bool present, auto&& message) {
    // Term lists are built even when an index is -1, so this test must come before combination(),
    // which would use the index to address the table.
    if (!present) {
      // The message is formatted only here, and it must run first because text holds nothing until
      // then.
      message();
      return missingPartner(result, text);
    }
    return combination(name, own, terms.begin(), static_cast<int>(terms.size()), t, result);
  };
  if (is(name, "Si0.25OH"))
    return run({{nSiO2, 0.25}, {nH2O, 0.5}}, nSiO2 >= 0 && nH2O >= 0, [&] {
      std::snprintf(text, sizeof text,
                    "FATAL ERROR in Gibbs. Request for Si0.25OH properties when nSiO2 = %d and "
                    "nH2O = %d.\n",
                    nSiO2, nH2O);
    });
  if (is(name, "Al0.33OH"))
    return run({{nAl2O3, kSixth}, {nH2O, 0.5}}, nAl2O3 >= 0 && nH2O >= 0, [&] {
      std::snprintf(text, sizeof text,
                    "FATAL ERROR in Gibbs. Request for Al0.33OH properties when nAl2O3 = %d and "
                    "nH2O = %d.\n",
                    nAl2O3, nH2O);
    });
  // Silicate + 1/2 H2O - ν SiO2 species with the same message shape.
  struct Silicate {
    const char* name;
    const char* partner;
    // Used twice, for the silicate and for the SiO2 taken away. Each listed partner has one Si, so
    // the silicon cancels: 1/4 Mg2SiO4 + 1/2 H2O - 1/4 SiO2 = Mg0.5OH. A partner with another Si
    // count would not fit this table.
    double nu;
  };
  static constexpr Silicate silicates[] = {{"Fe0.33OH", "Fe2SiO5", kSixth},
                                           {"Fe0.5OH", "Fe2SiO4", 0.25},
                                           {"Mg0.5OH", "Mg2SiO4", 0.25},
                                           {"Ca0.5OH", "Ca2SiO4", 0.25},
                                           {"KOH", "K2SiO3", 0.5}};
  for (const Silicate& s : silicates) {
    if (!is(name, s.name)) continue;
    const int nX = findPartner(s.partner, nlc);
    return run({{nX, s.nu}, {nH2O, 0.5}, {nSiO2, -s.nu}}, nSiO2 >= 0 && nX >= 0 && nH2O >= 0,
               [&] {
                 std::snprintf(text, sizeof text,
                               "FATAL ERROR in Gibbs. Request for %s properties when nSiO2 = %d, "
                               "n%s = %d and nH2O = %d.\n",
                               s.name, nSiO2, s.partner, nX, nH2O);
               });
  }
  if (is(name, "NaOH")) {
    const int nNa2SiO3 = findPartner("Na2SiO3", nlc);
    const int nNa4SiO4 = findPartner("Na4SiO4", nlc);
    const bool present = nSiO2 >= 0 && nH2O >= 0 && (nNa2SiO3 >= 0 || nNa4SiO4 >= 0);
    auto message = [&] {
      std::snprintf(text, sizeof text,
                    "FATAL ERROR in Gibbs. Request for NaOH properties when nSiO2 = %d, nNa2SiO3 "
                    "= %d, nNa4SiO4 = %d and nH2O = %d.\n",
                    nSiO2, nNa2SiO3, nNa4SiO4, nH2O);
    };
    // Na2SiO3 is preferred when both sodium silicates exist. Na4SiO4 holds twice the Na, hence
    // 0.25 in place of 0.5. With neither present, the second call prints the message.
    if (nNa2SiO3 >= 0) return run({{nNa2SiO3, 0.5}, {nH2O, 0.5}, {nSiO2, -0.5}}, present, message);
    return run({{nNa4SiO4, 0.25}, {nH2O, 0.5}, {nSiO2, -0.25}}, present, message);
  }
  if (is(name, "Fe2AlO4.5")) {
    const int nFe2SiO5 = findPartner("Fe2SiO5", nlc);
    return run({{nFe2SiO5, 1.0}, {nAl2O3, 0.5}, {nSiO2, -1.0}},
               nSiO2 >= 0 && nAl2O3 >= 0 && nFe2SiO5 >= 0, [&] {
                 std::snprintf(text, sizeof text,
                               "FATAL ERROR in Gibbs. Request for Fe2AlO4.5 properties when nSiO2 "
                               "= %d, nAl2O3 = %d, and nFe2SiO5 = %d.\n",
                               nSiO2, nAl2O3, nFe2SiO5);
               });
  }
  if (is(name, "Fe2AlO4.1")) {
    // This lookup runs over nls rows, whereas the other partners are sought among the first nlc.
    // The balance for oxygen is 4.6 + 1.5 - 2 = 4.1.
    const int nFe2SiO46 = findPartner("Fe2SiO4.6", nls);
    return run({{nFe2SiO46, 1.0}, {nAl2O3, 0.5}, {nSiO2, -1.0}},
               nSiO2 >= 0 && nAl2O3 >= 0 && nFe2SiO46 >= 0, [&] {
                 std::snprintf(text, sizeof text,
                               "FATAL ERROR in Gibbs. Request for Fe2AlO4.1 properties when nSiO2 "
                               "= %d, nAl2O3 = %d, and nFe2SiO4_6 = %d.\n",
                               nSiO2, nAl2O3, nFe2SiO46);
               });
  }
  return failGibbs(result, "gibbs: %s has no partner combination.\n", name);
}

// ---- gases -----------------------------------------------------------------

// The 1-bar O2 gas: H, S, Cp, dCp/dT.
struct OxygenTerms {
  double h, s, cp, dcpdt;
};
OxygenTerms oxygenGas(double t) {
  const double st = std::sqrt(t), sr = std::sqrt(kTr);
  OxygenTerms o;
  o.cp = 23.10248 + 804.8876 / st + 1762835.0 / (t * t) - 18172.9196 / t + 0.002676 * t;
  // H is zero at kTr and S is 205.15 there. The factors follow from integrating Cp:
  // 804.8876/sqrt(T) gives 1609.7752 sqrt(T) in H and -1609.7752/sqrt(T) in S.
  o.h = 23.10248 * (t - kTr) + 1609.7752 * (st - sr) - 1762835.0 * (1.0 / t - 1.0 / kTr) -
        18172.9196 * std::log(t / kTr) + 0.001338 * (t * t - kTr * kTr);
  o.s = 205.15 + 23.10248 * std::log(t / kTr) - 1609.7752 * (1.0 / st - 1.0 / sr) -
        881417.5 * (1.0 / (t * t) - 1.0 / (kTr * kTr)) + 18172.9196 * (1.0 / t - 1.0 / kTr) +
        0.002676 * (t - kTr);
  o.dcpdt = -402.4438 / (t * st) - 3525670.0 / (t * t * t) + 18172.9196 / (t * t) + 0.002676;
  return o;
}

// Adds 0.3 O2 to a melted Fe2SiO4 reference, which supplies the extra 0.6 O. The melt's state at
// 1490 K is worked out once and kept in the caller's cache, which must not be null.
int ferricSilicate(ThermoData* cache, double t, ThermoData* result) {
  // G of exactly zero marks the cache as empty. It is filled only after the solid has been
  // evaluated, so a failed attempt is repeated on the next call.
  if (cache->g == 0.0) {
    // Built-in solid: h, s and the Berman heat capacity, no transition, no volume.
    EndMemberRef solid;
    solid.h = -1479360.0;
    solid.s = 150.93;
    solid.k0 = 248.93;
    solid.k1 = -1923.9;
    solid.k2 = 0.0;
    solid.k3 = -139100000.0;
    ThermoData c;
    if (gibbs("dummy", &solid, nullptr, nullptr, &c, 1490.0, 1.0) != 1)
      return failGibbs(result, "gibbs: no solid reference for Fe2SiO4.6.\n");
    // H and S of melting at 1490 K. Because 1490 * 59.9 = 89251, G does not change and c.g needs
    // no update. The temperature here must agree with the 1490 in the formulas below.
    c.h += 89251.0;
    c.s += 59.9;
    *cache = c;
  }
  const OxygenTerms o = oxygenGas(t);
  ThermoData r;
  r.h = cache->h + 240.2 * (t - 1490.0) + 0.3 * o.h + 1.2 * (31.86 * (t - 1673.15) - 106000.0);
  r.s = cache->s + 240.2 * std::log(t / 1490.0) + 15.236632064042572 + 0.3 * o.s +
        1.2 * (31.86 * std::log(t / 1673.15) - 55.1);
  // 38.232 is 1.2 * 31.86, the heat capacity of the last term of H. The two constant heat
  // capacities have no slope, so dCp/dT comes from oxygen alone.
  r.cp = 240.2 + 0.3 * o.cp + 38.232;
  r.dcpdt = 0.3 * o.dcpdt;
  r.g = r.h - t * r.s;
  *result = r;
  return 1;
}

int oxygen2(double t, ThermoData* result) {
  // The standard state of the oxygen fugacity: the gas at 1 bar whatever P is.
  const OxygenTerms o = oxygenGas(t);
  ThermoData r;
  r.h = o.h;
  r.s = o.s;
  r.cp = o.cp;
  r.dcpdt = o.dcpdt;
  r.g = o.h - t * o.s;
  // Ideal-gas V = RT/P and its derivatives with P set to 1, consistent with a G that has no RT ln
  // P term.
  r.v = kGasConstant * t;
  r.dvdt = kGasConstant;
  r.dvdp = -kGasConstant * t;
  r.d2vdt2 = 0.0;
  r.d2vdp2 = 2.0 * kGasConstant * t;
  r.d2vdtdp = -kGasConstant;
  *result = r;
  return 1;
}

// Unlike oxygen2, this gas follows the actual pressure: -R ln P in S puts RT ln P into G, while H
// and Cp stay free of P.
int sulfur2(double t, double p, ThermoData* result) {
  // Written as a negation so that NaN is turned away too; ln P and the divisions by P need a
  // positive value.
  if (!(p > 0.0))
    return failGibbs(result, "gibbs: s2 gas has no properties at P = %g bar.\n", p);
  const double st = std::sqrt(t), sr = std::sqrt(kTr);
  ThermoData r;
  r.cp = 32.2768105 + 0.00435324992 * t - 340018.077 / (t * t) - 4.64141632e-07 * t * t +
         47.1832248 / st;
  r.h = 128600.0 + 32.2768105 * (t - kTr) + 0.00435324992 / 2.0 * (t * t - kTr * kTr) +
        340018.077 * (1.0 / t - 1.0 / kTr) - 4.64141632e-07 / 3.0 * (t * t * t - kTr * kTr * kTr) +
        94.3664496 * (st - sr);
  r.s = 228.165 + 32.2768105 * std::log(t / kTr) + 0.00435324992 * (t - kTr) +
        170009.0385 * (1.0 / (t * t) - 1.0 / (kTr * kTr)) -
        4.64141632e-07 / 2.0 * (t * t - kTr * kTr) - 94.3664496 * (1.0 / st - 1.0 / sr) -
        kGasConstant * std::log(p);
  r.dcpdt = 0.00435324992 + 680036.154 / (t * t * t) - 9.28283264e-07 * t -
            23.5916124 / (t * st);
  r.g = r.h - t * r.s;
  r.v = kGasConstant * t / p;
  r.dvdt = kGasConstant / p;
  r.dvdp = -kGasConstant * t / (p * p);
  r.d2vdt2 = 0.0;
  r.d2vdp2 = 2.0 * kGasConstant * t / (p * p * p);
  r.d2vdtdp = -kGasConstant / (p * p);
  *result = r;
  return 1;
}

// ---- fluids ----------------------------------------------------------------

int pureWaterFluid(double t, double p, ThermoData* result) {
  ThermoData r;
  if (calculationMode == CALC_MODE_VUXORA) {
    const double x[2] = {1.0, 0.0};
    double g = 0.0;
    if (!fluidPhase(x, &g, &r.h, t, p, &r.s, &r.cp, &r.dcpdt, &r.v, &r.dvdt, &r.dvdp, &r.d2vdt2,
                    &r.d2vdtdp, &r.d2vdp2))
      return failGibbs(result, "gibbs: no fluid water at T = %g K, P = %g bar.\n", t, p);
    // Recomputed from H and S; the g returned by the call is dropped. This branch returns before
    // the division by 10 below, so its volumes pass through as delivered.
    r.g = r.h - t * r.s;
    *result = r;
    return 1;
  }
  // whaar is used up to 10000 bar and wdh78 adds the change from there. At 15000 bar the energies
  // are the whaar values at 10000 plus the step from 10000 to 15000. The limit must equal kPref in
  // wdh78.
  const double pw = (p > 10000.0) ? 10000.0 : p;
  // whaar and wdh78 take P before T, while fluidPhase and the pure-fluid functions take T first.
  // Both are doubles, so a swap would compile.
  if (!whaar(&r.g, &r.h, &r.s, &r.cp, &r.dcpdt, &r.v, pw, t, &r.dvdt, &r.dvdp, &r.d2vdt2,
             &r.d2vdtdp, &r.d2vdp2))
    return failGibbs(result, "gibbs: no stable water density at T = %g K, P = %g bar.\n", t, pw);
  if (p > 10000.0) {
    double dg, dh, ds, dcp, ddcp;
    // Energies come back as differences and are added below, but V and its derivatives are full
    // values at P that overwrite those from whaar.
    wdh78(&dg, &dh, &ds, &dcp, &ddcp, &r.v, p, t, &r.dvdt, &r.dvdp, &r.d2vdt2, &r.d2vdtdp,
          &r.d2vdp2);
    r.g += dg;
    r.h += dh;
    r.s += ds;
    r.cp += dcp;
    r.dcpdt += ddcp;
  }
  // cm3 to J/bar.
  r.v /= 10.0;
  r.dvdt /= 10.0;
  r.dvdp /= 10.0;
  r.d2vdt2 /= 10.0;
  r.d2vdtdp /= 10.0;
  r.d2vdp2 /= 10.0;
  *result = r;
  return 1;
}

// One body serves both fluids because the two property functions share a signature; T precedes P
// in the call.
int duanEndMember(bool water, double t, double p, ThermoData* result) {
  ThermoData r;
  auto fn = water ? propertiesOfPureH2O : propertiesOfPureCO2;
  if (!fn(&r.g, &r.h, &r.s, &r.cp, &r.dcpdt, &r.v, t, p, &r.dvdt, &r.dvdp, &r.d2vdt2,
          &r.d2vdtdp, &r.d2vdp2))
    return failGibbs(result, "gibbs: no %s fluid at T = %g K, P = %g bar.\n",
                     water ? "H2O" : "CO2", t, p);
  *result = r;
  return 1;
}

}  // namespace

// Names are matched exactly, case included. Liquids other than SiO2, CO2, CaCO3 and Fe2SiO4.6 also
// need a non-null reference, as it is dereferenced on their paths.
int gibbsSpecialSpecies(const char* name, const EndMemberRef* reference,
                        const LiquidEosRef* liquidEos, ThermoData* fusionCache,
                        ThermoData* result, double t, double p) {
  const int mode = calculationMode;
  if (liquidEos != nullptr) {
    if (is(name, "SiO2")) return liquidSilica(*liquidEos, t, p, result);
    if (is(name, "H2O")) {
      if (mode == CALC_MODE_VUXORA)
        return liquidWaterVuxora(name, *reference, *liquidEos, t, p, result);
      if (mode == CALC_MODE_ZARVO || mode == CALC_MODE_ZARVO_CO2)
        return liquidWaterFit1(*reference, t, p, result);
      return liquidWaterFit2(*reference, t, p, result);
    }
    if (is(name, "CO2")) return liquidCO2(t, p, result);
    if (is(name, "CaCO3")) return carbonate(t, p, result);
    if (is(name, "Fe2SiO4.6")) return ferricSilicate(fusionCache, t, result);
    // Every liquid name not matched above ends here, so an unknown one is reported by
    // hydroxylOrFerric rather than by the last line of this function.
    return hydroxylOrFerric(name, *reference, t, result);
  }
  if (is(name, "o2")) return oxygen2(t, result);
  if (is(name, "s2")) return sulfur2(t, p, result);
  if (is(name, "fluid")) return pureWaterFluid(t, p, result);
  if (is(name, "h2oduan")) return duanEndMember(true, t, p, result);
  if (is(name, "co2duan")) return duanEndMember(false, t, p, result);
  return failGibbs(result, "gibbs: %s is no special species.\n", name);
}

}  // namespace orv::gibbs_detail
