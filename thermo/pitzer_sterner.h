// The Pitzer-Sterner (1994) equation of state of H2O-CO2 fluids, with the
// ideal-gas Helmholtz functions of both species.
#pragma once

namespace orv {

// Gas constant of the equation of state, bar cm3/(mol K).
inline constexpr double kPitzerSternerGasConstant = 83.14241;

// Molar properties of the fluid of mole fractions x = (x_H2O, x_CO2) at t (K)
// and p (bar) on the program's reference scale: g, h in J/mol; s, cp in
// J/(mol K); dcpdt in J/(mol K^2); v in J/bar and its derivatives in J/(bar K),
// J/bar^2 ...; d2vdtdp before d2vdp2. Every output is written. The reference
// shifts make G differ from H - TS (they are added to G, H and S separately).
// Returns 1 when the density is a converged, mechanically stable root of the
// pressure equation; 0 otherwise (unusable x, t or p, or no stable root), with
// every output 0 and a line on standard error.
int fluidPhase(const double* x, double* g, double* h, double t, double p, double* s, double* cp,
               double* dcpdt, double* v, double* dvdt, double* dvdp, double* d2vdt2,
               double* d2vdtdp, double* d2vdp2);

// Ideal-gas molar Helmholtz energy a(T, rho) in bar cm3/mol (rho in mol/cm3)
// and its partial derivatives: the H2O function for x_H2O = 1 exactly, the CO2
// function for x_H2O = 0 exactly, else the mole-fraction weighted sum of both
// (no ideal-mixing term). Every output is written.
void idealGas(const double* x, double* a, double* dadt, double* dadrho, double* d2adt2,
              double* d2adtdrho, double t, double rho, double* d2adrho2, double* d3adt3,
              double* d3adt2drho, double* d3adtdrho2, double* d3adrho3);

const char* fluid_ver();

}  // namespace orv
