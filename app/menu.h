// The console menu: the main loop, its dialogues, and the appliers that put the
// dialogues' answers into the current state.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"

namespace orv {

// Records of the front end, made at the first problem read and kept.
extern TovrinState* startState;
extern TovrinState* oldState;  // the last good state
extern std::vector<TovrinState>* states;  // the path history
extern int ista;
// An initial calculation has succeeded since the problem was read.
extern int guessFlag;

// The menu loop after start-up; returns the exit status.
int runMenu();
void printmenu(int full);

// The typed file name without leading and trailing blanks, enclosing quotes and
// shell escapes.
std::string scanfilename(const std::string& text);

// Turns the run mode, start values and increments into the state's settings.
void assignProblemStatics();

// Appliers: 1 when applied, 0 when the records do not exist yet (or, for the
// readers, when the file was not read; the problem in place is then kept).
void menu_option0();
int menu_option1(const std::string& name);
int menu_option2(double tStart, double tStop, double tInc, double pStart, double pStop, double pInc);
int menu_option3(int guess);
int menu_option4(int guess, int append, int steps);
int menu_option5(int code, double offset);
int menu_option6();
int menu_option7(int kind, double reference, double stop, double increment);
// Settings appliers. limit: kLimitUnchanged, kLimitUnlimited, 0 suppressed, n
// at most n. rule: the residual rule numbered as its menu shows it, or
// kRuleUnchanged; any other number is the menu's default rule.
inline constexpr int kLimitUnchanged = -2;
inline constexpr int kLimitUnlimited = -1;
inline constexpr int kRuleUnchanged = -1;
int menu_option8(int row, int phaseNumber, int limit, int fractionate, int rule, double amount);
int menu_option9(int row, int number, int limit, int extract, int rule, double amount);
int menu_option13(const std::string& name);

}  // namespace orv
