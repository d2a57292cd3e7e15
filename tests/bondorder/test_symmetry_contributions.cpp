// Symmetry types from INPUT.g, their listing and the contribution table.
#include <gtest/gtest.h>

#include "bondorder/error_exit.hpp"
#include "bondorder/symmetry_contributions.hpp"
#include "common/error.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

namespace {

// One INPUT.g record in the converter's layout.
std::string g_record(int mo, const std::string& label) {
  return fmt::I(mo, 8) + "   " + label + "\n";
}

int error_code_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const QorixError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace

TEST(Readsy, LabelsTypesAndBlocks) {
  qt::TempDir dir;
  struct Case {
    std::string file;
    int nmo, spin, spin_sets;
    std::vector<std::string> labels;
    std::vector<int> types;  // element 0 the count
  } cases[] = {
      {g_record(1, "A1 ") + g_record(2, "B2 ") + g_record(3, "A1 ") + g_record(4, "a1 "), 4, 1, 1,
       {"A1   ", "B2   ", "a1   "}, {3, 1, 2, 1, 3}},
      // Columns 11 to the last non-blank, leading blanks dropped, cut to 5 characters.
      {"       1  X\n       2   ABCDEFG\n       3   ABCDEXYZ\n       4\n", 4, 1, 1,
       {"X    ", "ABCDE", "     "}, {3, 1, 2, 2, 3}},
      // The beta spin of an unrestricted file reads the second block alone.
      {g_record(1, "AG ") + g_record(2, "BU ") + g_record(1, "BU ") + g_record(2, "BU "), 2, 2, 2,
       {"BU   "}, {1, 1, 1}},
      // A restricted file gives both spins the one block.
      {g_record(1, "AG ") + g_record(2, "BU "), 2, 2, 1, {"AG   ", "BU   "}, {2, 1, 2}},
  };
  for (const Case& c : cases) {
    qt::write_file("INPUT.g", c.file);
    SymmetryTypes types;
    READSY(c.nmo, c.spin, c.spin_sets, false, types);
    EXPECT_EQ(types.labels, c.labels);
    EXPECT_EQ(types.type_of, c.types);
  }
}

TEST(Readsy, OneTypeWithoutTheFileAndTheStops) {
  qt::TempDir dir;
  SymmetryTypes types;
  READSY(3, 1, 1, true, types);  // no INPUT.g needed
  EXPECT_EQ(types.labels, std::vector<std::string>{"na   "});
  EXPECT_EQ(types.type_of, (std::vector<int>{1, 1, 1, 1}));

  EXPECT_EQ(error_code_of([&] { READSY(3, 1, 1, false, types); }), 6);
  qt::write_file("INPUT.g", g_record(1, "A1 ") + g_record(2, "A1 "));
  EXPECT_EQ(error_code_of([&] { READSY(3, 1, 1, false, types); }), 9);
  std::string many;
  for (int mo = 1; mo <= 20; ++mo) many += g_record(mo, "L" + std::to_string(mo));
  qt::write_file("INPUT.g", many);
  EXPECT_EQ(error_code_of([&] { READSY(20, 1, 1, false, types); }), 0);
  many += g_record(21, "L21");
  qt::write_file("INPUT.g", many);
  EXPECT_EQ(error_code_of([&] { READSY(21, 1, 1, false, types); }), kErrSymmetryTypes);
  // A 21st record where the header counts 20 MOs belongs to no MO.
  EXPECT_EQ(error_code_of([&] { READSY(20, 1, 1, false, types); }), kErrFormat);
}

TEST(Wrtsymm, ListingOnConsoleAndReport) {
  qt::TempDir dir;
  SymmetryTypes types;
  types.labels = {"AG   ", "BU   "};
  // MOs 1..17 of type 1 except 2 and 16; NEL = 15 places the marker after the 14th item.
  types.type_of.assign(18, 1);
  types.type_of[0] = 2;
  types.type_of[2] = types.type_of[16] = 2;
  {
    TextWriter report("report.txt"), console("console.txt");
    WRTSYMM(report, console, 2, 15, types, 17);
  }
  EXPECT_EQ(qt::read_file("console.txt"),
            "\n"
            " BETA-SPIN ORBITALS,    2 symmetry types:\n"
            " Type  1: AG      15 orbitals.\n"
            " Type  2: BU       2 orbitals.\n");
  EXPECT_EQ(qt::read_file("report.txt"),
            "\n"
            " BETA-SPIN ORBITALS,   2 symmetry types:\n"
            " -------------------------------------------------------\n"
            " Type  1: AG   \n"
            "    1    3    4    5    6    7    8    9   10   11   12   13   14   15 UMO:\n"
            "   17\n"
            "   15 orbitals (  14 are occupied)\n"
            " -------------------------------------------------------\n"
            " Type  2: BU   \n"
            "    2 UMO:   16\n"
            "    2 orbitals (   1 are occupied)\n"
            "\n");
}

TEST(SymmetryContributions, RemainderAndTable) {
  struct Case {
    bool master;
    std::string console, report;
  } cases[] = {
      {false, "\n |B-Bsum|= 0.5\n",
       "\n"
       " ============= Symmetry Contributions to Mayer Bond Orders ==============\n"
       " -- Resolved contributions to 2(PB*S)(PB*S) that are greater than 0.01 --\n"
       " - FR1 - FR2 - A'    A\"    \n"
       "   1H     2O   0.60  0.30\n"},
      // Master mode keeps the pair the types do not add up to, and copies the remainder line.
      {true, "\n |B-Bsum|= 0.5\n",
       "\n |B-Bsum|= 0.5\n"
       "\n"
       " ============= Symmetry Contributions to Mayer Bond Orders ==============\n"
       " -- Resolved contributions to 2(PB*S)(PB*S) that are greater than 0.01 --\n"
       " - FR1 - FR2 - A'    A\"    \n"
       "   1H     2O   0.60  0.30\n"
       "   1H     3   -0.20  0.00\n"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    SymmetryTypes types;
    types.labels = {"A'   ", "A\"   "};
    types.type_of = {2, 1, 2};
    // Pair (1,2) adds up; pair (1,3) leaves 0.5 unexplained; pair (2,3) stays under 0.01.
    Matrix component(3, 3);
    component(2, 1) = component(1, 2) = 0.9;
    component(3, 1) = component(1, 3) = 0.3;
    component(3, 2) = component(2, 3) = 0.005;
    std::vector<Matrix> shares(2, Matrix(3, 3));
    shares[0](2, 1) = shares[0](1, 2) = 0.6;
    shares[1](2, 1) = shares[1](1, 2) = 0.3;
    shares[0](3, 1) = shares[0](1, 3) = -0.2;
    shares[0](3, 2) = shares[0](2, 3) = 0.005;
    {
      TextWriter report("report.txt"), console("console.txt");
      write_symmetry_contributions(report, console, 2, c.master, 3, {"H", "O", "  "}, types,
                                   shares, component);
    }
    EXPECT_EQ(qt::read_file("console.txt"), c.console);
    EXPECT_EQ(qt::read_file("report.txt"), c.report);
    EXPECT_NEAR(component(3, 1), 0.5, 1e-15);
    EXPECT_NEAR(component(2, 1), 0.0, 1e-15);
  }
}
