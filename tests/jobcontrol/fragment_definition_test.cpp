// User-defined fragments: the list read against INPUT.c, the fragment table and map written
// byte for byte, and every list error reported without touching anything beyond the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "jobcontrol/fragment_definition.hpp"
#include "test_support.hpp"

namespace qorix::jobcontrol {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

// DEFINEFRAGMENTS takes the number of basis functions from the line after the six header lines, so
// this must run before define(). The count set here is the upper limit for list entries and
// decides how many functions are left over.
void write_coefficient_header(int basis_count) {
  std::string text;
  for (int record = 1; record <= 6; ++record) text += " header record\n";
  text += std::to_string(basis_count) + " " + std::to_string(basis_count) + " 4 4 1 0 0\n";
  write_file("INPUT.c", text);
}

// The converter's atom map: basis functions 2a-1 and 2a belong to atom a.
void write_atom_map(int basis_count) {
  // The first line holds 2 here, whereas the map that DEFINEFRAGMENTS writes to the same file
  // starts with 0.
  std::string text = "   2\n";
  char line[32];
  for (int i = 1; i <= basis_count; ++i) {
    // Integer division pairs the functions: 1 and 2 give atom 1, 7 and 8 give atom 4, so eight
    // functions make four atoms.
    std::snprintf(line, sizeof line, "%8d   %4d\n", i, (i + 1) / 2);
    text += line;
  }
  write_file("INPUT.ind", text);
}

// Builds the INPUT.ind text expected after a successful run: owners[i] is the fragment that holds
// basis function i + 1. Leftover functions carry the number after the last listed fragment.
std::string fragment_map(const std::vector<int>& owners) {
  std::string text = "   0\n";
  char line[32];
  for (std::size_t i = 0; i < owners.size(); ++i) {
    std::snprintf(line, sizeof line, "%8zu%8d\n", i + 1, owners[i]);
    text += line;
  }
  return text;
}

struct Outcome {
  int result;
  std::string console;
};

// Writes the list into the current directory, so the caller needs a live TempDir and, except when
// its absence is the point, an INPUT.c already in place.
Outcome define(const std::string& list, bool atom_list = false) {
  write_file("frags.txt", list);
  ::testing::internal::CaptureStdout();
  // The call has to finish before GetCapturedStdout, which ends the capture and hands over the
  // text.
  const int result = DEFINEFRAGMENTS("frags.txt", atom_list);
  return {result, ::testing::internal::GetCapturedStdout()};
}

TEST(DefineFragments, RangeWithLeftoversByteForByte) {
  TempDir dir;
  write_coefficient_header(8);
  // A 0 opens a range given by the next two entries. Both lists mean functions 1 to 5: commas work
  // like blanks, and the bounds may come in either order. The second pass runs over the first
  // one's output, so the exact comparison also shows that the files are replaced, not appended to.
  for (const char* list : {"1\n0 1 5\nDonor\n", "1\n0, 5, 1\nDonor\n"}) {
    const Outcome outcome = define(list);
    EXPECT_EQ(outcome.result, kFragmentsDefined) << list;
    // The columns are the kind of list (1 for basis functions, 2 for atoms), the entries counted
    // after ranges are expanded, and the functions claimed. Functions 6 to 8 remain, hence 3 and 3
    // for the leftovers.
    EXPECT_EQ(read_file("INPUT.s03"), "Donor\n    1    5    5\nLeftovers\n    1    3    3\n");
    EXPECT_EQ(read_file("INPUT.ind"), fragment_map({1, 1, 1, 1, 1, 2, 2, 2}));
  }
}

TEST(DefineFragments, ConsoleOfOneFragment) {
  TempDir dir;
  write_coefficient_header(8);
  const Outcome outcome = define("1\n0 1 5\nDonor\n");
  // The label is printed padded with blanks to 80 columns: 5 letters and 75 blanks.
  const std::string label = "Donor" + std::string(75, ' ');
  const std::string expected =
      "\n Reading the fragment list from the file frags.txt\n"
      " 1\n"
      " \u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
      " \u2502  Fragment    1 \u2502\n"
      " \u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n"
      " Centers:     1    2    3    4    5\n"
      " Number of orbitals:    5\n"
      " Label: " + label + "\n"
      "\nChecking for the leftovers...\n\n"
      " \u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
      " \u2502  Fragment    2 \u2502\n"
      " \u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n"
      " Number of orbitals:     3\n";
  EXPECT_EQ(outcome.console, expected);
}

// A line with all 40 slots filled is continued on the next line; a shorter one closes the
// fragment's list. The 50 functions leave room for leftovers in both cases: 50 - 42 = 8 and 50 -
// 39 = 11.
TEST(DefineFragments, FortyEntriesContinueTheListThirtyNineEndIt) {
  TempDir dir;
  write_coefficient_header(50);
  std::string forty, thirty_nine;
  for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + " ";
  for (int i = 1; i <= 39; ++i) thirty_nine += std::to_string(i) + ",";

  Outcome outcome = define("1\n" + forty + "\n41 42\nBig\n");
  EXPECT_EQ(outcome.result, kFragmentsDefined);
  EXPECT_EQ(read_file("INPUT.s03"), "Big\n    1   42   42\nLeftovers\n    1    8    8\n");

  // The 39-entry line ends the list; the next line is the label.
  outcome = define("1\n" + thirty_nine + "\nShort\n");
  EXPECT_EQ(outcome.result, kFragmentsDefined);
  EXPECT_EQ(read_file("INPUT.s03"), "Short\n    1   39   39\nLeftovers\n    1   11   11\n");
}

// The closing -2 marks the entries as atoms. Atoms 1 and 3 bring functions 1, 2, 5 and 6, and atom
// 2 brings 3 and 4, which leaves 7 and 8. INPUT.ind is both input and output here: the converter's
// map is read from it, then the fragment map takes its place.
TEST(DefineFragments, AtomListWithTheConvertersMap) {
  TempDir dir;
  write_coefficient_header(8);
  write_atom_map(8);
  const Outcome outcome = define("2\n1 3 -2\nOuter atoms\n2 -2\nMiddle\n", true);
  EXPECT_EQ(outcome.result, kFragmentsDefined);
  EXPECT_NE(outcome.console.find(" Number of atoms:    2\n"), std::string::npos);
  // Atom fragments have kind 2 and count atoms before functions, so two atoms give 2 and 4. The
  // leftovers are counted as basis functions even here, with kind 1.
  EXPECT_EQ(read_file("INPUT.s03"),
            "Outer atoms\n    2    2    4\nMiddle\n    2    1    2\nLeftovers\n    1    2    2\n");
  EXPECT_EQ(read_file("INPUT.ind"), fragment_map({1, 1, 2, 2, 1, 1, 3, 3}));
}

// Fragment A lists its functions singly and B uses a range; together they cover all four, so
// neither the table nor the map may gain a third fragment.
TEST(DefineFragments, EveryFunctionClaimedGivesNoLeftovers) {
  TempDir dir;
  write_coefficient_header(4);
  const Outcome outcome = define("2\n1 2\nA\n0 3 4\nB\n");
  EXPECT_EQ(outcome.result, kFragmentsDefined);
  EXPECT_NE(outcome.console.find("No Leftovers"), std::string::npos);
  EXPECT_EQ(read_file("INPUT.s03"), "A\n    1    2    2\nB\n    1    2    2\n");
  EXPECT_EQ(read_file("INPUT.ind"), fragment_map({1, 1, 2, 2}));
}

TEST(DefineFragments, ListErrorsAreReportedAndRemoveTheMap) {
  struct Case {
    const char* name;
    std::string list;
    // Also decides whether the converter's map is written first; without it an atom list is
    // refused whatever its entries are.
    bool atom_list;
    const char* message;  // a line the console must hold
  };
  std::string forty_one;
  for (int i = 1; i <= 41; ++i) forty_one += "1 ";
  // Entries 1 to 38, then 0 and 39, fill exactly 40 slots, so the list continues and the end of
  // the range, 40, falls on the next line.
  std::string range_split;
  for (int i = 1; i <= 38; ++i) range_split += std::to_string(i) + " ";
  range_split += "0 39\n40\nSplit\n";
  const Case cases[] = {
      {"duplicate inside a fragment", "1\n1 2 1\nA\n", false,
       " There is a duplication in Fragment    1\n"},
      {"duplicate across fragments", "3\n1 2\nA\n3\nB\n2 4\nC\n", false,
       " Duplication in Fragments    3 and    1 AO:    2\n"},
      {"duplicate inside a range", "1\n3 0 1 4\nA\n", false, " Duplication in Fragment 1\n"},
      {"range end below 1", "1\n0 -3 4\nA\n", false,
       " The listed number   -3 is less than 1.\n"},
      {"range end above NBF", "1\n0 2 9\nA\n", false,
       " The listed number    9 exceeds the number of AOs (   8)\n"},
      {"entry above NBF", "1\n2 12\nA\n", false,
       " The listed number   12 exceeds the number of AOs (   8)\n"},
      {"atom list without the map", "1\n1 2 -2\nA\n", false,
       "Atom list is not available for this QM output! \n"},
      {"atom beyond the atoms", "1\n5 -2\nA\n", true,
       " The listed atom    5 exceeds the number of atoms (   4)\n"},
      {"list ends before the label", "2\n1 2\nA\n3 4\n", false,
       " The fragment list ends before fragment 2"},
      {"list ends before the entries", "3\n1 2\nA\n", false,
       " The fragment list ends before fragment 2"},
      {"entry that is not a number", "1\n1 x 3\nA\n", false, "holds more than 40 entries"},
      // Read from its first four characters, 00003 would open the range 2 to 5.
      {"entry longer than four characters", "1\n1 00003 2 5\nA\n", false,
       " The entry 00003 has more than four characters;"},
      {"more entries than slots", "1\n" + forty_one + "\nA\n", false,
       "holds more than 40 entries"},
      {"range split across two lines", "1\n" + range_split, false,
       " A range (0, first, last) must stand on one line.\n"},
      {"count that is not a number", "two\n1\nA\n", false,
       " The number of fragments cannot be read"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The split range needs 50 functions: with 8, its entries from 9 upwards would be out of range
    // as well, and the case would no longer isolate the split.
    write_coefficient_header(c.name == std::string("range split across two lines") ? 50 : 8);
    if (c.atom_list) write_atom_map(8);
    const Outcome outcome = define(c.list, c.atom_list);
    EXPECT_EQ(outcome.result, kFragmentListErrors) << c.name;
    EXPECT_NE(outcome.console.find(c.message), std::string::npos) << c.name << "\n"
                                                                   << outcome.console;
    EXPECT_NE(outcome.console.find("Error in the fragment list file. Please check the manual..."),
              std::string::npos)
        << c.name;
    // In the atom case write_atom_map has put this file there beforehand, so its absence shows
    // that an existing map is deleted, not merely left unwritten.
    EXPECT_FALSE(std::filesystem::exists("INPUT.ind")) << c.name;
  }
}

// Fragment C lists 2 and 4 but gains only function 4, so its row shows two entries and one
// function. Functions 5 to 8 are claimed by nobody and make the four leftovers.
TEST(DefineFragments, DuplicateAcrossFragmentsStaysWithTheFirst) {
  TempDir dir;
  write_coefficient_header(8);
  const Outcome outcome = define("3\n1 2\nA\n3\nB\n2 4\nC\n");
  EXPECT_EQ(outcome.result, kFragmentListErrors);
  // The table is written all the same: basis function 2 stays in fragment 1.
  EXPECT_EQ(read_file("INPUT.s03"),
            "A\n    1    2    2\nB\n    1    1    1\nC\n    1    2    1\nLeftovers\n"
            "    1    4    4\n");
}

TEST(DefineFragments, MissingCoefficientFileReadsNothing) {
  TempDir dir;
  const Outcome outcome = define("1\n1\nA\n");
  EXPECT_NE(outcome.result, kFragmentsDefined);
  // The exact match also shows that the list was not started on, since reading it would first
  // print the line that names frags.txt.
  EXPECT_EQ(outcome.console, "\nThe file INPUT.c is not found!\n");
  EXPECT_FALSE(std::filesystem::exists("INPUT.s03"));
}

}  // namespace
}  // namespace qorix::jobcontrol
