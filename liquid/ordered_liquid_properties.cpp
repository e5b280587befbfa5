// Public operations of an ordered-species liquid calibration: conversions,
// checks and display, activities and chemical potentials, mixing properties,
// oxygen chemical potential and viscosity.
//
// Every property is taken along the equilibrium ordering state s(r, T, P):
// first derivatives in r are the partial derivatives at fixed s (dG/ds = 0
// there), higher and mixed ones are assembled by the chain rule from the
// builders' partial derivatives and the derivatives of s. With
// returnMixingProperties set the values are properties of mixing: the
// mechanical mixture of the 19 components' standard states is subtracted.
//
// When the ordering state cannot be found the requested outputs are zeros and
// liqERRstate says why; a call before a successful set-up writes nothing.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/constants.h"
#include "liquid/liquid.h"
#include "liquid/liquid_common.h"
#include "liquid/ordered_liquid.h"

namespace orv {

namespace {

// R is used with T in kelvin-style products such as exp(mu / (R t)), so its units must match the
// joules of the pair enthalpies.
constexpr double R = kGasConstant;
// An absolute cut of about 2.2e-15, whatever the size of the other entries in the vector.
constexpr double kParameterNoise = 10.0 * DBL_EPSILON;
// A slot number is part * 210 + row, with the parts in the order H, S, V. Row 5 therefore owns
// slots 5, 215 and 425, and any vector over the parameters needs all 630 entries.
constexpr int kH = 0, kS = kOlTableRows, kV = 2 * kOlTableRows;  // parts of w

// Brackets the use of the module state (the lock does nothing on one thread).
class ModuleLock {
 public:
  // The lock is held for the scope of the guard, so the early returns in the functions below
  // release it too. Buffers in m and values left there by order may be read only while it is held.
  explicit ModuleLock(OrderedLiquid& m) : m_(m) { MTHREAD_MUTEX_LOCK(&m_.global_data_mutex); }
  ~ModuleLock() { MTHREAD_MUTEX_UNLOCK(&m_.global_data_mutex); }
  // A copied guard would unlock the same mutex a second time when it is destroyed.
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

 private:
  OrderedLiquid& m_;
};

// Called first by each public operation, before the lock is taken and before an output pointer is
// touched. A false return leaves the caller's arrays as they were.
bool ready(OrderedLiquid& m) {
  if (setUpOrderedLiquid(m)) return true;
  liqERRstate = LIQ_ERR_NO_CALIBRATION;
  return false;
}

// Records a failed ordering state; true when the outputs can still be formed.
bool usable(OrderStatus status) {
  switch (status) {
    // Success does not clear liqERRstate. An error recorded by an earlier call stays until the
    // caller resets it.
    case OrderStatus::ok: return true;
    // The one status that both records an error and returns true. The outputs are then formed from
    // the state order left behind, so a caller sees ordinary-looking numbers and must look at
    // liqERRstate to know.
    case OrderStatus::notConverged: liqERRstate = LIQ_ERR_ORDERING; return true;
    case OrderStatus::infeasible: liqERRstate = LIQ_ERR_NEGATIVE_FRACTION; return false;
    case OrderStatus::singular:
    case OrderStatus::noStandardState: liqERRstate = LIQ_ERR_ORDERING; return false;
    case OrderStatus::notSetUp: liqERRstate = LIQ_ERR_NO_CALIBRATION; return false;
  }
  return false;
}

// A null vector is accepted; mixtureReference relies on this when no gradient is wanted.
void zero(double* v, int n) {
  if (v != nullptr)
    for (int i = 0; i < n; ++i) v[i] = 0.0;
}
void zero(double** v, int rows, int cols) {
  if (v != nullptr)
    for (int i = 0; i < rows; ++i) zero(v[i], cols);
}

// Standard state of component j in the mechanical-mixture reference.
enum class Ref { G, H, S, V, Cp, DCpDT, DVDT, DVDP, D2VDT2, D2VDTDP, D2VDP2 };
// t and p enter only through the parameter corrections. The values in liquid[j].current are taken
// as they stand and must already belong to the same T and P.
double reference(const OrderedLiquid& m, Ref what, int j, double t, double p) {
  const ThermoData& c = liquid[j].current;
  const ModelParameter& d = m.calibration.parameters[kOlPairs + j];
  switch (what) {
    // The correction is dH - T dS + (P - 1) dV, so the volume part vanishes at P = 1. With dH =
    // 1000, dS = 2, dV = 0.5, T = 1000 and P = 1001 it adds 1000 - 2000 + 500 = -500.
    case Ref::G: return c.g + d.enthalpy - t * d.entropy + (p - 1.0) * d.volume;
    // This is G + T S, in which the T dS of the correction cancels. With the numbers above the
    // correction is 1000 + 500 = 1500, and no entropy parameter is left in it.
    case Ref::H: return c.g + t * c.s + d.enthalpy + (p - 1.0) * d.volume;
    case Ref::S: return c.s + d.entropy;
    case Ref::V: return c.v + d.volume;
    // From here on there is no correction: dH, dS and dV do not vary with T or P, so they drop out
    // of heat capacity and of the derivatives of volume.
    case Ref::Cp: return c.cp;
    case Ref::DCpDT: return c.dcpdt;
    case Ref::DVDT: return c.dvdt;
    case Ref::DVDP: return c.dvdp;
    case Ref::D2VDT2: return c.d2vdt2;
    case Ref::D2VDTDP: return c.d2vdtdp;
    case Ref::D2VDP2: return c.d2vdp2;
  }
  return 0.0;
}

// The reference's value (sum y_j Z_j) and, into grad, its r-gradient
// Z_k - Z_0; zero when the liquid reports its own properties.
double mixtureReference(const OrderedLiquid& m, Ref what, const double* r, double t, double p, double* grad = nullptr) {
  // The gradient is cleared here as well, so callers can subtract grad[k] without testing
  // returnMixingProperties themselves.
  if (!m.returnMixingProperties) {
    zero(grad, kOlR);
    return 0.0;
  }
  double y[kOlComponents];
  componentFractions(r, y);
  double sum = 0.0;
  // The r are the fractions of components 1 to 18 and component 0 takes the rest. Raising r[k] by
  // 0.01 moves 0.01 from component 0 to component k + 1, which gives grad[k] = Z_(k+1) - Z_0. The
  // gradient is constant, so second and higher r derivatives need no reference term.
  const double z0 = reference(m, what, 0, t, p);
  for (int j = 0; j < kOlComponents; ++j) {
    const double zj = j == 0 ? z0 : reference(m, what, j, t, p);
    sum += y[j] * zj;
    if (grad != nullptr && j > 0) grad[j - 1] = zj - z0;
  }
  return sum;
}

// Which of the 630 parameter slots belong to an active part of their row.
bool slotActive(const OrderedLiquid& m, int slot) {
  // Slot 425, for example, gives row 425 % 210 = 5 and part 425 / 210 = 2, the volume part of row
  // 5.
  const ModelParameter& row = m.calibration.parameters[slot % kOlTableRows];
  const int part = slot / kOlTableRows;
  return part == 0 ? row.activeH != 0 : part == 1 ? row.activeS != 0 : row.activeV != 0;
}
// Row of component j's own species correction.
constexpr int speciesRow(int j) { return kOlPairs + j; }
bool partActive(const OrderedLiquid& m, int row, int part) {
  const ModelParameter& p = m.calibration.parameters[row];
  return part == 0 ? p.activeH != 0 : part == 1 ? p.activeS != 0 : p.activeV != 0;
}

// Subtracting the reference can leave round-off where two equal terms should cancel; such
// remainders become exact zeros. A NaN fails the comparison and is kept.
void clearNoise(double* v) {
  for (int k = 0; k < kOlParameters; ++k)
    if (std::fabs(v[k]) < kParameterNoise) v[k] = 0.0;
}

// The ordering state at (t, p, r) into *s; false, with liqERRstate set, when
// the outputs cannot be formed.
bool solvedState(OrderedLiquid& m, double t, double p, const double* r, double* s) {
  // Only s is asked for here. Derivatives follow in a second call, through orderDerivatives, once
  // the state is known to be usable.
  OrderOutputs out;
  out.s = s;
  return usable(order(m, ORDER_S, t, p, r, out));
}

// Derivatives of s at the solved state.
struct SDerivatives {
  // Members not named in the mask given to order keep these zeros. A formula that reads one of
  // them would then lose a term without any error, so each mask below has to cover what its
  // formulas use. rr is stored by rows: s_kl is rr[k * kOlR + l].
  double r[kOlR] = {};
  double t = 0.0, p = 0.0;
  double rr[kOlR * kOlR] = {};
  double rt[kOlR] = {}, rp[kOlR] = {};
  double tt = 0.0, tp = 0.0, pp = 0.0;
};

// All pointers are set whatever the mask holds, and the mask picks what is wanted. dw has no
// member to fall back on, so ORDER_DW is passed only together with a buffer of 630 values. The
// status is dropped because callers have already tested it for the same T, P and r.
void orderDerivatives(OrderedLiquid& m, int mask, double t, double p, const double* r, SDerivatives& d,
                      double* dw = nullptr) {
  OrderOutputs out;
  out.dr = d.r;
  out.dt = &d.t;
  out.dp = &d.p;
  out.dr2 = d.rr;
  out.drt = d.rt;
  out.drp = d.rp;
  out.dt2 = &d.tt;
  out.dtp = &d.tp;
  out.dp2 = &d.pp;
  out.dw = dw;
  // Same T, P and r as the call that solved: the cached state serves.
  order(m, mask, t, p, r, out);
}

// d(dG/dX)/dw along s(r, T, P) for X = T or P, into out[630]:
// G_Xw + G_sX s_w + G_sw s_X + G_ss s_X s_w on the active slots, 0 elsewhere.
enum class Along { T, P };
void parameterDerivativeAlong(OrderedLiquid& m, Along x, double t, double p, const double* r, double s, double* out) {
  // A reference, not a copy: it shows the values that the call below writes through m.dsdw.data().
  const std::vector<double>& sw = m.dsdw;
  SDerivatives sd;
  orderDerivatives(m, (x == Along::T ? ORDER_DT : ORDER_DP) | ORDER_DW, t, p, r, sd, m.dsdw.data());
  // The builders leave their results in m, and the loop below reads them there. They must be run
  // with the solved s, or partial derivatives of two different states would be mixed.
  fillD2GDSDW(m, r, s, t, p);
  fillD2GDS2(m, t);
  double gsX = 0.0, sX = 0.0;
  if (x == Along::T) {
    fillD2GDTDW(m, r, s);
    fillD2GDSDT(m, r, s);
    gsX = m.d2gdsdt;
    sX = sd.t;
  } else {
    fillD2GDSDP(m, r, s);
    gsX = m.d2gdsdp;
    sX = sd.p;
  }
  for (int q = 0; q < kOlParameters; ++q) {
    const std::size_t qi = static_cast<std::size_t>(q);
    // Inactive slots are set to zero explicitly, as out comes from the caller and may hold
    // anything.
    if (!slotActive(m, q)) {
      out[q] = 0.0;
      continue;
    }
    // dG/dP depends on a parameter through the volume part only: Phi of its row.
    const double gXw = x == Along::T ? m.d2gdtdw[qi]
                       : q >= kV     ? designPointValue(m, designPointOf(q - kV), r, s)
                                     : 0.0;
    // Differentiating G_X + G_s s_X in w also gives G_s s_Xw, but G_s is zero at equilibrium. That
    // is why the mixed derivative of s is not needed here.
    out[q] = gXw + gsX * sw[qi] + m.d2gdsdw[qi] * sX + m.d2gds2 * sX * sw[qi];
  }
}

// Takes the mechanical mixture's share off the parameter derivatives of a
// species row's part: factor times the component fraction, where active.
void removeReferenceShare(const OrderedLiquid& m, const double* r, int part, double factor, double* out) {
  // Run this after out holds its final sign and scale, because it subtracts from what is there.
  // Inactive slots are passed over and so keep their zero.
  if (!m.returnMixingProperties) return;
  double y[kOlComponents];
  componentFractions(r, y);
  for (int j = 0; j < kOlComponents; ++j)
    if (partActive(m, speciesRow(j), part)) out[part * kOlTableRows + speciesRow(j)] -= factor * y[j];
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

void orderedConLiq(OrderedLiquid& m, int inpMask, int outMask, double t, double p, double* ox, const double* mol,
                   double* r, double* x, double** dm, double*** d2m, double* logfO2) {
  if (!ready(m)) return;
  // The masks are printed in octal. The message is the only report: liqERRstate is not changed.
  auto illegal = [&] {
    std::printf("Illegal call to conLiq%s with inpMask = %o and outMask = %o\n", m.calibration.suffix,
                static_cast<unsigned>(inpMask), static_cast<unsigned>(outMask));
  };
  // MASK_1 on input selects the iron redox conversions. They work on oxides alone, so they take no
  // lock and need no ordering state.
  if (inpMask & MASK_1) {
    const RedoxRows rows = locateRedoxRows();
    if (!rows.found()) {
      std::printf("Fatal error in conLiq%s (LIQUID)\n", m.calibration.suffix);
      std::printf("The oxides FeO and Fe2O3 cannot be identified.\n");
      return;
    }
    // logfO2 is an input here and ox is converted in place.
    if (inpMask == (MASK_1 | MASK_7) && outMask == MASK_1) {
      splitIron(ox, *logfO2, t, p, rows, true);
    } else if (inpMask == MASK_1 && outMask == MASK_7) {
      // The opposite direction: ox is read and logfO2 is the output. Failure is reported through
      // liqERRstate.
      if (!ironLogfO2(ox, t, p, rows, true, logfO2)) liqERRstate = LIQ_ERR_REDOX_UNDEFINED;
    } else {
      illegal();
    }
    return;
  }
  if (inpMask == MASK_2) {
    // Output bits outside these four are reported, but the conversion still runs and receives the
    // mask unchanged.
    if (outMask & ~(MASK_3 | MASK_4 | MASK_5 | MASK_6)) illegal();
    molesToComposition(outMask, mol, r, x, dm, d2m);
    return;
  }
  // Expands the 18 independent r into all 19 component fractions; x must have room for 19.
  if (inpMask == MASK_3 && outMask == MASK_4) {
    double y[kOlComponents];
    componentFractions(r, y);
    for (int i = 0; i < kOlComponents; ++i) x[i] = y[i];
    return;
  }
  if (inpMask == MASK_3 && (outMask == (MASK_4 | MASK_8) || outMask == (MASK_4 | MASK_9))) {
    ModuleLock lock(m);
    // The empty mask asks order for no output; the call is made to bring m.xSpecies to this T, P
    // and r. usable must run for both output masks, since it also records a failure.
    const bool ok = usable(order(m, 0, t, p, r, OrderOutputs{}));
    // Here x holds m.NE species fractions, not 19 component fractions, so the caller's array must
    // be sized for that. The copy is made while the lock is still held.
    if (outMask & MASK_8)
      for (int i = 0; i < m.NE; ++i) x[i] = ok ? m.xSpecies[i] : 0.0;
    return;
  }
  illegal();
}

// ---------------------------------------------------------------------------
// Checks and display

int orderedTestLiq(OrderedLiquid& m, int mask, double, double, int na, int nr, const char* const* names,
                   const char* const* formulas, const double* r, const double* mol) {
  if (!ready(m)) return 0;
  const char* oxides[kOxideCount];
  const char* components[kOlComponents];
  for (int i = 0; i < kOxideCount; ++i) oxides[i] = bulkSystem[i].label;
  for (int i = 0; i < kOlComponents; ++i) components[i] = liquid[i].label;
  bool pass = tableChecksPass(mask, m.calibration.module, na, nr, names, oxides, formulas, components);
  // The composition is tested at a first guess of the ordering, not at the equilibrium one, so
  // neither T nor P is needed. The lock is taken inside, once per test, and must not be held
  // already by this function.
  auto admissible = [&](const double* rr) {
    ModuleLock lock(m);
    return rANDsTOx(m, rr, initialGuessOrdering(m, rr)) != 0;
  };
  // A null r fails before it is used. admissible(r) stands ahead of pass, so the composition is
  // tested even if a table check has already failed.
  if (mask & MASK_5) pass = r != nullptr && admissible(r) && pass;
  if (mask & MASK_6) {
    double sum = 0.0;
    if (mol != nullptr)
      for (int i = 0; i < kOlComponents; ++i) sum += mol[i];
    // Over a negative total the fractions of a liquid of negative moles look
    // admissible: a liquid holds no less than nothing.
    if (mol == nullptr || (m.calibration.volatileForm ? !(sum > 0.0) : !(sum >= 0.0))) {
      pass = false;
    } else {
      double rr[kOlR];
      // Component 0 is the dependent one and is skipped. Moles 2, 1, 1 and zeros give a sum of 4,
      // r[0] = 0.25, r[1] = 0.25, and 0.5 left for component 0.
      for (int k = 0; k < kOlR; ++k) rr[k] = sum != 0.0 ? mol[k + 1] / sum : 0.0;
      pass = admissible(rr) && pass;
    }
  }
  // No solve is made here: this and the next test report flags left by earlier calls, so they only
  // mean something straight after the call in question.
  if ((mask & MASK_7) && !m.convergedInOrder) pass = false;
  if ((mask & MASK_8) && !m.calibration.volatileForm && liqERRstate != LIQ_ERR_NONE) pass = false;
  return pass ? 1 : 0;
}

void orderedDispLiq(OrderedLiquid& m, int mask, double, double, const double* r, char** formula) {
  // Without MASK_1, *formula is left untouched, so the caller must not read or release it on that
  // account.
  if (!ready(m) || !(mask & MASK_1)) return;
  const char* names[kOxideCount];
  for (int i = 0; i < kOxideCount; ++i) names[i] = bulkSystem[i].label;
  *formula = weightPercentText(r, names);
}

// ---------------------------------------------------------------------------
// Activities and chemical potentials

void orderedActLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* a, double* mu,
                   double** dadr, double** dmudw) {
  if (!ready(m)) return;
  ModuleLock lock(m);
  double s = 0.0;
  const bool solved = solvedState(m, t, p, r, &s);
  // An empty mask is a request to solve and no more. For the volatile form the ordering parameter
  // itself is handed back in a[0], which is why this comes before the test of solved.
  if (mask == 0) {
    if (m.calibration.volatileForm && a != nullptr) a[0] = s;
    return;
  }
  // Several masks share an output. MASK_2 and MASK_8 use 19 entries of mu but MASK_5 uses 630, and
  // dmudw has 19 rows for MASK_4 and MASK_9 but 18 for MASK_7. The zeros must follow the same
  // shapes or they would run past the caller's arrays.
  if (!solved) {
    if (mask & MASK_1) zero(a, kOlComponents);
    if (mask & MASK_2) zero(mu, kOlComponents);
    if (mask & MASK_3) zero(dadr, kOlComponents, kOlR);
    if (mask & (MASK_4 | MASK_9)) zero(dmudw, kOlComponents, kOlParameters);
    if (mask & MASK_7) zero(dmudw, kOlR, kOlParameters);
    if (mask & MASK_5) zero(mu, kOlParameters);
    if (mask & MASK_8) zero(mu, kOlComponents);
    return;
  }
  const double rt = R * t;
  const bool mixing = m.returnMixingProperties != 0;
  // delta_j,l = z_j,l - r_l from the liquid to component j; delta_j,s = -s.
  auto delta = [&](int j, int l) { return (j == l + 1 ? 1.0 : 0.0) - r[l]; };
  // fillG and fillDGDR are run for any non-empty mask, as muJ feeds both the activities and their
  // derivatives.
  const double g = fillG(m, r, s, t);
  fillDGDR(m, r, s, t);
  // sum_l delta_j,l v_l = v_(j-1) - sum_l r_l v_l: one sum serves every j.
  auto along = [&](int j, const double* v, double rv) { return (j > 0 ? v[j - 1] : 0.0) - rv; };
  auto dotR = [&](const double* v) {
    double sum = 0.0;
    for (int l = 0; l < kOlR; ++l) sum += r[l] * v[l];
    return sum;
  };
  // mu_j is G plus the slope of G towards pure component j. With G = -1000, r[0] = 0.25 and a
  // single slope dG/dr[0] = 400, mu_0 = -1000 - 100 = -1100 and mu_1 = -1000 + 400 - 100 = -700.
  // Weighted by 0.75 and 0.25 they give back -1000. No s term appears because dG/ds = 0.
  double muJ[kOlComponents];
  const double rG = dotR(m.dgdr);
  for (int j = 0; j < kOlComponents; ++j)
    muJ[j] = g + along(j, m.dgdr, rG) - (mixing ? reference(m, Ref::G, j, t, p) : 0.0);
  // With mixing properties off nothing has been subtracted from muJ, so the exponent then holds
  // the whole potential and not one relative to the standard state.
  if (mask & MASK_1)
    for (int j = 0; j < kOlComponents; ++j) a[j] = std::exp(muJ[j] / rt);
  if (mask & MASK_2)
    for (int j = 0; j < kOlComponents; ++j) mu[j] = muJ[j];
  // Differentiating mu_j in r_k, the slope G_k from G cancels against the -G_k from the change of
  // delta. Only the Hessian terms remain, and the reference, being independent of r, drops out.
  if (mask & MASK_3) {
    SDerivatives sd;
    orderDerivatives(m, ORDER_DR, t, p, r, sd);
    fillD2GDR2(m, r, t);
    fillD2GDRDS(m, t);
    fillD2GDS2(m, t);
    // Column k of the total Hessian G_lk + G_ls s_k, and its r-weighted sum.
    double column[kOlR];
    for (int k = 0; k < kOlR; ++k) {
      for (int l = 0; l < kOlR; ++l) column[l] = m.d2gdr2[l][k] + m.d2gdrds[l] * sd.r[k];
      const double rColumn = dotR(column);
      // This is -s times the change of dG/ds with r_k. It vanishes where s_k = -G_sk / G_ss, so at
      // a well converged state it contributes only round-off.
      const double sTerm = -s * (m.d2gdrds[k] + m.d2gds2 * sd.r[k]);
      for (int j = 0; j < kOlComponents; ++j) {
        // a is read only if MASK_1 filled it above; otherwise the caller need not have supplied it
        // and the activity is formed again.
        const double aj = (mask & MASK_1) ? a[j] : std::exp(muJ[j] / rt);
        dadr[j][k] = aj / rt * (sTerm + along(j, column, rColumn));
      }
    }
  }
  // The calibrations with CO2 give no parameter derivatives of the potentials.
  if (m.calibration.volatileForm && (mask & (MASK_4 | MASK_7 | MASK_9))) {
    // MASK_7 alone promises only 18 rows, so clearing 19 would overrun the caller's array.
    zero(dmudw, (mask & (MASK_4 | MASK_9)) ? kOlComponents : kOlR, kOlParameters);
    // MASK_5 stays set: dG/dw is still formed for the volatile form.
    mask &= ~(MASK_4 | MASK_7 | MASK_9);
  }
  // MASK_4, MASK_7 and MASK_9 all write dmudw, and MASK_5 writes mu after MASK_2. When such bits
  // are combined the block that runs last overwrites the earlier result.
  if (mask & (MASK_4 | MASK_5 | MASK_7 | MASK_9)) {
    const std::vector<double>& sw = m.dsdw;
    SDerivatives sd;
    orderDerivatives(m, ORDER_DW | ORDER_DR, t, p, r, sd, m.dsdw.data());
    fillDGDW(m, r, s, t, p);
    fillD2GDRDW(m, r, s, t, p);
    fillD2GDRDS(m, t);
    // Stored by rows of 630, one row per r: l = 2 and q = 5 is element 1265.
    auto glw = [&](int l, int q) { return m.d2gdrdw[static_cast<std::size_t>(l) * kOlParameters + q]; };
    if (mask & MASK_4) {
      for (int j = 0; j < kOlComponents; ++j) {
        for (int q = 0; q < kOlParameters; ++q) {
          double value = 0.0;
          if (slotActive(m, q)) {
            // G changes with w at fixed s only, since dG/ds = 0. The shift of s matters in the
            // slopes, which is why s_w appears inside the sum and not here.
            value = m.dgdw[static_cast<std::size_t>(q)];
            for (int l = 0; l < kOlR; ++l) value += delta(j, l) * (m.d2gdrds[l] * sw[static_cast<std::size_t>(q)] + glw(l, q));
          }
          dmudw[j][q] = value;
        }
        // Component j's reference depends only on its own row, with derivatives 1, -T and P - 1
        // for H, S and V; these are subtracted, hence the plus sign on t.
        const int row = speciesRow(j);
        if (mixing && partActive(m, row, 0)) dmudw[j][kH + row] -= 1.0;
        if (mixing && partActive(m, row, 1)) dmudw[j][kS + row] += t;
        if (mixing && partActive(m, row, 2)) dmudw[j][kV + row] -= p - 1.0;
      }
    }
    if (mask & MASK_5) {
      // The first derivative of G in w needs no s_w. The result fills 630 entries of mu, not 19.
      for (int q = 0; q < kOlParameters; ++q) mu[q] = m.dgdw[static_cast<std::size_t>(q)];
      if (mixing) {
        double y[kOlComponents];
        componentFractions(r, y);
        for (int i = 0; i < kOlComponents; ++i) {
          mu[kH + speciesRow(i)] -= y[i];
          mu[kS + speciesRow(i)] += t * y[i];
          mu[kV + speciesRow(i)] -= (p - 1.0) * y[i];
        }
      }
      clearNoise(mu);
    }
    if (mask & MASK_7) {
      for (int l = 0; l < kOlR; ++l) {
        for (int q = 0; q < kOlParameters; ++q)
          dmudw[l][q] = slotActive(m, q) ? glw(l, q) + m.d2gdrds[l] * sw[static_cast<std::size_t>(q)] : 0.0;
        if (!mixing) continue;
        // The reference part of dG/dr_l is Z_(l+1) - Z_0. Subtracting it gives row l + 1 the usual
        // signs and component 0's row the opposite ones.
        const int row0 = speciesRow(0), rowL = speciesRow(l + 1);
        if (partActive(m, row0, 0)) dmudw[l][kH + row0] += 1.0;
        if (partActive(m, row0, 1)) dmudw[l][kS + row0] -= t;
        if (partActive(m, row0, 2)) dmudw[l][kV + row0] += p - 1.0;
        if (partActive(m, rowL, 0)) dmudw[l][kH + rowL] -= 1.0;
        if (partActive(m, rowL, 1)) dmudw[l][kS + rowL] += t;
        if (partActive(m, rowL, 2)) dmudw[l][kV + rowL] -= p - 1.0;
      }
    }
  }
  if (mask & (MASK_8 | MASK_9)) {
    SDerivatives sd;
    orderDerivatives(m, ORDER_DT, t, p, r, sd);
    const double entropy = fillS(m, r, s);
    fillD2GDRDS(m, t);
    fillD2GDRDT(m, r, s);
    fillD2GDS2(m, t);
    fillD2GDSDT(m, r, s);
    if (mask & MASK_8) {
      for (int j = 0; j < kOlComponents; ++j) {
        // MASK_8 returns the temperature derivative of mu_j, and dG/dT is -S. For the same reason
        // the reference entropy is added below, not subtracted.
        double value = -entropy - s * (m.d2gdsdt + m.d2gds2 * sd.t);
        for (int l = 0; l < kOlR; ++l) value += delta(j, l) * (m.d2gdrdt[l] + m.d2gdrds[l] * sd.t);
        mu[j] = value + (mixing ? reference(m, Ref::S, j, t, p) : 0.0);
      }
    }
    if (mask & MASK_9) {
      const std::vector<double>& sw = m.dsdw;
      const std::vector<double>& stw = m.d2sdtdw;
      OrderOutputs out;
      out.dw = m.dsdw.data();
      out.dtw = m.d2sdtdw.data();
      // A second request at the same state, now for s_w and s_Tw. Both land in vectors of m that
      // sw and stw refer to.
      order(m, ORDER_DW | ORDER_DTW, t, p, r, out);
      fillD2GDSDW(m, r, s, t, p);
      fillD2GDTDW(m, r, s);
      fillD3GDRDS2(m, t);
      fillD3GDRDSDT(m);
      fillD3GDS3(m, t);
      fillD3GDS2DT(m);
      fillD3GDS2DW(m, t, p);
      fillD3GDSDTDW(m, r, s);
      // d3G/dr_l ds dw (the coefficient of r_l s) and d3G/dr_l dT dw (entropy slots only).
      std::fill(m.d3gdrdsdw.begin(), m.d3gdrdsdw.end(), 0.0);
      // The loops below set only some slots, so values left by an earlier call must be cleared. In
      // the temperature array the H and V slots stay zero, because only the -T S part of a
      // parameter varies with T.
      std::fill(m.d3gdrdtdw.begin(), m.d3gdrdtdw.end(), 0.0);
      for (int l = 0; l < kOlR; ++l) {
        double* lsw = &m.d3gdrdsdw[static_cast<std::size_t>(l) * kOlParameters];
        double* ltw = &m.d3gdrdtdw[static_cast<std::size_t>(l) * kOlParameters];
        for (int row = 0; row < kOlTableRows; ++row) {
          const int point = designPointOf(row);
          // Only the pair rows have a product term in r_l and s; the species rows keep the zero
          // just written.
          if (row < kOlPairs) {
            // The coefficient of r_l s is itself the mixed second derivative, independent of
            // composition. It enters G with the weights 1, -T and P - 1 of the H, S and V parts.
            const double c = m.taylorCoeff[static_cast<std::size_t>(point) * kOlTerms + termOf(l, kOlSCoordinate)];
            lsw[kH + row] = c;
            lsw[kS + row] = -t * c;
            lsw[kV + row] = (p - 1.0) * c;
          }
          ltw[kS + row] = -designPointDr(m, point, r, s, l);
        }
      }
      for (int j = 0; j < kOlComponents; ++j) {
        for (int q = 0; q < kOlParameters; ++q) {
          if (!slotActive(m, q)) {
            dmudw[j][q] = 0.0;
            continue;
          }
          const std::size_t qi = static_cast<std::size_t>(q);
          const double swq = sw[qi], stwq = stw[qi];
          double value = m.d2gdtdw[qi] + m.d2gdsdt * swq;
          for (int l = 0; l < kOlR; ++l) {
            const std::size_t lq = static_cast<std::size_t>(l) * kOlParameters + qi;
            // The full T and w derivative of the slope dG/dr_l, with s following both. Leaving out
            // stwq would ignore that s_T itself depends on the parameters.
            value += delta(j, l) * (m.d3gdrdtdw[lq] + m.d3gdrdsdt[l] * swq + m.d2gdrds[l] * stwq +
                                    m.d3gdrdsdw[lq] * sd.t + m.d3gdrds2[l] * swq * sd.t);
          }
          // The same expansion for the slope in s, weighted by delta_j,s = -s.
          value += -s * (m.d3gdsdtdw[qi] + m.d3gds2dt * swq + m.d2gds2 * stwq + m.d3gds2dw[qi] * sd.t +
                         m.d3gds3 * swq * sd.t);
          dmudw[j][q] = value;
        }
        // The reference holds -T dS for this row, so its T derivative is -1 and subtracting it
        // adds 1. The H and V corrections do not vary with T.
        if (mixing && partActive(m, speciesRow(j), 1)) dmudw[j][kS + speciesRow(j)] += 1.0;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Mixing properties

void orderedGmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* g, double* dgdr,
                    double** d2gdr2, double*** d3gdr3) {
  if (!ready(m)) return;
  ModuleLock lock(m);
  double s = 0.0;
  if (!solvedState(m, t, p, r, &s)) {
    if (mask & MASK_1) *g = 0.0;
    if (mask & MASK_2) zero(dgdr, kOlR);
    if (mask & MASK_3) zero(d2gdr2, kOlR, kOlR);
    if (mask & MASK_4)
      for (int k = 0; k < kOlR; ++k) zero(d3gdr3[k], kOlR, kOlR);
    return;
  }
  if (mask & MASK_1) *g = fillG(m, r, s, t) - mixtureReference(m, Ref::G, r, t, p);
  if (mask & MASK_2) {
    double grad[kOlR];
    // Called only for grad; the returned sum is not needed.
    mixtureReference(m, Ref::G, r, t, p, grad);
    fillDGDR(m, r, s, t);
    for (int k = 0; k < kOlR; ++k) dgdr[k] = m.dgdr[k] - grad[k];
  }
  if (mask & (MASK_3 | MASK_4)) {
    SDerivatives sd;
    orderDerivatives(m, (mask & MASK_4) ? ORDER_DR | ORDER_DR2 : ORDER_DR, t, p, r, sd);
    fillD2GDR2(m, r, t);
    fillD2GDRDS(m, t);
    fillD2GDS2(m, t);
    const double* sr = sd.r;
    // The term G_s s_kl is absent because G_s = 0, so first derivatives of s are enough here and
    // ORDER_DR2 is requested only for MASK_4.
    if (mask & MASK_3)
      for (int k = 0; k < kOlR; ++k)
        for (int l = 0; l < kOlR; ++l)
          d2gdr2[k][l] = m.d2gdr2[k][l] + m.d2gdrds[k] * sr[l] + m.d2gdrds[l] * sr[k] + m.d2gds2 * sr[k] * sr[l];
    if (mask & MASK_4) {
      fillD3GDR3(m, r, t);
      fillD3GDR2DS(m, t);
      fillD3GDRDS2(m, t);
      fillD3GDS3(m, t);
      // The total third derivative along s(r) is symmetric: each entry
      // k <= l <= n is formed once.
      auto srr = [&](int k, int l) { return sd.rr[k * kOlR + l]; };
      // With 18 variables this forms 18 * 19 * 20 / 6 = 1140 values in place of 5832.
      for (int k = 0; k < kOlR; ++k)
        for (int l = k; l < kOlR; ++l)
          for (int n = l; n < kOlR; ++n) {
            // The products with s_kl are not written out: their factor G_sn + G_ss s_n is the
            // change of dG/ds along r_n, which is zero along s(r). The s_kln term falls away with
            // G_s = 0.
            const double value = m.d3gdr3[k][l][n] + m.d3gdr2ds[k][l] * sr[n] + m.d3gdr2ds[k][n] * sr[l] +
                                 m.d3gdr2ds[l][n] * sr[k] + m.d3gdrds2[k] * sr[l] * sr[n] +
                                 m.d3gdrds2[l] * sr[k] * sr[n] + m.d3gdrds2[n] * sr[k] * sr[l] +
                                 m.d3gds3 * sr[k] * sr[l] * sr[n] + m.d2gdrds[k] * srr(l, n) +
                                 m.d2gdrds[l] * srr(k, n) + m.d2gds2 * (srr(k, n) * sr[l] + sr[k] * srr(l, n));
            d3gdr3[k][l][n] = d3gdr3[k][n][l] = d3gdr3[l][k][n] = d3gdr3[l][n][k] = d3gdr3[n][k][l] =
                d3gdr3[n][l][k] = value;
          }
    }
  }
}

void orderedHmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* h, double* dhdw) {
  if (!ready(m)) return;
  ModuleLock lock(m);
  double s = 0.0;
  if (!solvedState(m, t, p, r, &s)) {
    if (mask & MASK_1) *h = 0.0;
    if (mask & MASK_2) zero(dhdw, kOlParameters);
    return;
  }
  if (mask & MASK_1) *h = fillG(m, r, s, t) + t * fillS(m, r, s) - mixtureReference(m, Ref::H, r, t, p);
  if ((mask & MASK_2) && m.calibration.volatileForm) {
    zero(dhdw, kOlParameters);  // the calibrations with CO2 give no parameter derivatives
  } else if (mask & MASK_2) {
    // H = G + T S = G - T dG/dT.
    parameterDerivativeAlong(m, Along::T, t, p, r, s, dhdw);
    // dhdw holds d(dG/dT)/dw at this point and is combined in place in the loop below. An entropy
    // slot shows the balance: apart from the s terms, -T Phi - T (-Phi) = 0.
    fillDGDW(m, r, s, t, p);
    for (int q = 0; q < kOlParameters; ++q)
      dhdw[q] = slotActive(m, q) ? m.dgdw[static_cast<std::size_t>(q)] - t * dhdw[q] : 0.0;
    // Only H and V have a share to remove; the entropy correction cancels in H = G + T S.
    removeReferenceShare(m, r, 0, 1.0, dhdw);
    removeReferenceShare(m, r, 2, p - 1.0, dhdw);
    clearNoise(dhdw);
  }
}

void orderedSmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* s, double* dsdr,
                    double** d2sdr2, double* dsdw) {
  if (!ready(m)) return;
  ModuleLock lock(m);
  double so = 0.0;
  if (!solvedState(m, t, p, r, &so)) {
    if (mask & MASK_1) *s = 0.0;
    if (mask & MASK_2) zero(dsdr, kOlR);
    if (mask & MASK_3) zero(d2sdr2, kOlR, kOlR);
    if (mask & MASK_4) zero(dsdw, kOlParameters);
    return;
  }
  if (mask & MASK_1) *s = fillS(m, r, so) - mixtureReference(m, Ref::S, r, t, p);
  if (mask & (MASK_2 | MASK_3)) {
    SDerivatives sd;
    // The first r derivative of S needs s_k and s_T; the second also needs s_kl and s_kT, which
    // are requested only when used.
    orderDerivatives(m, ORDER_DR | ORDER_DT | ((mask & MASK_3) ? ORDER_DR2 | ORDER_DRT : 0), t, p, r, sd);
    fillD2GDRDT(m, r, so);
    fillD2GDSDT(m, r, so);
    fillD2GDRDS(m, t);
    fillD2GDS2(m, t);
    if (mask & MASK_2) {
      double grad[kOlR];
      mixtureReference(m, Ref::S, r, t, p, grad);
      // S is -dG/dT, so this is minus the mixed T and r derivative of G along s. The s_kT term
      // would multiply G_s and is therefore missing.
      for (int k = 0; k < kOlR; ++k)
        dsdr[k] = -(m.d2gdrdt[k] + m.d2gdsdt * sd.r[k] + m.d2gdrds[k] * sd.t + m.d2gds2 * sd.t * sd.r[k]) - grad[k];
    }
    if (mask & MASK_3) {
      fillD3GDR2DT(m);
      fillD3GDR2DS(m, t);
      fillD3GDRDS2(m, t);
      fillD3GDRDSDT(m);
      fillD3GDS2DT(m);
      fillD3GDS3(m, t);
      const double* sk = sd.r;
      for (int k = 0; k < kOlR; ++k)
        for (int l = 0; l < kOlR; ++l) {
          const double skl = sd.rr[k * kOlR + l];
          // No reference is subtracted, as the mechanical mixture is linear in r. Dropping one of
          // the sd.rt or skl terms would break the agreement with the slope formed under MASK_2.
          d2sdr2[k][l] = -(m.d3gdr2dt[k][l] + m.d2gdrds[l] * sd.rt[k] + m.d2gdrds[k] * sd.rt[l] + m.d2gdsdt * skl +
                           m.d3gdrdsdt[l] * sk[k] + m.d3gdrdsdt[k] * sk[l] + m.d3gdr2ds[k][l] * sd.t +
                           m.d2gds2 * (sk[l] * sd.rt[k] + sk[k] * sd.rt[l] + skl * sd.t) +
                           m.d3gds2dt * sk[k] * sk[l] + m.d3gdrds2[l] * sk[k] * sd.t +
                           m.d3gdrds2[k] * sk[l] * sd.t + m.d3gds3 * sk[k] * sk[l] * sd.t);
        }
    }
  }
  if ((mask & MASK_4) && m.calibration.volatileForm) {
    zero(dsdw, kOlParameters);  // the calibrations with CO2 give no parameter derivatives
  } else if (mask & MASK_4) {
    parameterDerivativeAlong(m, Along::T, t, p, r, so, dsdw);
    // The sign is turned first, so that removeReferenceShare works on dS/dw and not on
    // d(dG/dT)/dw.
    for (int q = 0; q < kOlParameters; ++q) dsdw[q] = -dsdw[q];
    removeReferenceShare(m, r, 1, 1.0, dsdw);
    clearNoise(dsdw);
  }
}

void orderedCpmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* cp, double* dcpdt,
                     double* dcpdr) {
  if (!ready(m)) return;
  ModuleLock lock(m);
  double s = 0.0;
  SDerivatives sd;
  // s and s_T are requested in one call whose status is tested, as even the heat capacity alone
  // needs both.
  OrderOutputs solved;
  solved.s = &s;
  solved.dt = &sd.t;
  if (!usable(order(m, ORDER_S | ORDER_DT, t, p, r, solved))) {
    if (mask & MASK_1) *cp = 0.0;
    if (mask & MASK_2) *dcpdt = 0.0;
    if (mask & MASK_3) zero(dcpdr, kOlR);
    return;
  }
  fillD2GDSDT(m, r, s);
  fillD2GDS2(m, t);
  // At fixed s, d2G/dT2 = -Cp / T, with Cp linear in r and s.
  const double gTT = -linearValue(m.cp, r, s) / t;
  // Ordering adds to the fixed-s value. With T = 1000, Cp = 100, G_sT = 2, G_ss = 1000 and s_T =
  // -0.002, it is -0.1 - 0.008 + 0.004 = -0.104, so the heat capacity along s is 104.
  const double second = gTT + 2.0 * m.d2gdsdt * sd.t + m.d2gds2 * sd.t * sd.t;
  if (mask & MASK_1) *cp = -t * second - mixtureReference(m, Ref::Cp, r, t, p);
  if (mask & (MASK_2 | MASK_3)) {
    orderDerivatives(m, ORDER_DT | ORDER_DT2 | ((mask & MASK_3) ? ORDER_DR | ORDER_DRT : 0), t, p, r, sd);
    fillD3GDS3(m, t);
    fillD3GDS2DT(m);
    const double gsTT = -m.cp.s / t;
    if (mask & MASK_2) {
      // The T derivative of -Cp / T by the quotient rule, at fixed s.
      const double gTTT = linearValue(m.cp, r, s) / (t * t) - linearValue(m.dcpdt, r, s) / t;
      // The third T derivative of G along s. Since cp = -T * second, the product rule then gives
      // -T c3 - second for its slope.
      const double c3 = gTTT + 3.0 * m.d2gdsdt * sd.tt + 3.0 * gsTT * sd.t + 3.0 * m.d3gds2dt * sd.t * sd.t +
                        3.0 * m.d2gds2 * sd.t * sd.tt + m.d3gds3 * sd.t * sd.t * sd.t;
      *dcpdt = -t * c3 - second - mixtureReference(m, Ref::DCpDT, r, t, p);
    }
    if (mask & MASK_3) {
      double grad[kOlR];
      mixtureReference(m, Ref::Cp, r, t, p, grad);
      fillD2GDRDS(m, t);
      fillD3GDRDSDT(m);
      fillD3GDRDS2(m, t);
      for (int k = 0; k < kOlR; ++k) {
        const double sk = sd.r[k], skT = sd.rt[k];
        // The r_k derivative of the second T derivative of G along s, which is why s_TT and s_kT
        // both enter. Multiplying by -T turns it into a heat capacity.
        const double ck = -m.cp.r[k] / t + m.d2gdrds[k] * sd.tt + 2.0 * m.d3gdrdsdt[k] * sd.t +
                          2.0 * m.d2gdsdt * skT + gsTT * sk + m.d2gds2 * sk * sd.tt +
                          2.0 * m.d3gds2dt * sk * sd.t + 2.0 * m.d2gds2 * sd.t * skT +
                          m.d3gdrds2[k] * sd.t * sd.t + m.d3gds3 * sk * sd.t * sd.t;
        dcpdr[k] = -t * ck - grad[k];
      }
    }
  }
}

void orderedVmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* v, double* dvdr,
                    double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                    double* d2vdrdt, double* d2vdrdp, double* dvdw) {
  if (!ready(m)) return;
  ModuleLock lock(m);
  double s = 0.0;
  if (!solvedState(m, t, p, r, &s)) {
    // scalars and bits are paired by position, so the two lists must be changed together. A
    // pointer is followed only if its bit is set, and the others may be null.
    double* scalars[] = {v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2};
    const int bits[] = {MASK_1, MASK_4, MASK_5, MASK_6, MASK_7, MASK_8};
    for (int i = 0; i < 6; ++i)
      if (mask & bits[i]) *scalars[i] = 0.0;
    if (mask & MASK_2) zero(dvdr, kOlR);
    if (mask & MASK_3) zero(d2vdr2, kOlR, kOlR);
    if (mask & MASK_9) zero(d2vdrdt, kOlR);
    if (mask & MASK_10) zero(d2vdrdp, kOlR);
    if (mask & MASK_11) zero(dvdw, kOlParameters);
    return;
  }
  if (mask & MASK_1) *v = quadraticValue(m.v, r, s) - mixtureReference(m, Ref::V, r, t, p);
  // Volume alone is dG/dP at fixed s and needs no derivative of s, so the costlier work below is
  // left out.
  if (!(mask & ~MASK_1)) return;

  SDerivatives sd;
  int orderMask = ORDER_DR | ORDER_DT | ORDER_DP | ORDER_DT2 | ORDER_DTP | ORDER_DP2;
  // Mixed derivatives of s in r are added only for the outputs that read them; MASK_9 reads both
  // s_kT and s_kP.
  if (mask & MASK_3) orderMask |= ORDER_DR2 | ORDER_DRP;
  if (mask & (MASK_9 | MASK_10)) orderMask |= ORDER_DRT | ORDER_DRP;
  orderDerivatives(m, orderMask, t, p, r, sd);
  fillD2GDRDS(m, t);
  fillD2GDS2(m, t);
  fillD2GDSDT(m, r, s);
  fillD2GDSDP(m, r, s);
  fillD3GDS3(m, t);
  fillD3GDS2DT(m);
  fillD3GDRDS2(m, t);
  fillD3GDRDSDT(m);
  fillD3GDRDSDP(m);
  // Letters after g name the variables G is differentiated by, at fixed values of the rest. As
  // dG/dP is the volume, gsP is the s slope of V and gssP its s curvature.
  const double gss = m.d2gds2, gsT = m.d2gdsdt, gsP = m.d2gdsdp, gsss = m.d3gds3, gssT = m.d3gds2dt;
  // The factor 2 comes from differentiating v.ss s^2 twice. The other three are coefficients of s
  // in expressions linear in s, so they need no s value.
  const double gssP = 2.0 * m.v.ss, gsTT = -m.cp.s / t, gsTP = m.dvdt.s, gsPP = m.dvdp.s;
  const double sT = sd.t, sP = sd.p, sTT = sd.tt, sTP = sd.tp, sPP = sd.pp;

  if (mask & MASK_2) {
    double grad[kOlR];
    mixtureReference(m, Ref::V, r, t, p, grad);
    // V_k plus the effect of s moving with both P and r_k: the mixed P and r derivative of G along
    // s.
    for (int k = 0; k < kOlR; ++k)
      dvdr[k] = quadraticDr(m.v, r, s, k) + gsP * sd.r[k] + m.d2gdrds[k] * sP + gss * sP * sd.r[k] - grad[k];
  }
  if (mask & MASK_3) {
    fillD3GDR2DS(m, t);
    for (int k = 0; k < kOlR; ++k)
      for (int l = 0; l < kOlR; ++l) {
        const double sk = sd.r[k], sl = sd.r[l], skl = sd.rr[k * kOlR + l];
        d2vdr2[k][l] = quadraticDrDr(m.v, k, l) + m.d2gdrds[l] * sd.rp[k] + m.d2gdrds[k] * sd.rp[l] + gsP * skl +
                       m.d3gdrdsdp[l] * sk + m.d3gdrdsdp[k] * sl + m.d3gdr2ds[k][l] * sP +
                       gss * (sl * sd.rp[k] + sk * sd.rp[l] + skl * sP) + gssP * sk * sl +
                       m.d3gdrds2[l] * sk * sP + m.d3gdrds2[k] * sl * sP + gsss * sk * sl * sP;
      }
  }
  // With G_sT = 2, G_sP = 0.5 and G_ss = 1000, s_T = -0.002 and s_P = -0.0005. The three s terms
  // are -0.001, -0.001 and +0.001, so ordering changes dV/dT by -0.001.
  if (mask & MASK_4)
    *dvdt = linearValue(m.dvdt, r, s) + gsT * sP + gsP * sT + gss * sT * sP - mixtureReference(m, Ref::DVDT, r, t, p);
  if (mask & MASK_5)
    *dvdp = linearValue(m.dvdp, r, s) + 2.0 * gsP * sP + gss * sP * sP - mixtureReference(m, Ref::DVDP, r, t, p);
  // This and the next two are third derivatives of G in T and P along s, so each holds second
  // derivatives of s. Third derivatives of s would multiply G_s = 0 and are not needed.
  if (mask & MASK_6)
    *d2vdt2 = linearValue(m.d2vdt2, r, s) + gsTT * sP + 2.0 * gsT * sTP + gsP * sTT + 2.0 * gsTP * sT +
              2.0 * gssT * sT * sP + gss * sTT * sP + 2.0 * gss * sT * sTP + gssP * sT * sT + gsss * sT * sT * sP -
              mixtureReference(m, Ref::D2VDT2, r, t, p);
  if (mask & MASK_7)
    *d2vdtdp = linearValue(m.d2vdtdp, r, s) + 2.0 * gsTP * sP + gsT * sPP + 2.0 * gsP * sTP + gsPP * sT +
               gssT * sP * sP + 2.0 * gss * sTP * sP + gss * sT * sPP + 2.0 * gssP * sT * sP + gsss * sT * sP * sP -
               mixtureReference(m, Ref::D2VDTDP, r, t, p);
  if (mask & MASK_8)
    *d2vdp2 = linearValue(m.d2vdp2, r, s) + 3.0 * gsP * sPP + 3.0 * gsPP * sP + 3.0 * gssP * sP * sP +
              3.0 * gss * sP * sPP + gsss * sP * sP * sP - mixtureReference(m, Ref::D2VDP2, r, t, p);
  if (mask & MASK_9) {
    double grad[kOlR];
    mixtureReference(m, Ref::DVDT, r, t, p, grad);
    for (int k = 0; k < kOlR; ++k) {
      const double sk = sd.r[k];
      // The derivative of G in r_k, T and P together, with each pairing of the three present. The
      // reference gradient here is that of dV/dT, not of V.
      d2vdrdt[k] = m.dvdt.r[k] + gsTP * sk + gsP * sd.rt[k] + m.d3gdrdsdp[k] * sT + gssP * sk * sT + gsT * sd.rp[k] +
                   m.d3gdrdsdt[k] * sP + gssT * sk * sP + gss * (sd.rt[k] * sP + sT * sd.rp[k]) +
                   m.d2gdrds[k] * sTP + gss * sk * sTP + m.d3gdrds2[k] * sT * sP + gsss * sk * sT * sP - grad[k];
    }
  }
  if (mask & MASK_10) {
    double grad[kOlR];
    mixtureReference(m, Ref::DVDP, r, t, p, grad);
    for (int k = 0; k < kOlR; ++k) {
      const double sk = sd.r[k];
      // As above with P taken twice, which gives the factors of 2 on the terms where the two P
      // derivatives fall on different factors.
      d2vdrdp[k] = m.dvdp.r[k] + m.d2gdrds[k] * sPP + 2.0 * m.d3gdrdsdp[k] * sP + 2.0 * gsP * sd.rp[k] + gsPP * sk +
                   gss * sk * sPP + 2.0 * gssP * sk * sP + 2.0 * gss * sP * sd.rp[k] + m.d3gdrds2[k] * sP * sP +
                   gsss * sk * sP * sP - grad[k];
    }
  }
  if ((mask & MASK_11) && m.calibration.volatileForm) {
    zero(dvdw, kOlParameters);  // the calibrations with CO2 give no parameter derivatives
  } else if (mask & MASK_11) {
    parameterDerivativeAlong(m, Along::P, t, p, r, s, dvdw);
    // Only the volume parameters appear in the reference volume, each with weight y_j, so the
    // factor is 1.
    removeReferenceShare(m, r, 2, 1.0, dvdw);
    clearNoise(dvdw);
  }
}

// ---------------------------------------------------------------------------
// Oxygen chemical potential and viscosity: oxides only

void orderedMuO2Liq(OrderedLiquid& m, int mask, double t, double p, const double* mol, double* mu, double* dmudm,
                    double* dmudt, double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp,
                    double* d2mudt2, double* d2mudtdp, double* d2mudp2) {
  if (!ready(m)) return;
  // This works from moles of the caller and uses no ordering state, so the lock is not taken. If
  // the iron oxides are not found, only a message is printed and the outputs stay as they were.
  const RedoxRows rows = locateRedoxRows();
  if (!rows.found()) {
    std::printf("Fatal error in muO2Liq%s (LIQUID)\n", m.calibration.suffix);
    std::printf("The oxides FeO and Fe2O3 cannot be identified.\n");
    return;
  }
  if (!oxygenPotential(mask, t, p, mol, rows, true, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2,
                       d2mudtdp, d2mudp2))
    liqERRstate = LIQ_ERR_REDOX_UNDEFINED;
}

void orderedVisLiq(OrderedLiquid& m, int mask, double t, double, const double* r, double* viscosity) {
  if (!ready(m)) return;
  double value = 0.0;
  // On failure zero is stored whatever the mask, and liqERRstate is not set. On success the value
  // is stored only with MASK_1. Pressure is not used.
  if (!shawLog10Viscosity(r, t, &value)) {
    *viscosity = 0.0;
    return;
  }
  if (mask & MASK_1) *viscosity = value;
}

}  // namespace orv
