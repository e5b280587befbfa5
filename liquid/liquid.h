// The silicate liquid's public interface. Every caller reaches the liquid
// through these functions; each passes the call, arguments unchanged, to the
// calibration of the current calculation mode (muH2OLiq excepted: one body
// serves every mode): modes 1 and 2 the regular-solution liquid, modes 3 and 4
// the volatile-bearing calibrations of the ordered-species liquid, mode 0 and
// every value outside 1..4 its mode-0 calibration. No liquid call ends the
// process.
//
// Compositions: ox, oxide moles (nc, bulkSystem order); m, component moles
// (nlc, `liquid` order); r, the nlc - 1 independent variables (r[k] is the mole
// fraction of component k + 1, component 0 has 1 - sum r); x, mole fractions.
// T in K, P in bar. Matrices are arrays of row pointers owned by the caller.
// Mask bits 1, 2, 4, ... name the outputs in argument order unless noted; an
// output whose bit is clear is not touched and may be null.
#pragma once

namespace orv {

// The liquid model's error state: 0 when the last call evaluated everything it
// was asked for. Cleared on entry by every function below except testLiq and
// dispLiq.
extern int liqERRstate;

// Values of liqERRstate.
inline constexpr int LIQ_ERR_NONE = 0;
// A component has a negative mole fraction (in the ordered-species liquids: no
// ordering state gives every species a non-negative fraction): outputs that
// need its logarithm (there: every output that needs the ordering state) are
// returned as zeros.
inline constexpr int LIQ_ERR_NEGATIVE_FRACTION = 1;
// The composition lies on the edge of the model's domain (no component 0, or
// water alone): composition derivatives that diverge there are returned as zeros.
inline constexpr int LIQ_ERR_OUTSIDE_DOMAIN = 2;
// The ferric/ferrous ratio, and so fO2, is undefined (no ferrous or no ferric
// iron, or no liquid): the zero results carry no information.
inline constexpr int LIQ_ERR_REDOX_UNDEFINED = 3;
// The current tables do not fit the calculation mode's calibration: nothing
// is written and testLiq fails.
inline constexpr int LIQ_ERR_NO_CALIBRATION = 4;
// The ordering state of an ordered-species liquid could not be found (a
// species' standard state failed, or d2G/ds2 vanished): the outputs are zeros.
// After a solve that ended at its iteration cap far from a root the outputs
// belong to the last iterate, and the next call solves again.
inline constexpr int LIQ_ERR_ORDERING = 5;
// The volume integral of the sound-speed form crosses a pole.
inline constexpr int LIQ_ERR_VOLUME_INTEGRAL = 18;

// Conversions. Input bits: 1 ox, 2 m, 4 r, 64 *logfO2. Output bits: 1 ox, 4 r,
// 8 x, 16 dr/dm into dm [18][19], 32 d2r/dm2 into d2m [18][19][19], 64 *logfO2.
// Pairs served: 65 -> 1 (FeO/Fe2O3 re-split at *logfO2), 1 -> 64, 2 -> any of
// 4, 8, 16, 32, and 4 -> 8; the ordered-species liquid also 4 -> 136 (the 20
// species fractions into x) and 4 -> 264 (solves the ordering state only).
void conLiq(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r, double* x,
            double** dm, double*** d2m, double* logfO2);

// Checks, returning 1 when every requested one passes: 1 na, 2 nr, 4 names,
// 8 formulas, 16 r admissible, 32 m admissible; the ordered-species liquid
// also 64 (the last ordering solve converged), 128 (mode 0: liqERRstate is 0;
// modes 3 and 4: always passes) and 256 (always passes). In modes 3 and 4 a
// liquid without moles is not admissible; in mode 0 it is pure component 0.
int testLiq(int mask, double t, double p, int na, int nr, const char* const* names,
            const char* const* formulas, const double* r, const double* m);

// True when testLiq's bit 32 refuses every liquid with a component mole that
// is negative or not a number (the regular-solution liquid of modes 1 and 2;
// the ordered-species liquid admits by its species, which promise no such
// thing), so that a caller may refuse such a liquid without converting it
// further.
bool liquidRefusesNegativeMoles();

// Bit 1: *formula receives a new text (release with std::free) giving the
// composition in weight per cent of oxides.
void dispLiq(int mask, double t, double p, const double* r, char** formula);

// Bits: 1 activities a [19], 2 chemical potentials of mixing mu [19] (J/mol,
// relative to the pure components at T and P), 4 da/dr [19][18]; modes 1 and
// 2: 8 the ideal activities into a. The ordered-species liquid: 8 dmu/dw
// [19][630], 16 dG/dw into mu, which must then hold 630 values, 64 the
// parameter derivatives of dG/dr into rows 0..17 of dmudw, 128 dmu/dT into mu,
// 256 d2mu/dTdw into dmudw (parameter derivatives only for the active slots of
// its interaction table); bit 32 is not served. Modes 3 and 4: an empty mask
// stores the ordering state s (the CaCO3 species fraction) in a[0] when a is
// not null.
void actLiq(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,
            double** dmudw);

// Molar Gibbs energy of mixing and its first, second and third r-derivatives.
void gmixLiq(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);

// Molar enthalpy of mixing; bit 2 its parameter derivatives dhdw [630]
// (ordered-species liquid only).
void hmixLiq(int mask, double t, double p, const double* r, double* h, double* dhdw);

// Molar entropy of mixing and its first and second r-derivatives; bit 8 its
// parameter derivatives dsdw [630] (ordered-species liquid only).
void smixLiq(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,
             double* dsdw);

// Heat capacity of mixing, its T derivative and its r gradient.
void cpmixLiq(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr);

// Volume of mixing and its derivatives, bits 1 to 512 in argument order; bit
// 1024 its parameter derivatives dvdw [630] (ordered-species liquid only).
void vmixLiq(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
             double* d2vdrdp, double* dvdw);

// R T ln fO2 of a liquid of component moles m (J/mol; add the `g` of
// `oxygen`.current for the chemical potential of O2) and its derivatives, bits
// 1 to 512 in argument order.
void muO2Liq(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
             double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
             double* d2mudtdp, double* d2mudp2);

// Chemical potential of H2O relative to pure liquid water at T and P (bit 1),
// its m gradient (bit 2) and m Hessian (bit 16); the other bits are ignored.
void muH2OLiq(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
              double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
              double* d2mudtdp, double* d2mudp2);

// Bit 1: log10 of the viscosity in poise.
void visLiq(int mask, double t, double p, const double* r, double* viscosity);

}  // namespace orv
