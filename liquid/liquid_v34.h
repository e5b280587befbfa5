// The regular-solution liquid of calculation modes 1 and 2: 19 components in
// a fixed order (0 the silica component, 18 water), no species, no ordering.
// Callers use the public functions of liquid/liquid.h; these bodies are
// declared for the dispatcher, the library's parameter access and the tests.
#pragma once

#include <cstdint>

#include "core/tables.h"

namespace orv {

inline constexpr int kLiqV34Components = 19;
inline constexpr int kLiqV34Pairs = 171;

// Row of the pair (i, j), i != j, in the interaction tables; 32767 on the
// diagonal, which is never a row.
extern const std::int16_t Index[kLiqV34Components][kLiqV34Components];

void conLiq_v34(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r,
                double* x, double** dm, double*** d2m, double* logfO2);
int testLiq_v34(int mask, double t, double p, int na, int nr, const char* const* names,
                const char* const* formulas, const double* r, const double* m);
void dispLiq_v34(int mask, double t, double p, const double* r, char** formula);
void actLiq_v34(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr);
void gmixLiq_v34(int mask, double t, double p, const double* r, double* g, double* dgdr,
                 double** d2gdr2, double*** d3gdr3);
void hmixLiq_v34(int mask, double t, double p, const double* r, double* h);
void smixLiq_v34(int mask, double t, double p, const double* r, double* s, double* dsdr,
                 double** d2sdr2);
void cpmixLiq_v34(int mask, double t, double p, const double* r, double* cp, double* dcpdt,
                  double* dcpdr);
void vmixLiq_v34(int mask, double t, double p, const double* r, double* v, double* dvdr,
                 double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
                 double* d2vdp2, double* d2vdrdt, double* d2vdrdp);
void muO2Liq_v34(int mask, double t, double p, const double* m, double* mu, double* dmudm,
                 double* dmudt, double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp,
                 double* d2mudt2, double* d2mudtdp, double* d2mudp2);
void visLiq_v34(int mask, double t, double p, const double* r, double* viscosity);

// Interaction parameters of the pair (i, j): kind 0 the enthalpy part (J/mol),
// 1 the entropy part (J/(mol K)), 2 the volume part (J/(mol bar)).
// outputParamLiq reads the table of the current mode (mode 1's in mode 1,
// mode 2's otherwise); a kind outside 0..2 or a pair outside 0..18 (or i == j)
// gives NaN. changeParamLiq writes mode 1's table, the only writable one: it
// returns 1 when the value is stored, and 0, storing nothing, for a bad kind
// or pair or when the current mode is not 1 (no other mode would see it).
double outputParamLiq(int kind, int i, int j);
int changeParamLiq(int kind, int i, int j, double value);

const char* liquid_v34_ver();

}  // namespace orv
