// The pseudobond settings of the parameter file, the pseudobond lines and the attribute sections.
#include <gtest/gtest.h>

#include "bondorder/chimera_files.hpp"
#include "qorix_l_test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

// Feeds PSEUDOBONDS= records through pseudobond_settings into CHIMERA2 and compares both the
// pseudobond file and the console text; a second test checks the sections CHIMERA writes. Each
// case starts from the built-in three decimals, threshold 0.1 and blue, and a later record
// replaces the values of an earlier one. Expected lines run with the lower atom number outermost:
// 1-2, 1-3, 1-4, 2-3, 3-4.
TEST(Chimera2, EachPseudobondsForm) {
  // Bond orders of the pairs (1,2), (1,3), (2,3) and (1,4)...(3,4).
  Matrix b(4, 4);
  // Only the elements with the larger atom number first are filled, so the 0.954 expected for pair
  // 1-2 has to come from b(2, 1).
  b(2, 1) = 0.954;
  b(3, 1) = 0.1;
  b(3, 2) = 0.25;
  // A bond order equal to the threshold gets a line: once -0.5 is raised to 0.000, the 0.0 of pair
  // 1-4 is listed and the -0.02 of pair 2-4 is not.
  b(4, 1) = 0.0;
  b(4, 2) = -0.02;
  // The comparison uses the unrounded value: 0.2499 misses a threshold of 0.25 although two
  // decimals would show it as 0.25, and under 0.1 it is listed as 0.250.
  b(4, 3) = 0.2499;
  struct Case {
    std::vector<std::string> records;
    std::string console;
    std::string lines;
    std::string notice = "";  // a console line on a refused value, before the settings line
  };
  const std::string p12 = "@/serialNumber=1\t@/serialNumber=2\t";
  const std::string p13 = "@/serialNumber=1\t@/serialNumber=3\t";
  const std::string p23 = "@/serialNumber=2\t@/serialNumber=3\t";
  const std::string p14 = "@/serialNumber=1\t@/serialNumber=4\t";
  const std::string p34 = "@/serialNumber=3\t@/serialNumber=4\t";
  // A refused value leaves only its own setting alone: "x 0.9 red" keeps three decimals but still
  // takes the threshold and the color. A record behind # or with its keyword after 40 blanks has
  // no effect. 4294967298 is 2^32 + 2, which would turn into 2 if cut to 32 bits.
  const Case cases[] = {
      // The built-in 0.1 is a single-precision value just above 0.1: a bond order of 0.1 is out.
      {{}, " UCSF Chimera pseudobonds: N.NNN threshold=0.100 color=blue",
       p12 + "blue\t0.954\n" + p23 + "blue\t0.250\n" + p34 + "blue\t0.250\n"},
      {{"PSEUDOBONDS= 3 0.1 blue"}, " UCSF Chimera pseudobonds: N.NNN threshold=0.100 color=blue",
       p12 + "blue\t0.954\n" + p13 + "blue\t0.100\n" + p23 + "blue\t0.250\n" + p34 + "blue\t0.250\n"},
      {{"PSEUDOBONDS= 2 0.25 red"}, " UCSF Chimera pseudobonds: N.NN threshold=0.250 color=red",
       p12 + "red\t0.95\n" + p23 + "red\t0.25\n"},
      {{"PSEUDOBONDS= 3 -0.5 blue"}, " UCSF Chimera pseudobonds: N.NNN threshold=0.000 color=blue",
       p12 + "blue\t0.954\n" + p13 + "blue\t0.100\n" + p14 + "blue\t0.000\n" + p23 + "blue\t0.250\n" + p34 +
           "blue\t0.250\n"},
      {{"PSEUDOBONDS= 2 0.25 red", "# PSEUDOBONDS= 1 0.5 green"}, " UCSF Chimera pseudobonds: N.NN threshold=0.250 color=red",
       p12 + "red\t0.95\n" + p23 + "red\t0.25\n"},
      {{"PSEUDOBONDS= 2 0.25 red", "PSEUDOBONDS= 1 0.9 green"}, " UCSF Chimera pseudobonds: N.N threshold=0.900 color=green",
       p12 + "green\t1.0\n"},
      {{"PSEUDOBONDS= 5 0.9"}, " UCSF Chimera pseudobonds: N.NNN threshold=0.900 color=blue", p12 + "blue\t0.954\n"},
      {{"PSEUDOBONDS= x 0.9 red"}, " UCSF Chimera pseudobonds: N.NNN threshold=0.900 color=red", p12 + "red\t0.954\n",
       " The PSEUDOBONDS= digits x are not a whole number; the setting is not changed."},
      // A threshold that is no finite number keeps the setting before it.
      {{"PSEUDOBONDS= -5 1e400"}, " UCSF Chimera pseudobonds: N.NNN threshold=0.100 color=blue",
       p12 + "blue\t0.954\n" + p23 + "blue\t0.250\n" + p34 + "blue\t0.250\n",
       " The PSEUDOBONDS= threshold 1e400 is not a finite number; the setting is not changed."},
      // Digits beyond an integer mean three decimals, never the one or two of a cut-off value.
      {{"PSEUDOBONDS= 2 0.25 red", "PSEUDOBONDS= 4294967298 -1D999 green"},
       " UCSF Chimera pseudobonds: N.NNN threshold=0.250 color=green",
       p12 + "green\t0.954\n" + p23 + "green\t0.250\n",
       " The PSEUDOBONDS= threshold -1D999 is not a finite number; the setting is not changed."},
      {{std::string(40, ' ') + "PSEUDOBONDS= 1 0.9 green"}, " UCSF Chimera pseudobonds: N.NNN threshold=0.100 color=blue",
       p12 + "blue\t0.954\n" + p23 + "blue\t0.250\n" + p34 + "blue\t0.250\n"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    {
      // Both writers end with the inner scope, so their text is complete in the files before it is
      // read back.
      TextWriter pseudobonds("p.txt");
      TextWriter console("console.txt");
      CHIMERA2(pseudobonds, console, 4, b, pseudobond_settings(c.records));
    }
    // Each console message follows an empty line of its own, so a notice adds one more such pair
    // ahead of the settings line.
    const std::string notice = c.notice.empty() ? "" : "\n" + c.notice + "\n";
    // The first case has no records, so records[0] may be used as the failure label only after the
    // check for empty.
    EXPECT_EQ(qt::read_file("console.txt"), notice + "\n" + c.console + "\n") << (c.records.empty() ? "" : c.records[0]);
    EXPECT_EQ(qt::read_file("p.txt"), c.lines) << (c.records.empty() ? "" : c.records[0]);
  }
}

TEST(Chimera, SectionsOfEveryKind) {
  qt::TempDir dir;
  {
    TextWriter attributes("a.txt");
    const std::vector<double> values{-0.3, 12.345};
    // Kind 9 has no attribute name: its section starts directly at the recipient line, which is
    // why the expected text ends with the body twice.
    for (int kind : {1, 2, 3, 4, 9}) CHIMERA(attributes, kind, values);
  }
  // Serial numbers count from 1 by position in the vector, and values are rounded to two decimals.
  const std::string body = "recipient: atoms\nmatch mode: 1-to-1\n\t@/serialNumber=1\t-0.30\n\t@/serialNumber=2\t12.35\n";
  EXPECT_EQ(qt::read_file("a.txt"), "attribute: spin_MPA\n" + body + "attribute: spin_LPA\n" + body +
                                        "attribute: totalValence\n" + body + "attribute: freeValence\n" + body + body);
}
