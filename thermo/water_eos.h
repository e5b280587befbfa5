// The two equations of state of pure H2O: the Helmholtz-function formulation
// (whaar) for the fluid up to 10 kbar and the high-pressure polynomial (wdh78)
// whose increments carry it beyond.
#pragma once

namespace orv {

// Absolute properties of H2O at p (bar) and t (K), P before T, on the
// program's reference scale (shifts chosen by calculationMode). Energies in
// J/mol, entropy and heat capacity in J/(mol K), volumes in cm3/mol and their
// derivatives in cm3/(mol K), cm3/(mol bar) ...; d2vdtdp before d2vdp2.
// Every output is written. Returns 1 when the density is a converged,
// mechanically stable root of the pressure equation, 0 otherwise (t or p not
// positive and finite, or no stable root found); the outputs then hold the
// properties at the last density tried (all zero for unusable t or p).
int whaar(double* g, double* h, double* s, double* cp, double* dcpdt, double* v, double p,
          double t, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
          double* d2vdp2);

// Increments of G, H, S, Cp and dCp/dT from 10000 bar to p at t (J/mol,
// J/(mol K)), and the absolute volume and its derivatives at p (cm3/mol ...).
// P before T, d2vdtdp before d2vdp2. Every output is written.
void wdh78(double* dg, double* dh, double* ds, double* dcp, double* ddcpdt, double* v, double p,
           double t, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
           double* d2vdp2);

const char* water_ver();

}  // namespace orv
