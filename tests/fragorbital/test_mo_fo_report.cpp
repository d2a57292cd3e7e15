// The MO-FO report of one spin: layouts checked by hand on small cases.
#include <gtest/gtest.h>

#include "fo_test_support.hpp"
#include "fragorbital/mo_fo_report.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

// Two fragments of two FOs each (one occupied), four MOs of which two are occupied.
struct FourOrbitals {
  // FOs are numbered straight through the fragments: fragment 1 owns FOs 1 and 2, fragment 2 owns
  // FOs 3 and 4. With one occupied FO each, FOs 1 and 3 print as H-0 and FOs 2 and 4 as L+0. The
  // tests that regroup the same four FOs change only these two lists, and their occupied counts
  // must still add up to the two occupied MOs.
  std::vector<int> basis{2, 2}, occupied{1, 1};
  Matrix lcfo{4, 4}, composition{4, 4}, overlap = Matrix::identity(4);
  std::vector<float> mo_energies{-20.5f, -12.345f, 1.5f, 5.5f}, fo_energies{-19.0f, 2.0f, -13.0f, 6.0f};
  // One entry more than there are MOs. Entry 0 equals the number of symmetry types in each data
  // set here, and entries 1 to 4 hold the type of MOs 1 to 4 as an index into the type names that
  // starts at 1.
  std::vector<int> symmetry{1, 1, 1, 1, 1};
  std::vector<std::string> types{"na   "}, fo_labels{"A    ", "B    ", "A    ", "A    "};

  FourOrbitals() {
    // One row per MO, one column per FO, in percent. Each row adds up to 100, so the fragment
    // totals of an MO do too, for example 37.90 + 62.10 for MO 4. The small negative share of MO 4
    // must keep its minus sign in the printed sums.
    const double shares[4][4] = {{99.5, 0.0, 0.4, 0.1},
                                 {0.5, 2.0, 90.0, 7.5},
                                 {10.0, 60.0, 0.0, 30.0},
                                 {-0.04, 37.94, 2.0, 60.1}};
    // Same layout as the shares. The signs supply the + and - marks of the long table, and the
    // values enter the overlap populations.
    const double coefficients[4][4] = {{0.99, 0.0, 0.06, 0.03},
                                       {0.07, -0.14, 0.95, -0.27},
                                       {0.3, 0.77, 0.0, -0.55},
                                       {-0.02, -0.6, 0.14, 0.78}};
    // The matrices are indexed from 1 as (FO, MO), the transpose of the two tables above, so the
    // MO picks the table row and the FO picks the column.
    for (int i = 1; i <= 4; ++i) {
      for (int a = 1; a <= 4; ++a) {
        composition(a, i) = shares[i - 1][a - 1];
        lcfo(a, i) = coefficients[i - 1][a - 1];
      }
    }
    // Writes both triangles, because the overlap matrix has to stay symmetric. The four pairs set
    // below all join an FO of fragment 1 to one of fragment 2; FOs within a fragment keep the
    // zeros and ones of the identity.
    auto set = [&](int a, int b, double v) { overlap(a, b) = overlap(b, a) = v; };
    set(1, 3, 0.3);
    set(1, 4, 0.1);
    set(2, 3, 0.2);
    set(2, 4, -0.4);
  }

  // The matrices are passed by address, so the object must outlive the returned input. The callers
  // keep it in a named variable until the report is written.
  MoFoReportInput input() const {
    MoFoReportInput in;
    in.basis_counts = basis;
    in.occupied_counts = occupied;
    in.molecule_occupied = 2;
    in.lcfo = &lcfo;
    in.composition = &composition;
    in.fo_overlap = &overlap;
    in.mo_energies = mo_energies;
    in.fo_energies = fo_energies;
    in.symmetry_index = symmetry;
    in.symmetry_types = types;
    in.fo_labels = fo_labels;
    return in;
  }
};

struct Written {
  std::string report, summary;
  FoContributionSums sums;
};

// Runs the report once and returns both texts with the contribution sums. The file names are
// fixed, so a second call in the same directory writes to the same two files.
Written write_report(const MoFoReportInput& input) {
  Written w;
  {
    // The inner block ends the life of both writers before the files are read back below, so text
    // still held in a writer cannot be missing from the strings.
    TextWriter report("report.txt"), summary("summary.txt");
    MOPRNT(input, report, summary, w.sums);
  }
  w.report = qt::read_file("report.txt");
  w.summary = qt::read_file("summary.txt");
  return w;
}

}  // namespace

TEST(MoFoReport, TwoFragmentsWithOverlapByHand) {
  qt::TempDir dir;
  const FourOrbitals data;
  const Written w = write_report(data.input());
  const std::string dashes62(62, '-'), equals62(62, '=');
  // The overlap populations follow from the tables by OP = 2 c(a) c(b) S(ab). For MO 4, FO 4 with
  // FO 2 gives 2 * 0.78 * -0.6 * -0.4 = 0.374, printed 0.37, and FO 3 with FO 2 gives 2 * 0.14 *
  // -0.6 * 0.2 = -0.034, printed -0.03. The level of MO 2 is cut to -12.345 in its line but
  // rounded to -12.35 in the table, since the float nearest to -12.345 lies slightly beyond it.
  EXPECT_EQ(w.report,
            "\n"
            " --- ALPHA-SPIN ORBITALS ---\n"
            "  Mol. Orbital        Compositions in terms of dominant FO contributions\n"
            "                      FO Overlap integrals S(ab) and\n"
            "                      overlap populations, OP=2c(ai)*c(bi)*S(ab)\n"
            " " + std::string(73, '=') + "\n"
            // MO 4: fragment 1's group ends the line; each FO of fragment 2 lists S and OP with it.
            " LUMO+1[#4, 5.500   eV]=  Fr 1: 37.9%L+0 \n"
            " Fr 2: 60.1%L+0 S(-0.400 ) OP(0.37 )\n"
            "       2.0%H-0 S(0.200 ) OP(-0.03 )\n"
            "       \n"
            " LUMO+0[#3, 1.500   eV]=  Fr 1: 60.0%L+0 10.0%H-0 \n"
            " Fr 2: 30.0%L+0 S(-0.400 0.100 ) OP(0.34 -0.03 )\n"
            "       \n"
            " HOMO-0[#2, -12.345 eV]=  Fr 1: 2.0%L+0 \n"
            " Fr 2: 90.0%H-0 S(0.200 ) OP(-0.05 )\n"
            "       7.5%L+0 S(-0.400 ) OP(-0.03 )\n"
            "       \n"
            // MO 1 is essentially FO 1: its level moved by -20.5 - (-19.0) eV.
            " HOMO-1[#1, -20.500 eV]=  Fr 1: 99.5%H-0  VShift= -1.50 eV\n"
            "\n"
            " ********************  Long LCFO-MO Output  ********************\n"
            " MO compositions in terms of fragment molecular orbitals (FOs)\n"
            " For omitted FOs, contributions are less than 0.1%.\n"
            " OC is the FO occupancy.The signs (+,-) after FO contributions\n"
            " indicate the signs of the corresponding LCFO-MO coefficients.\n"
            " " + std::string(63, '*') + "\n"
            "\n"
            "    MO:      1      2      3      4\n"
            "         HOMO-1   HOMO   LUMO LUMO+1\n"
            "  E(eV): -20.50 -12.35  1.500  5.500\n"
            " =========================== Fragment    1 =====================\n"
            "  Total: 99.50   2.50  70.00  37.90 \n"
            " SumOFO: 99.50   0.50  10.00  -0.04 \n"
            " SumUFO:  0.00   2.00  60.00  37.94 \n"
            "  FO# OC " + std::string(55, '-') + "\n"
            "    1 1: 99.50+  0.50+ 10.00+ -0.04 \n"
            "    2 0:  0.00   2.00- 60.00+ 37.94-\n"
            " =========================== Fragment    2 =====================\n"
            "  Total:  0.50  97.50  30.00  62.10 \n"
            " SumOFO:  0.40  90.00   0.00   2.00 \n"
            " SumUFO:  0.10   7.50  30.00  60.10 \n"
            "  FO# OC " + std::string(55, '-') + "\n"
            "    1 1:  0.40+ 90.00+  0.00   2.00+\n"
            // 0.1 % is below the single-precision mark threshold: no sign mark.
            "    2 0:  0.10   7.50- 30.00- 60.10+\n"
            "\n"
            " FO Contributions (%) to occupied and unoccupied MOs.\n"
            " The sixth column in the output below indicates \n"
            " the FO occupancies * 100% in the molecule.\n"
            " " + dashes62 + "\n"
            " Fr  Orb  Initial    E(eV)  Symmetry    FO Contribution (%) to\n"
            "  #   #   Occupancy                      -->OMOs      -->UMOs\n"
            " " + dashes62 + "\n"
            "  1    1 HOFO   1     -19.00  A           100.00         9.96\n"
            "  1    2 LUFO   0       2.00  B             2.00        97.94\n"
            "  2    1 HOFO   1     -13.00  A            90.40         2.00\n"
            "  2    2 LUFO   0       6.00  A             7.60        90.10\n");
  // Each figure sums one FO group over MOs 1 and 2 or over MOs 3 and 4. The OFO of fragment 2 has
  // 0.4 + 90.0 = 90.4 in the occupied MOs, its UFO 0.1 + 7.5 = 7.6. The two Sum% figures of a half
  // add up to 200, which is 100 for each of its two MOs.
  EXPECT_EQ(w.summary,
            "\n"
            " Alpha-spin MO compositions in terms of fragment orbitals,\n"
            " charge donation (CT) and electronic polarization (PL) terms:\n"
            " " + equals62 + "\n"
            " Fragment     1        2   \n"
            " " + equals62 + "\n"
            "           FO contributions (%) to all occupied MOs\n"
            " OFOs:     100.0     90.4\n"
            " UFOs:       2.0      7.6\n"
            " Sum%:     102.0     98.0\n"
            " " + dashes62 + "\n"
            "          FO contributions (%) to all unoccupied MOs\n"
            " OFOs:      10.0      2.0\n"
            " UFOs:      97.9     90.1\n"
            " Sum%:     107.9     92.1\n"
            " " + equals62 + "\n"
            // PL(1) - PL(2) = 2.0 - 2.0; CT difference 2.0 - 9.96, twice 1 % of it in electrons.
            "       PL(1) - PL(2):    0.0\n"
            " CT(1->2) - CT(2->1):    8.0; net charge donation of 0.159 electrons\n");
  // The sums are indexed from 0, unlike the matrices: occupied[0] is FO 1 with 99.5 + 0.5, and
  // unoccupied[1] is FO 2 with 60.0 + 37.94.
  EXPECT_NEAR(w.sums.occupied[0], 100.0, 1e-12);
  EXPECT_NEAR(w.sums.unoccupied[1], 97.94, 1e-12);
}

// The level shift of an MO that is essentially one FO is the single-precision difference of the
// two levels; one too wide for its field, also one beyond every float, prints as asterisks.
TEST(MoFoReport, LevelShiftsTooWideForTheirFieldPrintAsAsterisks) {
  qt::TempDir dir;
  struct Case {
    float mo, fo;  // the levels of MO 1 and FO 1
    const char* shift;
  };
  // The number has six columns. 999.0 + 0.5 = 999.50 just fills them, while 1000.50 needs seven.
  // In the last two cases the difference of 6.8e38 exceeds the largest float, about 3.4e38, and
  // becomes infinite with either sign.
  const Case cases[] = {
      {-20.5f, -19.0f, " VShift= -1.50 eV\n"},
      {999.0f, -0.5f, " VShift=999.50 eV\n"},
      {1000.0f, -0.5f, " VShift=****** eV\n"},
      {3.4e38f, -3.4e38f, " VShift=****** eV\n"},
      {-3.4e38f, 3.4e38f, " VShift=****** eV\n"},
  };
  for (const Case& c : cases) {
    FourOrbitals data;
    data.mo_energies[0] = c.mo;
    data.fo_energies[0] = c.fo;
    const Written w = write_report(data.input());
    const std::size_t line = w.report.find(" HOMO-1[#1, ");
    // Without this stop a missing line would pass npos on as the start of the searches and
    // substrings below.
    ASSERT_NE(line, std::string::npos) << c.shift;
    // The compared piece is as long as the expected text, which ends in a newline, so the shift
    // must also be the last thing on the line.
    EXPECT_EQ(w.report.substr(w.report.find(" VShift=", line), std::string(c.shift).size()), c.shift)
        << w.report.substr(line, w.report.find('\n', line) - line);
  }
}

TEST(MoFoReport, FragmentCountSymmetryTypesAndOptionalSections) {
  qt::TempDir dir;
  struct Case {
    std::vector<int> basis, occupied;
    int overlap_mode;
    bool several_types;
    std::vector<std::string> report_has, report_lacks, summary_has, summary_lacks;
  };
  // The same four MOs are regrouped, which renames the FOs. With one fragment of two occupied FOs,
  // FO 1 becomes H-1, FO 2 H-0, FO 3 L+0 and FO 4 L+1. With basis counts 1, 1, 2, the third
  // fragment owns FOs 3 and 4, so its block against fragment 2 shows S(2,3) = 0.200 and S(2,4) =
  // -0.400.
  const std::vector<Case> cases = {
      // One fragment: entries without fragment numbers, labels of two symmetry types, no FO
      // overlaps, the LCFO-MO matrix, per-type rows and no transfer lines in the summary.
      {{4},
       {2},
       1,
       true,
       {" LUMO+0[#3, A1 1.500   eV]= 60.0%H-0 30.0%L+1 10.0%H-1 \n",
        " HOMO-1[#1, A1 -20.500 eV]= 99.5%H-1 0.4%L+0  VShift= -1.50 eV\n",
        "\n THE OVERLAP MATRIX BETWEEN FRAGMENT MOLECULAR ORBITALS:\n  not available (NF = 1)\n",
        "\n The LCFO-MO Matrix:\n\n    MO:      1      2      3      4\n",
        " =========================== Fragment    1 =====================\n"
        "    1 1:  0.990  0.070  0.300 -0.020\n"},
       {"Fr 1:", "(1)", "Total:  0.50"},
       {"           FO contributions (%) to occupied MOs, symmetry A1   \n OFOs:      99.5\n UFOs:       0.5\n"
        "           FO contributions (%) to occupied MOs, symmetry B1   \n OFOs:       2.5\n UFOs:      97.5\n"
        " " + std::string(62, '-') + "\n           FO contributions (%) to all occupied MOs\n",
        "          FO contributions (%) to unoccupied MOs, symmetry B1   \n OFOs:      37.9\n UFOs:      62.1\n"},
       {"PL(1)", "CT("}},
      // Two fragments without overlap: the general entry form, the zero FO overlap matrix.
      {{2, 2},
       {1, 1},
       0,
       false,
       {" LUMO+1[#4, 5.500   eV]= 60.1%L+0(2) 37.9%L+0(1) 2.0%H-0(2) \n",
        "\n THE OVERLAP MATRIX BETWEEN FRAGMENT MOLECULAR ORBITALS:\n  the zero matrix (all S(ab) = 0)\n"},
       {"FO Overlap integrals", "Fr 1:", "symmetry", "A1"},
       {"       PL(1) - PL(2):    0.0\n"},
       {"symmetry"}},
      // Three fragments: every pair of the FO overlap matrix, no transfer lines.
      {{1, 1, 2},
       {1, 0, 1},
       1,
       false,
       {"\n Frag.   2 =================== Fragment    1 ====================\n\n"
        " Fr.Orb:    1   \n Occup.     1   \n    1:0|  0.000\n",
        "\n Frag.   3 =================== Fragment    1 ====================\n\n"
        " Fr.Orb:    1   \n Occup.     1   \n    1:1|  0.300\n    2:0|  0.100\n",
        "\n Frag.   3 =================== Fragment    2 ====================\n\n"
        " Fr.Orb:    1   \n Occup.     0   \n    1:1|  0.200\n    2:0| -0.400\n"},
       {},
       {" Fragment     1        2        3   \n"},
       {"PL(1)"}},
  };
  for (const Case& c : cases) {
    FourOrbitals data;
    data.basis = c.basis;
    data.occupied = c.occupied;
    if (c.several_types) {
      // MOs 1 and 3 become A1, MOs 2 and 4 become B1. Each type then has one occupied and one
      // unoccupied MO, so a per-type figure is that MO's own share: for the occupied B1, MO 2
      // gives 0.5 + 2.0 = 2.5 for the OFOs.
      data.symmetry = {2, 1, 2, 1, 2};
      data.types = {"A1   ", "B1   "};
    }
    MoFoReportInput input = data.input();
    // Mode 0 alone brings out the zero matrix text: the overlap matrix passed in still holds the
    // non-zero values of the constructor.
    input.overlap_mode = c.overlap_mode;
    input.print_fo_overlap = true;
    input.print_lcfo = c.basis.size() == 1;
    const Written w = write_report(input);
    for (const std::string& text : c.report_has) EXPECT_NE(w.report.find(text), std::string::npos) << text;
    // The search is case-sensitive, so the lacking word "symmetry" does not clash with the
    // "Symmetry" column heading of the contributions table.
    for (const std::string& text : c.report_lacks) EXPECT_EQ(w.report.find(text), std::string::npos) << text;
    for (const std::string& text : c.summary_has) EXPECT_NE(w.summary.find(text), std::string::npos) << text;
    for (const std::string& text : c.summary_lacks) EXPECT_EQ(w.summary.find(text), std::string::npos) << text;
  }
}

TEST(MoFoReport, LinesStopFiftyAboveTheHomoAndLabelsNeedTheFrontierNearby) {
  qt::TempDir dir;
  // One fragment of 200 FOs, 100 occupied; MO i is FO i.
  const int n = 200;
  std::vector<int> basis{n}, occupied{100}, symmetry(n + 1, 1);
  symmetry[0] = 1;
  std::vector<std::string> types{"na   "}, labels(n, "     ");
  std::vector<float> energies(n);
  // Levels rise by 0.1 eV per MO from -10 eV, with i one less than the MO number: MO 150 lies at
  // -10 + 14.9 = 4.9 eV.
  for (int i = 0; i < n; ++i) energies[static_cast<std::size_t>(i)] = -10.0f + 0.1f * static_cast<float>(i);
  Matrix lcfo = Matrix::identity(n), composition(n, n), overlap = Matrix::identity(n);
  for (int i = 1; i <= n; ++i) composition(i, i) = 100.0;
  MoFoReportInput input;
  input.basis_counts = basis;
  input.occupied_counts = occupied;
  input.molecule_occupied = 100;
  input.lcfo = &lcfo;
  input.composition = &composition;
  input.fo_overlap = &overlap;
  input.mo_energies = energies;
  // MOs and FOs share one list of levels, so each printed shift is 0.00.
  input.fo_energies = energies;
  input.symmetry_index = symmetry;
  input.symmetry_types = types;
  input.fo_labels = labels;
  const Written w = write_report(input);
  // The HOMO is MO 100, so MO 150 is LUMO+49 and the last one with a line; MO 151 would be
  // LUMO+50. The limit holds only for these lines: the long table further down still runs to MO
  // 200.
  EXPECT_EQ(w.report.find("[#151,"), std::string::npos);
  EXPECT_NE(w.report.find(" LUMO+49[#150, 4.900   eV]= 100.0%L+49  VShift=  0.00 eV\n"), std::string::npos);
  EXPECT_NE(w.report.find(" HOMO-99[#1, -10.000 eV]= 100.0%H-99  VShift=  0.00 eV\n"), std::string::npos);
  // Blocks 90 or more MOs from the HOMO carry no labels: MOs 1-8 and 9-16 (offsets 0 and 8),
  // 193-200 (offset 192); MOs 17-24 (offset 16) do.
  EXPECT_NE(w.report.find("    MO:      1      2      3      4      5      6      7      8\n  E(eV):"),
            std::string::npos);
  EXPECT_NE(w.report.find("    MO:      9     10     11     12     13     14     15     16\n  E(eV):"),
            std::string::npos);
  EXPECT_NE(w.report.find("    MO:     17     18     19     20     21     22     23     24\n"
                          "          HO-83  HO-82  HO-81  HO-80  HO-79  HO-78  HO-77  HO-76\n"),
            std::string::npos);
  EXPECT_NE(w.report.find("    MO:     97     98     99    100    101    102    103    104\n"
                          "         HOMO-3 HOMO-2 HOMO-1   HOMO   LUMO LUMO+1 LUMO+2 LUMO+3\n"),
            std::string::npos);
  // Labels with a two-digit offset are shortened to HO or LU to fit their column: MO 110 is
  // LUMO+9, MO 111 is LU+10.
  EXPECT_NE(w.report.find(" LUMO+9  LU+10  LU+11\n"), std::string::npos);
  EXPECT_NE(w.report.find("    MO:    193    194    195    196    197    198    199    200\n  E(eV):"),
            std::string::npos);
}
