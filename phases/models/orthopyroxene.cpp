// Orthopyroxene solid solution: table test, admissible compositions,
// conversions (all iron ferrous from element moles), structural formula, and
// the mixing operations of the pyroxene model in its ortho structure. The
// mixing properties are referred to the end members in their clino form, so
// at an end-member composition they carry the ortho - clino difference of
// that end member.
#include "phases/models/orthopyroxene.h"

namespace orv {

namespace {

// Module and structure are passed as separate arguments because isPigeonite evaluates both
// structures under this one module.
constexpr PyroxeneModule kModule = PyroxeneModule::Ortho;
constexpr int kStructure = kPyxOrthoStructure;
const char* const kName = "orthopyroxene";

// The limits fall on linear combinations of r, not on each component, so r1 or r2 may be negative
// while their sums with r3 and with each other stay in range. With the others zero, r0 = 1.5 fails
// because 1 - r0 = -0.5, yet r5 = 0.5 lifts that sum to 0 and it passes. A NaN fails its
// comparison and is rejected.
bool admissibleR(const double* r) {
  const double r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3], r4 = r[4], r5 = r[5];
  auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  return in(r0, 0.0, 2.0) && in(r4, 0.0, 1.0) && in(r1 + r3, 0.0, 2.0) && in(r2 + r3, 0.0, 2.0) &&
         in(r1 + r2, 0.0, 1.0) && in(r4 + r5, 0.0, 1.0) &&
         in(1.0 - r0 - r3 + r5 - (r1 + r2) / 2.0 - r4, 0.0, 2.0) && r5 >= 0.0 &&
         1.0 - r1 - r2 - r3 - r4 / 2.0 >= 0.0 && r3 + (r1 + r2) / 2.0 - r4 / 2.0 >= 0.0 &&
         r3 + (r1 + r2) / 2.0 + r4 / 2.0 >= 0.0 && (r1 + r2 + r3 + r4) / 2.0 >= 0.0;
}

// Dividing by the total g makes the answer independent of the amount of phase. Single members may
// be negative: m0 = -0.25, m1 = 1, m2 = 0.25 gives g = 1 and meets every limit.
bool admissibleM(const double* m) {
  double g = 0.0;
  for (int i = 0; i < pyroxene::NA; ++i) g += m[i];
  // Written as a negation so that a NaN total is refused along with zero and negative ones, before
  // g is used as a divisor.
  if (!(g > 0.0)) return false;
  auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  return in(m[2] / g, 0.0, 2.0) && in(m[6] / g, 0.0, 1.0) && in((m[3] + m[5] + m[6]) / g, 0.0, 2.0) &&
         in((m[4] + m[5]) / g, 0.0, 2.0) && in((m[3] + m[4]) / g, 0.0, 1.0) &&
         in((m[0] + m[2] + m[3] + m[4] + m[5]) / g, 0.0, 1.0) &&
         in((m[0] + 2.0 * m[1] + (m[3] + m[4]) / 2.0) / g, 0.0, 2.0) && m[1] / g >= 0.0 &&
         1.0 - m[3] / g - m[4] / g - m[5] / g - m[6] / g >= 0.0 &&
         m[5] / g + (m[3] / g + m[4] / g) / 2.0 >= 0.0 &&
         m[6] / g + m[5] / g + (m[3] / g + m[4] / g) / 2.0 >= 0.0 &&
         1.0 - (m[0] + m[1] + m[2] + m[6] + g) / (2.0 * g) >= 0.0;
}

}  // namespace

const char* orthopyroxene_ver() { return "orthopyroxene 1.4"; }

int testOpx(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = pyroxene::checkTable(mask, kName, na, nr, names, formulas);
  // Requiring result first means a failed table check returns without reading r or m, and an
  // inadmissible r skips the test of m.
  if ((mask & MASK_5) && result) result = admissibleR(r) ? 1 : 0;
  if ((mask & MASK_6) && result) result = admissibleM(m) ? 1 : 0;
  return result;
}

void conOpx(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // e is indexed by atomic number: Cr is counted with Al and Mn with Fe, and the final 0.0
    // leaves no ferric iron.
    pyroxene::membersFromCations(e[11], e[20], e[12], e[22], e[13] + e[24], e[26] + e[25], 0.0, m);
    return;
  }
  // Equal masks do not mean a copy here: they select the second route from elements to members, by
  // charge balance, with the result in m.
  if (inpMask == MASK_1 && outMask == MASK_1) {
    pyroxene::membersByChargeBalance(e, m);
    return;
  }
  if (pyroxene::convertShared("conOpx", inpMask, outMask, m, r, x, dm, d2m, dr, d3m)) return;
  // Reached only for mask pairs that neither element route nor the shared conversions handled.
  reportIllegalCon("conOpx", inpMask, outMask);
}

void dispOpx(int mask, double, double, double* r, char** formula) {
  // Without MASK_1 the caller's formula pointer is left untouched.
  if (mask & MASK_1) *formula = pyroxene::structuralFormula(r);
}

void actOpx(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  // This and the five property operations below must pass the same module and structure, or the
  // properties would describe different structures.
  pyroxene::act(kModule, kStructure, mask, t, p, r, a, mu, dadr);
}

void gmixOpx(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  pyroxene::gmix(kModule, kStructure, mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

// The mask is ignored, so h is requested on every call.
void hmixOpx(int, double t, double p, double* r, double* h) {
  pyroxene::hmix(kModule, kStructure, t, p, r, h);
}

void smixOpx(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  pyroxene::smix(kModule, kStructure, mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixOpx(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  pyroxene::cpmix(kModule, kStructure, mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixOpx(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  pyroxene::vmix(kModule, kStructure, mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp,
                 d2vdp2, d2vdrdt, d2vdrdp);
}

int isPigeonite(double t, double p, double* r) {
  const double clino = pyroxene::gibbsInStructure(kModule, kPyxClinoStructure, t, p, r);
  // Ortho is evaluated last so that the module is left in its own structure for later calls.
  const double ortho = pyroxene::gibbsInStructure(kModule, kPyxOrthoStructure, t, p, r);
  // Rewriting this as clino <= ortho ? 1 : 0 would turn the answer for a NaN energy from 1 to 0.
  return clino > ortho ? 0 : 1;
}

SolidPhaseTraits orthopyroxeneTraits() {
  return {.estimator = ESTIMATE_PYROXENE_ITERATION, .mayUnmix = false, .role = ROLE_ORTHOPYROXENE};
}

SolidPhaseOps orthopyroxeneOps() {
  SolidPhaseOps ops;
  ops.test = testOpx;
  ops.con = conOpx;
  ops.act = actOpx;
  ops.gmix = gmixOpx;
  ops.hmix = hmixOpx;
  ops.smix = smixOpx;
  ops.cpmix = cpmixOpx;
  ops.vmix = vmixOpx;
  ops.disp = dispOpx;
  return ops;
}

}  // namespace orv
