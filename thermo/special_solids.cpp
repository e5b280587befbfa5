// Solid end members with formulas of their own (silica polymorphs, enstatite,
// iron and nickel metal, Holland-Powell micas) and the adjustments of named
// end members after the generic solid path. Reference rows are only ever read:
// evaluations with other coefficients work on private copies.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "thermo/albite.h"
#include "thermo/gibbs.h"
#include "thermo/gibbs_internal.h"

namespace orv::gibbs_detail {

using jet::Jet;

namespace {

// Exact, case-sensitive comparison; neither pointer may be null.
bool is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }

// Silica polymorphs: the row's own data serve the low form, whose lambda
// transition moves with pressure; the high form has its own h, s and volume
// coefficients. Built-in values of the model's silica calibration.
struct SilicaForm {
  // shift moves both the transition temperature and the lambda integral, while constant goes to
  // the low and the high form alike. vHigh follows the order vCoef1 to vCoef4.
  const char* name;
  double shift;     // K/bar
  double lower;     // lower limit of the lambda integral at 1 bar, K
  double constant;  // added to H and G
  double hHigh, sHigh;
  double vHigh[4];
};
constexpr SilicaForm kSilica[] = {
    {"quartz", 0.0237, 373.0, -1291.0, -908627.0, 44.207, {-1.238e-06, 7.087e-13, 0.0, 0.0}},
    {"tridymite", 0.0, 298.15, -2625.0, -907045.0, 45.524, {-7.4e-07, 3.735e-12, 4.829e-06, 0.0}},
    {"cristobalite", 0.048, 298.15, -450.0, -906377.0, 46.029,
     {-1.1e-06, 5.535e-12, 3.189e-06, 0.0}},
};

// Adds to o, so the thermal part has to be in place before the call.
void addEos(const EndMemberRef& r, double t, double p, ThermoData* o) {
  intEOSsolid(&r, &o->g, &o->h, &o->s, &o->cp, &o->dcpdt, t, p, &o->v, &o->dvdt, &o->dvdp,
              &o->d2vdt2, &o->d2vdtdp, &o->d2vdp2);
}

// Chooses the low or high form by temperature alone, without comparing Gibbs energies. The volume
// fields of o are only added to, so a new ThermoData has to start at zero.
void silica(const SilicaForm& f, const EndMemberRef& r, double t, double p, ThermoData* out) {
  // For quartz at 1001 bar the transition lies 0.0237 x 1000 = 23.7 K above its 1 bar temperature.
  const double tl = r.tTrans + f.shift * (p - 1.0);
  const CpTerms b = bermanTerms(r.k0, r.k1, r.k2, r.k3, kTr, t);
  ThermoData o;
  o.cp = b.cp;
  o.dcpdt = b.dcpdt;
  if (t <= tl) {
    o.h = r.h + b.dh + f.constant;
    o.s = r.s + b.ds;
    o.g = o.h - t * o.s;
    // The lambda heat capacity (x - dT)(l1 + l2 (x - dT))^2 from lower + dT to
    // T; dT = shift (P - 1) makes it, and so its Gibbs energy, depend on P.
    const double l1 = r.l1, l2 = r.l2;
    // Jets in both variables are needed here: through dT the lambda energy also contributes to
    // volume and its derivatives.
    const Jet tj = jet::variableT(t), pj = jet::variableP(p);
    const Jet dT = f.shift * (pj - 1.0);
    const Jet lo = f.lower + dT;
    // Antiderivative of y (l1 + l2 y)^2 with y = T - dT. In y the lower limit is the constant
    // f.lower.
    auto antiH = [&](const Jet& y) {
      const Jet y2 = y * y;
      return 0.5 * l1 * l1 * y2 + (2.0 / 3.0 * l1 * l2) * y2 * y + 0.25 * l2 * l2 * y2 * y2;
    };
    const Jet hl = antiH(tj - dT) - antiH(Jet(f.lower));
    // The entropy integrand is the heat capacity over T. Written in T it becomes c0 + c1 T + l2^2
    // T^2 - dT a^2/T, and the last term gives the logarithm. At 1 bar, or with a zero shift, dT is
    // zero and that term drops out.
    const Jet a = l1 - l2 * dT;
    const Jet c0 = a * a - 2.0 * l2 * dT * a;
    const Jet c1 = 2.0 * l2 * a - l2 * l2 * dT;
    const Jet sl = c0 * (tj - lo) + 0.5 * c1 * (tj * tj - lo * lo) +
                   (l2 * l2 / 3.0) * (tj * tj * tj - lo * lo * lo) -
                   dT * a * a * jet::log(tj / lo);
    addJet(&o, hl - tj * sl, t);
    addEos(r, t, p, &o);
  } else {
    o.h = f.hHigh + b.dh + f.constant;
    o.s = f.sHigh + b.ds;
    o.g = o.h - t * o.s;
    // Only the four volume coefficients are replaced; V0 and the kind of volume law remain those
    // of the row. The heat capacity terms are shared as well, without a lambda part.
    EndMemberRef high = r;
    high.vCoef1 = f.vHigh[0];
    high.vCoef2 = f.vHigh[1];
    high.vCoef3 = f.vHigh[2];
    high.vCoef4 = f.vHigh[3];
    addEos(high, t, p, &o);
  }
  *out = o;
}

// Enstatite polymorphs (built-in Berman coefficients of the model).
struct Polymorph {
  // k holds k0 to k3 and vc holds vCoef1 to vCoef4.
  double h, s, k[4], vc[4];
};
constexpr Polymorph kEnstatite[3] = {
    {-3091852.0, 132.65, {279.92, -994.0, -8800400.0, 1071420000.0},
     {-7.5e-07, 4.48e-13, 2.1915e-05, 7.492e-09}},
    {-3091104.0, 132.34, {333.16, -2401.2, -4541200.0, 558300000.0},
     {-7.49e-07, 4.47e-13, 2.4656e-05, 7.467e-09}},
    {-3087918.0, 134.876, {333.16, -2401.2, -4541200.0, 558300000.0},
     {-7.5e-07, 4.48e-13, 1.6832e-05, 1.1665e-08}},
};

// Evaluates all three polymorphs at t and p and returns the one of lowest Gibbs energy, with all
// its properties taken from that single form.
int enstatite(const EndMemberRef& r, double t, double p, ThermoData* out) {
  ThermoData forms[3];
  for (int i = 0; i < 3; ++i) {
    // The copy keeps the row's V0 and volume law, so the polymorphs differ in volume only through
    // vc.
    EndMemberRef q = r;
    const Polymorph& m = kEnstatite[i];
    q.cpType = 0;
    q.h = m.h;
    q.s = m.s;
    q.k0 = m.k[0];
    q.k1 = m.k[1];
    q.k2 = m.k[2];
    q.k3 = m.k[3];
    // Keeps a transition temperature in the row from being carried into the polymorphs.
    q.tTrans = 0.0;
    q.vCoef1 = m.vc[0];
    q.vCoef2 = m.vc[1];
    q.vCoef3 = m.vc[2];
    q.vCoef4 = m.vc[3];
    genericSolid(q, t, p, &forms[i]);
  }
  const double g0 = forms[0].g, g1 = forms[1].g, g2 = forms[2].g;
  // On equal energies the earlier form wins.
  if (g0 <= g1 && g0 <= g2) {
    *out = forms[0];
  } else if (g1 <= g0 && g1 <= g2) {
    *out = forms[1];
  } else if (g2 <= g0 && g2 <= g1) {
    *out = forms[2];
  } else {
    // Three ordinary numbers always have a smallest, so this is reached only when a Gibbs energy
    // is NaN. Each test reads all three, so a single NaN is enough.
    return failGibbs(out, "Absurd logic problem in GIBBS\n");
  }
  return 1;
}

// Iron and nickel end members of the metal solutions: heat capacity from th,
// volume V0 [1 + a (T - tv) + c (T - tv)^2 - kappa (P - 1) + eps (P - 1)^2].
// Built-in values of the model's alloy calibration.
struct Metal {
  const char* name;
  // Pairs of coefficient and exponent of T; only the first nTerms are used.
  PowerTerm cp[5];
  int nTerms;
  // h0 and s0 hold at th, where the heat capacity integral starts. tv is the separate reference
  // temperature of the volume, so the two may differ, as in Ni-metal with 750 and 631 K.
  double th, h0, s0, v0, tv, a, c, kappa, eps;
};
const Metal kMetals[] = {
    {"Fe-metal",
     {{23.9788, 0.0}, {-0.12875, -0.5}, {0.00836712, 1.0}, {662.0648, -2.0}, {-111298.07, -3.0}},
     5, 298.15, 7788.0, 35.545, 0.684147429768, 298.15, 7.58e-05, 0.0, 5.94e-07, 0.0},
    {"Fe-liquid", {{46.024, 0.0}}, 1, 1200.0, 44423.0, 80.932, 0.652697, 298.15, 0.000131136,
     7.2557e-09, 8.87646e-07, 1.306567e-12},
    // V0 = 0.659 x 1.015943515.
    {"Ni-metal", {{21.217064, 0.0}, {0.009681776, 1.0}, {131.21024, -2.0}}, 3, 750.0,
     13896.06816, 57.71828, 0.669506776385, 631.0, 5.39e-05, 0.0, 5.36e-07, 0.0},
    {"Ni-liquid", {{38.911, 0.0}}, 1, 1300.0, 47861.0, 84.68, 0.6286951, 298.15, 0.00012486,
     3.2325e-09, 8.87646e-07, 1.306567e-12},
};

void metal(const Metal& m, double t, double p, ThermoData* out) {
  const CpTerms k = powerTerms(m.cp, m.nTerms, m.th, t);
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet dt = tj - m.tv, u = pj - 1.0;
  // Integral of V dP from 1 bar. Fe-metal at 298.15 K and 1001 bar gets 0.684147 x (1000 - 0.297)
  // = 683.94 J/mol. At 1 bar the value is zero, but the pressure derivative still yields the
  // volume.
  const Jet gv = m.v0 * ((1.0 + m.a * dt + m.c * dt * dt) * u - (m.kappa / 2.0) * u * u +
                         (m.eps / 3.0) * u * u * u);
  *out = jet::toThermoData(gibbsOfCpLaw(k, m.h0, m.s0, t) + gv, t);
}

// Holland-Powell parameter rows: H0, S0, V0, a, b, c, d, alpha0, K298, Tc0, Smax.
// Built-in values of the model's mica calibration.
struct HPRow {
  double p[11];
};
constexpr HPRow kHPEast{{-6338170.0, 318.0, 14.738, 785.5, -0.038031, -2130300.0, -6893.7,
                         5.79e-05, 513000.0, 0.0, 0.0}};
constexpr HPRow kHPAnn{{-5151670.0, 418.0, 15.432, 815.7, -0.034861, 19800.0, -7466.7, 5.79e-05,
                        513000.0, 0.0, 0.0}};
constexpr HPRow kHPPhl{{-6219160.0, 328.0, 14.964, 770.3, -0.036939, -2328900.0, -6531.6,
                        5.79e-05, 513000.0, 0.0, 0.0}};
constexpr HPRow kHP2{{-1675140.0, 50.9, 2.558, 139.5, 0.00589, -2460600.0, -589.2, 4.19e-05,
                      2520000.0, 0.0, 0.0}};
// The only row with nonzero Tc0 and Smax, and so the only one that receives the ordering
// correction in HPproperties.
constexpr HPRow kHP3{{-825690.0, 87.4, 3.0274, 163.9, 0.0, -2257200.0, -657.6, 5.99e-05,
                      1996000.0, 955.0, 15.6}};
constexpr HPRow kHP4{{-924940.0, 64.5, 2.463, 158.4, -0.004076, -1052300.0, -1171.3, 0.00013,
                      485000.0, 0.0, 0.0}};
constexpr HPRow kHP5{{-944180.0, 50.6, 1.882, 90.4, 0.0029, 0.0, -623.8, 4.43e-05, 2225000.0,
                      0.0, 0.0}};

ThermoData hp(const HPRow& r, double t, double p) {
  ThermoData o;
  const double* q = r.p;
  // HPproperties takes s before h, whereas intEOSsolid takes h before s. All are double pointers,
  // so a swap would compile unnoticed.
  HPproperties(&o.g, &o.s, &o.h, &o.cp, &o.dcpdt, &o.v, t, p, q[0], q[1], q[2], q[3], q[4], q[5],
               q[6], q[7], q[8], q[9], q[10], &o.dvdt, &o.dvdp, &o.d2vdt2, &o.d2vdtdp,
               &o.d2vdp2);
  return o;
}

// Built-in reference records of the end members built from other phases
// (Berman form; values of the model's calibration of these combinations).
constexpr EndMemberRef builtin(double h, double s, double v, double k0, double k1, double k2,
                               double k3, double tTrans, double dh, double l1, double l2,
                               int eos, double c1, double c2, double c3, double c4) {
  // Members not set here, cpType and eosExtra among them, keep their EndMemberRef defaults. The
  // meaning of c1 to c4 depends on eos: pressure then temperature coefficients for 0; expansivity,
  // K0 in GPa and K' for 3.
  EndMemberRef r;
  r.h = h;
  r.s = s;
  r.v = v;
  r.k0 = k0;
  r.k1 = k1;
  r.k2 = k2;
  r.k3 = k3;
  r.tTrans = tTrans;
  r.deltaHTrans = dh;
  r.l1 = l1;
  r.l2 = l2;
  r.eosType = eos;
  r.vCoef1 = c1;
  r.vCoef2 = c2;
  r.vCoef3 = c3;
  r.vCoef4 = c4;
  return r;
}
constexpr EndMemberRef kNaNephelineVc = builtin(-8372016.0, 498.564, 43.473448, 820.96, -3039.6,
                                                -43353200.0, 8327280000.0, 467.0, 964.0,
                                                -1.00498, 0.003319, 3, 3.1802e-05, 48.7805,
                                                1.4747, 0.0);
// Differs from kNaNephelineVc only in V0, which is 0.008 J/bar smaller.
constexpr EndMemberRef kNaNephelineCa = builtin(-8372016.0, 498.564, 43.465448, 820.96, -3039.6,
                                                -43353200.0, 8327280000.0, 467.0, 964.0,
                                                -1.00498, 0.003319, 3, 3.1802e-05, 48.7805,
                                                1.4747, 0.0);
constexpr EndMemberRef kFayalite = builtin(-1479360.0, 150.93, 4.63, 248.93, -1923.9, 0.0,
                                           -139100000.0, 0.0, 0.0, 0.0, 0.0, 0, -7.3e-07, 0.0,
                                           2.6546e-05, 7.9482e-09);
constexpr EndMemberRef kForsterite = builtin(-2174420.0, 94.01, 4.366, 238.64, -2001.3, 0.0,
                                             -116240000.0, 0.0, 0.0, 0.0, 0.0, 0, -7.91e-07,
                                             1.351e-12, 2.9464e-05, 8.8633e-09);
constexpr EndMemberRef kAlbite = builtin(-3921618.0, 224.412, 10.083, 393.64, -2415.5,
                                         -7892800.0, 1070640000.0, 0.0, 0.0, 0.0, 0.0, 0,
                                         -1.945e-06, 4.861e-12, 2.6307e-05, 3.2407e-09);
constexpr EndMemberRef kAnorthite = builtin(-4213249.2, 207.22272727272727, 10.075, 439.37,
                                            -3734.1, 0.0, -317020000.0, 0.0, 0.0, 0.0, 0.0, 0,
                                            -1.272e-06, 3.176e-12, 1.0918e-05, 4.1985e-09);

// out += factor * (the built-in record evaluated under name).
int addBuiltin(const char* name, const EndMemberRef& r, double factor, double t, double p,
               ThermoData* out) {
  // The name counts as well as the record, since gibbs can apply adjustments by name. A name
  // passed here must not lead back to this function for the same end member, or the recursion
  // would not end.
  ThermoData o;
  if (!gibbs(name, &r, nullptr, nullptr, &o, t, p)) return 0;
  addScaled(out, o, factor);
  return 1;
}

// A disorder heat capacity integrated from t1 to min(T, t2): H and S as T-jets,
// frozen at their t2 values from t2 on.
void disorder(const PowerTerm* law, int n, double t1, double t2, double t, Jet* hd, Jet* sd) {
  // The upper limit stops at t2. Above it hd and sd are constants that add no heat capacity, while
  // T times sd keeps changing the Gibbs energy.
  const CpTerms k = powerTerms(law, n, t1, t < t2 ? t : t2);
  if (t < t2) {
    *hd = enthalpyJet(k);
    *sd = entropyJet(k, t);
  } else {
    *hd = Jet(k.dh);
    *sd = Jet(k.ds);
  }
}

}  // namespace

// Returns 1 when out is filled and -1 when the name is not handled here, which is distinct from a
// failure. Only silica and enstatite need r; metals and micas use built-in data and accept null.
int specialSolid(const char* name, const EndMemberRef* r, double t, double p, ThermoData* out) {
  for (const SilicaForm& f : kSilica) {
    if (!is(name, f.name)) continue;
    if (r == nullptr) return failGibbs(out, "gibbs: no reference data given for %s.\n", name);
    silica(f, *r, t, p, out);
    return 1;
  }
  if (is(name, "enstatite")) {
    if (r == nullptr) return failGibbs(out, "gibbs: no reference data given for %s.\n", name);
    return enstatite(*r, t, p, out);
  }
  for (const Metal& m : kMetals) {
    if (!is(name, m.name)) continue;
    metal(m, t, p, out);
    return 1;
  }
  if (is(name, "eastTaj")) {
    *out = hp(kHPEast, t, p);
    return 1;
  }
  if (is(name, "annTaj")) {
    *out = hp(kHPAnn, t, p);
    return 1;
  }
  if (is(name, "phlTaj")) {
    *out = hp(kHPPhl, t, p);
    return 1;
  }
  // At kTr and vanishing pressure H is -6338170 + 837570 - 412845 + 6000 = -5907445 J/mol. The
  // 6000 goes to G and H alike, so entropy is unaffected.
  if (is(name, "fbiTaj")) {
    ThermoData o = hp(kHPEast, t, p);
    addScaled(&o, hp(kHP2, t, p), -0.5);
    addScaled(&o, hp(kHP3, t, p), 0.5);
    o.g += 6000.0;
    o.h += 6000.0;
    *out = o;
    return 1;
  }
  if (is(name, "tbiTaj")) {
    ThermoData o = hp(kHPPhl, t, p);
    addScaled(&o, hp(kHP4, t, p), -1.0);
    addScaled(&o, hp(kHP5, t, p), 1.0);
    // The entropy of 11.5 enters G as -11.5 T and S directly, which keeps G = H - TS. Heat
    // capacity and volume need no change.
    o.g += 84000.0 - 11.5 * t;
    o.h += 84000.0;
    o.s += 11.5;
    *out = o;
    return 1;
  }
  return -1;
}

// Works on top of results already in out, so it must run once and after the generic path. Other
// names pass unchanged with 1. On 0 out may be partly changed, since the first of two additions
// can succeed before the second fails.
int namedAdjustment(const char* name, double t, double p, ThermoData* out) {
  const Jet tj = jet::variableT(t);
  if (is(name, "albite")) {
    ThermoData a;
    // albite takes p before t, the reverse of the other calls here.
    albite(&a.g, &a.h, &a.s, &a.cp, &a.dcpdt, &a.v, p, t, &a.dvdt, &a.dvdp, &a.d2vdt2,
           &a.d2vdtdp, &a.d2vdp2);
    addScaled(out, a, 1.0);
  } else if (is(name, "gehlenite")) {
    // The added heat capacity is only about 0.09 J/(mol K) at 698 K, so it sets in almost without
    // a step. Above 1600 K hd and sd stay fixed.
    if (t > 698.0) {
      const PowerTerm law[] = {{-221.74, 0.0}, {0.3695, 1.0}, {-0.0001469, 2.0}, {17291000.0, -2.0}};
      Jet hd, sd;
      disorder(law, 4, 698.0, 1600.0, t, &hd, &sd);
      addJet(out, hd - tj * sd, t);
    }
  } else if (is(name, "vc-nepheline")) {
    return addBuiltin("na-nepheline", kNaNephelineVc, 0.5, t, p, out);
  } else if (is(name, "ca-nepheline")) {
    if (!addBuiltin("na-nepheline", kNaNephelineCa, 0.5, t, p, out)) return 0;
    // Linear in T, so only G, H and S change; the shift of G passes through zero near 1454.7 K.
    out->g += 23096.0 - 15.8765 * t;
    out->h += 23096.0;
    out->s += 15.8765;
  } else if (is(name, "iron-akermanite")) {
    // Half of fayalite minus forsterite. The reference enthalpies contribute 0.5 x (-1479360 +
    // 2174420) = 347530 J/mol.
    return addBuiltin("fayalite", kFayalite, 0.5, t, p, out) &&
           addBuiltin("forsterite", kForsterite, -0.5, t, p, out);
  } else if (is(name, "soda-melilite")) {
    // gibbs receives the name albite here, not only the record. The two factors cancel, so this
    // adds a difference and no net amount of feldspar.
    return addBuiltin("albite", kAlbite, 2.0, t, p, out) &&
           addBuiltin("anorthite", kAnorthite, -2.0, t, p, out);
  } else if (is(name, "nepheline")) {
    // A first-order transition: H rises by 2393 and S by about 2.028, while G is continuous at
    // 1180.15 K. At 1280.15 K G is lower by about 202.8 J/mol.
    if (t >= 1180.15) {
      out->h += 2393.0;
      out->s += 2393.0 / 1180.15;
      out->g += 2393.0 - 2393.0 * t / 1180.15;
    }
  } else if (is(name, "sanidine")) {
    if (t > kTr) {
      const PowerTerm law[] = {
          {282.98, 0.0}, {-0.15733, 1.0}, {3.477e-05, 2.0}, {3621000.0, -2.0}, {-4830.0, -0.5}};
      constexpr double kW = 410630.0;  // bar
      Jet hd, sd;
      disorder(law, 5, kTr, 1436.0, t, &hd, &sd);
      // The last term gives disorder a volume of hd/kW. At 4107.3 bar it adds 4106.3/410630, or 1
      // percent of hd, to G, and the jets carry it into the volume derivatives.
      addJet(out, hd - tj * sd + (jet::variableP(p) - 1.0) * hd / kW, t);
    }
  }
  return 1;
}

}  // namespace orv::gibbs_detail
