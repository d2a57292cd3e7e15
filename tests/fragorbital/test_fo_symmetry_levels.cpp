// Symmetry types of the MOs, their listing, the lower-triangle printer and the energy-level files.
#include <gtest/gtest.h>

#include "fo_test_support.hpp"
#include "fragorbital/energy_levels.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/symmetry.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

// Eight columns of index and three blanks put the label at column 12; the record written by hand
// for MO 3 in the first test starts it at column 11.
std::string g_record(int i, const std::string& label) {
  char index[16];
  std::snprintf(index, sizeof index, "%8d", i);
  return std::string(index) + "   " + label + "\n";
}

}  // namespace

TEST(FoSymmetry, TypesInOrderOfFirstAppearance) {
  qt::TempDir dir;
  // A label starting in column 11 or 12 is the same type; letter case counts; a label beyond
  // column 30 is blank. The beta block of a two-set molecule replaces the alpha block.
  qt::write_file("INPUT.g", g_record(1, "A1 ") + g_record(2, "a1 ") + "       3  A1\n" +
                                "       4" + std::string(30, ' ') + "B2\n" + g_record(1, "E  ") +
                                g_record(2, "E  ") + g_record(3, "E  ") + g_record(4, "T  "));
  std::string listing;
  SymmetryTypes alpha, beta;
  listing = qt::written_text([&](TextWriter& console) {
    // The beta call has to pass over the four alpha records that come first in the file, and it
    // numbers its types from 1 again.
    alpha = READSY(4, 1, 2, 2, false, console);
    beta = READSY(4, 2, 2, 2, false, console);
  });
  EXPECT_EQ(alpha.labels, (std::vector<std::string>{"A1   ", "a1   ", "     "}));
  // Element 0 is the number of types and element i the type of MO i. MOs 1 and 3 share type 1,
  // "a1" is type 2, and the label out at column 39 reads as blank, type 3.
  EXPECT_EQ(alpha.index, (std::vector<int>{3, 1, 2, 1, 3}));
  EXPECT_EQ(beta.labels, (std::vector<std::string>{"E    ", "T    "}));
  EXPECT_EQ(beta.index, (std::vector<int>{2, 1, 1, 1, 2}));
  EXPECT_NE(listing.find("  3 symmetry types:\n    Type  1: A1   \n"), std::string::npos);

  TextWriter unused("unused.txt");
  // With the flag set, the labels in INPUT.g, which is still there, play no part: all four MOs
  // fall into the single type "na".
  const SymmetryTypes none = READSY(4, 1, 1, 1, true, unused);
  EXPECT_EQ(none.labels, (std::vector<std::string>{"na   "}));
  EXPECT_EQ(none.index, (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST(FoSymmetry, TwentyOneLabelsStopWithCode210) {
  qt::TempDir dir;
  std::string text;
  // Every label is different, so the number of types grows with each record and reaches 21 at the
  // last one.
  for (int i = 1; i <= 21; ++i) text += g_record(i, "L" + std::to_string(i));
  qt::write_file("INPUT.g", text);
  TextWriter console("console.txt");
  try {
    READSY(21, 1, 1, 1, false, console);
    FAIL() << "no error";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrSymmetryTypes);
  }
  qt::write_file("INPUT.g", g_record(1, "A"));
  try {
    READSY(2, 1, 1, 1, false, console);
    FAIL() << "no error";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrFormat);
    EXPECT_EQ(error.line(), 2);
  }
}

TEST(FoSymmetry, ListingMarksTheFirstUnoccupiedMo) {
  qt::TempDir dir;
  SymmetryTypes types;
  types.labels = {"A    ", "B    "};
  // Two types; MOs 1, 2 and 7 belong to the first and 3 to 6 to the second. With five occupied
  // MOs, the first unoccupied ones are 7 and 6, and the occupied counts 2 + 3 give 5.
  types.index = {2, 1, 1, 2, 2, 2, 2, 1};
  const std::string file = qt::written_text([&](TextWriter& file) {
    // Local to the lambda, so it is closed and complete by the time console.txt is read below.
    TextWriter console("console.txt");
    WRTSYMM(console, file, 1, 7, types, 5);
  });
  EXPECT_EQ(file,
            "\n ALPHA-SPIN ORBITALS,   2 symmetry types:\n"
            " -------------------------------------------------------\n"
            " Type  1: A    \n"
            "    1    2 UMO:    7\n"
            "    3 orbitals (   2 are occupied)\n"
            " -------------------------------------------------------\n"
            " Type  2: B    \n"
            "    3    4    5 UMO:    6\n"
            "    4 orbitals (   3 are occupied)\n");
  EXPECT_EQ(qt::read_file("console.txt"),
            "\n ALPHA-SPIN ORBITALS,   2 symmetry types:\n"
            " Type  1: A        3 orbitals.\n"
            " Type  2: B        4 orbitals.\n");
}

TEST(FoSymmetry, LowerTrianglePrinterBlocksOfTen) {
  qt::TempDir dir;
  // The matrix is deliberately not symmetric, so a printed value tells which index came first:
  // A(11,12) is 0.001 * (110 + 12) = 0.122, while A(12,11) would be 0.131.
  Matrix a(12, 12);
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) a(i, j) = 0.001 * (10 * i + j);
  const std::string text = qt::written_text([&](TextWriter& file) { SYMMAT(file, 12, a); });
  // The diagonal is not printed, so column 12 has no rows and the second block consists of column
  // 11 with row 12 alone.
  const auto second_block = text.find("         11 \n");
  ASSERT_NE(second_block, std::string::npos);
  // Row 12, column 11: the element A(11, 12).
  EXPECT_EQ(text.substr(second_block), "         11 \n     -------\n   12  0.122\n\n");
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "          1      2      3      4      5      6      7      8      9     10 \n"
            "     ----------------------------------------------------------------------\n");
}

TEST(FoEnergyLevels, SegmentsForEveryFoAndMo) {
  qt::TempDir dir;
  SpinOrbitals orbitals;
  // The fragment number sets the place of a level, a segment from 0.2 below it to 0.2 above: 0.8
  // to 1.2 for fragment 1, 1.8 to 2.2 for fragment 2. A negative sign, for an unoccupied FO, puts
  // an extra field of 20 before the energy.
  orbitals.signed_fragment = {1, 1, -1, 2, -2};
  orbitals.fo_energy = {-20.0f, -12.3456f, 1.5f, -15.0f, 2.25f};
  orbitals.mo_energy = {-21.0f, -12.3456f, -5.0f, 1.0f, 3.0f};
  TextWriter console("console.txt");
  write_energy_level_files(1, orbitals, 0.0f, console);
  EXPECT_EQ(qt::read_file("Qorix-FO-energies-a.dat"),
            "  0.8   -20.000\n  1.2   -20.000\n\n"
            "  0.8   -12.346\n  1.2   -12.346\n\n"
            "  0.8  20       1.500\n  1.2  20       1.500\n\n"
            "  1.8   -15.000\n  2.2   -15.000\n\n"
            "  1.8  20       2.250\n  2.2  20       2.250\n\n");
  const std::string mo = qt::read_file("Qorix-MO-energies-a.dat");
  // Each line takes 16 characters with its newline, so 32 cover the two ends of the first MO
  // segment, centred on 0.
  EXPECT_EQ(mo.substr(0, 32), " -0.2   -21.000\n  0.2   -21.000\n");
  EXPECT_FALSE(std::filesystem::exists("Qorix-FO-energies-b.dat"));
}
