// Diagram data files: names per spin and symmetry type, the five records of a connection, and the
// threshold, window, shift and master filters.
#include <gtest/gtest.h>

#include <filesystem>

#include "fragorbital/diagram_data.hpp"
#include "test_support.hpp"

namespace qorix::fragorbital {
namespace {

namespace fs = std::filesystem;
using qorix::testing::read_file;
using qorix::testing::TempDir;

TEST(DiagramFileName, SpinTypeCountAndLabelCharacters) {
  struct Case {
    int spin, types;
    std::string label, name;
  };
  const Case cases[] = {
      {1, 1, "na   ", "Qorix-MO-FO-alpha.dat"},
      {2, 1, "A    ", "Qorix-MO-FO-beta.dat"},
      {1, 4, "A1   ", "Qorix-MO-FO-alpha-A1.dat"},
      {1, 2, "A'   ", "Qorix-MO-FO-alpha-A'.dat"},
      {1, 2, "A\"   ", "Qorix-MO-FO-alpha-AX.dat"},
      {2, 2, "     ", "Qorix-MO-FO-beta-.dat"},
      // Characters that cannot stand in a file name here.
      {1, 2, "E/G  ", "Qorix-MO-FO-alpha-EXG.dat"},
      {1, 2, "B\t\x01  ", "Qorix-MO-FO-alpha-BXX.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(diagram_file_name(c.spin, c.types, c.label), c.name) << c.label;
}

// Three MOs and three FOs: FOs 1, 2 of fragment 1 (FO 1 occupied), FO 3 of fragment 2.
struct Example {
  Matrix composition{3, 3};
  std::vector<int> symmetry_index;
  std::vector<std::string> labels;
  std::vector<float> mo_energies{-12.5f, -100.0f, 3.25f};
  std::vector<float> fo_energies{-11.0f, 2.0f, -9.5f};
  std::vector<int> signed_index;
  std::vector<double> occupied_sums{99.5, 50.0, 0.8}, unoccupied_sums{0.5, 50.0, 99.2};
  DiagramSpin spin;
  Example(std::vector<std::string> type_labels, std::vector<int> types, int fragments)
      : labels(std::move(type_labels)) {
    // Shares (FO, MO) in per cent.
    const double share[3][3] = {{90.0, 4.0, 0.0}, {4.01, 60.0, -5.0}, {5.99, 36.0, 95.0}};
    for (int fo = 0; fo < 3; ++fo)
      for (int mo = 0; mo < 3; ++mo) composition(fo + 1, mo + 1) = share[fo][mo];
    symmetry_index.push_back(static_cast<int>(labels.size()));
    symmetry_index.insert(symmetry_index.end(), types.begin(), types.end());
    signed_index = {1, -1, fragments == 1 ? -1 : 2};
    spin = DiagramSpin{1, fragments, symmetry_index, labels, mo_energies, fo_energies,
                       &composition, signed_index, occupied_sums, unoccupied_sums, 1};
  }
};

TEST(DiagramFiles, OneTypeTwoFragments) {
  TempDir dir;
  Example ex({"na   "}, {1, 1, 1}, 2);
  {
    TextWriter console("console.txt");
    write_diagram_files(ex.spin, DiagramSettings{}, console);
  }
  EXPECT_EQ(read_file("console.txt"),
            "\n Orbital interaction diagram data are written to the following files:\n"
            "  symmetry na    --> Qorix-MO-FO-alpha.dat\n");
  EXPECT_EQ(read_file("Qorix-MO-FO-alpha.dat"),
            // MO 1 with FO 1 (90.0) and FO 3 (5.99); FO 2's 4.01 passes the default 4.0 as well.
            " 1.1     -12.500     1\n 0.9     -12.500\n 0.3     -11.000  90.0\n 0.1     -11.000\n\n"
            " 1.1     -12.500     1\n 0.9     -12.500\n 0.3       2.000   4.0\n 0.1       2.000\n\n"
            " 0.9     -12.500     1\n 1.1     -12.500\n 1.7      -9.500   6.0\n 1.9      -9.500\n\n"
            // MO 2 at -100.0 eV stands on the edge of the window and is drawn; 4.0 is not.
            " 1.1    -100.000     2\n 0.9    -100.000\n 0.3       2.000  60.0\n 0.1       2.000\n\n"
            " 0.9    -100.000     2\n 1.1    -100.000\n 1.7      -9.500  36.0\n 1.9      -9.500\n\n"
            // MO 3: a negative share counts by its size.
            " 1.1       3.250     3\n 0.9       3.250\n 0.3       2.000  -5.0\n 0.1       2.000\n\n"
            " 0.9       3.250     3\n 1.1       3.250\n 1.7      -9.500  95.0\n 1.9      -9.500\n\n");
}

TEST(DiagramFiles, TwoTypesShiftsWindowAndMasterFilter) {
  TempDir dir;
  Example ex({"A'   ", "A\"   "}, {1, 2, 2}, 3);
  DiagramSettings settings;
  settings.shift_first = 1.0f;
  settings.shift_others = -1.0f;
  settings.energy_window = 99.9f;  // MO 2 falls outside
  settings.master = 2;             // NOCHECK alone filters FO 1 (99 per cent occupied) and FO 3
  {
    TextWriter console("console.txt");
    write_diagram_files(ex.spin, settings, console);
  }
  EXPECT_EQ(read_file("console.txt"),
            "\n Orbital interaction (between Fragment 1 and Fragments 2-   3)\n"
            " diagram data are written to the following files:\n"
            "  symmetry A'    --> Qorix-MO-FO-alpha-A'.dat\n"
            "  symmetry A\"    --> Qorix-MO-FO-alpha-AX.dat\n");
  EXPECT_EQ(read_file("Qorix-MO-FO-alpha-A'.dat"),
            " 1.1     -12.500     1\n 0.9     -12.500\n 0.3       3.000   4.0\n 0.1       3.000\n\n");
  EXPECT_EQ(read_file("Qorix-MO-FO-alpha-AX.dat"),
            " 1.1       3.250     3\n 0.9       3.250\n 0.3       3.000  -5.0\n 0.1       3.000\n\n");

  // Without the report writer's sums the filter forms them from the shares (MO 1 occupied):
  // FO 1 gives 90 - 4 = 86 and is drawn, FO 3 gives 5.99 - 36 - 95 and is not.
  ex.spin.occupied_sums = {};
  ex.spin.unoccupied_sums = {};
  {
    TextWriter console("console.txt");
    write_diagram_files(ex.spin, settings, console);
  }
  EXPECT_EQ(read_file("Qorix-MO-FO-alpha-A'.dat"),
            " 1.1     -12.500     1\n 0.9     -12.500\n 0.3     -10.000  90.0\n 0.1     -10.000\n\n"
            " 1.1     -12.500     1\n 0.9     -12.500\n 0.3       3.000   4.0\n 0.1       3.000\n\n");
}

TEST(DiagramFiles, OneFragmentDrawsEverythingOnTheLeft) {
  TempDir dir;
  Example ex({"na   "}, {1, 1, 1}, 1);
  ex.spin.spin = 2;
  {
    TextWriter console("console.txt");
    write_diagram_files(ex.spin, DiagramSettings{}, console);
  }
  EXPECT_NE(read_file("console.txt").find(" Orbital correlation diagram data are written to the following files:\n"),
            std::string::npos);
  const std::string data = read_file("Qorix-MO-FO-beta.dat");
  EXPECT_EQ(data.find(" 1.7"), std::string::npos);
  EXPECT_NE(data.find(" 0.3      -9.500  95.0\n"), std::string::npos);
}

}  // namespace
}  // namespace qorix::fragorbital
