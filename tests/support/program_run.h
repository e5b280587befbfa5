// Runs the real program on scripted standard input in a fresh temporary
// directory, for the tests that drive it as a user would.
#pragma once

#include <filesystem>
#include <functional>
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

// One part of a scripted session: once standard output shows `after` (searched
// from where the previous part's text was found), `between` runs on the run's
// directory and `text` goes to standard input. The program flushes its output
// before each prompt, so `after` is seen when the program waits for an answer.
struct InputPart {
  std::string after;
  std::function<void(const std::filesystem::path&)> between;
  std::string text;
};

// As runProgramIn, feeding `parts` in turn; `prepare` runs on the directory
// (with the files, "out.txt" and "err.txt" in it) before the program starts.
ProgramRun runProgramInParts(const std::string& exe, const std::vector<std::string>& env,
                             const std::vector<InputPart>& parts,
                             const std::vector<std::pair<std::string, std::string>>& files = {},
                             const std::function<void(const std::filesystem::path&)>& prepare = {});

std::string slurp(const std::filesystem::path& path);
bool contains(const std::string& text, const std::string& part);
int count(const std::string& text, const std::string& part);

}  // namespace orv::test
