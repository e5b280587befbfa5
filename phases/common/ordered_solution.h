// Solid solutions whose Gibbs energy is a polynomial in the composition and
// ordering variables plus weighted X ln X terms of site fractions that are
// affine in them:
//
//   G(r, s; T, P) = A(z) + (P - 1) B(z) + R T sum_k w_k(T) X_k ln X_k + c(T),
//   z = (r, s),  w_k = alpha_k + beta_k f(T),  c(T) = gamma T f(T),
//
// with f an optional function of temperature (a short-range-order fraction).
// The ordering state s minimises G at fixed r, T and P, and every property of
// the phase is taken along that equilibrium; the pure end members are the
// same energy at their own compositions, each in its own equilibrium order.
//
// This file holds what the two rhombohedral oxide models share: the energy's
// partial derivatives as multilinear forms in (z, T, P), the safeguarded
// ordering solve, the derivatives of s by implicit differentiation, and the
// mixing operations assembled from totals along the ordering equilibrium.
// A model supplies its polynomial, sites and end members and keeps its own
// per-thread caches.
#pragma once

#include <cstddef>
#include <vector>

namespace orv::ordered {

inline constexpr int kMaxR = 4;                  // composition variables
inline constexpr int kMaxS = 3;                  // ordering variables
inline constexpr int kMaxZ = kMaxR + kMaxS;      // z = (r, s)
inline constexpr int kMaxQ = kMaxR + 2;          // parameters of s: r, T, P
inline constexpr int kMaxSites = 14;
inline constexpr int kMaxMembers = kMaxR + 1;
inline constexpr double kLn2 = 0.6931471805599453;

// A polynomial in z of degree four at most. Built (with allocation) when a
// model's parameters are set; evaluated without allocation.
class Polynomial {
 public:
  Polynomial() = default;
  explicit Polynomial(double constant);
  static Polynomial variable(int index);

  Polynomial operator+(const Polynomial& other) const;
  Polynomial operator-(const Polynomial& other) const;
  Polynomial operator*(const Polynomial& other) const;
  friend Polynomial operator*(double c, const Polynomial& p);

  double value(const double* z) const;
  // Adds weight times this polynomial, with z_0 .. z_nr-1 fixed at r, to a
  // polynomial in the remaining (at most three) variables, kept as its
  // coefficients over their exponents: out[e0][e1][e2].
  void collapse(const double* r, int nr, double weight, double (*out)[5][5]) const;

 private:
  friend class PolynomialPair;
  struct Term {
    double c = 0.0;
    int degree = 0;
    int var[4] = {0, 0, 0, 0};  // ascending
  };
  void add(const Term& t);
  std::vector<Term> terms_;
};

// A(z) + d B(z) for the d of a call, A and B sharing one pass over their
// monomials.
class PolynomialPair {
 public:
  PolynomialPair() = default;
  PolynomialPair(const Polynomial& a, const Polynomial& b);
  // Adds A + d B (value, gradient, Hessian and, when `third` is not null, the
  // third-derivative tensor [nz][nz][nz]) and B alone (value, gradient,
  // Hessian) to the outputs.
  void addDerivatives(const double* z, int nz, double d, double* value, double* grad,
                      double (*hess)[kMaxZ], double* third, double* valueB, double* gradB,
                      double (*hessB)[kMaxZ]) const;

 private:
  struct Term {
    double a = 0.0, b = 0.0;
    int degree = 0;
    int var[4] = {0, 0, 0, 0};
  };
  std::vector<Term> terms_;
};

// A site fraction X = c0 + c . z with weight alpha + beta f(T) in the
// configurational sum; `n`, `at` and `by` list its non-zero coefficients,
// `moved` whether an ordering variable moves it (set by setSite).
struct Site {
  double c0 = 0.0;
  double c[kMaxZ] = {};
  double alpha = 1.0;
  double beta = 0.0;
  int n = 0;
  int at[kMaxZ] = {};
  double by[kMaxZ] = {};
  bool moved = false;
};

struct EnergyModel {
  int nr = 0;
  int ns = 0;
  int owner[kMaxS] = {};  // the composition variable whose cation s_l moves
  int nsites = 0;
  Site site[kMaxSites];
  Polynomial base;      // A(z)
  Polynomial pressure;  // B(z), the coefficient of P - 1
  PolynomialPair both;  // the two for evaluation (set by compile)
  // f, f', f'', f''' at T; null means f = 0.
  void (*sro)(double t, double* f) = nullptr;
  double gamma = 0.0;
  // G is even in s (the two layers are alike): s = 0 is then always
  // stationary, and the solve weighs it against the ordered minimum it finds.
  bool evenInS = false;
};

// Sets site k of the model from its coefficients over z and its weight.
void setSite(EnergyModel& m, int k, double c0, const double* c, double alpha, double beta);
// Makes the model ready for evaluation once its polynomials are set.
void compile(EnergyModel& m);

// The end members: member i is the pure phase at the vertex where r_j = 1 for
// the j with memberOfR[j] = i; the dependent member is r = 0.
struct Members {
  int na = 0;
  int memberOfR[kMaxR] = {};
  int dependent = 0;
};

// A direction in (z, T, P).
struct Dir {
  double z[kMaxZ] = {};
  double t = 0.0;
  double p = 0.0;
};

// A direction with the change of every site fraction along it.
struct Proj {
  Dir d;
  double xi[kMaxSites] = {};
};

// A direction in z alone, contracted with the second derivatives of G.
struct Contracted {
  double hz[kMaxZ] = {};       // d2G/dz2 times its z-part
  double site[kMaxSites] = {};  // R T w_k / X_k times its site changes
};

// G and its partial derivatives at one (z, T, P), with the site fractions
// floored at DBL_EPSILON wherever they are not positive.
struct Point {
  const EnergyModel* model = nullptr;
  int nz = 0;
  double t = 0.0, p = 0.0, d = 0.0;  // d = P - 1
  double z[kMaxZ] = {};
  double raw[kMaxSites] = {};  // unfloored
  double x[kMaxSites] = {}, lnx[kMaxSites] = {}, inv[kMaxSites] = {};
  double a[kMaxSites][4] = {};  // R T w_k and its T-derivatives
  double c[4] = {};             // c(T) and its T-derivatives
  // The polynomial part: A + (P - 1) B and its derivatives in z (grad, hess,
  // tensor3), and B alone with its derivatives (those in P).
  double poly = 0.0, polyB = 0.0;
  double grad[kMaxZ] = {}, gradB[kMaxZ] = {};
  double hess[kMaxZ][kMaxZ] = {}, hessB[kMaxZ][kMaxZ] = {};
  bool hasThird = false;
  double tensor3[kMaxZ * kMaxZ * kMaxZ];  // third derivatives, written only with hasThird

  Proj project(const Dir& d) const;
  // d2G/ds_l dq for the ordering variable l and the parameter q (r_j, T, P).
  double secondInS(int l, int q) const;
  // dG/dz for every z at once.
  void gradientZ(double* out) const;
  double value() const;
  double first(const Dir& u) const;
  double second(const Proj& u, const Proj& v) const;
  // The same for two directions in z alone (no T or P part), one contracted.
  Contracted contract(const Proj& v) const;
  double second(const Proj& u, const Contracted& v) const;
  double third(const Proj& u, const Proj& v, const Proj& w) const;  // needs hasThird
};

void evaluate(const EnergyModel& m, double t, double p, const double* r, const double* s,
              bool third, Point& out);

// The last ordering solve of a model in one thread.
struct OrderingState {
  double t = -9999.0;
  double p = -9999.0;
  double r[kMaxR] = {-9999.0, -9999.0, -9999.0, -9999.0};
  double s[kMaxS] = {2.0, 2.0, 2.0};
  bool free[kMaxS] = {};     // ordering variables not fixed by an absent cation
  double inverse[kMaxS][kMaxS] = {};  // (-d2G/ds2)^-1 over the free variables
  long solves = 0;
  int iterations = 0;
  bool converged = false;
};

// Brings `st` to the ordering equilibrium at (T, P, r); with `reuse` a state
// already solved for exactly these inputs is kept.
void solve(const EnergyModel& m, OrderingState& st, double t, double p, const double* r, bool reuse);

// First derivatives of s in the first nq parameters q = (r_0 .. r_nr-1, T, P):
// d1[q][l] = ds_l/dq.
void orderingFirst(const EnergyModel& m, const OrderingState& st, const Point& pt,
                   double d1[kMaxQ][kMaxS], int nq);
// d2s/dq dq2 for one pair (needs pt.hasThird and d1).
void orderingSecond(const EnergyModel& m, const OrderingState& st, const Point& pt,
                    const double d1[kMaxQ][kMaxS], int q, int q2, double* out);

// The ordering solve's outputs by mask bits 1 .. 512 (s, ds/dr, ds/dT, ds/dP,
// d2s/dr2, d2s/drdT, d2s/drdP, d2s/dT2, d2s/dTdP, d2s/dP2; contiguous,
// row-major, first index that of s).
void orderOutputs(const EnergyModel& m, OrderingState& st, bool reuse, int mask, double t,
                  double p, const double* r, double* s, double* dsdr, double* dsdt, double* dsdp,
                  double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
                  double* d2sdtdp, double* d2sdp2);

// Properties of the pure end members at their own equilibrium order: G, H, S,
// Cp, dCp/dT, V, dV/dT, dV/dP, d2V/dT2, d2V/dTdP, d2V/dP2, and the ordering
// state of each vertex with its T and P derivatives.
enum PureProperty { kG, kH, kS, kCp, kDcpdt, kV, kDvdt, kDvdp, kD2vdt2, kD2vdtdp, kD2vdp2, kPureCount };
struct PureState {
  double t = -9999.0;
  double p = -9999.0;
  double value[kPureCount][kMaxMembers] = {};
  // Ordering variable l at the vertex of its owner: s, ds/dT, ds/dP,
  // d2s/dT2, d2s/dTdP, d2s/dP2.
  double order[6][kMaxS] = {};
  long solves = 0;
};

// A phase model as the operations see it.
struct PhaseModel {
  const EnergyModel* energy = nullptr;
  Members members;
  OrderingState& (*ordering)() = nullptr;  // this thread's mixture cache
  PureState& (*pure)() = nullptr;          // this thread's pure end-member cache
  const unsigned char* noSave = nullptr;   // set: caches are written, never reused
  double exclusion = 0.05;
};

const PureState& pureReferences(const PhaseModel& pm, double t, double p);

// End-member mole fractions in member order; the dependent one as 1 - sum r.
void moleFractions(const PhaseModel& pm, const double* r, double* x);

// The conversions of `con` from end-member moles (outputs 4 r, 8 x, 16 dr/dm,
// 32 d2r/dm2, 128 d3r/dm3; zeros when the moles sum to exactly 0) and from r
// (outputs 8 x, 64 dx/dr). Masks outside these bits are the caller's.
void convertMoles(const PhaseModel& pm, int outMask, const double* m, double* r, double* x,
                  double** dm, double*** d2m, double**** d3m);
void convertComposition(const PhaseModel& pm, int outMask, const double* r, double* x, double** dr);

// The mixing operations (contract of the solution-phase operations). `act`
// with mask 0 and an activity array gives the activities of bit 1.
void act(const PhaseModel& pm, int mask, double t, double p, const double* r, double* a,
         double* mu, double** dadr);
void gmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* g,
          double* dgdr, double** d2gdr2, double*** d3gdr3);
void hmix(const PhaseModel& pm, double t, double p, const double* r, double* h);
void smix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* s,
          double* dsdr, double** d2sdr2);
void cpmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* cp,
           double* dcpdt, double* dcpdr);
void vmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* v,
          double* dvdr, double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2,
          double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp);

// Gibbs energy of mixing at a given ordering state (+infinity where a site
// fraction that s moves would be negative), for tests.
double gibbsAt(const PhaseModel& pm, double t, double p, const double* r, const double* s);

// The ordering of the pure end members (bits 1 s, 2 ds/dT, 4 ds/dP, 8 d2s/dT2,
// 16 d2s/dTdP, 32 d2s/dP2; one value per ordering variable, at the vertex of
// its own end member) and their properties (G, H, S, Cp, dCp/dT, V; na values
// each, null where not wanted), for tests.
void pureOrderOutputs(const PhaseModel& pm, int mask, double t, double p, double* s, double* dsdt,
                      double* dsdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2);
void pureProperties(const PhaseModel& pm, double t, double p, double* g, double* h, double* s,
                    double* cp, double* dcpdt, double* v);

// What tests read of an ordered model besides its ordering probe.
struct ModelProbe {
  void (*pureOrder)(int mask, double t, double p, double* s, double* dsdt, double* dsdp,
                    double* d2sdt2, double* d2sdtdp, double* d2sdp2) = nullptr;
  void (*properties)(double t, double p, double* g, double* h, double* s, double* cp,
                     double* dcpdt, double* v) = nullptr;
  // Whether the last mixture solve met its step tolerance.
  bool (*lastConverged)() = nullptr;
  // Number of pure end-member solves so far in this thread.
  long (*pureSolveCount)() = nullptr;
  // The short-range-order fraction at T (index 0) and its first three
  // T-derivatives (1, 2, 3); null for a model without one.
  double (*sro)(int index, double t) = nullptr;
};

}  // namespace orv::ordered
