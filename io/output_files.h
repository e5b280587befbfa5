// Output files written over a run. A file that cannot be opened or written is
// reported once, with its name and the reason, and is remembered as lost, so
// that nothing is announced as recorded that was not and the end of a path can
// say which outputs were not written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orv {

// Message beginnings of one writer: the failure to open a file, and to write it.
struct OutputMessages {
  const char* cannotOpen;
  const char* cannotWrite;
};

// The report writers' and the summary tables' messages.
extern const OutputMessages kReportMessages;
extern const OutputMessages kTableMessages;

// Opens `name` with `mode`; on failure reports it (see reportLostOutput) and
// returns null.
std::FILE* openOutput(const std::string& name, const char* mode, const OutputMessages& messages);

// For a stream kept open for the life of the process: when the file of that
// name was deleted or replaced since `f` was opened, closes `f` and opens the
// name again for appending. `f` null opens it ("w" the first time). Returns the
// stream (null when it cannot be opened, reported) and sets `needsHeader` when
// the file is empty.
std::FILE* keepOutputOpen(std::FILE*& f, const std::string& name, bool& needsHeader, const OutputMessages& messages);

// True when the file behind `f` holds nothing yet.
bool outputEmpty(std::FILE* f);

// Flushes `f`: true when everything written since the last check reached the
// file; otherwise reports it and clears the stream's error, so that later
// records are tried again.
bool outputWritten(std::FILE* f, const std::string& name, const OutputMessages& messages);

// Closes `f`; false (reported) when a write or the close failed.
bool outputClosed(std::FILE* f, const std::string& name, const OutputMessages& messages);

// Prints "<beginning><name>: <reason of errno value `error`>" unless `name` was
// reported since the list of lost outputs was last cleared, and adds `name` to
// that list.
void reportLostOutput(const std::string& name, const char* beginning, int error);

// The outputs reported lost since the list was last cleared, in that order.
const std::vector<std::string>& lostOutputs();
void clearLostOutputs();
// Whether a working directory held by another copy of the program has kept
// this process from writing its outputs there, at any time since it started.
bool outputsRefused();
// "a, b and c".
std::string joinedNames(const std::vector<std::string>& names);

// An oxygen fugacity as `format` prints it; "n/a" where the state fixes none (NaN).
std::string fo2Figure(const char* format, double log10fO2);

}  // namespace orv
