#include "support/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orv::test {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

ProgramRun runProgramIn(const std::string& exe, const std::vector<std::string>& env, const std::string& input,
                        const std::vector<std::pair<std::string, std::string>>& files, const std::string& args) {
  static int counter = 0;
  const fs::path dir =
      fs::temp_directory_path() / ("orv-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "in.txt", std::ios::binary) << input; }
  for (const auto& [name, content] : files) std::ofstream(dir / name, std::ios::binary) << content;
  std::string cmd = "cd '" + dir.string() + "' && env -i PATH=/usr/bin:/bin";
  for (const std::string& e : env) cmd += " '" + e + "'";
  cmd += " '" + exe + "' " + args + " < in.txt > out.txt 2> err.txt";
  ProgramRun run;
  const int raw = std::system(cmd.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(dir / "out.txt");
  run.err = slurp(dir / "err.txt");
  run.logExists = fs::exists(dir / "logfile.txt");
  if (run.logExists) run.log = slurp(dir / "logfile.txt");
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "in.txt" && name != "out.txt" && name != "err.txt" && name != "logfile.txt")
      run.files[name] = slurp(e.path());
  }
  fs::remove_all(dir);
  return run;
}

}  // namespace orv::test
