/*
 * Runs a program in a fresh temporary directory and returns its exit status together with its
 * output streams, log and any other files it wrote. One route feeds all the input from a file
 * through a shell; the other forks the program and writes its input piece by piece down a pipe,
 * waiting for expected output in between. Both seed the directory first and gather the results
 * last, which also deletes the directory, so a caller sees only the returned copy.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orv::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers cannot tell missing from
// empty.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Overlapping matches count, because the search resumes one character after each hit: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

namespace {

fs::path freshRunDirectory(const std::vector<std::pair<std::string, std::string>>& files) {
  static int counter = 0;
  const fs::path dir =
      fs::temp_directory_path() / ("orv-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so a directory of the same name may remain from an earlier run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, content] : files) std::ofstream(dir / name, std::ios::binary) << content;
  return dir;
}

// Collects what the run left in `dir` and removes it.
void collect(const fs::path& dir, ProgramRun& run) {
  // The owner's rights come back first, since `prepare` may have taken them away and both reading
  // and removal need them.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  run.out = slurp(dir / "out.txt");
  run.err = slurp(dir / "err.txt");
  run.logExists = fs::exists(dir / "logfile.txt");
  if (run.logExists) run.log = slurp(dir / "logfile.txt");
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "in.txt" && name != "out.txt" && name != "err.txt" && name != "logfile.txt" && e.is_regular_file())
      run.files[name] = slurp(e.path());
  }
  fs::remove_all(dir);
}

}  // namespace

ProgramRun runProgramInParts(const std::string& exe, const std::vector<std::string>& env,
                             const std::vector<InputPart>& parts,
                             const std::vector<std::pair<std::string, std::string>>& files,
                             const std::function<void(const fs::path&)>& prepare) {
  const fs::path dir = freshRunDirectory(files);
  { std::ofstream(dir / "out.txt"); }
  { std::ofstream(dir / "err.txt"); }
  // The output files already exist here, so the child can open them without creating anything even
  // if `prepare` makes the directory read-only.
  if (prepare) prepare(dir);
  int input[2];
  if (pipe(input) != 0) return {};
  // Writing to a program that has quit then fails with an error instead of killing the test
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    std::vector<std::string> strings = {"PATH=/usr/bin:/bin"};
    strings.insert(strings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    // The directory changes before execve, so a relative `exe` would resolve inside the run
    // directory.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open("out.txt", O_WRONLY | O_TRUNC);
    const int err = open("err.txt", O_WRONLY | O_TRUNC);
    if (out < 0 || err < 0) _exit(127);
    dup2(input[0], 0);
    dup2(out, 1);
    dup2(err, 2);
    close(input[0]);
    // Were the child to keep this write end, it would never see end of input.
    close(input[1]);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(input[0]);
  std::size_t seen = 0;
  for (const InputPart& part : parts) {
    if (!part.after.empty()) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      std::size_t at = std::string::npos;
      while ((at = slurp(dir / "out.txt").find(part.after, seen)) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline && waitpid(child, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (at == std::string::npos) break;
      // The next search starts past this match, so a prompt awaited twice must be printed twice.
      seen = at + part.after.size();
    }
    if (part.between) part.between(dir);
    if (write(input[1], part.text.data(), part.text.size()) != static_cast<ssize_t>(part.text.size())) break;
  }
  close(input[1]);
  int raw = 0;
  waitpid(child, &raw, 0);
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  collect(dir, run);
  return run;
}

ProgramRun runProgramIn(const std::string& exe, const std::vector<std::string>& env, const std::string& input,
                        const std::vector<std::pair<std::string, std::string>>& files, const std::string& args) {
  const fs::path dir = freshRunDirectory(files);
  { std::ofstream(dir / "in.txt", std::ios::binary) << input; }
  std::string cmd = "cd '" + dir.string() + "' && env -i PATH=/usr/bin:/bin";
  for (const std::string& e : env) cmd += " '" + e + "'";
  // `args` goes in unquoted, so the shell splits and expands it.
  cmd += " '" + exe + "' " + args + " < in.txt > out.txt 2> err.txt";
  ProgramRun run;
  const int raw = std::system(cmd.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  collect(dir, run);
  return run;
}

}  // namespace orv::test
