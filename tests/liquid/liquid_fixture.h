// Shared pieces of the liquid tests: caller-owned row-pointer arrays, test
// compositions and a fixture that fixes the calculation mode of the process.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/tables.h"
#include "support/calc_mode_env.h"

namespace orv::test {

inline constexpr int kNlc = 19;
inline constexpr int kNr = 18;

// rows x cols doubles behind an array of row pointers.
struct Rows {
  Rows(int rows, int cols, double fill = 0.0) : data(static_cast<std::size_t>(rows) * cols, fill), ptr(rows) {
    for (int i = 0; i < rows; ++i) ptr[i] = data.data() + static_cast<std::size_t>(i) * cols;
  }
  double** p() { return ptr.data(); }
  double* operator[](int i) { return ptr[i]; }
  const double* operator[](int i) const { return ptr[i]; }
  std::vector<double> data;
  std::vector<double*> ptr;
};

// a x b x c doubles as a rows of b row pointers.
struct Cube {
  Cube(int a, int b, int c, double fill = 0.0)
      : data(static_cast<std::size_t>(a) * b * c, fill), rowPtr(static_cast<std::size_t>(a) * b), planePtr(a) {
    for (int i = 0; i < a; ++i) {
      for (int j = 0; j < b; ++j) rowPtr[i * b + j] = data.data() + (static_cast<std::size_t>(i) * b + j) * c;
      planePtr[i] = rowPtr.data() + static_cast<std::size_t>(i) * b;
    }
  }
  double*** p() { return planePtr.data(); }
  std::vector<double> data;
  std::vector<double*> rowPtr;
  std::vector<double**> planePtr;
};

// Every component present, water included: away from every edge of the domain.
inline std::vector<double> interiorR() {
  std::vector<double> r(kNr);
  for (int k = 0; k < kNr; ++k) r[k] = 0.02 + 0.003 * k;
  return r;
}

inline int oxideRow(const char* label) {
  for (int i = 0; i < kOxideCount; ++i)
    if (std::string(bulkSystem[i].label) == label) return i;
  return -1;
}

// A hydrous tholeiitic basalt, grams of oxides, as moles of the current
// liquid components.
inline std::vector<double> basaltMoles() {
  struct Grams {
    const char* oxide;
    double grams;
  };
  const Grams basalt[] = {{"SiO2", 48.68}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89},
                          {"Cr2O3", 0.0425}, {"FeO", 7.59}, {"MnO", 0.17},  {"MgO", 9.10},
                          {"CaO", 12.45}, {"Na2O", 2.65}, {"K2O", 0.03},  {"P2O5", 0.08},
                          {"H2O", 0.20}};
  std::vector<double> m(kNlc, 0.0);
  for (const Grams& g : basalt) {
    const int i = oxideRow(g.oxide);
    const double moles = g.grams / bulkSystem[i].mw;
    for (int j = 0; j < kNlc; ++j) m[j] += moles * bulkSystem[i].liqStoich[j];
  }
  return m;
}

// Standard output of `body`.
template <class F>
std::string stdoutOf(F&& body) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Agreement of an analytic derivative with a finite difference.
inline ::testing::AssertionResult agrees(double analytic, double numeric, double rel, double abs) {
  const double err = std::fabs(analytic - numeric);
  if (err <= rel * std::fmax(std::fabs(analytic), std::fabs(numeric)) + abs)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "analytic " << analytic << " vs numeric " << numeric << " (diff " << err
                                       << ")";
}

class LiquidTest : public ::testing::Test {
 protected:
  void SetUp() override { mode = fixCalculationModeFromEnvironment(); }
  int mode = 0;
};

}  // namespace orv::test
