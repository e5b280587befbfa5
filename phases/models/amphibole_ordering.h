// Fe-Mg order over the three octahedral site sets of an amphibole, M13 (three
// sites, Fe and Mg), M2 (two sites, Fe and Mg) and M4 (two sites, Fe, Mg and
// Ca), shared by the clino- and orthoamphibole and the cummingtonite models.
//
// Composition r0 = 2 x(grunerite) - 1 and r1 = x(Ca2 end member) (0 for a
// Ca-free model); ordering s0 = XFe(M4) - XFe(M13), s1 = XFe(M4) - XFe(M2).
// G(r, s; T, P) = H - T S + (P - 1) V + R T sum n x ln x over the seven site
// fractions, H, S, V quadratics in (r0, r1, s0, s1) that a model supplies.
// Every mixing property is taken along the ordering equilibrium s(r, T, P),
// its derivatives by implicit differentiation of dG/ds = 0, and handed to the
// operations as the ReducedGibbs of phases/common/ordered_model.h.
//
// A site fraction at or below DBL_EPSILON enters the logarithms and
// reciprocals as DBL_EPSILON, which keeps every output finite at the edges of
// the composition range (x ln x there is within 1e-14 of its limit 0).
//
// Internally the ordering is solved in t = (t0, t1), s = t0 u + t1 w with
// u = (3, 2)/sqrt(13) the direction that changes the M4 iron fraction and
// w = (2, -3)/sqrt(13) one that leaves M4 alone: when Ca fills M4 its
// reciprocal terms grow without bound along u only, and the two directions
// stay separable.
#pragma once

#include "core/tables.h"
#include "phases/common/ordered_model.h"
#include "phases/common/phase_contract.h"

namespace orv::amphibole_sites {

constexpr int NZ = 4;  // r0, r1 and the two ordering variables
constexpr int NX = 7;  // site fractions
constexpr int NQ = 4;  // parameters the ordering follows: r0, r1, T, P
constexpr int QT = 2;
constexpr int QP = 3;

// Site-fraction slots.
enum Site { FE_M13, MG_M13, FE_M2, MG_M2, FE_M4, MG_M4, CA_M4 };

// c0 + lin . z + z' hess z / 2.
using Quadratic = QuadraticPart<NZ>;

// The energy terms of a model (J, J/K, J/bar per formula unit) in
// z = (r0, r1, s0, s1): G = h - T s + (P - 1) v besides the configurational term.
using SiteEnergies = TemperaturePressurePolynomial<NZ>;

// A model's energies in the solve's own coordinates (r0, r1, t0, t1).
using Model = TemperaturePressurePolynomial<NZ>;
Model makeModel(const SiteEnergies& energies);

// Everything the formulas need at one point (r, t; T, P), fractions floored.
struct Point {
  double t = 0.0, p = 0.0, rt = 0.0;
  double z[NZ] = {};
  double raw[NX] = {}, x[NX] = {}, lnx[NX] = {}, inv[NX] = {};
  double q = 0.0;                  // H - T S + (P - 1) V
  double qGrad[NZ] = {};           // its gradient in z
  double qHess[NZ][NZ] = {};       // its Hessian
  const Model* model = nullptr;
};

// 2 x 2 symmetric solves, accurate however the two directions are scaled.
struct Factor2 {
  double scale[2] = {1.0, 1.0};
  double val[2] = {};
  double vec[2][2] = {};  // eigenvectors in columns
};

// The last solve of one model in one thread.
struct OrderingCache {
  double t = -9999.0, p = -9999.0;
  double r[2] = {-9999.0, -9999.0};
  double s[2] = {2.0, 2.0};
  double tOrder[2] = {};
  Point point;
  Factor2 factor;
  bool haveFirst = false, haveSecond = false;
  double d1[NQ][2] = {};      // dt/dq
  double d2[NQ][NQ][2] = {};  // d2t/dq dq'
  long solves = 0;
  int iterations = 0;
  int level = 0;  // order to which the model's reduced G is filled
};

// A model's cache with G along the ordering equilibrium, over q = (r, T, P)
// with nr composition variables.
template <int NR>
struct ReducedCache : OrderingCache {
  ReducedGibbs<NR, 2> reduced;
};

// Brings the cache to (T, P, r) (solving only when one of them changed, by
// exact comparison, so that a non-number never matches) and G along the
// equilibrium to `level` (1: G, H and first derivatives; 2: second
// derivatives and ds/dq; 3: third derivatives and d2s/dq2), and returns it.
template <int NR>
const ReducedGibbs<NR, 2>& equilibrium(const Model& m, ReducedCache<NR>& c, double t, double p, const double* r,
                                       int level);

// G at a given ordering state s, +infinity where a site fraction is negative.
double gibbsAt(const Model& m, double t, double p, const double* r, const double* s);

// The raw (unfloored) site fractions of the cache's state.
inline const double* siteFractions(const OrderingCache& c) { return c.point.raw; }

}  // namespace orv::amphibole_sites

namespace orv::amphibole_sites {

// The ordering solve of one model as the plain functions an OrderingProbe
// holds. `Spec` gives the model (static const Model& model()), its per-thread
// cache (static ReducedCache<nr>& cache(), one cache type per model) and its
// number of composition variables (static constexpr int nr).
template <class Spec>
struct OrderedModel {
  static void order(int mask, double t, double p, const double* r, double* s, double* dsdr,
                    double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp,
                    double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
    auto& c = Spec::cache();
    const auto& e = equilibrium(Spec::model(), c, t, p, r, orderLevel(mask));
    writeOrder(e, c.s, mask, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  static double gibbsAtState(double t, double p, const double* r, const double* s) {
    const double rr[2] = {r[0], Spec::nr > 1 ? r[1] : 0.0};
    return amphibole_sites::gibbsAt(Spec::model(), t, p, rr, s);
  }
  static long solveCount() { return Spec::cache().solves; }
  static int lastIterations() { return Spec::cache().iterations; }
  static const OrderingProbe& probe() {
    static const OrderingProbe p{2, Spec::nr, &order, &gibbsAtState, &solveCount, &lastIterations};
    return p;
  }
};

}  // namespace orv::amphibole_sites
