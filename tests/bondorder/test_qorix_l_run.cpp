// Qorix-L end to end on small hand-made calculations: the report tables checked by hand, the
// attribute and pseudobond files, the early ends and the error stops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "qorix_l_test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;

namespace {

// Two hydrogen-like centers with one basis function each and the overlap 0.5: the bonding MO is
// (1, 1)/sqrt(3), the antibonding one (1, -1).
struct Small {
  std::string revision = "6.52";
  // These three share one record of INPUT.c. An overlap mode of 1 needs INPUT.o, 0 is an
  // orthogonal basis that runs without it, and -1 is SCPA, which ends the run early.
  int overlap_mode = 1, spin_sets = 1, package = 17;
  // The program stops with status 9 when nmo exceeds nbf or an electron count exceeds nmo, so a
  // test that changes one count must keep the others in step.
  int nbf = 2, nmo = 2, nel_alpha = 1, nel_beta = 1;
  // Stored MO after MO, nbf values for each. Both MOs have norm 1 with the overlap 0.5: 1/3 + 1/3
  // + 2(1/3)(0.5) = 1 for the first and 1 + 1 - 2(0.5) = 1 for the second.
  std::vector<double> coefficients{1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1.0, -1.0};
  // One triangle of S without the unit diagonal, nbf(nbf-1)/2 values: one for two functions, three
  // for three.
  std::vector<double> overlap{0.5};
  // With 2 every atom is a fragment, and 0 takes the user's own fragments. A value of 1 ends with
  // status 8 unless master mode is on.
  int mode = 2;
  // Pairs of basis function and owning fragment, both counted from 1. The first number has to
  // equal the position in the list: {3, 2} in second place ends with status 7.
  std::vector<std::pair<int, int>> map{{1, 1}, {2, 2}};
  std::vector<std::string> symbols{"H", "H"};
};

// Sixteen significant digits keep the rounding far below what the tests tell apart, such as
// contributions of 0.0099999999 and 0.0099999996.
std::string number(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15E", value);
  return buffer;
}

// Writes the INPUT files under relative names, so a test creates its TempDir first. Nothing is
// checked for consistency, because the error cases depend on wrong counts and maps reaching the
// program as given. Files that a test replaces or removes must be changed after this call.
void write_small(const Small& s) {
  std::string c = "%chk=h2.chk\nH2 test\n#p hf\nh2.log\n" + s.revision + "\n";
  char line[80];
  std::snprintf(line, sizeof line, "%4d%4d%4d\n", s.overlap_mode, s.spin_sets, s.package);
  c += line;
  std::snprintf(line, sizeof line, "%6d%6d%6d%6d%6d%6d%6d\n", s.nbf, s.nmo, s.nel_alpha, 0, s.nel_beta, 0, 0);
  c += line;
  // The values go out as they stand, whatever spin_sets says. A second spin set would need its own
  // block appended to the vector by the caller.
  for (double v : s.coefficients) c += " " + number(v) + "\n";
  qt::write_file("INPUT.c", c);
  std::string o;
  for (double v : s.overlap) o += " " + number(v) + "\n";
  qt::write_file("INPUT.o", o);
  std::string ind;
  std::snprintf(line, sizeof line, "%4d\n", s.mode);
  ind += line;
  for (auto [index, owner] : s.map) {
    std::snprintf(line, sizeof line, "%8d%8d\n", index, owner);
    ind += line;
  }
  qt::write_file("INPUT.ind", ind);
  std::string ab;
  // The owner is clamped to 1..2 to keep the lookup inside the two symbols: owners 0 and -1 give
  // the first, 3 and 99 the second. Without this the cases with bad owners would read outside the
  // vector before the program ran.
  for (auto [index, owner] : s.map) ab += s.symbols[static_cast<std::size_t>(std::max(1, std::min<int>(owner, 2)) - 1)] + "\n";
  qt::write_file("INPUT.ab", ab);
  // The converter's symmetry labels: "na " for every MO the package gave none.
  std::string g;
  // The labels are repeated for each spin set, with the MO number starting from 1 again.
  for (int set = 1; set <= s.spin_sets; ++set)
    for (int mo = 1; mo <= s.nmo; ++mo) {
      std::snprintf(line, sizeof line, "%8d   na \n", mo);
      g += line;
    }
  qt::write_file("INPUT.g", g);
}

}  // namespace

// The columns of the pair row are the Wiberg index, the Mayer order, its alpha and beta parts and
// the two overlap populations. The Mayer order is the sum of its spin parts, 0.500 + 0.500 =
// 1.000.
TEST(QorixLRun, ClosedShellTablesByHand) {
  qt::TempDir dir;
  write_small(Small{});
  qt::run_qorix_l();
  // Error stops leave a status record in jobstat.txt, so its absence shows that the run ended
  // without one.
  EXPECT_FALSE(fs::exists("jobstat.txt"));
  const std::string report = qt::read_file("Qorix-atom.txt");
  const auto lines = qt::read_lines("Qorix-atom.txt");
  // P = 2/3 everywhere and P S = 1 everywhere: B = 1, V = 2 - 1, TOP = 2 (1/3)(0.5) per spin.
  // Lowdin basis: S^(1/2) (1, 1)/sqrt(3) = (1, 1)/sqrt(2), so Y_alpha = 1/2 everywhere: the
  // Lowdin populations 1/2 per spin and the Wiberg index 4 (1/2)^2 = 1.
  for (const char* line :
       {" Qorix Revision 6.52", " Spin-restricted calculation,  MPA", " %chk=h2.chk", " Molecule: H2 test",
        " Details:#p hf", " Source file:h2.log",
        "    2 orbitals(    2 canonical)   1 alpha +   1 beta electrons",
        " Every atom is a fragment. Number of atoms:   2",
        " The largest LCAO coefficient for alpha-spin MOs is     1.000",
        "   1H    2H     1.000      1.000   0.500   0.500       0.333    0.333",
        "   1  H :   0.50   0.50   1.00  0.0000   0.50   0.50   1.00  0.0000",
        "   2  H :   0.50   0.50   1.00  0.0000   0.50   0.50   1.00  0.0000",
        "   1 FRAG.=   1    0.50  0.50  1.00  0.0000  0.50  0.50  1.00  0.0000",
        "   2 FRAG.=   2    0.50  0.50  1.00  0.0000  0.50  0.50  1.00  0.0000",
        " WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS", "   2H   1.000",
        " Atom ======== (Mayer) Total and Free Atomic Valences ===", "              V        F",
        "   1  H :    1.000    0.000", "   2  H :    1.000    0.000"})
    EXPECT_TRUE(qt::has_line(report, line)) << line << "\n" << report;
  EXPECT_EQ(lines[0], " Qorix Revision 6.52");
  // The 24 characters from column 9 to 32 hold the creation time, which changes with every run, so
  // the text is compared only on either side of them. The package number 17 gives the name at the
  // end.
  EXPECT_EQ(lines[9].substr(0, 9), " Created ");
  EXPECT_EQ(lines[9].substr(33), " from GAMESS(US)");
  // The closing line proves that the report was written to its end. Its time is left out of the
  // comparison.
  EXPECT_EQ(lines.back().substr(0, 13), " Finished at ");
  // Comparing the whole file also proves that a closed shell gets no spin or free valence section.
  EXPECT_EQ(qt::read_file("Qorix-atom-chimera.txt"),
            "attribute: totalValence\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t1.00\n\t@/serialNumber=2\t1.00\n");
  // The order 1.000 is above the default threshold 0.100, so the pair is listed.
  EXPECT_EQ(qt::read_file("Qorix-atom-chimera2.txt"), "@/serialNumber=1\t@/serialNumber=2\tblue\t1.000\n");
  const std::string console = qt::read_file("console.txt");
  for (const char* line :
       {" Verifying the wave function (alpha-spin MOs)... [OK]",
        " UCSF Chimera pseudobonds: N.NNN threshold=0.100 color=blue",
        " Results are recorded to the following files:",
        "                      Populations and bond orders -> Qorix-atom.txt",
        " Valence indices, spin densities for UCSF Chimera -> Qorix-atom-chimera.txt",
        " Mayer bond orders between atoms for UCSF Chimera -> Qorix-atom-chimera2.txt"})
    EXPECT_TRUE(qt::has_line(console, line)) << line << "\n" << console;
  // No GUESS=CARDS setting was given, so the guess file must not appear among the results.
  EXPECT_EQ(console.find("Qorix-guess-cards.gjf"), std::string::npos);
}

// The numbers can be checked against each other: the valence is the bond order to the other atom
// plus the free valence, 0.500 + 0.250 = 0.750.
TEST(QorixLRun, OpenShellTablesByHand) {
  qt::TempDir dir;
  Small s;
  s.nel_beta = 0;  // one set of orbitals serving two spins: two densities
  write_small(s);
  qt::run_qorix_l();
  EXPECT_FALSE(fs::exists("jobstat.txt"));
  const std::string report = qt::read_file("Qorix-atom.txt");
  // P_alpha S = 1/2 everywhere, P_beta = 0: Wiberg 1/4, B(alpha) = 2/4, F = 1/4, V = 1 - 1/4.
  // Lowdin: Y_alpha = 1/2 everywhere, Y_beta = 0: Wiberg 2 (1/2)^2 in total and for alpha.
  for (const char* line :
       {"   1H    2H     0.250      0.500   0.500   0.000       0.333    0.000",
        "   1  H :   0.50   0.00   0.50  0.5000   0.50   0.00   0.50  0.5000", "   1  H :    0.750    0.250",
        "   2  H :    0.750    0.250",
        " WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS, ALPHA-SPIN ORBITALS", "   2H   0.500",
        " WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS, BETA-SPIN ORBITALS", "   2H   0.000"})
    EXPECT_TRUE(qt::has_line(report, line)) << line << "\n" << report;
  // Unequal electron counts add the spin and free valence sections even with one set of orbitals.
  // The spin density of each atom is 0.50 - 0.00 in both population schemes.
  EXPECT_EQ(qt::read_file("Qorix-atom-chimera.txt"),
            "attribute: spin_MPA\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t0.50\n\t@/serialNumber=2\t0.50\n"
            "attribute: spin_LPA\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t0.50\n\t@/serialNumber=2\t0.50\n"
            "attribute: totalValence\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t0.75\n\t@/serialNumber=2\t0.75\n"
            "attribute: freeValence\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t0.25\n\t@/serialNumber=2\t0.25\n");
  // The pseudobond carries the Mayer order 0.500, not the Wiberg index 0.250.
  EXPECT_EQ(qt::read_file("Qorix-atom-chimera2.txt"), "@/serialNumber=1\t@/serialNumber=2\tblue\t0.500\n");
  // The one set of orbitals is checked once.
  const std::string console = qt::read_file("console.txt");
  EXPECT_NE(console.find("(alpha-spin MOs)... [OK]"), std::string::npos) << console;
  EXPECT_EQ(console.find("beta-spin MOs"), std::string::npos) << console;
}

TEST(QorixLRun, UserFragmentsWithAnEmptyOne) {
  qt::TempDir dir;
  Small s;
  s.mode = 0;
  // A third basis function, orthogonal to the others and unoccupied, on the last fragment.
  s.nbf = s.nmo = 3;
  const double a = 1 / std::sqrt(3.0);
  // The rows are (a, a, 0), (1, -1, 0) and (0, 0, 1). One electron per spin fills just the first
  // MO, so the third function adds nothing to any population.
  s.coefficients = {a, a, 0, 1, -1, 0, 0, 0, 1};
  s.overlap = {0.5, 0, 0};
  // Functions 2 and 3 belong to fragment 3 and none to fragment 2. The empty fragment must keep
  // its number and show zeros, not shift the fragment after it.
  s.map = {{1, 1}, {2, 3}, {3, 3}};
  write_small(s);
  // Each fragment has a name line and a count line. The orbital counts in the report follow this
  // file and not the map: fragment 3 shows 1 orbital although the map gives it two functions.
  qt::write_file("INPUT.s03", "left H\n    2    1    1\nnothing\n    1    0    0\nright\n    1    1    1\n");
  qt::run_qorix_l();
  EXPECT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
  const std::string report = qt::read_file("Qorix-fr3.txt");
  for (const char* line :
       {" Number of fragments:   3", " Fragment   1 (   1 atoms,    1 orbitals): left H",
        " Fragment   2 (   0 orbitals): nothing", " Fragment   3 (   1 orbitals): right",
        "   1     3      1.000      1.000   0.500   0.500       0.333    0.333",
        " =================== GROSS POPULATIONS OF FRAGMENTS =================",
        "   1     0.50    0.50    1.00  0.0000    0.50    0.50    1.00  0.0000",
        "   2     0.00    0.00    0.00  0.0000    0.00    0.00    0.00  0.0000",
        " Fragment ===== (Mayer) Total and Free Valences =========",
        "   1    :    1.000    0.000", "   2    :    0.000    0.000", "   3    :    1.000    0.000",
        "   1 FRAG.=   1    0.50  0.50  1.00  0.0000  0.50  0.50  1.00  0.0000",
        "   2 FRAG.=   3    0.50  0.50  1.00  0.0000  0.50  0.50  1.00  0.0000",
        "   3 FRAG.=   3    0.00  0.00  0.00  0.0000  0.00  0.00  0.00  0.0000"})
    EXPECT_TRUE(qt::has_line(report, line)) << line << "\n" << report;
  // With user fragments the table of fragments takes the place of the one for atoms.
  EXPECT_EQ(report.find("GROSS POPULATIONS OF ATOMS"), std::string::npos);
  // The serial numbers are fragment numbers here, and the empty fragment is listed with 0.00 so
  // that the numbering has no gap.
  EXPECT_EQ(qt::read_file("Qorix-fr3-chimera.txt"),
            "attribute: totalValence\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t1.00\n\t@/serialNumber=2\t0.00\n\t@/serialNumber=3\t1.00\n");
  EXPECT_EQ(qt::read_file("Qorix-fr3-chimera2.txt"), "@/serialNumber=1\t@/serialNumber=3\tblue\t1.000\n");
}

// Each case starts from the valid Small and alters its values, the written files or both. The
// first number of the status tells the kind of stop: 6 a file not found, 7 the fragment map, 8 the
// fragment mode, 9 the format or counts, 11 the wave function check.
TEST(QorixLRun, EarlyEndsAndErrorStops) {
  struct Case {
    const char* name;
    // Runs before the files are written; null leaves the calculation as it is.
    std::function<void(Small&)> change;
    std::function<void()> after;  // files changed after writing
    std::string status;           // "" when no status record may be written
    // Lines that must be on the console. An empty list means that the text is not checked, not
    // that the console is empty.
    std::vector<std::string> console_lines;
    // Tells whether Qorix-atom.txt exists at the end, not whether the run succeeded: a short
    // INPUT.c and a failed wave function check stop after the report has been opened.
    bool report;
  };
  const std::string make_sure = " Make sure that the file is in the current directory.";
  const std::string format = " A format problem in the Qorix input files.";
  // The line in a "short" message is the last one read: INPUT.c without its fourth coefficient has
  // 7 + 3 = 10 lines, and an empty INPUT.o gives 0. Scaling an MO by 1.1 raises its norm to 1.21,
  // which stops the run for the occupied MO but not for the virtual one. The orthogonal case needs
  // coefficients of sqrt(0.5), since without overlap the norm is the plain sum of squares, 0.5 +
  // 0.5 = 1.
  const Case cases[] = {
      {"INPUT.c missing", nullptr, [] { fs::remove("INPUT.c"); }, "   6   0   0   0   0\n",
       {" The file INPUT.c is not found!", make_sure}, false},
      {"revision 6.53", [](Small& s) { s.revision = "6.53"; }, nullptr, "   9   0   0   0   0\n", {format}, false},
      {"revision 6.5", [](Small& s) { s.revision = "6.5"; }, nullptr, "   9   0   0   0   0\n", {format}, false},
      {"revision 6.520", [](Small& s) { s.revision = "  6.520"; }, nullptr, "", {}, true},
      {"SCPA", [](Small& s) { s.overlap_mode = -1; }, nullptr, "",
       {" Qorix-L cannot be used for SCPA calculations.", " Skipping this step and going to Qorix-S."}, false},
      {"INPUT.ind missing", nullptr, [] { fs::remove("INPUT.ind"); }, "",
       {" ------------- PROGRAM EXECUTION OPTIONS ---------------"}, false},
      {"one fragment", [](Small& s) { s.map = {{1, 1}, {2, 1}}; }, nullptr, "", {}, false},
      {"index out of place", [](Small& s) { s.map = {{1, 1}, {3, 2}}; }, nullptr, "   7   0   0   0   0\n",
       {" There is a problem in the fragment list file."}, false},
      // An owner of 0 belongs to no fragment: owners of 0 and one fragment end the run as one
      // fragment does; beside two fragments the basis function would be lost from every sum.
      {"owners all 0", [](Small& s) { s.map = {{1, 0}, {2, 0}}; }, nullptr, "", {}, false},
      {"owner 0 beside one fragment", [](Small& s) { s.map = {{1, 1}, {2, 0}}; }, nullptr, "", {}, false},
      {"owner 0 beside two fragments", [](Small& s) { s.map = {{1, 2}, {2, 0}}; }, nullptr,
       "   7   0   0   0   0\n",
       {" The file INPUT.ind gives basis function 2 no fragment (line 3) beside 2 fragments."}, false},
      {"owner below 0", [](Small& s) { s.map = {{1, 1}, {2, -1}}; }, nullptr, "   7   0   0   0   0\n",
       {" The file INPUT.ind gives basis function 2 the fragment -1 (line 3); fragments are numbered from 1 to 2."},
       false},
      {"owner above the basis", [](Small& s) { s.map = {{1, 1}, {2, 99}}; }, nullptr, "   7   0   0   0   0\n",
       {}, false},
      {"mode 1", [](Small& s) { s.mode = 1; }, nullptr, "   8   0   0   0   0\n", {}, false},
      {"INPUT.o missing", nullptr, [] { fs::remove("INPUT.o"); }, "   6   0   0   0   0\n",
       {"  The file INPUT.o is not found!", make_sure}, false},
      {"INPUT.o missing in an orthogonal basis", [](Small& s) { s.overlap_mode = 0; s.coefficients = {std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5), -std::sqrt(0.5)}; },
       [] { fs::remove("INPUT.o"); }, "", {}, true},
      {"NMO above NBF", [](Small& s) { s.nmo = 3; }, nullptr, "   9   0   0   0   0\n",
       {" The file INPUT.c holds counts of basis functions and MOs that do not fit together (line 7)."}, false},
      {"electrons above NMO", [](Small& s) { s.nel_alpha = 3; }, nullptr, "   9   0   0   0   0\n",
       {" The file INPUT.c holds an occupied or removed-core orbital count outside 0..2 (line 7)."}, false},
      {"spin sets 3", [](Small& s) { s.spin_sets = 3; }, nullptr, "   9   0   0   0   0\n", {}, false},
      {"short INPUT.c", [](Small& s) { s.coefficients.pop_back(); }, nullptr, "   9   0   0   0   0\n",
       {" The file INPUT.c is short or unreadable (line 10: end of file).", format}, true},
      {"short INPUT.o", [](Small& s) { s.overlap.clear(); }, nullptr, "   9   0   0   0   0\n",
       {" The file INPUT.o is short or unreadable (line 0: end of file)."}, false},
      {"short INPUT.ind", nullptr, [] { qt::write_file("INPUT.ind", "   2\n       1       1\n"); },
       "   9   0   0   0   0\n", {" The file INPUT.ind is short or unreadable (line 2: end of file)."}, false},
      {"short INPUT.ao", [](Small& s) { s.package = 18; }, [] { qt::write_file("INPUT.ao", "1S(H1)\n"); },
       "   9   0   0   0   0\n", {" The file INPUT.ao is short or unreadable (line 1: end of file)."}, false},
      {"INPUT.ab missing", nullptr, [] { fs::remove("INPUT.ab"); }, "   6   0   0   0   0\n",
       {" The file INPUT.ab is not found.", make_sure}, false},
      {"occupied MO not normalised", [](Small& s) { s.coefficients[0] *= 1.1; s.coefficients[1] *= 1.1; },
       nullptr, "  11   0   0   0   0\n",
       {" Verifying the wave function (alpha-spin MOs)... [FAILED]", " The wave function check has failed!"}, true},
      {"virtual MO not normalised", [](Small& s) { s.coefficients[2] *= 1.1; s.coefficients[3] *= 1.1; },
       nullptr, "", {" Verifying the wave function (alpha-spin MOs)... [OK]"}, true},
      {"guess file asked, no map", [](Small& s) { s.package = 18; },
       [] { fs::remove("INPUT.ind"); qt::write_file("qorixpar.txt", "GUESS=CARDS\n"); }, "",
       {" write the wave function guess file (GUESS=CARDS) - [ON]",
        " The geometry tool wrote no Qorix-fragments.xyz: the guess job Qorix-guess-cards.gjf has "
        "no geometry records.",
        " The wave function guess from the calculation     -> Qorix-guess-cards.gjf"},
       false},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps a jobstat.txt or report of one case from deciding the
    // checks of the next.
    qt::TempDir dir;
    Small s;
    // Calling an empty std::function throws, so both hooks are tested first. The order matters:
    // values change before the files are written, files after.
    if (c.change) c.change(s);
    write_small(s);
    if (c.after) c.after();
    qt::run_qorix_l();
    const std::string console = qt::read_file("console.txt");
    if (c.status.empty())
      EXPECT_FALSE(fs::exists("jobstat.txt")) << c.name << "\n" << console;
    else
      EXPECT_EQ(qt::read_file("jobstat.txt"), c.status) << c.name << "\n" << console;
    for (const std::string& line : c.console_lines) EXPECT_TRUE(qt::has_line(console, line)) << c.name << ": " << line << "\n" << console;
    EXPECT_EQ(fs::exists("Qorix-atom.txt"), c.report) << c.name << "\n" << console;
    // The list of results must not be announced when no report exists. The opposite is not
    // required, because a run can stop with a report already begun.
    if (!c.report) {
      EXPECT_EQ(console.find("Results are recorded"), std::string::npos) << c.name;
    }
  }
}

TEST(QorixLRun, DeviationsListedInTheReport) {
  qt::TempDir dir;
  Small s;
  // Both coefficients are scaled alike, so the norm becomes 1.1 squared, 1.21, and the deviation
  // from 1 is 0.21.
  s.coefficients[0] *= 1.1;  // MO 1 norm 1.21: listed, and it fails the check
  s.coefficients[1] *= 1.1;
  write_small(s);
  qt::run_qorix_l();
  const auto lines = qt::read_lines("Qorix-atom.txt");
  // Calling back() on an empty vector is undefined, so an absent report has to end the test here.
  ASSERT_FALSE(lines.empty());
  // The failed check ends the run right after the deviations, so they are the last line in place
  // of the finishing time.
  EXPECT_EQ(lines.back(), "1A=0.21 ");
}

TEST(QorixLRun, MasterModeLetsAnotherFragmentModeThroughWithoutFiles) {
  qt::TempDir dir;
  Small s;
  // The same mode ends with status 8 in the table of error stops, where master mode is off.
  s.mode = 1;
  write_small(s);
  qt::write_file("qorixpar.txt", "ZQ-MASTER\n");
  qt::run_qorix_l();
  EXPECT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
  // rfind with position 0 matches only at the start of the name, so this rejects any output file
  // while the INPUT files, console.txt and qorixpar.txt may stay.
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().rfind("Qorix-", 0), std::string::npos) << entry.path();
  // Shows that the setting was read, so the absence of output files is not the result of an
  // ignored option.
  EXPECT_TRUE(qt::has_line(qt::read_file("console.txt"), "                                           MASTER - [ON]"));
}

TEST(QorixLRun, AllocationFailureEndsThroughTheErrorRoutine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  qt::TempDir dir;
  // 20000 basis functions in an orthogonal basis: the overlap matrix alone needs 3.2 GB, more than
  // the 2 GB of address space the program is given.
  Small s;
  // An orthogonal basis needs no overlap file, which would otherwise take 20000 x 19999 / 2, about
  // 200 million, lines.
  s.overlap_mode = 0;
  s.nbf = 20000;
  // One MO is enough for one electron per spin and limits INPUT.c to 20000 coefficients.
  s.nmo = 1;
  s.coefficients.assign(static_cast<std::size_t>(s.nbf), 0.0);
  // A single coefficient of 1 gives the MO the norm 1 in an orthogonal basis.
  s.coefficients[0] = 1.0;
  s.map.clear();
  // Two fragments are needed, because a map with one fragment ends the run early without an error.
  for (int i = 1; i <= s.nbf; ++i) s.map.push_back({i, i <= 10000 ? 1 : 2});
  write_small(s);
  // The limit is set in the shell that std::system starts, so it binds the program and not the
  // test itself. ulimit -v counts in units of 1024 bytes. The command redirects its own output
  // because the usual helper is not used here.
  const std::string command = "ulimit -v 2000000; " + (qt::bin_dir() / "Qorix-L").string() +
                              " > console.txt 2>&1 < /dev/null";
  // The error routine ends with exit code 0 and leaves the failure to jobstat.txt. A crash or an
  // uncaught exception would give another code and fail here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(qt::read_file("jobstat.txt"), "   2   0   0   0   0\n") << qt::read_file("console.txt");
  EXPECT_TRUE(qt::has_line(qt::read_file("console.txt"), " Qorix failed to allocate enough memory for this calculation!"));
#endif
}

// Each element of P S is (2/3)(1) + (2/3)(0.5) = 1 with both spins together, so the diagonal shows
// the one electron on each center.
TEST(QorixLRun, MasterModePrintsTheMatricesAndTheProductDiagonal) {
  qt::TempDir dir;
  write_small(Small{});
  qt::write_file("qorixpar.txt", "ZQ-MASTER\n");
  qt::run_qorix_l();
  const std::string report = qt::read_file("Qorix-atom.txt");
  // S, then C with the MOs across (MO 1 = (1, 1)/sqrt(3), MO 2 = (1, -1)), then P S = 1 everywhere.
  const std::string matrices =
      "  Overlap matrix\n\n"
      "            1        2\n    1  1.00000  0.50000\n    2  0.50000  1.00000\n\n\n"
      "  MO Coefficients\n\n"
      "            1        2\n    1  0.57735  1.00000\n    2  0.57735 -1.00000\n\n";
  // The block is searched as one string, which fixes the blank lines and the order of the two
  // matrices as well as the numbers.
  EXPECT_NE(report.find(matrices), std::string::npos) << report;
  const std::string products =
      "\n The (P*S) product\n\n"
      "            1        2\n    1  1.00000  1.00000\n    2  1.00000  1.00000\n\n\n"
      " The diagonal elements of the (P*S) product\n"
      "    1 FRAG.=   1      1.0000\n    2 FRAG.=   2      1.0000\n";
  EXPECT_NE(report.find(products), std::string::npos) << report;
}

TEST(QorixLRun, APseudobondThresholdThatIsNoFiniteNumberKeepsTheDefault) {
  qt::TempDir dir;
  write_small(Small{});
  // 1e400 is beyond the largest double, about 1.8e308, so it cannot be held as a finite threshold.
  qt::write_file("qorixpar.txt", "PSEUDOBONDS= -5 1e400\n");
  qt::run_qorix_l();
  const std::string console = qt::read_file("console.txt");
  for (const char* line :
       {" The PSEUDOBONDS= threshold 1e400 is not a finite number; the setting is not changed.",
        " UCSF Chimera pseudobonds: N.NNN threshold=0.100 color=blue"})
    EXPECT_TRUE(qt::has_line(console, line)) << line << "\n" << console;
  // The bond is still listed, as the default threshold of 0.100 remains in force; an infinite one
  // would have left the file empty.
  EXPECT_EQ(qt::read_file("Qorix-atom-chimera2.txt"), "@/serialNumber=1\t@/serialNumber=2\tblue\t1.000\n");
  for (const char* name : {"console.txt", "Qorix-atom.txt", "Qorix-atom-chimera2.txt"})
    EXPECT_FALSE(qt::holds_non_finite_number(qt::read_file(name))) << name;
}

TEST(QorixLRun, SymmetryContributionsAreShownAboveTheSinglePrecisionHundredth) {
  // Orthogonal basis, MO 1 = (c1, c2) of type A occupied: its contribution to the pair is
  // 2 c1^2 c2^2. Just below 0.01 it still exceeds the single-precision 0.01 (0.0099999998).
  struct Case {
    // The two values lie on either side of the single-precision 0.01 and both below the
    // double-precision one, so a comparison in double precision would hide both rows and fail the
    // first case.
    double contribution;
    bool row;
  };
  for (const Case& c : {Case{0.0099999999, true}, Case{0.0099999996, false}}) {
    qt::TempDir dir;
    // With c1^2 = u and c2^2 = 1 - u the contribution is 2u(1 - u), and this is the smaller root.
    // For about 0.01 it gives u = 0.005025, and 2(0.005025)(0.994975) = 0.0100.
    const double u = (1.0 - std::sqrt(1.0 - 2.0 * c.contribution)) / 2.0;
    const double c1 = std::sqrt(u), c2 = std::sqrt(1.0 - u);
    Small small;
    small.overlap = {0.0};
    // The second MO is orthogonal to the first and stays empty, so type B contributes 0.00.
    small.coefficients = {c1, c2, c2, -c1};
    write_small(small);
    // Replaces the "na" labels that write_small has just written, so it has to follow that call.
    qt::write_file("INPUT.g", "       1   A  \n       2   B  \n");
    // Master mode lists a pair whatever the types leave unexplained.
    qt::write_file("qorixpar.txt", "ZQ-MASTER\n");
    qt::run_qorix_l();
    const std::string report = qt::read_file("Qorix-atom.txt");
    // The heading is required first: without it the second case, which expects no row, would also
    // pass if the whole table were absent.
    ASSERT_NE(report.find("============= Symmetry Contributions to Mayer Bond Orders =============="),
              std::string::npos)
        << report;
    // Both contributions round to 0.01, so the printed text cannot tell them apart and only the
    // presence of the row is tested.
    EXPECT_EQ(qt::has_line(report, "   1H     2H   0.01  0.00"), c.row) << c.contribution << "\n" << report;
  }
}
