// Driver of tools/calibration/fit.py: evaluates the constraint table with
// trial calibration values (in calculation mode 1, where the fit runs) or with
// the tables' own (in any mode), or prints the values the tables hold. A
// calibration tool: the program itself never reads these files.
//
//   calibration_fit_driver DIR [--mode N] [--values FILE] [--lines FILE] [--out FILE]
//     DIR: the folder of constraints.tsv and bulk.tsv
//     --mode N: the calculation mode (1 by default); the lines of other
//     modes print NaN
//     --values FILE: lines "name<TAB>value" set before anything is evaluated
//     (names as in parameters.tsv); mode 1 only
//     --lines FILE: the ids of the lines to evaluate (first field of each
//     line), the others print NaN
//     Prints "id<TAB>model<TAB>note" per line.
//   calibration_fit_driver DIR --show FILE
//     prints "name<TAB>value" of every name (first field) of FILE as the
//     tables hold it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "constraint_table.h"
#include "core/mode.h"
#include "phases/register_phases.h"

namespace {

// Lines of a tab-separated file without comments: first field, second field.
std::vector<std::pair<std::string, std::string>> readPairs(const char* path, bool* ok) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    const auto tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    out.emplace_back(line.substr(0, tab),
                     tab == std::string::npos ? "" : line.substr(tab + 1, tab2 == std::string::npos ? tab2 : tab2 - tab - 1));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv::test;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--mode N] [--values FILE] [--lines FILE] [--out FILE] | DIR --show FILE\n",
                 argv[0]);
    return 2;
  }
  const char *values = nullptr, *show = nullptr, *outPath = nullptr, *linesPath = nullptr;
  int mode = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--values") == 0) values = argv[i + 1];
    else if (std::strcmp(argv[i], "--mode") == 0) mode = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--lines") == 0) linesPath = argv[i + 1];
    else if (std::strcmp(argv[i], "--show") == 0) show = argv[i + 1];
    else if (std::strcmp(argv[i], "--out") == 0) outPath = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // The engine talks on both standard streams; the results and this
  // program's own errors go to the caller's.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = outPath ? std::fopen(outPath, "w") : fdopen(dup(1), "w");
  FILE* err = fdopen(dup(2), "w");
  if (!out || !err || !std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) {
    std::fprintf(stderr, "cannot open the output\n");
    return 2;
  }
  // Other modes derive some liquid rows from the table's at start-up: trial
  // values set afterwards would not reach them.
  if (values && mode != 1) {
    std::fprintf(err, "trial values are taken in mode 1 only\n");
    return 2;
  }
  if (orv::setCalculationMode(mode) != 1) {
    std::fprintf(err, "calculation mode not set: %s\n", orv::setupError().c_str());
    return 1;
  }
  orv::registerPhaseModels();
  bool ok = true;
  if (show) {
    for (const auto& [name, unused] : readPairs(show, &ok)) {
      double v = 0.0;
      if (const std::string e = getCalibrationValue(name, &v); !e.empty()) {
        std::fprintf(err, "%s\n", e.c_str());
        return 1;
      }
      std::fprintf(out, "%s\t%.10g\n", name.c_str(), v);
    }
    return ok ? 0 : 1;
  }
  if (values) {
    for (const auto& [name, text] : readPairs(values, &ok)) {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      const std::string e = end == text.c_str() ? "no value for " + name : setCalibrationValue(name, v);
      if (!e.empty()) {
        std::fprintf(err, "%s\n", e.c_str());
        return 1;
      }
    }
    if (!ok) {
      std::fprintf(err, "cannot open %s\n", values);
      return 1;
    }
  }
  const ConstraintTable table = readConstraintTable(argv[1]);
  if (!table.error.empty()) {
    std::fprintf(err, "%s\n", table.error.c_str());
    return 1;
  }
  std::set<std::string> only;
  if (linesPath) {
    for (const auto& [id, unused] : readPairs(linesPath, &ok)) only.insert(id);
    if (!ok) {
      std::fprintf(err, "cannot open %s\n", linesPath);
      return 1;
    }
  }
  const std::vector<LineResult> results = evaluateConstraintTable(table, linesPath ? &only : nullptr);
  for (std::size_t i = 0; i < results.size(); ++i)
    std::fprintf(out, "%s\t%.10g\t%s\n", table.lines[i].id.c_str(), results[i].model, results[i].note.c_str());
  std::fclose(out);
  return 0;
}
