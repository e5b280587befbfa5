// Console answers through the line editor, with the echo of every answer into
// the log file "logfile.txt".
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace orv {

// Opens "logfile.txt" for appending; `argumentCount` > 1 turns the echo off.
void openAnswerLog(int argumentCount);
void closeAnswerLog();
bool answerEchoOn();

// Shows `prompt`, reads one answer (nullopt at end of input), adds a non-empty
// answer to the line editor's history and echoes it into the log.
std::optional<std::string> readAnswer(const char* prompt);
// A pause: shows `prompt` and reads one answer, which is discarded; the log
// gets an empty line whatever was typed.
void readPause(const char* prompt);

}  // namespace orv
