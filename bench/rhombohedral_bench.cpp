// The two rhombohedral oxide models as the engine asks for them: the ordering
// solve at a new composition on every call (cold) and at one (T, P, r), which
// the cache serves (warm); act with mask 7 (a, mu, da/dr) and gmix with every
// derivative, each at a new composition and cached.
#include <benchmark/benchmark.h>

#include "phases/models/rhombohedral.h"
#include "phases/models/rhomsvandelo.h"

namespace {

constexpr double kT = 1273.15, kP = 1000.0;

// Two interior compositions of each model.
double rhm[2][3] = {{0.6, 0.1, 0.02}, {0.62, 0.09, 0.021}};
double vdl[2][4] = {{0.6, 0.1, 0.02, 0.03}, {0.62, 0.09, 0.021, 0.028}};

struct Outputs {
  double a[5], mu[5];
  double dadrData[5][4];
  double* dadr[5];
  double g, dgdr[4];
  double d2gData[4][4];
  double* d2g[4];
  double d3gData[4][4][4];
  double* d3gRows[4][4];
  double** d3g[4];
  Outputs() {
    for (int i = 0; i < 5; ++i) dadr[i] = dadrData[i];
    for (int i = 0; i < 4; ++i) {
      d2g[i] = d2gData[i];
      for (int j = 0; j < 4; ++j) d3gRows[i][j] = d3gData[i][j];
      d3g[i] = d3gRows[i];
    }
  }
};

// `alternate`: a new composition on every call, so that each one solves.
template <std::size_t N>
void orderingSolve(benchmark::State& state, const orv::OrderingProbe& probe, double (&r)[2][N],
                   bool alternate) {
  double s[3];
  int k = 0;
  for (auto _ : state) {
    probe.order(1, kT, kP, r[k], s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    benchmark::DoNotOptimize(s);
    if (alternate) k ^= 1;
  }
}

void BM_rhmOrderingSolve_Cold(benchmark::State& state) {
  orderingSolve(state, orv::rhombohedralOrderingProbe(), rhm, true);
}
void BM_rhmOrderingSolve_Warm(benchmark::State& state) {
  orderingSolve(state, orv::rhombohedralOrderingProbe(), rhm, false);
}
void BM_vdlOrderingSolve_Cold(benchmark::State& state) {
  orderingSolve(state, orv::rhomsvandeloOrderingProbe(), vdl, true);
}
void BM_vdlOrderingSolve_Warm(benchmark::State& state) {
  orderingSolve(state, orv::rhomsvandeloOrderingProbe(), vdl, false);
}

template <std::size_t N>
void act7(benchmark::State& state, void (*act)(int, double, double, double*, double*, double*, double**),
          double (&r)[2][N], bool alternate) {
  Outputs o;
  int k = 0;
  for (auto _ : state) {
    act(1 | 2 | 4, kT, kP, r[k], o.a, o.mu, o.dadr);
    benchmark::DoNotOptimize(o.dadrData);
    if (alternate) k ^= 1;
  }
}

void BM_actRhm_Mask7_Solve(benchmark::State& state) { act7(state, orv::actRhm, rhm, true); }
void BM_actRhm_Mask7_Cached(benchmark::State& state) { act7(state, orv::actRhm, rhm, false); }
void BM_actVdl_Mask7_Solve(benchmark::State& state) { act7(state, orv::actVdl, vdl, true); }
void BM_actVdl_Mask7_Cached(benchmark::State& state) { act7(state, orv::actVdl, vdl, false); }

template <std::size_t N>
void gmix15(benchmark::State& state,
            void (*gmix)(int, double, double, double*, double*, double*, double**, double***),
            double (&r)[2][N], bool alternate) {
  Outputs o;
  int k = 0;
  for (auto _ : state) {
    gmix(1 | 2 | 4 | 8, kT, kP, r[k], &o.g, o.dgdr, o.d2g, o.d3g);
    benchmark::DoNotOptimize(o.d3gData);
    if (alternate) k ^= 1;
  }
}

void BM_gmixRhm_AllDerivatives_Solve(benchmark::State& state) { gmix15(state, orv::gmixRhm, rhm, true); }
void BM_gmixVdl_AllDerivatives_Solve(benchmark::State& state) { gmix15(state, orv::gmixVdl, vdl, true); }
void BM_gmixVdl_AllDerivatives_Cached(benchmark::State& state) { gmix15(state, orv::gmixVdl, vdl, false); }

}  // namespace

BENCHMARK(BM_rhmOrderingSolve_Cold);
BENCHMARK(BM_rhmOrderingSolve_Warm);
BENCHMARK(BM_vdlOrderingSolve_Cold);
BENCHMARK(BM_vdlOrderingSolve_Warm);
BENCHMARK(BM_actRhm_Mask7_Solve);
BENCHMARK(BM_actRhm_Mask7_Cached);
BENCHMARK(BM_actVdl_Mask7_Solve);
BENCHMARK(BM_actVdl_Mask7_Cached);
BENCHMARK(BM_gmixRhm_AllDerivatives_Solve);
BENCHMARK(BM_gmixVdl_AllDerivatives_Solve);
BENCHMARK(BM_gmixVdl_AllDerivatives_Cached);
