// Tests whose code writes files in the working directory (the liquid's
// Taylor-coefficient cache among them) run in a directory of their own, so
// that test processes running side by side never share a file.
#pragma once

#include <string>

namespace orv::test {

// Moves the process into a new, empty temporary directory (once per process;
// later calls return the same one) and removes it with its contents when the
// process ends. Returns its path.
const std::string& enterOwnWorkingDirectory();

}  // namespace orv::test
