// One interface over a liquid and a solid-solution instance, so that the
// engine's sums treat both alike: component moles, their standard states, the
// composition conversion and the molar mixing functions.
#pragma once

#include <memory>
#include <vector>

#include "core/tables.h"
#include "engine/engine_state.h"

namespace orv {

class PhaseMixing {
 public:
  // A liquid (phaseRow < 0) or the solution phase of solid-table row phaseRow.
  explicit PhaseMixing(int phaseRow);

  bool isLiquid() const { return row_ < 0; }
  int na() const { return na_; }
  int nr() const { return nr_; }
  // Standard state and stoichiometry of component i.
  ThermoData& standard(int i) const;
  double o2(int i) const;
  const std::vector<double>& oxStoich(int i) const;
  double mw(int i) const;
  // Refreshes the standard state of component i at (t, p).
  void refresh(int i, double t, double p) const;

  // Moles m (na) -> r, with dr/dm [nr][na] and d2r/dm2 [nr][na][na] when asked.
  // Leaves r and what was asked valid for the calls below.
  void convert(const double* m, double t, double p, bool first, bool second);
  // Moles -> r, dr/dm, d2r/dm2 and d3r/dm3 (solutions only).
  void convertThird(const double* m, double t, double p);
  int admissibleMoles(const double* m, double t, double p) const;

  void gmix(int mask, double t, double p, double* g, double* dgdr, double** d2gdr2, double*** d3gdr3) const;
  void hmix(double t, double p, double* h) const;
  void smix(int mask, double t, double p, double* s, double* dsdr, double** d2sdr2) const;
  void cpmix(int mask, double t, double p, double* cp, double* dcpdt, double* dcpdr) const;
  void vmix(int mask, double t, double p, double* v, double* dvdr, double** d2vdr2, double* dvdt, double* dvdp,
            double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp) const;
  void act(int mask, double t, double p, double* a, double** dadr) const;

  std::vector<double> r;
  RowMatrix drdm;  // [nr][na]
  double dr2(int k, int i, int j) const { return d2rdm2_.at(k, i, j); }
  // d2r_k/dm_i dm_j for j = 0..na-1.
  const double* dr2Row(int k, int i) const { return d2rdm2_.row(k, i); }
  double dr3(int k, int i, int j, int l) const { return d3rdm3_.at(k, i, j, l); }

 private:
  int row_;
  int na_, nr_;
  // Sized on the first conversion that asks for them: most users never do.
  Array3 d2rdm2_;  // [nr][na][na]
  Array4 d3rdm3_;  // [nr][na][na][na]
};

// One PhaseMixing per liquid and solution-phase row, each made on its first
// use and kept: a module's work record, so that its inner loops allocate
// nothing. A module keeps its own set, since each object holds the last
// conversion made with it.
class PhaseMixingSet {
 public:
  // The liquid (phaseRow < 0) or the solution phase of solid-table row phaseRow.
  PhaseMixing& at(int phaseRow);

 private:
  std::vector<std::unique_ptr<PhaseMixing>> set_;  // index phaseRow + 1
};

}  // namespace orv
