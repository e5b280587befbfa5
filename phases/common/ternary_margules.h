// Three end members mixing on one site with an asymmetric Margules excess: the
// form shared by the feldspars and garnet. r0 = x0, r1 = x1, x2 = 1 - r0 - r1;
// each fraction is floored at DBL_EPSILON by itself and never renormalised,
// and every derivative is the exact one of the unfloored formula evaluated at
// the floored fractions.
//
// G = sum over the terms of W * term + n R T sum x ln x, with
// W = W_H - T W_S + (P - p0) W_V, where a term is x_i x_j (x_i + x_k / 2)
// (k the third end member) or the ternary x0 x1 x2, n the number of sites that
// mix and p0 the pressure from which the volume terms count.
#pragma once

#include <cstddef>

namespace orv {

struct MargulesTerm {
  int i, j;  // x_i x_j (x_i + x_k / 2); i < 0: the ternary term x0 x1 x2
  double wh, ws, wv;  // J, J/K, J/bar
};

// The excess as three symmetric cubic forms, sum c[a][b][c] x_a x_b x_c, of
// the enthalpy, entropy and volume parameters.
struct TernaryModel {
  double ch[3][3][3] = {}, cs[3][3][3] = {}, cv[3][3][3] = {};
  double sites = 1.0;
  double pressureOrigin = 1.0;
};

template <std::size_t N>
constexpr TernaryModel makeTernaryModel(const MargulesTerm (&terms)[N], double sites,
                                        double pressureOrigin) {
  TernaryModel m;
  m.sites = sites;
  m.pressureOrigin = pressureOrigin;
  auto spread = [&m](int a, int b, int c, double share, const MargulesTerm& t) {
    // Every ordering of (a, b, c) carries an equal share of the monomial.
    const int idx[6][3] = {{a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
    for (const auto& o : idx) {
      m.ch[o[0]][o[1]][o[2]] += share * t.wh / 6.0;
      m.cs[o[0]][o[1]][o[2]] += share * t.ws / 6.0;
      m.cv[o[0]][o[1]][o[2]] += share * t.wv / 6.0;
    }
  };
  for (const MargulesTerm& t : terms) {
    if (t.i < 0) {
      spread(0, 1, 2, 1.0, t);
    } else {
      const int k = 3 - t.i - t.j;
      spread(t.i, t.i, t.j, 1.0, t);  // x_i^2 x_j
      spread(t.i, t.j, k, 0.5, t);    // x_i x_j x_k / 2
    }
  }
  return m;
}

// The nine operations' energy part, for a model whose end-member coordinates
// in r are (1, 0), (0, 1) and (0, 0). Masks as in the phase contract.
void ternaryAct(const TernaryModel& model, int mask, double t, double p, const double* r,
                double exclusion, double* a, double* mu, double** dadr);
void ternaryGmix(const TernaryModel& model, int mask, double t, double p, const double* r,
                 double* g, double* dgdr, double** d2gdr2, double*** d3gdr3);
void ternaryHmix(const TernaryModel& model, double p, const double* r, double* h);
void ternarySmix(const TernaryModel& model, int mask, const double* r, double* s, double* dsdr,
                 double** d2sdr2);
void ternaryCpmix(int mask, double t, double* cp, double* dcpdt, double* dcpdr);
void ternaryVmix(const TernaryModel& model, int mask, const double* r, double* v, double* dvdr,
                 double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
                 double* d2vdp2, double* d2vdrdt, double* d2vdrdp);

// `test`: the table checks one by one, then bit 16 (r0, r1 in [0, 1] and
// r0 + r1 at most 1) and bit 32 (no negative end-member moles).
int ternaryTest(const char* module, int mask, int na, int nr, const char** names,
                const char** formulas, const double* r, const double* m,
                const char* const* modelNames, const char* const* modelFormulas);

}  // namespace orv
