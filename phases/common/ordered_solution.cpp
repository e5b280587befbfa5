// The totals of G along the ordering equilibrium, the ordered pure end
// members, and the mixing operations of the ordered-solution calculus
// (phases/common/ordered_solution.h).
#include "phases/common/ordered_solution.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/constants.h"
#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv::ordered {

namespace {

constexpr double R = kGasConstant;

// What an operation needs of the totals, as bits of OrderingState::have:
// the point, the values (g, g1) and h, the factor of d2G/ds2, the slopes ds/dq
// with the directions V_q (in r, and in T and P), and blocks of g2, g3 and
// d2s by the kinds of their parameters (r, T or P).
enum Kind { kR = 0, kT = 1, kP = 2 };
constexpr unsigned kPoint = 1u << 0;
constexpr unsigned kValues = 1u << 1;
constexpr unsigned kFactor = 1u << 2;
constexpr unsigned kSlopesR = 1u << 3;
constexpr unsigned kSlopesTP = 1u << 4;
constexpr unsigned kSlopes = kSlopesR | kSlopesTP;
constexpr int kPairs = 6;     // rr rT rP TT TP PP
constexpr int kTriples = 10;  // rrr rrT rrP rTT rTP rPP TTT TTP TPP PPP
constexpr int kG2Bit = 5, kG3Bit = kG2Bit + kPairs, kD2sBit = kG3Bit + kTriples;

int pairIndex(int a, int b) {  // kinds a <= b
  static constexpr int index[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  return index[a][b];
}
int tripleIndex(int a, int b, int c) {  // kinds a <= b <= c
  static constexpr int index[3][3][3] = {{{0, 1, 2}, {1, 3, 4}, {2, 4, 5}}, {{1, 3, 4}, {3, 6, 7}, {4, 7, 8}},
                                         {{2, 4, 5}, {4, 7, 8}, {5, 8, 9}}};
  return index[a][b][c];
}
// The slopes a block of these kinds is made of.
unsigned slopesOf(int a, int b, int c = kR) {
  return ((a == kR || b == kR || c == kR) ? kSlopesR : 0u) | ((a != kR || b != kR || c != kR) ? kSlopesTP : 0u);
}
unsigned g2(int a, int b) { return 1u << (kG2Bit + pairIndex(a, b)) | slopesOf(a, b, a); }
unsigned g3(int a, int b, int c) { return 1u << (kG3Bit + tripleIndex(a, b, c)) | slopesOf(a, b, c); }
unsigned d2s(int a, int b) { return 1u << (kD2sBit + pairIndex(a, b)) | slopesOf(a, b, a); }
constexpr unsigned kAnyThird = ((1u << kTriples) - 1u) << kG3Bit | ((1u << kPairs) - 1u) << kD2sBit;
constexpr unsigned kMuSlopes = 1u << (kD2sBit + kPairs);  // dmu/dr of the end members, kept by act
constexpr unsigned kEnthalpy = kMuSlopes << 1;

unsigned gmixNeeds(int mask) {
  return ((mask & (MASK_1 | MASK_2)) ? kValues : 0u) | ((mask & MASK_3) ? g2(kR, kR) : 0u) |
         ((mask & MASK_4) ? g3(kR, kR, kR) : 0u);
}
unsigned smixNeeds(int mask) {
  return ((mask & MASK_1) ? kValues : 0u) | ((mask & MASK_2) ? g2(kR, kT) : 0u) |
         ((mask & MASK_3) ? g3(kR, kR, kT) : 0u);
}
unsigned cpmixNeeds(int mask) {
  return ((mask & (MASK_1 | MASK_2)) ? g2(kT, kT) : 0u) | ((mask & MASK_2) ? g3(kT, kT, kT) : 0u) |
         ((mask & MASK_3) ? g3(kR, kT, kT) : 0u);
}
unsigned vmixNeeds(int mask) {
  const unsigned bits[10] = {kValues,       g2(kR, kP),    g3(kR, kR, kP), g2(kT, kP),    g2(kP, kP),
                             g3(kT, kT, kP), g3(kT, kP, kP), g3(kP, kP, kP), g3(kR, kT, kP), g3(kR, kP, kP)};
  unsigned need = 0;
  for (int b = 0; b < 10; ++b)
    if (mask & (1 << b)) need |= bits[b];
  return need;
}
unsigned orderNeeds(int mask) {
  const unsigned bits[10] = {0u,         kSlopesR,   kSlopesTP,  kSlopesTP, d2s(kR, kR),
                             d2s(kR, kT), d2s(kR, kP), d2s(kT, kT), d2s(kT, kP), d2s(kP, kP)};
  unsigned need = 0;
  for (int b = 0; b < 10; ++b)
    if (mask & (1 << b)) need |= bits[b];
  return need;
}
// Everything the reference of a pure end member is made of.
unsigned pureNeeds() {
  return kValues | kEnthalpy | kSlopesTP | g2(kT, kT) | g2(kT, kP) | g2(kP, kP) | g3(kT, kT, kT) | g3(kT, kT, kP) |
         g3(kT, kP, kP) | g3(kP, kP, kP) | d2s(kT, kT) | d2s(kT, kP) | d2s(kP, kP);
}

Dir orderingDirection(const EnergyModel& m, int l) {
  Dir d;
  d.z[m.nr + l] = 1.0;
  return d;
}

// q = r_j, T, P, without the ordering following.
Dir parameterDirection(const EnergyModel& m, int q) {
  Dir d;
  if (q < m.nr) d.z[q] = 1.0;
  else if (q == m.nr) d.t = 1.0;
  else d.p = 1.0;
  return d;
}

// e_q with s following: V_q.
Dir totalDirection(const EnergyModel& m, const double d1[kMaxQ][kMaxS], int q) {
  Dir d = parameterDirection(m, q);
  for (int l = 0; l < m.ns; ++l) d.z[m.nr + l] = d1[q][l];
  return d;
}

// d2G/ds_l dq, by the terms that can be non-zero.
double secondInS(const Point& pt, int l, int q) {
  const EnergyModel& m = *pt.model;
  const int sl = m.nr + l;
  if (q == m.nr + 1) return pt.poly.gradB[sl];
  const bool temperature = q == m.nr;
  double sum = temperature ? -pt.poly.gradS[sl] : pt.poly.hess[sl][q];
  for (int k = 0; k < m.nsites; ++k) {
    const double cs = m.site[k].c[sl];
    if (cs == 0.0) continue;
    sum += temperature ? pt.a[k][1] * cs * (pt.lnx[k] + 1.0) : pt.a[k][0] * cs * m.site[k].c[q] * pt.inv[k];
  }
  return sum;
}

bool anyReference(const Members& members) {
  for (int i = 0; i < members.na; ++i)
    if (members.reference[i]) return true;
  return false;
}

// sum_i x_i(r) v_i and its slope along r_j.
double weighted(const Members& members, const double* r, int nr, const double* values) {
  double sum = 0.0;
  for (int i = 0; i < members.na; ++i) {
    double x = members.x0[i];
    for (int j = 0; j < nr; ++j) x += members.dx[i][j] * r[j];
    sum += x * values[i];
  }
  return sum;
}
double slope(const Members& members, int j, const double* values) {
  double sum = 0.0;
  for (int i = 0; i < members.na; ++i) sum += members.dx[i][j] * values[i];
  return sum;
}

// Fills the pieces `need` of the totals of G at the state: of G itself with
// `references` null, else of G_mix = G - sum_i x_i G_i, each block less the
// references' terms of the same order.
void fill(const EnergyModel& m, OrderingState& st, double t, double p, const double* r, unsigned need,
          const PhaseModel* references) {
  need &= ~st.have;
  if (need == 0) return;
  const int nr = m.nr, ns = m.ns, nq = nr + 2, T = nr, P = nr + 1;
  auto kind = [nr](int q) { return q < nr ? kR : q == nr ? kT : kP; };
  // Every block of derivatives follows s (its bits ask for the slopes), and
  // every slope is solved with the factor.
  if (need & kSlopes) need |= kFactor & ~st.have;
  // The point to the order of the derivatives asked: gradients for the
  // values, Hessians for the slopes and second derivatives, third ones for
  // the third derivatives and the second derivatives of s.
  const int order = (need & kAnyThird) ? 3 : (need & ~(kPoint | kValues | kEnthalpy)) ? 2 : 1;
  if (!(st.have & kPoint)) {
    evaluate(m, t, p, r, st.s, order, st.point);
    st.have |= kPoint;
  } else {
    raise(order, st.point);
  }
  const Point& pt = st.point;
  Totals& e = st.totals;
  // Only H and the blocks of second and third derivatives in T or P take more
  // of the references than G and its first derivatives (those in r alone take
  // none).
  constexpr unsigned kAnyG2 = ((1u << kPairs) - 1u) << kG2Bit, kAnyG3 = ((1u << kTriples) - 1u) << kG3Bit;
  constexpr unsigned kInTP = kEnthalpy | (kAnyG2 & ~(1u << kG2Bit)) | (kAnyG3 & ~(1u << kG3Bit));
  const PureState* ps = references != nullptr ? &pureReferences(*references, t, p, (need & kInTP) != 0) : nullptr;
  const Members* mb = references != nullptr ? &references->members : nullptr;
  auto w = [&](int k) { return weighted(*mb, r, nr, ps->value[k]); };
  auto sl = [&](int j, int k) { return slope(*mb, j, ps->value[k]); };
  if (need & kEnthalpy) e.h = ps != nullptr ? pt.enthalpy() - w(kH) : pt.enthalpy();
  if (need & kValues) {
    e.g = pt.value();
    double gz[kMaxZ];
    pt.gradientZ(gz);
    for (int j = 0; j < nr; ++j) e.g1[j] = gz[j];
    double sro = 0.0;  // dG/dT = c' - S + sum R (w + T w') x ln x
    for (int k = 0; k < m.nsites; ++k) sro += pt.a[k][1] * pt.x[k] * pt.lnx[k];
    e.g1[T] = pt.c[1] - pt.poly.s + sro;
    e.g1[P] = pt.poly.b;
    if (ps != nullptr) {
      e.g -= w(kG);
      e.g1[T] -= w(kGt);
      e.g1[P] -= w(kGp);
      for (int j = 0; j < nr; ++j) e.g1[j] -= sl(j, kG);
    }
  }
  if (need & kFactor) {
    // The factor of d2G/ds2 at the state itself, over the variables whose
    // derivatives follow dG/ds = 0.
    double h[kMaxS][kMaxS] = {};
    bool in[kMaxS] = {};
    for (int l = 0; l < ns; ++l) {
      in[l] = st.freedom[l] != Freedom::kFixed;
      for (int n = 0; n < ns; ++n) {
        double sum = pt.poly.hess[nr + l][nr + n];
        for (int k = 0; k < m.nsites; ++k) {
          const double cl = m.site[k].c[nr + l], cn = m.site[k].c[nr + n];
          if (cl != 0.0 && cn != 0.0) sum += pt.a[k][0] * cl * cn * pt.inv[k];
        }
        h[l][n] = sum;
      }
    }
    st.factor.factor(h, in);
  }
  for (int q = 0; q < nq; ++q) {
    if (!(need & (q < nr ? kSlopesR : kSlopesTP))) continue;
    double b[kMaxS] = {}, x[kMaxS];
    for (int l = 0; l < ns; ++l)
      if (st.freedom[l] != Freedom::kFixed) b[l] = secondInS(pt, l, q);
    st.factor.solve(b, x, ns);
    for (int l = 0; l < kMaxS; ++l) st.d1[q][l] = l < ns ? -x[l] : 0.0;
    for (int l = 0; l < ns; ++l) e.ds[l][q] = st.d1[q][l];
    st.v[q] = pt.project(totalDirection(m, st.d1, q));
  }
  const Proj* v = st.v;
  for (int block = 0; block < kPairs && (need & kAnyG2); ++block) {
    if (!(need & (1u << (kG2Bit + block)))) continue;
    for (int a = 0; a < nq; ++a)
      for (int b = a; b < nq; ++b) {
        if (pairIndex(kind(a), kind(b)) != block) continue;
        double value = pt.second(v[a], v[b]);
        if (ps != nullptr && b >= nr) {
          if (a < nr) value -= sl(a, b == T ? kGt : kGp);
          else value -= w(a == T ? (b == T ? kGtt : kGtp) : kGpp);
        }
        e.g2[a][b] = e.g2[b][a] = value;
      }
  }
  for (int block = 0; block < kTriples && (need & kAnyG3); ++block) {
    if (!(need & (1u << (kG3Bit + block)))) continue;
    for (int a = 0; a < nq; ++a)
      for (int b = a; b < nq; ++b)
        for (int c = b; c < nq; ++c) {
          if (tripleIndex(kind(a), kind(b), kind(c)) != block) continue;
          double value = pt.third(v[a], v[b], v[c]);
          if (ps != nullptr && b >= nr) {
            // Two or three of T and P: their count picks the reference's term.
            const int ps2 = (b == P) + (c == P);
            if (a < nr) value -= sl(a, ps2 == 0 ? kGtt : ps2 == 1 ? kGtp : kGpp);
            else value -= w(a == P ? kGppp : ps2 == 0 ? kGttt : ps2 == 1 ? kGttp : kGtpp);
          }
          e.g3[a][b][c] = e.g3[a][c][b] = e.g3[b][a][c] = value;
          e.g3[b][c][a] = e.g3[c][a][b] = e.g3[c][b][a] = value;
        }
  }
  if (need & (((1u << kPairs) - 1u) << kD2sBit)) {
    Proj f[kMaxS];
    for (int l = 0; l < ns; ++l) f[l] = pt.project(orderingDirection(m, l));
    for (int block = 0; block < kPairs; ++block) {
      if (!(need & (1u << (kD2sBit + block)))) continue;
      for (int a = 0; a < nq; ++a)
        for (int b = a; b < nq; ++b) {
          if (pairIndex(kind(a), kind(b)) != block) continue;
          double rhs[kMaxS] = {}, x[kMaxS];
          for (int l = 0; l < ns; ++l)
            if (st.freedom[l] != Freedom::kFixed) rhs[l] = pt.third(f[l], v[a], v[b]);
          st.factor.solve(rhs, x, ns);
          for (int l = 0; l < ns; ++l) e.d2s[l][a][b] = e.d2s[l][b][a] = -x[l];
        }
    }
  }
  st.have |= need;
}

OrderingState& stateAt(const PhaseModel& pm, double t, double p, const double* r, unsigned need) {
  OrderingState& st = pm.ordering();
  solve(*pm.energy, st, t, p, r, *pm.noSave == 0);
  fill(*pm.energy, st, t, p, r, need, anyReference(pm.members) ? &pm : nullptr);
  return st;
}

// dmu_i/dr_k = sum_j (v_ij - r_j) d2G/dr_j dr_k for every end member i,
// contracted as one direction per end member, sum_j (v_ij - r_j) V_j, whose
// change of a site fraction in r is taken as the fraction at the vertex less
// the fraction at r: exactly 0 where both vanish, so that the terms of a
// fraction absent at r and at the vertex cancel exactly instead of in a sum
// of huge entries.
void memberSlopes(const PhaseModel& pm, OrderingState& st, const double* r) {
  const EnergyModel& m = *pm.energy;
  const Point& pt = st.point;
  const int nr = m.nr, ns = m.ns, nz = nr + ns;
  Contracted cv[kMaxR];
  for (int k = 0; k < nr; ++k) cv[k] = pt.contract(st.v[k]);
  double rSite[kMaxSites];  // c0 + c_r . r, summed as the site fraction itself is
  for (int k = 0; k < m.nsites; ++k) {
    double rPart = 0.0;
    for (int j = 0; j < nr; ++j) rPart += m.site[k].c[j] * r[j];
    rSite[k] = m.site[k].c0 + rPart;
  }
  for (int i = 0; i < pm.members.na; ++i) {
    const double* vertex = pm.members.vertex[i];
    double z[kMaxZ] = {}, xi[kMaxSites];
    for (int j = 0; j < nr; ++j) {
      const double c = vertex[j] - r[j];
      z[j] = c;
      for (int l = 0; l < ns; ++l) z[nr + l] += c * st.d1[j][l];
    }
    for (int k = 0; k < m.nsites; ++k) {
      const Site& site = m.site[k];
      double sPart = 0.0;
      for (int l = 0; l < ns; ++l) sPart += site.c[nr + l] * z[nr + l];
      xi[k] = (pm.members.siteAt[i][k] - rSite[k]) + sPart;
    }
    for (int k = 0; k < nr; ++k) {
      double sum = 0.0;
      for (int a = 0; a < nz; ++a) sum += z[a] * cv[k].hz[a];
      for (int s = 0; s < m.nsites; ++s) sum += xi[s] * cv[k].site[s];
      st.totals.dmu[i][k] = sum;
    }
  }
  st.have |= kMuSlopes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure end members: the same energy at each vertex, in its own order.

const PureState& pureReferences(const PhaseModel& pm, double t, double p, bool complete) {
  PureState& ps = pm.pure();
  const bool reuse = *pm.noSave == 0 && t == ps.t && p == ps.p;
  if (reuse && (ps.complete || !complete)) return ps;
  const EnergyModel& m = *pm.energy;
  const int T = m.nr, P = m.nr + 1;
  if (!reuse) {
    for (auto& row : ps.value)
      for (double& v : row) v = 0.0;
    for (auto& row : ps.order)
      for (double& v : row) v = 0.0;
    ps.iterations = 0;
    ps.converged = true;
    ps.complete = false;
    for (int i = 0; i < pm.members.na; ++i) {
      if (!pm.members.reference[i]) continue;
      const double* vertex = pm.members.vertex[i];
      OrderingState& st = ps.member[i];
      solve(m, st, t, p, vertex, false);
      fill(m, st, t, p, vertex, kValues, nullptr);
      const Totals& e = st.totals;
      ps.value[kG][i] = e.g;
      ps.value[kGt][i] = e.g1[T];
      ps.value[kGp][i] = e.g1[P];
      ps.iterations = std::max(ps.iterations, st.iterations);
      ps.converged = ps.converged && st.converged;
    }
    ps.t = t;
    ps.p = p;
    ++ps.solves;
  }
  if (!complete) return ps;
  for (int i = 0; i < pm.members.na; ++i) {
    if (!pm.members.reference[i]) continue;
    const double* vertex = pm.members.vertex[i];
    OrderingState& st = ps.member[i];
    fill(m, st, t, p, vertex, pureNeeds(), nullptr);
    const Totals& e = st.totals;
    ps.value[kH][i] = e.h;
    ps.value[kGtt][i] = e.g2[T][T];
    ps.value[kGtp][i] = e.g2[T][P];
    ps.value[kGpp][i] = e.g2[P][P];
    ps.value[kGttt][i] = e.g3[T][T][T];
    ps.value[kGttp][i] = e.g3[T][T][P];
    ps.value[kGtpp][i] = e.g3[T][P][P];
    ps.value[kGppp][i] = e.g3[P][P][P];
    for (int l = 0; l < m.ns; ++l) {
      if (st.freedom[l] != Freedom::kFree) continue;
      ps.order[0][l] = st.s[l];
      ps.order[1][l] = e.ds[l][T];
      ps.order[2][l] = e.ds[l][P];
      ps.order[3][l] = e.d2s[l][T][T];
      ps.order[4][l] = e.d2s[l][T][P];
      ps.order[5][l] = e.d2s[l][P][P];
    }
  }
  ps.complete = true;
  return ps;
}

void moleFractions(const PhaseModel& pm, const double* r, double* x) {
  const Members& mb = pm.members;
  for (int i = 0; i < mb.na; ++i) {
    double v = mb.x0[i];
    for (int j = 0; j < pm.energy->nr; ++j) v += mb.dx[i][j] * r[j];
    x[i] = v;
  }
}

void convertComposition(const PhaseModel& pm, int outMask, const double* r, double* x, double** dr) {
  const int na = pm.members.na, nr = pm.energy->nr;
  if ((outMask & MASK_4) && x) {
    moleFractions(pm, r, x);
    for (int i = 0; i < na; ++i)
      if (std::fabs(x[i]) <= kAbsent) x[i] = 0.0;
  }
  if ((outMask & MASK_7) && dr)
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nr; ++j) dr[i][j] = pm.members.dx[i][j];
}

// ---------------------------------------------------------------------------
// Mixing operations

void act(const PhaseModel& pm, int mask, double t, double p, const double* r, double* a, double* mu,
         double** dadr) {
  if (mask == 0) {
    // The library's request for activities: answered as bit 1, so that a pure
    // end member has activity 1 whichever form is asked.
    mask = a != nullptr ? MASK_1 : 0;
    mu = nullptr;
    dadr = nullptr;
  }
  OrderingState& st =
      stateAt(pm, t, p, r, ((mask & (MASK_1 | MASK_2 | MASK_3)) ? kValues : 0u) | ((mask & MASK_3) ? kSlopesR : 0u));
  if (!(mask & (MASK_1 | MASK_2 | MASK_3))) return;
  const int na = pm.members.na, nr = pm.energy->nr;
  const double rt = R * t;
  const Totals& e = st.totals;
  double aLocal[kMaxMembers];
  for (int i = 0; i < na; ++i) {
    double sum = e.g;
    for (int j = 0; j < nr; ++j) sum += (pm.members.vertex[i][j] - r[j]) * e.g1[j];
    aLocal[i] = std::exp(sum / rt);
    if ((mask & MASK_1) && a) a[i] = aLocal[i];
    if ((mask & MASK_2) && mu) mu[i] = sum;
  }
  if (!(mask & MASK_3) || dadr == nullptr) return;
  if (!(st.have & kMuSlopes)) memberSlopes(pm, st, r);
  for (int i = 0; i < na; ++i)
    for (int k = 0; k < nr; ++k) dadr[i][k] = aLocal[i] / rt * e.dmu[i][k];
}

void gmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* g, double* dgdr,
          double** d2gdr2, double*** d3gdr3) {
  const Totals& e = stateAt(pm, t, p, r, gmixNeeds(mask)).totals;
  const int nr = pm.energy->nr;
  if ((mask & MASK_1) && g) *g = e.g;
  for (int j = 0; j < nr; ++j) {
    if ((mask & MASK_2) && dgdr) dgdr[j] = e.g1[j];
    for (int k = 0; k < nr; ++k) {
      if ((mask & MASK_3) && d2gdr2) d2gdr2[j][k] = e.g2[j][k];
      if ((mask & MASK_4) && d3gdr3)
        for (int l = 0; l < nr; ++l) d3gdr3[j][k][l] = e.g3[j][k][l];
    }
  }
}

void hmix(const PhaseModel& pm, double t, double p, const double* r, double* h) {
  const Totals& e = stateAt(pm, t, p, r, kEnthalpy).totals;
  if (h != nullptr) *h = e.h;
}

void smix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* s, double* dsdr,
          double** d2sdr2) {
  const Totals& e = stateAt(pm, t, p, r, smixNeeds(mask)).totals;
  const int nr = pm.energy->nr, T = nr;
  if ((mask & MASK_1) && s) *s = -e.g1[T];
  for (int j = 0; j < nr; ++j) {
    if ((mask & MASK_2) && dsdr) dsdr[j] = -e.g2[j][T];
    if ((mask & MASK_3) && d2sdr2)
      for (int k = 0; k < nr; ++k) d2sdr2[j][k] = -e.g3[j][k][T];
  }
}

void cpmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* cp, double* dcpdt,
           double* dcpdr) {
  const Totals& e = stateAt(pm, t, p, r, cpmixNeeds(mask)).totals;
  const int nr = pm.energy->nr, T = nr;
  if ((mask & MASK_1) && cp) *cp = -t * e.g2[T][T];
  if ((mask & MASK_2) && dcpdt) *dcpdt = -e.g2[T][T] - t * e.g3[T][T][T];
  if ((mask & MASK_3) && dcpdr)
    for (int j = 0; j < nr; ++j) dcpdr[j] = -t * e.g3[j][T][T];
}

void vmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* v, double* dvdr,
          double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
          double* d2vdrdt, double* d2vdrdp) {
  const int nr = pm.energy->nr, T = nr, P = nr + 1;
  if (pm.energy->pressure.empty()) {
    stateAt(pm, t, p, r, 0u);
    zeroVolumeOfMixing(mask, nr, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
    return;
  }
  const Totals& e = stateAt(pm, t, p, r, vmixNeeds(mask)).totals;
  if ((mask & MASK_1) && v) *v = e.g1[P];
  if ((mask & MASK_4) && dvdt) *dvdt = e.g2[T][P];
  if ((mask & MASK_5) && dvdp) *dvdp = e.g2[P][P];
  if ((mask & MASK_6) && d2vdt2) *d2vdt2 = e.g3[T][T][P];
  if ((mask & MASK_7) && d2vdtdp) *d2vdtdp = e.g3[T][P][P];
  if ((mask & MASK_8) && d2vdp2) *d2vdp2 = e.g3[P][P][P];
  for (int j = 0; j < nr; ++j) {
    if ((mask & MASK_2) && dvdr) dvdr[j] = e.g2[j][P];
    if ((mask & MASK_3) && d2vdr2)
      for (int k = 0; k < nr; ++k) d2vdr2[j][k] = e.g3[j][k][P];
    if ((mask & MASK_9) && d2vdrdt) d2vdrdt[j] = e.g3[j][T][P];
    if ((mask & MASK_10) && d2vdrdp) d2vdrdp[j] = e.g3[j][P][P];
  }
}

void orderOutputs(const PhaseModel& pm, int mask, double t, double p, const double* r, double* s,
                  double* dsdr, double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt,
                  double* d2sdrdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  const OrderingState& st = stateAt(pm, t, p, r, orderNeeds(mask));
  const Totals& e = st.totals;
  const int nr = pm.energy->nr, ns = pm.energy->ns, T = nr, P = nr + 1;
  for (int l = 0; l < ns; ++l) {
    if ((mask & MASK_1) && s) s[l] = st.s[l];
    if ((mask & MASK_3) && dsdt) dsdt[l] = e.ds[l][T];
    if ((mask & MASK_4) && dsdp) dsdp[l] = e.ds[l][P];
    if ((mask & MASK_8) && d2sdt2) d2sdt2[l] = e.d2s[l][T][T];
    if ((mask & MASK_9) && d2sdtdp) d2sdtdp[l] = e.d2s[l][T][P];
    if ((mask & MASK_10) && d2sdp2) d2sdp2[l] = e.d2s[l][P][P];
    for (int j = 0; j < nr; ++j) {
      if ((mask & MASK_2) && dsdr) dsdr[l * nr + j] = e.ds[l][j];
      if ((mask & MASK_6) && d2sdrdt) d2sdrdt[l * nr + j] = e.d2s[l][j][T];
      if ((mask & MASK_7) && d2sdrdp) d2sdrdp[l * nr + j] = e.d2s[l][j][P];
      if ((mask & MASK_5) && d2sdr2)
        for (int k = 0; k < nr; ++k) d2sdr2[(l * nr + j) * nr + k] = e.d2s[l][j][k];
    }
  }
}

const double* siteFractions(const PhaseModel& pm, double t, double p, const double* r) {
  return stateAt(pm, t, p, r, kPoint).point.raw;
}

// ---------------------------------------------------------------------------
// Probes

double gibbsAt(const PhaseModel& pm, double t, double p, const double* r, const double* s) {
  const EnergyModel& m = *pm.energy;
  Point pt;
  evaluate(m, t, p, r, s, 1, pt);
  for (int k = 0; k < m.nsites; ++k)
    if (m.site[k].moved && pt.raw[k] < -1e-14) return std::numeric_limits<double>::infinity();
  double g = pt.value();
  if (anyReference(pm.members)) g -= weighted(pm.members, r, m.nr, pureReferences(pm, t, p, false).value[kG]);
  return g;
}

void pureOrderOutputs(const PhaseModel& pm, int mask, double t, double p, double* s, double* dsdt,
                      double* dsdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  const PureState& ps = pureReferences(pm, t, p);
  double* out[6] = {s, dsdt, dsdp, d2sdt2, d2sdtdp, d2sdp2};
  for (int b = 0; b < 6; ++b)
    if ((mask & (1 << b)) && out[b] != nullptr)
      for (int l = 0; l < pm.energy->ns; ++l) out[b][l] = ps.order[b][l];
}

void pureProperties(const PhaseModel& pm, double t, double p, double* g, double* h, double* s, double* cp,
                    double* dcpdt, double* v) {
  const PureState& ps = pureReferences(pm, t, p);
  for (int i = 0; i < pm.members.na; ++i) {
    if (g) g[i] = ps.value[kG][i];
    if (h) h[i] = ps.value[kH][i];
    if (s) s[i] = -ps.value[kGt][i];
    if (cp) cp[i] = -t * ps.value[kGtt][i];
    if (dcpdt) dcpdt[i] = -ps.value[kGtt][i] - t * ps.value[kGttt][i];
    if (v) v[i] = ps.value[kGp][i];
  }
}

}  // namespace orv::ordered
