// Runs the real program on scripted standard input in a fresh temporary
// directory, for the tests that drive it as a user would.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct ProgramRun {
  std::string out;
  std::string err;
  std::string log;  // "logfile.txt" afterwards
  bool logExists = false;
  std::map<std::string, std::string> files;  // every other file the run left
  int status = -1;
};

// Runs `exe` with `args` in a new directory holding `files` (name, content),
// with only PATH and `env` ("NAME=value") set and `input` on standard input.
ProgramRun runProgramIn(const std::string& exe, const std::vector<std::string>& env, const std::string& input,
                        const std::vector<std::pair<std::string, std::string>>& files = {},
                        const std::string& args = "");

std::string slurp(const std::filesystem::path& path);
bool contains(const std::string& text, const std::string& part);
int count(const std::string& text, const std::string& part);

}  // namespace orv::test
