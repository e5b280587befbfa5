#include "io/output_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orv {

const OutputMessages kReportMessages = {"Error in TOVRIN file output procedure. Cannot open file: ",
                                        "Error in TOVRIN file output procedure. Cannot write file: "};
const OutputMessages kTableMessages = {"Output error -- can't open file. ", "Output error -- can't write file. "};

namespace {

std::vector<std::string> lost;

// Adds `name` to the lost outputs; false when it was there already.
bool markLost(const std::string& name) {
  if (std::find(lost.begin(), lost.end(), name) != lost.end()) return false;
  lost.push_back(name);
  return true;
}

// The working directories this process writes its outputs in, each under an
// exclusive lock held until the process ends, and those another process held:
// two copies of the program in one directory would interleave their rows in
// the same files.
struct DirectoryClaims {
  struct Held {
    dev_t device;
    ino_t inode;
    int fd;
  };
  std::vector<Held> held;
  std::vector<std::pair<dev_t, ino_t>> refused;
} claims;

// Whether this process may write its outputs in the working directory. A
// directory that another process holds is said once and never written by this
// one, so that no file there is ever half this copy's. Where no lock can be
// taken at all, outputs are written as they would be without one.
bool claimWorkingDirectory() {
  struct stat here {};
  if (stat(".", &here) != 0) return true;
  for (std::size_t k = 0; k < claims.held.size(); ++k) {
    const DirectoryClaims::Held& h = claims.held[k];
    if (h.device != here.st_dev || h.inode != here.st_ino) continue;
    struct stat still {};
    if (fstat(h.fd, &still) == 0 && still.st_nlink > 0) return true;
    // Removed, and its inode given to this directory since.
    close(h.fd);
    claims.held.erase(claims.held.begin() + static_cast<std::ptrdiff_t>(k));
    break;
  }
  const std::pair<dev_t, ino_t> key{here.st_dev, here.st_ino};
  if (std::find(claims.refused.begin(), claims.refused.end(), key) != claims.refused.end()) return false;
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    claims.held.push_back({here.st_dev, here.st_ino, fd});
    return true;
  }
  const int error = errno;
  close(fd);
  if (error != EWOULDBLOCK) return true;
  claims.refused.push_back(key);
  std::printf("Output error -- another copy of the program writes its outputs in this directory: this copy writes "
              "none of its report and tables here.\n");
  return false;
}

}  // namespace

void reportLostOutput(const std::string& name, const char* beginning, int error) {
  if (markLost(name)) std::printf("%s%s: %s\n", beginning, name.c_str(), std::strerror(error));
}

const std::vector<std::string>& lostOutputs() { return lost; }

bool outputsRefused() { return !claims.refused.empty(); }

void clearLostOutputs() { lost.clear(); }

std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string fo2Figure(const char* format, double log10fO2) {
  if (std::isnan(log10fO2)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, format, log10fO2);
  return text;
}

std::FILE* openOutput(const std::string& name, const char* mode, const OutputMessages& messages) {
  if (!claimWorkingDirectory()) {
    markLost(name);
    return nullptr;
  }
  std::FILE* f = std::fopen(name.c_str(), mode);
  if (f == nullptr) reportLostOutput(name, messages.cannotOpen, errno);
  return f;
}

bool outputEmpty(std::FILE* f) {
  struct stat st {};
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
    f = openOutput(name, "a", messages);
  } else {
    f = openOutput(name, "w", messages);
  }
  needsHeader = f != nullptr && outputEmpty(f);
  return f;
}

bool outputWritten(std::FILE* f, const std::string& name, const OutputMessages& messages) {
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
