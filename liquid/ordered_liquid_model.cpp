// The ordered-species liquid's set-up, species map and the builders of G and
// its partial derivatives at fixed ordering state.
//
// The ideal part is R T n M with M = sum over the species present of
// x ln x plus the water term B(x_w); the builders evaluate the general
// expressions in n = nSpecies and its s-derivatives and in the species
// derivatives u = dx/dr, v = dx/ds, q = d2x/drds, although the species map of
// this model makes n = 1, its derivatives and q zero. A species term is skipped
// where the u it multiplies is exactly 0, so the r-sums touch only the species
// that depend on each r (its own and SiO2).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/constants.h"
#include "liquid/ordered_liquid.h"

namespace orv {

namespace {

// Turns a composition r and one ordering variable s into species fractions, and from those into G,
// S and their derivatives, with OrderedLiquid as the shared workspace. setUpOrderedLiquid must
// succeed first: it sizes the parameter vectors and clears the derivative tables. rANDsTOx then
// stores the fractions that the ideal terms read, so it has to run again whenever r or s changes.
// Builders combine those ideal terms with quadratics from m.g, m.s or m.v, which they expect to be
// filled for the wanted state. Parameter derivatives come from the design-point Taylor rows
// instead.
constexpr double R = kGasConstant;

// Coefficients of the ternary H2O-CO2 term x_H2O x_CO2 sum_X WHCX[X] x_X, one
// per liquid component: none is calibrated, so the term vanishes.
constexpr double WHCX[kOlComponents] = {};
// Evaluated at compile time, so a single nonzero entry in WHCX is enough to switch the ternary
// code on.
constexpr bool anyTernaryCoefficient() {
  for (double w : WHCX)
    if (w != 0.0) return true;
  return false;
}
// Without a coefficient the term and its derivatives stay at their zeros.
constexpr bool kTernaryTerm = anyTernaryCoefficient();

// B(x_w) = x ln x + (1 - x) ln(1 - x) and its first three x-derivatives,
// present only for 0 < x_w < 1.
struct WaterTerm {
  // w may index a species array only while present is true. The zero defaults let idealM add b
  // without testing the flag.
  bool present = false;
  int w = -1;
  double b = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
};

WaterTerm waterTerm(const OrderedLiquid& m) {
  WaterTerm o;
  if (m.nH2O < 0) return o;
  const double x = m.xSpecies[m.nH2O];
  // The open interval keeps both logarithms and both reciprocals finite; written as a negated
  // test, it also turns away a NaN fraction.
  if (!(x > 0.0 && x < 1.0)) return o;
  const double y = 1.0 - x;
  o.present = true;
  o.w = m.nH2O;
  o.b = x * std::log(x) + y * std::log(y);
  o.b1 = std::log(x) - std::log(y);
  o.b2 = 1.0 / x + 1.0 / y;
  // At x = 0.2, y = 0.8 this gives b2 = 5 + 1.25 = 6.25 and b3 = 1.5625 - 25 = -23.4375. b3
  // changes sign at x = 0.5, where b1 is zero too.
  o.b3 = 1.0 / (y * y) - 1.0 / (x * x);
  return o;
}

// Guards every ln x and 1/x of the species sums. x ln x tends to 0 with x, so leaving out an
// absent species does not change M itself.
bool present(const OrderedLiquid& m, int i) { return m.xSpecies[i] > 0.0; }

// M = sum x ln x + B.
double idealM(const OrderedLiquid& m, const WaterTerm& wt) {
  double sum = 0.0;
  for (int i = 0; i < m.NE; ++i)
    if (present(m, i)) sum += m.xSpecies[i] * std::log(m.xSpecies[i]);
  return sum + wt.b;
}

// sum (ln x + 1) u_ik + B1 u_wk, into out[18].
void idealDr(const OrderedLiquid& m, const WaterTerm& wt, double* out) {
  for (int k = 0; k < kOlR; ++k) out[k] = 0.0;
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    // The +1 comes from differentiating x ln x. Water, when present, is counted here like any
    // species and then again through B1 below.
    const double f = std::log(m.xSpecies[i]) + 1.0;
    for (int k = 0; k < kOlR; ++k)
      if (m.dxSpeciesdr[i][k] != 0.0) out[k] += f * m.dxSpeciesdr[i][k];
  }
  if (wt.present)
    for (int k = 0; k < kOlR; ++k)
      if (m.dxSpeciesdr[wt.w][k] != 0.0) out[k] += wt.b1 * m.dxSpeciesdr[wt.w][k];
}

// sum u_ik u_il / x_i + B2 u_wk u_wl, into out[18][18].
void idealDrDr(const OrderedLiquid& m, const WaterTerm& wt, double out[kOlR][kOlR]) {
  for (int k = 0; k < kOlR; ++k)
    for (int l = 0; l < kOlR; ++l) out[k][l] = 0.0;
  // Adds f times the outer product of one species' u. For species 0 each u is -1, so x[0] = 0.5
  // adds 1/0.5 = 2 to every element; a species with its own r reaches just one diagonal element.
  auto add = [&](int i, double f) {
    const double* u = m.dxSpeciesdr[i];
    for (int k = 0; k < kOlR; ++k) {
      if (u[k] == 0.0) continue;
      for (int l = 0; l < kOlR; ++l)
        if (u[l] != 0.0) out[k][l] += f * u[k] * u[l];
    }
  };
  for (int i = 0; i < m.NE; ++i)
    if (present(m, i)) add(i, 1.0 / m.xSpecies[i]);
  if (wt.present) add(wt.w, wt.b2);
}

// The s-derivative of n M: sum (n (L + 1) v + n' x L) + n B1 v_w + n' B.
double idealDs(const OrderedLiquid& m, const WaterTerm& wt) {
  // Unlike idealM and idealDr, the s-derivative helpers differentiate the product n M, so n is
  // already inside their result. Callers multiply by R T alone; a further factor n would count it
  // twice.
  const double n = m.nSpecies, n1 = m.dnSpeciesds;
  double sum = 0.0;
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    const double x = m.xSpecies[i], l = std::log(x);
    sum += n * (l + 1.0) * m.dxSpeciesds[i] + n1 * x * l;
  }
  if (wt.present) sum += n * wt.b1 * m.dxSpeciesds[wt.w] + n1 * wt.b;
  return sum;
}

// The r,s-derivative of n M, into out[18].
void idealDrDs(const OrderedLiquid& m, const WaterTerm& wt, double* out) {
  const double n = m.nSpecies, n1 = m.dnSpeciesds;
  for (int k = 0; k < kOlR; ++k) out[k] = 0.0;
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    const double x = m.xSpecies[i], l = std::log(x), v = m.dxSpeciesds[i];
    for (int k = 0; k < kOlR; ++k) {
      const double u = m.dxSpeciesdr[i][k], q = m.d2xSpeciesdrds[i][k];
      if (u == 0.0 && q == 0.0) continue;
      out[k] += n1 * (l + 1.0) * u + n * (u * v / x + l * q);
    }
  }
  if (wt.present) {
    const int w = wt.w;
    for (int k = 0; k < kOlR; ++k) {
      const double u = m.dxSpeciesdr[w][k], q = m.d2xSpeciesdrds[w][k];
      out[k] += n * (wt.b2 * u * m.dxSpeciesds[w] + wt.b1 * q) + n1 * wt.b1 * u;
    }
  }
}

// The second s-derivative of n M.
double idealDs2(const OrderedLiquid& m, const WaterTerm& wt) {
  const double n = m.nSpecies, n1 = m.dnSpeciesds, n2 = m.d2nSpeciesds2;
  double sum = 0.0;
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    const double x = m.xSpecies[i], l = std::log(x), v = m.dxSpeciesds[i];
    // Product rule on n times x ln x. There is no term in a second s-derivative of x because the
    // fractions are linear in s.
    sum += n2 * x * l + 2.0 * n1 * (l + 1.0) * v + n * v * v / x;
  }
  if (wt.present) {
    const double v = m.dxSpeciesds[wt.w];
    sum += n2 * wt.b + 2.0 * n1 * wt.b1 * v + n * wt.b2 * v * v;
  }
  return sum;
}

void zero630(std::vector<double>& v) {
  // assign sets the length as well as the zeros. Builders that write through data() rely on this
  // length having been set during set-up.
  v.assign(static_cast<std::size_t>(kOlParameters), 0.0);
}

// Spreads a design-point value over the three parts of w: H, -T S, (P - 1) V.
void spread(double* out, int row, double value, double t, double p) {
  out[row] = value;
  // The layout is three consecutive blocks of kOlTableRows. With value 0.25, t = 1000 and p = 1001
  // the row gets 0.25, -250 and 250 in the H, S and V blocks; at p = 1 the V block is zero.
  out[kOlTableRows + row] = -t * value;
  out[2 * kOlTableRows + row] = (p - 1.0) * value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and species map

bool setUpOrderedLiquid(OrderedLiquid& m) {
  // A failed attempt leaves ready false, so the table checks run again on the next call, and
  // callers must test the result before using m. All mismatches are gathered into one message
  // before returning.
  if (m.ready) return true;
  std::string failure;
  if (nls == 0) failure += "Error in initializeLiquid() [liquid].  Number of species is zero.\n";
  if (nlc != kOlComponents) {
    char text[120];
    std::snprintf(text, sizeof text, "Error in initializeLiquid() [liquid].  Constant NA is not equal to nlc (%d).\n", nlc);
    failure += text;
  }
  if (nls - nlc != kOlSpecies - kOlComponents) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "Error in initializeLiquid() [liquid].  Constant NS is not equal to nls-nlc (%d).\n", nls - nlc);
    failure += text;
  }
  if (!failure.empty()) {
    // The tables never change shape within a process: one report is enough.
    if (failure != m.setupFailure) std::fputs(failure.c_str(), stdout);
    m.setupFailure = failure;
    return false;
  }
  m.setupFailure.clear();
  m.NE = nls;
  m.nH2O = m.nCO2 = -1;
  for (int i = 0; i < m.NE; ++i) {
    const char* label = liquid[i].label;
    // The first match wins, and -1 remains when no label matches. waterTerm and the ternary term
    // both treat that as no such species.
    if (m.nH2O < 0 && (std::strcmp(label, "H2O") == 0 || std::strcmp(label, "h2o") == 0)) m.nH2O = i;
    if (m.nCO2 < 0 && (std::strcmp(label, "CO2") == 0 || std::strcmp(label, "co2") == 0)) m.nCO2 = i;
  }
  for (std::vector<double>* v : {&m.dgdw, &m.d2gdsdw, &m.d2gdtdw, &m.d3gds2dw, &m.d3gdsdtdw, &m.dsdw, &m.d2sdtdw})
    zero630(*v);
  for (std::vector<double>* v : {&m.d2gdrdw, &m.d3gdrdsdw, &m.d3gdrdtdw})
    v->assign(static_cast<std::size_t>(kOlR) * kOlParameters, 0.0);

  // Species points: the components at the origin and the unit vectors, each
  // further species where its formula puts it in the component basis.
  for (int e = 0; e < kOlSpecies; ++e)
    for (int c = 0; c < kOlCoordinates; ++c) m.rsEndmembers[e][c] = 0.0;
  for (int e = 0; e < kOlComponents; ++e) {
    m.weights[e] = 1.0;
    if (e > 0) m.rsEndmembers[e][e - 1] = 1.0;
  }
  // Goes from species to oxides to components: oxStoich gives the oxides of the species, liqStoich
  // the components of each oxide. n[j] therefore ends as the amount of component j in one unit of
  // the species.
  for (int e = kOlComponents; e < m.NE; ++e) {
    double n[kOlComponents] = {};
    for (int o = 0; o < nc; ++o) {
      const double ox = liquid[e].oxStoich[static_cast<std::size_t>(o)];
      if (ox == 0.0) continue;
      for (int j = 0; j < kOlComponents; ++j) n[j] += ox * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
    }
    double total = 0.0;
    for (double nj : n) total += nj;
    // The total is kept as the weight and the coordinates are normalised by it. Amounts of 1, 1
    // and -1, the last for component 0, total 1, so the weight is 1 and the two r coordinates are
    // 1. A zero total leaves the amounts undivided.
    m.weights[e] = total;
    for (int k = 1; k < kOlComponents; ++k) m.rsEndmembers[e][k - 1] = total != 0.0 ? n[k] / total : n[k];
    m.rsEndmembers[e][kOlSCoordinate] = 1.0;
  }
  // rANDsTOx writes only the entries that are nonzero, and nothing among the builders clears these
  // tables, so the zeros set here must stay in place for the life of m.
  for (int i = 0; i < kOlSpecies; ++i) {
    m.dxSpeciesds[i] = 0.0;
    for (int k = 0; k < kOlR; ++k) m.dxSpeciesdr[i][k] = m.d2xSpeciesdrds[i][k] = 0.0;
  }

  // The fit is done only when reading the coefficients reports failure. ready is set after either
  // path, so later calls skip this work.
  if (!readTaylorCoefficients(m)) fitTaylorCoefficients(m);
  m.ready = true;
  return true;
}

// Returns 1 for an admissible state and 0 otherwise. The ordering step moves s from species 10 and
// 14 into 0 and 19, which keeps the sum at 1. With r[9] = 0.2, r[13] = 0.3, the rest zero and s =
// 0.1: x[0] = 0.6, x[10] = 0.1, x[14] = 0.2, x[19] = 0.1.
int rANDsTOx(OrderedLiquid& m, const double* r, double s) {
  double sum = 0.0;
  for (int k = 0; k < kOlR; ++k) sum += r[k];
  double* x = m.xSpecies;
  x[0] = 1.0 - sum + s;
  for (int k = 1; k < kOlComponents; ++k) x[k] = r[k - 1];
  // Must follow the loop that copies r, which would otherwise overwrite the subtraction.
  x[10] -= s;
  x[14] -= s;
  x[19] = s;
  // Rejects negative and NaN fractions. By then xSpecies already holds the rejected values, so
  // after a 0 the builders must not be called until another state has been accepted.
  for (int i = 0; i < kOlSpecies; ++i)
    if (!(x[i] >= 0.0)) return 0;
  for (int k = 0; k < kOlR; ++k) {
    m.dxSpeciesdr[0][k] = -1.0;
    m.dxSpeciesdr[k + 1][k] = 1.0;
  }
  m.dxSpeciesds[0] = 1.0;
  m.dxSpeciesds[10] = -1.0;
  m.dxSpeciesds[14] = -1.0;
  m.dxSpeciesds[19] = 1.0;
  m.nSpecies = 1.0;
  m.dnSpeciesds = m.d2nSpeciesds2 = m.d3nSpeciesds3 = 0.0;
  return 1;
}

// ---------------------------------------------------------------------------
// Coefficient sets

double quadraticValue(const QuadraticSet& q, const double* r, double s) {
  double sum = q.c + q.s * s + q.ss * s * s;
  for (int k = 0; k < kOlR; ++k) {
    const double rk = r[k];
    // Every term of inner is multiplied by rk, so a zero coordinate can be skipped without
    // changing the sum.
    if (rk == 0.0) continue;
    double inner = q.r[k] + q.rs[k] * s + q.rr[k][k] * rk;
    // Only the upper triangle is read, so rr[k][l] holds the full cross coefficient, not half of
    // it. With rr[0][0] = 3, rr[0][1] = 4 and r = (0.5, 0.25) the pair terms give 0.75 + 0.5 =
    // 1.25.
    for (int l = k + 1; l < kOlR; ++l) inner += q.rr[k][l] * r[l];
    sum += inner * rk;
  }
  return sum;
}

// Reads both triangles of rr, so the array must be symmetric to agree with quadraticValue. For
// rr[0][0] = 3, rr[0][1] = 4 and r = (0.5, 0.25) the pair terms give 3 + 1 = 4 for k = 0.
double quadraticDr(const QuadraticSet& q, const double* r, double s, int k) {
  double sum = q.r[k] + q.rs[k] * s + 2.0 * q.rr[k][k] * r[k];
  for (int l = 0; l < kOlR; ++l)
    if (l != k) sum += q.rr[k][l] * r[l];
  return sum;
}

double quadraticDs(const QuadraticSet& q, const double* r, double s) {
  double sum = q.s + 2.0 * q.ss * s;
  for (int k = 0; k < kOlR; ++k) sum += q.rs[k] * r[k];
  return sum;
}

double quadraticDrDr(const QuadraticSet& q, int k, int l) { return k == l ? 2.0 * q.rr[k][k] : q.rr[k][l]; }

double linearValue(const LinearSet& q, const double* r, double s) {
  double sum = q.c + q.s * s;
  for (int k = 0; k < kOlR; ++k) sum += q.r[k] * r[k];
  return sum;
}

// ---------------------------------------------------------------------------
// Builders

double fillG(OrderedLiquid& m, const double* r, double s, double t) {
  // Refreshes gT before it is read below. Each r-derivative builder with a ternary part does the
  // same with its own mask bit.
  ternaryH2OCO2terms(m, 1, r);
  return quadraticValue(m.g, r, s) + R * t * m.nSpecies * idealM(m, waterTerm(m)) + m.gT;
}

void fillDGDR(OrderedLiquid& m, const double* r, double s, double t) {
  ternaryH2OCO2terms(m, 2, r);
  double ideal[kOlR];
  idealDr(m, waterTerm(m), ideal);
  // n depends on s but not on r, so it stays a plain factor in the pure r-derivatives.
  const double f = R * t * m.nSpecies;
  for (int k = 0; k < kOlR; ++k) m.dgdr[k] = quadraticDr(m.g, r, s, k) + f * ideal[k] + m.dgdrT[k];
}

double fillDGDS(OrderedLiquid& m, const double* r, double s, double t) {
  // No ternary call is needed: that term is built from component fractions, which depend on r
  // alone, so its s-derivatives vanish.
  m.dgds = quadraticDs(m.g, r, s) + R * t * idealDs(m, waterTerm(m));
  return m.dgds;
}

void fillD2GDR2(OrderedLiquid& m, const double* r, double t) {
  ternaryH2OCO2terms(m, 4, r);
  double ideal[kOlR][kOlR];
  idealDrDr(m, waterTerm(m), ideal);
  const double f = R * t * m.nSpecies;
  for (int k = 0; k < kOlR; ++k)
    for (int l = 0; l < kOlR; ++l) m.d2gdr2[k][l] = quadraticDrDr(m.g, k, l) + f * ideal[k][l] + m.d2gdr2T[k][l];
}

void fillD2GDRDS(OrderedLiquid& m, double t) {
  double ideal[kOlR];
  idealDrDs(m, waterTerm(m), ideal);
  for (int k = 0; k < kOlR; ++k) m.d2gdrds[k] = m.g.rs[k] + R * t * ideal[k];
}

void fillD2GDS2(OrderedLiquid& m, double t) { m.d2gds2 = 2.0 * m.g.ss + R * t * idealDs2(m, waterTerm(m)); }

// A quadratic has no third derivatives and the ternary term has no s, so only the ideal part
// remains.
void fillD3GDR2DS(OrderedLiquid& m, double t) {
  const WaterTerm wt = waterTerm(m);
  const double n = m.nSpecies, n1 = m.dnSpeciesds;
  for (int k = 0; k < kOlR; ++k)
    for (int l = 0; l < kOlR; ++l) m.d3gdr2ds[k][l] = 0.0;
  auto add = [&](int i, double b2, double b3) {
    const double* u = m.dxSpeciesdr[i];
    const double* q = m.d2xSpeciesdrds[i];
    const double v = m.dxSpeciesds[i];
    for (int k = 0; k < kOlR; ++k) {
      if (u[k] == 0.0 && q[k] == 0.0) continue;
      for (int l = 0; l < kOlR; ++l) {
        if (u[l] == 0.0 && q[l] == 0.0) continue;
        // The s-derivative of n b2 u_k u_l, where b3 v is the change of b2 with s. With n = 1 and
        // n1 = q = 0 just b3 v u_k u_l survives: species 0 at x = 0.5 gives -4 for every k, l
        // before the factor R T.
        m.d3gdr2ds[k][l] += n1 * b2 * u[k] * u[l] + n * (b2 * (u[k] * q[l] + u[l] * q[k]) + b3 * v * u[k] * u[l]);
      }
    }
  };
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    const double x = m.xSpecies[i];
    // For a species term, the roles of B2 and B3 are played by 1/x and -1/x^2.
    add(i, 1.0 / x, -1.0 / (x * x));
  }
  if (wt.present) add(wt.w, wt.b2, wt.b3);
  for (int k = 0; k < kOlR; ++k)
    for (int l = 0; l < kOlR; ++l) m.d3gdr2ds[k][l] *= R * t;
}

void fillD3GDRDS2(OrderedLiquid& m, double t) {
  const WaterTerm wt = waterTerm(m);
  const double n = m.nSpecies, n1 = m.dnSpeciesds, n2 = m.d2nSpeciesds2;
  for (int k = 0; k < kOlR; ++k) m.d3gdrds2[k] = 0.0;
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    const double x = m.xSpecies[i], l = std::log(x), v = m.dxSpeciesds[i];
    for (int k = 0; k < kOlR; ++k) {
      const double u = m.dxSpeciesdr[i][k], q = m.d2xSpeciesdrds[i][k];
      if (u == 0.0 && q == 0.0) continue;
      m.d3gdrds2[k] += n2 * (l + 1.0) * u + 2.0 * n1 * (u * v / x + l * q) + n * (2.0 * v * q / x - u * v * v / (x * x));
    }
  }
  if (wt.present) {
    const int w = wt.w;
    const double v = m.dxSpeciesds[w];
    for (int k = 0; k < kOlR; ++k) {
      const double u = m.dxSpeciesdr[w][k], q = m.d2xSpeciesdrds[w][k];
      m.d3gdrds2[k] += n2 * wt.b1 * u + 2.0 * n1 * (wt.b2 * u * v + wt.b1 * q) + n * (2.0 * wt.b2 * v * q + wt.b3 * u * v * v);
    }
  }
  for (int k = 0; k < kOlR; ++k) m.d3gdrds2[k] *= R * t;
}

void fillD3GDS3(OrderedLiquid& m, double t) {
  const WaterTerm wt = waterTerm(m);
  const double n = m.nSpecies, n1 = m.dnSpeciesds, n2 = m.d2nSpeciesds2, n3 = m.d3nSpeciesds3;
  double sum = 0.0;
  for (int i = 0; i < m.NE; ++i) {
    if (!present(m, i)) continue;
    const double x = m.xSpecies[i], l = std::log(x), v = m.dxSpeciesds[i];
    // With n = 1 only the last term counts, and its sign follows v: x[0] = 0.5 with v = 1 adds -4,
    // while x[10] = 0.2 with v = -1 adds +25.
    sum += n3 * x * l + 3.0 * n2 * (l + 1.0) * v + 3.0 * n1 * v * v / x - n * v * v * v / (x * x);
  }
  if (wt.present) {
    const double v = m.dxSpeciesds[wt.w];
    sum += n3 * wt.b + 3.0 * n2 * wt.b1 * v + 3.0 * n1 * wt.b2 * v * v + n * wt.b3 * v * v * v;
  }
  m.d3gds3 = R * t * sum;
}

// Ideal and ternary parts of the third r-derivatives; Q_G has none. Each
// species adds over the triples of the r it depends on (SiO2: all of them,
// any other: its own); the symmetric array is formed for k <= l <= n and
// mirrored.
void fillD3GDR3(OrderedLiquid& m, const double* r, double t) {
  ternaryH2OCO2terms(m, 8, r);
  const WaterTerm wt = waterTerm(m);
  auto& d3 = m.d3gdr3;
  for (int k = 0; k < kOlR; ++k)
    for (int l = k; l < kOlR; ++l)
      for (int n = l; n < kOlR; ++n) d3[k][l][n] = 0.0;
  auto add = [&](int i, double c) {
    const double* u = m.dxSpeciesdr[i];
    int nz[kOlR], count = 0;
    for (int k = 0; k < kOlR; ++k)
      if (u[k] != 0.0) nz[count++] = k;
    for (int a = 0; a < count; ++a)
      for (int b = a; b < count; ++b)
        for (int e = b; e < count; ++e) d3[nz[a]][nz[b]][nz[e]] += c * u[nz[a]] * u[nz[b]] * u[nz[e]];
  };
  for (int i = 0; i < m.NE; ++i)
    if (present(m, i)) add(i, -1.0 / (m.xSpecies[i] * m.xSpecies[i]));
  if (wt.present) add(wt.w, wt.b3);
  const double f = R * t * m.nSpecies;
  for (int k = 0; k < kOlR; ++k)
    for (int l = k; l < kOlR; ++l)
      for (int n = l; n < kOlR; ++n) {
        const double value = f * d3[k][l][n] + m.d3gdr3T[k][l][n];
        // Safe to do in place: of the six permutations only k <= l <= n is ever read by this loop,
        // so mirroring cannot alter a triple still to be scaled.
        d3[k][l][n] = d3[k][n][l] = d3[l][k][n] = d3[l][n][k] = d3[n][k][l] = d3[n][l][k] = value;
      }
}

double fillS(OrderedLiquid& m, const double* r, double s) {
  // S is -dG/dT, hence the minus before the ideal part. The ternary term carries no temperature
  // and does not appear.
  return quadraticValue(m.s, r, s) - R * m.nSpecies * idealM(m, waterTerm(m));
}

void fillD2GDRDT(OrderedLiquid& m, const double* r, double s) {
  double ideal[kOlR];
  idealDr(m, waterTerm(m), ideal);
  // Signs are opposite to fillS because this is -dS/dr. The same reversal holds for the other
  // T-derivative builders below.
  for (int k = 0; k < kOlR; ++k) m.d2gdrdt[k] = -quadraticDr(m.s, r, s, k) + R * m.nSpecies * ideal[k];
}

void fillD2GDSDT(OrderedLiquid& m, const double* r, double s) {
  m.d2gdsdt = -quadraticDs(m.s, r, s) + R * idealDs(m, waterTerm(m));
}

void fillD3GDR2DT(OrderedLiquid& m) {
  double ideal[kOlR][kOlR];
  idealDrDr(m, waterTerm(m), ideal);
  for (int k = 0; k < kOlR; ++k)
    for (int l = 0; l < kOlR; ++l) m.d3gdr2dt[k][l] = -quadraticDrDr(m.s, k, l) + R * m.nSpecies * ideal[k][l];
}

void fillD3GDRDSDT(OrderedLiquid& m) {
  double ideal[kOlR];
  idealDrDs(m, waterTerm(m), ideal);
  for (int k = 0; k < kOlR; ++k) m.d3gdrdsdt[k] = -m.s.rs[k] + R * ideal[k];
}

void fillD3GDS2DT(OrderedLiquid& m) {
  m.d3gds2dt = -2.0 * m.s.ss + R * idealDs2(m, waterTerm(m));
}

// The ideal part does not depend on pressure, so the volume coefficients alone give this
// derivative.
void fillD2GDSDP(OrderedLiquid& m, const double* r, double s) { m.d2gdsdp = quadraticDs(m.v, r, s); }

void fillD3GDRDSDP(OrderedLiquid& m) {
  for (int k = 0; k < kOlR; ++k) m.d3gdrdsdp[k] = m.v.rs[k];
}

// ---------------------------------------------------------------------------
// Parameter derivatives

double designPointValue(const OrderedLiquid& m, int point, const double* r, double s) {
  // One row of kOlTerms per design point: the constant, the linear terms by coordinate, then the
  // quadratic terms located by termOf.
  const double* c = &m.taylorCoeff[static_cast<std::size_t>(point) * kOlTerms];
  double sum = c[0] + c[1 + kOlSCoordinate] * s;
  for (int k = 0; k < kOlR; ++k) sum += c[1 + k] * r[k];
  if (point < kOlSpecies) return sum;  // species rows have no quadratic part
  for (int a = 0; a < kOlCoordinates; ++a) {
    const double za = a == kOlSCoordinate ? s : r[a];
    if (za == 0.0) continue;
    for (int b = a; b < kOlCoordinates; ++b) {
      const double zb = b == kOlSCoordinate ? s : r[b];
      sum += c[termOf(a, b)] * za * zb;
    }
  }
  return sum;
}

double designPointDr(const OrderedLiquid& m, int point, const double* r, double s, int k) {
  const double* c = &m.taylorCoeff[static_cast<std::size_t>(point) * kOlTerms];
  double sum = c[1 + k];
  if (point < kOlSpecies) return sum;
  sum += 2.0 * c[termOf(k, k)] * r[k] + c[termOf(k, kOlSCoordinate)] * s;
  for (int l = 0; l < kOlR; ++l)
    if (l != k) sum += c[termOf(l < k ? l : k, l < k ? k : l)] * r[l];
  return sum;
}

double designPointDs(const OrderedLiquid& m, int point, const double* r, double s) {
  const double* c = &m.taylorCoeff[static_cast<std::size_t>(point) * kOlTerms];
  double sum = c[1 + kOlSCoordinate];
  if (point < kOlSpecies) return sum;
  sum += 2.0 * c[termOf(kOlSCoordinate, kOlSCoordinate)] * s;
  for (int k = 0; k < kOlR; ++k) sum += c[termOf(k, kOlSCoordinate)] * r[k];
  return sum;
}

void fillDGDW(OrderedLiquid& m, const double* r, double s, double t, double p) {
  for (int row = 0; row < kOlTableRows; ++row) spread(m.dgdw.data(), row, designPointValue(m, designPointOf(row), r, s), t, p);
}

void fillD2GDRDW(OrderedLiquid& m, const double* r, double s, double t, double p) {
  for (int k = 0; k < kOlR; ++k) {
    // Each r coordinate owns a contiguous run of kOlParameters values, itself divided into the
    // three blocks written by spread.
    double* out = &m.d2gdrdw[static_cast<std::size_t>(k) * kOlParameters];
    for (int row = 0; row < kOlTableRows; ++row) spread(out, row, designPointDr(m, designPointOf(row), r, s, k), t, p);
  }
}

void fillD2GDSDW(OrderedLiquid& m, const double* r, double s, double t, double p) {
  for (int row = 0; row < kOlTableRows; ++row) spread(m.d2gdsdw.data(), row, designPointDs(m, designPointOf(row), r, s), t, p);
}

void fillD2GDTDW(OrderedLiquid& m, const double* r, double s) {
  // The H and V blocks have no temperature dependence, so they stay at these zeros and only the
  // middle block is filled, with the T-derivative of -T times the value.
  zero630(m.d2gdtdw);
  for (int row = 0; row < kOlTableRows; ++row)
    m.d2gdtdw[static_cast<std::size_t>(kOlTableRows + row)] = -designPointValue(m, designPointOf(row), r, s);
}

void fillD3GDS2DW(OrderedLiquid& m, double t, double p) {
  zero630(m.d3gds2dw);
  // Rows beyond kOlPairs keep the zeros from above, as do pairs whose s-squared coefficient is
  // zero. The factor 2 comes from differentiating s squared twice.
  for (int row = 0; row < kOlPairs; ++row) {
    const double c = m.taylorCoeff[static_cast<std::size_t>(designPointOf(row)) * kOlTerms + termOf(kOlSCoordinate, kOlSCoordinate)];
    if (c != 0.0) spread(m.d3gds2dw.data(), row, 2.0 * c, t, p);
  }
}

void fillD3GDSDTDW(OrderedLiquid& m, const double* r, double s) {
  zero630(m.d3gdsdtdw);
  for (int row = 0; row < kOlTableRows; ++row)
    m.d3gdsdtdw[static_cast<std::size_t>(kOlTableRows + row)] = -designPointDs(m, designPointOf(row), r, s);
}

// ---------------------------------------------------------------------------
// Ternary term: G_ter = a b c with a = x_H2O, b = x_CO2 and c = sum WHCX x,
// three functions linear in r (x_0 = 1 - sum r).

void ternaryH2OCO2terms(OrderedLiquid& m, int mask, const double* r) {
  if (!kTernaryTerm) return;
  const int iw = m.nH2O, ic = m.nCO2;
  // Component 0 has no r coordinate of its own, so both indices must be above 0 for the iw - 1 and
  // ic - 1 entries below to exist. When inactive, the requested outputs are written as zeros.
  const bool active = iw > 0 && ic > 0 && iw < kOlComponents && ic < kOlComponents;
  double x[kOlComponents];
  componentFractions(r, x);
  double c = 0.0;
  double da[kOlR] = {}, db[kOlR] = {}, dc[kOlR] = {};
  const double a = active ? x[iw] : 0.0, b = active ? x[ic] : 0.0;
  if (active) {
    for (int i = 0; i < kOlComponents; ++i) c += WHCX[i] * x[i];
    da[iw - 1] = 1.0;
    db[ic - 1] = 1.0;
    // Raising r[k] adds to component k + 1 and takes the same amount from component 0, hence the
    // difference of two coefficients.
    for (int k = 0; k < kOlR; ++k) dc[k] = WHCX[k + 1] - WHCX[0];
  }
  if (mask & 1) m.gT = a * b * c;
  if (mask & 2)
    for (int k = 0; k < kOlR; ++k) m.dgdrT[k] = da[k] * b * c + a * db[k] * c + a * b * dc[k];
  if (mask & 4)
    for (int k = 0; k < kOlR; ++k)
      for (int l = 0; l < kOlR; ++l)
        m.d2gdr2T[k][l] = (da[k] * db[l] + da[l] * db[k]) * c + (da[k] * dc[l] + da[l] * dc[k]) * b +
                          (db[k] * dc[l] + db[l] * dc[k]) * a;
  if (mask & 8)
    for (int k = 0; k < kOlR; ++k)
      for (int l = 0; l < kOlR; ++l)
        for (int n = 0; n < kOlR; ++n)
          m.d3gdr3T[k][l][n] = da[k] * (db[l] * dc[n] + db[n] * dc[l]) + da[l] * (db[k] * dc[n] + db[n] * dc[k]) +
                               da[n] * (db[k] * dc[l] + db[l] * dc[k]);
}

}  // namespace orv
