#include "engine/subsolidus_norm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/saturation_state.h"

namespace orv {

namespace {

// The phase row that plays `role`: the first, or the last when two rows share
// it (the pure fluid and the fluid solution of the extended tables).
int phaseRow(PhaseRole role, bool last = false) {
  int found = -1;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && solids[k].traits.role == role) {
      found = k;
      if (!last) break;
    }
  return found;
}

// The end-member row of `phase` whose formula is `formula`; -1 when it has none.
int endMember(int phase, const char* formula) {
  if (phase < 0) return -1;
  for (int e = 0; e < solids[phase].na && solids[phase].na > 1; ++e)
    if (std::strcmp(solids[phase + 1 + e].formula, formula) == 0) return phase + 1 + e;
  return -1;
}

// The end members the norm fills, known by their formulas.
constexpr const char* kTephroite = "Mn2SiO4";
constexpr const char* kFayalite = "Fe2SiO4";
constexpr const char* kCoOlivine = "Co2SiO4";
constexpr const char* kNiOlivine = "Ni2SiO4";
constexpr const char* kMonticellite = "CaMgSiO4";
constexpr const char* kForsterite = "Mg2SiO4";
constexpr const char* kAlmandine = "Fe3Al2Si3O12";
constexpr const char* kGrossular = "Ca3Al2Si3O12";
constexpr const char* kPyrope = "Mg3Al2Si3O12";
constexpr const char* kAlbite = "NaAlSi3O8";
constexpr const char* kAnorthite = "CaAl2Si2O8";
constexpr const char* kSanidine = "KAlSi3O8";
constexpr const char* kChromite = "FeCr2O4";
constexpr const char* kHercynite = "FeAl2O4";
constexpr const char* kMagnetite = "Fe3O4";
constexpr const char* kSpinel = "MgAl2O4";
constexpr const char* kUlvospinel = "Fe2TiO4";
constexpr const char* kJadeite = "NaAlSi2O6";
constexpr const char* kAluminoBuffonite = "CaTi0.5Mg0.5AlSiO6";
constexpr const char* kBuffonite = "CaTi0.5Mg0.5FeSiO6";
constexpr const char* kEssenite = "CaFeAlSiO6";
constexpr const char* kHedenbergite = "CaFeSi2O6";
constexpr const char* kDiopside = "CaMgSi2O6";
constexpr const char* kClinoenstatite = "Mg2Si2O6";
constexpr const char* kWater = "H2O";
constexpr const char* kCarbonDioxide = "CO2";

// Amounts below this share of the rock's moles are rounding.
constexpr double kRounding = 1e-13;

// The oxides the norm distributes; any other stays out of its assemblage.
bool placedByTheNorm(int o) {
  for (const char* label : {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO", "MgO", "NiO", "MnO", "CoO", "CaO", "Na2O",
                            "K2O", "P2O5", "H2O", "CO2"})
    if (std::strcmp(bulkSystem[o].label, label) == 0) return true;
  return false;
}

double oxide(const TovrinState& st, const char* label) {
  for (int o = 0; o < nc; ++o)
    if (std::strcmp(bulkSystem[o].label, label) == 0) return st.bulkComp[static_cast<std::size_t>(o)];
  return 0.0;
}

// Oxide moles held by instance `s` of the present phase on row `k`.
std::vector<double> heldBy(const TovrinState& st, int k, int s) {
  std::vector<double> held(static_cast<std::size_t>(nc), 0.0);
  for (int e = 0; e < solids[k].na; ++e) {
    const int row = solids[k].na == 1 ? k : k + 1 + e;
    for (int o = 0; o < nc; ++o)
      held[static_cast<std::size_t>(o)] += st.solidComp[row][s] * solids[row].oxStoich[static_cast<std::size_t>(o)];
  }
  return held;
}

double massOf(const TovrinState& st, int k, int s) {
  if (solids[k].na == 1) return st.solidComp[k][s] * solids[k].mw;
  double mass = 0.0;
  for (int e = 0; e < solids[k].na; ++e) mass += st.solidComp[k + 1 + e][s] * solids[k + 1 + e].mw;
  return mass;
}

}  // namespace

bool solidsSpanTheBulk() {
  const TovrinState& st = *tovrinState;
  std::vector<int> oxides;
  for (int o = 0; o < nc; ++o)
    if (st.bulkComp[static_cast<std::size_t>(o)] != 0.0 && placedByTheNorm(o)) oxides.push_back(o);
  std::vector<double> M;
  int rows = 0;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    for (int e = 0; e < solids[k].na; ++e) {
      const int row = solids[k].na == 1 ? k : k + 1 + e;
      bool held = false;
      for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) held = held || st.solidComp[row][s] != 0.0;
      if (!held) continue;
      for (int o : oxides) M.push_back(solids[row].oxStoich[static_cast<std::size_t>(o)]);
      ++rows;
    }
  }
  const int cols = static_cast<int>(oxides.size());
  std::vector<double> projector;
  minNormLeastSquares(M, rows, cols, std::vector<double>(static_cast<std::size_t>(std::max(rows, cols)), 0.0), 1e-8,
                      &projector);
  // The trace of a projector is the dimension it projects onto.
  double trace = 0.0;
  for (int i = 0; i < cols; ++i) trace += projector[static_cast<std::size_t>(i) * cols + i];
  return std::lround(trace) == cols;
}

int kuvNorm() {
  TovrinState& st = *tovrinState;
  const double P = st.P;
  announceMissingPhaseModels();

  // What the norm must place, and how closely.
  double total = 0.0;
  for (int o = 0; o < nc; ++o) total += std::fabs(st.bulkComp[static_cast<std::size_t>(o)]);
  const double tolerance = 1e-10 * total;

  // 1. Reset the present phases; phases without a role in the norm leave.
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    const int last = solids[k].na == 1 ? k : k + solids[k].na;
    for (int row = k; row <= last; ++row) std::fill(st.solidComp[row].begin(), st.solidComp[row].end(), 0.0);
    if (st.nSolidInstances[static_cast<std::size_t>(k)] >= 2) st.nSolidInstances[static_cast<std::size_t>(k)] = 1;
    if (solids[k].traits.role == ROLE_NONE) st.nSolidInstances[static_cast<std::size_t>(k)] = 0;
  }

  const int ol = phaseRow(ROLE_OLIVINE), gt = phaseRow(ROLE_GARNET), cpx = phaseRow(ROLE_CLINOPYROXENE),
            opx = phaseRow(ROLE_ORTHOPYROXENE), sp = phaseRow(ROLE_SPINEL), pl = phaseRow(ROLE_FELDSPAR),
            qz = phaseRow(ROLE_QUARTZ), wh = phaseRow(ROLE_WHITLOCKITE), fl = phaseRow(ROLE_FLUID, true);
  for (int k : {ol, gt, cpx, opx, sp, pl, qz, wh, fl})
    if (k < 0) {
      std::printf("A phase of the norm is missing from the solid table.\n");
      return 0;
    }
  auto allowed = [&](int k) { return phaseUsable(st.solidsAllowed.data(), k); };
  auto present = [&](int k) { return st.nSolidInstances[static_cast<std::size_t>(k)] > 0; };
  bool spP = present(sp), plP = present(pl), gtP = present(gt), olP = present(ol);
  const bool qzP = present(qz);
  auto add = [&](int k, bool* flag, const char* message) {
    if (!(flag ? *flag : present(k))) {
      if (message) std::printf("%s\n", message);
      if (flag) *flag = true;
    }
    st.nSolidInstances[static_cast<std::size_t>(k)] = 1;
  };
  auto set = [&](int row, double v) {
    if (row >= 0) st.solidComp[row][0] = v;
  };
  auto get = [&](int row) { return row >= 0 ? st.solidComp[row][0] : 0.0; };

  // 3. Aluminous phases by pressure.
  if (P < 10000.0) {
    if (allowed(pl)) {
      add(pl, &plP, "Adding plagioclase to assemblage.");
    } else {
      std::printf("Need plagioclase but it's suppressed; trying spinel instead!\n");
      if (!allowed(sp)) {
        std::printf("Need spinel but it's suppressed!\n");
        return 0;
      }
      add(sp, &spP, "Adding spinel to assemblage.");
    }
  } else if (P > 20000.0) {
    if (allowed(gt)) {
      add(gt, &gtP, "Adding garnet to assemblage.");
    } else {
      std::printf("Need garnet but it's suppressed; trying spinel instead!\n");
      if (!allowed(sp)) {
        std::printf("Need spinel but it's suppressed!\n");
        return 0;
      }
      add(sp, &spP, "Adding spinel to assemblage.");
    }
  }
  if (P > 5000.0 && P < 30000.0) {
    if (!allowed(sp)) std::printf("Need spinel but it's suppressed!\n");
    add(sp, &spP, "Adding spinel to assemblage.");
  } else if (!plP && !spP && !gtP) {
    return 0;
  }
  // 4. Both pyroxenes.
  if (!present(cpx) || !present(opx)) {
    if (!allowed(cpx)) {
      std::printf("Need clinopyroxene but it's suppressed!\n");
      return 0;
    }
    add(cpx, nullptr, "Adding clinopyroxene to assemblage.");
    if (!allowed(opx)) {
      std::printf("Need orthopyroxene but it's suppressed!\n");
      return 0;
    }
    add(opx, nullptr, "Adding orthopyroxene to assemblage.");
  }

  for (int pass = 0; pass < 2; ++pass) {
    // 2. Balances; the nine phases' amounts are rebuilt from zero on every pass.
    for (int k : {ol, gt, cpx, opx, sp, pl, qz, wh, fl}) {
      const int last = solids[k].na == 1 ? k : k + solids[k].na;
      for (int row = k; row <= last; ++row) st.solidComp[row][0] = 0.0;
    }
    double SiO2 = oxide(st, "SiO2"), TiO2 = oxide(st, "TiO2"), Al2O3 = oxide(st, "Al2O3"), Fe2O3 = oxide(st, "Fe2O3"),
           Cr2O3 = oxide(st, "Cr2O3"), FeO = oxide(st, "FeO"), MgO = oxide(st, "MgO"), NiO = oxide(st, "NiO"),
           MnO = oxide(st, "MnO"), CoO = oxide(st, "CoO"), CaO = oxide(st, "CaO"), Na2O = oxide(st, "Na2O"),
           K2O = oxide(st, "K2O"), P2O5 = oxide(st, "P2O5"), H2O = oxide(st, "H2O"), CO2 = oxide(st, "CO2");
    const bool announce = pass == 0;
    // 5.-8. Phases for the minor oxides.
    if (Cr2O3 != 0.0) {
      if (!allowed(sp)) {
        std::printf("Need spinel but it's suppressed!\n");
        return 0;
      }
      add(sp, &spP, announce ? "Adding spinel to handle Cr2O3." : nullptr);
      set(endMember(sp, kChromite), Cr2O3);
      FeO -= Cr2O3;
      Cr2O3 = 0.0;
    }
    if (P2O5 != 0.0) {
      if (!allowed(wh)) {
        std::printf("Need whitlockite but it's suppressed!\n");
        return 0;
      }
      add(wh, nullptr, announce ? "Adding whitlockite to handle P2O5." : nullptr);
      set(wh, P2O5);
      CaO -= 3.0 * P2O5;
    }
    if (MnO != 0.0 || NiO != 0.0 || CoO != 0.0) {
      if (!allowed(ol)) {
        std::printf("Need olivine but it's suppressed!\n");
        return 0;
      }
      add(ol, &olP, announce ? "Adding olivine to handle transition metals." : nullptr);
    }
    if (K2O != 0.0) {
      if (!allowed(pl)) {
        std::printf("Need feldspar but it's suppressed!\n");
        return 0;
      }
      add(pl, &plP, announce ? "Adding feldspar to handle K2O." : nullptr);
    }
    // 9. Feldspar.
    if (plP) {
      const double ab = 1.8 * Na2O;
      set(endMember(pl, kAlbite), ab);
      Na2O -= 0.5 * ab;
      Al2O3 -= 0.5 * ab;
      SiO2 -= 3.0 * ab;
      // KAlSi3O8 holds half a K2O: two of it place all the potassium.
      set(endMember(pl, kSanidine), 2.0 * K2O);
      Al2O3 -= K2O;
      SiO2 -= 6.0 * K2O;
      K2O = 0.0;
    }
    // 10. Jadeite.
    const double jd = 1.32 * Na2O, nRest = Na2O - 0.5 * jd;
    set(endMember(cpx, kJadeite), jd);
    set(endMember(opx, kJadeite), 2.0 * nRest);
    SiO2 -= 2.0 * jd + 4.0 * nRest;
    Al2O3 -= 0.5 * jd + nRest;
    // 11. Spinel.
    if (spP) {
      const double u = 0.25 * TiO2, m = 0.4 * Fe2O3;
      const double k = (gtP ? 1 : 0) + (spP ? 1 : 0) + (plP ? 1 : 0);
      const double s = 0.5 * Al2O3 / k;
      double h = -0.2 * Al2O3 / k;
      const double c = get(endMember(sp, kChromite));
      if (h + m + c + 2.0 * u < 0.0) h = 0.001 - m + c + 2.0 * u;
      set(endMember(sp, kUlvospinel), u);
      set(endMember(sp, kMagnetite), m);
      set(endMember(sp, kSpinel), s);
      set(endMember(sp, kHercynite), h);
      TiO2 -= u;
      Fe2O3 -= m;
      MgO -= s;
      FeO -= 2.0 * u + m + h;
      Al2O3 -= s + h;
    }
    // 12. Anorthite.
    if (plP) {
      const double an = 0.64 * Al2O3;
      set(endMember(pl, kAnorthite), an);
      CaO -= an;
      Al2O3 -= an;
      SiO2 -= 2.0 * an;
    }
    // 13. Garnet.
    if (gtP) {
      const double D = 2.0 * FeO + 3.0 * MgO + 0.5 * CaO, g = 0.6 * Al2O3;
      const double alm = g * 2.0 * FeO / D, gr = g * 0.5 * CaO / D, py = g * 3.0 * MgO / D;
      set(endMember(gt, kAlmandine), alm);
      set(endMember(gt, kGrossular), gr);
      set(endMember(gt, kPyrope), py);
      FeO -= 3.0 * alm;
      CaO -= 3.0 * gr;
      MgO -= 3.0 * py;
      SiO2 -= 1.8 * Al2O3;
      Al2O3 -= g;
    }
    // 14. Ti, Al and ferric pyroxene end members, 3:1 between opx and cpx.
    auto split = [&](const char* formula, double v) {
      set(endMember(cpx, formula), 0.25 * v);
      set(endMember(opx, formula), 0.75 * v);
    };
    split(kAluminoBuffonite, TiO2 + Al2O3 - Fe2O3);
    split(kBuffonite, TiO2 - Al2O3 + Fe2O3);
    split(kEssenite, Al2O3 - TiO2 + Fe2O3);
    const double tt = TiO2 + Al2O3 + Fe2O3;
    CaO -= tt;
    SiO2 -= tt;
    MgO -= TiO2;
    // 15. Calcic pyroxene end members.
    const int cHd = endMember(cpx, kHedenbergite), cDi = endMember(cpx, kDiopside), cEn = endMember(cpx, kClinoenstatite);
    const int oHd = endMember(opx, kHedenbergite), oDi = endMember(opx, kDiopside), oEn = endMember(opx, kClinoenstatite);
    const double Q = CaO;
    set(cHd, 0.15 * Q);
    FeO -= 0.15 * Q;
    SiO2 -= 0.3 * Q;
    // With olivine the ferrous end member takes the lime balance, but never
    // more iron than is left: the rest would make fayalite negative.
    const double x = olP ? std::min(Q, FeO) : FeO;
    set(oHd, x);
    set(oDi, -1.05 * x);
    CaO = Q - 0.15 * Q - x + 1.05 * x;
    SiO2 -= 2.0 * (x - 1.05 * x);
    const double d = olP ? 0.833 * CaO : CaO;
    set(cDi, d);
    CaO -= d;
    SiO2 -= 2.0 * d;
    // 16. Olivine.
    const double mont = olP && CaO > 0.0 ? CaO : 0.0;
    set(endMember(ol, kMonticellite), mont);
    SiO2 -= mont;
    if (olP) {
      set(endMember(ol, kTephroite), 0.5 * MnO);
      set(endMember(ol, kCoOlivine), 0.5 * CoO);
      set(endMember(ol, kNiOlivine), 0.5 * NiO);
      SiO2 -= 0.5 * (MnO + CoO + NiO);
    }
    MgO -= get(oDi);
    FeO -= get(oHd);
    MgO -= d + mont;
    const double fa = olP ? 0.5 * FeO : 0.0;
    set(endMember(ol, kFayalite), fa);
    SiO2 -= fa;
    const double fo = olP && MgO - SiO2 > 0.0 ? MgO - SiO2 : 0.0;
    set(endMember(ol, kForsterite), fo);
    SiO2 -= fo;
    MgO -= 2.0 * fo;
    // 17. Clinoenstatite.
    set(oEn, 0.475 * MgO);
    set(cEn, 0.025 * MgO);
    SiO2 -= MgO;
    MgO -= MgO;
    // 18. Excess silica.
    if (SiO2 > 0.0) {
      if (!allowed(qz)) {
        std::printf("Need quartz but it's suppressed!\n");
        return 0;
      }
      if (!qzP && announce) std::printf("Adding quartz to handle excess SiO2.\n");
      set(qz, SiO2);
      st.nSolidInstances[static_cast<std::size_t>(qz)] = 1;
      SiO2 = 0.0;
    }
    // 19. Volatiles.
    if (H2O != 0.0 || CO2 != 0.0) {
      if (!allowed(fl)) {
        std::printf("Need fluid but it's suppressed!\n");
        return 0;
      }
      if (!present(fl) && announce) std::printf("Adding fluid to initial guess assemblage\n");
      st.nSolidInstances[static_cast<std::size_t>(fl)] = 1;
      if (solids[fl].na > 1) {
        // A fluid solution carries each volatile in its own end member.
        set(endMember(fl, kWater), H2O);
        set(endMember(fl, kCarbonDioxide), CO2);
        set(fl, H2O + CO2);
      } else {
        set(fl, H2O);
      }
    }
    // 20. Phase totals.
    for (int k : {ol, gt, opx, cpx, pl, sp}) {
      double sum = 0.0;
      for (int e = 0; e < solids[k].na; ++e) sum += st.solidComp[k + 1 + e][0];
      st.solidComp[k][0] = sum;
    }
    // 21. Balance check.
    if (SiO2 != 0.0) std::printf("Silica error of %f\n", SiO2);
    if (MgO != 0.0) std::printf("Magnesia error of %f\n", MgO);
    if (!olP && (SiO2 != 0.0 || MgO != 0.0) && pass == 0) {
      std::printf("Adding olivine to the assemblage.\n");
      st.nSolidInstances[static_cast<std::size_t>(ol)] = 1;
      olP = true;
      continue;
    }
    break;
  }

  // The running balances leave rounding where an oxide is used up (the
  // alumina of a feldspar rock): end members of that size are none.
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !present(k)) continue;
    if (solids[k].na == 1) {
      if (std::fabs(st.solidComp[k][0]) <= kRounding * total) st.solidComp[k][0] = 0.0;
      continue;
    }
    double sum = 0.0;
    for (int e = 0; e < solids[k].na; ++e) {
      double& v = st.solidComp[k + 1 + e][0];
      if (std::fabs(v) <= kRounding * total) v = 0.0;
      sum += v;
    }
    st.solidComp[k][0] = sum;
  }

  // The calcic end members of a pyroxene may net a negative diopside (or, in
  // a rock too poor in lime for its alumina, a negative hedenbergite) that the
  // phase does not admit; the other pyroxene takes that pair (same formulas),
  // which keeps the oxide balance.
  auto admits = [&](int k) {
    const int na = solids[k].na;
    std::vector<double> m(static_cast<std::size_t>(na));
    for (int e = 0; e < na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][0];
    return solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data()) != 0;
  };
  if (present(opx) && present(cpx)) {
    for (auto [from, to, message] : {std::tuple{opx, cpx, "Moving the calcic end members of orthopyroxene to clinopyroxene."},
                                     std::tuple{cpx, opx, "Moving the calcic end members of clinopyroxene to orthopyroxene."}}) {
      if (admits(from)) continue;
      for (const char* formula : {kHedenbergite, kDiopside}) {
        const int f = endMember(from, formula), t = endMember(to, formula);
        st.solidComp[t][0] += st.solidComp[f][0];
        st.solidComp[to][0] += st.solidComp[f][0];
        st.solidComp[from][0] -= st.solidComp[f][0];
        st.solidComp[f][0] = 0.0;
      }
      std::printf("%s\n", message);
    }
  }
  // The start must be a state of the rock: every phase admissible and of
  // positive mass, none holding an oxide the rock lacks (the shares above
  // borrow lime and magnesia where a rock has none and cancel them across
  // phases), and the phases holding the rock's bulk (an aluminous andesite's
  // lime is over-allocated). A norm that is not is refused.
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !present(k)) continue;
    const int last = solids[k].na == 1 ? k : k + solids[k].na;
    bool empty = true;
    for (int row = solids[k].na == 1 ? k : k + 1; row <= last && empty; ++row) empty = st.solidComp[row][0] == 0.0;
    if (empty) {
      // A phase the shares gave nothing (an aluminous phase of a rock without alumina) is no phase of the start.
      st.nSolidInstances[static_cast<std::size_t>(k)] = 0;
      st.solidComp[k][0] = 0.0;
      continue;
    }
    if (solids[k].na >= 2 && !admits(k)) {
      std::printf("Norm: the composition of %s is not admissible; no norm.\n", solids[k].label);
      return 0;
    }
    const double mass = massOf(st, k, 0);
    if (!(mass > 0.0)) {
      std::printf("Norm: %s would have a mass of %.6g g; no norm.\n", solids[k].label, mass);
      return 0;
    }
    const std::vector<double> own = heldBy(st, k, 0);
    for (int o = 0; o < nc; ++o) {
      if (st.bulkComp[static_cast<std::size_t>(o)] != 0.0 || !(std::fabs(own[static_cast<std::size_t>(o)]) > tolerance)) continue;
      std::printf("Norm: %s would hold %.6g mol of %s, which the rock lacks; no norm.\n", solids[k].label,
                  own[static_cast<std::size_t>(o)], bulkSystem[o].label);
      return 0;
    }
  }
  std::vector<double> held(static_cast<std::size_t>(nc), 0.0);
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !present(k)) continue;
    const std::vector<double> own = heldBy(st, k, 0);
    for (int o = 0; o < nc; ++o) held[static_cast<std::size_t>(o)] += own[static_cast<std::size_t>(o)];
  }
  for (int o = 0; o < nc; ++o) {
    const double d = held[static_cast<std::size_t>(o)] - st.bulkComp[static_cast<std::size_t>(o)];
    if (!(std::fabs(d) > tolerance) || !placedByTheNorm(o)) continue;
    std::printf("Norm: the phases would hold %.6g mol of %s more than the rock; no norm.\n", d, bulkSystem[o].label);
    return 0;
  }

  // Against a start whose species do not span the rock's oxides (a feldspar
  // rock given as its one end member) the saturation test can value neither
  // the liquid nor another solid: the run would end on the start, stable in
  // name only.
  if (!solidsSpanTheBulk()) {
    std::printf("Norm: its phases do not span the oxides of the rock; no norm.\n");
    return 0;
  }

  // 22. The liquid leaves.
  if (st.liquidMass != 0.0) {
    if (st.liquidComp.size() > 1) st.liquidComp.resize(1);
    if (st.liquidStep.size() > 1) st.liquidStep.resize(1);
    if (!st.liquidComp.empty()) std::fill(st.liquidComp[0].begin(), st.liquidComp[0].end(), 0.0);
  }
  st.nLiquids = 1;
  st.liquidMass = 0.0;
  return 1;
}

}  // namespace orv
