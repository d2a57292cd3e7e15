// Qorix-FO run as a program on intermediate file sets: the MO-FO reports, the charge decomposition
// tables and the population sections it leaves, against plain calculations from the same files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fo_bh3co_fixture.hpp"
#include "fo_tiny_files.hpp"

namespace qt = qorix::testing;
using qorix::Matrix;

namespace {

// Each test runs the built program in a fresh folder and compares what it leaves with values
// worked out directly from the same matrices. The order matters: the temporary folder comes first,
// then the input object whose files land in it, then any change to single files or to
// qorixpar.txt, and last run_fo, which reads the folder as it stands. The first line of
// jobstat.txt tells how the run ended, and the report is then searched from top to bottom with a
// position that moves forward. The guard below has to be expanded in the test body itself, since
// GTEST_SKIP returns from the function it stands in.
#define QORIX_REQUIRE_FO_PROGRAM()                                              \
  do {                                                                          \
    if (!std::filesystem::exists(qt::bin_dir() / "Qorix-FO"))                   \
      GTEST_SKIP() << "Qorix-FO is not built";                                  \
  } while (0)

// Runs the built Qorix-FO in the working directory without standard input; the console text.
std::string run_fo() {
  // The path is quoted so that a folder name with blanks stays one word. Input from /dev/null ends
  // at once, so a question from the program cannot hold up the test, and 2>&1 after the
  // redirection puts error output into console.txt too.
  const std::string command =
      "\"" + (qt::bin_dir() / "Qorix-FO").string() + "\" < /dev/null > console.txt 2>&1";
  // Zero is expected from failing analyses as well: the tests with codes 12 and 20 in jobstat.txt
  // also run through here, so the outcome has to be read from that file and not from the exit
  // status.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return qt::read_file("console.txt");
}

// The values after the 16-column head of the first row at or after `from` that starts with
// `head`; `from` moves past that row.
std::vector<double> next_row(const std::string& report, const std::string& head, std::size_t& from) {
  // The newline in front ties the head to the start of a line. The search may begin on the newline
  // that ended the last row, so a row directly below is still found.
  const std::size_t at = report.find("\n" + head, from);
  // A row that is not there gives an empty vector and leaves `from` where it was; callers must
  // check the size before they index.
  if (at == std::string::npos) return {};
  const std::size_t end = report.find('\n', at + 1);
  from = end;
  // Both heads in use, " Total over OMOs" and " TotalALPHA+BETA", are exactly 16 characters long,
  // so the cut drops the label and keeps the values. The row must be at least that long.
  return qt::numbers_in(report.substr(at + 1 + 16, end - at - 1 - 16));
}

// Positions of the texts in the report, in the order given; a missing text or one out of order
// fails the test.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  // The position only moves forward, so a text listed twice, such as " Total over OMOs", needs two
  // separate places in the report.
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    // ASSERT leaves only this helper; the calling test records the failure and goes on with its
    // next statement.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part;
    // The search goes on behind the whole match, so a newline that ends one text cannot also serve
    // as the leading newline of the next.
    at = found + part.size();
  }
}

}  // namespace

// A closed-shell run: only alpha tables are printed, and the row over both spins has to be twice
// the alpha row. The reference values use the FO and MO matrices the input object holds, never
// numbers from the program.
TEST(QorixFoRun, Bh3CoReportsAndChargeDecomposition) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  QORIX_REQUIRE_CONVERTER();
  QORIX_REQUIRE_FO_PROGRAM();
  qt::TempDir dir;
  const qt::FoBh3Co data;
  // The MO coefficients are re-expressed in the fragment orbitals first, because the charge
  // decomposition works on these, on the overlap between FOs, and on the list that assigns each FO
  // to a fragment as occupied or empty.
  const Matrix lcfo = qt::plain_lcfo(data.fo, data.mo);
  const qt::PlainCda plain =
      qt::plain_cda(lcfo, qt::plain_fo_overlap(data.fo, data.overlap), data.sigma, data.occupied);

  const std::string console = run_fo();
  EXPECT_NE(console.find(" Verifying the fragment populations... [OK]"), std::string::npos)
      << console;
  // The first number is the error code, 0 after a normal end; the failing tests below find 20 and
  // 12 in the same place.
  EXPECT_EQ(qt::read_lines("jobstat.txt").front(), "   0   1   2  18   1");

  const std::string report = qt::read_file("Qorix-FO.txt");
  // The three rows must be fetched in report order. The donation and the repulsion tables close
  // with the same head, so the position is set anew at the repulsion heading; otherwise the wrong
  // total could be compared.
  std::size_t from = report.find("CHARGE DECOMPOSITION ANALYSIS");
  ASSERT_NE(from, std::string::npos);
  const std::vector<double> donation = next_row(report, " Total over OMOs", from);
  const std::vector<double> both_spins = next_row(report, " TotalALPHA+BETA", from);
  from = report.find("Repulsion and residue (Delta) terms between fragments", from);
  ASSERT_NE(from, std::string::npos);
  const std::vector<double> repulsion = next_row(report, " Total over OMOs", from);
  // A row that was not found is empty, so the sizes are asserted before any element is read.
  ASSERT_EQ(donation.size(), 2u);
  ASSERT_EQ(both_spins.size(), 2u);
  ASSERT_EQ(repulsion.size(), 2u);
  // The first column is the donation 1->2 and the second 2->1, hence the swapped indices of the
  // reference table.
  EXPECT_NEAR(donation[0], plain.donation[1][2], 0.002);
  EXPECT_NEAR(donation[1], plain.donation[2][1], 0.002);
  EXPECT_NEAR(repulsion[0], plain.repulsion, 0.002);
  EXPECT_NEAR(repulsion[1], plain.residue, 0.002);
  EXPECT_NEAR(both_spins[0], 2 * donation[0], 0.0015);
  EXPECT_NEAR(both_spins[1], 2 * donation[1], 0.0015);

  // The sections after the spin loop, in the frame's order; the CT/PL summary also closes the
  // MO-FO report.
  expect_in_order(report, {" --- ALPHA-SPIN ORBITALS ---",
                           "Contributions to Mayer bond orders from alpha-spin MOs, 2(PA*S)(PA*S)",
                           " Alpha-spin MO compositions in terms of fragment orbitals,",
                           "       PL(1) - PL(2):",
                           "===== CHARGE DECOMPOSITION ANALYSIS (CDA) =====",
                           "=== The end of the CDA section ===",
                           " TotalALPHA+BETA",
                           "\n Repulsion and residue (Delta) terms between fragments",
                           "\n FRAGMENT POPULATIONS in the whole molecule calculated in the AO & FO basis sets",
                           "\n  1:", "\n  2:",
                           "\n ======== The largest coefficient in the wave function ===\n"
                           " alpha-spin LCAO-MO:",
                           " alpha-spin LCAO-FO:", " alpha-spin LCFO-MO:",
                           "\n Mulliken populations of atomic orbitals in the isolated fragments,",
                           "\n    1 1S(B1)         1", "\n   51 ", " Sum of the above:",
                           "\n Finished at "});
  // With a single spin set no beta section may appear anywhere in the report.
  EXPECT_EQ(report.find("BETA-SPIN"), std::string::npos);
  EXPECT_EQ(report.find("Beta-spin MO"), std::string::npos);
  // Eleven electrons per spin in either basis.
  std::size_t table = report.find("\n  1:");
  // One running sum for each of the eight columns of the population table, filled from the rows of
  // the two fragments.
  std::vector<double> sums(8, 0.0);
  for (int f = 0; f < 2; ++f) {
    const std::size_t end = report.find('\n', table + 1);
    // Five characters are skipped: the newline, two blanks, the fragment digit and the colon.
    // Otherwise the digit would be read as a ninth value.
    const std::vector<double> row = qt::numbers_in(report.substr(table + 5, end - table - 5));
    ASSERT_EQ(row.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) sums[i] += row[i];
    // The end of row 1 is the newline before row 2, so the second pass reads the line directly
    // below.
    table = end;
  }
  // The first four columns each hold one spin in one basis. Column 4 adds the spins, 11 + 11 = 22,
  // and column 6 is their difference, 11 - 11 = 0.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(sums[i], 11.0, 0.002) << i;
  EXPECT_NEAR(sums[4], 22.0, 0.002);
  EXPECT_NEAR(sums[6], 0.0, 0.002);

  const std::string mo_fo = qt::read_file("Qorix-MO-FO-alpha.txt");
  // The orbital number after # counts from 1 and the HOMO is 11, so HOMO-10 must carry 11 - 10 =
  // 1.
  expect_in_order(mo_fo, {"  Mol. Orbital        Compositions in terms of dominant FO contributions",
                          "                      FO Overlap integrals S(ab) and",
                          " HOMO-0[#11, ", " HOMO-10[#1, ",
                          "********************  Long LCFO-MO Output  ********************",
                          " FO Contributions (%) to occupied and unoccupied MOs.",
                          " Alpha-spin MO compositions in terms of fragment orbitals,",
                          " CT(", " electrons\n"});
  EXPECT_EQ(mo_fo.find("[#62,"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("Qorix-MO-FO-beta.txt"));
}

TEST(QorixFoRun, BrokenFoTransformationFailsThePopulationCheck) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  QORIX_REQUIRE_CONVERTER();
  QORIX_REQUIRE_FO_PROGRAM();
  qt::TempDir dir;
  const qt::FoBh3Co data;
  // BH3's second orbital replaced by its first: the FO coefficients become singular, the FO
  // basis no longer spans the fragment and its populations part from those in the AO basis. The
  // failed normalisation of the LCFO-MO check is let through.
  std::vector<std::string> lines = qt::read_lines("INPUT.c1");
  const int n1 = data.basis[0];
  for (int mu = 0; mu < n1; ++mu)
    lines[static_cast<std::size_t>(7 + n1 + mu)] = lines[static_cast<std::size_t>(7 + mu)];
  std::string doctored;
  for (const std::string& line : lines) doctored += line + "\n";
  qt::write_file("INPUT.c1", doctored);
  qt::write_file("qorixpar.txt", "NO-NORM-CHECK\n");

  const std::string console = run_fo();
  EXPECT_NE(console.find(" Verifying the fragment populations... [FAILED]"), std::string::npos)
      << console;
  EXPECT_NE(console.find(" Error FO- 20"), std::string::npos);
  EXPECT_NE(console.find("Failure of the population check!"), std::string::npos);
  // The code on the console and the one in the status file must agree, since other programs see
  // only the file.
  EXPECT_EQ(qt::read_lines("jobstat.txt").front(), "  20   1   1   0   0");
  const std::string report = qt::read_file("Qorix-FO.txt");
  EXPECT_NE(report.find(" Warning! Check the populations for Fragment 1"), std::string::npos);
  // In a normal run this section follows the populations, so its absence shows that the failed
  // check stopped the report there.
  EXPECT_EQ(report.find("======== The largest coefficient"), std::string::npos);
}

namespace {

// Two fragments of two basis functions; fragment 2 is open-shell (one alpha electron), so the
// run has two spin sets. The MOs carry two symmetry labels.
struct TinyOpenShell {
  // The identity is kept as it is for mode 0. Mode 1 adds elements between the fragments only.
  Matrix overlap = Matrix::identity(4);
  Matrix fo[2];                    // per spin, block-diagonal
  Matrix mo[2];                    // per spin
  // The size of an entry is the fragment of that FO and its sign the occupation, positive for
  // occupied. In the beta set FOs 3 and 4 are both -2, because fragment 2 has no beta electron.
  std::vector<int> sigma[2] = {{1, -1, 2, -2}, {1, -1, -2, -2}};
  // These equal the number of positive entries in each sigma list: two for alpha and one for beta.
  int occupied[2] = {2, 1};

  // Building the object writes three file sets into the current folder, the molecule as 0 and the
  // fragments as 1 and 2, so a temporary folder must be in place before.
  explicit TinyOpenShell(int overlap_mode) {
    if (overlap_mode == 1) {
      // Sets both triangles at once, with indices from 1. Functions 1 and 2 belong to fragment 1,
      // 3 and 4 to fragment 2; the blocks within a fragment must stay the identity, because the
      // fragment files state that and the mapping check compares them.
      auto set = [&](int a, int b, double v) { overlap(a, b) = overlap(b, a) = v; };
      set(1, 3, 0.2);
      set(1, 4, 0.1);
      set(2, 3, -0.15);
      set(2, 4, 0.05);
    }
    // Columns of a rotation are orthonormal under a unit overlap, which makes them valid FOs for
    // any angle. Fragment 2 gets a different angle for each spin, so a mix-up of the spin sets
    // changes the numbers.
    const Matrix f1 = qt::rotation(0.3), f2a = qt::rotation(-0.4), f2b = qt::rotation(0.9);
    for (int spin = 0; spin < 2; ++spin) {
      fo[spin] = Matrix(4, 4);
      const Matrix& f2 = spin == 0 ? f2a : f2b;
      for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
          fo[spin](i, j) = f1(i, j);
          // The second block is shifted by two in both directions: f2(1, 2) becomes element (3,
          // 4).
          fo[spin](2 + i, 2 + j) = f2(i, j);
        }
    }
    // Arbitrary starting vectors, one MO per row; they only become orbitals through the
    // orthonormalisation below.
    const double start[2][4][4] = {
        {{0.8, 0.1, 0.5, 0.1}, {0.1, 0.9, -0.3, 0.2}, {0.5, -0.2, -0.7, 0.3}, {0.1, 0.3, 0.2, -0.9}},
        {{0.2, 0.9, 0.1, -0.3}, {0.7, 0.1, 0.6, 0.2}, {0.1, -0.5, 0.4, 0.7}, {-0.4, 0.2, 0.6, -0.1}}};
    for (int spin = 0; spin < 2; ++spin) {
      Matrix s(4, 4);
      // Rows of the table turn into columns of the matrix, and indices from 0 into indices from 1.
      for (int i = 1; i <= 4; ++i)
        for (int mu = 1; mu <= 4; ++mu) s(mu, i) = start[spin][i - 1][mu - 1];
      // This has to follow the setting of the overlap: the MOs must be normalised in the very
      // overlap that is written out, so the two modes yield different MOs.
      mo[spin] = qt::orthonormal_in(s, overlap);
    }

    qt::TinyCalculation molecule;
    molecule.spin_sets = 2;
    molecule.overlap_mode = overlap_mode;
    molecule.occupied[0] = 2;
    molecule.occupied[1] = 1;
    molecule.overlap = overlap;
    molecule.coefficients = {mo[0], mo[1]};
    molecule.energies = {{-15, -10, 2, 5}, {-14, -9, 3, 6}};
    // The label order differs between the spins, so alpha labels used for the beta MOs would group
    // them wrongly.
    molecule.labels = {{"A1 ", "B2 ", "A1 ", "B2 "}, {"B2 ", "A1 ", "B2 ", "A1 "}};
    qt::write_intermediate_files(molecule, 0);
    qt::TinyCalculation fragment1;
    fragment1.overlap_mode = overlap_mode;
    fragment1.overlap = Matrix::identity(2);
    fragment1.coefficients = {f1};
    fragment1.energies = {{-12, 4}};
    fragment1.labels = {{"A1 ", "B2 "}};
    qt::write_intermediate_files(fragment1, 1);
    // The copy takes over the overlap and its mode; what differs in the open-shell fragment is
    // replaced below, with coefficients, energies and labels now given once per spin.
    qt::TinyCalculation fragment2 = fragment1;
    fragment2.spin_sets = 2;
    fragment2.occupied[1] = 0;
    fragment2.coefficients = {f2a, f2b};
    fragment2.energies = {{-11, 3}, {-8, 5}};
    fragment2.labels = {{"A1 ", "B2 "}, {"B2 ", "A1 "}};
    qt::write_intermediate_files(fragment2, 2);
  }
};

}  // namespace

// Both spins have to go through the whole sequence of tables, and the MOs are also summed by
// symmetry label. The repulsion tables of both spins come only after the row over both spins.
TEST(QorixFoRun, OpenShellWithSymmetryTypes) {
  QORIX_REQUIRE_FO_PROGRAM();
  qt::TempDir dir;
  const TinyOpenShell system(1);
  const std::string console = run_fo();
  ASSERT_EQ(qt::read_lines("jobstat.txt").front(), "   0   1   2  11   1") << console;

  const std::string report = qt::read_file("Qorix-FO.txt");
  expect_in_order(report, {" --- ALPHA-SPIN ORBITALS ---",
                           "from alpha-spin MOs, 2(PA*S)(PA*S)",
                           " Alpha-spin MO    1->2   2->1 \n",
                           " A1    orbitals:", " B2    orbitals:", " Total over OMOs",
                           "=== The end of the CDA section ===",
                           " --- BETA-SPIN ORBITALS ---",
                           "from beta-spin MOs, 2(PB*S)(PB*S)",
                           " Beta-spin MO compositions in terms of fragment orbitals,",
                           " Beta-spin MO     1->2   2->1 \n", " Total over OMOs",
                           "=== The end of the CDA section ===",
                           " TotalALPHA+BETA",
                           " Alpha-spin MO    1<->2  Delta\n", " Total over OMOs",
                           " Beta-spin MO     1<->2  Delta\n", " Total over OMOs",
                           " FRAGMENT POPULATIONS",
                           "   Beta-spin AO Population",
                           "\n Finished at "});
  // Donation totals of each spin against the plain sums, and the row over both spins.
  std::size_t from = 0;
  // The position is shared by the two passes: the first stops behind the alpha total, so the same
  // search then finds the beta one.
  std::vector<double> totals[2];
  for (int spin = 0; spin < 2; ++spin) {
    totals[spin] = next_row(report, " Total over OMOs", from);
    const Matrix lcfo = qt::plain_lcfo(system.fo[spin], system.mo[spin]);
    const qt::PlainCda plain = qt::plain_cda(lcfo, qt::plain_fo_overlap(system.fo[spin], system.overlap),
                                             system.sigma[spin], system.occupied[spin]);
    ASSERT_EQ(totals[spin].size(), 2u);
    EXPECT_NEAR(totals[spin][0], plain.donation[1][2], 0.002) << spin;
    EXPECT_NEAR(totals[spin][1], plain.donation[2][1], 0.002) << spin;
  }
  const std::vector<double> both = next_row(report, " TotalALPHA+BETA", from);
  ASSERT_EQ(both.size(), 2u);
  // The sums are built from the printed totals of the two spins, column by column, so this checks
  // the report against itself.
  EXPECT_NEAR(both[0], totals[0][0] + totals[1][0], 0.0015);
  EXPECT_NEAR(both[1], totals[0][1] + totals[1][1], 0.0015);
  // Per-type rows in the CT/PL summary; the beta MO-FO report of its own.
  EXPECT_NE(report.find("          FO contributions (%) to occupied MOs, symmetry A1\n"), std::string::npos);
  const std::string beta = qt::read_file("Qorix-MO-FO-beta.txt");
  EXPECT_NE(beta.find(" --- BETA-SPIN ORBITALS ---"), std::string::npos);
  EXPECT_NE(beta.find(" Beta-spin MO compositions in terms of fragment orbitals,"), std::string::npos);
  EXPECT_NE(beta.find(" net charge donation of"), std::string::npos);
  EXPECT_NE(beta.find("for beta MOs\n"), std::string::npos);
}

TEST(QorixFoRun, OrthogonalBasisDonationWithoutRepulsionTable) {
  QORIX_REQUIRE_FO_PROGRAM();
  qt::TempDir dir;
  const TinyOpenShell system(0);
  const std::string console = run_fo();
  ASSERT_EQ(qt::read_lines("jobstat.txt").front(), "   0   1   2  11   1") << console;
  const std::string report = qt::read_file("Qorix-FO.txt");
  EXPECT_EQ(report.find("Repulsion and residue"), std::string::npos);
  // Without overlap the donation into a fragment is the weight of its unoccupied FOs in the
  // occupied MOs, with L = F^T C.
  std::size_t from = 0;
  for (int spin = 0; spin < 2; ++spin) {
    const std::vector<double> totals = next_row(report, " Total over OMOs", from);
    ASSERT_EQ(totals.size(), 2u);
    // Indexed by fragment number; element 0 stays unused.
    double into[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i <= system.occupied[spin]; ++i) {
      for (int a = 1; a <= 4; ++a) {
        // Positive entries are occupied FOs, which take no part in what a fragment receives.
        if (system.sigma[spin][static_cast<std::size_t>(a - 1)] > 0) continue;
        double l = 0.0;
        for (int mu = 1; mu <= 4; ++mu) l += system.fo[spin](mu, a) * system.mo[spin](mu, i);
        // The negated entry is the receiving fragment. For beta, FOs 3 and 4 are both -2, so both
        // squares go into into[2].
        into[-system.sigma[spin][static_cast<std::size_t>(a - 1)]] += l * l;
      }
    }
    // Column 1 is the donation 1->2, that is into fragment 2, so the indices run crosswise.
    EXPECT_NEAR(totals[0], into[2], 0.002) << spin;
    EXPECT_NEAR(totals[1], into[1], 0.002) << spin;
  }
}

// The word MO-FO on the marker record counts only when the record has no #. Whether it was taken
// shows in the energy-level files; both forms must still end normally.
TEST(QorixFoRun, AMarkerRecordWithoutHashCarriesItsKeywords) {
  QORIX_REQUIRE_FO_PROGRAM();
  struct Case {
    const char* marker;
    bool levels;  // the energy-level files are written
  };
  for (const Case& c : {Case{"Qorix-FO MO-FO", true}, Case{"##### Qorix-FO ##### MO-FO", false}}) {
    // A folder for each case, so that level files of the first cannot pass for output of the
    // second.
    qt::TempDir dir;
    const TinyOpenShell system(1);
    qt::write_file("qorixpar.txt", std::string(c.marker) + "\n4.0 0.0 0.0\n");
    const std::string console = run_fo();
    ASSERT_EQ(qt::read_lines("jobstat.txt").front(), "   0   1   2  11   1") << console;
    for (const char* name : {"Qorix-MO-energies-a.dat", "Qorix-FO-energies-a.dat",
                             "Qorix-MO-energies-b.dat", "Qorix-FO-energies-b.dat"})
      EXPECT_EQ(std::filesystem::exists(name), c.levels) << c.marker << ": " << name;
  }
}

// 1e400 lies beyond the range of a double, about 1.8e308, and must be refused instead of becoming
// infinity. Each value is judged alone: the 0.5 beside two refused numbers still shifts fragment
// 2.
TEST(QorixFoRun, SettingsThatAreNoFiniteNumbersKeepTheirDefaults) {
  QORIX_REQUIRE_FO_PROGRAM();
  qt::TempDir dir;
  const TinyOpenShell system(1);
  // MO-FO is asked for so that the level files exist and can be searched for non-finite numbers as
  // well.
  qt::write_file("qorixpar.txt",
                 "##### Qorix-FO #####\n1e400 1e400 0.5\nCORE  1e400\nXPOSE 1e400\nMO-FO\n");
  const std::string console = run_fo();
  ASSERT_EQ(qt::read_lines("jobstat.txt").front(), "   0   1   2  11   1") << console;
  expect_in_order(console, {" Parameter value refused: 1e400",
                            " The drawing threshold (%) must be a number from 0 to 100; it becomes 4.0.",
                            " Parameter value refused: 1e400",
                            " The FO energy shift of fragment 1 (eV) must be a number from",
                            " The CORE energy window (eV) must be a number from",
                            " The XPOSE value must be a number from",
                            " Orb. contrib.% threshold for drawing:   4.00 %  (default)\n",
                            " Shift the FO energies (fragment 1) by   0.00 eV\n",
                            " Shift the FO energies (fragment 2) by   0.50 eV\n",
                            " Energy range for drawing the MO diagram: from  -100.0 to   100.0 eV\n"});
  // The MO levels stand at the default position 0 (segments from -0.2 to 0.2).
  const auto levels = qt::read_lines("Qorix-MO-energies-a.dat");
  // Both lines are indexed next, so a shorter file has to end the test here.
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels[0].substr(0, 5), " -0.2");
  EXPECT_EQ(levels[1].substr(0, 5), "  0.2");
  for (const char* name : {"console.txt", "Qorix-FO.txt", "Qorix-MO-energies-a.dat",
                           "Qorix-MO-energies-b.dat", "Qorix-FO-energies-a.dat",
                           "Qorix-MO-FO-alpha.txt", "Qorix-MO-FO-beta.txt"})
    EXPECT_FALSE(qt::holds_non_finite_number(qt::read_file(name))) << name;
}

// The check fails in both cases with code 12, and NOCHECK does not let it pass; only the printing
// of the matrix depends on master mode.
TEST(QorixFoRun, AFailedMappingCheckInMasterModeShowsTheDifferenceMatrix) {
  QORIX_REQUIRE_FO_PROGRAM();
  struct Case {
    const char* keyword;
    bool matrix;
  };
  for (const Case& c : {Case{"ZQ-MASTER", true}, Case{"NOCHECK", false}}) {
    qt::TempDir dir;
    const TinyOpenShell system(1);
    // Fragment 1 states an overlap of 0.3 between its two functions; the molecule has 0.
    qt::write_file("INPUT.o1", " 0.300000000\n");
    qt::write_file("qorixpar.txt", std::string(c.keyword) + "\n");
    const std::string console = run_fo();
    EXPECT_EQ(qt::read_lines("jobstat.txt").front(), "  12   1   1   0   0") << console;
    const std::string report = qt::read_file("Qorix-FO.txt");
    // D = S - S(frag), printed with the rows along the second index.
    Matrix fragments = Matrix::identity(4);
    // The block between the fragments stays zero here, so D also shows the true overlap between
    // them. Row 1 reads 0.0000, -0.3000, 0.2000 and 0.1000; only the second value is a mismatch.
    fragments(1, 2) = fragments(2, 1) = 0.3;
    std::string matrix = "\n\n  The [S - S(frag)] difference matrix:\n  AO       1       2       3       4\n";
    for (std::size_t r = 1; r <= 4; ++r) {
      matrix += qorix::fmt::I(static_cast<long long>(r), 4);
      for (std::size_t m = 1; m <= 4; ++m)
        matrix += qorix::fmt::F(system.overlap(m, r) - fragments(m, r), 8, 4);
      matrix += "\n";
    }
    matrix += "\n";
    const std::size_t at = report.find(matrix);
    EXPECT_EQ(at != std::string::npos, c.matrix) << c.keyword << "\n" << report;
    const std::size_t failed = report.find(" The (molecule = the sum of fragments) test:     0.30000  [FAILED]");
    const std::size_t advice = report.find(" Make sure that in your calculations:");
    // npos is the largest position, so a text that was not found would distort the comparisons of
    // order below.
    ASSERT_NE(failed, std::string::npos) << report;
    ASSERT_NE(advice, std::string::npos) << report;
    if (c.matrix) {
      EXPECT_LT(failed, at);
      EXPECT_LT(at, advice);
    }
  }
}
