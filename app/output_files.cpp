/*
 * Opens, checks and closes output files, and reports on the console those that could not be opened
 * or written. Failures found on opening, writing and closing all go through reportLostOutput,
 * which records the name in one shared list that lasts until clearLostOutputs empties it.
 */
#include "app/output_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orv {

const OutputMessages kReportMessages = {"Error in TOVRIN file output procedure. Cannot open file: ",
                                        "Error in TOVRIN file output procedure. Cannot write file: "};
const OutputMessages kTableMessages = {"Output error -- can't open file. ", "Output error -- can't write file. "};

namespace {
std::vector<std::string> lost;
}

void reportLostOutput(const std::string& name, const char* beginning, int error) {
  // A name is reported once until the list is cleared, even if a later failure has another cause.
  if (std::find(lost.begin(), lost.end(), name) != lost.end()) return;
  lost.push_back(name);
  std::printf("%s%s: %s\n", beginning, name.c_str(), std::strerror(error));
}

const std::vector<std::string>& lostOutputs() { return lost; }

void clearLostOutputs() { lost.clear(); }

std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::FILE* openOutput(const std::string& name, const char* mode, const OutputMessages& messages) {
  std::FILE* f = std::fopen(name.c_str(), mode);
  if (f == nullptr) reportLostOutput(name, messages.cannotOpen, errno);
  return f;
}

bool outputEmpty(std::FILE* f) {
  struct stat st {};
  // A pipe or terminal does not count as empty, nor does a file whose fstat fails, so neither gets
  // a header.
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

std::FILE* keepOutputOpen(std::FILE*& f, const std::string& name, bool& needsHeader, const OutputMessages& messages) {
  needsHeader = false;
  if (f != nullptr) {
    struct stat named {}, open {};
    const bool same = stat(name.c_str(), &named) == 0 && fstat(fileno(f), &open) == 0 &&
                      named.st_dev == open.st_dev && named.st_ino == open.st_ino;
    if (same) return f;
    // Deleted or replaced: what was written since went nowhere anyone can see.
    std::fclose(f);
    // Append mode keeps whatever a replacement file already holds; the first open, below,
    // truncates instead.
    f = openOutput(name, "a", messages);
  } else {
    f = openOutput(name, "w", messages);
  }
  needsHeader = f != nullptr && outputEmpty(f);
  return f;
}

bool outputWritten(std::FILE* f, const std::string& name, const OutputMessages& messages) {
  // Cleared so that an error flag left by an earlier write is not paired with a stale errno; EIO
  // stands in when none is set.
  errno = 0;
  const bool flushed = std::fflush(f) == 0;
  if (flushed && !std::ferror(f)) return true;
  reportLostOutput(name, messages.cannotWrite, errno != 0 ? errno : EIO);
  std::clearerr(f);
  return false;
}

bool outputClosed(std::FILE* f, const std::string& name, const OutputMessages& messages) {
  errno = 0;
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  // Saved before fclose, which runs even after a failed flush: the first cause is the one
  // reported, and f is unusable afterwards.
  int error = errno;
  errno = 0;
  if (std::fclose(f) != 0) {
    ok = false;
    if (error == 0) error = errno;
  }
  if (!ok) reportLostOutput(name, messages.cannotWrite, error != 0 ? error : EIO);
  return ok;
}

}  // namespace orv
