// Qorix-FO run on small hand-written intermediate files: each header and consistency fault ends
// with its error code in the status record, and a sound set runs to the hand-over.
#include <gtest/gtest.h>

#include <functional>

#include "fo_run_support.hpp"

using namespace qorix;
namespace qt = qorix::testing;

namespace {

struct Header {
  std::string revision = "6.52";
  int mode = 0, sets = 1, package = 11;
  int nbf = 1, nmo = 1, occ_alpha = 0, occ_beta = 0, charge = 0;
};

std::string i_field(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}

// INPUT.c layout: four titles, the revision, (3I4), (7I6) and the coefficients one per record.
std::string c_file(const Header& h, const std::vector<double>& coefficients) {
  std::string text = " title\n molecule\n route\nsource.log\n" + h.revision + "\n" +
                     i_field(h.mode, 4) + i_field(h.sets, 4) + i_field(h.package, 4) + "\n";
  for (int v : {h.nbf, h.nmo, h.occ_alpha, 0, h.occ_beta, 0, h.charge}) text += i_field(v, 6);
  text += "\n";
  for (double c : coefficients) text += std::to_string(c) + "\n";
  return text;
}

std::string e_file(double total, const std::vector<double>& energies, int first_index = 1) {
  std::string text = std::to_string(total) + "\n0.00000\n";
  for (std::size_t i = 0; i < energies.size(); ++i)
    text += i_field(first_index + static_cast<int>(i), 5) + "  " + std::to_string(energies[i]) + "\n";
  return text;
}

// A molecule of two orthogonal basis functions and two fragments of one each (ZDO, own format):
// fragment 1 holds the two electrons.
struct SmallSystem {
  Header molecule{.nbf = 2, .nmo = 2, .occ_alpha = 1, .occ_beta = 1};
  Header fragment1{.occ_alpha = 1, .occ_beta = 1};
  Header fragment2{};
  void write() const {
    qt::write_file("INPUT.c", c_file(molecule, {0.8, 0.6, -0.6, 0.8}));
    qt::write_file("INPUT.c1", c_file(fragment1, {1.0}));
    qt::write_file("INPUT.c2", c_file(fragment2, {1.0}));
    qt::write_file("INPUT.e", e_file(-3.0, {-10.0, 2.0}));
    qt::write_file("INPUT.e1", e_file(-2.0, {-9.0}));
    qt::write_file("INPUT.e2", e_file(-0.5, {1.0}));
    qt::write_file("INPUT.g", "       1   na \n       2   na \n");
    for (const char* g : {"INPUT.g1", "INPUT.g2"}) qt::write_file(g, "       1   na \n");
  }
};

}  // namespace

TEST(FoErrors, EachFaultEndsWithItsCode) {
  struct Case {
    const char* what;
    std::function<void(SmallSystem&)> change;
    std::function<void()> after;  // file changes after writing
    std::string status;
    std::string console;  // a piece the console must hold
  };
  const Case cases[] = {
      {"sound files; a newer molecule revision is accepted",
       [](SmallSystem& s) { s.molecule.revision = "6.60"; }, {}, "   0   1   2  11   1",
       " LCFO-MO basis:  verifying the wave function - [OK]"},
      {"fragment revision above", [](SmallSystem& s) { s.fragment2.revision = "6.60"; }, {},
       "   9   1   1   0   0", " Use the most recent version of Qorix to create the input files."},
      {"fragment revision below", [](SmallSystem& s) { s.fragment1.revision = "6.51"; }, {},
       "   9   1   1   0   0", " A format problem in the input files."},
      {"SCPA molecule", [](SmallSystem& s) { s.molecule.mode = -1; }, {}, "   3   1   1   0   0",
       " This is not a MPA or ZDO calculation."},
      {"fragment of another overlap mode", [](SmallSystem& s) { s.fragment2.mode = 1; }, {},
       "   3   1   1   0   0", "The file INPUT.c2 comes from a calculation with another overlap mode"},
      {"fragment of another package", [](SmallSystem& s) { s.fragment1.package = 17; }, {},
       "   3   1   1   0   0", "The file INPUT.c1 comes from a calculation with another package"},
      {"MO count", [](SmallSystem& s) { s.molecule.nmo = 1; }, {}, "   4   1   1   0   0",
       " Number of basis functions does not match the number of canonical orbitals."},
      {"basis-function sum", [](SmallSystem& s) { s.fragment2.nbf = s.fragment2.nmo = 2; }, {},
       "   5   1   1   0   0", " Number of basis functions      - [FAILED]"},
      {"alpha electrons",
       [](SmallSystem& s) {
         s.fragment1.occ_alpha = 0;
         s.fragment1.sets = 2;
       },
       {}, "   7   1   1   0   0", "Fragments:   0  Whole molecule:   1\n Number of alpha-spin electrons - [FAILED]"},
      {"beta electrons", [](SmallSystem& s) { s.fragment2.occ_beta = 1; }, {}, "   8   1   1   0   0",
       " Number of beta-spin  electrons - [FAILED]"},
      {"charge", [](SmallSystem& s) { s.fragment2.charge = 1; }, {}, "  13   1   1   0   0",
       " Total charge                   - [FAILED]"},
      {"no first fragment", {}, [] { std::filesystem::remove("INPUT.c1"); }, "   6   1   1   0   0",
       " Error opening the input file INPUT.c1\n Check the Qorix manual"},
      {"missing fragment energies", {}, [] { std::filesystem::remove("INPUT.e2"); },
       "   6   1   1   0   0", " Error opening the file INPUT.e2\n\n Error FO-  6\n"},
      {"energy index out of step", {},
       [] { qt::write_file("INPUT.e1", e_file(-2.0, {-9.0}, 2)); }, "  15   1   1   0   0",
       "Error reading the MO energy    1   2\n"},
      // The orbital energy table is single precision: an energy a float cannot hold is refused
      // where it is read, as a value that is no number is.
      {"molecule energy just above the largest float", {},
       [] { qt::write_file("INPUT.e", e_file(-3.0, {-10.0, 3.5e38})); }, "   9   1   1   0   0",
       " The file INPUT.e is unreadable (line 4: a value that is not a finite number within single"
       " precision, at most 3.4028235E+38 after rounding)."},
      {"fragment energy of -1E+99", {},
       [] { qt::write_file("INPUT.e2", e_file(-0.5, {-1e99})); }, "   9   1   1   0   0",
       " The file INPUT.e2 is unreadable (line 3: a value that is not a finite number within single"
       " precision, at most 3.4028235E+38 after rounding)."},
      {"energies just within the largest float", {},
       [] {
         qt::write_file("INPUT.e", e_file(-3.0, {-10.0, 3.4e38}));
         qt::write_file("INPUT.e1", e_file(-2.0, {-3.4e38}));
       },
       "   0   1   2  11   1", " LCFO-MO basis:  verifying the wave function - [OK]"},
      // The largest float as it is usually printed, and a value above it that still rounds to
      // it; the next value printed with as many digits rounds to no float.
      {"energies of the largest float as printed", {},
       [] {
         qt::write_file("INPUT.e", "-3.0\n0.00000\n    1  -10.0\n    2  3.4028235E+38\n");
         qt::write_file("INPUT.e1", "-2.0\n0.00000\n    1  -3.40282356E+38\n");
       },
       "   0   1   2  11   1", " LCFO-MO basis:  verifying the wave function - [OK]"},
      {"energy beyond the largest float as printed", {},
       [] { qt::write_file("INPUT.e", "-3.0\n0.00000\n    1  -10.0\n    2  3.4028236E+38\n"); },
       "   9   1   1   0   0",
       " The file INPUT.e is unreadable (line 4: a value that is not a finite number within single"
       " precision, at most 3.4028235E+38 after rounding)."},
      // MO 1 is FO 1 of fragment 1: its level shift, a single-precision difference of two
      // levels near the largest float, is beyond every float.
      {"level shift beyond the largest float", {},
       [] {
         qt::write_file("INPUT.c", c_file(SmallSystem{}.molecule, {1.0, 0.0, 0.0, 1.0}));
         qt::write_file("INPUT.e", e_file(-3.0, {3.4e38, 2.0}));
         qt::write_file("INPUT.e1", e_file(-2.0, {-3.4e38}));
       },
       "   0   1   2  11   1", " LCFO-MO basis:  verifying the wave function - [OK]"},
      // A folder of a fragment file's name is counted as the fragment's file and cannot be read.
      {"folder in place of a fragment's coefficients", {},
       [] {
         std::filesystem::remove("INPUT.c2");
         std::filesystem::create_directory("INPUT.c2");
       },
       "   6   1   1   0   0", " Error opening the file INPUT.c2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qt::TempDir dir;
    qt::write_stand_in("Qorix-S", "exit 0");
    SmallSystem system;
    if (c.change) c.change(system);
    system.write();
    if (c.after) c.after();
    const std::string console = qt::run_fo();
    EXPECT_EQ(qt::status_line(), c.status);
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.path().filename().string().starts_with("Qorix-") && entry.path().has_extension()) {
        EXPECT_FALSE(qt::holds_non_finite_number(qt::read_file(entry.path()))) << entry.path();
      }
    }
  }
}

TEST(FoErrors, FragmentCountStopsAtTheFirstGap) {
  qt::TempDir dir;
  qt::write_stand_in("Qorix-S", "exit 0");
  SmallSystem system;
  system.write();
  std::filesystem::rename("INPUT.c2", "INPUT.c3");
  const std::string console = qt::run_fo();
  EXPECT_NE(console.find(" Number of fragments in the calculation:    1\n"), std::string::npos);
  // One fragment of one basis function cannot make up the molecule's two.
  EXPECT_EQ(qt::status_line(), "   5   1   1   0   0");
}
