/*
 * Creates one temporary directory on the first call, makes it the current directory and registers
 * its removal at exit; later calls return the stored path.
 */
#include "support/working_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orv::test {

namespace {
std::string directory;

void removeDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}
}  // namespace

const std::string& enterOwnWorkingDirectory() {
  if (!directory.empty()) return directory;
  std::string pattern = (std::filesystem::temp_directory_path() / "orv-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    throw std::runtime_error("cannot enter a temporary working directory");
  // Stored only after both calls succeed, so a failed attempt is not remembered.
  directory = pattern;
  std::atexit(removeDirectory);
  return directory;
}

}  // namespace orv::test
