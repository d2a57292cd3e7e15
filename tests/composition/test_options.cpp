// Keyword scanning of qorixpar.txt for Qorix-S and the option echo.
#include <gtest/gtest.h>

#include <map>

#include "composition/options.hpp"
#include "composition/run_state.hpp"

using namespace qorix::composition;

namespace {

struct Case {
  std::vector<std::string> records;
  std::map<int, int> expected;  // slot -> value; slots not named must stay 0
};

}  // namespace

TEST(QorixSOptions, KeywordTableWithSubstringCases) {
  const std::vector<Case> cases = {
      {{}, {}},
      {{"ZQ-MASTER"}, {{kSlotMaster, 1}}},
      {{"SPDF=ALL"}, {{kSlotSpdf, 1}}},
      {{"SPDF=NONE"}, {{kSlotSpdf, 1}}},  // holds "ON"
      {{"SPDF=NOSINGLE"}, {{kSlotSpdf, 2}}},
      {{"SPDF=OFF"}, {}},
      {{"SPDF= 2, 5 ,99"}, {{kSlotSpdf, 3}}},
      {{"NETPOP"}, {{kSlotNetPop, 1}}},
      {{"NETPOP=OFF"}, {}},  // holds "OP=OFF" but does not hide the OP rows
      {{"NETPOP=NONE"}, {}},
      {{"OP=OFF"}, {{kSlotHideOp, 1}}},
      {{"OP=NONE"}, {{kSlotHideOp, 1}}},
      {{"OP=ON"}, {}},
      {{"OP-CONTRIBUTIONS"}, {{kSlotOpContributions, 1}}},
      {{"SCPA"}, {{kSlotMethodKeyword, -1}}},
      {{"SCPA=OFF"}, {}},
      {{"# SCPA"}, {}},
      {{"MMPA"}, {{kSlotMethodKeyword, 1}}},
      {{"MMPA=OFF"}, {}},
      {{"SCPA MMPA"}, {{kSlotMethodKeyword, 1}}},
      {{"MMPA", "SCPA"}, {{kSlotMethodKeyword, -1}}},  // a later record overrides
      {{"CUBE"}, {{kSlotCubeRange, 5}}},
      {{"CUBE=50"}, {{kSlotCubeRange, 5}}},
      {{"CUBE=100"}, {{kSlotCubeRange, 10}}},
      {{"CUBE=20 LOCAL"}, {{kSlotCubeRange, 20}, {kSlotLocal, 1}}},
      {{"CUBE=ALL"}, {{kSlotCubeRange, -1}}},
      {{"CUBE=OFF ESP"}, {{kSlotEsp, 1}}},
      {{"ESP LOCAL"}, {}},  // only on records holding CUBE
      {{"CUBE=10 ESP", "CUBE=OFF"}, {{kSlotEsp, 1}}},  // nothing clears slot 12
  };
  for (const Case& c : cases) {
    OptionVector opts{};
    scan_option_lines(c.records, opts);
    for (int slot = 1; slot <= 14; ++slot) {
      const auto it = c.expected.find(slot);
      const int want = it == c.expected.end() ? 0 : it->second;
      EXPECT_EQ(opts[static_cast<std::size_t>(slot)], want)
          << "slot " << slot << " after " << (c.records.empty() ? "" : c.records.front());
    }
  }
}

TEST(QorixSOptions, RecordsAreCutTo128Characters) {
  OptionVector opts{};
  scan_option_lines({std::string(128, ' ') + "SCPA"}, opts);
  EXPECT_EQ(opts[kSlotMethodKeyword], 0);
}

TEST(QorixSOptions, EchoOfDefaultsAndOfEveryOption) {
  OptionVector opts{};
  const std::vector<std::string> defaults = {
      "   ----- ANALYSIS / OUTPUT PRINTING OPTIONS -----",
      "                                          MMPA - [OFF]",
      "                               net populations - [OFF]",
      "                         spdf orbital analysis - [OFF]",
      "           overlap populations (if applicable) - [ON]",
  };
  EXPECT_EQ(option_echo(opts), defaults);

  scan_option_lines({"ZQ-MASTER", "SCPA", "NETPOP", "SPDF=NOSINGLE", "OP-CONTRIBUTIONS", "CUBE",
                     "OP=OFF"},
                    opts);
  const std::vector<std::string> all = {
      "   ----- ANALYSIS / OUTPUT PRINTING OPTIONS -----",
      "                                        MASTER - [ON]",
      "                                          SCPA - [ON]",
      "       net population printing (if applicable) - [ON]",
      "analysis for fragments with L>1(if applicable) - [ON]",
      " overlap populations in detail (if NF=2)       - [ON]",
      "                           overlap populations - [OFF]",
      "    Gaussian cube file scripts (if applicable) - [ON]",
  };
  EXPECT_EQ(option_echo(opts), all);
}
