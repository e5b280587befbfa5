// The energy of the ordered-solution calculus (phases/common/ordered_solution.h):
// its polynomials, and G with its partial derivatives in (z, T, P) to third
// order at one state, contracted along directions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/constants.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv::ordered {

namespace {

constexpr double R = kGasConstant;

// Change of a site fraction for a step dz, walking only the non-zero coefficients setSite listed.
// c0 is left out, so the same sum serves a displacement along a direction and, with c0 added by
// evaluate, the fraction itself.
double siteChange(const Site& site, const double* dz) {
  double sum = 0.0;
  for (int i = 0; i < site.n; ++i) sum += site.by[i] * dz[site.at[i]];
  return sum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Polynomials

Polynomial::Polynomial(double constant) {
  // Zero is the empty list of terms, for which value returns 0.
  if (constant != 0.0) terms_.push_back(Term{constant, 0, {0, 0, 0, 0}});
}

Polynomial Polynomial::variable(int index) {
  Polynomial p;
  p.terms_.push_back(Term{1.0, 1, {index, 0, 0, 0}});
  return p;
}

// Merges t into the term of the same monomial, if there is one. The comparison goes position by
// position, so the variables of both terms must be in ascending order. Coefficients that cancel
// stay as a term of 0: adding -2 z0 to 2 z0 leaves one term with c = 0.
void Polynomial::add(const Term& t) {
  if (t.c == 0.0) return;
  for (Term& u : terms_) {
    if (u.degree != t.degree) continue;
    bool same = true;
    for (int k = 0; k < std::min(t.degree, 4); ++k) same = same && u.var[k] == t.var[k];
    if (same) {
      u.c += t.c;
      return;
    }
  }
  terms_.push_back(t);
}

Polynomial Polynomial::operator+(const Polynomial& other) const {
  Polynomial out = *this;
  for (const Term& t : other.terms_) out.add(t);
  return out;
}

Polynomial Polynomial::operator-(const Polynomial& other) const { return *this + (-1.0) * other; }

Polynomial Polynomial::operator*(const Polynomial& other) const {
  Polynomial out;
  for (const Term& a : terms_)
    for (const Term& b : other.terms_) {
      Term t;
      t.c = a.c * b.c;
      t.degree = a.degree + b.degree;
      if (t.degree > 4) {
        // Beyond what the evaluation handles: the term evaluates to NaN.
        t.degree = 5;
        // Pushed directly, not through add, so that the marker is kept even with a zero
        // coefficient. Any later product with this term again exceeds degree 4, so the marker
        // carries through further multiplications.
        out.terms_.push_back(t);
        continue;
      }
      for (int k = 0; k < a.degree; ++k) t.var[k] = a.var[k];
      for (int k = 0; k < b.degree; ++k) t.var[a.degree + k] = b.var[k];
      // An insertion sort of at most four indices: z2 times z0 arrives as {2, 0} and leaves as {0,
      // 2}, the form z0 times z2 has.
      for (int i = 1; i < t.degree; ++i)  // ascending, so equal monomials compare equal
        for (int j = i; j > 0 && t.var[j - 1] > t.var[j]; --j) std::swap(t.var[j - 1], t.var[j]);
      out.add(t);
    }
  return out;
}

// Rebuilds the polynomial through add, so a factor of 0 gives the empty polynomial.
Polynomial operator*(double c, const Polynomial& p) {
  Polynomial out;
  for (Polynomial::Term t : p.terms_) {
    t.c *= c;
    out.add(t);
  }
  return out;
}

double Polynomial::value(const double* z) const {
  double sum = 0.0;
  for (const Term& t : terms_) {
    if (t.degree > 4) return std::numeric_limits<double>::quiet_NaN();
    double v = t.c;
    for (int k = 0; k < t.degree; ++k) v *= z[t.var[k]];
    sum += v;
  }
  return sum;
}

// Joins the three polynomials by monomial, so that evaluateTerms forms each product of variables
// once and applies three coefficients to it. A monomial missing from one of them has coefficient 0
// there. nr separates the composition variables, with indices below nr, from the ordering
// variables after them.
PolynomialSet::PolynomialSet(const Polynomial& a, const Polynomial& s, const Polynomial& b, int nr) {
  auto merge = [this](const Polynomial::Term& t, int which) {
    Term* target = nullptr;
    for (Term& u : terms_) {
      if (u.degree != t.degree) continue;
      bool same = true;
      for (int k = 0; k < std::min(t.degree, 4); ++k) same = same && u.var[k] == t.var[k];
      if (same) target = &u;
    }
    if (target == nullptr) {
      terms_.push_back(Term{});
      target = &terms_.back();
      target->degree = t.degree;
      for (int k = 0; k < 4; ++k) target->var[k] = t.var[k];
    }
    (which == 0 ? target->a : which == 1 ? target->s : target->b) += t.c;
  };
  for (const Polynomial::Term& t : a.terms_) merge(t, 0);
  for (const Polynomial::Term& t : s.terms_) merge(t, 1);
  for (const Polynomial::Term& t : b.terms_) merge(t, 2);
  for (Term& t : terms_) {
    hasS_ = hasS_ || t.s != 0.0;
    hasB_ = hasB_ || t.b != 0.0;
    // Exponents of the ordering variables, which is why there can be at most three of them. With
    // nr = 2, the term z0 z2 z2 gets nrVar = 1 and e = {2, 0, 0}.
    int e[3] = {0, 0, 0};
    for (int k = 0; k < std::min(t.degree, 4); ++k) {  // ascending: the r factors first
      if (t.var[k] < nr) ++t.nrVar;
      else ++e[t.var[k] - nr];
    }
    t.slot = monomialSlot(e[0], e[1], e[2]);
    degreeInS_ = std::max(degreeInS_, e[0] + e[1] + e[2]);
  }
  // The second list holds one entry per non-zero coefficient, all of a first, then s, then b;
  // collapseTerms adds them up in that order.
  for (int part = 0; part < 3; ++part)
    for (const Term& term : terms_) {
      const double coefficient = part == 0 ? term.a : part == 1 ? term.s : term.b;
      if (coefficient == 0.0) continue;
      PartTerm pt;
      pt.coefficient = coefficient;
      pt.part = part;
      pt.nrVar = term.nrVar;
      for (int k = 0; k < 4; ++k) pt.var[k] = term.var[k];
      pt.slot = term.slot;
      pt.beyond = term.degree > 4;
      partTerms_.push_back(pt);
    }
}

// Fixes r, T and P and leaves a polynomial in the ordering variables: out[monomialSlot(e0, e1,
// e2)] gains the coefficient of that product of powers. It adds to out, so the caller clears the
// 35 entries first. With nr = 1, a term 3 z0 z1 z1 of A adds 3 r0 to slot 25.
void PolynomialSet::collapse(const double* r, double t, double d, double* out) const {
  collapseTerms<false>(r, t, d, out);
}

// As collapse, but without slot 0, the part that does not depend on the ordering variables and so
// drops out of derivatives in them.
void PolynomialSet::collapseInS(const double* r, double t, double d, double* out) const {
  collapseTerms<true>(r, t, d, out);
}

template <bool InS>
void PolynomialSet::collapseTerms(const double* r, double t, double d, double* out) const {
  // A, -T S and (P - 1) B in turn, each term with its own weight.
  const double weight[3] = {1.0, -t, d};
  for (const PartTerm& term : partTerms_) {
    if (InS && term.slot == 0) continue;
    double c = term.beyond ? std::numeric_limits<double>::quiet_NaN() : weight[term.part] * term.coefficient;
    // The first nrVar variables are those of r because the indices ascend; the ordering factors
    // after them are expressed by the slot.
    for (int k = 0; k < term.nrVar; ++k) c *= r[term.var[k]];
    out[term.slot] += c;
  }
}

// Lower bound of what the polynomial adds beyond its value and gradient at c, for z within h of c.
// Constant and linear terms leave no remainder. share is added to, not set, and receives each
// side's part of the loss, from which boxBound picks the side to split.
double PolynomialSet::remainderLowerBound(const double* c, const double* h, double t, double d, double* share) const {
  // With z = c + e a term k z_u z_v is k c_u c_v + k (c_u e_v + c_v e_u) +
  // k e_u e_v: its remainder k e_u e_v is not negative for u = v and k > 0,
  // else at least -|k| h_u h_v. Of a longer product, the terms of two or
  // more factors e lie within prod(|c| + h) less its terms of order zero and
  // one in h.
  double sum = 0.0;
  for (const Term& term : terms_) {
    // With no finite bound to offer, this makes boxBound return NaN, and the proof ends unproven.
    if (term.degree > 4) return -std::numeric_limits<double>::infinity();
    if (term.degree < 2) continue;
    const double k = term.a - t * term.s + d * term.b;
    if (k == 0.0) continue;
    const int u = term.var[0], v = term.var[1];
    if (term.degree == 2) {
      const double loss = u == v && k > 0.0 ? 0.0 : std::fabs(k) * h[u] * h[v];
      sum -= loss;
      if (share != nullptr) {
        share[u] += 0.5 * loss;
        share[v] += 0.5 * loss;
      }
      continue;
    }
    double all = 1.0, zero = 1.0, first = 0.0;
    for (int m = 0; m < term.degree; ++m) {
      const double a = std::fabs(c[term.var[m]]), w = h[term.var[m]];
      // `first` is the sum of the products with exactly one factor h, and must be updated before
      // `zero`, whose old value it uses. For a cubic with |c| = 1 and h = 0.5 throughout: all =
      // 3.375, zero = 1, first = 1.5, so the loss is 0.875 |k|, which is 3 · 0.25 + 0.125.
      first = first * a + zero * w;
      zero *= a;
      all *= a + w;
    }
    const double loss = std::fabs(k) * (all - zero - first);
    sum -= loss;
    if (share != nullptr)
      for (int m = 0; m < term.degree; ++m) share[term.var[m]] += loss / term.degree;
  }
  return sum;
}

// Numbers the exponent triples of total degree up to 4 from 0 to 34 without gaps; a larger total
// would fall on another triple's slot or outside the tables. (1, 2, 1) gives 15 + 7 + 1 = 23, and
// only (0, 0, 0) gives 0.
int monomialSlot(int e0, int e1, int e2) {
  // Offsets of the blocks of equal e0, then of equal e1 within them.
  static constexpr int block[5] = {0, 15, 25, 31, 34};
  static constexpr int row[5][5] = {{0, 5, 9, 12, 14}, {0, 4, 7, 9, 0}, {0, 3, 5, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, 0, 0, 0}};
  return block[e0] + row[e0][e1] + e2;
}

void PolynomialSet::evaluate(const double* z, int nz, double t, double d, int from, int order,
                             PolynomialValues& out, double* third) const {
  // Below order 3 the tensor is not touched, so callers may pass any pointer for it.
  if (order < 3) third = nullptr;
  // Chooses the variant once per call, so a set without entropy or pressure terms does no work for
  // them inside the loop. Results are added to what out and third hold: the entries of the orders
  // above `from` must be zero on entry, and those up to `from` are left as they are.
  if (hasS_) {
    if (hasB_) evaluateOrders<true, true>(z, nz, t, d, from, order, out, third);
    else evaluateOrders<true, false>(z, nz, t, d, from, order, out, third);
  } else {
    if (hasB_) evaluateOrders<false, true>(z, nz, t, d, from, order, out, third);
    else evaluateOrders<false, false>(z, nz, t, d, from, order, out, third);
  }
}

// Each array sums its terms in the same order whichever orders a pass
// holds, so a point raised from a lower order equals one evaluated afresh.
template <bool S, bool B>
void PolynomialSet::evaluateOrders(const double* z, int nz, double t, double d, int from, int order,
                                   PolynomialValues& out, double* third) const {
  // Only orders above `from` and up to `order` are computed: from = 1 with order = 3 runs the
  // second and third but not the first. The values g, h, s and b come with the first order, so a
  // request for order 0 computes nothing.
  const bool first = from < 1 && order >= 1, second = from < 2 && order >= 2, tensor = from < 3 && order >= 3;
  if (first) {
    if (second) tensor ? evaluateTerms<S, B, true, true, true>(z, nz, t, d, out, third)
                       : evaluateTerms<S, B, true, true, false>(z, nz, t, d, out, third);
    else evaluateTerms<S, B, true, false, false>(z, nz, t, d, out, third);
  } else if (second) {
    tensor ? evaluateTerms<S, B, false, true, true>(z, nz, t, d, out, third)
           : evaluateTerms<S, B, false, true, false>(z, nz, t, d, out, third);
  } else if (tensor) {
    evaluateTerms<S, B, false, false, true>(z, nz, t, d, out, third);
  }
}

template <bool S, bool B, bool First, bool Second, bool Third>
void PolynomialSet::evaluateTerms(const double* z, int nz, double t, double d, PolynomialValues& out,
                                  double* third) const {
  // Every ordering of the positions counts, so a repeated variable gets its
  // multiplicity: z0^2 adds 2 z0 to the gradient and 2 to the Hessian.
  auto addGrad = [&](int i, double w, double ws, double wb) {
    if constexpr (First) out.grad[i] += w;
    // The gradients of S and B are mixed second derivatives of G, in z with T or P, and so belong
    // to the second order.
    if constexpr (S && Second) out.gradS[i] += ws;
    if constexpr (B && Second) out.gradB[i] += wb;
  };
  // Adds at (i, j) and (j, i), so the matrix stays symmetric and a pair of equal indices counts
  // twice. hessS and hessB are also gathered here, although only the third derivatives of G need
  // them.
  auto addHess = [&](int i, int j, double w, double ws, double wb) {
    if constexpr (!Second) return;
    out.hess[i][j] += w;
    out.hess[j][i] += w;
    if constexpr (S) {
      out.hessS[i][j] += ws;
      out.hessS[j][i] += ws;
    }
    if constexpr (B) {
      out.hessB[i][j] += wb;
      out.hessB[j][i] += wb;
    }
  };
  // Adds c at all six orders of the indices; for z0^3 they are one entry, which gets 6c, the third
  // derivative.
  auto addThird = [third, nz](int i, int j, int l, double c) {
    if constexpr (!Third) return;
    third[(i * nz + j) * nz + l] += c;
    third[(i * nz + l) * nz + j] += c;
    third[(j * nz + i) * nz + l] += c;
    third[(j * nz + l) * nz + i] += c;
    third[(l * nz + i) * nz + j] += c;
    third[(l * nz + j) * nz + i] += c;
  };
  for (const Term& term : terms_) {
    // c is the term's coefficient in G at this T and P. ch lacks the entropy because H = G + T S
    // cancels it.
    const double c = term.a - t * term.s + d * term.b, ch = term.a + d * term.b, cs = term.s, cb = term.b;
    const int a = term.var[0], b = term.var[1], e = term.var[2], f = term.var[3];
    double mono;
    switch (term.degree) {
      case 0:
        mono = 1.0;
        break;
      case 1:
        mono = z[a];
        addGrad(a, c, cs, cb);
        break;
      case 2: {
        mono = z[a] * z[b];
        addGrad(a, c * z[b], cs * z[b], cb * z[b]);
        addGrad(b, c * z[a], cs * z[a], cb * z[a]);
        addHess(a, b, c, cs, cb);
        break;
      }
      case 3: {
        const double za = z[a], zb = z[b], ze = z[e];
        const double pbe = zb * ze, pae = za * ze, pab = za * zb;
        mono = za * pbe;
        addGrad(a, c * pbe, cs * pbe, cb * pbe);
        addGrad(b, c * pae, cs * pae, cb * pae);
        addGrad(e, c * pab, cs * pab, cb * pab);
        addHess(a, b, c * ze, cs * ze, cb * ze);
        addHess(a, e, c * zb, cs * zb, cb * zb);
        addHess(b, e, c * za, cs * za, cb * za);
        addThird(a, b, e, c);
        break;
      }
      case 4: {
        const double za = z[a], zb = z[b], ze = z[e], zf = z[f];
        const double pab = za * zb, pef = ze * zf;
        mono = pab * pef;
        addGrad(a, c * zb * pef, cs * zb * pef, cb * zb * pef);
        addGrad(b, c * za * pef, cs * za * pef, cb * za * pef);
        addGrad(e, c * pab * zf, cs * pab * zf, cb * pab * zf);
        addGrad(f, c * pab * ze, cs * pab * ze, cb * pab * ze);
        addHess(a, b, c * pef, cs * pef, cb * pef);
        addHess(a, e, c * zb * zf, cs * zb * zf, cb * zb * zf);
        addHess(a, f, c * zb * ze, cs * zb * ze, cb * zb * ze);
        addHess(b, e, c * za * zf, cs * za * zf, cb * za * zf);
        addHess(b, f, c * za * ze, cs * za * ze, cb * za * ze);
        addHess(e, f, c * pab, cs * pab, cb * pab);
        if constexpr (Third) {
          addThird(a, b, e, c * zf);
          addThird(a, b, f, c * ze);
          addThird(a, e, f, c * zb);
          addThird(b, e, f, c * za);
        }
        break;
      }
      default:  // a product beyond degree four: no value rather than a wrong one
        // The NaN goes in with the pass that computes the values; a pass that only raises the
        // order leaves g and h alone.
        if constexpr (First) out.g = out.h = std::numeric_limits<double>::quiet_NaN();
        continue;
    }
    if constexpr (First) {
      out.g += c * mono;
      out.h += ch * mono;
      out.s += cs * mono;
      out.b += cb * mono;
    }
  }
}

// ---------------------------------------------------------------------------
// The description

void setSite(EnergyModel& m, int k, double c0, const double* c, double alpha, double beta, double floor,
             double cap) {
  // nr and ns must be set before this, since they decide how many entries of c are read and which
  // of them are ordering variables. `below` is not set here but by compile.
  Site& site = m.site[k];
  site.c0 = c0;
  site.alpha = alpha;
  site.beta = beta;
  site.floor = floor;
  site.cap = cap;
  site.n = 0;
  site.moved = false;
  const int nz = m.nr + m.ns;
  for (int a = 0; a < kMaxZ; ++a) {
    // Entries past nz become 0, so c can be read at any index. With nr = 2, ns = 1 and c = {1, 0,
    // -0.5}, the short list is at = {0, 2}, by = {1, -0.5}, and the site counts as moved, because
    // its fraction depends on an ordering variable.
    site.c[a] = a < nz ? c[a] : 0.0;
    if (site.c[a] == 0.0) continue;
    site.at[site.n] = a;
    site.by[site.n] = site.c[a];
    ++site.n;
    site.moved = site.moved || a >= m.nr;
  }
}

// Runs after the polynomials and sites are set and before evaluate, which needs `below` and the
// merged polynomials. A later change to floor, alpha, beta or a polynomial needs another call.
void compile(EnergyModel& m) {
  m.polynomials = PolynomialSet(m.enthalpy, m.entropy, m.pressure, m.nr);
  // With one ordering variable and a polynomial at most quadratic in it, the slope of G along that
  // variable is a straight line plus the sites' logarithms.
  m.lineSolve = m.ns == 1 && m.polynomials.degreeInS() <= 2;
  // A comparison with the smallest positive double is the test x > 0, so only zero and negative
  // fractions are replaced by the floor and a tiny positive one is kept. Otherwise every fraction
  // under the floor is raised to it.
  for (int k = 0; k < m.nsites; ++k)
    m.site[k].below = m.floorOnlyNonPositive ? std::numeric_limits<double>::denorm_min() : m.site[k].floor;
  // Sites that do not depend on the ordering variable do not matter here. The others need a
  // positive weight, which makes their x ln x convex along it, and one free of the sro function.
  for (int k = 0; k < m.nsites; ++k)
    if (m.site[k].moved) m.lineSolve = m.lineSolve && m.site[k].alpha > 0.0 && m.site[k].beta == 0.0;
}

// The energy must already hold nr and its sites, since siteAt is computed from them. The inverse
// below is square, so na is nr + 1, and the vertices must be affinely independent.
void setMembers(PhaseModel& pm, int na, const double (*vertex)[kMaxR], const bool* reference) {
  const EnergyModel& m = *pm.energy;
  const int nr = m.nr;
  Members& members = pm.members;
  members = Members{};
  members.na = na;
  for (int i = 0; i < na; ++i) {
    members.reference[i] = reference != nullptr && reference[i];
    for (int j = 0; j < nr; ++j) members.vertex[i][j] = vertex[i][j];
  }
  // x(r) = x0 + dx r with x(vertex_i) = e_i: the inverse of the matrix whose
  // column i is (1, vertex_i), by Gauss-Jordan elimination.
  const int n = nr + 1;
  // The left half holds the matrix, the right half starts as the identity and ends as the inverse.
  // For nr = 1 with vertices 0 and 1 the rows (1, 1) and (0, 1) invert to (1, -1) and (0, 1), so
  // x_0 = 1 - r and x_1 = r.
  double a[kMaxMembers][2 * kMaxMembers] = {};
  for (int i = 0; i < n; ++i) {
    a[0][i] = 1.0;
    for (int j = 0; j < nr; ++j) a[j + 1][i] = vertex[i][j];
    a[i][n + i] = 1.0;
  }
  for (int c = 0; c < n; ++c) {
    // The largest entry of the column becomes the pivot: the diagonal one can be 0 for valid
    // vertices, and a small one would magnify rounding.
    int pivot = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(a[i][c]) > std::fabs(a[pivot][c])) pivot = i;
    for (int j = 0; j < 2 * n; ++j) std::swap(a[c][j], a[pivot][j]);
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 2 * n; ++j) a[c][j] *= inv;
    for (int i = 0; i < n; ++i) {
      if (i == c || a[i][c] == 0.0) continue;
      const double f = a[i][c];
      for (int j = 0; j < 2 * n; ++j) a[i][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < na; ++i) {
    members.x0[i] = a[i][n];
    for (int j = 0; j < nr; ++j) members.dx[i][j] = a[i][n + 1 + j];
    // The site fractions of each pure end member with all ordering variables at 0.
    for (int k = 0; k < m.nsites; ++k) {
      double part = 0.0;  // summed as the site fraction itself is
      for (int j = 0; j < nr; ++j) part += m.site[k].c[j] * vertex[i][j];
      members.siteAt[i][k] = m.site[k].c0 + part;
    }
  }
}

// ---------------------------------------------------------------------------
// G at one state

void evaluate(const EnergyModel& m, double t, double p, const double* r, const double* s, int order,
              Point& out) {
  // out keeps a pointer to the model, so m must outlive it. The site terms are complete after this
  // function whatever the order; only the polynomials depend on it and can be extended later by
  // raise.
  out.model = &m;
  const int nz = m.nr + m.ns;
  out.nz = nz;
  out.t = t;
  out.p = p;
  out.d = p - 1.0;
  for (int j = 0; j < m.nr; ++j) out.z[j] = r[j];
  for (int l = 0; l < m.ns; ++l) out.z[m.nr + l] = s[l];
  // f[0] to f[3] are used as a function of T and its first three derivatives. Without sro they are
  // 0, so beta and gamma have no effect.
  double f[4] = {0.0, 0.0, 0.0, 0.0};
  if (m.sro != nullptr) m.sro(t, f);
  for (int k = 0; k < m.nsites; ++k) {
    const Site& site = m.site[k];
    const double raw = site.c0 + siteChange(site, out.z);
    double x = raw;
    // Written as a negation so that a NaN also takes the floor; raw still shows it. The clamp
    // keeps the logarithm and the reciprocal defined.
    if (!(x >= site.below)) x = site.floor;
    if (x > site.cap) x = site.cap;
    out.raw[k] = raw;
    out.x[k] = x;
    out.lnx[k] = std::log(x);
    out.inv[k] = 1.0 / x;
    // A site emptied by the composition alone would otherwise put a huge 1/x into the second and
    // third derivatives; with 0 its curvature terms vanish, while its value and slope remain.
    if (m.absentSitesFlat && !site.moved && raw <= kAbsent) out.inv[k] = 0.0;
    const double w0 = site.alpha + site.beta * f[0];
    const double w1 = site.beta * f[1], w2 = site.beta * f[2], w3 = site.beta * f[3];
    // a[k][n] is the n-th derivative of R T w(T) by the product rule. A constant weight of 1 gives
    // R T, R, 0, 0. The c below follows the same pattern with gamma f.
    out.a[k][0] = R * t * w0;
    out.a[k][1] = R * (w0 + t * w1);
    out.a[k][2] = R * (2.0 * w1 + t * w2);
    out.a[k][3] = R * (3.0 * w2 + t * w3);
  }
  out.c[0] = m.gamma * t * f[0];
  out.c[1] = m.gamma * (f[0] + t * f[1]);
  out.c[2] = m.gamma * (2.0 * f[1] + t * f[2]);
  out.c[3] = m.gamma * (3.0 * f[2] + t * f[3]);
  // H's share of the weights' and c's temperature dependence: -T^2 times
  // their first derivatives (zero for a constant weight, exactly).
  out.hSro = -t * t * f[1];
  for (int i = 0; i < 4; ++i) out.b[i] = 0.0;
  if (m.barrier >= 0) inverseBarrier(r[m.barrier], m.barrierTau, out.b);
  PolynomialValues& v = out.poly;
  // raise does not clear the values and the gradient, so they start from zero here, and order = 0
  // makes it compute every order asked for.
  v.g = v.h = v.s = v.b = 0.0;
  for (int i = 0; i < nz; ++i) v.grad[i] = 0.0;
  out.order = 0;
  raise(order, out);
}

// Adds only the orders the point lacks and returns at once if it has them. Since the polynomial
// pass accumulates, running an order twice would double its entries; pt.order prevents that.
void raise(int order, Point& pt) {
  if (order <= pt.order) return;
  // Only the entries the new orders write need clearing.
  const int nz = pt.nz;
  PolynomialValues& v = pt.poly;
  if (pt.order < 2 && order >= 2)
    for (int i = 0; i < nz; ++i) {
      v.gradS[i] = v.gradB[i] = 0.0;
      for (int j = 0; j < nz; ++j) v.hess[i][j] = v.hessS[i][j] = v.hessB[i][j] = 0.0;
    }
  if (order >= 3)
    for (int i = 0; i < nz * nz * nz; ++i) pt.tensor3[i] = 0.0;
  pt.model->polynomials.evaluate(pt.z, nz, pt.t, pt.d, pt.order, order, pt.poly, pt.tensor3);
  pt.order = order;
}

// Needs a point of order 1 or more, as do enthalpy, first and gradientZ, because the polynomial
// values are filled in with the gradient.
double Point::value() const {
  double sum = poly.g + c[0] + b[0];
  for (int k = 0; k < model->nsites; ++k) sum += a[k][0] * x[k] * lnx[k];
  return sum;
}

// H is G - T dG/dT. For a site weight R T w this leaves -R T^2 w', so only weights with beta
// contribute, and likewise gamma. The barrier does not depend on T and enters whole.
double Point::enthalpy() const {
  double sum = poly.h + b[0];
  if (hSro != 0.0) {
    double weighted = 0.0;
    for (int k = 0; k < model->nsites; ++k) weighted += model->site[k].beta * x[k] * lnx[k];
    sum += hSro * (R * weighted + model->gamma);
  }
  return sum;
}

// Derivative of G along u, which may step in z, T and P together. The polynomials give -S per unit
// of T and B per unit of P; a step in T alone yields minus the entropy.
double Point::first(const Dir& u) const {
  double sum = c[1] * u.t + u.p * poly.b - u.t * poly.s;
  for (int k = 0; k < model->nsites; ++k) {
    const double xi = siteChange(model->site[k], u.z);
    sum += a[k][1] * u.t * x[k] * lnx[k] + a[k][0] * (lnx[k] + 1.0) * xi;
  }
  for (int i = 0; i < nz; ++i) sum += poly.grad[i] * u.z[i];
  if (model->barrier >= 0) sum += b[1] * u.z[model->barrier];
  return sum;
}

// The same slopes as first for each unit step in z at fixed T and P, but in one pass over the
// sites. It overwrites nz entries of out.
void Point::gradientZ(double* out) const {
  for (int i = 0; i < nz; ++i) out[i] = poly.grad[i];
  for (int k = 0; k < model->nsites; ++k) {
    const Site& site = model->site[k];
    const double w = a[k][0] * (lnx[k] + 1.0);
    for (int i = 0; i < site.n; ++i) out[site.at[i]] += w * site.by[i];
  }
  if (model->barrier >= 0) out[model->barrier] += b[1];
}

// Keeps the sites' changes along d, so that second and third derivatives over several pairs of
// directions do not sum them again. They depend on the model, not on the state.
Proj Point::project(const Dir& d) const {
  Proj out;
  out.d = d;
  for (int k = 0; k < model->nsites; ++k) out.xi[k] = siteChange(model->site[k], d.z);
  return out;
}

// Needs order 2. The polynomials have no T-T, P-P or T-P part, since G is linear in T and P
// through them; the rest of the temperature dependence sits in a and c.
double Point::second(const Proj& pu, const Proj& pv) const {
  const Dir& u = pu.d;
  const Dir& v = pv.d;
  double sum = c[2] * u.t * v.t;
  for (int k = 0; k < model->nsites; ++k) {
    const double xu = pu.xi[k], xv = pv.xi[k];
    sum += a[k][2] * u.t * v.t * x[k] * lnx[k] + a[k][1] * (u.t * xv + v.t * xu) * (lnx[k] + 1.0) +
           a[k][0] * xu * xv * inv[k];
  }
  int at[kMaxZ], n = 0;  // the components of v that are not zero: the others add nothing to a row
  for (int j = 0; j < nz; ++j)
    if (v.z[j] != 0.0) at[n++] = j;
  for (int i = 0; i < nz; ++i) {
    // Each term of a row has a factor u.z[i] or v.z[i], so nothing is lost by skipping it.
    if (u.z[i] == 0.0 && v.z[i] == 0.0) continue;
    double row = 0.0;
    for (int k = 0; k < n; ++k) row += poly.hess[i][at[k]] * v.z[at[k]];
    sum += u.z[i] * row + (u.p * v.z[i] + v.p * u.z[i]) * poly.gradB[i] -
           (u.t * v.z[i] + v.t * u.z[i]) * poly.gradS[i];
  }
  if (model->barrier >= 0) sum += b[2] * u.z[model->barrier] * v.z[model->barrier];
  return sum;
}

// Multiplies the Hessian by v once, so that the second derivatives with many directions u cost a
// dot product each. T and P components are ignored: it agrees with the full form only when u and v
// both step in z alone.
Contracted Point::contract(const Proj& v) const {
  Contracted out;
  for (int i = 0; i < nz; ++i) {
    double row = 0.0;
    for (int j = 0; j < nz; ++j) row += poly.hess[i][j] * v.d.z[j];
    out.hz[i] = row;
  }
  if (model->barrier >= 0) out.hz[model->barrier] += b[2] * v.d.z[model->barrier];
  for (int k = 0; k < model->nsites; ++k) out.site[k] = a[k][0] * v.xi[k] * inv[k];
  return out;
}

double Point::second(const Proj& u, const Contracted& v) const {
  double sum = 0.0;
  for (int i = 0; i < nz; ++i) sum += u.d.z[i] * v.hz[i];
  for (int k = 0; k < model->nsites; ++k) sum += u.xi[k] * v.site[k];
  return sum;
}

// Needs order 3. Each step in T moves a site's factor one derivative of a further and leaves one
// fewer for x ln x, whose derivatives are ln x + 1, 1/x and -1/x^2, hence the minus sign in the
// last line.
double Point::third(const Proj& pu, const Proj& pv, const Proj& pw) const {
  const Dir& u = pu.d;
  const Dir& v = pv.d;
  const Dir& w = pw.d;
  double sum = c[3] * u.t * v.t * w.t;
  for (int k = 0; k < model->nsites; ++k) {
    const double xu = pu.xi[k], xv = pv.xi[k], xw = pw.xi[k];
    sum += a[k][3] * u.t * v.t * w.t * x[k] * lnx[k] +
           a[k][2] * (u.t * v.t * xw + u.t * w.t * xv + v.t * w.t * xu) * (lnx[k] + 1.0) +
           a[k][1] * (u.t * xv * xw + v.t * xu * xw + w.t * xu * xv) * inv[k] -
           a[k][0] * xu * xv * xw * inv[k] * inv[k];
  }
  for (int i = 0; i < nz; ++i) {
    // Without u.z[i], a row can still count through u.p or u.t, which multiply v.z[i] w.z[j]
    // alone.
    if (u.z[i] == 0.0 && u.p == 0.0 && u.t == 0.0) continue;
    if (u.z[i] != 0.0)
      for (int j = 0; j < nz; ++j) {
        if (v.z[j] == 0.0) continue;
        // The same layout as addThird writes: entry (i, j, l) is at (i nz + j) nz + l.
        const double* t3 = tensor3 + (i * nz + j) * nz;
        double row = 0.0;
        for (int l = 0; l < nz; ++l) row += t3[l] * w.z[l];
        sum += u.z[i] * v.z[j] * row;
      }
    if (model->polynomials.hasPressure())
      for (int j = 0; j < nz; ++j)
        sum += poly.hessB[i][j] * (u.p * v.z[i] * w.z[j] + v.p * u.z[i] * w.z[j] + w.p * u.z[i] * v.z[j]);
    // Subtracted because G holds -T S: one direction supplies the step in T, the other two the
    // steps in z, once for each choice.
    if (model->polynomials.hasEntropy())
      for (int j = 0; j < nz; ++j)
        sum -= poly.hessS[i][j] * (u.t * v.z[i] * w.z[j] + v.t * u.z[i] * w.z[j] + w.t * u.z[i] * v.z[j]);
  }
  if (model->barrier >= 0) {
    const int j = model->barrier;
    sum += b[3] * u.z[j] * v.z[j] * w.z[j];
  }
  return sum;
}

}  // namespace orv::ordered
