/*
 * Sends each request either to the liquid's functions or to those in a solid's table row, chosen
 * by the sign of the row index. A conversion comes first: it turns moles into the independent
 * variables r kept in the object, and the mixing functions then evaluate at that r. Temperature
 * and pressure are not kept, so a caller passes them on every call. Standard states live in the
 * shared tables, not in the object, so a refresh through one object is seen by all others of that
 * phase.
 */
#include "engine/phase_access.h"

#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv {

PhaseMixing::PhaseMixing(int phaseRow) : row_(phaseRow) {
  na_ = phaseRow < 0 ? nlc : solids[phaseRow].na;
  nr_ = phaseRow < 0 ? nlc - 1 : solids[phaseRow].nr;
  // One entry more than nr, so that data() points at real storage even where nr is 0.
  r.assign(static_cast<std::size_t>(nr_) + 1, 0.0);
  drdm.resize(nr_, na_);
}

// The reference leads into the shared table; component i of a solution lies i + 1 rows below its
// phase row.
ThermoData& PhaseMixing::standard(int i) const {
  return row_ < 0 ? liquid[i].current : solids[row_ + 1 + i].current;
}

double PhaseMixing::o2(int i) const {
  return row_ < 0 ? oxygen.o2PerLiquid[static_cast<std::size_t>(i)]
                  : oxygen.o2PerSolid[static_cast<std::size_t>(row_ + 1 + i)];
}

const std::vector<double>& PhaseMixing::oxStoich(int i) const {
  return row_ < 0 ? liquid[i].oxStoich : solids[row_ + 1 + i].oxStoich;
}

// A solid's weight is read from its row, a liquid component's is summed from its oxides: 2 MgO
// (40.3) and 1 SiO2 (60.1) give 140.7 g/mol.
double PhaseMixing::mw(int i) const {
  if (row_ >= 0) return solids[row_ + 1 + i].mw;
  double g = 0.0;
  for (int o = 0; o < nc; ++o) g += liquid[i].oxStoich[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  return g;
}

// Const for this object only: the result is written to the shared table's current state, which
// standard() returns.
void PhaseMixing::refresh(int i, double t, double p) const {
  if (row_ < 0) {
    LiquidComponent& c = liquid[i];
    gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, t, p);
  } else {
    SolidTableEntry& e = solids[row_ + 1 + i];
    gibbs(e.label, &e.reference, nullptr, nullptr, &e.current, t, p);
  }
}

void PhaseMixing::convert(const double* m, double t, double p, bool first, bool second) {
  // The bits must agree with the pointers passed below: r alone is 4, with first derivatives 20,
  // with both orders 52. A derivative not asked for gets a null pointer, and its array keeps the
  // values of an earlier conversion, which no longer belong to r.
  const int out = 4 | (first ? 16 : 0) | (second ? 32 : 0);
  double*** d2 = nullptr;
  if (second) {
    d2rdm2_.resize(nr_, na_, na_);
    // The liquid's conversion writes every entry; a solid's may write only
    // those that are not zero.
    if (row_ >= 0) d2rdm2_.zero();
    d2 = d2rdm2_.ptrs();
  }
  double* mm = const_cast<double*>(m);
  if (row_ < 0)
    conLiq(2, out, t, p, nullptr, mm, r.data(), nullptr, first ? drdm.ptrs() : nullptr, d2, nullptr);
  else
    solids[row_].ops.con(2, out, t, p, nullptr, mm, r.data(), nullptr, first ? drdm.ptrs() : nullptr, d2, nullptr,
                         nullptr);
}

// Has no branch for the liquid, so row_ must be a solution's row. Both higher arrays are cleared
// first, because a solid may leave its zero entries unwritten and those of the last composition
// would remain.
void PhaseMixing::convertThird(const double* m, double t, double p) {
  d2rdm2_.resize(nr_, na_, na_);
  d3rdm3_.resize(nr_, na_, na_, na_);
  d2rdm2_.zero();
  d3rdm3_.zero();
  solids[row_].ops.con(2, 4 | 16 | 32 | 128, t, p, nullptr, const_cast<double*>(m), r.data(), nullptr,
                       drdm.ptrs(), d2rdm2_.ptrs(), nullptr, d3rdm3_.ptrs());
}

// Tests the moles given, not the stored r, so it needs no conversion before it and leaves the last
// one intact.
int PhaseMixing::admissibleMoles(const double* m, double t, double p) const {
  if (row_ < 0) return testLiq(32, t, p, 0, 0, nullptr, nullptr, nullptr, m);
  return solids[row_].ops.test(32, t, p, 0, 0, nullptr, nullptr, nullptr, const_cast<double*>(m)) ? 1 : 0;
}

// Derivatives are with respect to r; a caller that wants them per mole of component chains them
// with drdm from the same conversion.
void PhaseMixing::gmix(int mask, double t, double p, double* g, double* dgdr, double** d2gdr2,
                       double*** d3gdr3) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    gmixLiq(mask, t, p, rr, g, dgdr, d2gdr2, d3gdr3);
  else
    solids[row_].ops.gmix(mask, t, p, rr, g, dgdr, d2gdr2, d3gdr3);
}

void PhaseMixing::hmix(double t, double p, double* h) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    hmixLiq(1, t, p, rr, h, nullptr);
  else
    solids[row_].ops.hmix(1, t, p, rr, h);
}

void PhaseMixing::smix(int mask, double t, double p, double* s, double* dsdr, double** d2sdr2) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    smixLiq(mask, t, p, rr, s, dsdr, d2sdr2, nullptr);
  else
    solids[row_].ops.smix(mask, t, p, rr, s, dsdr, d2sdr2);
}

void PhaseMixing::cpmix(int mask, double t, double p, double* cp, double* dcpdt, double* dcpdr) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    cpmixLiq(mask, t, p, rr, cp, dcpdt, dcpdr);
  else
    solids[row_].ops.cpmix(mask, t, p, rr, cp, dcpdt, dcpdr);
}

// The pointers go through unchanged, so the caller's mask decides which of them must be there.
void PhaseMixing::vmix(int mask, double t, double p, double* v, double* dvdr, double** d2vdr2, double* dvdt,
                       double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
                       double* d2vdrdp) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    vmixLiq(mask, t, p, rr, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp, nullptr);
  else
    solids[row_].ops.vmix(mask, t, p, rr, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                          d2vdrdp);
}

// The null between a and dadr is an output this interface does not offer.
void PhaseMixing::act(int mask, double t, double p, double* a, double** dadr) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    actLiq(mask, t, p, rr, a, nullptr, dadr, nullptr);
  else
    solids[row_].ops.act(mask, t, p, rr, a, nullptr, dadr);
}

PhaseMixing& PhaseMixingSet::at(int phaseRow) {
  // A changed number of solid rows drops the whole set, and references handed out before are then
  // dead. Otherwise they outlast calls for other rows, since the objects are held by pointer.
  if (set_.size() != static_cast<std::size_t>(npc) + 1) {
    set_.clear();
    set_.resize(static_cast<std::size_t>(npc) + 1);
  }
  // The liquid's -1 falls on slot 0, solid row 0 on slot 1.
  std::unique_ptr<PhaseMixing>& pm = set_[static_cast<std::size_t>(phaseRow + 1)];
  // Rebuilt should the tables it was sized from have changed shape.
  const int na = phaseRow < 0 ? nlc : solids[phaseRow].na, nr = phaseRow < 0 ? nlc - 1 : solids[phaseRow].nr;
  // An object whose shape still fits is returned with its last conversion; a rebuilt one starts
  // with r at zero and must be converted before use.
  if (!pm || pm->na() != na || pm->nr() != nr) pm = std::make_unique<PhaseMixing>(phaseRow);
  return *pm;
}

}  // namespace orv
