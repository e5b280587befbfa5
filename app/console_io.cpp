#include "app/console_io.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace orv {

namespace {
std::FILE* answerLog = nullptr;
bool echoOn = true;
}  // namespace

void openAnswerLog(int argumentCount) {
  echoOn = argumentCount <= 1;
  // The dialogue works without a log; a log that cannot be opened only loses
  // the echo, which the user who counts on it is told once.
  answerLog = std::fopen("logfile.txt", "a+");
  if (answerLog == nullptr && echoOn)
    std::printf("Cannot open logfile.txt (%s): the answers of this run are not logged.\n", std::strerror(errno));
}

void closeAnswerLog() {
  if (answerLog != nullptr) std::fclose(answerLog);
  answerLog = nullptr;
}

bool answerEchoOn() { return echoOn && answerLog != nullptr; }

namespace {

// Scripted input (a pipe or a file) gets the plain prompt: the line editor's
// terminal control sequences only make sense on a terminal.
std::optional<std::string> readLine(const char* prompt) {
  if (isatty(STDIN_FILENO)) {
    char* line = readline(prompt);
    if (line == nullptr) return std::nullopt;
    std::string answer(line);
    std::free(line);
    return answer;
  }
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return std::nullopt;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

}  // namespace

namespace {

std::optional<std::string> readLogged(const char* prompt, bool logAnswer) {
  std::fflush(stdout);
  std::optional<std::string> line = readLine(prompt);
  if (!line) return std::nullopt;
  if (!line->empty()) add_history(line->c_str());
  if (answerEchoOn()) {
    std::fprintf(answerLog, "%s\n", logAnswer ? line->c_str() : "");
    std::fflush(answerLog);
  }
  return line;
}

}  // namespace

std::optional<std::string> readAnswer(const char* prompt) { return readLogged(prompt, true); }

void readPause(const char* prompt) { (void)readLogged(prompt, false); }

}  // namespace orv
