// Clinopyroxene ordering solve and the two operations the engine calls most,
// with every derivative asked for: cold (two compositions more than 2 % apart
// in turn, so every call solves the ordering from the closed-form guess),
// warm (two compositions 0.1 % apart in turn: every call solves from the
// other's state) and hit (one composition: every call a cache hit).
#include <benchmark/benchmark.h>

#include "phases/models/clinopyroxene.h"

namespace {

// Augite-like compositions (r of Di 0.55, En 0.15, Hd 0.15, Al-Bf 0.05,
// Bf 0.03, Ess 0.04, Jd 0.03 and neighbours).
double compositions[3][2][6] = {
    {{0.15, 0.065, 0.015, 0.055, 0.03, 0.15}, {0.12, 0.075, 0.02, 0.045, 0.04, 0.2}},   // cold
    {{0.15, 0.065, 0.015, 0.055, 0.03, 0.15}, {0.15015, 0.065, 0.015, 0.055, 0.03, 0.15}},  // warm
    {{0.15, 0.065, 0.015, 0.055, 0.03, 0.15}, {0.15, 0.065, 0.015, 0.055, 0.03, 0.15}},  // hit
};
constexpr double kT = 1400.0, kP = 10000.0;

double* composition(int regime, long& k) { return compositions[regime][k++ & 1]; }

struct OrderOut {
  double s[2], dsdr[12], dsdt[2], dsdp[2], d2sdr2[72], d2sdrdt[12], d2sdrdp[12], d2sdt2[2], d2sdtdp[2],
      d2sdp2[2];
};

void order(benchmark::State& state) {
  const int regime = static_cast<int>(state.range(0));
  const int mask = static_cast<int>(state.range(1));
  const orv::PyroxeneProbe& probe = orv::pyroxeneProbe(orv::PyroxeneModule::Clino);
  probe.setStructure(orv::kPyxClinoStructure);
  OrderOut o;
  long k = 0;
  for (auto _ : state) {
    probe.order(mask, kT, kP, composition(regime, k), o.s, o.dsdr, o.dsdt, o.dsdp, o.d2sdr2, o.d2sdrdt,
                o.d2sdrdp, o.d2sdt2, o.d2sdtdp, o.d2sdp2);
    benchmark::DoNotOptimize(o.s);
  }
  state.counters["passes"] = probe.lastPasses();
}
BENCHMARK(order)
    ->ArgNames({"regime", "mask"})
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->Args({0, 1023})->Args({1, 1023})->Args({2, 1023});

void actCpx(benchmark::State& state) {
  const int regime = static_cast<int>(state.range(0));
  double a[7], mu[7], rows[7][6], *dadr[7];
  for (int i = 0; i < 7; ++i) dadr[i] = rows[i];
  long k = 0;
  for (auto _ : state) {
    orv::actCpx(1 | 2 | 4, kT, kP, composition(regime, k), a, mu, dadr);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(actCpx)->ArgName("regime")->Arg(0)->Arg(1)->Arg(2);

void gmixCpx(benchmark::State& state) {
  const int regime = static_cast<int>(state.range(0));
  double g, dg[6], h[6][6], *d2[6], t[6][6][6], *tr[6][6], **d3[6];
  for (int i = 0; i < 6; ++i) {
    d2[i] = h[i];
    for (int j = 0; j < 6; ++j) tr[i][j] = t[i][j];
    d3[i] = tr[i];
  }
  long k = 0;
  for (auto _ : state) {
    orv::gmixCpx(1 | 2 | 4 | 8, kT, kP, composition(regime, k), &g, dg, d2, d3);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(gmixCpx)->ArgName("regime")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
