// Scripted settings dialogues through the real program: after reading the
// example basalt, one dialogue changes one setting, and then every settings
// menu is shown once. Only the menus that show the named setting may differ
// from the same menus shown without the change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

const std::string kMorb = std::string(ORV_EXAMPLES) + "/morb-vg2.zarvo";

// Standard output of the program run on `input` in a fresh directory holding `files`.
std::string runProgram(const std::string& input, const std::vector<std::pair<std::string, std::string>>& files = {}) {
  const orv::test::ProgramRun run = orv::test::runProgramIn(ORV_EXE, {"ORVENTALIS_CALC_MODE=ZARVO"}, input, files);
  EXPECT_EQ(run.status, 0);
  return run.out;
}

// The settings menus, each shown and left at once, in this order.
enum Block { kBuffer, kConstraint, kAllSolids, kOlivine, kAllLiquids, kFluid, kBlocks };
const char* const kViews[kBlocks] = {"5\nx\n", "7\nx\n", "8\nall\nx\nx\n", "8\nolivine\nx\nx\n",
                                     "9\nliquid\nx\nx\n", "9\nfluid\nx\nx\n"};
const char* const kNames[kBlocks] = {"buffer", "constraint", "all solids", "olivine", "all liquids", "fluid"};
// An unknown choice prints a line of its own: it separates the menus shown.
const std::string kMarker = "Unrecognized option: 99\n";

// What each settings menu shows after the program read the basalt and ran `change`.
std::vector<std::string> menusAfter(const std::string& change,
                                    const std::vector<std::pair<std::string, std::string>>& files = {}) {
  std::string input = "1\n" + kMorb + "\n" + change;
  for (const char* view : kViews) input += "99\n\n" + std::string(view);
  input += "99\n\nx\n";
  const std::string out = runProgram(input, files);
  std::vector<std::string> blocks;
  std::size_t at = out.find(kMarker);
  while (at != std::string::npos) {
    const std::size_t next = out.find(kMarker, at + kMarker.size());
    if (next == std::string::npos) break;
    blocks.push_back(out.substr(at + kMarker.size(), next - at - kMarker.size()));
    at = next;
  }
  EXPECT_EQ(blocks.size(), static_cast<std::size_t>(kBlocks)) << out;
  blocks.resize(kBlocks);
  return blocks;
}

struct Case {
  const char* name;
  std::string change;
  std::vector<std::pair<Block, std::string>> shown;  // menus that change, and a line each now shows
  std::vector<std::pair<std::string, std::string>> files = {};
};

TEST(Dialogues, EachChangesExactlyTheSettingItNames) {
  const std::vector<std::string> before = menusAfter("");
  ASSERT_NE(before[kBuffer].find(" 3. Select Fayalite-Magnetite-Quartz (current)\n"), std::string::npos)
      << before[kBuffer];

  const std::string nno = "Log fO2 Path: NNO\n";
  const std::vector<Case> cases = {
      {"choice 5: nickel-nickel oxide", "5\n2\nx\n",
       {{kBuffer, " 2. Select Nickel-Nickel Oxide (current)\n"}}},
      {"choice 5: offset", "5\n7\n0.5\nx\n", {{kBuffer, "(current 0.500000 from option 3)"}}},
      {"choice 7: isenthalpic with a reference", "7\n1\n4\n-1000\nx\n",
       {{kConstraint, " 1. Isenthalpic (current)\n"}, {kConstraint, "reference value (-1000.000000)"}}},
      // A kind chosen after another starts from its own stored values.
      {"choice 7: isentropic after isenthalpic", "7\n1\n4\n-1000\n2\nx\n",
       {{kConstraint, " 2. Isentropic (current)\n"}, {kConstraint, "reference value (0.000000)"}}},
      {"choice 8: suppress olivine", "8\nolivine\n1\nx\nx\n",
       {{kOlivine, " 1. Suppress phase olivine (current)\n"}}},
      {"choice 8: fractionate all solids", "8\nall\n4\nx\nx\n",
       {{kAllSolids, " 4. Fractionate all standard solid phases (current)\n"},
        {kAllSolids, " 2. Allow all standard solid phases; optionally limit maximum number\n"
                     " 3. Do not fractionate any solid phases\n"},
        {kOlivine, ""}}},
      // The coefficients the switch stored fractionate nothing once it is off:
      // a limit set for one phase leaves it off, for all the solids too.
      {"choice 8: fractionation on and off, then olivine limited",
       "8\nall\n4\nx\nall\n3\nx\nolivine\n2\n1\nx\nx\n",
       {{kOlivine, " 2. Limit number of olivine allowed to join assemblage (1)\n"
                   " 3. Do not fractionate phase olivine (current)\n"}}},
      {"choice 9: extract all liquids", "9\nliquid\n4\nx\nx\n", {{kAllLiquids, " 4. Extract all liquids  (current)\n"}}},
      // Each line of the menu on its own, the limit's too when there is none.
      {"choice 9: any number of liquids", "9\nliquid\n2\n0\nx\nx\n",
       {{kAllLiquids, " 2. Limit number of multiple liquids allowed to join assemblage (unlimited)\n"
                      " 3. Do not extract any liquids  (current)\n"}}},
      {"choice 9: two liquids", "9\nliquid\n2\n2\nx\nx\n",
       {{kAllLiquids, " 2. Limit number of multiple liquids allowed to join assemblage (2)\n"}}},
      // The ratios the first limit stored extract nothing while extraction is
      // off: a limit set for one liquid leaves it off.
      {"choice 9: three liquids, set for liquid 2", "9\nliquid\n2\n2\nx\nliquid 2\n2\n3\nx\nx\n",
       {{kAllLiquids, " 2. Limit number of multiple liquids allowed to join assemblage (3)\n"},
        {kAllLiquids, " 3. Do not extract any liquids  (current)\n"}}},
      {"choice 9: fluid retained by volume", "9\nfluid\n5\n1\n6\n0.02\nx\nx\n",
       {{kFluid, "(0.020000)"}}},
      {"choice 13: settings file", "13\n1\nnno.zarvo\nx\n", {{kBuffer, " 2. Select Nickel-Nickel Oxide (current)\n"}},
       {{"nno.zarvo", nno}}},
      {"choice 14: settings file", "14\n1\nnno.zarvo\nx\n", {{kBuffer, " 2. Select Nickel-Nickel Oxide (current)\n"}},
       {{"nno.zarvo", nno}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> after = menusAfter(c.change, c.files);
    for (int b = 0; b < kBlocks; ++b) {
      bool named = false;
      for (const auto& [block, line] : c.shown) {
        if (block != b) continue;
        named = true;
        EXPECT_NE(after[b].find(line), std::string::npos) << kNames[b] << ":\n" << after[b];
      }
      if (named) EXPECT_NE(after[b], before[b]) << kNames[b];
      else EXPECT_EQ(after[b], before[b]) << kNames[b];
    }
  }
}

TEST(Dialogues, ViewingASettingsMenuKeepsWhatWasSetBefore) {
  // Olivine suppressed singly, fluid extraction on; then every menu is entered
  // and left without a change, twice.
  const std::string setUp = "8\nolivine\n1\nx\nx\n9\nfluid\n4\nx\nx\n";
  std::string views;
  for (const char* view : kViews) views += view;
  const std::vector<std::string> once = menusAfter(setUp);
  const std::vector<std::string> again = menusAfter(setUp + views + views);
  for (int b = 0; b < kBlocks; ++b) EXPECT_EQ(again[b], once[b]) << kNames[b];
  EXPECT_NE(again[kOlivine].find(" 1. Suppress phase olivine (current)\n"), std::string::npos) << again[kOlivine];
  EXPECT_NE(again[kFluid].find(" 4. Fractionate / degas fluid phase  (current)\n"), std::string::npos)
      << again[kFluid];
}

}  // namespace
