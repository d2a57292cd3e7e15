// Options of Qorix-L: keyword order, defaults that depend on the calculation, and the echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bondorder/options.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

namespace {

// Builds the few header fields these tests vary. nmo is set equal to nbf, package defaults to 18
// and spin_sets to 1, so a case names a field only where its expected value depends on it.
Header header_with(int overlap_mode, int nbf, int package = 18, int spin_sets = 1) {
  Header h;
  h.overlap_mode = overlap_mode;
  h.nbf = nbf;
  h.nmo = nbf;
  h.package_code = package;
  h.spin_sets = spin_sets;
  return h;
}

}  // namespace

// Every case reads its records into fresh options and checks one entry. Between records the later
// one wins: LPA=OFF followed by a LOWDIN=ALWAYS record gives 1. Within one record the position of
// the words does not decide: LOWDIN=ALWAYS LPA=OFF gives 0, and MULTI-CENTER=3 beats an OFF
// written after it.
TEST(Options, KeywordsInTheirOrderOfTesting) {
  struct Case {
    std::vector<std::string> records;
    Header header;
    OptionEntry entry;
    int expected;
  };
  // 100 basis functions lie below the Lowdin limit, which the cases put between 500 (on by
  // default) and 501 (off unless ALWAYS asks for it).
  const Header gaussian = header_with(1, 100);
  // Several rows pin edges of the parsing. MULTI-CENTER=30 counts as 3, a # anywhere drops the
  // whole record including the words before it, and lower case is not recognized. A keyword must
  // end by column 128: 122 blanks plus the six letters of NOSYMM just fit, 123 do not. Overlap
  // mode 0 forces Lowdin and the eigenvectors off, and so does LOWDIN=OFF for S-EIGV.
  const Case cases[] = {
      {{"MULTI-CENTER=30"}, gaussian, kOptMultiCenter, 3},
      {{"MULTI-CENTER=3 MULTI-CENTER=OFF"}, gaussian, kOptMultiCenter, 3},
      {{"MULTI-CENTER=OFF MULTI-CENTER=6"}, gaussian, kOptMultiCenter, 6},
      {{"S-EIGV=OFF"}, gaussian, kOptOverlapEigenvectors, 0},
      {{"S-EIGV"}, gaussian, kOptOverlapEigenvectors, 1},
      {{"LOWDIN=ALWAYS LPA=OFF"}, gaussian, kOptLowdin, 0},
      {{"LPA=OFF", "LOWDIN=ALWAYS"}, gaussian, kOptLowdin, 1},
      {{"LOWDIN=ALWAYS"}, header_with(0, 10), kOptLowdin, 0},
      {{"LOWDIN=ALWAYS", "S-EIGV"}, header_with(0, 10), kOptOverlapEigenvectors, 0},
      {{}, header_with(1, 500), kOptLowdin, 1},
      {{}, header_with(1, 501), kOptLowdin, 0},
      {{"LPA=ALWAYS"}, header_with(1, 501), kOptLowdin, 1},
      {{"LOWDIN=OFF", "S-EIGV"}, gaussian, kOptOverlapEigenvectors, 0},
      {{"# GUESS=CARDS"}, gaussian, kOptGuess, 0},
      {{"NOSYMM   # no symmetry"}, gaussian, kOptNoSymmetry, 0},
      {{"NOSYMM"}, gaussian, kOptNoSymmetry, 1},
      {{"GUESS=CARDS"}, gaussian, kOptGuess, 1},
      {{"GUESS=CARDS"}, header_with(1, 10, 17), kOptGuess, 0},
      {{"nosymm"}, gaussian, kOptNoSymmetry, 0},
      {{std::string(123, ' ') + "NOSYMM"}, gaussian, kOptNoSymmetry, 0},
      {{std::string(122, ' ') + "NOSYMM"}, gaussian, kOptNoSymmetry, 1},
      {{"PROJECTION=FULL", "PROJECTION=OCCUPIED"}, gaussian, kOptProjection, 2},
      {{"MO-ANALYSIS"}, gaussian, kOptFrontier, 1},
      {{"ZQ-MASTER"}, gaussian, kOptMaster, 1},
      {{}, gaussian, kOptPackage, 18},
      {{}, header_with(0, 10), kOptOverlapMode, 0},
  };
  for (const Case& c : cases) {
    Options options;
    read_options(c.header, options, c.records);
    // The message names the first record and the entry. An empty list has no element 0, hence the
    // substitute text.
    EXPECT_EQ(options[c.entry], c.expected)
        << (c.records.empty() ? std::string("(no records)") : c.records[0]) << " entry " << c.entry;
  }
}

// Without a record list, read_options looks for the parameter file itself, and the new directory
// holds none. Lowdin still comes out as 1 because the header has overlap mode 1 and just 20 basis
// functions.
TEST(Options, MissingParameterFileKeepsDefaults) {
  qt::TempDir dir;
  Options options;
  read_options(header_with(1, 20), options);
  EXPECT_EQ(options[kOptLowdin], 1);
  EXPECT_EQ(options[kOptMultiCenter], 0);
  EXPECT_EQ(options[kOptGuess], 0);
}

// Compares both parts of the echo with the full expected text, so spacing and line order count
// too. Printing the second part can also change the options, which order_after checks.
TEST(Options, EchoLines) {
  struct Case {
    std::vector<std::string> records;
    int spin_sets;
    int package;
    int fragments;
    std::string head, rest;
    int order_after;
  };
  const std::string head = " ------------- PROGRAM EXECUTION OPTIONS ---------------\n";
  // Expected for package 18; the cases with package 17 have no guess line at all.
  const std::string guess_off = " write the wave function guess file (GUESS=CARDS) - [OFF]\n";
  const std::string tail_default =
      "         print eigenvectors of the overlap matrix - [OFF]\n"
      "                       Lowdin population analysis - [ON]\n"
      "                         symmetry (if applicable) - [ON]\n";
  // The fragment counts 300 and 301 straddle the limit for multi-center analysis. At 300 an order
  // of 4 is kept and echoed as a 3-center and a 4-center line; at 301 an order of 3 is echoed as
  // N/A and reset to 0. The line on the alpha/beta overlap matrix appears with two spin sets.
  const Case cases[] = {
      {{}, 1, 18, 5, head + guess_off,
       "            analysis of multi-center interactions - [OFF]\n" + tail_default + "\n", 0},
      {{"MULTI-CENTER=4"}, 1, 17, 300, head,
       "            the analysis of 3-center interactions - [ON]\n"
       "            the analysis of 4-center interactions - [ON]\n" +
           tail_default + "\n",
       4},
      {{"MULTI-CENTER=3"}, 1, 17, 301, head,
       "         the analysis of multi-center interactions - [N/A]\n"
       "                               because of NF > 300.\n" +
           tail_default + "\n",
       0},
      {{"ZQ-MASTER", "GUESS=CARDS", "PROJECTION=OCCUPIED", "MO-ANALYSIS", "NOSYMM", "S-EIGV"}, 2, 18,
       2, head + " write the wave function guess file (GUESS=CARDS) - [ON]\n",
       "                                           MASTER - [ON]\n"
       "            analysis of multi-center interactions - [OFF]\n"
       "         print eigenvectors of the overlap matrix - [ON]\n"
       "                       Lowdin population analysis - [ON]\n"
       "                                         symmetry - [OFF]\n"
       "       occupied <alpha MO|beta MO> overlap matrix - [ON]\n"
       "    the analysis of MO characters via bond orders - [ON]\n\n",
       0},
      {{}, 2, 17, 2, head,
       "            analysis of multi-center interactions - [OFF]\n" + tail_default +
           "                <alpha MO|beta MO> overlap matrix - [OFF]\n\n",
       0},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    const Header header = header_with(1, 20, c.package, c.spin_sets);
    Options options;
    read_options(header, options, c.records);
    {
      // The inner blocks end the life of each writer before its file is read back below.
      TextWriter console("head.txt");
      print_option_echo_head(console, header, options);
    }
    {
      TextWriter console("rest.txt");
      print_option_echo_rest(console, header, c.fragments, options);
    }
    EXPECT_EQ(qt::read_file("head.txt"), c.head);
    EXPECT_EQ(qt::read_file("rest.txt"), c.rest) << c.fragments;
    // Must come after print_option_echo_rest, which clears the order when there are too many
    // fragments.
    EXPECT_EQ(options[kOptMultiCenter], c.order_after);
  }
}
