// The pyroxene rows of the mode-1 solid table with the phase models
// registered, and helpers shared by the pyroxene tests.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "phases/models/clinopyroxene.h"
#include "phases/models/orthopyroxene.h"
#include "phases/register_phases.h"
#include "support/phase_conformance.h"

namespace orv::test {

using Vec = std::vector<double>;

inline int pyroxeneRow(const char* label) {
  static const bool ready = [] {
    registerPhaseModels();
    setCalculationMode(1);
    return true;
  }();
  (void)ready;
  for (int i = 0; i < npc; ++i)
    if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, label) == 0) return i;
  return -1;
}

inline PhaseUnderTest pyroxenePhase(PyroxeneModule module) {
  const bool clino = module == PyroxeneModule::Clino;
  PhaseUnderTest ph = phaseFromRow(solids, pyroxeneRow(clino ? "clinopyroxene" : "orthopyroxene"));
  ph.probe = &pyroxeneProbe(module).ordering;
  ph.elementsOutMask = MASK_1;
  ph.maskZeroReferenced = false;
  return ph;
}

// r of end-member mole fractions (diopside, clinoenstatite, hedenbergite,
// alumino-buffonite, buffonite, essenite, jadeite).
inline Vec pyroxeneR(const Vec& x) {
  return {x[2], x[3] + x[6] / 2, x[4] - x[6] / 2, x[5] + x[6] / 2, x[6], x[1]};
}

// Row-pointer storage for matrix outputs.
struct Matrix {
  std::vector<double> data;
  std::vector<double*> rows;
  Matrix(int n, int m) : data(static_cast<std::size_t>(n * m), 0.0) {
    for (int i = 0; i < n; ++i) rows.push_back(data.data() + static_cast<std::size_t>(i * m));
  }
  double** ptr() { return rows.data(); }
  double* operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
};

// 6 x 6 x 6 storage passed as pointers to row pointers.
struct Cube {
  std::vector<double> data = std::vector<double>(216, 0.0);
  std::vector<double*> rows;
  std::vector<double**> planes;
  Cube() {
    for (int i = 0; i < 36; ++i) rows.push_back(data.data() + 6 * i);
    for (int i = 0; i < 6; ++i) planes.push_back(rows.data() + 6 * i);
  }
  double*** ptr() { return planes.data(); }
};

inline Vec ordering(PyroxeneModule module, double t, double p, const Vec& r) {
  Vec s(2, 0.0);
  pyroxeneProbe(module).ordering.order(1, t, p, r.data(), s.data(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

// Values printed by tests/phases/pyroxene_reference.py, an evaluation of the
// model written apart from this code.
struct PinnedPyroxene {
  double t, p;
  Vec r;
  double gCpx, gOpx;
  Vec sCpx, sOpx;
};
inline const std::vector<PinnedPyroxene>& pinnedPyroxenes() {
  static const std::vector<PinnedPyroxene> v = {
      {1400, 1, {0.5, 0, 0, 0, 0, 0}, -6310.967045, -5138.401045, {0, 0}, {0, 0}},
      {1400, 5000, {0.5, 0, 0, 0, 0, 0}, -6310.967045, -4686.808131, {0, 0}, {0, 0}},
      {1200, 1, {0.15, 0.04, 0.03, 0.05, 0.06, 0.2}, -9637.373778, -5503.478264,
       {0.0132624528936, -0.0560813813502}, {0.0133458528013, -0.0585311304879}},
      {1500, 10000, {0.3, 0.02, 0.05, 0.08, 0.1, 0.35}, -18490.84444, -13807.60233,
       {0.0371358916972, -0.0550977868233}, {0.0367900416839, -0.0457097784929}},
      {1000, 20000, {0.1, 0.16, -0.14, 0.17, 0.3, 0.05}, -9267.944239, 867.9692907,
       {-0.26268707367, 0.0016440499047}, {-0.262696086077, 0.0035609139951}},
  };
  return v;
}

inline std::string captureStdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace orv::test
