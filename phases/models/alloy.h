// The iron-nickel alloys, solid (operations ...AlS, module "alloy-solid") and
// liquid (...AlL, "alloy-liquid"): two subregular solutions of one design with
// a three-term Redlich-Kister excess in x(Ni) - x(Fe). End members, in row
// order: Fe-metal, Ni-metal (Fe-liquid, Ni-liquid); r = x(Ni). Callers reach
// the operations through the two phase rows' ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testAlS(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conAlS(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actAlS(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixAlS(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixAlS(int mask, double t, double p, double* r, double* h);
void smixAlS(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixAlS(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixAlS(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispAlS(int mask, double t, double p, double* r, char** formula);

int testAlL(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conAlL(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actAlL(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixAlL(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixAlL(int mask, double t, double p, double* r, double* h);
void smixAlL(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixAlL(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixAlL(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispAlL(int mask, double t, double p, double* r, char** formula);

const char* alloy_solid_ver();
const char* alloy_liquid_ver();

// The nine operations of each, in contract order.
SolidPhaseOps alloySolidOps();
SolidPhaseOps alloyLiquidOps();

// Nothing beyond the engine's defaults, for either alloy.
SolidPhaseTraits alloyTraits();

}  // namespace orv
