// The H2O-CO2 fluid: standard-state properties of its two end members
// ("h2oduan", "co2duan") and the solution phase's nine operations (tag "Flu").
#pragma once

#include "core/tables.h"

namespace orv {

// Ideal gas plus the residual of the fluid equation of state, at t (K) and p
// (bar); J/mol, J/(mol K), J/bar and derivatives; T before P, d2vdtdp before
// d2vdp2. Returns 1; 0 when the equation of state has no stable fluid at
// (t, p), in which case every output is 0 and a line has gone to standard error.
int propertiesOfPureH2O(double* g, double* h, double* s, double* cp, double* dcpdt, double* v,
                        double t, double p, double* dvdt, double* dvdp, double* d2vdt2,
                        double* d2vdtdp, double* d2vdp2);
int propertiesOfPureCO2(double* g, double* h, double* s, double* cp, double* dcpdt, double* v,
                        double t, double p, double* dvdt, double* dvdp, double* d2vdt2,
                        double* d2vdtdp, double* d2vdp2);

// The fluid solvers with the parameter set chosen by the caller (nonzero:
// the set used up to 2000 bar). Above 2000 bar the high-pressure set's
// fugacity coefficients and their T- and composition derivatives are shifted
// to join the low-pressure values at 2000 bar. Return 1, or 0 (outputs 0)
// when a solve has no stable fluid.
int duanH2O(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
            double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
            double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
            double* d2lnphidp2);
int duanCO2(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
            double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
            double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
            double* d2lnphidp2);
int duan(int lowPressureSet, const double* x, double t, double p, double* v, double* z,
         double* phi, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
         double* d2vdp2, double* dlnphidt, double* dlnphidp, double* d2lnphidt2,
         double* d2lnphidtdp, double* d2lnphidp2, double* dlnphidx);

// The solution phase's operations (the solid-phase operation contract;
// na = 2, nr = 1, r = X_CO2).
int testFlu(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conFlu(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actFlu(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixFlu(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixFlu(int mask, double t, double p, double* r, double* h);
void smixFlu(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixFlu(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixFlu(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispFlu(int mask, double t, double p, double* r, char** formula);

// The nine operations and what the engine needs to know of the phase, for
// registration on the rows tagged "Flu".
const SolidPhaseOps& fluidPhaseOps();
SolidPhaseTraits fluidPhaseTraits();

const char* fluidPhase_ver();

}  // namespace orv
