// Standard-state properties of end members, pure phases, liquid components,
// gases and fluid species, and the solid volume equations of state.
#pragma once

#include "core/tables.h"

namespace orv {

// Properties of the species `name` at t (K) and p (bar) into *result.
// liquidEos null: solid, gas and fluid names and the generic solid path;
// non-null: liquid names and the generic liquid path (fusionCache required).
// reference may be null only for "o2". Writes only *result and, for liquid
// components, *fusionCache (filled on first use and kept).
// Returns 1 on success; 0 when the properties cannot be given (a species whose
// formulas are not available, missing records, a non-finite comparison among
// the enstatite polymorphs, a liquid volume integral across a pole), in which
// case *result is all zero and a message has gone to standard error. Nothing
// here ends the process.
int gibbs(const char* name, const EndMemberRef* reference, const LiquidEosRef* liquidEos,
          ThermoData* fusionCache, ThermoData* result, double t, double p);

const char* gibbs_ver();

// Adds the pressure contribution of the reference's volume equation of state
// (by eosType: 0 Berman, 3 Vinet, 4 Birch-Murnaghan; any other adds nothing) to
// properties already evaluated at 1 bar. Every pointer is incremented, never
// overwritten. Note d2vdtdp before d2vdp2.
void intEOSsolid(const EndMemberRef* reference, double* g, double* h, double* s, double* cp,
                 double* dcpdt, double t, double p, double* v, double* dvdt, double* dvdp,
                 double* d2vdt2, double* d2vdtdp, double* d2vdp2);

// Properties of a phase in the Holland-Powell form (s before h, d2vdtdp
// before d2vdp2). Tc0 = Smax = 0: no Landau term.
void HPproperties(double* g, double* s, double* h, double* cp, double* dcpdt, double* v,
                  double t, double p, double H0, double S0, double V0, double a, double b,
                  double c, double d, double alpha0, double K298, double Tc0, double Smax,
                  double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2);

}  // namespace orv
