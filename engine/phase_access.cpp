#include "engine/phase_access.h"

#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv {

PhaseMixing::PhaseMixing(int phaseRow) : row_(phaseRow) {
  na_ = phaseRow < 0 ? nlc : solids[phaseRow].na;
  nr_ = phaseRow < 0 ? nlc - 1 : solids[phaseRow].nr;
  r.assign(static_cast<std::size_t>(nr_) + 1, 0.0);
  drdm.resize(nr_, na_);
}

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

double PhaseMixing::mw(int i) const {
  if (row_ >= 0) return solids[row_ + 1 + i].mw;
  double g = 0.0;
  for (int o = 0; o < nc; ++o) g += liquid[i].oxStoich[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  return g;
}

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
  const int out = 4 | (first ? 16 : 0) | (second ? 32 : 0);
  Array3 d2(nr_, na_, na_);
  double* mm = const_cast<double*>(m);
  if (row_ < 0)
    conLiq(2, out, t, p, nullptr, mm, r.data(), nullptr, first ? drdm.ptrs() : nullptr,
           second ? d2.ptrs() : nullptr, nullptr);
  else
    solids[row_].ops.con(2, out, t, p, nullptr, mm, r.data(), nullptr, first ? drdm.ptrs() : nullptr,
                         second ? d2.ptrs() : nullptr, nullptr, nullptr);
  if (second) {
    d2rdm2.assign(static_cast<std::size_t>(nr_) * na_ * na_, 0.0);
    for (int k = 0; k < nr_; ++k)
      for (int i = 0; i < na_; ++i)
        for (int j = 0; j < na_; ++j) d2rdm2[(static_cast<std::size_t>(k) * na_ + i) * na_ + j] = d2.at(k, i, j);
  }
}

void PhaseMixing::convertThird(const double* m, double t, double p) {
  Array3 d2(nr_, na_, na_);
  Array4 d3(nr_, na_, na_, na_);
  solids[row_].ops.con(2, 4 | 16 | 32 | 128, t, p, nullptr, const_cast<double*>(m), r.data(), nullptr,
                       drdm.ptrs(), d2.ptrs(), nullptr, d3.ptrs());
  const std::size_t n = static_cast<std::size_t>(na_);
  d2rdm2.assign(static_cast<std::size_t>(nr_) * n * n, 0.0);
  d3rdm3.assign(static_cast<std::size_t>(nr_) * n * n * n, 0.0);
  double**** p3 = d3.ptrs();
  for (int k = 0; k < nr_; ++k)
    for (int i = 0; i < na_; ++i)
      for (int j = 0; j < na_; ++j) {
        d2rdm2[(k * n + i) * n + j] = d2.at(k, i, j);
        for (int l = 0; l < na_; ++l) d3rdm3[((k * n + i) * n + j) * n + l] = p3[k][i][j][l];
      }
}

int PhaseMixing::admissibleMoles(const double* m, double t, double p) const {
  if (row_ < 0) return testLiq(32, t, p, 0, 0, nullptr, nullptr, nullptr, m);
  return solids[row_].ops.test(32, t, p, 0, 0, nullptr, nullptr, nullptr, const_cast<double*>(m)) ? 1 : 0;
}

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

void PhaseMixing::act(int mask, double t, double p, double* a, double** dadr) const {
  double* rr = const_cast<double*>(r.data());
  if (row_ < 0)
    actLiq(mask, t, p, rr, a, nullptr, dadr, nullptr);
  else
    solids[row_].ops.act(mask, t, p, rr, a, nullptr, dadr);
}

}  // namespace orv
