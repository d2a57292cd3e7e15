// The parameter records of Qorix-FO: the FO parameter record, keywords, FLIP and mixing records.
#include <gtest/gtest.h>

#include <cmath>

#include "fo_test_support.hpp"
#include "fragorbital/options.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

struct Applied {
  Options options;
  CalculationTable table;
  std::string console;
};

Applied apply(const std::vector<std::string>& records, int nf = 2) {
  Applied result;
  result.table.nf = nf;
  // The table holds nf + 1 entries because fragments are numbered from 1: with nf = 12, table[12]
  // must exist.
  result.table.calc.assign(static_cast<std::size_t>(nf) + 1, Calculation{});
  result.console = qt::written_text([&](TextWriter& console) {
    apply_parameter_records(records, result.options, result.table, console);
  });
  return result;
}

}  // namespace

TEST(FoOptions, ParameterRecordsSetTheSettings) {
  qt::TempDir dir;
  struct Case {
    std::vector<std::string> records;
    float threshold, shift1, shift2, print, xpose, window;
    // Indexed like Options::opts, with entry 0 not compared and values left out being zero: {0, 0,
    // 0, 1} expects entry 3 set and the others up to 8 clear.
    std::array<int, 11> entries;
  };
  // FORMAT.P = n sets the print threshold to 10^-n: 2 gives 0.01 and 0 gives 1.0. NOCHECK turns
  // entry 1 from 1 into 2 when it stands in the same record as ZQ-MASTER; in a record of its own
  // before it, it does not. Away from the marker line a # disables the record even when it follows
  // the keyword, as in "MO-FO # later". CORE 100 has no decimal point and so gives 10.0.
  const Case cases[] = {
      {{}, 4.0f, 0.0f, 0.0f, 0.1f, 0.0f, 100.0f, {}},
      // The marker line holds "#" and still counts; an out-of-range threshold becomes 4.0.
      {{"##### Qorix-FO #####", "150 1.5 -0.5"}, 4.0f, 1.5f, -0.5f, 0.1f, 0.0f, 100.0f, {}},
      // The three values may spread over two records; both are consumed.
      {{"##### Qorix-FO #####", "2.0", "0.3 0.1", "MO-FO"}, 2.0f, 0.3f, 0.1f, 0.1f, 0.0f, 100.0f,
       {0, 0, 0, 1}},
      {{"FO OVERLAP=OFF", "#FO OVERLAP", "MO-FO # later"}, 4.0f, 0, 0, 0.1f, 0, 100.0f, {}},
      {{"FO OVERLAP", "LCFO", "FORMAT.P = 2", "NOSYMM", "NO-NORM-CHECK"}, 4.0f, 0, 0, 0.01f, 0,
       100.0f, {0, 0, 0, 0, 1, 1, 1, 1}},
      {{"ZQ-MASTER NOCHECK"}, 4.0f, 0, 0, 0.1f, 0, 100.0f, {0, 2}},
      {{"NOCHECK", "ZQ-MASTER"}, 4.0f, 0, 0, 0.1f, 0, 100.0f, {0, 1}},
      // Fixed columns: CORE in 6-11, XPOSE in 7-12; no decimal point means one implied decimal.
      {{"CORE  -50.0", "XPOSE   2.5"}, 4.0f, 0, 0, 0.1f, 2.5f, 50.0f, {}},
      {{"CORE 100", "FORMAT.P = 0"}, 4.0f, 0, 0, 1.0f, 0, 10.0f, {}},
      // A marker record without "#" goes on to the keyword tests.
      {{"Qorix-FO MO-FO NOSYMM", "2.0 0.5 0.1"}, 2.0f, 0.5f, 0.1f, 0.1f, 0, 100.0f, {0, 0, 0, 1, 0, 1}},
      // Numbers that are not finite, or outside what the setting means, leave the defaults; the
      // values after them are still read.
      {{"##### Qorix-FO #####", "1e400 1e400 0.5", "CORE  1e400", "XPOSE 1e400"}, 4.0f, 0, 0.5f, 0.1f,
       0, 100.0f, {}},
      {{"##### Qorix-FO #####", "2.0 -2e6 0.5", "CORE -2.e6", "XPOSE 12345."}, 2.0f, 0, 0.5f, 0.1f, 0,
       100.0f, {}},
      // The threshold's range holds also when a later word ends the read.
      {{"##### Qorix-FO #####", "150 x 0.5"}, 4.0f, 0, 0, 0.1f, 0, 100.0f, {}},
  };
  for (const Case& c : cases) {
    // apply starts from default Options, so a setting that the records do not name is expected at
    // its default and nothing carries over between cases.
    Applied a = apply(c.records);
    // The sign of the window is dropped before the comparison, so CORE -50.0 is expected as 50.0.
    a.options.energy_window = std::fabs(a.options.energy_window);
    const Options& o = a.options;
    EXPECT_EQ(o.drawing_threshold, c.threshold);
    EXPECT_EQ(o.shift_first, c.shift1);
    EXPECT_EQ(o.shift_rest, c.shift2);
    EXPECT_EQ(o.print_threshold, c.print);
    EXPECT_EQ(o.xpose, c.xpose);
    EXPECT_EQ(o.energy_window, c.window);
    for (int e = 1; e <= 8; ++e) EXPECT_EQ(o.opts[e], c.entries[static_cast<std::size_t>(e)]) << "entry " << e;
  }
}

TEST(FoOptions, RefusedValuesAreNamedOnTheConsole) {
  qt::TempDir dir;
  // The words of the parameter record are judged one by one: 1e400 is beyond a double, 2e6 is
  // above the limit of 1000000 and x is no number. A refused threshold falls back to 4.0, while a
  // refused shift keeps its setting.
  const Applied a = apply({"##### Qorix-FO #####", "1e400 2e6 x", "CORE  1e400", "XPOSE 1e400"});
  EXPECT_EQ(a.console,
            "\n Parameter value refused: 1e400\n"
            " The drawing threshold (%) must be a number from 0 to 100; it becomes 4.0.\n"
            "\n Parameter value refused: 2e6\n"
            " The FO energy shift of fragment 1 (eV) must be a number from -1000000 to 1000000;"
            " the setting is not changed.\n"
            "\n Parameter value refused: x\n"
            " The FO parameter record must hold three numbers; the settings not read are not"
            " changed.\n"
            "\n Parameter value refused: 1e400\n"
            " The CORE energy window (eV) must be a number from -1000000 to 1000000 in columns 6-11;"
            " the setting is not changed.\n"
            "\n Parameter value refused: 1e400\n"
            " The XPOSE value must be a number from -9999 to 9999 in columns 7-12; the setting is"
            " not changed.\n");
  // Values in range must leave the console empty, even where they only repeat the defaults.
  EXPECT_EQ(apply({"##### Qorix-FO #####", "4.0 0.0 0.0", "CORE 100.0", "XPOSE   2.5"}).console, "");
}

TEST(FoOptions, FlipNamesFragmentsByBlankNumberAndX) {
  qt::TempDir dir;
  // The text 12x also contains 2x, so the blank before the number is needed to keep fragment 2
  // from being flipped as well.
  Applied a = apply({"FLIP 12x 1x"}, 12);
  EXPECT_TRUE(a.table[1].flipped());
  EXPECT_FALSE(a.table[2].flipped());
  EXPECT_TRUE(a.table[12].flipped());
  EXPECT_EQ(a.table[12].spin_map[0], 2);
  EXPECT_NE(a.console.find(" Fragment    1: swapping alpha- and beta-spin FOs\n"), std::string::npos);
  EXPECT_NE(a.console.find(" Fragment   12: swapping alpha- and beta-spin FOs\n"), std::string::npos);
  EXPECT_FALSE(apply({"#FLIP 2x"}).table[2].flipped());
}

TEST(FoOptions, MixingRecordsCarryTheirFixedColumnValues) {
  qt::TempDir dir;
  // The value columns count from the end of the keyword, so MIXINGBETA, four characters longer
  // than MIXING, has its fields four columns further on.
  Applied a = apply({"MIXING   3   2  0.100  0.200", "MIXINGBETA   4   1    100    200",
                     "#MIXING    1   1  0.500  0.100"});
  // The option is a flag and not a count: two records are kept and it is still 1.
  EXPECT_EQ(a.options.opts[kOptMixing], 1);
  ASSERT_EQ(a.options.mixing.size(), 2u);
  const MixingRecord& alpha = a.options.mixing[0];
  EXPECT_EQ(alpha.spin, 1);
  EXPECT_EQ(alpha.fo1, 3);
  EXPECT_EQ(alpha.fo2, 2);
  EXPECT_DOUBLE_EQ(alpha.fraction, 0.1);
  EXPECT_DOUBLE_EQ(alpha.overlap, 0.2);
  const MixingRecord& beta = a.options.mixing[1];
  EXPECT_EQ(beta.spin, 2);
  EXPECT_EQ(beta.fo1, 4);
  EXPECT_EQ(beta.fo2, 1);
  EXPECT_DOUBLE_EQ(beta.fraction, 0.1);  // three implied decimals
  EXPECT_DOUBLE_EQ(beta.overlap, 0.2);
  EXPECT_TRUE(beta.readable);
}

TEST(FoOptions, EchoLines) {
  qt::TempDir dir;
  // The options are set directly and not read from records, so what is not set here, such as the
  // threshold of 4.00 % and the energy range of 100 eV, is echoed at its default.
  Options options;
  options.opts[kOptRunMode] = 1;
  options.opts[kOptMaster] = 1;
  options.opts[kOptNoNormCheck] = 1;
  const std::string echo = qt::written_text([&](TextWriter& console) {
    print_execution_parameters(console, options);
    print_option_status(console, options);
  });
  // Entries that switch something off are echoed inverted: kOptNoNormCheck = 1 shows the
  // normalization check as [OFF], while symmetry shows [ON] because nothing here has switched it
  // off.
  EXPECT_EQ(echo,
            "\n"
            " ----- The execution parameters from QORIXPAR.TXT -----\n"
            " Orb. contrib.% threshold for drawing:   4.00 %  (default)\n"
            " Shift the FO energies (fragment 1) by   0.00 eV\n"
            " Shift the FO energies (fragment 2) by   0.00 eV\n"
            " Energy range for drawing the MO diagram: from  -100.0 to   100.0 eV\n"
            "                                       master - [ON]\n"
            "          donation and back-donation printing - [ON]\n"
            "                   FO overlap matrix printing - [OFF]\n"
            "                      LCFO-MO matrix printing - [OFF]\n"
            "                   use symmetry (if possible) - [ON]\n"
            "                  orbital normalization check - [OFF]\n");
}
