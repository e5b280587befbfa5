// The problem file ("ZARVO file"): the line reader that applies one keyword
// line to the current state, and the file reader that turns a whole file into
// the state's composition, settings and assimilant.
#pragma once

#include <string>
#include <vector>

namespace orv {

// Longest line of the format, without its line end; a longer line is refused.
constexpr std::size_t kMaxInputLineLength = 133;

// Applies one line to `tovrinState`. The line is lower-cased in place. The three
// references are the file reader's oxide target (-1: the system, else the
// solid-table row of the assimilant phase whose current instance receives oxide
// lines), instance number and grams per oxide (nc entries); a caller without them
// passes null, and the keywords that need them are then rejected.
// Returns 0 when the line was applied or ignored, 2 when it is rejected (nothing
// of a rejected line is applied).
int getInputDataFromLine(std::string& line, int* oxideTarget, int* instanceNumber,
                         std::vector<double>* oxideGrams);

// Reads the file at `path` into `tovrinState` (which must exist). Returns 0 when
// every line was applied, 1 when the file cannot be opened or read, 2 when a line
// is rejected or too long. On 1 and 2 neither `tovrinState` nor
// `tovrinInputData` is changed: a partly read file never replaces the problem.
int getInputDataFromFile(const std::string& path);

// As getInputDataFromFile; with needComposition a file that leaves the problem
// without a composition (none given, or all of it zero or uncalibrated) is
// refused (2) whole. A file that is no regular file (a directory, a pipe, a
// device) cannot be read (1). Rejections say which line, and why.
int readProblemFile(const std::string& path, bool needComposition);

// The model of the current calculation mode that is not calibrated for the
// oxide (its name, as "the Vuxora model"), or null when it is. The file
// reader zeroes such an oxide with a message.
const char* modelNotCalibratingOxide(int oxide);

const char* interface_ver();

}  // namespace orv
