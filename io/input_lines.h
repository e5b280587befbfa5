// One line of the problem format ("ZARVO file") applied to the current state:
// the keyword reader that the console's file reader and the library share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace orv {

// Longest line of the format, without its line end; a longer line is refused.
constexpr std::size_t kMaxInputLineLength = 133;

// Applies one line to `tovrinState`. The line is lower-cased in place. The three
// references are the file reader's oxide target (-1: the system, else the
// solid-table row of the assimilant phase whose current instance receives oxide
// lines), instance number and grams per oxide (nc entries); a caller without them
// passes null, and the keywords that need them are then rejected.
// Returns 0 when the line was applied or ignored, 2 when it is rejected (nothing
// of a rejected line is applied; inputLineWork.rejection says why).
int getInputDataFromLine(std::string& line, int* oxideTarget, int* instanceNumber,
                         std::vector<double>* oxideGrams);

// Oxide grams given to one assimilant phase instance ("<phase> mass " followed
// by oxide lines), kept apart from the system's grams.
struct InstanceOxides {
  int row;
  int instance;  // 1 for the first instance of the phase
  std::vector<double> grams;
};

// What the line reader keeps between the lines of one file: the oxide lines of
// assimilant phase instances and whether an offset line was read (reset by the
// file reader at the start of every file), and why the last line was rejected.
struct InputLineWork {
  std::vector<InstanceOxides> instanceOxides;
  bool readingFile = false;
  bool offsetGivenInFile = false;
  std::string rejection;
};
extern InputLineWork inputLineWork;

// The model of the current calculation mode that is not calibrated for the
// oxide (its name, as "the Vuxora model"), or null when it is. The file
// reader zeroes such an oxide with a message; the library refuses it.
const char* modelNotCalibratingOxide(int oxide);

// The ordinal of phase row `row` among the phase rows (the index of solidsAllowed).
int phaseOrdinal(int row);
// Gives the state its assimilant lists (npc + nc slots) when it lacks them.
void ensureAssimilantLists(TovrinState& s);
// The format's keywords match lower-cased text.
std::string lowerCase(std::string_view text);

}  // namespace orv
