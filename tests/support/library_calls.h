// The library's calculation on a node and its property lines, called as a
// test calls them: every output kept, standard output and error captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/orventalis.h"

namespace orv::test {

inline constexpr int kNodeRowWidth = 33, kNodeSlots = 64, kNodeNameWidth = 24;

// MORB glass VG-2, all iron as FeO (examples/morb-vg2.zarvo), grams of the 19 oxides.
inline std::vector<double> basaltGrams() {
  return {50.81, 1.85, 14.06, 0, 0, 11.84, 0.22, 6.71, 0, 0, 11.12, 2.62, 0.19, 0.20, 0, 0, 0, 0, 0};
}

// One calculation on a node, in either form, and what it said.
struct NodeCall {
  int status = -1, failure = 1, count = kNodeSlots, outputFlag = 0;
  double t = 0.0, p = 1000.0, constraint = 0.0;
  std::vector<double> bulk, rows = std::vector<double>(kNodeSlots * kNodeRowWidth, 0.0);
  std::vector<int> ids = std::vector<int>(kNodeSlots, 0);
  char names[kNodeSlots * kNodeNameWidth] = {};
  std::string out, err;
  std::string message;  // driveZarvoProcess's message slot, up to its first NUL
  const double* row(int slot) const { return rows.data() + slot * kNodeRowWidth; }
};

// zarvoprocess_ on `node`.
inline NodeCall fortranNodeCall(int node, int kind, double t, std::vector<double> grams, double constraint = 0.0,
                                int outputFlag = 0) {
  NodeCall c;
  c.t = t, c.constraint = constraint, c.outputFlag = outputFlag, c.bulk = std::move(grams);
  int width = kNodeNameWidth;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  zarvoprocess_(&node, &kind, &c.p, c.bulk.data(), &c.constraint, &c.t, c.names, &width, &c.count, &c.outputFlag,
                &c.status, c.rows.data(), c.ids.data());
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// driveZarvoProcess (node 1); its returned code goes to `status`.
inline NodeCall cNodeCall(int kind, double t, std::vector<double> grams, double constraint = 0.0, double p = 1000.0) {
  NodeCall c;
  c.t = t, c.p = p, c.constraint = constraint, c.bulk = std::move(grams);
  int width = kNodeNameWidth, messageWidth = 80;
  char message[81] = {};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  c.status = driveZarvoProcess(&c.failure, &kind, &c.p, c.bulk.data(), &c.constraint, &c.t, c.names, &width,
                               &c.count, &c.outputFlag, message, &messageWidth, c.rows.data(), c.ids.data());
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  c.message = message;
  return c;
}

// zarvosetsystemproperty_, its messages discarded.
inline void propertyLine(int node, const char* line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  zarvosetsystemproperty_(&node, line);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

}  // namespace orv::test
