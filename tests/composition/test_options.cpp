// Keyword scanning of qorixpar.txt for Qorix-S and the option echo.
#include <gtest/gtest.h>

#include "composition/options.hpp"

using namespace qorix::composition;

namespace {

// The rows fill expected with designated initializers, so Options must stay an aggregate and each
// row must name its fields in their declaration order, as in cube_range before local.
struct Case {
  std::vector<std::string> records;
  Options expected;  // fields not named keep their defaults
};

}  // namespace

TEST(QorixSOptions, KeywordTableWithSubstringCases) {
  const std::vector<Case> cases = {
      {{}, {}},
      {{"ZQ-MASTER"}, {.master = true}},
      {{"SPDF=ALL"}, {.spdf = 1}},
      {{"SPDF=NONE"}, {.spdf = 1}},  // holds "ON"
      {{"SPDF=NOSINGLE"}, {.spdf = 2}},
      {{"SPDF=OFF"}, {}},
      {{"SPDF= 2, 5 ,99"}, {.spdf = 3}},
      {{"NETPOP"}, {.net_populations = true}},
      {{"NETPOP=OFF"}, {}},  // holds "OP=OFF" but does not hide the OP rows
      {{"NETPOP=NONE"}, {}},
      {{"OP=OFF"}, {.hide_overlap_populations = true}},
      {{"OP=NONE"}, {.hide_overlap_populations = true}},
      {{"OP=ON"}, {}},
      {{"OP-CONTRIBUTIONS"}, {.op_contributions = true}},
      {{"SCPA"}, {.method_keyword = -1}},
      {{"SCPA=OFF"}, {}},
      {{"# SCPA"}, {}},
      {{"MMPA"}, {.method_keyword = 1}},
      {{"MMPA=OFF"}, {}},
      {{"SCPA MMPA"}, {.method_keyword = 1}},
      {{"MMPA", "SCPA"}, {.method_keyword = -1}},  // a later record overrides
      {{"CUBE"}, {.cube_range = 5}},
      {{"CUBE=50"}, {.cube_range = 5}},
      {{"CUBE=100"}, {.cube_range = 10}},
      {{"CUBE=20 LOCAL"}, {.cube_range = 20, .local = true}},
      {{"CUBE=ALL"}, {.cube_range = -1}},
      {{"CUBE=OFF ESP"}, {.esp = true}},
      {{"ESP LOCAL"}, {}},  // only on records holding CUBE
      {{"CUBE=10 ESP", "CUBE=OFF"}, {.esp = true}},  // nothing clears ESP
  };
  for (const Case& c : cases) {
    // A fresh object per row matters because scanning adds to what is already there: the last row
    // shows esp surviving a later CUBE=OFF, so a shared object would carry it into other rows.
    Options options;
    scan_option_lines(c.records, options);
    // The whole struct is compared, so a keyword that also disturbs an unrelated field fails its
    // row. The guard is needed because front() on the empty first row would be undefined.
    EXPECT_TRUE(options == c.expected) << "after " << (c.records.empty() ? "" : c.records.front());
  }
}

TEST(QorixSOptions, RecordsAreCutTo128Characters) {
  Options options;
  // The 128 blanks put the S in column 129, so the entire keyword lies past the cut and the method
  // stays 0 instead of becoming -1.
  scan_option_lines({std::string(128, ' ') + "SCPA"}, options);
  EXPECT_EQ(options.method_keyword, 0);
}

TEST(QorixSOptions, EchoOfDefaultsAndOfEveryOption) {
  Options opts;
  const std::vector<std::string> defaults = {
      "   ----- ANALYSIS / OUTPUT PRINTING OPTIONS -----",
      "                                          MMPA - [OFF]",
      "                               net populations - [OFF]",
      "                         spdf orbital analysis - [OFF]",
      "           overlap populations (if applicable) - [ON]",
  };
  // Vector equality pins line order and padding too; with defaults, the MASTER and cube lines are
  // absent rather than shown as [OFF].
  EXPECT_EQ(option_echo(opts), defaults);

  // The records are deliberately out of echo order: OP=OFF comes last here, yet its line precedes
  // the cube line. It also leaves the OP-CONTRIBUTIONS line at [ON].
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
