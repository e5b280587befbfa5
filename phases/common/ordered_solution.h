// The calculus of the solid solutions with internal ordering: nepheline,
// melilite, the orthorhombic oxide, both rhombohedral oxides, the clino- and
// orthoamphibole and cummingtonite. A model describes itself once, as data:
//
//   G(r, s; T, P) = A(z) - T S(z) + (P - 1) B(z) + R T sum_k w_k(T) X_k ln X_k
//                   + c(T) + b(r_j),
//   z = (r, s),  X_k = c0_k + c_k . z,  w_k = alpha_k + beta_k f(T),
//   c(T) = gamma T f(T),  b = a barrier 2^-26 / r_j against one vanishing r_j,
//
// with A, S and B polynomials of degree four at most, f an optional short-
// range-order fraction, its end members (their r and which of them order as
// pure phases) and where its ordering solve starts. From that description
// this calculus does the rest: the ordering state s*(r, T, P) that minimises G
// (a bracketed line search over the whole feasible interval for one ordering
// variable, a damped Newton descent kept inside the site-fraction bounds for
// more), the derivatives of s* by implicit differentiation of dG/ds = 0, the
// totals of G along that equilibrium to third order, the ordered pure end
// members as references, and every mixing operation of the contract. Nothing
// here calls back into a model for sites or energy terms.
//
// Totals along the equilibrium: with V_q = e_q + sum_l (ds_l/dq) f_l the
// direction in (z, T, P) of a parameter q (r_j, T or P) with s following,
//   dG/dq = G'[e_q],  d2G/dq dq' = G''[V_q, V_q'],  d3G = G'''[V_q, V_q', V_q''],
// exact wherever dG/ds = 0 (the terms that carry dG/ds, and with it every
// second derivative of s, drop out). The derivatives of s solve
//   H ds/dq = -G''[f, e_q]  and  H d2s/dq dq' = -G'''[f, V_q, V_q'],  H = d2G/ds2.
//
// Site fractions enter logarithms and reciprocals clamped to [floor, cap]
// (DBL_EPSILON and no cap unless the model says otherwise; a fraction of
// 1e-300 would overflow the third derivatives, so the floor applies below it,
// not only at zero, unless the model keeps its positive fractions as they
// are); every derivative is the exact one of the unclamped expression with
// the clamped value put in.
#pragma once

#include <cfloat>
#include <limits>
#include <vector>

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv::ordered {

inline constexpr int kMaxR = 4;              // composition variables
inline constexpr int kMaxS = 3;              // ordering variables
inline constexpr int kMaxZ = kMaxR + kMaxS;  // z = (r, s)
inline constexpr int kMaxQ = kMaxR + 2;      // parameters of s: r, T, P
inline constexpr int kMaxSites = 14;
inline constexpr int kMaxMembers = kMaxR + 1;
inline constexpr int kMaxStarts = 3;
inline constexpr double kLn2 = 0.6931471805599453;
// A quantity that an ordering variable needs room in (a composition
// variable, an end-member fraction) at or below this leaves it none.
inline constexpr double kAbsent = 10.0 * DBL_EPSILON;

// ---------------------------------------------------------------------------
// The description.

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

  bool empty() const { return terms_.empty(); }
  double value(const double* z) const;

 private:
  friend class PolynomialSet;
  struct Term {
    double c = 0.0;
    int degree = 0;
    int var[4] = {0, 0, 0, 0};  // ascending
  };
  void add(const Term& t);
  std::vector<Term> terms_;
};

// The monomials of degree four at most in three variables, numbered 0 .. 34.
inline constexpr int kMonomials = 35;
int monomialSlot(int e0, int e1, int e2);

// The polynomial part of G at a point: A - T S + (P - 1) B with its
// derivatives in z to third order, and S and B alone with theirs to second
// order (the T and P derivatives). One pass over the monomials the three
// polynomials share.
struct PolynomialValues {
  double g = 0.0, h = 0.0, s = 0.0, b = 0.0;  // A - T S + d B, A + d B, S, B
  double grad[kMaxZ] = {}, gradS[kMaxZ] = {}, gradB[kMaxZ] = {};
  double hess[kMaxZ][kMaxZ] = {}, hessS[kMaxZ][kMaxZ] = {}, hessB[kMaxZ][kMaxZ] = {};
};

class PolynomialSet {
 public:
  PolynomialSet() = default;
  // z = (r, s) with nr composition variables.
  PolynomialSet(const Polynomial& a, const Polynomial& s, const Polynomial& b, int nr);
  // Fills `out` at z (nz variables) for T = t and d = P - 1, to derivatives of
  // `order` (1 the values and the gradient of A - T S + d B, 2 also the
  // gradients of S and B and every Hessian, 3 also the third-derivative
  // tensor of A - T S + d B, [nz][nz][nz], into `third`), adding only what
  // orders above `from` hold: with `from` > 0, `out` holds that order at z
  // already and the parts above it are zero.
  void evaluate(const double* z, int nz, double t, double d, int from, int order, PolynomialValues& out,
                double* third) const;
  // A - T S + d B with r fixed, as a polynomial in the (at most three)
  // ordering variables: its coefficients over their exponents, out[slot]
  // with slot = monomialSlot(e0, e1, e2).
  void collapse(const double* r, double t, double d, double* out) const;
  // The same without the terms constant in s.
  void collapseInS(const double* r, double t, double d, double* out) const;
  // A lower bound, over every z with |z_i - c_i| <= h_i, of A - T S + d B at z
  // less its value and first-order change at c (the terms of second order
  // and above in z - c); -infinity for a term of degree above four. With
  // `share` (nz values), adds to each variable its part of the bound.
  double remainderLowerBound(const double* c, const double* h, double t, double d, double* share = nullptr) const;
  int degreeInS() const { return degreeInS_; }
  bool hasEntropy() const { return hasS_; }
  bool hasPressure() const { return hasB_; }

 private:
  struct Term {
    double a = 0.0, s = 0.0, b = 0.0;
    int degree = 0;
    int var[4] = {0, 0, 0, 0};
    int nrVar = 0;            // its factors in r: var[0 .. nrVar - 1]
    int slot = 0;             // of its exponents in s (monomialSlot)
  };
  template <bool S, bool B, bool First, bool Second, bool Third>
  void evaluateTerms(const double* z, int nz, double t, double d, PolynomialValues& out, double* third) const;
  template <bool S, bool B>
  void evaluateOrders(const double* z, int nz, double t, double d, int from, int order, PolynomialValues& out,
                      double* third) const;
  // A term's coefficient in one of A, S and B, as collapse sums it: the
  // non-zero ones, part by part (A, S, B), each in term order.
  struct PartTerm {
    double coefficient = 0.0;
    int part = 0;
    int nrVar = 0;
    int var[4] = {0, 0, 0, 0};
    int slot = 0;
    bool beyond = false;  // of degree above four
  };
  template <bool InS>
  void collapseTerms(const double* r, double t, double d, double* out) const;
  std::vector<Term> terms_;
  std::vector<PartTerm> partTerms_;
  bool hasS_ = false, hasB_ = false;
  int degreeInS_ = 0;
};

// A site fraction X = c0 + c . z, weighted alpha + beta f(T) in the
// configurational sum and clamped where it enters a logarithm or a
// reciprocal: below `below` it is `floor`, above `cap` it is `cap`; `n`, `at`
// and `by` list its non-zero coefficients, `moved` whether an ordering
// variable moves it (set by setSite and compile).
struct Site {
  double c0 = 0.0;
  double c[kMaxZ] = {};
  double alpha = 1.0;
  double beta = 0.0;
  double floor = DBL_EPSILON;
  double below = DBL_EPSILON;
  double cap = std::numeric_limits<double>::infinity();
  int n = 0;
  int at[kMaxZ] = {};
  double by[kMaxZ] = {};
  bool moved = false;
};

// How the ordering solve treats one ordering variable at a composition.
enum class Freedom : unsigned char {
  kFree,   // solved for
  kHeld,   // no room to move: kept at its start, its derivatives still those
           // of dG/ds = 0 at the state
  kFixed,  // no room to move: kept at its start with zero derivatives
};

// Where a model's ordering solve starts at (T, r): the freedom of each
// ordering variable and up to kMaxStarts states to descend from (variables
// that are not free keep their value of the first); the count of states.
using StartsFn = int (*)(double t, const double* r, Freedom* freedom, double (*starts)[kMaxS]);

struct EnergyModel {
  int nr = 0;
  int ns = 0;
  int nsites = 0;
  Site site[kMaxSites];
  Polynomial enthalpy;  // A(z)
  Polynomial entropy;   // S(z), the coefficient of -T
  Polynomial pressure;  // B(z), the coefficient of P - 1
  PolynomialSet polynomials;  // the three for evaluation (set by compile)
  // f, f', f'', f''' at T; null means f = 0.
  void (*sro)(double t, double* f) = nullptr;
  double gamma = 0.0;
  // b(r_j) = tau / r_j (continued below tau as in inverseBarrier); j < 0: none.
  int barrier = -1;
  double barrierTau = 0.0;
  // G is even in s (the two layers are alike): s = 0 is then always
  // stationary, and the solve weighs it against the ordered minimum it finds.
  bool evenInS = false;
  // A site fraction that only the composition sets, within rounding of zero,
  // keeps its value and slope at the floor but adds no curvature. The
  // fraction of an absent dependent end member changes along every r
  // direction, and its R T / DBL_EPSILON would swamp every entry of d2G/dr2
  // (and every contraction of it by the engine), although no direction that
  // keeps the member absent feels it.
  bool absentSitesFlat = false;
  // Only a fraction that is not positive takes the floor; a positive one,
  // however small, enters as it is.
  bool floorOnlyNonPositive = false;
  // Where the solve starts; null: each s_l from 0.9 r[owner[l]], fixed at 0
  // where that composition variable is absent.
  StartsFn starts = nullptr;
  int owner[kMaxS] = {};
  // One ordering variable, G quadratic in it and every fraction it moves of
  // constant positive weight: the solve is a search along one line (set by
  // compile).
  bool lineSolve = false;
};

// Sets site k of the model from its coefficients over z, weight and clamps.
void setSite(EnergyModel& m, int k, double c0, const double* c, double alpha, double beta,
             double floor = DBL_EPSILON, double cap = std::numeric_limits<double>::infinity());
// Makes the model ready for evaluation once its polynomials are set.
void compile(EnergyModel& m);

// The end members: the r of each, and whether it orders as a pure phase (its
// reference is then the solution at its vertex in its own equilibrium order,
// so that every mixing property vanishes there; otherwise 0). Their mole
// fractions x(r) are the affine map that takes each vertex to its own unit
// vector, and siteAt the part of each site fraction that r sets, at each
// vertex (both set by setMembers).
struct Members {
  int na = 0;
  double vertex[kMaxMembers][kMaxR] = {};
  bool reference[kMaxMembers] = {};
  double x0[kMaxMembers] = {};
  double dx[kMaxMembers][kMaxR] = {};
  double siteAt[kMaxMembers][kMaxSites] = {};
};

// ---------------------------------------------------------------------------
// G and its partial derivatives at one (z, T, P).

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
  double hz[kMaxZ] = {};        // d2G/dz2 times its z-part
  double site[kMaxSites] = {};  // R T w_k / X_k times its site changes
};

struct Point {
  const EnergyModel* model = nullptr;
  int nz = 0;
  double t = 0.0, p = 0.0, d = 0.0;  // d = P - 1
  double z[kMaxZ] = {};
  double raw[kMaxSites] = {};  // unclamped
  double x[kMaxSites] = {}, lnx[kMaxSites] = {}, inv[kMaxSites] = {};
  double a[kMaxSites][4] = {};  // R T w_k and its T-derivatives
  double c[4] = {};             // c(T) and its T-derivatives
  double hSro = 0.0;            // -T^2 f'(T): H's share of the weights' T-dependence
  double b[4] = {};             // the barrier and its derivatives in its variable
  PolynomialValues poly;
  int order = 0;  // of the derivatives held: 1 values and gradient, 2 Hessians, 3 third
  double tensor3[kMaxZ * kMaxZ * kMaxZ];  // third derivatives, written only to order 3

  Proj project(const Dir& d) const;
  double value() const;
  // G - T dG/dT summed term by term: configurational terms of constant weight
  // cancel exactly instead of to the rounding of G.
  double enthalpy() const;
  double first(const Dir& u) const;
  double second(const Proj& u, const Proj& v) const;
  // The same for two directions in z alone (no T or P part), one contracted.
  Contracted contract(const Proj& v) const;
  double second(const Proj& u, const Contracted& v) const;
  double third(const Proj& u, const Proj& v, const Proj& w) const;  // needs order 3
  // dG/dz for every z at once.
  void gradientZ(double* out) const;
};

// G and its derivatives to `order` (1, 2 or 3) at (r, s; T, P).
void evaluate(const EnergyModel& m, double t, double p, const double* r, const double* s, int order,
              Point& out);
// The derivatives of `pt` raised to `order`, at its own state: the values
// already there are kept, and the new ones are those evaluate gives.
void raise(int order, Point& pt);

// ---------------------------------------------------------------------------
// The state of one ordering solve.

// The factor of d2G/ds2 over the free and held variables, symmetrically scaled
// so that a variable whose cation is nearly absent (and whose curvature is
// therefore enormous) does not spoil the others. Zero pivots leave their
// unknowns at 0.
struct OrderingFactor {
  int nf = 0;
  int idx[kMaxS] = {};
  double scale[kMaxS] = {};
  double lu[kMaxS][kMaxS] = {};
  int perm[kMaxS] = {};
  void factor(const double (&h)[kMaxS][kMaxS], const bool (&in)[kMaxS]);
  // x = h^-1 b over the factored variables; zero for the others.
  void solve(const double* b, double* x, int ns) const;
};

// G along the ordering equilibrium over q = (r, T, P), less the references of
// the end members, with the derivatives of s. Filled piece by piece as the
// operations ask (OrderingState::have): each mixing property computes only
// the blocks of derivatives it reads, once per state.
struct Totals {
  double g = 0.0;
  double h = 0.0;
  double g1[kMaxQ] = {};
  double g2[kMaxQ][kMaxQ] = {};
  double g3[kMaxQ][kMaxQ][kMaxQ] = {};
  double ds[kMaxS][kMaxQ] = {};
  double d2s[kMaxS][kMaxQ][kMaxQ] = {};
  double dmu[kMaxMembers][kMaxR] = {};  // dmu_i/dr_k of the end members
};

// The last ordering solve of a model in one thread: its inputs, its state,
// and what has been computed there (the bits of `have`: its point, the factor
// of d2G/ds2, ds/dq with the directions V_q along which s follows, and blocks
// of the totals).
struct OrderingState {
  double t = -9999.0;
  double p = -9999.0;
  double r[kMaxR] = {-9999.0, -9999.0, -9999.0, -9999.0};
  double s[kMaxS] = {2.0, 2.0, 2.0};
  Freedom freedom[kMaxS] = {};
  long solves = 0;
  int iterations = 0;
  bool converged = false;
  unsigned have = 0;
  Point point;
  OrderingFactor factor;
  double d1[kMaxQ][kMaxS] = {};
  Proj v[kMaxQ];
  Totals totals;
};

// Brings `st` to the ordering equilibrium at (T, P, r); with `reuse` a state
// already solved for exactly these inputs (a value that is not a number never
// matches) is kept.
void solve(const EnergyModel& m, OrderingState& st, double t, double p, const double* r, bool reuse);

// Properties of the pure end members at their own equilibrium order: G, H and
// the derivatives of G in T and P to third order, and the ordering state of
// each variable at the vertex where it is free, with its T and P derivatives.
enum PureValue { kG, kH, kGt, kGp, kGtt, kGtp, kGpp, kGttt, kGttp, kGtpp, kGppp, kPureCount };
struct PureState {
  double t = -9999.0;
  double p = -9999.0;
  double value[kPureCount][kMaxMembers] = {};
  // s, ds/dT, ds/dP, d2s/dT2, d2s/dTdP, d2s/dP2 of each ordering variable.
  double order[6][kMaxS] = {};
  long solves = 0;
  int iterations = 0;  // most of one end member, last solve
  bool converged = true;
  // Whether every value and order is there, or only G and its first
  // derivatives (kG, kGt, kGp), which is all the mixture's G and its
  // r-derivatives take; the rest is filled from the end members' states, kept
  // here, when first asked.
  bool complete = false;
  OrderingState member[kMaxMembers];
};

// A piece of the compositions a proof of a lower bound examined
// (mixingLowerBound): a box in z = (r, s) and the bound proven on it.
struct ProofBox {
  double lo[kMaxZ] = {}, hi[kMaxZ] = {};
  double bound = 0.0;
  int split = 0;  // the side whose halving should raise the bound most
};
// The last proof of a model in one thread: the question it answered (its run,
// T, P, and the flags, rows and corners of its compositions), the linear part
// it was made with, and the boxes left open, whose bounds a later question of
// the same run, T, P and compositions moves to its own linear part.
struct ProofState {
  unsigned long run = 0;
  double t = -9999.0, p = -9999.0;
  std::vector<double> compositions;
  double linear0 = 0.0, linear[kMaxR] = {};
  std::vector<ProofBox> open;
};

// A phase model as the operations see it.
struct PhaseModel {
  const EnergyModel* energy = nullptr;
  Members members;
  OrderingState& (*ordering)() = nullptr;  // this thread's mixture state
  PureState& (*pure)() = nullptr;          // this thread's pure end members
  ProofState& (*proof)() = nullptr;        // this thread's last proof
  const unsigned char* noSave = nullptr;   // set: states are written, never reused
};

// Sets the end members of `pm`, whose energy is set, from their r (na rows)
// and which of them order as pure phases (null: none).
void setMembers(PhaseModel& pm, int na, const double (*vertex)[kMaxR], const bool* reference);

// The states of the model that Tag names, one of each per thread.
template <class Tag>
OrderingState& threadOrdering() {
  struct State : OrderingState {};
  return PerThread<State>::get();
}
template <class Tag>
PureState& threadPure() {
  struct State : PureState {};
  return PerThread<State>::get();
}
template <class Tag>
ProofState& threadProof() {
  struct State : ProofState {};
  return PerThread<State>::get();
}

// A model whose states are always reused when their inputs match.
inline constexpr unsigned char kAlwaysReuse = 0;

// The phase model of `energy`, with its end members (setMembers) and the
// per-thread states of Tag.
template <class Tag>
PhaseModel phaseModel(const EnergyModel& energy, int na, const double (*vertex)[kMaxR], const bool* reference,
                      const unsigned char* noSave = &kAlwaysReuse) {
  PhaseModel pm;
  pm.energy = &energy;
  setMembers(pm, na, vertex, reference);
  pm.ordering = threadOrdering<Tag>;
  pm.pure = threadPure<Tag>;
  pm.proof = threadProof<Tag>;
  pm.noSave = noSave;
  return pm;
}

// The references at (T, P): with `complete`, every value and order; else at
// least kG, kGt and kGp.
const PureState& pureReferences(const PhaseModel& pm, double t, double p, bool complete = true);

// ---------------------------------------------------------------------------
// The operations (contract of the solution-phase operations). `act` serves
// bits 1, 2 and 4 (mask 0 with an activity array: the activities of bit 1);
// the exclusion of bit 8 is the model's, by its own measure.

void act(const PhaseModel& pm, int mask, double t, double p, const double* r, double* a, double* mu,
         double** dadr);
void gmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* g, double* dgdr,
          double** d2gdr2, double*** d3gdr3);
void hmix(const PhaseModel& pm, double t, double p, const double* r, double* h);
void smix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* s, double* dsdr,
          double** d2sdr2);
void cpmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* cp, double* dcpdt,
           double* dcpdr);
// A model without pressure terms has every output zero.
void vmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* v, double* dvdr,
          double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
          double* d2vdrdt, double* d2vdrdp);

// A phase's bound operation (PhaseBoundFn): a proven lower bound of
// sum_i x_i(r) dG_i + G_mix(r) over the compositions the query admits, G_mix
// taken at the ordering states whose site fractions are not negative
// (ordered_bound.cpp says how).
int mixingLowerBound(const PhaseModel& pm, double t, double p, const PhaseBoundQuery& query, double* bound);
template <const PhaseModel& (*Model)()>
int boundOf(double t, double p, const PhaseBoundQuery& query, double* bound) {
  return mixingLowerBound(Model(), t, p, query, bound);
}

// The ordering solve's outputs by mask bits 1 .. 512 (layout of OrderFn in
// phase_contract.h: s, ds/dr, ds/dT, ds/dP, d2s/dr2, d2s/drdT, d2s/drdP,
// d2s/dT2, d2s/dTdP, d2s/dP2; contiguous, row-major, first index that of s).
void orderOutputs(const PhaseModel& pm, int mask, double t, double p, const double* r, double* s,
                  double* dsdr, double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt,
                  double* d2sdrdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2);

// The unclamped site fractions of the ordering state at (T, P, r).
const double* siteFractions(const PhaseModel& pm, double t, double p, const double* r);

// End-member mole fractions x(r).
void moleFractions(const PhaseModel& pm, const double* r, double* x);

// `con` from r (outputs 8 x, with a fraction within kAbsent of zero taken as
// zero, so that an absent end member is not handed on with noise for moles,
// and 64 dx/dr). Masks outside these bits are the caller's.
void convertComposition(const PhaseModel& pm, int outMask, const double* r, double* x, double** dr);

// ---------------------------------------------------------------------------
// What tests and benchmarks read of an ordered model; nothing in the product
// calls it.

// Gibbs energy of mixing at a given ordering state (+infinity where a site
// fraction that s moves would be negative).
double gibbsAt(const PhaseModel& pm, double t, double p, const double* r, const double* s);

// The ordering of the pure end members (bits 1 s, 2 ds/dT, 4 ds/dP, 8 d2s/dT2,
// 16 d2s/dTdP, 32 d2s/dP2; one value per ordering variable, at the vertex
// where it is free) and their properties (G, H, S, Cp, dCp/dT, V; na values
// each, null where not wanted).
void pureOrderOutputs(const PhaseModel& pm, int mask, double t, double p, double* s, double* dsdt,
                      double* dsdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2);
void pureProperties(const PhaseModel& pm, double t, double p, double* g, double* h, double* s, double* cp,
                    double* dcpdt, double* v);

struct ModelProbe;

// The probes of the phase model that Model returns (OrderingProbe in
// phase_contract.h, ModelProbe below), with its short-range-order fraction.
template <const PhaseModel& (*Model)(), double (*Sro)(int, double) = nullptr>
struct Probes {
  static void order(int mask, double t, double p, const double* r, double* s, double* dsdr, double* dsdt,
                    double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2, double* d2sdtdp,
                    double* d2sdp2) {
    orderOutputs(Model(), mask, t, p, r, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  static double gibbsAtState(double t, double p, const double* r, const double* s) {
    return gibbsAt(Model(), t, p, r, s);
  }
  static long solveCount() { return Model().ordering().solves; }
  static int lastIterations() { return Model().ordering().iterations; }
  static bool lastConverged() { return Model().ordering().converged; }
  static long pureSolveCount() { return Model().pure().solves; }
  static int pureIterations() { return Model().pure().iterations; }
  static bool pureConverged() { return Model().pure().converged; }
  static void pureOrder(int mask, double t, double p, double* s, double* dsdt, double* dsdp, double* d2sdt2,
                        double* d2sdtdp, double* d2sdp2) {
    pureOrderOutputs(Model(), mask, t, p, s, dsdt, dsdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  static void properties(double t, double p, double* g, double* h, double* s, double* cp, double* dcpdt,
                         double* v) {
    pureProperties(Model(), t, p, g, h, s, cp, dcpdt, v);
  }
  static const OrderingProbe& ordering();
  static const ModelProbe& pure();
};

struct ModelProbe {
  void (*pureOrder)(int mask, double t, double p, double* s, double* dsdt, double* dsdp, double* d2sdt2,
                    double* d2sdtdp, double* d2sdp2) = nullptr;
  void (*properties)(double t, double p, double* g, double* h, double* s, double* cp, double* dcpdt,
                     double* v) = nullptr;
  // Whether the last mixture solve met its step tolerance.
  bool (*lastConverged)() = nullptr;
  // Pure end-member solves so far in this thread; of the last: the most
  // iterations of one end member, and whether every one converged.
  long (*pureSolveCount)() = nullptr;
  int (*pureIterations)() = nullptr;
  bool (*pureConverged)() = nullptr;
  // The short-range-order fraction at T (index 0) and its first three
  // T-derivatives (1, 2, 3); null for a model without one.
  double (*sro)(int index, double t) = nullptr;
};

template <const PhaseModel& (*Model)(), double (*Sro)(int, double)>
const OrderingProbe& Probes<Model, Sro>::ordering() {
  static const OrderingProbe probe{Model().energy->ns, Model().energy->nr, order, gibbsAtState, solveCount,
                                   lastIterations};
  return probe;
}

template <const PhaseModel& (*Model)(), double (*Sro)(int, double)>
const ModelProbe& Probes<Model, Sro>::pure() {
  static const ModelProbe probe{pureOrder,      properties,     lastConverged, pureSolveCount,
                                pureIterations, pureConverged, Sro};
  return probe;
}

}  // namespace orv::ordered
