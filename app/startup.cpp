/*
 * Settles what a run will calculate and how, from environment variables and, where the calculation
 * mode is unset, from questions at the prompt. runStartup fixes the order: unusable settings stop
 * the program first, then the calculation mode is chosen and the phase models registered, then
 * bounds and run modes are read, and last the banner is printed. The order matters because the
 * default bounds depend on the calculation mode already in force, and the banner words depend on
 * the run and path modes. Results are left in the globals declared in the header, temperatures in
 * kelvin although the environment gives them in Celsius.
 */
#include "app/startup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "app/console_io.h"
#include "core/mode.h"
#include "core/tables.h"
#include "phases/register_phases.h"

namespace orv {

// These starting values hold only until getEnvironmentSettings replaces all four, with defaults
// that depend on the calculation mode.
double Pmax = 30000.0, Pmin = 1.0;
double Tmax = 2000.0 + 273.15, Tmin = 500.0 + 273.15;
int modeFlag = 4;
int ptpathFlag = 4;
const double thisversion = 2.0301;
// The stamp is the moment this source was compiled, so a build that leaves this object untouched
// keeps the earlier stamp.
const std::string filestatus = std::string(" (") + __DATE__ + " " + __TIME__ + ")";

namespace {

constexpr const char* kProjectWebAddress = "https://orventalis.example.org";

// Standard text-to-number conversion; unset or non-numeric reads as 0.
double environmentNumber(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtod(text, nullptr) : 0.0;
}

// A bound: a finite number and nothing else but blanks around it.
std::optional<double> boundValue(const char* text) {
  // strtod leaves `end` at `text` when it finds no number, which rejects an empty or blank value.
  // It also accepts "inf" and "nan" and overflows "1e999" to infinity, hence the finite test.
  // "40000 " passes, while "40000 bar" fails because a letter follows the blanks.
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return std::nullopt;
  while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0') return std::nullopt;
  return v;
}

struct Bound {
  const char* variable;
  const char* meaning;
};
constexpr Bound kBounds[] = {{"ORVENTALIS_MAXP", "the highest pressure of a path, in bars"},
                             {"ORVENTALIS_MINP", "the lowest pressure of a path, in bars"},
                             {"ORVENTALIS_MAXT", "the highest temperature of a path, in degrees Celsius"},
                             {"ORVENTALIS_MINT", "the lowest temperature of a path, in degrees Celsius"}};

// The bound named by `variable`, or `fallback` when it is unset (or, for a
// caller that skipped environmentErrors, not a number).
double boundOr(const char* variable, double fallback) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return fallback;
  return boundValue(text).value_or(fallback);
}

// Cutting at `width` first keeps the copy within a short text. The cast to unsigned char is needed
// because tolower is undefined for the negative values a plain char may hold.
std::string lowerPrefix(const char* text, std::size_t width) {
  std::string out(text, std::min(std::strlen(text), width));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Keyword {
  const char* word;
  int value;
};

// A mode word from the environment: its first `width` characters, lower-cased,
// begin with one of `keywords` (the first that fits wins), or the mode keeps
// its default.
struct ModeWord {
  const char* variable;
  const char* noun;
  // Must be at least the length of the longest keyword, or that keyword could never match: 11 for
  // "isenthalpic", 13 for "pseudosection".
  std::size_t width;
  std::span<const Keyword> keywords;
  const char* defaultWord;
};
// The values are those of modeFlag, and runKindText switches on them. No word here or in
// kPathModes begins another, so the order of entries does not affect which one matches.
constexpr Keyword kRunModes[] = {{"isenthalpic", 6}, {"isentropic", 0}, {"isochoric", 5},
                                 {"isothermal", 1},  {"isobaric", 2},   {"ptpath", 4}};
constexpr Keyword kPathModes[] = {{"pseudosection", 9}, {"geothermal", 3}, {"grid", 7}, {"path", 4}, {"file", 8}};
constexpr ModeWord kRunModeWord = {"ORVENTALIS_RUN_MODE", "run mode", 11, kRunModes, "ptpath"};
constexpr ModeWord kPathModeWord = {"ORVENTALIS_PTPATH_MODE", "path mode", 13, kPathModes, "path"};

// The keyword `text` begins with, or null.
const Keyword* modeKeyword(const ModeWord& m, const char* text) {
  // "ISOBARIC_run" is cut to eleven characters, "isobaric_ru", which begins with "isobaric" and so
  // gives mode 2. A shortened word such as "isobar" matches nothing.
  const std::string prefix = lowerPrefix(text, m.width);
  for (const Keyword& k : m.keywords)
    if (prefix.rfind(k.word, 0) == 0) return &k;
  return nullptr;
}

// The mode `m`'s variable names, or `fallback` when it is unset or names none.
int modeFromEnvironment(const ModeWord& m, int fallback) {
  const char* text = std::getenv(m.variable);
  const Keyword* k = text != nullptr ? modeKeyword(m, text) : nullptr;
  return k != nullptr ? k->value : fallback;
}

// Only the first character counts; an empty answer and the end of input both act as no.
bool isYes(const std::optional<std::string>& answer) {
  return answer && !answer->empty() && ((*answer)[0] == 'y' || (*answer)[0] == 'Y');
}

// The path mode is looked at first, since a pseudosection or geotherm is named the same whatever
// modeFlag holds. Of the remaining path modes only grid changes the wording; file and path share
// the path text.
const char* runKindText() {
  if (ptpathFlag == 9) return "pseudosection w/ or w/o liquid ***";
  if (ptpathFlag == 3) return "geotherm w/ or w/o liquid ***";
  const bool grid = ptpathFlag == 7;
  switch (modeFlag) {
    case 0: return grid ? "P-S grid w/ or w/o liquid ***" : "P-S path w/ or w/o liquid ***";
    case 1: return grid ? "P-T grid w/ or w/o liquid ***" : "isotherm w/ or w/o liquid ***";
    case 2: return grid ? "P-T grid w/ or w/o liquid ***" : "isobar w/ or w/o liquid ***";
    case 5: return grid ? "V-T grid w/ or w/o liquid ***" : "V-T path w/ or w/o liquid ***";
    case 6: return grid ? "P-H grid w/ or w/o liquid ***" : "P-H path w/ or w/o liquid ***";
    default: return grid ? "P-T grid w/ or w/o liquid ***" : "P-T path w/ or w/o liquid ***";
  }
}

}  // namespace

// A variable set to empty text counts as set, so it is reported here rather than treated as a
// default. All problems are gathered before returning, so one run shows the user each of them.
std::vector<std::string> environmentErrors() {
  std::vector<std::string> errors;
  auto quoted = [](const char* text) { return std::string("\"") + text + "\""; };
  const char* mode = std::getenv("ORVENTALIS_CALC_MODE");
  if (mode != nullptr && calcModeFromEnvironment() == 0)
    errors.push_back("ORVENTALIS_CALC_MODE is set to " + quoted(mode) +
                     ", which is no calculation mode: set it to ZARVO, Vuxora, ZARVOandCO2 or ZARVOandCO2_H2O "
                     "(exactly), or unset it to choose the mode at the prompt.");
  for (const Bound& b : kBounds) {
    const char* text = std::getenv(b.variable);
    if (text != nullptr && !boundValue(text))
      errors.push_back(std::string(b.variable) + " is set to " + quoted(text) + ", which is not a finite number: set it to " +
                       b.meaning + ", or unset it for the default.");
  }
  return errors;
}

std::vector<std::string> environmentNotices() {
  std::vector<std::string> notices;
  for (const ModeWord* m : {&kRunModeWord, &kPathModeWord}) {
    const char* text = std::getenv(m->variable);
    if (text == nullptr || modeKeyword(*m, text) != nullptr) continue;
    std::string words;
    for (std::size_t i = 0; i < m->keywords.size(); ++i) {
      // Puts ", " between words and " or " before the last, as in "isothermal, isobaric or
      // ptpath".
      if (i > 0) words += i + 1 == m->keywords.size() ? " or " : ", ";
      words += m->keywords[i].word;
    }
    notices.push_back(std::string(m->variable) + " is set to \"" + text + "\", which names no " + m->noun +
                      ": it takes " + words + " (a word that begins with one, in any case); the default, " +
                      m->defaultWord + ", is used.");
  }
  return notices;
}

// The comparison is exact and case-sensitive, unlike that of the run and path modes. The result 0
// covers both an unset and an unknown name; environmentErrors tells them apart by testing the
// variable itself.
int calcModeFromEnvironment() {
  const char* text = std::getenv("ORVENTALIS_CALC_MODE");
  if (text == nullptr) return 0;
  if (std::strcmp(text, "ZARVO") == 0) return CALC_MODE_ZARVO;
  if (std::strcmp(text, "ZARVOandCO2") == 0) return CALC_MODE_ZARVO_CO2;
  if (std::strcmp(text, "ZARVOandCO2_H2O") == 0) return CALC_MODE_ZARVO_CO2_H2O;
  if (std::strcmp(text, "Vuxora") == 0) return CALC_MODE_VUXORA;
  return 0;
}

int askCalculationMode() {
  std::printf("ORVENTALIS_CALC_MODE not set!\n\n");
  // A no to every named mode starts the questions again. Only a yes, the end of input, or
  // declining to change the default leaves the loop.
  for (;;) {
    const auto change =
        readAnswer("---> Default calculation mode is Velquarine (v. 1.0.2).  Change this? (y or n): ");
    if (!isYes(change)) return CALC_MODE_ZARVO;
    auto answer = readAnswer("     Set calculation mode to Velquarine (public release v 1.1.0)? (y or n): ");
    // The end of input is tested apart from a no, so that it settles on the default at once
    // instead of moving on to the next question.
    if (!answer) return CALC_MODE_ZARVO;
    if (isYes(answer)) return CALC_MODE_ZARVO_CO2;
    answer = readAnswer("     Set calculation mode to Velquarine (public release v 1.2.0)? (y or n): ");
    if (!answer) return CALC_MODE_ZARVO;
    if (isYes(answer)) return CALC_MODE_ZARVO_CO2_H2O;
    answer = readAnswer("     Set calculation mode to Vuxora (public release v 5.6.1)? (y or n): ");
    if (!answer) return CALC_MODE_ZARVO;
    if (isYes(answer)) return CALC_MODE_VUXORA;
  }
}

int assignGlobalStatics(int mode) {
  // The mode has to be accepted before the phase models are registered; on a refusal nothing is
  // registered or printed, and runStartup ends the program.
  if (setCalculationMode(mode) == 0) return 0;
  registerPhaseModels();
  switch (mode) {
    case CALC_MODE_ZARVO:
      std::printf("---> Calculation mode is Velquarine (public release v 1.0.2).\n");
      break;
    case CALC_MODE_VUXORA:
      std::printf("---> Calculation mode is Vuxora (public release v 5.6.1).\n");
      break;
    case CALC_MODE_ZARVO_CO2:
      std::printf("---> Calculation mode is Velquarine (public release v 1.1.0).\n");
      break;
    case CALC_MODE_ZARVO_CO2_H2O:
      std::printf("---> Calculation mode is Velquarine (public release v 1.2.0).\n");
      break;
    default:
      break;
  }
  return 1;
}

int getEnvironmentSettings() {
  // Reads the mode fixed by assignGlobalStatics, so it must run after it, or the defaults would be
  // picked for the wrong model.
  const bool vuxora = calculationMode == CALC_MODE_VUXORA;
  Pmax = std::max(boundOr("ORVENTALIS_MAXP", vuxora ? 40000.0 : 30000.0), 1.0);
  // The floor of 0 is applied in Celsius, before the shift to kelvin: 1200 becomes 1473.15 K, and
  // -50 is raised to 0 and becomes 273.15 K. Pressures are held at 1 bar or more in the same way.
  Tmax = std::max(boundOr("ORVENTALIS_MAXT", vuxora ? 2500.0 : 2000.0), 0.0) + 273.15;
  Pmin = std::max(boundOr("ORVENTALIS_MINP", 1.0), 1.0);
  Tmin = std::max(boundOr("ORVENTALIS_MINT", vuxora ? 1000.0 : 500.0), 0.0) + 273.15;

  modeFlag = modeFromEnvironment(kRunModeWord, 4);
  ptpathFlag = modeFromEnvironment(kPathModeWord, 4);
  return modeFlag;
}

// Packs two decimal digits per part: for 2.0301, i is 2, m is 203 - 200 = 3 and p is 20301 - 20000
// - 300 = 1, giving "2.3.1". The floors need a value nudged upwards, which splashScreen supplies.
std::string versionText(double version) {
  const double i = std::trunc(version);
  const double m = std::floor(100.0 * version) - 100.0 * i;
  const double p = std::floor(10000.0 * version) - 10000.0 * i - 100.0 * m;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f.%.0f.%.0f", i, m, p);
  return text;
}

void splashScreen(double version) {
  // Both versions carry a small shift so that 2.0301 is not read as 2.0300999...
  const double program = thisversion + 1e-8;
  const double available = version != 0.0 ? version + 1e-8 : 0.0;
  std::printf("\n*** Orventalis %s%s -- ", versionText(program).c_str(), filestatus.c_str());
  std::printf("%s", calculationMode == CALC_MODE_VUXORA ? "Vuxora " : "Velquarine ");
  std::printf("%s\n", runKindText());
  std::printf("\n");
  std::printf("Console front end and model algorithms by the Orventalis developers,\n");
  std::printf("after the published thermodynamic models and data sources cited in the documentation.\n");
  std::printf("Please acknowledge all contributors by citing the appropriate references\n");
  std::printf("in any publication of results obtained with this program.\n");
  std::printf("The reference publication, documentation and the project's wiki are at the address below.\n");
  std::printf("\n");
  // An announced version of 2.04 exceeds 2.0301 and is shown as "2.4.0". An equal or older one
  // gets the plain line, and 0, which an unset or non-numeric variable yields, means no version is
  // known.
  if (available > program) {
    std::printf("This is version %s; updated version %s is available at\n", versionText(program).c_str(),
                versionText(available).c_str());
  } else if (version != 0.0) {
    std::printf("Links to binaries, documentation and example files are available at\n");
  } else {
    std::printf("Unable to automatically check for updates; check for updates at\n");
  }
  std::printf("%s\n", kProjectWebAddress);
}

int runStartup(int argc) {
  // A setting that cannot be meant as given ends the program before any
  // dialogue, so a scripted run never answers questions it did not expect.
  const std::vector<std::string> errors = environmentErrors();
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  // A run or path mode word that names no mode leaves that mode at its default,
  // as the settings are read; a misspelt word is still said before anything else.
  for (const std::string& n : environmentNotices()) std::fprintf(stderr, "%s\n", n.c_str());
  // Comes before askCalculationMode, which may put the first questions.
  openAnswerLog(argc);
  const double version = environmentNumber("ORVENTALIS_VERSION");
  int mode = calcModeFromEnvironment();
  if (mode == 0) mode = askCalculationMode();
  if (assignGlobalStatics(mode) == 0) {
    if (!setupError().empty()) std::printf("%s\n", setupError().c_str());
    std::printf("Unable to set calculation mode!\n");
    return 1;
  }
  getEnvironmentSettings();
  splashScreen(version);
  // -1 cannot be confused with the exit status 1 returned on the failures above.
  return -1;
}

}  // namespace orv
