// The M13-M2-M4 Fe-Mg sites of the amphibole models and where their ordering
// solve starts.
#include "phases/models/amphibole_sites.h"

#include <cfloat>

namespace orv::amphibole_sites {

namespace {

using ordered::Freedom;
using ordered::Polynomial;

constexpr int NX = 7;
// A share of the M sites (iron, magnesium, or the room calcium leaves on M4)
// at or below this counts as empty: the fractions it bounds are fixed.
constexpr double kAbsentTolerance = 10.0 * DBL_EPSILON;

constexpr double kMultiplicity[NX] = {3, 3, 2, 2, 2, 2, 2};
constexpr double kConstant[NX] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.0};
// d X / d (r0, r1, t0, t1): the s-slopes of the iron fractions (M13 (-4, 2)/7,
// M2 (3, -5)/7, M4 (3, 2)/7) projected on u = (3, 2)/sqrt(13) and
// w = (2, -3)/sqrt(13), in units of 1/(7 sqrt(13)).
constexpr double K = 0.03962144258751637;  // 1/(7 sqrt(13))
constexpr double kSlope[NX][NZ] = {
    {0.5, 0.0, -8.0 * K, -14.0 * K},   // Fe M13
    {-0.5, 0.0, 8.0 * K, 14.0 * K},    // Mg M13
    {0.5, 0.0, -1.0 * K, 21.0 * K},    // Fe M2
    {-0.5, 0.0, 1.0 * K, -21.0 * K},   // Mg M2
    {0.5, 0.0, 13.0 * K, 0.0},         // Fe M4
    {-0.5, -1.0, -13.0 * K, 0.0},      // Mg M4
    {0.0, 1.0, 0.0, 0.0},              // Ca M4
};
constexpr double kRoot13 = 3.605551275463989;  // sqrt(13)
// s = Q t, Q = [u w].
constexpr double kQ[2][2] = {{3.0 / kRoot13, 2.0 / kRoot13}, {2.0 / kRoot13, -3.0 / kRoot13}};

// The quadratic in (r0, r1, t0, t1), z = T z', as a polynomial over the
// model's variables (r1 left out where the model has none).
Polynomial inT(const Quadratic& q, int nr) {
  double tr[NZ][NZ] = {};
  tr[0][0] = tr[1][1] = 1.0;
  tr[2][2] = kQ[0][0];
  tr[2][3] = kQ[0][1];
  tr[3][2] = kQ[1][0];
  tr[3][3] = kQ[1][1];
  double lin[NZ], hess[NZ][NZ];
  for (int a = 0; a < NZ; ++a) {
    double sum = 0.0;
    for (int b = 0; b < NZ; ++b) sum += tr[b][a] * q.lin[b];
    lin[a] = sum;
  }
  for (int a = 0; a < NZ; ++a)
    for (int b = 0; b < NZ; ++b) {
      double sum = 0.0;
      for (int i = 0; i < NZ; ++i)
        for (int j = 0; j < NZ; ++j) sum += tr[i][a] * q.hess[i][j] * tr[j][b];
      hess[a][b] = sum;
    }
  // Variable a of z' is variable index[a] of the model (-1: absent).
  const int index[NZ] = {0, nr > 1 ? 1 : -1, nr, nr + 1};
  Polynomial out(q.c0);
  for (int a = 0; a < NZ; ++a) {
    if (index[a] < 0) continue;
    const Polynomial va = Polynomial::variable(index[a]);
    out = out + lin[a] * va + (0.5 * hess[a][a]) * (va * va);
    for (int b = a + 1; b < NZ; ++b)
      if (index[b] >= 0) out = out + hess[a][b] * (va * Polynomial::variable(index[b]));
  }
  return out;
}

// From the state in which Fe/(Fe + Mg) is the same on every site set. No
// iron or no magnesium fixes the site fractions (both directions held); Ca
// filling M4 holds u.
template <int NR>
int starts(double, const double* r, Freedom* freedom, double (*start)[ordered::kMaxS]) {
  const double r1 = NR > 1 ? r[1] : 0.0;
  const double a = (1.0 + r[0]) / 2.0;
  const double s = -a * r1 / (1.0 - 2.0 * r1 / 7.0);
  const double sStart[2] = {s, s};
  toT(sStart, start[0]);
  const double mg = 1.0 - a - 2.0 * r1 / 7.0;
  const bool empty = !(a > kAbsentTolerance) || !(mg > kAbsentTolerance);
  const bool caFull = !(1.0 - r1 > kAbsentTolerance);
  freedom[0] = empty || caFull ? Freedom::kHeld : Freedom::kFree;
  freedom[1] = empty ? Freedom::kHeld : Freedom::kFree;
  return 1;
}

}  // namespace

void toT(const double* s, double* t) {  // Q is orthogonal and symmetric
  t[0] = kQ[0][0] * s[0] + kQ[1][0] * s[1];
  t[1] = kQ[0][1] * s[0] + kQ[1][1] * s[1];
}

ordered::EnergyModel describe(const SiteEnergies& e, int nr) {
  ordered::EnergyModel m;
  m.nr = nr;
  m.ns = 2;
  m.enthalpy = inT(e.h, nr);
  m.entropy = inT(e.s, nr);
  m.pressure = inT(e.v, nr);
  for (int k = 0; k < NX; ++k) {
    double c[ordered::kMaxZ] = {};
    c[0] = kSlope[k][0];
    if (nr > 1) c[1] = kSlope[k][1];
    c[nr] = kSlope[k][2];
    c[nr + 1] = kSlope[k][3];
    ordered::setSite(m, k, kConstant[k], c, kMultiplicity[k], 0.0);
  }
  m.nsites = NX;
  m.starts = nr > 1 ? starts<2> : starts<1>;
  ordered::compile(m);
  return m;
}

void rotateOrder(int nr, int mask, const double* t, double* s, double* dsdr, double* dsdt, double* dsdp,
                 double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2, double* d2sdtdp,
                 double* d2sdp2) {
  double* out[10] = {s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2};
  const int size[10] = {1, nr, 1, 1, nr * nr, nr, nr, 1, 1, 1};
  for (int k = 0; k < 10; ++k) {
    const double* in = t;
    t += 2 * size[k];
    if (!(mask & (1 << k)) || out[k] == nullptr) continue;
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < size[k]; ++i) out[k][l * size[k] + i] = kQ[l][0] * in[i] + kQ[l][1] * in[size[k] + i];
  }
}

}  // namespace orv::amphibole_sites
