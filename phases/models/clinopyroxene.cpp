// Clinopyroxene solid solution: table test, admissible compositions,
// conversions (with a ferric-iron estimate from element moles), structural
// formula, and the mixing operations of the pyroxene model in its clino
// structure.
#include "phases/models/clinopyroxene.h"

namespace orv {

namespace {

constexpr PyroxeneModule kModule = PyroxeneModule::Clino;
constexpr int kStructure = kPyxClinoStructure;
const char* const kName = "clinopyroxene";

// Composition within the pyroxene space per six oxygens, each bound on a
// cation total or site budget. A bound is met to the rounding of its sum:
// where the members that fill a site are absent (no Mg in the bulk), the
// site's fraction is zero at every composition of the others, and its sum of
// terms of order one cancels to a few units of the last place, of either
// sign; held exactly, the test refused such compositions at random.
bool admissibleR(const double* r) {
  constexpr double kRounding = 1e-12;
  const double r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3], r4 = r[4], r5 = r[5];
  auto in = [](double v, double lo, double hi) { return v >= lo - kRounding && v <= hi + kRounding; };
  return in(r0, 0.0, 2.0) && in(r4, 0.0, 1.0) && in(r1 + r3, 0.0, 2.0) && in(r3 + r2, 0.0, 2.0) &&
         in(r1 + r2, 0.0, 1.0) && in(r4 + r5, 0.0, 1.0) &&
         in(1.0 - r0 - r3 + r5 - (r1 + r2 + r4) / 2.0, 0.0, 2.0) &&
         in(2.0 - r1 - r2 - r3 + r4 / 2.0, 1.0, 2.0) && 1.0 - r5 <= 1.0 + kRounding &&
         2.0 + r3 + r4 / 2.0 >= 2.0 - kRounding && (r1 + r2) / 2.0 + r3 - r4 / 2.0 >= -kRounding &&
         1.0 - r1 - r2 - r3 - r4 / 2.0 >= -kRounding;
}

bool admissibleM(const double* m) {
  const double g = m[0] + m[1] + m[2] + m[3] + m[4] + m[5] + m[6];
  if (!(g > 0.0)) return false;
  auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  return in(m[2] / g, 0.0, 2.0) && in(m[6] / g, 0.0, 1.0) && in((m[3] + m[5] + m[6]) / g, 0.0, 2.0) &&
         in((m[4] + m[5]) / g, 0.0, 2.0) && in((m[3] + m[4]) / g, 0.0, 1.0) &&
         in((m[0] + m[2] + m[3] + m[4] + m[5]) / g, 0.0, 1.0) &&
         in((m[0] + 2.0 * m[1] + (m[3] + m[4]) / 2.0) / g, 0.0, 2.0);
}

}  // namespace

const char* clinopyroxene_ver() { return "clinopyroxene 1.8"; }

int testCpx(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = pyroxene::checkTable(mask, kName, na, nr, names, formulas);
  if ((mask & MASK_5) && result) result = admissibleR(r) ? 1 : 0;
  if ((mask & MASK_6) && result) result = admissibleM(m) ? 1 : 0;
  return result;
}

void conCpx(int inpMask, int outMask, double, double p, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    const double na = e[11], mg = e[12], al = e[13], si = e[14], ca = e[20], ti = e[22],
                 cr = e[24], mn = e[25], fe = e[26];
    double ferric = 0.0, ferrous = fe;
    // Ferric iron from the charge missing when all iron is ferrous, four
    // cations to six oxygens; applied at low pressure or in sodic compositions.
    if (p < 1000.0 || na > al) {
      const double sum = na + mg + al + si + ca + ti + cr + mn + fe;
      const double n = sum / 4.0 < na + ca ? 4.0 * (na + ca) : sum;
      const double estimate = 3.0 * n - (na + 2.0 * mg + 3.0 * al + 4.0 * si + 2.0 * ca +
                                         4.0 * ti + 3.0 * cr + 2.0 * mn + 2.0 * fe);
      if (estimate < 0.01 * fe) {
        ferrous = 0.99 * fe;
        ferric = 0.01 * fe;
      } else if (fe - estimate < 0.01 * fe) {
        ferrous = 0.01 * fe;
        ferric = 0.99 * fe;
      } else {
        ferrous = fe - estimate;
        ferric = estimate;
      }
    }
    pyroxene::membersFromCations(na, ca, mg, ti, al + cr, ferrous + mn, ferric, m);
    return;
  }
  if (inpMask == MASK_1 && outMask == MASK_1) {
    pyroxene::membersByChargeBalance(e, m);
    return;
  }
  if (pyroxene::convertShared("conCpx", inpMask, outMask, m, r, x, dm, d2m, dr, d3m)) return;
  reportIllegalCon("conCpx", inpMask, outMask);
}

void dispCpx(int mask, double, double, double* r, char** formula) {
  if (mask & MASK_1) *formula = pyroxene::structuralFormula(r);
}

void actCpx(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  pyroxene::act(kModule, kStructure, mask, t, p, r, a, mu, dadr);
}

void gmixCpx(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  pyroxene::gmix(kModule, kStructure, mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixCpx(int, double t, double p, double* r, double* h) {
  pyroxene::hmix(kModule, kStructure, t, p, r, h);
}

void smixCpx(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  pyroxene::smix(kModule, kStructure, mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixCpx(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  pyroxene::cpmix(kModule, kStructure, mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixCpx(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  pyroxene::vmix(kModule, kStructure, mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp,
                 d2vdp2, d2vdrdt, d2vdrdp);
}

int isOrthopyroxene(double t, double p, double* r) {
  const double ortho = pyroxene::gibbsInStructure(kModule, kPyxOrthoStructure, t, p, r);
  const double clino = pyroxene::gibbsInStructure(kModule, kPyxClinoStructure, t, p, r);
  return clino > ortho ? 1 : 0;
}

SolidPhaseTraits clinopyroxeneTraits() {
  return {.estimator = ESTIMATE_PYROXENE_ITERATION, .unmixMaxInstances = 3, .role = ROLE_CLINOPYROXENE};
}

SolidPhaseOps clinopyroxeneOps() {
  SolidPhaseOps ops;
  ops.test = testCpx;
  ops.con = conCpx;
  ops.act = actCpx;
  ops.gmix = gmixCpx;
  ops.hmix = hmixCpx;
  ops.smix = smixCpx;
  ops.cpmix = cpmixCpx;
  ops.vmix = vmixCpx;
  ops.disp = dispCpx;
  return ops;
}

}  // namespace orv
