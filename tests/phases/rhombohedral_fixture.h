// Shared helpers of the rhombohedral oxide tests: the rhm-oxide row of the
// process's solid table, row-pointer storage for matrix outputs and stdout
// capture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/tables.h"
#include "phases/common/ordered_solution.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"
#include "support/phase_conformance.h"

namespace orv::test {

using Vec = std::vector<double>;

// The rhm-oxide phase row of the current table, with the operations the
// product registers (phases/register_phases.cpp), after the calculation mode is
// fixed (from the environment, else `fallbackMode`).
inline int rhmOxideRow(int fallbackMode) {
  registerPhaseModels();
  fixCalculationModeFromEnvironment(fallbackMode);
  for (int i = 0; i < npc; ++i)
    if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, "rhm-oxide") == 0) return i;
  return -1;
}

// The phase on `row`, with its ordering probe, for the conformance kit.
inline PhaseUnderTest phaseOnRow(int row, const OrderingProbe& probe) {
  PhaseUnderTest ph = phaseFromRow(solids, row);
  ph.probe = &probe;
  return ph;
}

// The ordering state s at (T, P, r), and that of each pure titanate at (T, P).
inline Vec orderingOf(const OrderingProbe& probe, double t, double p, Vec r) {
  Vec s(3, 0.0);
  probe.order(1, t, p, r.data(), s.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  return s;
}
inline Vec pureOrderingOf(const ordered::ModelProbe& probe, double t, double p) {
  Vec s(3, 0.0);
  probe.pureOrder(1, t, p, s.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

// The Gibbs energy of mixing alone.
inline double gmixOf(const SolidPhaseOps& ops, double t, double p, Vec r) {
  double g = 0.0;
  ops.gmix(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
  return g;
}

// A state of the independent evaluation (rhombohedral_reference.py): the
// ordering state and the Gibbs energy of mixing at (T, P, r).
struct PinnedState {
  double t, p;
  Vec r, s;
  double g;
};
inline void expectPinned(const SolidPhaseOps& ops, const OrderingProbe& ordering,
                         const ordered::ModelProbe& probe, const std::vector<PinnedState>& states) {
  for (const PinnedState& c : states) {
    const Vec s = orderingOf(ordering, c.t, c.p, c.r);
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(s[l], c.s[l], 1e-12) << c.t << " s" << l;
    EXPECT_NEAR(gmixOf(ops, c.t, c.p, c.r), c.g, 1e-8) << c.t;
    EXPECT_TRUE(probe.lastConverged()) << c.t;
  }
}

// Chemical potentials of the independent evaluation at (T, P, r), against act
// through `ops` (mu, and a = exp(mu / R T)).
struct PinnedPotentials {
  double t, p;
  Vec r, mu;
};
inline void expectPotentials(const SolidPhaseOps& ops, const std::vector<PinnedPotentials>& states) {
  for (const PinnedPotentials& c : states) {
    Vec r = c.r, a(c.mu.size()), mu(c.mu.size());
    ops.act(1 | 2, c.t, c.p, r.data(), a.data(), mu.data(), nullptr);
    for (std::size_t i = 0; i < mu.size(); ++i) {
      EXPECT_NEAR(mu[i], c.mu[i], 1e-9 + 1e-13 * std::fabs(c.mu[i])) << c.t << " mu" << i;
      EXPECT_NEAR(a[i], std::exp(c.mu[i] / (kGasConstant * c.t)), 1e-12 * a[i]) << c.t << " a" << i;
    }
  }
}

// Row-pointer storage for matrix outputs (not copyable: the pointers are its own).
struct Matrix {
  std::vector<double> data;
  std::vector<double*> rows;
  Matrix(int n, int m) : data(static_cast<std::size_t>(n * m), 0.0) {
    for (int i = 0; i < n; ++i) rows.push_back(data.data() + static_cast<std::size_t>(i * m));
  }
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  double** ptr() { return rows.data(); }
  double* operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
};

// n x n x n as an array of matrices.
struct Cube3 {
  std::vector<std::vector<double>> data;
  std::vector<std::vector<double*>> rows;
  std::vector<double**> ptrs;
  explicit Cube3(int n)
      : data(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n * n), 0.0)),
        rows(static_cast<std::size_t>(n)) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      for (int j = 0; j < n; ++j) rows[i].push_back(data[i].data() + static_cast<std::size_t>(j * n));
      ptrs.push_back(rows[i].data());
    }
  }
  Cube3(const Cube3&) = delete;
  Cube3& operator=(const Cube3&) = delete;
  double at(int i, int j, int k) const { return data[static_cast<std::size_t>(i)][static_cast<std::size_t>(j * static_cast<int>(data.size()) + k)]; }
  double*** ptr() { return ptrs.data(); }
};

inline std::string captureStdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Names and formulas of the end-member rows that follow a phase row.
struct RowMembers {
  std::vector<const char*> names, formulas;
};
inline RowMembers membersOf(int row) {
  RowMembers m;
  for (int i = 1; i <= solids[row].na; ++i) {
    m.names.push_back(solids[row + i].label);
    m.formulas.push_back(solids[row + i].formula);
  }
  return m;
}

// What a row's operations compute: the table check of its own members, the
// pinned state and potentials of the independent evaluation, G = H - T S and
// the formula text at the state.
inline void expectRowComputes(int row, const OrderingProbe& ordering, const ordered::ModelProbe& probe,
                              const PinnedState& state, const PinnedPotentials& potentials,
                              const char* formula) {
  const SolidTableEntry& entry = solids[row];
  const SolidPhaseOps& ops = entry.ops;
  RowMembers m = membersOf(row);
  EXPECT_EQ(ops.test(15, 0, 0, entry.na, entry.nr, m.names.data(), m.formulas.data(), nullptr, nullptr), 1);
  expectPinned(ops, ordering, probe, {state});
  expectPotentials(ops, {potentials});
  Vec r = state.r;
  double g = 0.0, h = 0.0, s = 0.0;
  ops.gmix(1, state.t, state.p, r.data(), &g, nullptr, nullptr, nullptr);
  ops.hmix(0, state.t, state.p, r.data(), &h);
  ops.smix(1, state.t, state.p, r.data(), &s, nullptr, nullptr);
  EXPECT_NEAR(g, h - state.t * s, 1e-9 * std::fabs(h));
  char* text = nullptr;
  ops.disp(1, state.t, state.p, r.data(), &text);
  EXPECT_STREQ(text, formula);
  std::free(text);
}

}  // namespace orv::test
