// The console menu loop, its dialogues and the appliers.
#include "app/menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/console_io.h"
#include "app/input_file.h"
#include "app/messages.h"
#include "app/path_execution.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "core/mode.h"
#include "core/tables.h"
#include "engine/subsolidus_norm.h"
#include "io/equilibrium_report.h"
#include "io/output_files.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

// makeRecords allocates startState, oldState and states, and menu_option0 releases them and sets
// them to null. Each is tested for null before it is allocated, so a record that already exists is
// kept.
TovrinState* startState = nullptr;
TovrinState* oldState = nullptr;
std::vector<TovrinState>* states = nullptr;
int ista = 0;
// Zero makes choices 3 and 4 ask for a starting guess; non-zero lets them go on from the present
// assemblage. It is cleared here when a new problem is read and when the liquid is suppressed with
// no solids able to hold the system.
int guessFlag = 0;

namespace {

// The appliers' flag: the records startState, oldState and states exist.
int iAmInitialized = 0;

// ---- Answers -------------------------------------------------------------

void pause() { readPause("Press any key to continue.\n"); }

bool beginsWithX(const std::string& a) { return !a.empty() && (a[0] == 'x' || a[0] == 'X'); }

// End of input or an answer beginning with x.
bool leaves(const std::optional<std::string>& a) { return !a || beginsWithX(*a); }

// The leading integer of an answer, clamped into int.
std::optional<int> leadingInteger(const std::string& a) {
  // strtol stops at the first character that is no digit, so "3abc" gives 3, while "abc" leaves
  // end at the start and gives none. Halving the int limits leaves room for small sums on the
  // result without overflow.
  const char* s = a.c_str();
  char* end = nullptr;
  const long n = std::strtol(s, &end, 10);
  if (end == s) return std::nullopt;
  return static_cast<int>(std::clamp<long>(n, INT_MIN / 2, INT_MAX / 2));
}

// A number as "%lf" reads it; text that is no finite number gives none.
std::optional<double> leadingNumber(const std::string& a) {
  // Trailing text is ignored, so "12 C" gives 12. The finite test turns away "inf", "nan" and an
  // overflowing "1e999", which strtod would otherwise hand on as values.
  const char* s = a.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || !std::isfinite(v)) return std::nullopt;
  return v;
}

// End of input, an answer beginning with x and text without a number all come back as none.
// Callers can't tell them apart and fall back on a stored value or change nothing.
std::optional<double> askNumber(const char* prompt) {
  const std::optional<std::string> a = readAnswer(prompt);
  if (leaves(a)) return std::nullopt;
  return leadingNumber(*a);
}

std::string lowerCase(const std::string& text) {
  std::string out = text;
  // tolower is defined only for unsigned char values and EOF, so a negative char must be converted
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void unrecognized(const std::string& answer) {
  std::printf("Unrecognized option: %s\n", answer.c_str());
  pause();
}

// The answer to "Choose: " as a choice from lowest to highest: none, with
// `left` set, when the user leaves; none otherwise when the answer is not one
// of the choices (reported).
std::optional<int> readChoice(int lowest, int highest, bool& left) {
  // The two kinds of none need different handling: with `left` set the caller ends its menu,
  // without it the caller shows the menu again. `left` is written on each call, so its earlier
  // value doesn't matter.
  const std::optional<std::string> a = readAnswer("Choose: ");
  left = leaves(a);
  if (left) return std::nullopt;
  const std::optional<int> n = leadingInteger(*a);
  if (!n || *n < lowest || *n > highest) {
    unrecognized(*a);
    return std::nullopt;
  }
  return n;
}

// The answer to a numbered list of rules 1..highest: none when the user leaves
// the list or gives no number; a number outside the list is reported.
std::optional<int> askRuleChoice(int highest) {
  // None here only drops the rule question. The settings menu that asked goes on with its rule as
  // it was and does not count the rule as touched.
  const std::optional<std::string> b = readAnswer("Choose: ");
  if (leaves(b)) return std::nullopt;
  const std::optional<int> m = leadingInteger(*b);
  if (!m) return std::nullopt;
  if (*m < 1 || *m > highest) {
    unrecognized(*b);
    return std::nullopt;
  }
  return m;
}

// ---- Records ---------------------------------------------------------------

void makeRecords() {
  // The flag is set last, after all three records exist, because the appliers take it as leave to
  // work. Later calls return at once.
  if (iAmInitialized) return;
  if (startState == nullptr) startState = allocTovrinStatePointer();
  if (oldState == nullptr) oldState = allocTovrinStatePointer();
  if (states == nullptr) {
    states = new std::vector<TovrinState>();
    reAllocTovrinStatePointer(*states, 0, 1);
  }
  iAmInitialized = 1;
}

// A phase row whose label does not begin with "fluid".
bool standardPhase(int row) {
  const char* label = solids[row].label;
  const std::size_t n = std::min<std::size_t>(5, std::strlen(label));
  return solids[row].type == ROW_PHASE && std::strncmp(label, "fluid", n) != 0;
}

// The coefficient array, made with n zeros when missing. `fresh` says whether it
// was made here: a menu left with its rule unchanged then gives the entries it
// names the default coefficient 1, as the default rule would, since there are
// no stored coefficients to keep.
std::vector<double>& coefficients(SharedCoefficients& array, int n, bool* fresh = nullptr) {
  // Must be read before the next line fills the pointer, or the array would look as if it had
  // existed before. A shorter existing array keeps its values and is padded with zeros.
  if (fresh != nullptr) *fresh = !array;
  if (!array) array = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n), 0.0);
  if (array->size() < static_cast<std::size_t>(n)) array->resize(static_cast<std::size_t>(n), 0.0);
  return *array;
}

// Takes every instance of the phase on `row` out of the current assemblage.
void removePhase(int row) {
  // A phase with na above 1 has its components on the na rows after its own, so those are zeroed
  // too: row 10 with na = 3 clears rows 10 to 13. The correction runs last, on the assemblage
  // without the phase, and also runs when the phase was not present.
  TovrinState& s = *tovrinState;
  if (s.nSolidInstances[static_cast<std::size_t>(row)] > 0) {
    s.nSolidInstances[static_cast<std::size_t>(row)] = 0;
    const int members = solids[row].na > 1 ? solids[row].na : 0;
    for (int k = 0; k <= members && row + k < npc; ++k) s.solidComp[static_cast<std::size_t>(row + k)][0] = 0.0;
  }
  correctXforChangeInBulkComp();
}

// True when the solids present hold the whole bulk composition.
bool solidsHoldTheSystem(const TovrinState& s) {
  // Adds up, oxide by oxide, what the solids contain and compares it with bulkComp. The state is
  // not changed, so suppressLiquid can use the answer to decide whether the solids may stay.
  std::vector<double> held(static_cast<std::size_t>(nc), 0.0);
  bool any = false;
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE || s.nSolidInstances[static_cast<std::size_t>(j)] <= 0) continue;
    any = true;
    // With na above 1 the amounts are taken from the component rows j + 1 to j + na and the
    // phase's own row is left out; otherwise the row itself is used.
    const int first = solids[j].na > 1 ? j + 1 : j, last = solids[j].na > 1 ? j + solids[j].na : j;
    for (int inst = 0; inst < s.nSolidInstances[static_cast<std::size_t>(j)]; ++inst)
      for (int row = first; row <= last; ++row)
        for (int o = 0; o < nc; ++o)
          held[static_cast<std::size_t>(o)] += s.solidComp[static_cast<std::size_t>(row)][static_cast<std::size_t>(inst)] *
                                               solids[row].oxStoich[static_cast<std::size_t>(o)];
  }
  double total = 0.0, off = 0.0;
  for (int o = 0; o < nc; ++o) {
    total += std::fabs(s.bulkComp[static_cast<std::size_t>(o)]);
    off += std::fabs(held[static_cast<std::size_t>(o)] - s.bulkComp[static_cast<std::size_t>(o)]);
  }
  // The summed deviation is measured against the summed composition: a total of 2.0 allows
  // 0.000002 in all. With no solid present the answer is false, even for a composition of zeros.
  return any && off <= 1e-6 * total;
}

// Takes the liquid out of the current assemblage. Its material goes to the
// solids present when they can take it; otherwise no phase holds the system
// and the next calculation starts again from a starting guess, where only the
// norm can give one.
void suppressLiquid(TovrinState& s) {
  // Both facts are taken before anything is cleared, since the decisions further down depend on
  // how the assemblage stood on entry.
  const bool liquidPresent = s.liquidMass != 0.0;
  bool solidPresent = false;
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == ROW_PHASE && s.nSolidInstances[static_cast<std::size_t>(j)] > 0) solidPresent = true;
  // Only the first liquid's storage is kept, and it is zeroed, so nLiquids stays 1 with a mass of
  // 0 and code that looks at liquid 0 still finds an entry.
  s.liquidComp.resize(1);
  s.liquidStep.resize(1);
  std::fill(s.liquidComp[0].begin(), s.liquidComp[0].end(), 0.0);
  s.nLiquids = 1;
  s.liquidMass = 0.0;
  // Without solids the correction could only fail, or melt the system again.
  if (solidPresent || !liquidPresent) correctXforChangeInBulkComp();
  // Nothing more is needed if there was no liquid to place or if the correction has moved its
  // material into the solids.
  if (!liquidPresent || solidsHoldTheSystem(s)) return;
  // A partial solid assemblage would not add up to the bulk composition, so it is cleared as well.
  // Setting guessFlag to 0 makes the next calculation ask for a starting guess.
  for (int j = 0; j < npc; ++j) {
    s.nSolidInstances[static_cast<std::size_t>(j)] = 0;
    std::fill(s.solidComp[static_cast<std::size_t>(j)].begin(), s.solidComp[static_cast<std::size_t>(j)].end(), 0.0);
  }
  s.solidMass = 0.0;
  guessFlag = 0;
  std::printf("The liquid is suppressed and no solid assemblage holds the system: the next calculation starts from "
              "the norm-calculated subsolidus assemblage (starting guess 0).\n");
}

// ---- Choice 1, 13 and 14 ----------------------------------------------------

// Asks for a file name; none when the dialogue is left.
std::optional<std::string> askFileName() {
  // Only a lone x leaves, so that names beginning with x can be given: "x" returns none, "x1.txt"
  // is read as a name. This is why the test is not leaves().
  const std::optional<std::string> a = readAnswer("ZARVO filename: ");
  if (!a || (a->size() < 2 && beginsWithX(*a))) return std::nullopt;
  return scanfilename(*a);
}

// The flag is set on success but not cleared on failure, because menu_option1 puts the earlier
// problem back when the new file is refused.
void choiceReadFile(int& readFlag) {
  const std::optional<std::string> name = askFileName();
  if (!name) return;
  if (menu_option1(*name)) {
    readFlag = 1;
  } else if (readFlag) {
    std::printf("The problem read before is kept.\n");
  }
  if (!readFlag) {
    std::printf("Please read in ZARVO file (option 1) first.\n");
    pause();
  }
}

// Comes back to the question after each file, so several settings files can be laid over one
// another; a later one acts on the state the earlier ones left. Leaving at either prompt keeps
// those already applied.
void choiceSettingsFile(int& readFlag) {
  for (;;) {
    std::printf("Type of settings file to read in or alter (enter 'x' when done):\n");
    std::printf(" 1. Settings in ZARVO file format\n");
    std::printf(" 2. Trace data file\n");
    std::printf(" 3. Other options not yet implemented\n");
    const std::optional<std::string> a = readAnswer("Choose: ");
    if (leaves(a)) return;
    if (leadingInteger(*a) != 1) {
      std::printf("Sorry, option not yet implemented.\n");
      pause();
      return;
    }
    const std::optional<std::string> name = askFileName();
    if (!name) return;
    if (menu_option13(*name)) {
      readFlag = 1;
    } else if (readFlag) {
      std::printf("The problem read before is kept.\n");
    } else {
      std::printf("Please read in ZARVO file (option 1) first.\n");
      pause();
    }
  }
}

// ---- Choice 2 -------------------------------------------------------------

// A typed start or stop value inside the range the program computes in, or
// the value kept, with a line saying why. `zeroMeans` names what 0 stands for
// (a stop value equal to the start), null when 0 is no choice.
double valueInRange(std::optional<double> typed, double kept, double low, double high, const char* name,
                    const char* unit, const char* zeroMeans = nullptr, double zeroValue = 0.0) {
  // The tests run in this order: no number keeps the old value, 0 with a meaning gives zeroValue,
  // and then the range decides, both ends included. The 0 must be caught before the range test,
  // which could refuse it. Without zeroMeans a 0 is treated as an ordinary value.
  if (!typed) return kept;
  if (zeroMeans != nullptr && *typed == 0.0) return zeroValue;
  if (*typed >= low && *typed <= high) return *typed;
  const std::string zero = zeroMeans != nullptr ? std::string(" (or 0 for ") + zeroMeans + ")" : "";
  std::printf("%s must lie between %g and %g %s%s: kept %g %s.\n", name, low, high, unit, zero.c_str(), kept, unit);
  return kept;
}

void choiceStartStop() {
  const TovrinState& s = *tovrinState;
  // The edits go into this copy and reach the state only through menu_option2 at the end. A
  // refused or missing number restores the state's value, not the last one typed: with 1200
  // stored, typing 1300 and then "abc" gives 1200 again.
  double w[6] = {s.tStart, s.tStop, s.tInc, s.pStart, s.pStop, s.pInc};
  bool first = true;
  for (;;) {
    std::printf("Parameters to twiddle (enter 'x' to return):\n");
    if (first) {
      std::printf(" 1. Initial Temperature (%s C)\n", figure(w[0], 2).c_str());
      std::printf(" 2. Final Temperature (%s C)\n", figure(w[1], 2).c_str());
      std::printf(" 3. Temperature Increment (%s C)\n", figure(w[2], 2).c_str());
    } else {
      std::printf(" 1. Initial Temperature (%s)\n", figure(w[0], 2).c_str());
      std::printf(" 2. Final Temperature (%s)\n", figure(w[1], 2).c_str());
      std::printf(" 3. Temperature Increment (%s)\n", figure(w[2], 2).c_str());
    }
    std::printf(" 4. Initial Pressure (%s bars)\n", figure(w[3], 2).c_str());
    std::printf(" 5. Final Pressure (%s bars)\n", figure(w[4], 2).c_str());
    std::printf(" 6. Pressure Increment (%s bars)\n", figure(w[5], 2).c_str());
    first = false;
    bool left = false;
    const std::optional<int> n = readChoice(1, 6, left);
    if (left) break;
    if (!n) continue;
    std::optional<double> v;
    switch (*n) {
      case 1:
        w[0] = valueInRange(askNumber("Type new Tstart: "), s.tStart, Tmin - 273.15, Tmax - 273.15, "Tstart", "C");
        break;
      case 2:
        // A 0 copies the start temperature as edited up to now. Changing the start afterwards does
        // not move the stop along with it; the pressure pair behaves the same way.
        w[1] = valueInRange(askNumber("Type new Tstop (or 0 to use current Tstart):"), s.tStop, Tmin - 273.15,
                            Tmax - 273.15, "Tstop", "C", "Tstart", w[0]);
        break;
      case 3:
        // Increments have no range check, and 0 is taken as typed. Their sign need not match the
        // direction of the path, since assignProblemStatics sets it when a stop value is given.
        v = askNumber("Type new Tinc: ");
        w[2] = v ? *v : s.tInc;
        break;
      case 4:
        w[3] = valueInRange(askNumber("Type new Pstart: "), s.pStart, Pmin, Pmax, "Pstart", "bars");
        break;
      case 5:
        w[4] = valueInRange(askNumber("Type new Pstop (or 0 to use current Pstart):"), s.pStop, Pmin, Pmax, "Pstop",
                            "bars", "Pstart", w[3]);
        break;
      default:
        v = askNumber("Type new Pinc: ");
        w[5] = v ? *v : s.pInc;
        break;
    }
  }
  // All six values are applied on leaving, even if none was edited, and this sets T and P back to
  // the start values.
  menu_option2(w[0], w[1], w[2], w[3], w[4], w[5]);
}

// ---- Choices 3 and 4 --------------------------------------------------------

std::optional<int> askStartingGuess() {
  std::printf("Starting guess to use (enter 'x' to return):\n0. Norm-calculated subsolidus assemblage\n");
  std::printf("1. Superliquidus starting guess at current temperature (%.2f C).\n", tovrinState->tStart);
  std::printf("2. Superliquidus starting guess at liquidus temperature.\n");
  std::printf("3. Superliquidus starting guess at wet liquidus temperature.\n");
  const std::optional<std::string> a = readAnswer("Choose: ");
  if (leaves(a)) return std::nullopt;
  const std::optional<int> n = leadingInteger(*a);
  return n ? *n : tovrinState->liquidsAllowed;
}

void choiceSingleCalculation() {
  // With an assemblage to go on from, no question is asked. Below, the optional is tested for
  // presence and not for its value, because guess 0, the norm, is a real choice.
  if (guessFlag) {
    menu_option3(1);
    return;
  }
  if (const std::optional<int> guess = askStartingGuess()) menu_option3(*guess);
}

void choiceExecutePath() {
  // These values hold for a run that goes on from an earlier one. Only the branch that asks for a
  // starting guess replaces the guess, and only the recording question can set append to 0.
  int guess = 1;
  int append = 1;
  if (!guessFlag) {
    const std::optional<int> g = askStartingGuess();
    if (!g) return;
    guess = *g;
  } else if (tovrinState->outputMode >= 2) {
    const std::optional<std::string> a =
        readAnswer("Record output / fractionations from scratch (1) or append to previous (0)? ");
    if (leaves(a)) return;
    const std::optional<int> n = leadingInteger(*a);
    // The question and the argument run opposite ways: answering 1, from scratch, gives append =
    // 0, while 0 or an answer without a number gives append = 1.
    append = (n && *n != 0) ? 0 : 1;
  }
  std::printf("Maximum number of steps to take, or 0 for 'unlimited' (i.e. limited by other criteria);\n");
  const std::optional<std::string> a =
      readAnswer("enter negative number to limit failed steps instead (e.g. -4 to skip failure 4 times): ");
  if (leaves(a)) return;
  // An answer without a number counts as 0, so just pressing return means no limit on the steps.
  const int steps = leadingInteger(*a).value_or(0);
  menu_option4(guess, append, steps);
}

// ---- Choice 5 -------------------------------------------------------------

// The buffer's own log10 fO2 at the current conditions (0 for no buffer).
double bufferValue(int code) {
  // getlog10fo2 is called with the state's T and P, and the state's fo2Offset is taken off its
  // result, so that buffers can be compared without the offset. With no buffer or a temperature
  // that is not above 0 the result is 0.
  const TovrinState& s = *tovrinState;
  if (code == 0 || !(s.T > 0.0)) return 0.0;
  return getlog10fo2(code, s.T, s.P) - s.fo2Offset;
}

void choiceOxygenBuffer() {
  // selection, offset and shown are working copies. The state keeps its old path while the menu is
  // open, and bufferValue goes on subtracting the state's offset, not the one being edited.
  const TovrinState& s = *tovrinState;
  int selection = s.fo2Path;
  double offset = s.fo2Offset;
  // The state's own fO2, where its phases fix one, is the absolute value offered.
  const double own = std::isnan(s.log10fO2) ? 0.0 : s.log10fO2;
  // `shown` is the figure offered for choice 6. It is the system's own log10 fO2 when no offset is
  // stored and no buffer is in force, and the stored offset otherwise.
  double shown = (selection <= 0 && s.fo2Offset == 0.0) ? own : s.fo2Offset;
  static const char* const names[] = {" 0. Select no buffer%s\n",
                                      " 1. Select Hematite-Magnetite%s\n",
                                      " 2. Select Nickel-Nickel Oxide%s\n",
                                      " 3. Select Fayalite-Magnetite-Quartz%s\n",
                                      " 4. Select Graphite-COH Fluid%s\n",
                                      " 5. Select Iron-Wustite%s\n"};
  bool first = true;
  for (;;) {
    std::printf(first ? "Oxygen buffer to impose (enter 'x' to return):\n"
                      : "Oxygen buffer to impose (enter 'x' when done):\n");
    first = false;
    for (int k = 0; k <= 5; ++k) std::printf(names[k], k == selection ? " (current)" : "");
    if (selection > 0) {
      std::printf(" 6. Use absolute logfo2 offset (default %f from option %d)\n", shown, selection);
      std::printf(" 7. Change offset from buffer, if any (current %f from option %d).\n", offset, selection);
    } else {
      std::printf(" 6. Use absolute logfo2 offset (%s %f)\n", selection == -1 ? "current" : "default", shown);
      std::printf(" 7. Change offset from buffer, if any (current %f).\n", offset);
    }
    const std::optional<std::string> a = readAnswer("Choose: ");
    if (leaves(a)) break;
    const std::optional<int> n = leadingInteger(*a);
    if (n && *n >= 0 && *n <= 5) {
      // Keeps the fO2 behind the figure the same while the reference changes. An offset of 1 from
      // a buffer at -10 means -9; against a buffer at -12 that is 1 - 10 + 12 = 3. Only the figure
      // for choice 6 moves; the offset to be applied stays as it is.
      shown = shown + bufferValue(selection) - bufferValue(*n);
      selection = *n;
    } else if (n && *n == 6) {
      // Adding the buffer's own value turns the relative figure into an absolute one: 3 above a
      // buffer at -12 gives -9. Path -1 then marks the offset as an absolute log fO2.
      shown = shown + bufferValue(selection);
      offset = shown;
      selection = -1;
    } else if (n && *n == 7) {
      const std::optional<double> v = askNumber("Offset from buffer in log 10 units: ");
      offset = v ? *v : s.fo2Offset;
    } else {
      unrecognized(*a);
      selection = s.fo2Path;
    }
  }
  // Leaving applies the selection and offset as they stand, edited or not. For selection 0,
  // menu_option5 drops any offset left over.
  menu_option5(selection, offset);
}

// ---- Choice 7 -------------------------------------------------------------

void choiceConstraint() {
  // The reference, stop and increment below are working values for one kind of constraint at a
  // time. The state is read for the stored figures but written only by menu_option7 on leaving.
  const TovrinState& s = *tovrinState;
  int selection = 0;
  double reference = 0.0, stop = 0.0, increment = 0.0;
  // The stored values of one kind of constraint (0: none).
  auto load = [&s, &reference, &stop, &increment](int kind) {
    switch (kind) {
      case 1: reference = s.refEnthalpy; stop = s.hStop; increment = s.hInc; break;
      case 2: reference = s.refEntropy; stop = s.sStop; increment = s.sInc; break;
      case 3: reference = s.refVolume; stop = s.vStop; increment = s.vInc; break;
      default: reference = stop = increment = 0.0; break;
    }
  };
  // If more than one flag is set, the first in this order supplies the values shown.
  if (s.isenthalpic) selection = 1;
  else if (s.isentropic) selection = 2;
  else if (s.isochoric) selection = 3;
  load(selection);
  bool on[4] = {false, s.isenthalpic != 0, s.isentropic != 0, s.isochoric != 0};
  for (;;) {
    std::printf("Constraint to impose (enter 'x' when done):\n");
    std::printf(" 0. None%s\n", !on[1] && !on[2] && !on[3] ? " (current)" : "");
    std::printf(" 1. Isenthalpic%s\n", on[1] ? " (current)" : "");
    std::printf(" 2. Isentropic%s\n", on[2] ? " (current)" : "");
    std::printf(" 3. Isochoric%s\n", on[3] ? " (current)" : "");
    std::printf(" 4. Change reference value (%f) for current constraint (option %d).\n", reference, selection);
    std::printf(" 5. Change stop value (%f) for current constraint (option %d).\n", stop, selection);
    std::printf(" 6. Change increment (%f) for current constraint (option %d).\n", increment, selection);
    bool left = false;
    const std::optional<int> n = readChoice(0, 6, left);
    if (left) break;
    if (!n) continue;
    if (*n <= 3) {
      // A newly chosen kind starts from its own stored values, never another kind's.
      if (*n != selection && *n != 0) load(*n);
      // Choosing the kind already selected keeps the figures typed so far, because load runs only
      // for a different kind. Choosing 0 clears the three flags but leaves the figures on display.
      selection = *n;
      on[1] = *n == 1;
      on[2] = *n == 2;
      on[3] = *n == 3;
      // A reference of 0 means that none is stored. Once an assemblage exists, the system's
      // present enthalpy, entropy or volume takes its place, so the constraint begins where the
      // system stands.
      if (*n != 0 && guessFlag && reference == 0.0) {
        reference = *n == 1 ? s.systemProps.h : *n == 2 ? s.systemProps.s : s.systemProps.v;
      }
      continue;
    }
    const int kind = on[1] ? 1 : on[2] ? 2 : on[3] ? 3 : 0;
    // The first index is the choice less 4 (reference, stop, increment), the second the kind, with
    // 0 for no constraint. Choice 5 under an isentropic constraint reads prompts[1][2], the
    // question for Sstop.
    static const char* const prompts[3][4] = {
        {"Type new reference value: ", "Type new Hstart (or 0 to calculate later): ",
         "Type new Sstart (or 0 to calculate later): ", "Type new Vstart (or 0 to calculate later): "},
        {"Type new stop value (or 0 to use current start value):", "Type new Hstop (or 0 to use current Hstart):",
         "Type new Sstop (or 0 to use current Sstart):", "Type new Vstop (or 0 to use current Vstart):"},
        {"Type new increment: ", "Type new Hinc: ", "Type new Sinc: ", "Type new Vinc: "}};
    const std::optional<double> v = askNumber(prompts[*n - 4][kind]);
    // Read again from the state, so that leaving the prompt or giving no number restores the
    // stored figure and not an earlier edit. With no constraint chosen they stay 0.
    double storedRef = 0.0, storedStop = 0.0, storedInc = 0.0;
    if (kind == 1) storedRef = s.refEnthalpy, storedStop = s.hStop, storedInc = s.hInc;
    if (kind == 2) storedRef = s.refEntropy, storedStop = s.sStop, storedInc = s.sInc;
    if (kind == 3) storedRef = s.refVolume, storedStop = s.vStop, storedInc = s.vInc;
    if (*n == 4) reference = v ? *v : storedRef;
    // A 0 copies the reference as it stands now; a reference typed afterwards does not change this
    // stop.
    if (*n == 5) stop = v ? (*v == 0.0 ? reference : *v) : storedStop;
    if (*n == 6) increment = v ? *v : storedInc;
  }
  menu_option7(selection, reference, stop, increment);
}

// ---- Choice 8 -------------------------------------------------------------

// Which parts of a settings menu the user changed; a menu left untouched
// changes nothing.
struct Touched {
  // One flag for each group of fields an applier writes. Groups that stay false are passed on as
  // unchanged, so editing a limit does not also rewrite the residual rule with the figures on
  // display.
  bool limit = false;
  bool switched = false;
  bool rule = false;
  bool any() const { return limit || switched || rule; }
};

// Rule 0 means that the state showed no special rule when the menu opened; the other number is the
// menu's own last entry, 4 for solids and 5 for liquids and fluid. Both are marked as the default.
bool isDefaultRule(int rule, int defaultRule) { return rule == 0 || rule == defaultRule; }

// The number is clamped as a double before the cast, because converting 1e20 straight to int is
// undefined; it becomes 1000000 instead. A fraction is cut off, so 2.7 allows 2.
std::optional<int> askLimit() {
  const std::optional<double> v = askNumber("Maximum number of single phase allowed (or 0 for unlimited): ");
  if (!v) return std::nullopt;
  if (*v == 0.0) return kLimitUnlimited;
  return static_cast<int>(std::clamp(*v, static_cast<double>(kLimitUnchanged), 1.0e6));
}

// Works on one phase, or on all standard solid phases when row is negative. The current settings
// are first read back from the state into working copies, the loop edits those, and menu_option8
// applies them together. k is the phase's number in solidsAllowed, while row is its place in
// solids and in the coefficients.
void solidSettings(int row, int k) {
  TovrinState& s = *tovrinState;
  const bool all = row < 0;
  const char* p = all ? "" : solids[row].label;
  int limit = 0;
  int fractionate = 0;
  int rule = 0;
  double amount = 1.0;
  if (all) {
    // The phases need not share one limit, so only two cases are shown: 0 if no included standard
    // phase is allowed, otherwise -1.
    limit = 0;
    for (int j = 0; j < npc; ++j)
      if (standardPhase(j) && solids[j].included && s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] != 0)
        limit = -1;
    fractionate = s.fracSolids;
    // The rule in force is not stored and has to be worked out from its traces. A maxF below 1
    // comes first and is shown as the retained part: 0.9 appears as 0.1. Failing that, a ratio
    // below 1 means a coefficient rule, the individual one if the array exists.
    if (s.maxF < 1.0) {
      rule = 1;
      amount = 1.0 - s.maxF;
    } else if (s.fracCoeff < 1.0) {
      rule = s.fracCoeffSolid ? 3 : 2;
      amount = s.fracCoeff;
    }
  } else {
    limit = s.solidsAllowed[static_cast<std::size_t>(k)];
    // As for a liquid (choice 9): fractionated only while fractionation is on.
    fractionate = s.fracSolids && (!s.fracCoeffSolid || (*s.fracCoeffSolid)[static_cast<std::size_t>(row)] != 0.0);
    // The phase's own coefficient takes precedence; without an array the global ratio speaks for
    // it.
    const double c = s.fracCoeffSolid ? (*s.fracCoeffSolid)[static_cast<std::size_t>(row)] : s.fracCoeff;
    if (s.maxF < 1.0) {
      rule = 1;
      amount = 1.0 - s.maxF;
    } else if (c < 1.0) {
      rule = s.fracCoeffSolid ? 3 : 2;
      amount = c;
    } else {
      amount = s.fracCoeff;
    }
  }
  Touched touched;
  bool first = true;
  for (;;) {
    const char* limitFlag = limit == 0 ? " (current)" : "";
    const char* ratioFlag = (rule == 2 || rule == 3) ? " (current)" : "";
    const char* massFlag = rule == 1 ? "; current" : "";
    const char* defaultFlag = isDefaultRule(rule, 4) ? " (current)" : "";
    const char* word = rule == 1 ? "retained" : "fractionated";
    std::printf("Setting to adjust (enter 'x' when done):\n");
    if (all) {
      std::printf(" 1. Suppress all solid phases%s\n", limitFlag);
      std::printf(" 2. Allow all standard solid phases; optionally limit maximum number\n");
      std::printf(" 3. Do not fractionate any solid phases%s\n", fractionate ? "" : " (current)");
      std::printf(" 4. Fractionate all standard solid phases%s\n", fractionate ? " (current)" : "");
      std::printf(" 5. Change whether residual solid is measured by solid mass frac (1-F%s), or fractionation "
                  "coefficient(s)%s, or default%s\n", massFlag, ratioFlag, defaultFlag);
      std::printf(first ? " 6. Adjust amount of solid %s during fractionation (%f) unless individual values or "
                          "default bahavior\n"
                        : " 6. Adjust amount of solid %s during fractionation (%f) unless individual values or "
                          "default behavior\n", word, amount);
    } else {
      std::printf(" 1. Suppress phase %s%s\n", p, limitFlag);
      // na caps what can be allowed, so a limit at or above it is shown as unlimited, as is a
      // negative one.
      if (limit < 0 || limit >= solids[row].na)
        std::printf(" 2. Limit number of %s allowed to join assemblage (unlimited)\n", p);
      else
        std::printf(" 2. Limit number of %s allowed to join assemblage (%d)\n", p, limit);
      std::printf(" 3. Do not fractionate phase %s%s\n", p, fractionate ? "" : " (current)");
      std::printf(" 4. Fractionate phase %s%s\n", p, fractionate ? " (current)" : "");
      std::printf(" 5. Change whether residual %s is measured by solid mass frac (1-F%s), or fractionation "
                  "coefficient(s)%s, or default%s\n", p, massFlag, ratioFlag, defaultFlag);
      std::printf(" 6. Adjust amount of %s %s during fractionation (%f) unless default behavior\n", p, word, amount);
    }
    first = false;
    bool left = false;
    const std::optional<int> n = readChoice(1, 6, left);
    if (left) break;
    if (!n) continue;
    switch (*n) {
      case 1:
        limit = 0;
        touched.limit = true;
        break;
      case 2:
        // Without a number the limit becomes the unchanged mark, and the applier then keeps the
        // stored allowance, even if choice 1 was made before in this menu.
        limit = askLimit().value_or(kLimitUnchanged);
        touched.limit = true;
        break;
      case 3:
      case 4:
        fractionate = *n == 4;
        touched.switched = true;
        break;
      case 5: {
        const char* cur = rule == 1 ? "; current" : "";
        if (all) {
          std::printf(" 1. Residual solid measured by solid mass frac (1-F%s)\n", cur);
          std::printf(" 2. Residual solid measured from globally set ratio fractionated%s, relative to solid\n",
                      rule == 2 ? " (current)" : "");
          std::printf(" 3. Residual solid measured from individual ratios fractionated%s, relative to solid\n",
                      rule == 3 ? " (current)" : "");
        } else {
          std::printf(" 1. Residual %s measured by solid mass frac (1-F%s)\n", p, cur);
          std::printf(" 2. Residual %s measured from globally set ratio extracted%s, relative to %s\n", p,
                      rule == 2 ? " (current)" : "", p);
          std::printf(" 3. Residual %s measured from individual ratios extracted%s, relative to %s\n", p,
                      rule == 3 ? " (current)" : "", p);
        }
        std::printf(" 4. Default behavior (1.e-5 mols per phase retained%s)\n",
                    isDefaultRule(rule, 4) ? "; current" : "");
        if (const std::optional<int> m = askRuleChoice(4)) {
          // Only the rule changes here. The amount on display carries over and is read in the new
          // sense until choice 6 replaces it.
          rule = *m;
          touched.rule = true;
        }
        break;
      }
      default: {
        std::optional<double> v;
        // What the amount means depends on the rule: a retained mass fraction under 1, an
        // extracted ratio under 2 and 3. Under the default rule there is nothing to ask, so v
        // stays empty.
        if (rule == 1) {
          v = askNumber("Mass frac (1-F) of solids to retain during extraction (relative to system): ");
        } else if (rule == 2 || rule == 3) {
          v = askNumber("Ratio of phase to extract (relative to total amount of phase): ");
        }
        if (v) {
          amount = *v;
          // An amount reaches the state only through a rule, so a new amount must count as a
          // touched rule even when the rule itself stays the same.
          touched.rule = true;
        }
        break;
      }
    }
  }
  // Needed because menu_option8 creates the coefficient array if there is none, which would alter
  // the state even when no setting was changed.
  if (!touched.any()) return;
  menu_option8(row, k, touched.limit ? limit : kLimitUnchanged, fractionate, touched.rule ? rule : kRuleUnchanged, amount);
}

void choiceSolidSettings() {
  for (;;) {
    const std::optional<std::string> a =
        readAnswer("Solid phase(s) to change settings for ('all' for all; 'x' when done): ");
    if (leaves(a)) return;
    const std::string low = lowerCase(*a);
    const std::string_view lv(low);
    // The test asks whether "all" begins with the answer, so "a" and "al" are enough, and an empty
    // answer selects all phases too.
    if (std::string_view("all").starts_with(lv)) {
      solidSettings(-1, -1);
      continue;
    }
    // The fluid is handled by choice 9, so these words are turned away before the search. Both
    // short forms such as "flu" and longer answers such as "fluid 1" are caught.
    if (std::string_view("water").starts_with(lv) || std::string_view("fluid").starts_with(lv) ||
        lv.starts_with("water") || lv.starts_with("fluid")) {
      std::printf("Unrecognized phase: %s\n", low.c_str());
      pause();
      continue;
    }
    int found = -1;
    // The search stops at the first phase row with exactly this label. The answer was put into
    // lower case but the labels are compared as they stand.
    for (int j = 0; j < npc && found < 0; ++j) {
      if (solids[j].type == ROW_PHASE && low == solids[j].label && (solids[j].nr < 1 || solids[j].ops.con != nullptr))
        found = j;
    }
    if (found < 0) {
      std::printf("Unrecognized phase: %s\n", low.c_str());
      pause();
      continue;
    }
    solidSettings(found, phaseOrdinal(found));
  }
}

// ---- Choice 9 -------------------------------------------------------------

// Liquid n (n >= 1), all liquids (row -1, n 0) or the fluid phase on `row`.
void liquidSettings(int row, int n, int k) {
  // A row of 0 or more means the fluid, whose limit is solidsAllowed[k]; otherwise the limit is
  // the one shared by all liquids. As in solidSettings, the settings are read into working copies
  // and applied together at the end.
  TovrinState& s = *tovrinState;
  const bool fluid = row >= 0;
  const bool allLiquids = !fluid && n == 0;
  const char* p = fluid ? solids[row].label : "";
  int limit = fluid ? s.solidsAllowed[static_cast<std::size_t>(k)] : s.liquidsAllowed;
  int extract = 0;
  int rule = 0;
  double amount = 0.0;
  if (fluid) {
    extract = s.fracFluids;
    const double c = s.fracCoeffFluid ? (*s.fracCoeffFluid)[0] : s.fracCoeff;
    // Works the rule out from the state. A retained volume fraction comes first. A ratio counts
    // only while maxF is 1, so a maxF set to another value is shown as rule 2 with 1 - maxF
    // retained.
    if (s.minPhiFluid != 0.0) {
      rule = 1;
      amount = s.minPhiFluid;
    } else if (s.maxF == 1.0 && c < 1.0) {
      rule = s.fracCoeffFluid ? 4 : 3;
      amount = c;
    } else if (s.maxF != 1.0) {
      rule = 2;
      amount = 1.0 - s.maxF;
    } else {
      amount = s.fracCoeff;
    }
  } else {
    const bool array = static_cast<bool>(s.fracCoeffLiquid);
    const double c = allLiquids ? s.fracCoeff : (array ? (*s.fracCoeffLiquid)[static_cast<std::size_t>(n - 1)] : s.fracCoeff);
    // Liquid n is extracted when extraction is on and its own ratio is not 0:
    // a ratio kept while extraction is off extracts nothing, and the menu
    // left with this switch as shown must not turn extraction on.
    extract = s.fracLiquids && (allLiquids || !array || (*s.fracCoeffLiquid)[static_cast<std::size_t>(n - 1)] != 0.0);
    // The same order as for the fluid, with one difference: minF is off at 0 and is itself the
    // retained fraction, so no complement is taken.
    if (s.minPhiLiquid != 0.0) {
      rule = 1;
      amount = s.minPhiLiquid;
    } else if (s.minF == 0.0 && c < 1.0) {
      rule = array ? 4 : 3;
      amount = c;
    } else if (s.minF != 0.0) {
      rule = 2;
      amount = s.minF;
    } else {
      // For all liquids the ratio shown falls back on full extraction; a single liquid shows the
      // global ratio.
      amount = allLiquids ? 1.0 : s.fracCoeff;
    }
  }
  Touched touched;
  for (;;) {
    const char* limitFlag = limit == 0 ? " (current)" : "";
    const char* off = extract ? "" : " (current)";
    const char* on = extract ? " (current)" : "";
    const char* volInside = rule == 1 ? "; current" : "";
    const char* volOutside = rule == 1 ? " (current)" : "";
    const char* massFlag = rule == 2 ? "; current" : "";
    const char* ratioFlag = (rule == 3 || rule == 4) ? " (current)" : "";
    const char* defaultFlag = isDefaultRule(rule, 5) ? " (current)" : "";
    const char* word = (rule == 1 || rule == 2) ? "retained" : "extracted";
    std::printf("Setting to adjust (enter 'x' when done):\n");
    if (fluid) {
      std::printf(" 1. Suppress %s phase %s\n", p, limitFlag);
      if (limit < 0 || limit >= solids[row].na)
        std::printf(" 2. Limit number of %s phase allowed to join assemblage (unlimited)\n", p);
      else
        std::printf(" 2. Limit number of %s phase allowed to join assemblage (%d)\n", p, limit);
      std::printf(" 3. Do not fractionate / degas %s phase %s\n", p, off);
      std::printf(" 4. Fractionate / degas %s phase %s\n", p, on);
      std::printf(" 5. Change whether residual %s is measured by %s vol frac%s, solid mass frac (1-F%s), from ratio "
                  "extracted%s, or default%s\n", p, p, volOutside, massFlag, ratioFlag, defaultFlag);
      std::printf(" 6. Adjust amount of %s %s during fractionation / degassing (%f) unless default behavior\n", p,
                  word, amount);
    } else if (allLiquids) {
      std::printf(" 1. Suppress liquid phase %s\n", limitFlag);
      if (limit < 0 || limit >= nlc)
        std::printf(" 2. Limit number of multiple liquids allowed to join assemblage (unlimited)\n");
      else
        std::printf(" 2. Limit number of multiple liquids allowed to join assemblage (%d)\n", limit);
      std::printf(" 3. Do not extract any liquids %s\n", off);
      std::printf(" 4. Extract all liquids %s\n", on);
      std::printf(" 5. Change whether residual liquids are measured by vol frac (phi%s), mass frac (F%s), from "
                  "ratio(s) extracted%s, or default%s\n", volInside, massFlag, ratioFlag, defaultFlag);
      std::printf(" 6. Adjust amount of liquid %s during extraction (%f) unless individual values or default "
                  "behavior\n", word, amount);
    } else {
      std::printf(" 1. Suppress liquid phase %d %s\n", n, limitFlag);
      if (limit < 0 || limit >= nlc)
        std::printf(" 2. Allow at least %d liquids to join assemblage (unlimited)\n", n);
      else
        std::printf(" 2. Allow at least %d liquids to join assemblage (current limit %d)\n", n, limit);
      std::printf(" 3. Do not extract liquid %d %s\n", n, off);
      std::printf(" 4. Extract liquid %d %s\n", n, on);
      std::printf(" 5. Change whether residual liquids are measured by vol frac (phi%s), mass frac (F%s), from "
                  "ratio extracted%s, or default%s\n", volInside, massFlag, ratioFlag, defaultFlag);
      std::printf(" 6. Adjust amount of liquid %d %s during extraction (%f) unless default behavior\n", n, word,
                  amount);
    }
    bool left = false;
    const std::optional<int> c = readChoice(1, 6, left);
    if (left) break;
    if (!c) continue;
    switch (*c) {
      case 1:
        limit = 0;
        touched.limit = true;
        break;
      case 2:
        limit = askLimit().value_or(kLimitUnchanged);
        // Liquid n can join only if at least n liquids are allowed, so a limit of 2 typed for
        // liquid 3 is raised to 3.
        if (!fluid && !allLiquids && limit != kLimitUnlimited && limit < n) limit = n;
        touched.limit = true;
        break;
      case 3:
      case 4:
        extract = *c == 4;
        touched.switched = true;
        break;
      case 5: {
        if (fluid) {
          std::printf(" 1. Residual %s measured by vol frac%s, relative to system\n", p, volOutside);
          std::printf(" 2. Residual %s measured by solid mass frac (1-F%s)\n", p, massFlag);
          std::printf(" 3. Residual %s measured from globally set ratio extracted%s, relative to %s\n", p,
                      rule == 3 ? " (current)" : "", p);
          std::printf(" 4. Residual %s measured from individual ratios extracted%s, relative to %s\n", p,
                      rule == 4 ? " (current)" : "", p);
        } else {
          std::printf(" 1. Residual liquid measured by vol frac (phi%s), relative to system\n", volInside);
          std::printf(" 2. Residual liquid measured by mass frac (F%s), relative to system\n", massFlag);
          std::printf(" 3. Residual liquid measured from globally set ratio extracted%s, relative to liquid\n",
                      rule == 3 ? " (current)" : "");
          std::printf(" 4. Residual liquid measured from individual ratios extracted%s, relative to liquid\n",
                      rule == 4 ? " (current)" : "");
        }
        std::printf(" 5. Default behavior (1.e-5 mols per phase retained%s)\n",
                    isDefaultRule(rule, 5) ? "; current" : "");
        if (const std::optional<int> m = askRuleChoice(5)) {
          rule = *m;
          touched.rule = true;
        }
        break;
      }
      default: {
        std::optional<double> v;
        // The wording follows both the rule and the kind of phase, because rule 2 retains solids
        // for the fluid but melt for a liquid. With the default rule no amount is asked for.
        if (rule == 1) {
          v = askNumber(fluid ? "Vol frac of phase to retain during fractionation (relative to system): "
                              : "Vol frac (phi) of liquid to retain during extraction (relative to system): ");
        } else if (rule == 2) {
          v = askNumber(fluid ? "Mass frac (1-F) of solids to retain during extraction (relative to system): "
                              : "Mass frac (F) of liquid to retain during extraction (relative to system): ");
        } else if (rule == 3 || rule == 4) {
          v = askNumber(fluid ? "Ratio of phase to extract (relative to total amount of phase): "
                              : "Ratio of liquid to extract (relative to total amount of liquid): ");
        }
        if (v) {
          amount = *v;
          touched.rule = true;
        }
        break;
      }
    }
  }
  if (!touched.any()) return;
  // The second argument has two senses: the phase's number in solidsAllowed for the fluid, and the
  // liquid's number, with 0 for all, when row is negative.
  menu_option9(row, fluid ? k : n, touched.limit ? limit : kLimitUnchanged, extract, touched.rule ? rule : kRuleUnchanged, amount);
}

void choiceLiquidSettings() {
  const bool water = calculationMode == CALC_MODE_ZARVO || calculationMode == CALC_MODE_VUXORA;
  for (;;) {
    const std::optional<std::string> a = readAnswer(
        water ? "Phase(s) to change settings for ('liquid', 'liquid n', where n>=1, or 'fluid' or 'water'; 'x' when "
                "done): "
              : "Phase(s) to change settings for ('liquid', 'liquid n', where n>=1, or 'fluid'; 'x' when done): ");
    if (leaves(a)) return;
    const std::string low = lowerCase(*a);
    // Compares as many characters as were typed, up to six, so "liq" stands for "liquid". Text
    // after the sixth character may hold a number: "liquid 2" and "liquid2" both give 2, and plain
    // "liquid" leaves 0 for all liquids.
    if (low.compare(0, std::min<std::size_t>(low.size(), 6), "liquid", std::min<std::size_t>(low.size(), 6)) == 0) {
      int n = 0;
      if (low.size() > 6) {
        const std::optional<int> v = leadingInteger(low.substr(6));
        if (v && *v >= 1 && *v <= nlc) n = *v;
      }
      liquidSettings(-1, n, -1);
      continue;
    }
    int found = -1;
    // Both words lead to the row labelled "fluid", but "water" is accepted only in the two modes
    // tested above. The length test refuses longer answers such as "fluids".
    if ((water && low.compare(0, 5, "water") == 0) || low.compare(0, 5, "fluid") == 0) {
      for (int j = 0; j < npc && found < 0; ++j)
        if (solids[j].type == ROW_PHASE && std::strcmp(solids[j].label, "fluid") == 0 && low.size() == 5) found = j;
    }
    if (found < 0) {
      std::printf("Unrecognized phase: %s\n", low.c_str());
      pause();
      continue;
    }
    liquidSettings(found, 0, phaseOrdinal(found));
  }
}

// ---- Settings appliers --------------------------------------------------

// The new allowance from a limit of a settings menu; `most` is what an
// unlimited allowance allows.
int allowance(int stored, int most, int limit) {
  // A limit of 0 or more is capped by what is possible: 5 with a most of 3 gives 3, and 0
  // suppresses. A negative value that is not the unlimited mark keeps the stored allowance.
  if (limit >= 0) return std::min(most, limit);
  if (limit == kLimitUnlimited) return most;
  return stored;
}

// How a residual rule sets one value from the amount the user gave.
enum class Set {
  // Leaves the current value, and in the entries column means that the menu's own coefficients are
  // not written at all.
  Keep,
  Amount,
  AmountIfPositive,
  SwitchedAmount,  // the amount while removal is switched on, else 0
  Complement,      // 1 - amount: a retained solid mass fraction is kept as maxF
  One,
};

// A residual rule: the fraction of the system it measures the residual by (or
// none), the global ratio fracCoeff, and the menu's own coefficients.
struct ResidualRule {
  // A pointer to the member to set, so that one routine can serve maxF, minF and both minPhi
  // fields. Null marks a rule that measures by ratio.
  double TovrinState::*fraction;
  Set fractionSet;
  Set ratio;
  Set entries;
};

// The rules of one settings menu, numbered from 1. Any other number but
// kRuleUnchanged is the default: every fraction of the menu off, the
// coefficients 1, and the global ratio as `defaultRatio` says.
struct ResidualRules {
  // Sized for the longest menu. A shorter one leaves the last place value-initialized, and `count`
  // keeps it from being used.
  std::array<ResidualRule, 4> rules;
  int count;
  Set defaultRatio;
};

// The rows follow the numbers printed by solidSettings, so the two must be changed together. Rule
// 2 writes the same amount to the global ratio and to the chosen phases; rule 3 writes the global
// ratio alone.
constexpr ResidualRules kSolidRules = {{{
                                           {&TovrinState::maxF, Set::Complement, Set::Keep, Set::Keep},
                                           {nullptr, Set::Keep, Set::AmountIfPositive, Set::Amount},
                                           {nullptr, Set::Keep, Set::AmountIfPositive, Set::Keep},
                                       }},
                                       3,
                                       Set::One};
// Extraction is one switch for all liquids, so a single liquid is held back by a coefficient of 0,
// which the switched amount supplies. The default keeps the global ratio, because other liquids
// may depend on it.
constexpr ResidualRules kOneLiquidRules = {{{
                                               {&TovrinState::minPhiLiquid, Set::Amount, Set::Keep, Set::Keep},
                                               {&TovrinState::minF, Set::Amount, Set::Keep, Set::Keep},
                                               {nullptr, Set::Keep, Set::Amount, Set::SwitchedAmount},
                                               {nullptr, Set::Keep, Set::Keep, Set::SwitchedAmount},
                                           }},
                                           4,
                                           Set::Keep};
// Applied to all liquids at once, so the default may also set the global ratio back to 1. No
// switched amount is needed, since fracLiquids itself turns all of them off.
constexpr ResidualRules kAllLiquidsRules = {{{
                                                {&TovrinState::minPhiLiquid, Set::Amount, Set::Keep, Set::Keep},
                                                {&TovrinState::minF, Set::Amount, Set::Keep, Set::Keep},
                                                {nullptr, Set::Keep, Set::AmountIfPositive, Set::Amount},
                                                {nullptr, Set::Keep, Set::AmountIfPositive, Set::Keep},
                                            }},
                                            4,
                                            Set::One};
// Rule 2 writes maxF, the same field as rule 1 of the solids, so a change in either menu shows in
// the other. The global ratio is likewise shared with the solid and liquid menus.
constexpr ResidualRules kFluidRules = {{{
                                           {&TovrinState::minPhiFluid, Set::Amount, Set::Keep, Set::Keep},
                                           {&TovrinState::maxF, Set::Complement, Set::Keep, Set::Keep},
                                           {nullptr, Set::Keep, Set::AmountIfPositive, Set::Amount},
                                           {nullptr, Set::Keep, Set::AmountIfPositive, Set::Amount},
                                       }},
                                       4,
                                       Set::One};

// Turns a table entry into a number. For an amount of 0.1, Complement gives 0.9 and SwitchedAmount
// gives 0.1 or 0 as `switched` is 1 or 0. AmountIfPositive keeps the current value for 0 or less.
double valueOf(Set how, double amount, int switched, double current) {
  switch (how) {
    case Set::Keep: return current;
    case Set::Amount: return amount;
    case Set::AmountIfPositive: return amount > 0.0 ? amount : current;
    case Set::SwitchedAmount: return switched * amount;
    case Set::Complement: return 1.0 - amount;
    case Set::One: return 1.0;
  }
  return current;
}

// Applies residual rule `rule` of `menu`; `setEntries` writes the menu's own
// coefficients (one phase, all standard phases, one liquid, ...).
template <class SetEntries>
void applyResidualRule(TovrinState& s, const ResidualRules& menu, int rule, double amount, int switched,
                       SetEntries setEntries) {
  if (rule == kRuleUnchanged) return;
  // A numbered rule writes only what its row names. Rules count from 1 and the array from 0, hence
  // the step down by one.
  if (rule >= 1 && rule <= menu.count) {
    const ResidualRule& r = menu.rules[static_cast<std::size_t>(rule - 1)];
    // The member access binds before the pointer-to-member operator, so this reads and sets the
    // field of s that r.fraction points to.
    if (r.fraction != nullptr) s.*r.fraction = valueOf(r.fractionSet, amount, switched, s.*r.fraction);
    s.fracCoeff = valueOf(r.ratio, amount, switched, s.fracCoeff);
    if (r.entries != Set::Keep) setEntries(valueOf(r.entries, amount, switched, 0.0));
    return;
  }
  // The default feeds an amount of 0 through each fraction's own setting, which is the off value
  // in both forms: Amount gives 0 for minF and the minPhi fields, Complement gives 1 for maxF.
  for (int k = 0; k < menu.count; ++k) {
    const ResidualRule& r = menu.rules[static_cast<std::size_t>(k)];
    if (r.fraction != nullptr) s.*r.fraction = valueOf(r.fractionSet, 0.0, switched, s.*r.fraction);
  }
  // One sets the ratio to 1 and Keep leaves it alone. The entries are set to 1 in either case,
  // also for a single liquid.
  s.fracCoeff = valueOf(menu.defaultRatio, 1.0, switched, s.fracCoeff);
  setEntries(1.0);
}

}  // namespace

// ---- Menu text and loop ------------------------------------------------------

void printmenu(int full) {
  // The numbers in these lines are plain text; runMenu does its own matching, so a new or moved
  // choice has to be changed in both places.
  std::printf("\nOrventalis main menu (enter 'x' when done):\n");
  if (full) {
    static const char* const lines[] = {
        " 1. Read ZARVO file to set composition and system properties",
        " 2. Twiddle starting or continuation parameters",
        " 3. Single (batch) calculation",
        " 4. Execute (follow path, mineral isograd or melt contour)",
        " 5. Set fO2 buffer",
        " 6. Set H2O (ppm) or aH2O",
        " 7. Impose isenthalpic, isentropic or isochoric conditions",
        " 8. Adjust solid phase settings (including fractionation)",
        " 9. Adjust liquid or fluid settings (including melt extraction)",
        "10. Turn phase diagram mode on / off (includes wet liquidus)",
        "11. Turn geothermal, grid or PT-path file mode on / off",
        "12. Source mixer / Remixer (includes AFC and flux melting)",
        "13. Update system properties, or I/O settings",
        "14. Write out one or more ZARVO files",
        "15. Write thermodynamic output for all phases",
        "16. Calculate integrated melt and output file(s)",
        "17. Fit parental melt composition with amoeba",
        "-1. Turn off menu display for options 1-17",
    };
    for (const char* line : lines) std::printf("%s\n", line);
  } else {
    std::printf("-1. Turn on menu display for options 1-17\n");
  }
  std::printf(" X. QUIT\n");
}

int runMenu() {
  // Hides the appliers' flag of the same name within this function. The file dialogues receive it
  // by reference and set it once a file has been applied.
  int iAmInitialized = 0;  // the menu loop's: a problem has been read
  int display = 1;
  // -2 stands for an answer that is no choice, so an empty first answer is reported as
  // unrecognized. Later an empty answer repeats the previous choice.
  int lastChoice = -2;
  installReportWriter();
  printmenu(1);
  for (;;) {
    const std::optional<std::string> answer = readAnswer("Your choice: ");
    if (!answer) {
      closeAnswerLog();
      return 0;
    }
    int choice = lastChoice;
    if (!answer->empty()) {
      if (beginsWithX(*answer)) {
        choice = 0;
      } else {
        const std::optional<int> n = leadingInteger(*answer);
        // A typed 0 is turned into -2, because 0 is used inside the loop for leaving and only an x
        // may bring that about.
        choice = (!n || *n == 0) ? -2 : *n;
      }
      lastChoice = choice;
    }
    if (choice < -1 || choice > 17) {
      unrecognized(*answer);
    } else if (choice == 0) {
      menu_option0();
      closeAnswerLog();
      return 0;
    } else if (choice == -1) {
      // Flips between the full list and the short form that printmenu shows at the foot of the
      // loop. The choices themselves work the same either way.
      display = !display;
    } else if (choice == 6 || (choice >= 10 && choice <= 12) || choice >= 15) {
      // Tested before the check for a problem, so these choices get this answer whether or not a
      // file has been read.
      std::printf("Sorry, option not yet implemented.\n");
      pause();
    } else if (choice != 1 && !iAmInitialized) {
      // Nearly all dialogues read the settings of a problem, so only choice 1 is let through until
      // one has been read.
      std::printf("Please read in ZARVO file (option 1) first.\n");
      pause();
    } else {
      switch (choice) {
        case 1: choiceReadFile(iAmInitialized); break;
        case 2: choiceStartStop(); break;
        case 3: choiceSingleCalculation(); break;
        case 4: choiceExecutePath(); break;
        case 5: choiceOxygenBuffer(); break;
        case 7: choiceConstraint(); break;
        case 8: choiceSolidSettings(); break;
        case 9: choiceLiquidSettings(); break;
        default: choiceSettingsFile(iAmInitialized); break;
      }
    }
    // Both streams are emptied before the menu is printed again, so messages of the last choice
    // come out ahead of it even when output goes to a pipe or file.
    std::fflush(stderr);
    std::fflush(stdout);
    printmenu(display);
  }
}

// ---- File names ---------------------------------------------------------

std::string scanfilename(const std::string& text) {
  // For text of spaces only, the search gives npos, which min turns into the length, and the
  // result is an empty name instead of an exception from substr.
  std::string s = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
  auto endsWithEscapedQuote = [](const std::string& t) {
    // A text ending in the shell's four-character form of a single quote does not end in a closing
    // quote, so its last character must not be stripped as one.
    return t.size() >= 4 && t.compare(t.size() - 4, 4, "'\\''") == 0;
  };
  // Trailing spaces go one at a time, then at most one pair of surrounding quotes, and the loop
  // ends. Spaces inside the quotes therefore remain part of the name.
  for (;;) {
    if (!s.empty() && s.back() == ' ') {
      s.pop_back();
      continue;
    }
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
      s = s.substr(1, s.size() - 2);
    } else if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'' && !endsWithEscapedQuote(s)) {
      s = s.substr(1, s.size() - 2);
    }
    break;
  }
  // Too short to hold the four-character quote form; such a name is returned as it stands, without
  // the pass below.
  if (s.size() < 4) return s;
  // One pass to the end of the name: every step consumes at least one character.
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // Tested before the single backslash, since the sequence contains one. A name typed as it'\''s
    // comes out as it's.
    if (s.compare(i, 4, "'\\''") == 0) {
      out.push_back('\'');
      // Skips the whole sequence, so that its remaining quotes are not copied into the name as
      // well.
      i += 4;
    } else if (s[i] == '\\') {
      if (i + 1 < s.size()) out.push_back(s[i + 1]);
      i += 2;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// ---- Problem set-up ---------------------------------------------------------

void assignProblemStatics() {
  // Brings the state into a consistent start after a file or menu has changed the path: constraint
  // flags first, then T and P, then the signs of the increments, then the increments tied by a
  // slope. Each step uses what the earlier ones set.
  TovrinState& s = *tovrinState;
  // These three values of modeFlag are turned into a constraint on the state and then replaced by
  // 4, so a later call does not impose the constraint again after choice 7 has changed it.
  if (modeFlag == 0) s.isentropic = 1;
  if (modeFlag == 5) s.isochoric = 1;
  if (modeFlag == 6) s.isenthalpic = 1;
  if (modeFlag == 0 || modeFlag == 5 || modeFlag == 6) modeFlag = 4;
  // A start temperature of 0 leaves the temperature unset.
  s.T = s.tStart != 0.0 ? s.tStart + 273.15 : 0.0;
  // A start pressure of 0 counts as not given and becomes 1.
  s.P = s.pStart != 0.0 ? s.pStart : 1.0;
  // Gives an increment the sign that leads from start to stop, whatever sign was typed: from 1200
  // to 1000 an increment of 5 becomes -5. Equal ends count as downward. The underscore avoids the
  // keyword.
  auto signed_ = [](double inc, bool up) { return up ? std::fabs(inc) : -std::fabs(inc); };
  // A stop of 0 means that none is set; there is then no direction to follow and the increment
  // keeps its sign.
  if (s.T != 0.0 && s.tStop != 0.0) s.tInc = signed_(s.tInc, s.tStart < s.tStop);
  if (s.pStop != 0.0) s.pInc = signed_(s.pInc, s.pStart < s.pStop);
  if (s.isenthalpic && s.refEnthalpy != 0.0 && s.hStop != 0.0) {
    s.hInc = signed_(s.hInc, s.refEnthalpy < s.hStop);
  } else if (s.isentropic && s.refEntropy != 0.0 && s.sStop != 0.0) {
    s.sInc = signed_(s.sInc, s.refEntropy < s.sStop);
  } else if (s.isochoric && s.refVolume != 0.0 && s.vStop != 0.0) {
    s.vInc = signed_(s.vInc, s.refVolume < s.vStop);
  }
  // Only mode 3 ties one increment to another through a slope. In the other modes the increments
  // stay independent.
  if (ptpathFlag != 3) return;
  if (s.isochoric) {
    // Uses vInc after its sign was settled above, so tInc gets its direction from the slope and
    // the volume step. Without a slope the volume step is set to 0 and tInc stays as given.
    if (s.dTdV != 0.0) s.tInc = s.dTdV * s.vInc;
    else s.vInc = 0.0;
    std::printf("NOTE: resetting Tinc = %f C\n", s.tInc);
  } else if (s.isenthalpic) {
    if (s.dPdH != 0.0) s.pInc = s.dPdH * s.hInc;
    else s.hInc = 0.0;
    std::printf("NOTE: resetting Pinc = %f bars\n", s.pInc);
  } else if (s.isentropic) {
    if (s.dPdS != 0.0) s.pInc = s.dPdS * s.sInc;
    else s.sInc = 0.0;
    std::printf("NOTE: resetting Pinc = %f bars\n", s.pInc);
  } else {
    // With a slope of 10 and a signed tInc of -5, pInc becomes -50, replacing any increment typed
    // for the pressure. Without a slope the temperature step is dropped and pInc is kept.
    if (s.dPdT != 0.0) s.pInc = s.dPdT * s.tInc;
    else s.tInc = 0.0;
    std::printf("NOTE: resetting Pinc = %f bars\n", s.pInc);
  }
}

// ---- Appliers -------------------------------------------------------------

void menu_option0() {
  // The path routine is called while the records still exist, before they are released. Setting
  // states to null makes a second call skip this block.
  if (states != nullptr) {
    ostrel_1ph(0, 0, 0, -1);
    delete states;
    states = nullptr;
  }
  destroyTovrinStateStructure(startState);
  destroyTovrinStateStructure(oldState);
  destroyTovrinStateStructure(tovrinState);
  startState = oldState = tovrinState = nullptr;
}

int menu_option1(const std::string& name) {
  // The file is read into a fresh state; the problem in place goes only when
  // the new one has been read whole.
  TovrinState* previous = tovrinState;
  // The old pointer was saved above, and the global is then pointed at the fresh state, because
  // the reader works on whatever tovrinState points to.
  TovrinState* fresh = createTovrinState();
  makeRecords();
  tovrinState = fresh;
  if (readProblemFile(name, true) != 0) {
    // With an earlier problem to return to, the fresh state is discarded. Without one it stays in
    // place, so tovrinState is not left null after a failed first read.
    if (previous != nullptr) {
      destroyTovrinStateStructure(fresh);
      tovrinState = previous;
    }
    return 0;
  }
  // Only now is the earlier problem released. guessFlag is cleared because the new problem has no
  // assemblage yet to go on from.
  destroyTovrinStateStructure(previous);
  guessFlag = 0;
  assignProblemStatics();
  return 1;
}

// Stores the six values and then lets assignProblemStatics settle T, P and the signs. That call
// must come last: a tStart of 0, for example, ends with T = 0 and not 273.15.
int menu_option2(double tStart, double tStop, double tInc, double pStart, double pStop, double pInc) {
  if (!iAmInitialized) return 0;
  TovrinState& s = *tovrinState;
  s.T = tStart + 273.15;
  s.tStart = tStart;
  s.tStop = tStop;
  s.tInc = tInc;
  s.P = pStart;
  s.pStart = pStart;
  s.pStop = pStop;
  s.pInc = pInc;
  assignProblemStatics();
  return 1;
}

int menu_option3(int guess) {
  if (!iAmInitialized) return 0;
  // Clears the list of earlier losses, so that what it holds afterwards belongs to this
  // calculation. The same is done before a path is followed.
  clearLostOutputs();
  ostrel_0ph(guess);
  return 1;
}

int menu_option4(int guess, int append, int steps) {
  if (!iAmInitialized) return 0;
  clearLostOutputs();
  // The result and the list of lost files are judged separately: a path can be computed in full
  // and still have lost output, and then no message of success is printed.
  const int result = ostrel_1ph(guess, append, steps, 0);
  const std::vector<std::string>& lost = lostOutputs();
  if (!result) std::printf("Not all calculations performed!\n");
  else if (lost.empty()) std::printf("Successful return from orventalis...\n");
  // A path whose output did not reach its files is no success for the user.
  if (!lost.empty()) std::printf("Output lost: %s not written in full.\n", joinedNames(lost).c_str());
  return result;
}

int menu_option5(int code, double offset) {
  if (!iAmInitialized) return 0;
  // The menu numbers run from -1, an absolute value, to 5. Anything else is set to no buffer, and
  // clearing the offset here as well keeps the second warning from following the first.
  if (code < -1 || code > 5) {
    std::printf("WARNING: Invalid choice for fO2 Path, setting to NONE.\n");
    code = 0;
    offset = 0.0;
  }
  // Without a buffer there is nothing for an offset to refer to, so path 0 is stored with offset
  // 0.
  if (code == 0 && offset != 0.0) {
    std::printf("WARNING: fO2 Path set to NONE, so setting fO2 Offset to 0.0.\n");
    offset = 0.0;
  }
  tovrinState->fo2Path = code;
  tovrinState->fo2Offset = offset;
  return 1;
}

int menu_option6() { return iAmInitialized; }

int menu_option7(int kind, double reference, double stop, double increment) {
  if (!iAmInitialized) return 0;
  TovrinState& s = *tovrinState;
  // At most one of the three flags ends up set, and a kind of 0 clears them all. Only the figures
  // of the chosen kind are written, so those of the others can be loaded again later.
  s.isenthalpic = kind == 1;
  s.isentropic = kind == 2;
  s.isochoric = kind == 3;
  if (kind == 1) s.refEnthalpy = reference, s.hStop = stop, s.hInc = increment;
  if (kind == 2) s.refEntropy = reference, s.sStop = stop, s.sInc = increment;
  if (kind == 3) s.refVolume = reference, s.vStop = stop, s.vInc = increment;
  return 1;
}

// Applies the limit, the switch and the residual rule, in that order. phaseNumber indexes
// solidsAllowed and row indexes solids and the coefficients; a negative row stands for all
// standard phases, and phaseNumber is then unused.
int menu_option8(int row, int phaseNumber, int limit, int fractionate, int rule, double amount) {
  if (!iAmInitialized) return 0;
  TovrinState& s = *tovrinState;
  const bool all = row < 0;
  bool fresh = false;
  std::vector<double>& coeff = coefficients(s.fracCoeffSolid, npc, &fresh);
  // The lambda holds a reference to the vector made just above and is used only within this call.
  // For all phases it passes over the fluid rows, whose coefficients lie in an array of their own.
  auto setEntries = [&coeff, all, row](double value) {
    for (int j = 0; j < npc; ++j)
      if (all ? standardPhase(j) : j == row) coeff[static_cast<std::size_t>(j)] = value;
  };
  // A new array holds zeros, and solidSettings shows a phase with coefficient 0 as not
  // fractionated. With no rule to fill it, the entries concerned are set to 1.
  if (fresh && rule == kRuleUnchanged) setEntries(1.0);
  if (all) {
    // Phases present stay; only what may join later changes.
    for (int j = 0; j < npc; ++j) {
      if (!standardPhase(j)) continue;
      int& allowed = s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))];
      // A phase that is not included gets a most of 0, so allowing all phases does not bring it
      // in.
      allowed = allowance(allowed, solids[j].included ? solids[j].na : 0, limit);
    }
    s.fracSolids = fractionate;
  } else {
    int& allowed = s.solidsAllowed[static_cast<std::size_t>(phaseNumber)];
    allowed = allowance(allowed, solids[row].na, limit);
    // Unlike the setting for all phases, suppressing a single one also takes it out of the present
    // assemblage.
    if (allowed == 0) removePhase(row);
    // One phase can switch fractionation on, never off for the others.
    if (!s.fracSolids) s.fracSolids = fractionate;
  }
  applyResidualRule(s, kSolidRules, rule, amount, fractionate, setEntries);
  return 1;
}

// Serves the fluid when row is 0 or more and the liquids otherwise. `number` is then the fluid's
// place in solidsAllowed, or the liquid's number with 0 for all.
int menu_option9(int row, int number, int limit, int extract, int rule, double amount) {
  if (!iAmInitialized) return 0;
  TovrinState& s = *tovrinState;
  if (row >= 0) {
    bool fresh = false;
    std::vector<double>& coeff = coefficients(s.fracCoeffFluid, 2, &fresh);
    // The fluid's two coefficients are kept equal; liquidSettings reads back only the first.
    auto setEntries = [&coeff](double value) { std::fill(coeff.begin(), coeff.end(), value); };
    if (fresh && rule == kRuleUnchanged) setEntries(1.0);
    int& allowed = s.solidsAllowed[static_cast<std::size_t>(number)];
    allowed = allowance(allowed, solids[row].na, limit);
    if (allowed == 0) removePhase(row);
    s.fracFluids = extract;
    applyResidualRule(s, kFluidRules, rule, amount, extract, setEntries);
    return 1;
  }
  const bool one = number >= 1;
  bool fresh = false;
  std::vector<double>& coeff = coefficients(s.fracCoeffLiquid, nlc, &fresh);
  // Liquids count from 1 and the array from 0. A number beyond nlc is brought down to the last
  // entry, so the write stays inside the array.
  const std::size_t entry = one ? static_cast<std::size_t>(std::min(number, nlc) - 1) : 0;
  auto setEntries = [&coeff, one, entry](double value) {
    if (one) coeff[entry] = value;
    else std::fill(coeff.begin(), coeff.end(), value);
  };
  if (fresh && rule == kRuleUnchanged) setEntries(1.0);
  s.liquidsAllowed = allowance(s.liquidsAllowed, nlc, limit);
  // The limit is shared, so a limit of 0 given for one liquid suppresses the liquid as a whole and
  // clears it from the assemblage.
  if (s.liquidsAllowed == 0) suppressLiquid(s);
  // One liquid can switch extraction on, never off for the others.
  if (one) {
    if (!s.fracLiquids) s.fracLiquids = extract;
  } else {
    s.fracLiquids = extract;
  }
  applyResidualRule(s, one ? kOneLiquidRules : kAllLiquidsRules, rule, amount, extract, setEntries);
  return 1;
}

int menu_option13(const std::string& name) {
  // When this comes before any problem, the reader still needs a state to write to and the
  // appliers need their records, so both are made here.
  if (!iAmInitialized) {
    if (tovrinState == nullptr) tovrinState = createTovrinState();
    makeRecords();
  }
  // A settings file on top of a problem keeps its composition; without a
  // problem before it, the file must give one.
  if (readProblemFile(name, true) != 0) return 0;
  // Puts T and P back to the start values in the file or, where it gave none, to those already
  // stored. guessFlag is not cleared, so the next calculation goes on from the present assemblage.
  assignProblemStatics();
  return 1;
}

}  // namespace orv
