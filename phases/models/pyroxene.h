// The pyroxene model shared by clinopyroxene and orthopyroxene: seven end
// members (diopside, clinoenstatite, hedenbergite, alumino-buffonite,
// buffonite, essenite, jadeite), six composition variables r, two ordering
// variables (s0 = Fe3+(M1) - Al(M1), s1 = Fe2+(M2) - Mg(M2)) and one Gibbs
// energy whose interaction terms come in a clino and an ortho set.
//
// Each phase module (clinopyroxene.cpp, orthopyroxene.cpp) owns one instance
// of the machinery here: its own per-thread structure flag, ordering cache,
// site fractions and pure-essenite cache, and its own pass limit. Nothing is
// shared between the two instances, so a solve in one never serves the other.
#pragma once

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

enum class PyroxeneModule { Clino = 0, Ortho = 1 };

// Structure flags: which parameter set the Gibbs energy takes.
inline constexpr int kPyxOrthoStructure = 0;
inline constexpr int kPyxClinoStructure = 1;

namespace pyroxene {

constexpr int NA = 7;  // end members
constexpr int NR = 6;  // composition variables

// The mixing operations of either phase, evaluated in `structure` with the
// caches of `module`. Signatures and masks are those of SolidPhaseOps.
void act(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
         double* a, double* mu, double** dadr);
void gmix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
          double* g, double* dgdr, double** d2gdr2, double*** d3gdr3);
void hmix(PyroxeneModule module, int structure, double t, double p, const double* r, double* h);
void smix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
          double* entropy, double* dsdr, double** d2sdr2);
void cpmix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
           double* cp, double* dcpdt, double* dcpdr);
void vmix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
          double* v, double* dvdr, double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2,
          double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp);

// The model's G (not of mixing) in `structure` at the ordering state that the
// module solves for (t, p, r); leaves the module's flag at `structure`.
double gibbsInStructure(PyroxeneModule module, int structure, double t, double p,
                        const double* r);

// Composition operations. `module` names the phase in messages ("clinopyroxene"
// or "orthopyroxene"); the admissibility tests are the phases' own.
int checkTable(int mask, const char* module, int na, int nr, const char** names,
               const char** formulas);
// The conversions the two phases share: inpMask 2 (m given) and 3 (r given),
// with `function` naming the caller in the misuse message. Returns false for
// any other inpMask, having written nothing.
bool convertShared(const char* function, int inpMask, int outMask, const double* m, double* r,
                   double* x, double** dm, double*** d2m, double** dr, double**** d3m);
// End-member moles from the cation moles, given how the iron splits.
void membersFromCations(double na, double ca, double mg, double ti, double al, double ferrous,
                        double ferric, double* m);
// Element moles -> end-member moles with ferric iron by charge balance,
// clamped to [0, Fe] (inpMask 1, outMask 1 in both phases).
void membersByChargeBalance(const double* e, double* m);
char* structuralFormula(const double* r);

}  // namespace pyroxene

// What the pyroxene modules show of their ordering to tests and benchmarks;
// nothing in the product calls it. `orderingProbe` solves with the module's
// flag set to its own phase's structure; the other functions use the flag as
// it stands, as the modules' own operations do.
struct PyroxeneProbe {
  OrderingProbe ordering;
  // Structure flag of the module (read, set).
  int (*structure)() = nullptr;
  void (*setStructure)(int flag) = nullptr;
  // The ordering solve itself, with the current flag (masks of OrderFn).
  OrderFn order = nullptr;
  // The twelve site fractions of the last solve (AlM1, Fe2M1, Fe3M1, MgM1,
  // TiM1, CaM2, Fe2M2, MgM2, NaM2, AlT, Fe3T, SiT).
  void (*siteFractions)(double* x) = nullptr;
  // Ordering of pure essenite: bits 1 s, 2 ds/dT, 4 ds/dP, 8 d2s/dT2,
  // 16 d2s/dTdP, 32 d2s/dP2.
  void (*pureOrder)(int mask, double t, double p, double* s, double* dsdt, double* dsdp,
                    double* d2sdt2, double* d2sdtdp, double* d2sdp2) = nullptr;
  // End-member reference values (seven each), bits 1 exp(G/RT), 2 and 4 G,
  // 8 H, 16 S, 32 Cp, 64 dCp/dT, 128..4096 the volume terms (all zero).
  void (*purePyx)(int mask, double t, double p, double* expG, double* g, double* g2, double* h,
                  double* s, double* cp, double* dcpdt, double* v, double* dvdt, double* dvdp,
                  double* d2vdt2, double* d2vdtdp, double* d2vdp2) = nullptr;
  // Counters of this thread: mixture solves, Newton passes of the last solve,
  // solves that ended at the pass limit, solves rescued by the safeguarded
  // descent, pure-essenite solves and the passes of the last one.
  long (*solves)() = nullptr;
  int (*lastPasses)() = nullptr;
  long (*unconverged)() = nullptr;
  long (*rescued)() = nullptr;
  long (*pureSolves)() = nullptr;
  int (*purePasses)() = nullptr;
  // Warm start of the last solve.
  bool (*lastWarm)() = nullptr;
  // G (not of mixing) at a given ordering state with the current flag, from
  // the unfloored site fractions; +infinity outside the feasible region.
  double (*gibbsAt)(double t, double p, const double* r, const double* s) = nullptr;
};
const PyroxeneProbe& pyroxeneProbe(PyroxeneModule module);

}  // namespace orv
