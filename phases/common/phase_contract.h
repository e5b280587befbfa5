// What every solution phase shares: the mask bits that select outputs, the
// checks and messages of `test` and `con`, the structural-formula filler of
// `disp`, the per-thread store of the ordered models' last solve, and the probe
// through which tests reach a model's ordering state.
//
// The operation signatures themselves (SolidPhaseOps) live in core/tables.h.
// Conventions every model follows:
//  - outputs belong to the caller, who passes null for what it does not ask;
//    an operation writes only the outputs its mask selects;
//  - matrices are arrays of row pointers, the first index being the
//    differentiated quantity;
//  - `disp` returns a string from std::malloc that the caller releases with std::free;
//  - energies are of mixing only, per mole of formula unit, R = 8.3143.
//
// How a model plugs in: it provides its nine operations (SolidPhaseOps) and a
// SolidPhaseTraits record (core/tables.h) saying what the engine needs to know
// of the phase: which affinity estimator serves its saturation state first,
// whether the unmixing test may split it and into how many instances at most,
// and the role the subsolidus norm gives it (the norm then finds the end
// members it fills by their formulas). phases/register_phases.cpp registers
// both with registerSolidPhaseModel(tag, ops, traits) on every table row whose
// tag (core/solid_tables.cpp) is the model's; the engine reads nothing else of
// a phase, and never its label. Models not built yet have their traits
// declared there already: a new model takes its line over.
#pragma once

#include "core/constants.h"
#include "core/mthread.h"

namespace orv {

// The table checks of `test` (bits 1, 2, 4, 8) as a running conjunction that
// starts true; messages go to standard output tagged with `module`. Name and
// formula arrays shorter than the model's count (or null) are reported as
// "(missing)" instead of being read past their end. Bits 16 and 32 are the
// model's own region tests: callers combine them with this result.
int checkPhaseTable(int mask, const char* module, int na, int nr, const char** names,
                    const char** formulas, int modelNa, int modelNr,
                    const char* const* modelNames, const char* const* modelFormulas);

// The same checks made one by one: each failed check makes the result false
// and prints its own message (for names and formulas, once per entry that
// differs), whatever the checks before it gave. An entry beyond the caller's
// count is never read: it is reported as "(missing)", unless the count check
// has already reported the count.
int checkPhaseTableEach(int mask, const char* module, int na, int nr, const char** names,
                        const char** formulas, int modelNa, int modelNr,
                        const char* const* modelNames, const char* const* modelFormulas);

// Solves a x = b on the active rows and columns of a symmetric matrix of at
// most three (x is 0 elsewhere) by Cholesky factorisation; false, with x
// unspecified, when that block is not positive definite. The ordering solves
// use it both to step and to tell a minimum from a saddle.
bool choleskySolve(int n, const double a[3][3], const bool* active, const double* b, double* x);

// "Illegal call to <function> with inpMask = %o and outMask = %o\n" on stdout.
void reportIllegalCon(const char* function, int inpMask, int outMask);

// `con` with inputs 2 and 4 for a model whose composition variables are the
// mole fractions of its last na - 1 end members (r_i = m_(i+1) / n): r, x and
// the exact derivatives dr/dm, d2r/dm2, d3r/dm3 from m (all zero when the
// moles sum to exactly 0), x and dx/dr from r. Reports output bits outside the
// legal set as a misuse of `function` and still serves the legal ones
// (moleFractionCon below, with those members). Returns false, having done
// nothing, for any other input.
bool conMoleFractions(const char* function, int na, int inpMask, int outMask, const double* m,
                      double* r, double* x, double** dm, double*** d2m, double** dr, double**** d3m);

// A malloc'ed copy of `templ` whose successive "_.__" slots take the first four
// characters of each value printed with "%4.2f". Slots beyond `count` stay.
char* fillFormulaTemplate(const char* templ, const double* values, int count);

// `con` from end-member moles (input bit 2) of a model whose composition
// variables are mole fractions, r_i = m[member[i]] / n with n the sum of the na
// moles (member null: the last nr end members): output bits 4 r, 8 x = m / n,
// 16 dr/dm [nr][na], 32 d2r/dm2 [nr][na][na], 128 d3r/dm3 [nr][na][na][na].
// Every requested output is zero when n is exactly 0.
void fractionsFromMoles(int outMask, int na, int nr, const int* member, const double* m,
                        double* r, double* x, double** dm, double*** d2m, double**** d3m);

// `con` from end-member moles (input 2) and from r (input 4) of a model whose
// r are the mole fractions of the end members `member` (the one end member not
// listed being 1 minus their sum), with the misuse message of `function`:
// input 4 gives x (bit 8; a dependent fraction of magnitude below `snap` is
// returned as zero) and dx/dr (bit 64). Element moles (input 1, exactly to 2)
// are the model's own; any other input is reported and does nothing.
void moleFractionCon(const char* function, int inpMask, int outMask, int na, int nr,
                     const int* member, double snap, const double* m, double* r, double* x,
                     double** dm, double*** d2m, double** dr, double**** d3m);

// Chemical potentials of mixing of a model without internal ordering, from its
// Gibbs energy of mixing g, gradient grad [nr] and Hessian hess [nr][nr] in r:
// mu_i = g + sum_k (c_ik - y_k) grad_k, a_i = exp(mu_i / RT) and
// da_i/dr_k = a_i / RT sum_l (c_il - y_l) hess_lk, with c_i [nr] the
// coordinates of end member i (coords, na rows of nr) and y the point whose
// coordinates the model's coefficients use (r itself, or its floored
// fractions). Bits 1 a, 2 mu, 4 da/dr (hess is read only then); a mask of 0
// with an activity array gives the activities alone.
void potentialsFromGibbs(int mask, int na, int nr, double rt, double g, const double* grad,
                         const double* const* hess, const double* coords, const double* y,
                         double* a, double* mu, double** dadr);

// Exclusion of dilute end members (act bit 8): where measure[i] is below
// `limit` (a measure that is not a number is not), a_i, mu_i and the row
// da_i/dr become zero, each only under its own bit (1, 2, 4).
void excludeDilute(int mask, int na, int nr, const double* measure, double limit, double* a,
                   double* mu, double** dadr);

// `cpmix` and `vmix` of a model with no heat capacity or volume of mixing:
// every output the mask selects (cpmix bits 1 to 4, vmix bits 1 to 512) is
// written as zero, the r-indexed ones with nr entries (nr x nr for d2V/dr2).
void zeroHeatCapacityOfMixing(int mask, int nr, double* cp, double* dcpdt, double* dcpdr);
void zeroVolumeOfMixing(int mask, int nr, double* v, double* dvdr, double** d2vdr2, double* dvdt,
                        double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                        double* d2vdrdt, double* d2vdrdp);

// A barrier tau / x that keeps x (the vacancies of the feldspathoids) from
// vanishing, with its first three derivatives in x: b[0] .. b[3]. Below
// x = tau it goes on as its Taylor polynomial of second order there (3 at
// x = 0, with slope -3 / tau), so that it stays finite at x = 0, a composition
// the models admit, and its derivatives stay those of its value.
void inverseBarrier(double x, double tau, double* b);

// One value of type T per thread, reached through the thread-specific storage:
// created on first use in a thread (value-initialised), kept for the process.
// Each T gets its own key, so a model declares its own cache record types.
template <class T>
class PerThread {
 public:
  static T& get() {
    MTHREAD_ONCE(&once_, &createKey);
    void* value = MTHREAD_GETSPECIFIC(key_);
    if (value == nullptr) {
      T* fresh = new T();
      if (MTHREAD_SETSPECIFIC(key_, fresh) != 0) {
        // No key could be had: one shared record keeps the model working.
        delete fresh;
        static T fallback{};
        return fallback;
      }
      value = fresh;
    }
    return *static_cast<T*>(value);
  }

 private:
  static void createKey() { MTHREAD_KEY_CREATE(&key_, &destroy); }
  static void destroy(void* value) { delete static_cast<T*>(value); }
  static inline MTHREAD_ONCE_T once_ = 0;
  static inline unsigned key_ = kThreadKeyCount;
};

// The ordering solve of an ordered model, with the argument convention every
// such model follows: outputs s [ns], ds/dr [ns][nr], ds/dT [ns], ds/dP [ns],
// d2s/dr2 [ns][nr][nr], d2s/drdT [ns][nr], d2s/drdP [ns][nr], d2s/dT2,
// d2s/dTdP, d2s/dP2 [ns], contiguous row-major, selected by bits 1 .. 512.
using OrderFn = void (*)(int mask, double t, double p, const double* r, double* s, double* dsdr,
                         double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt,
                         double* d2sdrdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2);

// What an ordered model shows of its ordering to tests and benchmarks; nothing
// in the product calls it.
struct OrderingProbe {
  int ns = 0;  // ordering variables
  int nr = 0;  // composition variables
  OrderFn order = nullptr;
  // Gibbs energy of mixing at a given (not necessarily equilibrium) ordering
  // state; +infinity where a site fraction would be negative.
  double (*gibbsAt)(double t, double p, const double* r, const double* s) = nullptr;
  // Number of ordering solves (cache misses) so far in this thread.
  long (*solveCount)() = nullptr;
  // Iterations of the last solve.
  int (*lastIterations)() = nullptr;
};

}  // namespace orv
