// The Taylor coefficients of the ordered-species liquid and their cache file:
// the fitted expansion reproduces the species values and the pair excesses,
// the file has its exact format, a second start reads it instead of fitting,
// and a foreign, damaged or unwritable file never crashes nor changes a
// result, in each calibration that uses the file (modes 0, 3 and 4). Each
// file case runs a fresh model in a directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/liquid/ordered_liquid_fixture.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class Taylor : public test::OrderedLiquidTest {};

// A fresh, empty directory for one case, left when the object goes.
class FreshDirectory {
 public:
  FreshDirectory() : parent_(fs::current_path()) {
    static int count = 0;
    dir_ = parent_ / ("case-" + std::to_string(++count));
    fs::create_directory(dir_);
    fs::current_path(dir_);
  }
  ~FreshDirectory() { fs::current_path(parent_); }
  FreshDirectory(const FreshDirectory&) = delete;
  FreshDirectory& operator=(const FreshDirectory&) = delete;
  const fs::path& path() const { return dir_; }

 private:
  fs::path parent_, dir_;
};

// A model of a calibration (by default the process's) set up afresh in the
// working directory, and what it said on standard error.
struct Fresh {
  std::unique_ptr<OrderedLiquid> model;
  std::string stderrText;
};
Fresh freshModel(const OrderedLiquidCalibration& calibration = test::orderedLiquidInForce().calibration) {
  Fresh f{std::make_unique<OrderedLiquid>(calibration), {}};
  testing::internal::CaptureStderr();
  const bool ok = setUpOrderedLiquid(*f.model);
  f.stderrText = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  return f;
}

std::vector<std::string> linesOf(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void writeLines(const std::vector<std::string>& lines) {
  std::ofstream out(kTaylorCacheFile);
  for (const std::string& l : lines) out << l << '\n';
}

// The coefficients every case must end with: those of the process's model,
// and the file it wrote in the test's own working directory.
const std::vector<double>& goodCoefficients() { return test::orderedLiquidInForce().taylorCoeff; }
std::vector<std::string> goodFile() {
  setUpOrderedLiquid(test::orderedLiquidInForce());
  return linesOf(test::enterOwnWorkingDirectory() + "/" + kTaylorCacheFile);
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------

TEST_F(Taylor, ExpansionReproducesSpeciesValuesAndPairExcesses) {
  OrderedLiquid& m = model();
  const double t = 1523.15, p = 3000.0;
  test::orderingState(std::vector<double>(18, 0.01), t, p);  // builds the coefficient sets at (t, p)
  auto at = [&](const double* z, const QuadraticSet& q) { return quadraticValue(q, z, z[kOlSCoordinate]); };
  auto speciesG = [&](int e) { return liquid[e].current.g / m.weights[e]; };
  // Rounding of sums of values near 1e6 J: an absolute floor for the
  // components without standard-state data (zero rows in modes 3 and 4).
  constexpr double kFloor = 1e-6;
  for (int e = 0; e < kOlSpecies; ++e) {
    EXPECT_NEAR(at(m.rsEndmembers[e], m.g), speciesG(e), 1e-9 * std::fabs(speciesG(e)) + kFloor) << liquid[e].label;
    EXPECT_NEAR(at(m.rsEndmembers[e], m.v), liquid[e].current.v, 1e-9 * std::fabs(liquid[e].current.v) + 1e-12)
        << liquid[e].label;
  }
  for (int a = 0; a < kOlSpecies; ++a)
    for (int b = a + 1; b < kOlSpecies; ++b) {
      double mid[kOlCoordinates];
      for (int c = 0; c < kOlCoordinates; ++c) mid[c] = 0.5 * (m.rsEndmembers[a][c] + m.rsEndmembers[b][c]);
      const double w = m.calibration.parameters[pairRowOf(a, b)].enthalpy;
      const double expected = 0.5 * (speciesG(a) + speciesG(b)) + w / 4.0;
      EXPECT_NEAR(at(mid, m.g), expected, 1e-9 * std::fabs(expected) + kFloor)
          << liquid[a].label << " " << liquid[b].label;
    }
  // CaCO3 is CaSiO3 + CO2 - SiO2: its point and weight follow.
  // (to the start-up's least-squares conversion of its oxides, good to about 1e-11).
  EXPECT_NEAR(m.weights[19], 1.0, 1e-10);
  for (int c = 0; c < kOlCoordinates; ++c)
    EXPECT_NEAR(m.rsEndmembers[19][c], c == 9 || c == 13 || c == 18 ? 1.0 : 0.0, 1e-10) << c;
  // taylorCoeff is the transpose of the design matrix's inverse.
  const std::vector<double> a = taylorDesignMatrix(m);
  double worst = 0.0;
  for (int i = 0; i < kOlTerms; ++i)
    for (int e = 0; e < kOlTerms; ++e) {
      double sum = 0.0;
      for (int k = 0; k < kOlTerms; ++k) sum += a[i * kOlTerms + k] * m.taylorCoeff[e * kOlTerms + k];
      worst = std::fmax(worst, std::fabs(sum - (i == e ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, 1e-9);
}

TEST_F(Taylor, CacheFileHasItsFormatAndASecondStartReadsIt) {
  FreshDirectory dir;
  const Fresh first = freshModel();
  EXPECT_FALSE(first.model->coefficientsFromCache);
  EXPECT_EQ(first.stderrText, "");
  EXPECT_EQ(first.model->taylorCoeff, goodCoefficients());

  const std::vector<std::string> lines = linesOf(kTaylorCacheFile);
  ASSERT_EQ(lines.size(), 2u + kOlTerms * kOlTerms);
  EXPECT_EQ(lines[0], first.model->calibration.compileDate);
  EXPECT_EQ(lines[0].size(), 11u);
  EXPECT_EQ(lines[1], first.model->calibration.compileTime);
  EXPECT_EQ(lines[1].size(), 8u);
  int zeros = 0;
  for (std::size_t i = 0; i < first.model->taylorCoeff.size(); ++i) {
    const double value = first.model->taylorCoeff[i];
    char expected[32];
    std::snprintf(expected, sizeof expected, "%20.13g", value);
    ASSERT_EQ(lines[i + 2], expected) << i;
    ASSERT_TRUE(value == 0.0 || std::fabs(value) >= 1.4901161193847656e-08) << i;
    zeros += value == 0.0;
  }
  EXPECT_GT(zeros, 0);
  // Nothing is left under a temporary name.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);

  const Fresh second = freshModel();
  EXPECT_TRUE(second.model->coefficientsFromCache);
  EXPECT_EQ(second.stderrText, "");
  EXPECT_EQ(second.model->taylorCoeff, first.model->taylorCoeff);
}

TEST_F(Taylor, ForeignStampIsFittedAgainAndReplaced) {
  FreshDirectory dir;
  std::vector<std::string> lines = goodFile();
  lines[0] = "Jan  1 2000";  // another calibration's file
  writeLines(lines);
  const Fresh f = freshModel();
  EXPECT_FALSE(f.model->coefficientsFromCache);
  EXPECT_EQ(f.stderrText, "");
  EXPECT_EQ(f.model->taylorCoeff, goodCoefficients());
  EXPECT_EQ(linesOf(kTaylorCacheFile)[0], f.model->calibration.compileDate);
}

// The three calibrations share the species points, and so the matrix, but
// each takes only a file it wrote itself, even when built in the same second.
TEST_F(Taylor, EachCalibrationReplacesTheFileOfTheOthers) {
  const OrderedLiquidCalibration calibrations[] = {yrvaneLiquidModel().calibration,
                                                   zarvoAndCO2LiquidModel().calibration,
                                                   zarvoAndCO2_H2OLiquidModel().calibration};
  for (const OrderedLiquidCalibration& writer : calibrations)
    for (const OrderedLiquidCalibration& reader : calibrations) {
      FreshDirectory dir;
      freshModel(writer);
      const Fresh f = freshModel(reader);
      const bool own = std::string(writer.suffix) == reader.suffix;
      EXPECT_EQ(f.model->coefficientsFromCache, own) << "conLiq" << writer.suffix << " to conLiq" << reader.suffix;
      EXPECT_EQ(f.model->taylorCoeff, goodCoefficients());
      EXPECT_EQ(linesOf(kTaylorCacheFile)[1], reader.compileTime);
    }
}

TEST_F(Taylor, DamagedFileIsFittedAgainSaidOnceAndRewritten) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
  };
  const std::vector<Case> cases = {
      {"cut after 1000 values", [](std::vector<std::string>& l) { l.resize(2 + 1000); }},
      {"a line that is not a number", [](std::vector<std::string>& l) { l[500] = "         not a value"; }},
      {"a value that is not finite", [](std::vector<std::string>& l) { l[700] = "                 nan"; }},
      {"a planted value", [](std::vector<std::string>& l) { l[2 + 21 * 210 + 5] = "                 0.5"; }},
      {"two values run together on one line", [](std::vector<std::string>& l) { l[300] += "                   1"; }},
  };
  for (const Case& c : cases) {
    FreshDirectory dir;
    std::vector<std::string> lines = goodFile();
    c.damage(lines);
    writeLines(lines);
    const Fresh f = freshModel();
    EXPECT_FALSE(f.model->coefficientsFromCache) << c.name;
    EXPECT_EQ(countOf(f.stderrText, "incomplete or damaged"), 1) << c.name << ": " << f.stderrText;
    EXPECT_EQ(f.model->taylorCoeff, goodCoefficients()) << c.name;
    EXPECT_TRUE(freshModel().model->coefficientsFromCache) << c.name << ": the file is rewritten";
  }
}

// What follows the matrix is not read, and the last value needs no line end.
TEST_F(Taylor, LinesAfterTheMatrixAndAnUnendedLastLineAreRead) {
  struct Case {
    const char* name;
    std::function<std::string(const std::vector<std::string>&)> text;
  };
  auto joined = [](const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + '\n';
    return t;
  };
  const std::vector<Case> cases = {
      {"a line too many", [&](const std::vector<std::string>& l) { return joined(l) + "                   1\n"; }},
      {"a note after the matrix", [&](const std::vector<std::string>& l) { return joined(l) + "written by hand\n\n"; }},
      {"no line end after the last value",
       [&](const std::vector<std::string>& l) {
         std::string t = joined(l);
         t.pop_back();
         return t;
       }},
  };
  for (const Case& c : cases) {
    FreshDirectory dir;
    std::ofstream(kTaylorCacheFile) << c.text(goodFile());
    const Fresh f = freshModel();
    EXPECT_TRUE(f.model->coefficientsFromCache) << c.name << ": " << f.stderrText;
    EXPECT_EQ(f.stderrText, "") << c.name;
    EXPECT_EQ(f.model->taylorCoeff, goodCoefficients()) << c.name;
  }
}

// A pipe of that name would block the reader for ever: it is not read, and a
// regular file takes its place.
TEST_F(Taylor, APipeIsNotReadButReplaced) {
  FreshDirectory dir;
  ASSERT_EQ(mkfifo(kTaylorCacheFile, 0600), 0);
  const Fresh f = freshModel();
  EXPECT_FALSE(f.model->coefficientsFromCache);
  EXPECT_EQ(f.model->taylorCoeff, goodCoefficients());
  struct stat st {};
  ASSERT_EQ(stat(kTaylorCacheFile, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(freshModel().model->coefficientsFromCache);
}

TEST_F(Taylor, UnwritableFileLeavesTheFitInUse) {
  FreshDirectory dir;
  fs::create_directory(kTaylorCacheFile);  // cannot be replaced by a file, even by root
  const Fresh f = freshModel();
  EXPECT_FALSE(f.model->coefficientsFromCache);
  EXPECT_EQ(countOf(f.stderrText, "cannot be written"), 1) << f.stderrText;
  EXPECT_EQ(f.model->taylorCoeff, goodCoefficients());
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 0);
  // The model computes as the process's does.
  const std::vector<double> r = test::interiorComposition();
  double s1 = 0.0, s2 = 0.0;
  OrderOutputs o1, o2;
  o1.s = &s1;
  o2.s = &s2;
  ASSERT_EQ(order(*f.model, ORDER_S, 1473.15, 1000.0, r.data(), o1), OrderStatus::ok);
  const double g1 = fillG(*f.model, r.data(), s1, 1473.15);
  ASSERT_EQ(order(model(), ORDER_S, 1473.15, 1000.0, r.data(), o2), OrderStatus::ok);
  EXPECT_EQ(g1, fillG(model(), r.data(), s2, 1473.15));
}

}  // namespace
}  // namespace orv
