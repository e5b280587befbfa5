// Spinel activities and Gibbs energy of mixing with every derivative, as the
// engine asks for them: repeatedly at one (T, P, r), which the ordering cache
// serves, and at a new composition on every call, which solves the ordering.
#include <benchmark/benchmark.h>

#include <vector>

#include "phases/models/spinel.h"

namespace {

constexpr double kT = 1473.15, kP = 1000.0;

// Two interior compositions (r0 spinel, r1 chromite, r2 ulvospinel, r3 magnetite).
double compositions[2][4] = {{0.25, 0.2, 0.05, 0.2}, {0.3, 0.15, 0.06, 0.22}};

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

void BM_actSpn_AllOutputs_Cached(benchmark::State& state) {
  Outputs o;
  for (auto _ : state) {
    orv::actSpn(1 | 2 | 4, kT, kP, compositions[0], o.a, o.mu, o.dadr);
    benchmark::DoNotOptimize(o.dadrData);
  }
}

void BM_actSpn_AllOutputs_Solve(benchmark::State& state) {
  Outputs o;
  int k = 0;
  for (auto _ : state) {
    orv::actSpn(1 | 2 | 4, kT, kP, compositions[k], o.a, o.mu, o.dadr);
    benchmark::DoNotOptimize(o.dadrData);
    k ^= 1;
  }
}

void BM_gmixSpn_AllDerivatives_Cached(benchmark::State& state) {
  Outputs o;
  for (auto _ : state) {
    orv::gmixSpn(1 | 2 | 4 | 8, kT, kP, compositions[0], &o.g, o.dgdr, o.d2g, o.d3g);
    benchmark::DoNotOptimize(o.d3gData);
  }
}

void BM_gmixSpn_AllDerivatives_Solve(benchmark::State& state) {
  Outputs o;
  int k = 0;
  for (auto _ : state) {
    orv::gmixSpn(1 | 2 | 4 | 8, kT, kP, compositions[k], &o.g, o.dgdr, o.d2g, o.d3g);
    benchmark::DoNotOptimize(o.d3gData);
    k ^= 1;
  }
}

// The ordering solve alone (a new composition each call) and the pure
// end-member solve (a new temperature each call).
void BM_spinelOrderingSolve(benchmark::State& state) {
  const orv::OrderingProbe& probe = orv::spinelOrderingProbe();
  double s[3];
  int k = 0;
  for (auto _ : state) {
    probe.order(1, kT, kP, compositions[k], s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(s);
    k ^= 1;
  }
}

void BM_spinelPureOrderingSolve(benchmark::State& state) {
  const orv::SpinelPureProbe& probe = orv::spinelPureProbe();
  double t[3];
  int k = 0;
  for (auto _ : state) {
    probe.pureOrder(1, k ? kT : kT + 1.0, kP, t, nullptr, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(t);
    k ^= 1;
  }
}

}  // namespace

BENCHMARK(BM_actSpn_AllOutputs_Cached);
BENCHMARK(BM_actSpn_AllOutputs_Solve);
BENCHMARK(BM_gmixSpn_AllDerivatives_Cached);
BENCHMARK(BM_gmixSpn_AllDerivatives_Solve);
BENCHMARK(BM_spinelOrderingSolve);
BENCHMARK(BM_spinelPureOrderingSolve);
