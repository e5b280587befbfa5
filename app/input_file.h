// The problem file ("ZARVO file"): the file reader that turns a whole file into
// the state's composition, settings and assimilant, line by line through the
// line reader.
#pragma once

#include <string>

#include "io/input_lines.h"

namespace orv {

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

const char* interface_ver();

}  // namespace orv
