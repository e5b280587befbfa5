// The problem file: the file reader with the composition, the assimilant's
// amounts and its properties; each line is applied by the line reader.
#include "app/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "io/input_lines.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv {

namespace {

// The work area shared with the line reader. It carries the oxide grams given for single phase
// instances, the reason for a refused line, and the flags that readProblemFile sets around a read.
InputLineWork& work = inputLineWork;

// ---- File reading --------------------------------------------------------

enum class LineRead { Line, TooLong, BareCarriageReturn, End };

// One line with its newline (when it has one); a line longer than the format
// allows is consumed whole and refused, never split. A carriage return that
// does not end its line means the file's lines end with carriage returns alone.
LineRead readFileLine(std::FILE* input, std::string& line) {
  line.clear();
  bool tooLong = false;
  bool newline = false;
  bool pendingReturn = false;
  bool bareReturn = false;
  int c = 0;
  while ((c = std::getc(input)) != EOF) {
    if (c == '\n') {
      newline = true;
      break;
    }
    // A carriage return is judged only when the next character arrives: a newline leaves the loop
    // first, so reaching this point with one pending means that it did not end its line.
    if (pendingReturn) bareReturn = true;
    pendingReturn = c == '\r';
    // Room for the longest line and a carriage return; the rest is only counted.
    if (line.size() <= kMaxInputLineLength + 1) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  // A last line without a newline still counts as a line; the end is reported only when nothing at
  // all was read.
  if (!newline && line.empty() && !tooLong) return LineRead::End;
  // Tested before the length, because a file with carriage returns alone looks like one huge line
  // and would otherwise be refused as too long, hiding the real cause.
  if (bareReturn) return LineRead::BareCarriageReturn;
  std::size_t content = line.size();
  // The carriage return of a CR LF ending does not count towards the limit, but it stays in the
  // returned line.
  if (content > 0 && line.back() == '\r') --content;
  if (tooLong || content > kMaxInputLineLength) return LineRead::TooLong;
  if (newline) line.push_back('\n');
  return LineRead::Line;
}

// A copy of the state that owns its coefficient arrays, so a read that fails
// leaves the originals untouched.
TovrinState detachedCopy(const TovrinState& s) {
  TovrinState copy = s;
  // Copying the state copies only the shared pointers, so each array that exists is cloned;
  // without this, lines read into the copy would write through to the original's coefficients.
  for (SharedCoefficients* a : {&copy.fracCoeffSolid, &copy.fracCoeffLiquid, &copy.fracCoeffFluid})
    if (*a) *a = std::make_shared<std::vector<double>>(**a);
  return copy;
}

// Puts a successful read in place; coefficient arrays the original already had
// keep their identity (copies of the state share them).
void commitRead(TovrinState& original, TovrinState&& read) {
  SharedCoefficients TovrinState::*arrays[] = {&TovrinState::fracCoeffSolid, &TovrinState::fracCoeffLiquid,
                                               &TovrinState::fracCoeffFluid};
  for (SharedCoefficients TovrinState::*a : arrays) {
    if (original.*a && read.*a) {
      *(original.*a) = *(read.*a);
      read.*a = original.*a;
    }
  }
  original = std::move(read);
}

// Puts settings that a problem file may override back at their defaults. It has to run before the
// first line is applied, or it would wipe out what the file says.
void restateDefaults(TovrinState& s) {
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    // An included phase may have as many instances as it has end members; one that is not included
    // gets none.
    s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] = solids[j].included ? solids[j].na : 0;
  }
  s.liquidsAllowed = 1;
  s.maxF = 1.0;
  s.fracCoeff = 1.0;
  s.nLiquids = 1;
  // Cuts the lists to one liquid. A first liquid that already exists keeps its values, since
  // resize fills only new entries.
  s.liquidComp.resize(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  s.liquidStep.resize(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  s.fo2Path = FO2_NONE;
}

// Drops the grams of oxides that the current model does not calibrate, telling the user of each
// one. Oxides with zero grams are passed over silently, so a file may list them.
void zeroUncalibratedOxides(std::vector<double>& grams) {
  for (int i = 0; i < nc; ++i) {
    if (grams[static_cast<std::size_t>(i)] == 0.0) continue;
    const char* model = modelNotCalibratingOxide(i);
    if (model == nullptr) continue;
    const char* label = bulkSystem[i].label;
    std::printf("Oxide is not calibrated for %s, zeroing composition: %s\n", model, label);
    std::fprintf(stderr, "Ignored line... Initial Composition: %s %f\n", label, grams[static_cast<std::size_t>(i)]);
    grams[static_cast<std::size_t>(i)] = 0.0;
  }
}

// Turns oxide grams into the state's liquid mass, bulk moles, liquid component moles and oxygen
// content.
void applyComposition(TovrinState& s, const std::vector<double>& grams) {
  double total = 0.0;
  for (int i = 0; i < nc; ++i) total += grams[static_cast<std::size_t>(i)];
  // Without any grams the state is left as it is, so a composition it already held stays.
  if (total == 0.0) return;
  s.liquidMass = total;
  std::vector<double>& first = s.liquidComp[0];
  first.assign(static_cast<std::size_t>(nlc), 0.0);
  for (int i = 0; i < nc; ++i) {
    const double moles = grams[static_cast<std::size_t>(i)] / bulkSystem[i].mw;
    s.bulkComp[static_cast<std::size_t>(i)] = moles;
    // Each oxide is spread over the liquid components by its stoichiometry row. The coefficients
    // may have either sign, so a component is complete only after the last oxide.
    for (int j = 0; j < nlc; ++j) first[static_cast<std::size_t>(j)] += moles * bulkSystem[i].liqStoich[static_cast<std::size_t>(j)];
  }
  s.oxygenMoles = 0.0;
  for (int j = 0; j < nlc; ++j) s.oxygenMoles += first[static_cast<std::size_t>(j)] * oxygen.o2PerLiquid[static_cast<std::size_t>(j)];
}

// Value c of an assimilant list, or 0 when the slot or the entry was never given. End members that
// the file leaves out therefore count as 0 percent.
double listValue(const TovrinState& s, int slot, int c) {
  if (static_cast<std::size_t>(slot) >= s.nAssimilantComp.size()) return 0.0;
  if (c >= s.nAssimilantComp[static_cast<std::size_t>(slot)]) return 0.0;
  return s.assimilantComp[static_cast<std::size_t>(slot)][static_cast<std::size_t>(c)];
}

// Stores one entry and records the list's length. Entries below count that were set earlier
// survive the resize; c must be below count, or 0 when count is 0.
void setLiqCompEntry(TovrinState& s, int slot, int count, int c, double value) {
  std::vector<double>& list = s.assimilantLiqComp[static_cast<std::size_t>(slot)];
  list.resize(static_cast<std::size_t>(std::max(1, count)), 0.0);
  list[static_cast<std::size_t>(c)] = value;
  s.nAssimilantLiqComp[static_cast<std::size_t>(slot)] = count;
}

// Instances are numbered from 1 here, while the lists count from 0; callers pass c + 1. The
// pointer is into the shared vector and lasts only while that vector is unchanged.
const InstanceOxides* oxidesOfInstance(int row, int instance) {
  for (const InstanceOxides& entry : work.instanceOxides)
    if (entry.row == row && entry.instance == instance) return &entry;
  return nullptr;
}

// End-member mole percents of a solution-phase instance given by oxide grams,
// through the phase's own conversion from element moles.
bool endMemberPercentsFromOxides(int row, const std::vector<double>& grams, double t, double p,
                                 std::vector<double>& percents) {
  const SolidTableEntry& phase = solids[row];
  const int na = phase.na;
  percents.assign(static_cast<std::size_t>(na), 0.0);
  if (phase.ops.con == nullptr) return false;
  std::vector<double> e(kElementCount, 0.0);
  for (int i = 0; i < nc; ++i) {
    const double moles = grams[static_cast<std::size_t>(i)] / bulkSystem[i].mw;
    // The conversion takes elements, so the oxide moles are first summed into one amount per
    // element.
    for (int z = 0; z < kElementCount; ++z) e[static_cast<std::size_t>(z)] += moles * bulkSystem[i].elmStoich[static_cast<std::size_t>(z)];
  }
  std::vector<double> m(static_cast<std::size_t>(na), 0.0);
  const bool pyroxene = std::strcmp(phase.label, "clinopyroxene") == 0 || std::strcmp(phase.label, "orthopyroxene") == 0;
  phase.ops.con(1, pyroxene ? 1 : 2, t, p, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  double total = 0.0;
  for (double v : m) total += v;
  // Written as a negation so that a NaN total fails too. percents then still holds the zeros
  // assigned at the start, which the caller turns into an amount of 0.
  if (!(total > 0.0)) return false;
  // Moles of 1 and 3 become 25 and 75 percent.
  for (int k = 0; k < na; ++k) percents[static_cast<std::size_t>(k)] = 100.0 * m[static_cast<std::size_t>(k)] / total;
  return true;
}

// Turns the assimilant's weight percents into moles in assimilantLiqComp. Solids use the slot of
// their table row, with end members in the rows right after their phase; liquid components use the
// slots from npc on.
void convertAssimilant(TovrinState& s, double t, double p) {
  const double mass = s.assimilantMass;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int n = static_cast<std::size_t>(row) < s.nAssimilantComp.size() ? s.nAssimilantComp[static_cast<std::size_t>(row)] : 0;
    if (n < 1) continue;
    const int na = solids[row].na;
    for (int c = 0; c < n; ++c) {
      const double w = listValue(s, row, c);
      if (na <= 1) {
        // With w = 20, a mass of 50 and a molar mass of 100 this is 20 * 50 / 10000 = 0.1 moles.
        setLiqCompEntry(s, row, n, c, w * mass / (100.0 * solids[row].mw));
        continue;
      }
      std::vector<double> x(static_cast<std::size_t>(na), 0.0);
      // Oxide grams given for this very instance take precedence over end-member percents in the
      // lists.
      const InstanceOxides* given = oxidesOfInstance(row, c + 1);
      if (given != nullptr) {
        if (!endMemberPercentsFromOxides(row, given->grams, t, p, x))
          std::printf("Assimilant %s %d: its oxides cannot be turned into end members; amount taken as 0.\n",
                      solids[row].label, c + 1);
      } else {
        for (int k = 0; k < na; ++k) x[static_cast<std::size_t>(k)] = listValue(s, row + 1 + k, c);
      }
      double meanMw = 0.0;
      // The mole percents weight the end members' molar masses: 25 percent of 100 and 75 percent
      // of 200 give a mean of 175. If the percents are all 0 the mean is 0, and the next line
      // yields no moles instead of dividing by it.
      for (int k = 0; k < na; ++k) meanMw += x[static_cast<std::size_t>(k)] * solids[row + 1 + k].mw / 100.0;
      const double moles = meanMw != 0.0 ? w * mass / (100.0 * meanMw) : 0.0;
      setLiqCompEntry(s, row, n, c, moles);
      for (int k = 0; k < na; ++k) setLiqCompEntry(s, row + 1 + k, n, c, moles * x[static_cast<std::size_t>(k)] / 100.0);
    }
  }
  int liquids = 0;
  // The longest oxide list sets the number of liquids; oxides with shorter lists count as 0 in the
  // rest. The counts are read without a size check, so the lists must already cover npc + nc
  // slots.
  for (int i = 0; i < nc; ++i) liquids = std::max(liquids, s.nAssimilantComp[static_cast<std::size_t>(npc + i)]);
  for (int c = 0; c < liquids; ++c) {
    std::vector<double> comp(static_cast<std::size_t>(nlc), 0.0);
    for (int i = 0; i < nc; ++i) {
      // Two percents are undone here, the oxide's share of the liquid and the liquid's share of
      // the assimilant, hence 10000. An oxide at 50 percent of a liquid that is 40 percent of 100
      // g, with molar mass 60, gives 20 / 60 = 0.33 moles.
      const double moles = listValue(s, npc + i, c) * s.assimilantLiquidMass * mass / (10000.0 * bulkSystem[i].mw);
      for (int j = 0; j < nlc; ++j) comp[static_cast<std::size_t>(j)] += moles * bulkSystem[i].liqStoich[static_cast<std::size_t>(j)];
    }
    for (int j = 0; j < nlc; ++j) setLiqCompEntry(s, npc + j, liquids, c, comp[static_cast<std::size_t>(j)]);
  }
}

// Adds n moles of a molar enthalpy, entropy and volume; other fields of the sum are not touched.
void addStandardState(ThermoData& sum, double n, const ThermoData& td) {
  sum.h += n * td.h;
  sum.s += n * td.s;
  sum.v += n * td.v;
}

// Sums enthalpy, entropy and volume over the solids and liquids at t and p: standard states
// weighted by moles, plus mixing terms for solutions. It reads the moles that convertAssimilant
// stored.
void assimilantProperties(TovrinState& s, double t, double p) {
  ThermoData total;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int n = static_cast<std::size_t>(row) < s.nAssimilantLiqComp.size() ? s.nAssimilantLiqComp[static_cast<std::size_t>(row)] : 0;
    const SolidTableEntry& phase = solids[row];
    for (int c = 0; c < n; ++c) {
      const double moles = s.assimilantLiqComp[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
      ThermoData td;
      if (phase.na <= 1) {
        gibbs(phase.label, &phase.reference, nullptr, nullptr, &td, t, p);
        addStandardState(total, moles, td);
        continue;
      }
      std::vector<double> m(static_cast<std::size_t>(phase.na), 0.0);
      for (int k = 0; k < phase.na; ++k) {
        const std::vector<double>& list = s.assimilantLiqComp[static_cast<std::size_t>(row + 1 + k)];
        // End-member lists can be shorter than the phase's own list; the missing entries count as
        // 0.
        m[static_cast<std::size_t>(k)] = static_cast<std::size_t>(c) < list.size() ? list[static_cast<std::size_t>(c)] : 0.0;
        const SolidTableEntry& em = solids[row + 1 + k];
        gibbs(em.label, &em.reference, nullptr, nullptr, &td, t, p);
        addStandardState(total, m[static_cast<std::size_t>(k)], td);
      }
      const SolidPhaseOps& ops = phase.ops;
      if (ops.con == nullptr || ops.hmix == nullptr || ops.smix == nullptr || ops.vmix == nullptr) {
        std::printf("Assimilant %s: no model for its mixing properties; only its end members are counted.\n",
                    phase.label);
        continue;
      }
      std::vector<double> r(static_cast<std::size_t>(std::max(1, phase.nr)), 0.0);
      // The mixing functions take the independent variables r, not moles, so m is converted first.
      // Their results are molar and are scaled by the moles of the whole phase.
      ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      double h = 0.0, entropy = 0.0, v = 0.0;
      ops.hmix(1, t, p, r.data(), &h);
      ops.smix(1, t, p, r.data(), &entropy, nullptr, nullptr);
      ops.vmix(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      total.h += moles * h;
      total.s += moles * entropy;
      total.v += moles * v;
    }
  }
  // The first component's count serves for all of them, since convertAssimilant gives every liquid
  // component slot the same length.
  const int liquids = static_cast<std::size_t>(npc) < s.nAssimilantLiqComp.size() ? s.nAssimilantLiqComp[static_cast<std::size_t>(npc)] : 0;
  for (int c = 0; c < liquids; ++c) {
    std::vector<double> m(static_cast<std::size_t>(nlc), 0.0);
    double n = 0.0;
    for (int j = 0; j < nlc; ++j) {
      const std::vector<double>& list = s.assimilantLiqComp[static_cast<std::size_t>(npc + j)];
      m[static_cast<std::size_t>(j)] = static_cast<std::size_t>(c) < list.size() ? list[static_cast<std::size_t>(c)] : 0.0;
      n += m[static_cast<std::size_t>(j)];
      if (m[static_cast<std::size_t>(j)] == 0.0) continue;
      ThermoData td;
      gibbs(liquid[j].label, &liquid[j].reference, &liquid[j].liquidEos, &liquid[j].fusionCache, &td, t, p);
      addStandardState(total, m[static_cast<std::size_t>(j)], td);
    }
    // An empty liquid has no composition to convert, so it is left out before conLiq is called.
    if (n == 0.0) continue;
    std::vector<double> r(static_cast<std::size_t>(nlc - 1), 0.0);
    double h = 0.0, entropy = 0.0, v = 0.0;
    conLiq(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    hmixLiq(1, t, p, r.data(), &h, nullptr);
    smixLiq(1, t, p, r.data(), &entropy, nullptr, nullptr, nullptr);
    vmixLiq(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
    total.h += n * h;
    total.s += n * entropy;
    total.v += n * v;
  }
  // Starting from a fresh record clears the fields that are not summed here, so nothing from an
  // earlier assimilant remains in them.
  s.assimilantProps = ThermoData{};
  s.assimilantProps.h = total.h;
  s.assimilantProps.s = total.s;
  s.assimilantProps.v = total.v;
}

// Sizes the lists for npc solid rows followed by nc liquid slots before anything indexes them. The
// temperature is given in Celsius and converted to kelvin once here.
void processAssimilant(TovrinState& s) {
  const std::size_t slots = static_cast<std::size_t>(npc + nc);
  if (s.assimilantLiqComp.size() < slots) s.assimilantLiqComp.resize(slots);
  if (s.nAssimilantLiqComp.size() < slots) s.nAssimilantLiqComp.resize(slots, 0);
  ensureAssimilantLists(s);
  const double t = s.assimilantT2 + 273.15;
  // Before the run mode is applied a file without a pressure line has P = 0; the
  // calculation will run at 1 bar then.
  const double p = s.P > 0.0 ? s.P : 1.0;
  if (s.assimilantUnits == 1) {
    convertAssimilant(s, t, p);
  } else {
    std::printf("Code not yet implemented to convert a vol %% assimilant !");
  }
  assimilantProperties(s, t, p);
}

// Prints why line `number` of `path` was refused, after the record itself.
void printRejection(int number, const std::string& path, const std::string& why) {
  std::printf("Line %d of %s: %s.\n", number, path.c_str(), why.c_str());
}

// Reads every line of `input` into the current state; 0, or 2 at the first
// line that is rejected or too long.
int readLines(std::FILE* input, const std::string& path, std::vector<double>& oxideWt) {
  // These two carry the line reader's position from one line to the next, so they live outside the
  // loop and start afresh with each file.
  int npOld = -1;
  int nsOld = 0;
  std::string line;
  for (int number = 1;; ++number) {
    const LineRead r = readFileLine(input, line);
    if (r == LineRead::End) return 0;
    if (r == LineRead::BareCarriageReturn) {
      // Shows at most 40 characters of the text before the first carriage return, which is the
      // file's real first line.
      std::printf("Error during input file read, offending record: %.*s...\n", 40,
                  lowerCase(line.substr(0, line.find('\r'))).c_str());
      printRejection(number, path,
                     "its lines end with a carriage return alone; the problem format needs newline line ends");
      return 2;
    }
    if (r == LineRead::TooLong) {
      std::printf("Error during input file read, line longer than %zu characters, offending record: %.*s...\n",
                  kMaxInputLineLength, 40, lowerCase(line).c_str());
      return 2;
    }
    // A tab reads as a blank, as it looks.
    std::replace(line.begin(), line.end(), '\t', ' ');
    // Composition lines only collect grams in oxideWt; they are applied after the whole file has
    // been read.
    if (getInputDataFromLine(line, &npOld, &nsOld, &oxideWt) == 2) {
      printRejection(number, path, work.rejection);
      return 2;
    }
  }
}

// The problem file at `path` opened for reading; null (reported) when it cannot
// be opened or is no regular file: a pipe or a device may never end.
std::FILE* openProblemFile(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before the check of the file
  // type. The check uses the open descriptor, so it concerns the very file that will be read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::FILE* input = nullptr;
  if (regular) {
    // The flag was needed only for the open; reading goes on in the ordinary blocking way.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    input = fdopen(fd, "r");
  }
  if (input != nullptr) {
    // A byte-order mark that an editor may put before the first line.
    constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    char head[3] = {};
    // Without a mark, or with fewer than three bytes, reading restarts at the beginning; rewind
    // also clears the end-of-file state that the short read set.
    if (std::fread(head, 1, 3, input) != 3 || std::memcmp(head, kByteOrderMark, 3) != 0) std::rewind(input);
    return input;
  }
  // Reached only when no stream took over the descriptor, so it must be closed here; after a
  // successful fdopen, fclose does that.
  if (fd >= 0) close(fd);
  std::printf("Error in TOVRIN file input procedure. Cannot open file: %s\n", path.c_str());
  if (fd >= 0 && !regular) std::printf("%s is not a regular file.\n", path.c_str());
  return nullptr;
}

// Looks at the bulk moles, so it is meaningful only after applyComposition has run.
bool hasComposition(const TovrinState& s) {
  double total = 0.0;
  for (double moles : s.bulkComp) total += moles;
  return total > 0.0;
}

}  // namespace

int getInputDataFromFile(const std::string& path) { return readProblemFile(path, false); }

// Returns 0 on success, 1 when the file cannot be opened or read, and 2 when its content is
// refused. A current state must exist, since it is the starting point of the read.
int readProblemFile(const std::string& path, bool needComposition) {
  std::FILE* input = openProblemFile(path);
  if (input == nullptr) return 1;
  // The file is read into a copy; the problem in place changes only when the
  // whole file has been read.
  TovrinState* original = tovrinState;
  TovrinState candidate = detachedCopy(*original);
  const TovrinInputData savedInput = tovrinInputData;
  // The line reader works on the global state, so the global points at the local copy during the
  // read. Every return from here on must first point it back, because the copy ends with this
  // function.
  tovrinState = &candidate;
  auto refuse = [&](int result) {
    tovrinState = original;
    tovrinInputData = savedInput;
    return result;
  };

  tovrinInputData.inputFile = path;
  tovrinInputData.title.clear();
  std::vector<double> oxideWt(static_cast<std::size_t>(nc), 0.0);
  work.instanceOxides.clear();
  work.readingFile = true;
  work.offsetGivenInFile = false;
  restateDefaults(candidate);

  // Success is judged in two steps: a read error ends the lines just as the end of the file does,
  // so the stream's error flag must be checked before fclose.
  int result = readLines(input, path, oxideWt);
  // A file that fails while being read is no problem file.
  if (result == 0 && std::ferror(input)) result = 1;
  std::fclose(input);
  work.readingFile = false;
  if (result != 0) {
    if (result == 1) std::printf("Error in TOVRIN file input procedure. Cannot open file: %s\n", path.c_str());
    return refuse(result);
  }

  // Oxides are zeroed before the composition is applied, so that their grams do not enter the
  // liquid mass or the moles.
  zeroUncalibratedOxides(oxideWt);
  applyComposition(candidate, oxideWt);
  if (needComposition && !hasComposition(candidate)) {
    std::printf("Error during input file read: %s gives no composition (no \"Initial Composition:\" line with "
                "grams of an oxide the calculation mode calibrates).\n",
                path.c_str());
    return refuse(2);
  }
  if (candidate.assimilantOn) processAssimilant(candidate);

  // The result is moved into the original object, whose address stays the same, so pointers to the
  // state held elsewhere remain valid.
  commitRead(*original, std::move(candidate));
  tovrinState = original;
  std::fflush(stderr);
  std::fflush(stdout);
  std::printf("Input file read. Waiting for command or user input.\n");
  return 0;
}

const char* interface_ver() { return "interface 2.3.1"; }

}  // namespace orv
