// What every calibration of the liquid computes the same way from the oxide
// make-up of its components: the ferric/ferrous relation of Kress and
// Carmichael (1991) with the oxygen chemical potential it implies, the moles
// to composition-variable conversions, the weight-per-cent display and the
// Shaw (1972) viscosity.
#pragma once

namespace orv {

// Rows of FeO and Fe2O3 in bulkSystem (by their redox roles), -1 when absent.
struct RedoxRows {
  int feo = -1;
  int fe2o3 = -1;
  bool found() const { return feo >= 0 && fe2o3 >= 0; }
};
RedoxRows locateRedoxRows();

// ln(X_Fe2O3 / X_FeO) = a ln fO2 + Q(T, P) + sum_i d_i X_i: the temperature
// and pressure part Q, dQ/dP, and the derivatives of T Q that R T ln fO2
// needs (in closed form: the pressure terms of T Q are linear in T). Above
// 50000 bar (and for a P that is not a number) `continued` freezes the
// pressure terms at 50000 bar and continues them linearly in P; otherwise the
// low-pressure form holds at every pressure.
struct RedoxTerms {
  double q = 0.0, dqdp = 0.0;
  double dTqdT = 0.0, d2TqdT2 = 0.0, d2TqdTdP = 0.0, d2TqdP2 = 0.0;
};
RedoxTerms ferricFerrousTerms(double t, double p, bool continued);
inline constexpr double kFerricFerrousA = 0.196;  // coefficient of ln fO2

// Re-splits the total iron of the oxide moles ox (FeO + 2 Fe2O3) at log10 fO2
// in place; leaves the folded composition when there is no iron or no oxide.
void splitIron(double* ox, double logfO2, double t, double p, const RedoxRows& rows, bool continued);
// log10 fO2 of the split in ox; false (and 0) when one valence or the whole
// liquid is absent.
bool ironLogfO2(const double* ox, double t, double p, const RedoxRows& rows, bool continued, double* logfO2);

// R T ln fO2 of a liquid of component moles m (current liquid table) and its
// derivatives, bits 1 to 512 in argument order. False, with every requested
// output 0, when fO2 is undefined (no ferrous or no ferric iron, or no liquid).
bool oxygenPotential(int mask, double t, double p, const double* m, const RedoxRows& rows, bool continued,
                     double* mu, double* dmudm, double* dmudt, double* dmudp, double** d2mudm2, double* d2mudmdt,
                     double* d2mudmdp, double* d2mudt2, double* d2mudtdp, double* d2mudp2);

// The table checks of testLiq (bits 1 na, 2 nr, 4 oxide names, 8 component
// formulas) against 19 components, 18 variables and the expected lists,
// printing a line tagged `tag` for each failing item; true when every
// requested one passes.
bool tableChecksPass(int mask, const char* tag, int na, int nr, const char* const* names,
                     const char* const* expectedNames, const char* const* formulas,
                     const char* const* expectedFormulas);

// m -> r, x, dr/dm, d2r/dm2 under output bits 4, 8, 16, 32 (zeros for an
// empty liquid); other bits are ignored.
void molesToComposition(int outMask, const double* m, double* r, double* x, double** dm, double*** d2m);

// A new text (release with std::free) "wt% ox:" followed by " name w.ww" for
// each oxide present in the composition r, each entry cut at 12 characters;
// null when the memory cannot be had.
char* weightPercentText(const double* r, const char* const* oxideNames);

// log10 of the Shaw (1972) viscosity in poise of the composition r at t;
// false when the oxide table has no SiO2.
bool shawLog10Viscosity(const double* r, double t, double* log10Viscosity);
// The same of a melt holding `oxideMoles` (nc values, bulkSystem order; only
// proportions matter).
bool shawLog10ViscosityOfOxides(const double* oxideMoles, double t, double* log10Viscosity);

}  // namespace orv
