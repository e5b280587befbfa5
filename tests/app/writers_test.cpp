// The XML sequence writer (well-formed documents checked by xmllint, the
// element structure, the totals) and the input-file writer (read back into
// the same problem, never replacing the file read unasked).
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/input_file.h"
#include "app/input_file_writer.h"
#include "app/xml_writer.h"
#include "app_state_fixture.h"
#include "engine/fractionation.h"
#include "engine/property_totals.h"
#include "io/equilibrium_report.h"
#include "io/output_files.h"
#include "io/summary_tables.h"
#include "thermo/oxygen_buffers.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as text. A file that cannot be opened gives an empty string, so a writer
// that produced nothing shows up as a failed comparison or search in the caller, not as an error
// here.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Base fixture for the writers, which are given relative file names: each test gets a directory of
// its own and makes it the current one. The current directory, tovrinInputData and the open
// sequence document belong to the whole process, so SetUp and TearDown put them back between
// tests.
class Writers : public AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    home = fs::current_path();
    // Process id and test name together keep two test processes, or two tests of one process, out
    // of each other's files.
    dir = fs::temp_directory_path() / ("orv-writers-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    fs::current_path(dir);
    // Clears the file name and title that an earlier test may have left; the sequence file takes
    // its name from inputFile.
    tovrinInputData = TovrinInputData{};
  }
  // The order matters. A test that stopped at a failed ASSERT may have left a sequence document
  // open, so it is ended first, while its directory still exists. The process then leaves the
  // directory before it is deleted, and the base fixture is taken down last.
  void TearDown() override {
    testing::internal::CaptureStdout();
    putSequenceDataToXmlFile(0);
    testing::internal::GetCapturedStdout();
    fs::current_path(home);
    fs::remove_all(dir);
    AppStateTest::TearDown();
  }
  // Runs f and returns what it wrote to stdout, dropping stderr. GoogleTest allows one stdout
  // capture at a time, so f must not call quiet itself. An EXPECT that fails inside f still fails
  // the test, but its message lands in the captured text; an ASSERT there leaves f, not the test.
  std::string quiet(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
  fs::path home, dir;
};

// ---------------------------------------------------------------------------
// XML sequence file

std::vector<xmlNodePtr> children(xmlNodePtr node, const char* name = nullptr) {
  // Collects direct children in document order and skips text nodes, so line breaks and
  // indentation between elements do not count. Without a name it takes all elements, which is how
  // the order of a record's elements is checked.
  std::vector<xmlNodePtr> out;
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && (name == nullptr || xmlStrcmp(c->name, BAD_CAST name) == 0)) out.push_back(c);
  return out;
}

std::string content(xmlNodePtr node) {
  // libxml2 allocates this string for the caller, so it is copied and then released with xmlFree.
  // A null result becomes an empty string.
  xmlChar* t = xmlNodeGetContent(node);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  return s;
}

// Expects exactly one child of that name. It uses EXPECT because ASSERT cannot leave a function
// that returns a value: a missing child gives 0, and of several the first is read. std::stod skips
// the leading blank of the fixed-width numbers.
double numberOf(xmlNodePtr node, const char* name) {
  const auto c = children(node, name);
  EXPECT_EQ(c.size(), 1u) << name;
  return c.empty() ? 0.0 : std::stod(content(c[0]));
}

class XmlWriter : public Writers {
 protected:
  // Checks the file twice: xmllint, which must be on the PATH, judges the form, then libxml2
  // builds the tree. The caller owns the document and frees it with xmlFreeDoc; it is null if
  // parsing fails, so callers assert on it first.
  xmlDocPtr load(const std::string& name) {
    EXPECT_EQ(std::system(("xmllint --noout " + name).c_str()), 0) << "not well-formed: " << name;
    return xmlReadFile(name.c_str(), nullptr, 0);
  }
};

// The last six characters are dropped whatever they are, provided the part after the last slash is
// longer than six: "abc123456" gives "abc" just as "basalt.zarvo" gives "basalt". "/tmp/x/ab" has
// nine characters but its last part only two, so it stays whole.
TEST(SequenceFileName, FormedSafelyForAnyInputName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc123456", "abc"},          {"basalt.zarvo", "basalt"},     {"/data/run/basalt.zarvo", "/data/run/basalt"},
      {"abcdef", "abcdef"},          {"ab", "ab"},                   {"", ""},
      {"dir/abcdef", "dir/abcdef"},  {"/tmp/x/ab", "/tmp/x/ab"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(sequenceFileBase(name), base) << name;
}

// Writes two records from one state with fractionation, a buffer and an assimilant switched on, so
// that the optional elements appear too, then checks the order of the elements and the masses of
// the first record.
TEST_F(XmlWriter, OneRecordPerCallInAWellFormedDocument) {
  tovrinInputData.inputFile = "basalt.zarvo";
  tovrinInputData.title = "basalt";
  const int ol = phaseRow("olivine");
  state->fracSolids = 1;
  state->fracLiquids = 1;
  state->fo2Path = FO2_QFM;
  state->isenthalpic = 1;
  state->assimilantOn = 1;
  state->assimilantMass = 100.0;
  // Half of the 100 units of assimilant have been taken up. The record must scale the assimilant's
  // phases by 50 / 100, which is the factor 0.5 in the last mass check of this test.
  state->assimilatedMass = 50.0;
  state->assimilantLiqComp.assign(static_cast<std::size_t>(npc + nlc), {});
  state->nAssimilantLiqComp.assign(static_cast<std::size_t>(npc + nlc), 0);
  // A solution phase fills its own row with the total and its members' rows with their shares,
  // 0.08 + 0.02 = 0.1 mol. A pure phase has the one row.
  for (auto [row, moles] : std::vector<std::pair<int, double>>{
           {ol, 0.1}, {memberRow(ol, "forsterite"), 0.08}, {memberRow(ol, "fayalite"), 0.02}, {pure, 0.001}}) {
    state->assimilantLiqComp[row] = {moles};
    state->nAssimilantLiqComp[row] = 1;
  }
  // Fractionation has to run before the records are written: the removed mass in the second
  // "fractionate" element is compared below with previousTovrinState->fracMass.
  quiet([] { doBatchFractionation(0.4); });

  const std::string out = quiet([] {
    putSequenceDataToXmlFile(1);
    putSequenceDataToXmlFile(1);
    EXPECT_EQ(putSequenceDataToXmlFile(0), 0);
  });
  // One line for each record and none for the ending call, which returns 0.
  EXPECT_EQ(out, "Sequence file name is basalt-sequence.xml\nSequence file name is basalt-sequence.xml\n");
  EXPECT_NE(state->refEnthalpy, 0.0);

  xmlDocPtr doc = load("basalt-sequence.xml");
  ASSERT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "ZARVOsequence");
  const auto records = children(root, "ZARVOoutput");
  ASSERT_EQ(records.size(), 2u);

  std::vector<std::string> names;
  for (xmlNodePtr c : children(records[0])) names.push_back(reinterpret_cast<const char*>(c->name));
  // The order is checked as well as the names. "solid" stands once for each of the three phases,
  // and "fractionate" twice, the current step first and the previous state second.
  const std::vector<std::string> expected = {
      "inputFile", "outputFile", "title",     "time",     "release",  "buildDate",   "buildTime",
      "temperature", "pressure", "log_fO2",   "deltaHM",  "deltaNNO", "deltaFMQ",    "deltaCOH",
      "deltaIW",   "liquid",     "solid",     "solid",    "solid",    "totalSolids", "fractionate",
      "fractionate", "system",   "oxygen",    "assimilant"};
  EXPECT_EQ(names, expected);
  xmlNodePtr r = records[0];
  EXPECT_EQ(content(children(r, "outputFile")[0]), "basalt-out.xml");
  // 24 characters is the length of a ctime text without its newline, and 11 that of the compiler's
  // __DATE__, so a stray line break or a cut text fails here.
  EXPECT_EQ(content(children(r, "time")[0]).size(), 24u);
  EXPECT_EQ(content(children(r, "buildDate")[0]).size(), 11u);
  EXPECT_NEAR(numberOf(r, "temperature"), 1200.0, 1e-9);
  // Every number takes 23 characters.
  EXPECT_EQ(content(children(r, "pressure")[0]), " 1.0000000000000000e+03");

  // A pure phase has one component of mole fraction 1.
  const auto solidsWritten = children(r, "solid");
  const xmlNodePtr apatite = solidsWritten[2];
  EXPECT_EQ(content(children(apatite, "name")[0]), "apatite");
  ASSERT_EQ(children(apatite, "component").size(), 1u);
  EXPECT_EQ(numberOf(children(apatite, "component")[0], "moleFraction"), 1.0);
  // Solution phase: end-member mole fractions add up to 1.
  double sum = 0.0;
  for (xmlNodePtr c : children(solidsWritten[0], "component")) sum += numberOf(c, "moleFraction");
  EXPECT_NEAR(sum, 1.0, 1e-12);

  // System = liquid + present solids + everything removed, counted once.
  const auto fr = children(r, "fractionate");
  // An ASSERT, because both elements are indexed below.
  ASSERT_EQ(fr.size(), 2u);
  // xmlGetProp also returns a string that the caller must free.
  xmlChar* type = xmlGetProp(fr[0], BAD_CAST "type");
  EXPECT_STREQ(reinterpret_cast<const char*>(type), "current");
  xmlFree(type);
  const double removed = numberOf(fr[1], "mass");
  EXPECT_NEAR(removed, previousTovrinState->fracMass, 1e-9);
  const double system = numberOf(children(r, "system")[0], "mass");
  // The removed mass enters the sum once although two "fractionate" elements are written; adding
  // both would count material twice. The tolerance is relative to the system's mass.
  EXPECT_NEAR(system, numberOf(children(r, "liquid")[0], "mass") + numberOf(children(r, "totalSolids")[0], "mass") + removed,
              1e-9 * system);

  // The assimilant's solution phase writes molFrac, its pure phase moleFraction.
  const auto assimilated = children(children(r, "assimilant")[0], "solid");
  ASSERT_EQ(assimilated.size(), 2u);
  EXPECT_EQ(children(children(assimilated[0], "component")[0], "molFrac").size(), 1u);
  EXPECT_EQ(children(children(assimilated[1], "component")[0], "moleFraction").size(), 1u);
  // 0.001 mol times the molar mass, times the half already assimilated.
  EXPECT_NEAR(numberOf(assimilated[1], "mass"), 0.5 * 0.001 * solids[pure].mw, 1e-12);
  xmlFreeDoc(doc);
}

// The same tiny amount is put into the current and the previous state, so a difference between the
// two "fractionate" elements can come only from how each is written. The amounts stand on both
// sides of the limit: 1e-16 and 2e-15 are left out of the current element, 3e-15 is written.
TEST_F(XmlWriter, CurrentRecordSkipsEmptyInstancesThePreviousOneWritesThem) {
  tovrinInputData.inputFile = "run.zarvo";
  previousTovrinState = copyTovrinStateStructure(state, nullptr);
  // Removed instances below 2.220446049250313e-15 mol are residues in the
  // current record only.
  for (const auto& [moles, written] : {std::pair{1e-16, 0u}, std::pair{2e-15, 0u}, std::pair{3e-15, 1u}}) {
    for (TovrinState* s : {state, previousTovrinState}) {
      s->fracSolids = 1;
      s->fracSolidComp.assign(static_cast<std::size_t>(npc), {});
      s->nFracInstances.assign(static_cast<std::size_t>(npc), 0);
      s->fracSolidComp[pure] = {moles};
      s->nFracInstances[pure] = 1;
      s->fracMass = 1.0;
    }
    // Each pass ends its document, so the next pass starts a new run-sequence.xml and record 0 is
    // that of the amount under test.
    quiet([] {
      putSequenceDataToXmlFile(1);
      putSequenceDataToXmlFile(0);
    });
    xmlDocPtr doc = load("run-sequence.xml");
    ASSERT_NE(doc, nullptr);
    const auto fr = children(children(xmlDocGetRootElement(doc), "ZARVOoutput")[0], "fractionate");
    ASSERT_EQ(fr.size(), 2u);
    EXPECT_EQ(children(fr[0], "solid").size(), written) << moles;
    EXPECT_EQ(children(fr[1], "solid").size(), 1u) << moles;
    xmlFreeDoc(doc);
  }
}

TEST_F(XmlWriter, EndingWithoutADocumentAndAfterEndingAreSafe) {
  // Nothing open: ending does nothing.
  EXPECT_EQ(quiet([] { putSequenceDataToXmlFile(0); }), "");
  // No input file read: no document.
  EXPECT_NE(quiet([] { putSequenceDataToXmlFile(1); }).find("no sequence file"), std::string::npos);
  // The refused call must not leave even an empty file behind.
  EXPECT_TRUE(fs::is_empty(dir));
  // A short name gets the suffix appended; a call after the end starts a new document.
  tovrinInputData.inputFile = "ab";
  // The first document gets two records and the second one. Finding a single record afterwards
  // shows that the second document replaced the first under the same name and was not appended to
  // it.
  quiet([] {
    putSequenceDataToXmlFile(1);
    putSequenceDataToXmlFile(1);
    putSequenceDataToXmlFile(0);
    putSequenceDataToXmlFile(1);
    putSequenceDataToXmlFile(0);
  });
  xmlDocPtr doc = load("ab-sequence.xml");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(children(xmlDocGetRootElement(doc), "ZARVOoutput").size(), 1u);
  xmlFreeDoc(doc);
}

// ---------------------------------------------------------------------------
// The oxygen fugacity the tables and the sequence file give: the state's own,
// from its phases, or "n/a" (NaN in the XML) where they fix none, never a
// value an earlier assemblage left; in the summary table the absolute value
// first, then its distance from the path's buffer (plain QFM without one),
// whatever the buffers.

class OxygenFugacityWritten : public Writers {
 protected:
  // The liquid's component of ferric iron.
  static int ferricComponent() {
    // Found by label, so the tests do not depend on the component's position. The result is -1 if
    // the label is absent, and callers assert on that before using it as an index.
    for (int k = 0; k < nlc; ++k)
      if (std::strcmp(liquid[k].label, "Fe2O3") == 0) return k;
    return -1;
  }
  // The system's whole record in System_main_tbl.txt: header and first row, in tokens.
  static std::pair<std::vector<std::string>, std::vector<std::string>> systemTable() {
    // Splits on blanks, so a column title has to be a single word for header and row to line up.
    // With no header, or no row under it, both vectors come back empty; their sizes then agree,
    // and it is the check for at least 14 columns that fails.
    std::istringstream in(slurp("System_main_tbl.txt"));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string t; words >> t;) w.push_back(t);
      // Lines before the one that begins with "index" are skipped; from there on each line that is
      // not blank is kept.
      if (!w.empty() && (w[0] == "index" || !lines.empty())) lines.push_back(w);
    }
    if (lines.size() < 2) return {};
    return {lines[0], lines[1]};
  }
};

// Each case gives the phases other iron, plants a stale fO2 and then compares three places: the
// state after its totals are taken, the summary table and the sequence file. All three must give a
// finite value, or all three must say there is none.
TEST_F(OxygenFugacityWritten, TheStatesOwnOrNoneInOneOrderOfColumns) {
  const int ferric = ferricComponent();
  ASSERT_GE(ferric, 0);
  const double qfm = getlog10fo2(FO2_QFM, state->T, state->P);
  struct Case {
    const char* name;
    int buffer;
    bool liquid, ferricIron;
    bool fixed;  // the phases (or the buffer) fix an fO2
  } const cases[] = {
      {"liquid with FeO and Fe2O3", FO2_NONE, true, true, true},
      {"liquid of ferrous iron only", FO2_NONE, true, false, false},
      {"all solid, ferrous iron only", FO2_NONE, false, false, false},
      {"on QFM", FO2_QFM, true, true, true},
  };
  // The cases change the liquid in place, so each starts again from this copy; otherwise the iron
  // removed by one case would be missing from the next.
  const std::vector<double> melt = state->liquidComp[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state->fo2Path = c.buffer;
    state->liquidComp[0] = melt;
    if (!c.ferricIron) state->liquidComp[0][ferric] = 0.0;
    if (!c.liquid) std::fill(state->liquidComp[0].begin(), state->liquidComp[0].end(), 0.0);
    syncBulk();
    // What an earlier assemblage left, then the totals the engine takes at
    // convergence (the summary tables take them again).
    state->log10fO2 = c.buffer != FO2_NONE ? qfm : -8.0;
    // Taking the totals must replace the planted -8.0 with the value the phases fix, or with NaN
    // if they fix none.
    quiet([&] { getSystemProperties(state, 1); });
    const double own = state->log10fO2;
    std::vector<TovrinState> history{*state};
    // The stale value goes back into the copy given to the table writer, so the table is right
    // only if it works the fO2 out again and does not print the stored number.
    if (c.buffer == FO2_NONE) history[0].log10fO2 = -8.0;
    tovrinInputData.inputFile = "run.zarvo";
    quiet([&] {
      ASSERT_EQ(putMultipleDataToFile("majors_tbl.txt", "traces_tbl.txt", history.data(), 1, 1), 1);
      putSequenceDataToXmlFile(1);
      putSequenceDataToXmlFile(0);
    });

    const auto [header, row] = systemTable();
    // An ASSERT inside the quiet call above would have left only its lambda, so the table's shape
    // is checked again here before columns 12 and 13 are read.
    ASSERT_EQ(header.size(), row.size());
    ASSERT_GE(header.size(), 14u);
    EXPECT_EQ(header[12], "fO2(absolute)");
    EXPECT_EQ(header[13], "fO2-(QFM)");
    if (c.fixed) {
      ASSERT_TRUE(std::isfinite(own));
      // The table has three decimals, so one figure may be off by 5e-4. The difference of two such
      // figures may be off by 1e-3, hence the slightly wider 1.1e-3 for the buffer check.
      EXPECT_NEAR(std::stod(row[12]), own, 5e-4);
      // The second column is the first less the buffer.
      EXPECT_NEAR(std::stod(row[12]) - std::stod(row[13]), qfm, 1.1e-3);
      if (c.buffer == FO2_NONE) {
        EXPECT_NE(own, -8.0);
        EXPECT_LT(own, 0.0) << "more than 1 bar of O2";
      }
    } else {
      EXPECT_TRUE(std::isnan(own)) << own;
      EXPECT_EQ(row[12], "n/a");
      EXPECT_EQ(row[13], "n/a");
    }

    // Read without xmllint, since load belongs to the XmlWriter fixture. std::stod accepts "NaN"
    // without throwing, so the checks below test for a finite value explicitly.
    xmlDocPtr doc = xmlReadFile("run-sequence.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    const xmlNodePtr record = children(xmlDocGetRootElement(doc), "ZARVOoutput")[0];
    for (const char* element : {"log_fO2", "deltaFMQ"}) {
      const std::string text = content(children(record, element)[0]);
      if (c.fixed)
        EXPECT_TRUE(std::isfinite(std::stod(text))) << element << " " << text;
      else
        EXPECT_EQ(text, "NaN") << element;
    }
    xmlFreeDoc(doc);
    // Without this, a case whose writer produced no file would read the previous case's record and
    // could pass on it.
    fs::remove("run-sequence.xml");
  }
}

// A closed state with several liquids reports one oxygen fugacity whatever
// the order of its liquids: that of the most massive one, whose own value may
// lie log units from the others' (the first liquid's was taken). The report
// says so and gives each liquid's own.
TEST_F(OxygenFugacityWritten, TwoLiquidsInEitherOrderGiveTheMostMassiveOnes) {
  const int ferric = ferricComponent();
  ASSERT_GE(ferric, 0);
  const std::vector<double> large = state->liquidComp[0];
  std::vector<double> small = large;
  // All components are cut to a fifth and the ferric one is then multiplied by 5, so 0.2 x 5 = 1:
  // the small liquid holds as much Fe2O3 as the large one but a fifth of everything else, which
  // makes its iron five times as oxidised.
  for (double& m : small) m *= 0.2;
  small[ferric] *= 5.0;  // the smaller liquid more oxidised
  const double ownLarge = liquidLog10fO2(state->T, state->P, large.data());
  const double ownSmall = liquidLog10fO2(state->T, state->P, small.data());
  ASSERT_TRUE(std::isfinite(ownLarge) && std::isfinite(ownSmall));
  // The test can tell which liquid was taken only if the two values lie well apart, so this is
  // required before the orders are compared.
  ASSERT_GT(std::fabs(ownSmall - ownLarge), 0.5);

  std::vector<double> taken;
  std::vector<std::string> heads;
  for (const bool largeFirst : {true, false}) {
    SCOPED_TRACE(largeFirst ? "large liquid first" : "small liquid first");
    // The count, the composition rows and the step rows describe the same liquids and must change
    // together: two liquids, two rows each, the steps nlc long and zero.
    state->nLiquids = 2;
    state->liquidComp = largeFirst ? DoubleRows{large, small} : DoubleRows{small, large};
    state->liquidStep.assign(2, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    syncBulk();
    quiet([&] { getSystemProperties(state, 1); });
    taken.push_back(state->log10fO2);
    quiet([&] { putOutputDataToFile(0); });
    const std::string report = slurp("zarvo.out");
    // The last separator begins the newest report, so blocks written earlier to zarvo.out are left
    // out of the search.
    const std::string block = report.substr(report.rfind("**********----------**********"));
    const std::size_t at = block.find("log(10) f O2 = ");
    ASSERT_NE(at, std::string::npos) << block;
    // "log(10) f O2 = " is 15 characters long, so the search for a blank starts at the number and
    // the text kept ends with it.
    heads.push_back(block.substr(at, block.find(' ', at + 15) - at));
    EXPECT_NE(block.find("log(10) f O2 is that of the most massive liquid; each liquid's own follows its analysis.\n"),
              std::string::npos)
        << block;
    for (const double own : {ownLarge, ownSmall})
      EXPECT_NE(block.find("     log(10) f O2 of this liquid = " + fo2Figure("%.2f", own) + "\n"), std::string::npos)
          << block;
  }
  // Compared without a tolerance: changing the order of the liquids must not change even the last
  // digit. The comparison with the large liquid's own value allows for rounding.
  EXPECT_EQ(taken[0], taken[1]);
  EXPECT_NEAR(taken[0], ownLarge, 1e-12);
  EXPECT_EQ(heads[0], heads[1]);
  EXPECT_EQ(heads[0], "log(10) f O2 = " + fo2Figure("%.2f", ownLarge));

  // One liquid, or a buffer: nothing of this is said.
  state->fo2Path = FO2_QFM;
  // Both liquids are still present and only the path has changed, so it is the buffer that must
  // silence the lines on single liquids.
  quiet([&] { putOutputDataToFile(0); });
  const std::string buffered = slurp("zarvo.out");
  EXPECT_EQ(buffered.substr(buffered.rfind("**********")).find("of this liquid"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The report of a state whose run left liquids of another basin out by the
// limit on liquids: which liquid (wt%), how far below the plane, what the run
// made of its basin, whether the state is established as the lowest, and
// how to allow more liquids.

TEST_F(Writers, LiquidsBeyondTheLimitAreReported) {
  // Weight percents over all nc oxides, adding up to 100 in each liquid: 62.5 + 30 + 7.5 and 40 +
  // 60. Oxides not set stay 0 and must still appear in the report.
  std::vector<double> ironOxides(static_cast<std::size_t>(nc), 0.0), phosphate(static_cast<std::size_t>(nc), 0.0);
  ironOxides[static_cast<std::size_t>(oxideIndex("FeO"))] = 62.5;
  ironOxides[static_cast<std::size_t>(oxideIndex("Fe2O3"))] = 30.0;
  ironOxides[static_cast<std::size_t>(oxideIndex("SiO2"))] = 7.5;
  phosphate[static_cast<std::size_t>(oxideIndex("P2O5"))] = 40.0;
  phosphate[static_cast<std::size_t>(oxideIndex("CaO"))] = 60.0;
  struct Case {
    const char* name;
    int allowed;
    std::vector<LiquidBeyondTheLimit> beyond;
    int ownBasin;
    std::vector<const char*> said;  // each in the block; none where nothing is said
  } const cases[] = {
      {"none", 1, {}, -1, {}},
      {"one", 1, {{-123.456, ironOxides, BASIN_TRIED}}, BASIN_TRIED,
       {"\nBelow the tangent plane, kept out by the limit of 1 liquid: the model's own liquid parameters make it, "
        "and with more allowed (\"Limit number: liquid 2\") it would unmix it. Each basin was tried and reached no "
        "lower state.\nLiquid           123.46 (J/mol) below the plane     (analysis in wt %; its basin tried)\n"}},
      {"two", 2, {{-0.5, ironOxides, BASIN_UNTRIED}, {-2000.0, phosphate, BASIN_FAILED}}, BASIN_TRIED,
       {"\nBelow the tangent plane, kept out by the limit of 2 liquids: the model's own liquid parameters make them, "
        "and with more allowed (\"Limit number: liquid 3\") it would unmix them. Not established as the lowest "
        "state: a basin below was not tried, or its trial failed.\n",
        "Liquid           0.50 (J/mol) below the plane     (analysis in wt %; its basin not tried)\n",
        "Liquid           2000.00 (J/mol) below the plane     (analysis in wt %; its basin failed its trial)\n"}},
      {"own basin", 1, {{-123.456, ironOxides, BASIN_TRIED}}, BASIN_FAILED,
       {"Not established as the lowest state",
        "\nThe basin of the liquid present with other solids: its trial failed.\n"}},
  };
  // The result of a run is written straight into the state, so the wording is tested without
  // calculating any equilibrium.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state->liquidsAllowed = c.allowed;
    state->liquidsBeyondTheLimit = c.beyond;
    state->ownBasinTrial = c.ownBasin;
    quiet([&] { putOutputDataToFile(0); });
    const std::string report = slurp("zarvo.out");
    const std::string block = report.substr(report.rfind("**********----------**********"));
    const std::size_t head = block.find("Below the tangent plane");
    if (c.beyond.empty()) {
      EXPECT_EQ(head, std::string::npos) << block;
      continue;
    }
    for (const char* said : c.said) EXPECT_NE(block.find(said), std::string::npos) << said << "\n" << block;
    // Each liquid: its line, the oxide labels, its wt% in their order.
    std::istringstream lines(block.substr(head));
    std::string line;
    // The heading with its explanation is one long line. It is passed over here, and the liquids
    // follow in the order of the state's list, three lines each.
    std::getline(lines, line);
    for (const LiquidBeyondTheLimit& b : c.beyond) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line.rfind("Liquid ", 0), 0u) << line;
      // The state holds the distance as a negative number and the report prints it positive with
      // two decimals: -123.456 becomes 123.46, which is within 0.005.
      EXPECT_NEAR(std::stod(line.substr(15)), -b.distance, 0.005) << line;
      std::string labels, values;
      ASSERT_TRUE(std::getline(lines, labels) && std::getline(lines, values));
      std::istringstream names(labels), numbers(values);
      for (int i = 0; i < nc; ++i) {
        std::string name;
        // If the row has too few numbers, this -1 stays, so a missing figure fails even for an
        // oxide whose content is 0.
        double wt = -1.0;
        names >> name;
        numbers >> wt;
        EXPECT_EQ(name, bulkSystem[i].label);
        EXPECT_NEAR(wt, b.oxideWt[static_cast<std::size_t>(i)], 0.005) << name;
      }
    }
    // The line on the liquid's own basin comes after all the liquids and only if its trial failed.
    // Once it is taken off, nothing may follow.
    if (c.ownBasin == BASIN_FAILED) ASSERT_TRUE(std::getline(lines, line));
    EXPECT_FALSE(std::getline(lines, line)) << "the block ends the report: " << line;
  }
}

// ---------------------------------------------------------------------------
// Input-file writer

class InputFileWriter : public Writers {
 protected:
  // Reads `name` into a fresh current state and returns that state.
  TovrinState* read(const std::string& name) {
    // getInputDataFromFile takes only a file name and fills the current state, so a new state is
    // made current first. It stays current after the return, and putInputDataToFile then writes
    // from it. The fixture owns it, and the pointer is valid until TearDown.
    TovrinState* s = createTovrinState();
    tovrinState = s;
    int result = -1;
    quiet([&] { result = getInputDataFromFile(name); });
    EXPECT_EQ(result, 0) << name;
    owned.push_back(s);
    return s;
  }
  void TearDown() override {
    // The fixture's own state becomes current again before the states read are destroyed, so that
    // tovrinState does not point at freed memory while the base classes clean up.
    tovrinState = state;
    for (TovrinState* s : owned) destroyTovrinStateStructure(s);
    Writers::TearDown();
  }
  std::vector<TovrinState*> owned;
};

// The problem common to the round trips. It has no increments, path, modes or assimilant; each
// case adds the lines it is about.
const char* kBasalt =
    "Title: basalt\n"
    "Initial Composition: SiO2 50.81\n"
    "Initial Composition: TiO2 1.85\n"
    "Initial Composition: Al2O3 14.06\n"
    "Initial Composition: FeO 11.84\n"
    "Initial Composition: MnO 0.22\n"
    "Initial Composition: MgO 6.71\n"
    "Initial Composition: CaO 11.12\n"
    "Initial Composition: Na2O 2.62\n"
    "Initial Composition: K2O 0.19\n"
    "Initial Composition: P2O5 0.20\n"
    "Initial Composition: H2O 0.30\n"
    "Initial Temperature: 1250.00\n"
    "Final Temperature: 1100.00\n"
    "Initial Pressure: 1000.00\n"
    "Final Pressure: 500.00\n";

// Reads a problem, writes it and reads the copy, then compares the two states field by field. The
// applied check comes first: if the reader ignored a line, both states would hold the same default
// and the comparison would prove nothing.
TEST_F(InputFileWriter, OutputReadsBackIntoTheSameProblem) {
  struct Case {
    const char* name;
    std::string extra;
    std::function<bool(const TovrinState&)> applied;  // the file set what the case is about
  };
  const std::vector<Case> cases = {
      {"plain path",
       "Increment Temperature: -10.00\nIncrement Pressure: -5.00\ndp/dt: 0.50\nlog fo2 Path: NNO\n"
       "Suppress: quartz\nSuppress: apatite\nMode: Fractionate Solids\nMode: Multiple Liquids\n",
       [](const TovrinState& s) {
         // The count is at least 2 because the file suppresses both quartz and apatite, each
         // leaving a 0 in solidsAllowed.
         return s.fo2Path == FO2_NNO && s.fracSolids && s.liquidsAllowed > 1 && s.pInc == -5.0 &&
                std::count(s.solidsAllowed.begin(), s.solidsAllowed.end(), 0) >= 2;
       }},
      // A limit of two liquids read back as any number of them.
      {"two liquids", "Increment Temperature: -10.00\nLimit number: liquid 2\n",
       [](const TovrinState& s) { return s.liquidsAllowed == 2; }},
      {"isentropic", "Increment Pressure: -50.00\nIncrement Entropy: 0.00\ndp/dS: 0.00\nMode: Isentropic\n"
                     "Mode: Fractionate Liquids\nlog fo2 Path: IW\n",
       [](const TovrinState& s) { return s.isentropic && s.fracLiquids && s.fo2Path == FO2_IW; }},
      {"isochoric", "Increment Temperature: -10.00\nIncrement Volume: 0.25\ndt/dV: 0.00\nMode: Isochoric\n"
                    "Mode: Fractionate Fluids\nlog fo2 Path: None\n",
       [](const TovrinState& s) { return s.isochoric && s.fracFluids && s.vInc == 0.25; }},
      {"assimilant all at once",
       "Increment Temperature: -10.00\nAssimilant: Units Wt %\nAssimilant: Temperature 800.00\n"
       "Assimilant: Mass 50.00\nAssimilant: Increments 0\nAssimilant: Liquid Mass 100.00\n"
       "Assimilant: SiO2 72.00\nAssimilant: Al2O3 15.00\nAssimilant: Na2O 4.00\nAssimilant: K2O 4.00\n"
       "Assimilant: CaO 5.00\n",
       [](const TovrinState& s) { return s.assimilantOn && s.assimilantSteps == 0 && s.assimilantMass == 50.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream("problem.zarvo") << kBasalt << c.extra;
    const TovrinState a = *read("problem.zarvo");
    EXPECT_TRUE(c.applied(a));
    // Kept aside because the second read overwrites the global title.
    const std::string title = tovrinInputData.title;
    ASSERT_EQ(quiet([] { EXPECT_EQ(putInputDataToFile("copy.zarvo", 1, 1, 1), 0); }),
              "Input description written to file copy.zarvo.\n");
    const TovrinState b = *read("copy.zarvo");
    EXPECT_EQ(tovrinInputData.title, title);
    // The relative part allows for the rounding of printed figures, and the small absolute part
    // keeps the tolerance above zero for oxides that are absent.
    for (int i = 0; i < nc; ++i) EXPECT_NEAR(b.bulkComp[i], a.bulkComp[i], 1e-6 * a.bulkComp[i] + 1e-12);
    for (int k = 0; k < nlc; ++k) EXPECT_NEAR(b.liquidComp[0][k], a.liquidComp[0][k], 1e-6 * a.liquidComp[0][k] + 1e-12);
    for (double TovrinState::*f : {&TovrinState::tStart, &TovrinState::tStop, &TovrinState::pStart,
                                   &TovrinState::pStop, &TovrinState::T, &TovrinState::P})
      EXPECT_NEAR(b.*f, a.*f, 1e-9);
    // The increments compared depend on the constraint: pressure and entropy on an isentropic
    // path, temperature and volume on an isochoric one, temperature and pressure otherwise.
    if (a.isentropic) {
      EXPECT_EQ(b.pInc, a.pInc);
      EXPECT_EQ(b.sInc, a.sInc);
    } else {
      EXPECT_EQ(b.tInc, a.tInc);
      if (a.isochoric)
        EXPECT_EQ(b.vInc, a.vInc);
      else
        EXPECT_EQ(b.pInc, a.pInc);
    }
    EXPECT_EQ(b.fo2Path, a.fo2Path);
    EXPECT_EQ(b.solidsAllowed, a.solidsAllowed);
    EXPECT_EQ(b.liquidsAllowed, a.liquidsAllowed);
    EXPECT_EQ(b.fracSolids, a.fracSolids);
    EXPECT_EQ(b.fracLiquids, a.fracLiquids);
    EXPECT_EQ(b.fracFluids, a.fracFluids);
    EXPECT_EQ(b.isenthalpic, a.isenthalpic);
    EXPECT_EQ(b.isentropic, a.isentropic);
    EXPECT_EQ(b.isochoric, a.isochoric);
    EXPECT_EQ(b.assimilantOn, a.assimilantOn);
    EXPECT_EQ(b.assimilantSteps, a.assimilantSteps);
    EXPECT_EQ(b.assimilantMass, a.assimilantMass);
    EXPECT_EQ(b.assimilantT, a.assimilantT);
    EXPECT_EQ(b.assimilantUnits, a.assimilantUnits);
    EXPECT_EQ(b.assimilantComp, a.assimilantComp);
    EXPECT_EQ(b.nAssimilantLiqComp, a.nAssimilantLiqComp);
    for (std::size_t slot = 0; slot < a.assimilantLiqComp.size(); ++slot)
      for (std::size_t k = 0; k < a.assimilantLiqComp[slot].size(); ++k)
        EXPECT_NEAR(b.assimilantLiqComp[slot][k], a.assimilantLiqComp[slot][k], 1e-12);
  }
}

// With a null or empty name the writer must refuse, return 1 and leave the file just read
// untouched, not fall back on that file's name.
TEST_F(InputFileWriter, TheFileReadIsNeverReplacedUnasked) {
  std::ofstream("problem.zarvo") << kBasalt;
  read("problem.zarvo");
  const std::string before = slurp("problem.zarvo");
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    int result = 0;
    const std::string out = quiet([&] { result = putInputDataToFile(name, 1, 1, 1); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, "Error in TOVRIN file output procedure. Cannot open file: no file specified!\n");
  }
  EXPECT_EQ(slurp("problem.zarvo"), before);
  // Asked by name, it is replaced.
  quiet([] { EXPECT_EQ(putInputDataToFile("problem.zarvo", 0, 0, 0), 0); });
  // The new text differs because the path flag is 0: the file now gives the current point and not
  // the path it was read with.
  EXPECT_NE(slurp("problem.zarvo"), before);
  // A file that cannot be opened.
  const std::string out = quiet([] { EXPECT_EQ(putInputDataToFile("no/such/dir/x.zarvo", 1, 1, 1), 1); });
  EXPECT_EQ(out, "Error in TOVRIN file output procedure. Cannot open file: no/such/dir/x.zarvo: No such file or directory\n");
}

// Compares the exact text for the current point, then looks for the constraint lines of a path.
// Oxides with no amount get no line.
TEST_F(InputFileWriter, LinesOfTheCurrentPointAndOfTheConstraints) {
  tovrinInputData.title = "silica";
  std::fill(state->bulkComp.begin(), state->bulkComp.end(), 0.0);
  // The state holds moles and the file weight: 50 divided by the molar mass here comes back as
  // 50.0000. In the same way 1473.15 K is written as 1200.00 C.
  state->bulkComp[oxideIndex("SiO2")] = 50.0 / bulkSystem[oxideIndex("SiO2")].mw;
  state->T = 1473.15;
  state->P = 1000.0;
  state->isenthalpic = state->isochoric = 1;
  std::fill(state->solidsAllowed.begin(), state->solidsAllowed.end(), 1);
  state->solidsAllowed[0] = 0;  // the first phase row, olivine
  // With the second argument 0 the current temperature and pressure serve as both start and end,
  // and no "Mode:" lines are written although two constraints are set.
  quiet([] { putInputDataToFile("point.zarvo", 0, 1, 1); });
  EXPECT_EQ(slurp("point.zarvo"),
            "Title: silica\n"
            "Initial Composition: SiO2 50.0000\n"
            "Initial Temperature: 1200.00\nFinal Temperature: 1200.00\n"
            "Initial Pressure: 1000.00\nFinal Pressure: 1000.00\n"
            "Increment Temperature: 0.00\nIncrement Pressure: 0.00\ndp/dt: 0.00\n"
            "log fo2 Path: None\n"
            "Suppress: olivine\n");
  quiet([] { putInputDataToFile("path.zarvo", 1, 0, 0); });
  const std::string path = slurp("path.zarvo");
  // With enthalpy and volume both constrained, only the enthalpy gets an increment line, yet both
  // modes are written.
  EXPECT_NE(path.find("Increment Enthalpy: "), std::string::npos);
  EXPECT_EQ(path.find("Increment Volume: "), std::string::npos);
  EXPECT_NE(path.find("Mode: Isenthalpic\nMode: Isochoric\n"), std::string::npos);
}

// The code does not survive the round trip, but its meaning does: FO2_QFM_M2 is written as "-2FMQ"
// and read back as FO2_QFM with an offset of -2.
TEST_F(InputFileWriter, FixedQfmCodesReadBackAsTheSameBuffer) {
  std::ofstream("problem.zarvo") << kBasalt;
  read("problem.zarvo");
  tovrinState->fo2Path = FO2_QFM_M2;
  quiet([] { putInputDataToFile("copy.zarvo", 1, 0, 0); });
  EXPECT_NE(slurp("copy.zarvo").find("log fo2 Path: -2FMQ\n"), std::string::npos);
  const TovrinState* b = read("copy.zarvo");
  EXPECT_EQ(b->fo2Path, FO2_QFM);
  EXPECT_EQ(b->fo2Offset, -2.0);
}

}  // namespace
}  // namespace orv::test
