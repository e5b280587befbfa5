// The calibration's constraint table (tools/calibration/constraints.tsv and
// its bulk compositions, bulk.tsv): published phase-equilibrium facts, each a
// quantity the engine computes, with its tolerance. Read here, evaluated
// through the engine, and shared by the calibration-fit test and the driver
// that the fitting script calls.
//
// Also the driver's way to try calibration values: overrides of single fields
// of the current mode's table rows, set before anything is evaluated. They
// live in test code only; the program's tables are never touched by them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

enum Bound { BOUND_EQUAL, BOUND_AT_LEAST, BOUND_AT_MOST };

// What a line's test asserts: the observation within its tolerance; where the
// model is known to fall short of it (the fitted values leave it outside its
// tolerance, LINE_REACH, or no values inside their priors reach it even set
// for it alone, LINE_BEYOND, which the fit leaves out of its objective), the
// same, widened on the model's side to the value the table states for it
// (within the same tolerance); or nothing, for a line the engine cannot
// compute for now (an engine fault the table describes: the run fails, or
// gives a value the fault decides), which is printed all the same.
enum LineStatus { LINE_OBSERVED, LINE_REACH, LINE_BEYOND, LINE_NOT_COMPUTABLE };

struct ConstraintLine {
  std::string id;
  bool heldOut = false;
  std::string kind;    // melting, transition, liquidus, saturation, appearance, order, solidus,
                       // liquid-at-join, kd-fe-mg, kd-ca-na, fraction, melt-fraction,
                       // transition-entropy, melting-entropy, affinity, solubility (the table's header
                       // says what each computes)
  std::string system;  // bulk composition name, or "-"
  int mode = 1;        // calculation mode the line is computed in
  double pBar = 1.0;
  std::string fo2;     // none, QFM, IW, NNO, HM
  double tC = 0.0;     // temperature of the condition (melt-fraction), C
  std::string target;  // what the kind asks about (phase, end member, pair)
  double observed = 0.0;
  Bound bound = BOUND_EQUAL;
  double sigmaObserved = 0.0, allowance = 0.0, tolerance = 0.0;
  std::vector<std::string> leftOut;  // phases of the apparatus
  LineStatus status = LINE_OBSERVED;
  double reach = 0.0;       // LINE_REACH, LINE_BEYOND: the model's value at the shipped values
  std::string statusReason;  // why a line is out of reach or not computable
  std::string source;
  bool outOfReach() const { return status == LINE_REACH || status == LINE_BEYOND; }
};

struct ConstraintTable {
  std::vector<ConstraintLine> lines;
  std::map<std::string, std::vector<double>> bulk;  // oxide moles, nc
  std::string error;                                // empty when read
};

// Reads the two files of `dir`; the tables must already be set up (the
// formulas of the bulk compositions are converted with them).
ConstraintTable readConstraintTable(const std::string& dir);

struct LineResult {
  double model = 0.0;  // NaN when the engine could not give it
  std::string note;    // the first phase of a liquidus, why a value is missing
};
// Every line in order; a line of another calculation mode than the current
// one is not computed (NaN, its note says so). Cooling sequences shared by
// several lines are run once.
// With `only`, the lines whose ids it holds (the others NaN, "not asked").
std::vector<LineResult> evaluateConstraintTable(const ConstraintTable& table,
                                                const std::set<std::string>* only = nullptr);

// The row of a crystal named "phase/end member" or "pure phase", as the
// melting lines name it; -1 when there is none.
int crystalRowOf(const std::string& name);

// Misfit against the observation in units of the tolerance: 0 inside a
// bound, signed otherwise.
double scaledMisfit(const ConstraintLine& line, double model);
// The interval a line's test holds the model to (see LineStatus): the
// observation's within the tolerance (open beyond a bound), and for a line out
// of reach also the stated value's, with the gap between them. A change toward
// the observation passes; one away from it by more than the tolerance fails.
struct AssertedRange {
  double low = 0.0, high = 0.0;
};
AssertedRange assertedRange(const ConstraintLine& line);
// What the line's test asserts (see LineStatus).
bool passes(const ConstraintLine& line, double model);

// Calibration values by name: "solid <phase|*> <end member or pure phase> <h|s|v>"
// (the phase "*" names every row of that label whose data serve all its phases)
// or "liquid <component> <h|s|tfus|sfus|cp>". Each returns an error message,
// empty on success.
std::string setCalibrationValue(const std::string& name, double value);
std::string getCalibrationValue(const std::string& name, double* value);
// The values a name addresses in the calibration entries that serve the
// tables of `tableMask` (a CalibrationTables mask), one per entry found: the
// data every mode's tables are built from, before any start-up derivation.
std::vector<double> calibrationEntryValues(const std::string& name, unsigned tableMask);

}  // namespace orv::test
