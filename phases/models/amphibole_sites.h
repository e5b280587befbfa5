// The Fe-Mg order over the three octahedral site sets of an amphibole, M13
// (three sites, Fe and Mg), M2 (two sites, Fe and Mg) and M4 (two sites, Fe,
// Mg and Ca), shared by the clino- and orthoamphibole and the cummingtonite
// models: the sites and where their ordering solve starts, described for the
// ordered-solution calculus (phases/common/ordered_solution.h).
//
// Composition r0 = 2 x(grunerite) - 1 and r1 = x(Ca2 end member) (absent in
// the Ca-free model); ordering s0 = XFe(M4) - XFe(M13), s1 = XFe(M4) - XFe(M2).
// G(r, s; T, P) = H - T S + (P - 1) V + R T sum n x ln x over the seven site
// fractions, H, S, V quadratics in (r0, r1, s0, s1) that a model supplies.
//
// The calculus works in t = (t0, t1), s = t0 u + t1 w with u = (3, 2)/sqrt(13)
// the direction that changes the M4 iron fraction and w = (2, -3)/sqrt(13) one
// that leaves M4 alone: when Ca fills M4 its reciprocal terms grow without
// bound along u only, and the two directions stay separable. What the models
// show of their ordering (the probes) is in s.
#pragma once

#include "core/tables.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv::amphibole_sites {

constexpr int NZ = 4;  // r0, r1 and the two ordering variables

// Site-fraction slots.
enum Site { FE_M13, MG_M13, FE_M2, MG_M2, FE_M4, MG_M4, CA_M4 };

// c0 + lin . z + z' hess z / 2 over z = (r0, r1, s0, s1).
struct Quadratic {
  double c0 = 0.0;
  double lin[NZ] = {};
  double hess[NZ][NZ] = {};
};

// The energy terms of a model (J, J/K, J/bar per formula unit): G = h - T s +
// (P - 1) v besides the configurational term.
struct SiteEnergies {
  Quadratic h, s, v;
};

// A model's description in (r, t), with nr composition variables (1: the
// Ca-free cummingtonite, whose r1 is 0).
ordered::EnergyModel describe(const SiteEnergies& energies, int nr);

// What a model shows of its ordering, in s: the OrderingProbe functions of a
// model `Spec` (static const ordered::PhaseModel& model(), static constexpr int
// nr).
void rotateOrder(int nr, int mask, const double* t, double* s, double* dsdr, double* dsdt, double* dsdp,
                 double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2, double* d2sdtdp,
                 double* d2sdp2);
void toT(const double* s, double* t);

template <class Spec>
struct OrderedModel {
  static void order(int mask, double t, double p, const double* r, double* s, double* dsdr, double* dsdt,
                    double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
                    double* d2sdtdp, double* d2sdp2) {
    constexpr int nr = Spec::nr;
    double o[2 + 2 * nr + 2 + 2 + 2 * nr * nr + 2 * nr + 2 * nr + 2 + 2 + 2];
    double* at = o;
    double* in[10];
    const int size[10] = {2, 2 * nr, 2, 2, 2 * nr * nr, 2 * nr, 2 * nr, 2, 2, 2};
    for (int k = 0; k < 10; ++k) {
      in[k] = at;
      at += size[k];
    }
    ordered::orderOutputs(Spec::model(), mask, t, p, r, in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7],
                          in[8], in[9]);
    rotateOrder(nr, mask, o, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  static double gibbsAtState(double t, double p, const double* r, const double* s) {
    double tt[2];
    toT(s, tt);
    return ordered::gibbsAt(Spec::model(), t, p, r, tt);
  }
  static long solveCount() { return Spec::model().ordering().solves; }
  static int lastIterations() { return Spec::model().ordering().iterations; }
  static const OrderingProbe& probe() {
    static const OrderingProbe p{2, Spec::nr, &order, &gibbsAtState, &solveCount, &lastIterations};
    return p;
  }
};

}  // namespace orv::amphibole_sites
