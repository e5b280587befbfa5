// A phase row of the mode-1 solid table by label, with the phase models
// registered, and small helpers shared by the tests of the ordered models.
#pragma once

#include <cstring>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "phases/register_phases.h"

namespace orv::test {

inline int solidPhaseRow(const char* label) {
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

// Row-pointer storage for the operations' matrix outputs.
struct RowMatrix {
  std::vector<double> data;
  std::vector<double*> rows;
  RowMatrix(int n, int m) : data(static_cast<std::size_t>(n * m), 0.0) {
    for (int i = 0; i < n; ++i) rows.push_back(data.data() + static_cast<std::size_t>(i * m));
  }
  double** ptr() { return rows.data(); }
  double* operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
};

}  // namespace orv::test
