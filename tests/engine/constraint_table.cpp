/*
 * Reads experimental constraints and bulk compositions from two tab-separated tables, computes a
 * model value for a line with the engine, and compares it with the observed value and its
 * tolerance. Reading resolves names and checks targets, so the evaluation can look them up again
 * without testing. The lines of one evaluation share an engine state and the cooling sequences
 * already computed. The last functions get and set calibration values by name in the global solid
 * and liquid tables, or read them from the calibration entries. A changed value has to be set
 * before an evaluation starts, because cooling sequences are kept until it ends.
 */
#include "constraint_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/calibration.h"
#include "engine_fixture.h"
#include "experiment_runs.h"

namespace orv::test {

namespace {

// For indexing vectors with the engine's int rows. The argument must not be negative: -1 would
// become a huge index.
constexpr std::size_t U(int i) { return static_cast<std::size_t>(i); }
// The constraint table gives temperatures in Celsius and the engine works in kelvin, so this is
// added on the way in and subtracted on the way out.
constexpr double kCelsius = 273.15;
// Cooling sequences: steps of 10 K, at most 700 K below the liquidus.
constexpr double kCoolingStep = 10.0, kCoolingSpan = 700.0;

// Empty text gives an empty vector, not one empty item.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep)) out.push_back(item);
  // getline yields nothing after a final separator: "a,b," would give two items. The empty third
  // is added here, so that a row whose last column is empty still has its full number of fields.
  if (!text.empty() && text.back() == sep) out.emplace_back();
  return out;
}

// Carriage returns are stripped too, so files with Windows line ends read the same.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The whole trimmed text must be one finite number: "12 C", "nan" and the overflowing "1e999" are
// refused. *value may be overwritten even when the result is false.
bool parseNumber(const std::string& text, double* value) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(t.c_str(), &end);
  return end != t.c_str() && *end == '\0' && std::isfinite(*value);
}

// Lines of a tab-separated file without its comments and blank lines, each
// with its number for messages.
std::vector<std::pair<int, std::vector<std::string>>> readRows(const std::string& path, std::string* error) {
  std::ifstream in(path);
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  // *error is touched only on failure. The caller then gets no rows, so it has to test the error
  // after its loop.
  if (!in) {
    *error = "cannot open " + path;
    return rows;
  }
  std::string line;
  // Skipped lines are counted as well, so n is the line number an editor shows.
  for (int n = 1; std::getline(in, line); ++n) {
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    rows.emplace_back(n, split(line, '\t'));
  }
  return rows;
}

int fo2PathOf(const std::string& name) {
  static const std::map<std::string, int> paths = {
      {"none", FO2_NONE}, {"QFM", FO2_QFM}, {"IW", FO2_IW}, {"NNO", FO2_NNO}, {"HM", FO2_HM}};
  const auto it = paths.find(name);
  // -100 marks an unknown name and must stay different from the FO2 constants; checkLine turns it
  // into an error.
  return it == paths.end() ? -100 : it->second;
}

// The phase row of a label, or -1.
int phaseRow(const std::string& label) { return rowOf(label.c_str(), ROW_PHASE); }

// Phase rows of "a|b|c" (any of the phases: the silica polymorphs), empty
// when one is unknown.
std::vector<int> phaseRows(const std::string& alternatives) {
  std::vector<int> rows;
  for (const std::string& a : split(alternatives, '|')) {
    // One unknown name fails the whole list, so a misspelt alternative is reported instead of
    // dropped.
    if (phaseRow(a) < 0) return {};
    rows.push_back(phaseRow(a));
  }
  return rows;
}

}  // namespace

// Takes "phase" or "phase/end member". The end members follow their phase row directly: with the
// phase in row 10 and na = 3 they are rows 11 to 13.
int crystalRowOf(const std::string& name) {
  const auto slash = name.find('/');
  if (slash == std::string::npos) return phaseRow(name);
  const int ph = phaseRow(name.substr(0, slash));
  if (ph < 0) return -1;
  for (int e = 0; e < solids[ph].na; ++e)
    if (name.compare(slash + 1, std::string::npos, solids[ph + 1 + e].label) == 0) return ph + 1 + e;
  return -1;
}

namespace {

// Index of an end member within its phase, or -1.
int endMemberIndex(int ph, const char* label) {
  for (int e = 0; e < solids[ph].na; ++e)
    if (std::strcmp(solids[ph + 1 + e].label, label) == 0) return e;
  return -1;
}

// Returns an empty string on success, otherwise the message. The text is a comma-separated list of
// a name and an amount, such as "SiO2 50, MgO 10".
std::string parseBulk(const std::string& basis, const std::string& text, std::vector<double>* oxides) {
  std::vector<std::pair<std::string, double>> amounts;
  for (const std::string& part : split(text, ',')) {
    std::istringstream in(part);
    std::string name;
    double amount = 0.0;
    if (!(in >> name >> amount)) return "cannot read \"" + trim(part) + "\"";
    amounts.emplace_back(name, amount);
  }
  if (basis == "oxide-wt" || basis == "oxide-mol")
    *oxides = oxideMoles(amounts, basis == "oxide-mol");
  else if (basis == "formula-wt")
    *oxides = oxideMolesOfFormulas(amounts);
  else
    return "unknown basis " + basis;
  // An empty result of the conversion is taken to mean that a name was not recognised.
  return oxides->empty() ? "unknown oxide or formula in \"" + text + "\"" : "";
}

// What each kind needs of its target and system, checked as the table is read.
std::string checkLine(const ConstraintLine& c, const ConstraintTable& t) {
  // A new kind needs its name here and a branch in Evaluator::evaluate. With the name alone its
  // lines would be accepted and their model value would stay NaN.
  static const char* kinds[] = {"melting", "transition", "liquidus", "saturation", "appearance", "order",
                                "solidus", "kd-fe-mg", "kd-ca-na", "fraction", "melt-fraction", "liquid-at-join",
                                "transition-entropy", "melting-entropy", "solubility", "affinity"};
  bool known = false;
  for (const char* k : kinds) known = known || c.kind == k;
  if (!known) return "unknown kind " + c.kind;
  // These kinds are computed from crystal rows and pressure without a bulk composition, so their
  // system field is not looked up.
  const bool pure = c.kind == "melting" || c.kind == "transition" || c.kind == "melting-entropy" ||
                    c.kind == "transition-entropy";
  if (!pure && t.bulk.count(c.system) == 0) return "unknown system " + c.system;
  if ((c.kind == "melting" || c.kind == "melting-entropy") && crystalRowOf(c.target) < 0)
    return "unknown crystal " + c.target;
  if (c.kind == "solubility" && oxideOf(c.target.c_str()) < 0) return "solubility target must be an oxide";
  if (c.kind == "transition" || c.kind == "transition-entropy") {
    const auto eq = c.target.find('=');
    if (eq == std::string::npos || phaseRow(c.target.substr(0, eq)) < 0 || phaseRow(c.target.substr(eq + 1)) < 0)
      return "transition target must be two pure phases a=b";
  }
  if (c.kind == "saturation" || c.kind == "kd-fe-mg" || c.kind == "kd-ca-na" || c.kind == "affinity")
    if (phaseRow(c.target) < 0) return "unknown phase " + c.target;
  if (c.kind == "appearance" && phaseRows(c.target).empty()) return "unknown phase " + c.target;
  if (c.kind == "order") {
    const auto gt = c.target.find('>');
    if (gt == std::string::npos || phaseRows(c.target.substr(0, gt)).empty() ||
        phaseRows(c.target.substr(gt + 1)).empty())
      return "order target must be two phases a>b (each may be a|b)";
  }
  if (c.kind == "fraction") {
    const auto colon = c.target.find(':');
    // Without a colon ph is -1, and the test below stops before it uses colon + 1, which would
    // wrap to 0.
    const int ph = colon == std::string::npos ? -1 : phaseRow(c.target.substr(0, colon));
    if (ph < 0 || endMemberIndex(ph, c.target.substr(colon + 1).c_str()) < 0)
      return "fraction target must be phase:end member";
  }
  if (c.kind == "liquid-at-join") {
    const auto colon = c.target.find(':');
    // "FeO*" gets its own test because it is a sum formed in evaluate, not a row to look up.
    const std::string oxide = colon == std::string::npos ? "" : c.target.substr(colon + 1);
    if (colon == std::string::npos || phaseRows(c.target.substr(0, colon)).empty() ||
        (oxide != "FeO*" && oxideOf(oxide.c_str()) < 0))
      return "liquid-at-join target must be phase:oxide (or FeO*)";
  }
  for (const std::string& p : c.leftOut)
    if (phaseRow(p) < 0) return "unknown phase left out " + p;
  if (fo2PathOf(c.fo2) == -100) return "unknown oxygen buffer " + c.fo2;
  // scaledMisfit divides by the tolerance, so zero cannot be allowed.
  if (!(c.tolerance > 0.0)) return "tolerance must be positive";
  return "";
}

// The status field: "-", "reach <value>: <reason>", "beyond <value>: <reason>"
// or "not computable: <reason>".
std::string parseStatus(const std::string& text, ConstraintLine* c) {
  // A dash leaves the status at its default.
  if (text == "-") return "";
  const auto colon = text.find(':');
  const std::string head = trim(text.substr(0, colon));
  // The split is at the first colon, so the reason may hold more of them: "reach 1250: glass: no
  // crystals" gives the reason "glass: no crystals".
  c->statusReason = colon == std::string::npos ? "" : trim(text.substr(colon + 1));
  if (c->statusReason.empty()) return "a status needs its reason after a colon";
  if (head == "not computable") {
    c->status = LINE_NOT_COMPUTABLE;
    return "";
  }
  // rfind with position 0 tests for a prefix. The substr offsets, 6 here and 7 below, are the
  // lengths of "reach " and "beyond " and must change with them.
  if (head.rfind("reach ", 0) == 0 && parseNumber(head.substr(6), &c->reach)) {
    c->status = LINE_REACH;
    return "";
  }
  if (head.rfind("beyond ", 0) == 0 && parseNumber(head.substr(7), &c->reach)) {
    c->status = LINE_BEYOND;
    return "";
  }
  return "status must be -, reach <value>: <reason>, beyond <value>: <reason>, or not computable: <reason>";
}

}  // namespace

// The bulk table comes first because checkLine looks systems up in it. Reading stops at the first
// bad row with t.error set; the rows before it stay in the result, so callers must test the error
// before using them.
ConstraintTable readConstraintTable(const std::string& dir) {
  ConstraintTable t;
  std::string error;
  for (const auto& [n, f] : readRows(dir + "/bulk.tsv", &error)) {
    std::vector<double> ox;
    if (f.size() < 3) {
      t.error = "bulk.tsv:" + std::to_string(n) + ": too few fields";
      return t;
    }
    if (const std::string e = parseBulk(trim(f[1]), f[2], &ox); !e.empty()) {
      t.error = "bulk.tsv:" + std::to_string(n) + ": " + e;
      return t;
    }
    t.bulk[trim(f[0])] = ox;
  }
  // A file that could not be opened gave no rows, so its error shows up only here, after the loop.
  if (!error.empty()) {
    t.error = error;
    return t;
  }
  for (const auto& [n, f] : readRows(dir + "/constraints.tsv", &error)) {
    const std::string where = "constraints.tsv:" + std::to_string(n) + ": ";
    // The count must be exact, since fields 0 to 15 are indexed below without further tests.
    if (f.size() != 16) {
      t.error = where + "16 tab-separated fields expected, " + std::to_string(f.size()) + " found";
      return t;
    }
    ConstraintLine c;
    c.id = trim(f[0]);
    const std::string part = trim(f[1]);
    if (part != "fit" && part != "held-out") {
      t.error = where + "part must be fit or held-out";
      return t;
    }
    c.heldOut = part == "held-out";
    c.kind = trim(f[2]);
    c.system = trim(f[3]);
    std::string observed = trim(f[9]);
    // The bound sign has to go before the number is parsed: ">=1200" becomes BOUND_AT_LEAST with
    // 1200 observed.
    if (observed.rfind(">=", 0) == 0) c.bound = BOUND_AT_LEAST, observed.erase(0, 2);
    if (observed.rfind("<=", 0) == 0) c.bound = BOUND_AT_MOST, observed.erase(0, 2);
    c.fo2 = trim(f[6]);
    c.target = trim(f[8]);
    double mode = 0.0;
    // A dash for the temperature leaves c.tC at its default; the kinds that need one are refused
    // further down.
    if (!parseNumber(f[4], &mode) || !parseNumber(f[5], &c.pBar) ||
        (trim(f[7]) != "-" && !parseNumber(f[7], &c.tC)) || !parseNumber(observed, &c.observed) ||
        !parseNumber(f[10], &c.sigmaObserved) || !parseNumber(f[11], &c.allowance) ||
        !parseNumber(f[12], &c.tolerance)) {
      t.error = where + "a number cannot be read";
      return t;
    }
    c.mode = static_cast<int>(mode);
    if (trim(f[13]) != "-")
      for (const std::string& p : split(trim(f[13]), ',')) c.leftOut.push_back(trim(p));
    std::string e = parseStatus(trim(f[14]), &c);
    c.source = trim(f[15]);
    if (e.empty()) e = checkLine(c, t);
    // Comparing with the unconverted number refuses fractions: 1.5 was cut to 1 and no longer
    // matches. Later checks overwrite e, so the last one to fail is reported.
    if (c.mode != mode || c.mode < 0 || c.mode > 4) e = "mode must be 0 to 4";
    if ((c.kind == "melt-fraction" || c.kind == "solubility" || c.kind == "affinity") && trim(f[7]) == "-")
      e = c.kind + " needs its temperature";
    // Ids must be unique because evaluateConstraintTable selects lines by id.
    for (const ConstraintLine& other : t.lines)
      if (other.id == c.id) e = "id " + c.id + " given twice";
    if (!e.empty()) {
      t.error = where + e;
      return t;
    }
    t.lines.push_back(c);
  }
  if (!error.empty()) t.error = error;
  return t;
}

// The signed misfit in units of the tolerance, zero where a bound is met. With ">=1200" and
// tolerance 20, a model of 1230 gives 0 and 1170 gives -30 / 20 = -1.5. d must stay the first
// argument of min and max: that way a NaN model remains NaN instead of turning into 0.
double scaledMisfit(const ConstraintLine& line, double model) {
  double d = model - line.observed;
  if (line.bound == BOUND_AT_LEAST) d = std::min(d, 0.0);
  if (line.bound == BOUND_AT_MOST) d = std::max(d, 0.0);
  return d / line.tolerance;
}

// The interval a model value must lie in. 1200 observed with tolerance 20 gives 1180 to 1220; a
// line out of reach with reach 1250 is widened to 1180 to 1270, so both the observed and the
// reached value pass.
AssertedRange assertedRange(const ConstraintLine& line) {
  AssertedRange r;
  r.low = line.bound == BOUND_AT_MOST ? -INFINITY : line.observed - line.tolerance;
  r.high = line.bound == BOUND_AT_LEAST ? INFINITY : line.observed + line.tolerance;
  if (line.outOfReach()) {
    r.low = std::min(r.low, line.reach - line.tolerance);
    r.high = std::max(r.high, line.reach + line.tolerance);
  }
  return r;
}

bool passes(const ConstraintLine& line, double model) {
  if (line.status == LINE_NOT_COMPUTABLE) return true;
  // This comes before the range test because one-sided ranges have an infinite end. A line that
  // was not evaluated has a NaN model and fails here too.
  if (!std::isfinite(model)) return false;
  const AssertedRange r = assertedRange(line);
  return model >= r.low && model <= r.high;
}

namespace {

// Works through the lines of one table on one engine state. The cache does not notice changes to
// the calibration tables, so an Evaluator must not be kept across them; evaluateConstraintTable
// makes a new one per call.
struct Evaluator {
  const ConstraintTable& table;
  TovrinState* state;
  std::map<std::string, CoolingSequence> cooled;

  ExperimentSetting setting(const ConstraintLine& c) const {
    ExperimentSetting e;
    // at() would throw for an unknown system; checkLine has already refused such lines for the
    // kinds that come here.
    e.bulk = table.bulk.at(c.system);
    e.pBar = c.pBar;
    e.fo2Path = fo2PathOf(c.fo2);
    for (const std::string& p : c.leftOut) e.leftOut.push_back(phaseRow(p));
    return e;
  }

  const CoolingSequence& cooling(const ConstraintLine& c) {
    // The key has to hold whatever setting() takes from the line, or two different experiments
    // would share a sequence. The mode is not needed, as evaluate turns away lines of other modes
    // first.
    std::string key = c.system + "|" + std::to_string(c.pBar) + "|" + c.fo2;
    for (const std::string& p : c.leftOut) key += "|" + p;
    auto it = cooled.find(key);
    // References into a std::map survive later insertions, so the returned sequence stays valid
    // while the Evaluator lives.
    if (it == cooled.end()) it = cooled.emplace(key, coolFromLiquidus(state, setting(c), kCoolingStep, kCoolingSpan)).first;
    return it->second;
  }

  // Saturation of the target phase alone.
  Saturation alone(const ConstraintLine& c, const std::string& phase) {
    ExperimentSetting e = setting(c);
    e.only = {phaseRow(phase)};
    return saturation(state, e);
  }

  // A NaN model means that no value was obtained. Temperatures are returned in Celsius, except
  // that "order" gives a difference, which needs no offset.
  LineResult evaluate(const ConstraintLine& c) {
    LineResult r;
    r.model = NAN;
    if (c.mode != calculationMode) {
      r.note = "computed in mode " + std::to_string(c.mode);
      return r;
    }
    if (c.kind == "melting") {
      r.model = crystalMeltingPoint(crystalRowOf(c.target), c.pBar) - kCelsius;
    } else if (c.kind == "melting-entropy") {
      const int row = crystalRowOf(c.target);
      // The entropy is taken at the model's own melting temperature, not an observed one, so the
      // note records which temperature that was.
      const double t = crystalMeltingPoint(row, c.pBar);
      r.model = entropyOfMelting(row, t, c.pBar);
      r.note = "at " + std::to_string(std::lround(t - kCelsius)) + " C";
    } else if (c.kind == "transition" || c.kind == "transition-entropy") {
      const auto eq = c.target.find('=');
      const int a = phaseRow(c.target.substr(0, eq)), b = phaseRow(c.target.substr(eq + 1));
      const double t = transitionTemperature(a, b, c.pBar);
      if (c.kind == "transition") {
        r.model = t - kCelsius;
      } else {
        r.model = transitionEntropy(a, b, t, c.pBar);
        r.note = "at " + std::to_string(std::lround(t - kCelsius)) + " C";
      }
    } else if (c.kind == "affinity") {
      r.model = liquidAffinities(state, setting(c), c.tC + kCelsius)[U(phaseRow(c.target))] / 1000.0;
    } else if (c.kind == "solubility") {
      // A glass above its liquidus: no crystal may form, only the fluid.
      ExperimentSetting e = setting(c);
      for (int k = 0; k < npc; ++k)
        if (solids[k].type == ROW_PHASE && solids[k].traits.role == ROLE_FLUID) e.only.push_back(k);
      const int status = equilibrateAt(state, e, c.tC + kCelsius);
      if (status != STATUS_RUN_OK) {
        r.note = "run ended with status " + std::to_string(status);
        return r;
      }
      std::vector<double> ox(U(nc));
      liquidOxides(state->liquidComp[0].data(), ox.data());
      double total = 0.0;
      // Moles times molar weight gives mass, so the result is a weight percentage of the liquid:
      // 0.2 mol of an oxide of weight 18 in a total of 90 gives 100 * 3.6 / 90 = 4.
      for (int o = 0; o < nc; ++o) total += ox[U(o)] * bulkSystem[o].mw;
      const int o = oxideOf(c.target.c_str());
      r.model = 100.0 * ox[U(o)] * bulkSystem[o].mw / total;
      for (int k : presentPhaseRows(*state)) r.note += std::string(r.note.empty() ? "" : " ") + solids[k].label;
    } else if (c.kind == "liquidus" || c.kind == "saturation") {
      // The liquidus lets any phase of the setting saturate first, while saturation considers the
      // target by itself.
      const Saturation s = c.kind == "liquidus" ? saturation(state, setting(c)) : alone(c, c.target);
      r.model = s.t - kCelsius;
      if (s.phaseRow >= 0) r.note = solids[s.phaseRow].label;
    } else if (c.kind == "appearance" || c.kind == "order" || c.kind == "solidus" || c.kind == "liquid-at-join") {
      const CoolingSequence& seq = cooling(c);
      if (!seq.ok) {
        r.note = seq.failure;
        return r;
      }
      // The first of the phases to join (NaN: none within the span).
      auto firstJoin = [&](const std::string& phases) {
        // Cooling runs downwards, so the first to join has the highest temperature. !(tk <= t)
        // also holds while t is NaN, which lets the first real value in: NaN, 1450 and 1500 give
        // 1500.
        double t = NAN;
        for (int k : phaseRows(phases))
          if (const double tk = seq.joinedAt(k); !std::isnan(tk) && !(tk <= t)) t = tk;
        return t;
      };
      // A phase that never joined within the span joined below it.
      auto joined = [&](const std::string& phases) {
        // With a liquidus of 1600 K a missing phase counts as 900 K. This keeps "order" a finite
        // number with a usable sign when one of its phases never joined; if neither did, the
        // difference is 0.
        const double t = firstJoin(phases);
        return std::isnan(t) ? seq.liquidus - kCoolingSpan : t;
      };
      if (c.kind == "appearance") {
        r.model = joined(c.target) - kCelsius;
        if (std::isnan(firstJoin(c.target))) r.note = "not joined within the span";
      } else if (c.kind == "order") {
        const auto gt = c.target.find('>');
        // Positive when the phase before ">" joined at the higher temperature.
        r.model = joined(c.target.substr(0, gt)) - joined(c.target.substr(gt + 1));
      } else if (c.kind == "solidus") {
        r.model = seq.solidus - kCelsius;
        if (std::isnan(seq.solidus)) r.note = "liquid left at the end of the span";
      } else {
        const auto colon = c.target.find(':');
        const std::string oxide = c.target.substr(colon + 1);
        const std::vector<double> w = seq.liquidAt(firstJoin(c.target.substr(0, colon)));
        if (w.empty()) {
          r.note = "not joined within the span";
        } else if (oxide == "FeO*") {
          // All iron as FeO: 2 FeO per Fe2O3.
          const int feo = oxideOf("FeO"), fe2o3 = oxideOf("Fe2O3");
          r.model = w[U(feo)] + w[U(fe2o3)] * 2.0 * bulkSystem[feo].mw / bulkSystem[fe2o3].mw;
        } else {
          r.model = w[U(oxideOf(oxide.c_str()))];
        }
      }
      // A note that already explains a missing value is kept; otherwise the joins are listed with
      // their temperatures.
      if (r.note.empty())
        for (const auto& [row, t] : seq.joins)
          r.note += (r.note.empty() ? "" : " ") + std::string(solids[row].label) + "@" + std::to_string(std::lround(t - kCelsius));
    } else if (c.kind == "kd-fe-mg" || c.kind == "kd-ca-na" || c.kind == "fraction") {
      const std::string phase = c.kind == "fraction" ? c.target.substr(0, c.target.find(':')) : c.target;
      const int ph = phaseRow(phase);
      const Saturation s = alone(c, phase);
      if (std::isnan(s.t) || s.x.empty()) {
        r.note = "does not saturate";
        return r;
      }
      // An end member the phase does not have counts as 0, so the sums below can name it
      // regardless.
      auto x = [&](const char* label) {
        const int e = endMemberIndex(ph, label);
        return e < 0 ? 0.0 : s.x[U(e)];
      };
      const std::vector<double>& lq = s.liquidOxides;
      if (c.kind == "kd-fe-mg") {
        // Weights count the cations per formula: two Mg in forsterite, one in monticellite, two Fe
        // in fayalite. With 0.8 forsterite and 0.2 fayalite, fe / mg is 0.4 / 1.6 = 0.25; a liquid
        // FeO / MgO of 0.5 then gives a Kd of 0.5 and the Mg# is 0.8.
        const double mg = 2.0 * x("forsterite") + x("monticellite"), fe = 2.0 * x("fayalite");
        r.model = (fe / mg) / (lq[U(oxideOf("FeO"))] / lq[U(oxideOf("MgO"))]);
        r.note = "Mg# " + std::to_string(mg / (mg + fe)).substr(0, 5);
      } else if (c.kind == "kd-ca-na") {
        // One Na2O holds two Na, hence the 2. Anorthite 0.6 and albite 0.3 against 0.1 CaO and
        // 0.05 Na2O give 2 / 1 = 2.
        r.model = (x("anorthite") / x("albite")) / (lq[U(oxideOf("CaO"))] / (2.0 * lq[U(oxideOf("Na2O"))]));
        r.note = "An " + std::to_string(x("anorthite")).substr(0, 5);
      } else {
        r.model = x(c.target.substr(c.target.find(':') + 1).c_str());
      }
      r.note += " at " + std::to_string(std::lround(s.t - kCelsius)) + " C";
    } else if (c.kind == "melt-fraction") {
      const int status = equilibrateAt(state, setting(c), c.tC + kCelsius);
      if (status != STATUS_RUN_OK) {
        r.note = "run ended with status " + std::to_string(status);
        return r;
      }
      // The melt fraction is by mass, and fluid is left out of the total: 30 of liquid beside 70
      // of crystals is 0.3 however much fluid there is.
      double crystals = 0.0;
      for (int k = 0; k < npc; ++k) {
        if (solids[k].type != ROW_PHASE || state->nSolidInstances[U(k)] == 0 || solids[k].traits.role == ROLE_FLUID)
          continue;
        for (int inst = 0; inst < state->nSolidInstances[U(k)]; ++inst)
          for (int e = 0; e < solids[k].na; ++e) {
            // A phase with one end member keeps its amount in its own row, a solution in the rows
            // of its end members. A phase can be present in several instances, and their masses
            // are summed.
            const int row = solids[k].na == 1 ? k : k + 1 + e;
            crystals += state->solidComp[U(row)][U(inst)] * solids[row].mw;
          }
      }
      r.model = state->liquidMass / (state->liquidMass + crystals);
      for (int k : presentPhaseRows(*state)) r.note += std::string(r.note.empty() ? "" : " ") + solids[k].label;
    }
    return r;
  }
};

}  // namespace

// Returns one result per line in table order, so results[i] belongs to table.lines[i]. A null
// "only" evaluates the whole table. The global tovrinState is replaced while this runs, so two
// calls must not overlap.
std::vector<LineResult> evaluateConstraintTable(const ConstraintTable& table, const std::set<std::string>* only) {
  TovrinState* state = newState(1673.15, 1.0);
  TovrinState* saved = tovrinState;
  tovrinState = state;
  Evaluator ev{table, state, {}};
  std::vector<LineResult> results;
  for (const ConstraintLine& c : table.lines) {
    if (only && only->count(c.id) == 0) {
      // Skipped lines still get an entry, or the results would no longer line up with the table.
      results.push_back({NAN, "not asked"});
      continue;
    }
    results.push_back(ev.evaluate(c));
  }
  // The global is restored before the state is destroyed, so that it does not point to freed
  // memory.
  tovrinState = saved;
  destroyTovrinStateStructure(state);
  return results;
}

namespace {

// Returns null for an unknown field name, which the callers leave out of their results.
double* solidField(EndMemberRef& r, const std::string& field) {
  if (field == "h") return &r.h;
  if (field == "s") return &r.s;
  if (field == "v") return &r.v;
  return nullptr;
}

// Used for live rows and for rows built from calibration entries, so both accept the same field
// names.
double* liquidField(LiquidComponent& c, const std::string& field) {
  if (field == "h") return &c.reference.h;
  if (field == "s") return &c.reference.s;
  if (field == "tfus") return &c.liquidEos.tfus;
  if (field == "sfus") return &c.liquidEos.sfus;
  if (field == "cp") return &c.liquidEos.cp;
  return nullptr;
}

// Every field a name addresses in the current tables; empty with *error set
// when the name is malformed or addresses nothing.
std::vector<double*> fieldsOf(const std::string& name, std::string* error, int* liquidRow) {
  // A name is "liquid component field" or "solid phase end-member field", where the phase may be
  // "*".
  std::istringstream in(name);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  std::vector<double*> fields;
  *liquidRow = -1;
  if (w.size() == 3 && w[0] == "liquid") {
    const int i = componentOf(w[1].c_str());
    double* f = i < 0 ? nullptr : liquidField(liquid[i], w[2]);
    if (f) fields.push_back(f), *liquidRow = i;
  } else if (w.size() == 4 && w[0] == "solid") {
    for (int k = 0; k < npc; ++k) {
      // The row of a solution phase is passed over, since its data sit in the end member rows; a
      // phase with na = 1 carries its own.
      const bool carriesData = solids[k].type == ROW_ENDMEMBER || solids[k].na == 1;
      if (!carriesData || w[2] != solids[k].label) continue;
      // With "*" an end member that occurs in several phases yields several pointers, and
      // setCalibrationValue changes them together.
      if (w[1] != "*" && w[1] != solids[phaseRowOf(k)].label) continue;
      if (double* f = solidField(solids[k].reference, w[3])) fields.push_back(f);
    }
  }
  if (fields.empty()) *error = "\"" + name + "\" names no calibration value of the current tables";
  return fields;
}

}  // namespace

// Writes straight into the global tables, where the value stays until it is set again. A name that
// addresses nothing changes nothing and returns the message.
std::string setCalibrationValue(const std::string& name, double value) {
  std::string error;
  int liquidRow = -1;
  for (double* f : fieldsOf(name, &error, &liquidRow)) *f = value;
  // The liquid keeps its properties at the fusion temperature until told.
  if (liquidRow >= 0) liquid[liquidRow].fusionCache = ThermoData{};
  return error;
}

// Reads the calibration entries instead of the live tables, restricted to entries that share a bit
// with tableMask. Several entries may match, and a malformed or unknown name gives an empty
// vector.
std::vector<double> calibrationEntryValues(const std::string& name, unsigned tableMask) {
  std::istringstream in(name);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  std::vector<double> out;
  if (w.size() == 3 && w[0] == "liquid") {
    for (int i = 0; i < liquidCalibrationCount; ++i) {
      LiquidCalibration c = liquidCalibration[i];
      if (w[1] != c.label || (c.tables & tableMask) == 0) continue;
      // A scratch row holds copies of the entry's data so that liquidField can pick the field; the
      // entry itself is not touched.
      LiquidComponent row{};
      row.reference = c.reference;
      row.liquidEos = c.liquidEos;
      if (const double* f = liquidField(row, w[2])) out.push_back(*f);
    }
  } else if (w.size() == 4 && w[0] == "solid") {
    for (int i = 0; i < solidCalibrationCount; ++i) {
      SolidCalibration c = solidCalibration[i];
      if (w[2] != c.label || (c.tables & tableMask) == 0) continue;
      // An entry without a phase applies to whichever phase the name asks for.
      if (w[1] != "*" && c.phase != nullptr && w[1] != c.phase) continue;
      if (const double* f = solidField(c.reference, w[3])) out.push_back(*f);
    }
  }
  return out;
}

// *value is written only on success. If the name addresses several rows they must agree exactly,
// because one number could not stand for different ones.
std::string getCalibrationValue(const std::string& name, double* value) {
  std::string error;
  int liquidRow = -1;
  const std::vector<double*> fields = fieldsOf(name, &error, &liquidRow);
  if (fields.empty()) return error;
  for (double* f : fields)
    if (*f != *fields[0]) return "\"" + name + "\" addresses rows that differ";
  *value = *fields[0];
  return "";
}

}  // namespace orv::test
