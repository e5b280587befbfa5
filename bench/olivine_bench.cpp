// Olivine ordering solve and the two operations the engine calls most, with
// every derivative asked for: cold (two compositions in turn, so every call
// solves the ordering) and warm (one composition, every call a cache hit).
#include <benchmark/benchmark.h>

#include "phases/models/olivine.h"

namespace {

double compositions[2][5] = {{-0.8, -0.3, -0.9, -0.85, 0.12}, {-0.78, -0.31, -0.9, -0.85, 0.12}};
constexpr double kT = 1400.0, kP = 10000.0;

struct OrderOut {
  double s[4], dsdr[20], dsdt[4], dsdp[4], d2sdr2[100], d2sdrdt[20], d2sdrdp[20], d2sdt2[4], d2sdtdp[4],
      d2sdp2[4];
};

void order(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const int mask = static_cast<int>(state.range(1));
  const orv::OrderingProbe& probe = orv::olivineOrderingProbe();
  OrderOut o;
  long k = 0;
  for (auto _ : state) {
    double* r = compositions[cold ? (k++ & 1) : 0];
    probe.order(mask, kT, kP, r, o.s, o.dsdr, o.dsdt, o.dsdp, o.d2sdr2, o.d2sdrdt, o.d2sdrdp, o.d2sdt2, o.d2sdtdp,
                o.d2sdp2);
    benchmark::DoNotOptimize(o.s);
  }
}
BENCHMARK(order)->ArgNames({"cold", "mask"})->Args({1, 1})->Args({0, 1})->Args({1, 1023})->Args({0, 1023});

void actOlv(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  double a[6], mu[6], rows[6][5], *dadr[6];
  for (int i = 0; i < 6; ++i) dadr[i] = rows[i];
  long k = 0;
  for (auto _ : state) {
    orv::actOlv(1 | 2 | 4, kT, kP, compositions[cold ? (k++ & 1) : 0], a, mu, dadr);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(actOlv)->ArgName("cold")->Arg(1)->Arg(0);

void gmixOlv(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  double g, dg[5], h[5][5], *d2[5], t[5][5][5], *tr[5][5], **d3[5];
  for (int i = 0; i < 5; ++i) {
    d2[i] = h[i];
    for (int j = 0; j < 5; ++j) tr[i][j] = t[i][j];
    d3[i] = tr[i];
  }
  long k = 0;
  for (auto _ : state) {
    orv::gmixOlv(1 | 2 | 4 | 8, kT, kP, compositions[cold ? (k++ & 1) : 0], &g, dg, d2, d3);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(gmixOlv)->ArgName("cold")->Arg(1)->Arg(0);

}  // namespace
