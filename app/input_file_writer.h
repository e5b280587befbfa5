// Writes the current system as a problem file in the keyword format that the
// input-file reader reads back.
#pragma once

namespace orv {

// Writes `tovrinState` to the file `fileName`: the path's start, stop and
// increment values and the mode lines (pathValues non-zero) or the current
// point as a path of one step (zero), the suppression lines (suppressions
// non-zero) and the assimilant lines (assimilantLines non-zero). A file is only
// written under a name the caller gives: without one (null or empty) nothing is
// written, so the problem file that was read is never replaced unasked.
// Returns 0 when written, 1 when no file, or not all of it, was written.
// read_write_ver of this module is declared in io/equilibrium_report.h.
int putInputDataToFile(const char* fileName, int pathValues, int suppressions, int assimilantLines);

}  // namespace orv
