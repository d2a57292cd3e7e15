// Qorix-S run as a program on small hand-made intermediate files: reports, status record and
// every error stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "conversion/converter_test_support.hpp"
#include "test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;

namespace {

// H2 in a minimal basis: S12 = 0.5, MO 1 = (1, 1)/sqrt(3), MO 2 = (1, -1).
std::map<std::string, std::string> h2_files() {
  return {
      {"INPUT.c",
       "%chk=h2.chk\nH2 test\n#p hf\nh2.log\n6.52\n   1   1  17\n     2     2     1     0     1     0     0\n"
       " 0.577350269\n 0.577350269\n 1.000000000\n -1.000000000\n"},
      {"INPUT.e", " -1.1\n 0.0\n 1 -15.0\n 2 5.0\n"},
      {"INPUT.g", "       1   SGG\n       2   SGU\n"},
      {"INPUT.o", " 0.500000000\n"},
      {"INPUT.ind", "   2\n       1   1\n       2   2\n"},
      {"INPUT.aa", "       1   0\n       2   0\n"},
      {"INPUT.ab", " H\n H\n"},
  };
}

struct Outcome {
  std::string status;
  std::string console;
};

Outcome run_qorix_s(const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) qt::write_file(name, text);
  const std::string command =
      (qt::bin_dir() / "Qorix-S").string() + " > console.txt 2>&1 < /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return {qt::read_file("jobstat.txt"), qt::read_file("console.txt")};
}

// Qorix-S on the H2 files with some of them replaced or added, to the normal end of its MPA run.
Outcome run_h2_to_normal_end(const std::map<std::string, std::string>& changed) {
  auto files = h2_files();
  for (const auto& [name, text] : changed) files[name] = text;
  Outcome out = run_qorix_s(files);
  EXPECT_EQ(out.status, "   0   0   0  17   1\n") << out.console;
  return out;
}

#define REQUIRE_PROGRAM()                                                   \
  if (!fs::exists(qt::bin_dir() / "Qorix-S")) GTEST_SKIP() << "Qorix-S is not built"

}  // namespace

TEST(QorixSRun, MullikenAtomsReportAndStatus) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  const Outcome out = run_qorix_s(h2_files());
  EXPECT_EQ(out.status, "   0   0   0  17   1\n");
  const std::string report = qt::read_file("Qorix-MPA-atom.txt");
  const std::string expected =
      "  Alpha MO:       1       2\n"
      "                HOMO    LUMO\n"
      " Energy(eV):  -15.00    5.00\n"
      "   Symmetry:    SGG     SGU  \n"
      "============================\n"
      "ATOM#   1H :   50.00   50.00\n"
      "ATOM#   2H :   50.00   50.00\n"
      "OP( 1 &  2 )   0.333  -1.000\n";
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  for (const char* line : {" Qorix Revision 6.52\n", " Calculations from GAMESS(US)\n",
                           " %chk=h2.chk\n", " Molecule: H2 test\n", " Source file: h2.log\n",
                           " Population analysis: MPA         \n",
                           "    2 orbitals(    2 canonical)   1 alpha +   1 beta electrons\n",
                           " Number of atoms:    2; every atom is a fragment.\n",
                           " COMPOSITIONS OF MOLECULAR ORBITALS (GROSS CONTRIBUTIONS, %)\n"
                           " AND OVERLAP POPULATIONS (OP) BETWEEN FRAGMENTS\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line;
  EXPECT_NE(out.console.find("      orbital compositions -> Qorix-MPA-atom.txt\n"),
            std::string::npos);
}

TEST(QorixSRun, FragmentModesMethodsAndBaseNames) {
  REQUIRE_PROGRAM();
  struct Case {
    const char* parameters;  // nullptr: no qorixpar.txt
    bool with_map;
    const char* user_table;  // INPUT.s03 for user fragments
    const char* report;
    const char* status;
  };
  const Case cases[] = {
      {nullptr, false, nullptr, "Qorix-MPA-orb.txt", "   0   0   0  17   1\n"},
      {"MMPA\n", true, nullptr, "Qorix-MMPA-atom.txt", "   0   0   0  17   2\n"},
      {"SCPA\n", true, nullptr, "Qorix-SCPA-atom.txt", "   0   0   0  17  -1\n"},
      {"NETPOP\nSPDF=ALL\n", true, "left H\n 2 1 1\nright H\n 2 1 1\n", "Qorix-MPA-fr2.txt",
       "   0   0   0  17   1\n"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    auto files = h2_files();
    if (c.parameters) files["qorixpar.txt"] = c.parameters;
    if (!c.with_map) files.erase("INPUT.ind");
    if (c.user_table) {
      files["INPUT.ind"] = "   0\n       1       1\n       2       2\n";
      files["INPUT.s03"] = c.user_table;
    }
    const Outcome out = run_qorix_s(files);
    EXPECT_EQ(out.status, c.status) << c.report;
    ASSERT_TRUE(fs::exists(c.report)) << out.console;
    const std::string report = qt::read_file(c.report);
    if (c.user_table) {
      EXPECT_NE(report.find(" Fragment   1 (   1 atoms,    1 orbitals): left H"), std::string::npos);
      EXPECT_NE(report.find(" FRAG#    1:   50.00   50.00\n Net pop.(%)   33.33  100.00\n"
                            " s orbitals:   50.00   50.00\n-------"),
                std::string::npos)
          << report;
    }
    if (!c.with_map && !c.user_table) {
      EXPECT_NE(report.find(" Every basis function is a fragment"), std::string::npos);
    }
  }
}

// A user's list may name empty fragments: the map then names fragments beyond NBF, as many as
// its table describes.
TEST(QorixSRun, UserFragmentsBeyondTheBasisThatTheTableDescribes) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  auto files = h2_files();
  files["INPUT.ind"] = "   0\n       1       1\n       2       3\n";
  files["INPUT.s03"] = "left H\n    1    1    1\nnothing\n    1    0    0\nright H\n    1    1    1\n";
  const Outcome out = run_qorix_s(files);
  EXPECT_EQ(out.status, "   0   0   0  17   1\n") << out.console;
  const std::string report = qt::read_file("Qorix-MPA-fr3.txt");
  for (const char* line : {" FRAG#    1:   50.00   50.00\n", " FRAG#    2:    0.00    0.00\n",
                           " FRAG#    3:   50.00   50.00\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
}

TEST(QorixSRun, HtmlReportForGaussianBasisFunctions) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  auto files = h2_files();
  files["INPUT.c"].replace(files["INPUT.c"].find("  17\n"), 5, "  18\n");
  files["INPUT.ao"] = " 1S(H1)\n 1S(H2)\n";
  files.erase("INPUT.ind");
  const Outcome out = run_qorix_s(files);
  EXPECT_EQ(out.status, "   0   0   0  18   1\n");
  const std::string html = qt::read_file("Qorix-MPA-orb.html");
  EXPECT_EQ(html.rfind(" <html>\n", 0), 0u);
  EXPECT_NE(html.find("<p><b>Qorix</b> Revision 6.52\n"), std::string::npos);
  // Labels right-justified in 20 columns keep their own trailing blanks; of two equal parts
  // the earlier function is listed first.
  EXPECT_NE(html.find(" <b>HOMO</b> \n  +  50.0% <i>        1S(H1)      </i>\n"
                      "  +  50.0% <i>        1S(H2)      </i>\n </td></tr>\n"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(" <b>LUMO</b>\n  +  50.0% <i>        1S(H1)      </i>\n"
                      "  -  50.0% <i>        1S(H2)      </i>\n"),
            std::string::npos)
      << html;
  EXPECT_TRUE(html.ends_with(" </table>\n"));
  const std::string report = qt::read_file("Qorix-MPA-orb.txt");
  EXPECT_NE(report.find("1S(H1)         50.00   50.00\n"), std::string::npos) << report;
}

TEST(QorixSRun, SpinSetsWithoutHomoOrLumoAndAZeroScpaOrbital) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  auto files = h2_files();
  // Unrestricted: both alpha MOs occupied, no beta electron; the second beta MO is all zero.
  files["INPUT.c"] =
      "title\nH2 test\n#p uhf\nh2.log\n6.52\n   1   2  17\n     2     2     2     0     0     0     0\n"
      " 0.577350269\n 0.577350269\n 1.0\n -1.0\n 0.577350269\n 0.577350269\n 0.0\n 0.0\n";
  files["INPUT.e"] = " -1.1\n 0.0\n 1 -15.0\n 2 5.0\n 1 -14.0\n 2 6.0\n";
  files["INPUT.g"] += files["INPUT.g"];
  files["qorixpar.txt"] = "SCPA\n";
  const Outcome out = run_qorix_s(files);
  EXPECT_EQ(out.status, "   0   0   0  17  -1\n") << out.console;
  const std::string report = qt::read_file("Qorix-SCPA-atom.txt");
  // Spin headings are free-format lines: one blank in front of their own leading blanks.
  EXPECT_NE(report.find("\n\n  --- ALPHA-SPIN ORBITALS ---\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n\n  --- BETA-SPIN ORBITALS ---\n"), std::string::npos) << report;
  EXPECT_NE(out.console.find("\n   --- ALPHA-SPIN ORBITALS ---\n\n"), std::string::npos)
      << out.console;
  EXPECT_NE(out.console.find("\n   --- BETA-SPIN ORBITALS ---\n\n"), std::string::npos);
  EXPECT_NE(report.find(" WARNING: all coefficients of MO#    2 are zero"), std::string::npos);
  EXPECT_NE(report.find(" ATTENTION! The norm of MO#    2 deviates from 1.0 by  -100.0 %"),
            std::string::npos);
  EXPECT_EQ(out.console.find("nan"), std::string::npos);
}

TEST(QorixSRun, PairContributionsAndMasterListing) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  auto files = h2_files();
  // MO 2 lives on the first atom alone, so no cross term reaches 0.01.
  const std::string second_mo = " 1.000000000\n -1.000000000\n";
  files["INPUT.c"].replace(files["INPUT.c"].find(second_mo), second_mo.size(),
                           " 1.000000000\n 0.000000000\n");
  files["qorixpar.txt"] = "OP-CONTRIBUTIONS\nZQ-MASTER\n";
  const Outcome out = run_qorix_s(files);
  EXPECT_EQ(out.status, "   0   0   0  17   1\n") << out.console;
  const std::string report = qt::read_file("Qorix-MPA-atom.txt");
  // 2 * 0.57735^2 * 0.5 = 1/3
  EXPECT_NE(report.find("\n   \n"
                        " Alpha MO    1, OP contributions > 0.01:\n"
                        "    1    2 Ca=   0.5774 Cb=   0.5774 Sab= 0.5000  2*Ca*Cb*Sab=   0.333\n"
                        "\n"
                        " Alpha MO    2, OP contributions > 0.01:\n"
                        "  No contributions\n"
                        "\n"
                        "  Alpha MO:       1       2\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n\n  Orb#  Frag#  Shell  \n " + std::string(41, '-') +
                        "\n     1     1     0              \n     2     2     0              \n"),
            std::string::npos)
      << report;
}

TEST(QorixSRun, ShellNumbersAboveFAreRefusedWithANotice) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  const Outcome out =
      run_h2_to_normal_end({{"INPUT.aa", "       1   0\n       2   4\n"}, {"qorixpar.txt", "SPDF=ALL\n"}});
  EXPECT_NE(out.console.find("above 3"), std::string::npos) << out.console;
  EXPECT_EQ(qt::read_file("Qorix-MPA-atom.txt").find(" s orbitals:"), std::string::npos);
}

TEST(QorixSRun, ErrorStops) {
  REQUIRE_PROGRAM();
  struct Case {
    const char* what;
    const char* file;     // file to replace (nullptr: none)
    const char* content;  // nullptr: delete the file
    const char* status;
    const char* console;  // text the console must show
  };
  const std::string separator = " " + [] {
    std::string s;
    for (int i = 0; i < 70; ++i) s += "\u2500";
    return s;
  }();
  const Case cases[] = {
      {"no INPUT.c", "INPUT.c", nullptr, "   6   0   0   0   0\n",
       "\n The file INPUT.c is not found.\n\n"},
      {"revision", "INPUT.c", "t\nt\nt\nt\n6.51\n   1   1  17\n 2 2 1 0 1 0 0\n",
       "   9   0   0   0   0\n", " A format problem in the Qorix input files."},
      {"map index", "INPUT.ind", "   2\n 1 1\n 3 2\n", "   7   0   0   0   0\n",
       " There is a problem in the fragment list file\n"},
      {"map owner 0", "INPUT.ind", "   2\n 1 1\n 2 0\n", "   7   0   0   0   0\n",
       " There is a problem in the fragment list file\n"},
      {"short map", "INPUT.ind", "   2\n 1 1\n", "   9   0   0   0   0\n", "INPUT.ind"},
      // An owner far beyond the molecule is refused before anything is sized by it: an atom
      // number up to NBF, a user fragment up to the number the fragment table describes.
      {"atom beyond the molecule", "INPUT.ind", "   2\n 1 1\n 2 100000\n", "   7   0   0   0   0\n",
       " There is a problem in the fragment list file\n The file INPUT.ind gives basis function 2 the"
       " fragment 100000 (line 3); fragments are numbered from 1 to 2.\n\n"},
      {"atom beyond the basis", "INPUT.ind", "   2\n 1 1\n 2 3\n", "   7   0   0   0   0\n",
       " The file INPUT.ind gives basis function 2 the fragment 3 (line 3); fragments are numbered from 1 to 2.\n"},
      {"largest owner", "INPUT.ind", "   2\n 1 1\n 2 2147483647\n", "   7   0   0   0   0\n",
       " The file INPUT.ind gives basis function 2 the fragment 2147483647 (line 3); fragments are numbered from 1 to 2.\n"},
      {"user fragment beyond its table", "INPUT.ind", "   0\n 1 1\n 2 10000000\n", "   7   0   0   0   0\n",
       " The file INPUT.ind gives basis function 2 the fragment 10000000 (line 3); fragments are numbered from 1 to 3.\n"},
      {"map longer than the basis", "INPUT.ind", "   2\n 1 1\n 2 2\n 3 2\n", "   9   0   0   0   0\n",
       " The file INPUT.ind holds more records than the counts in INPUT.c call for (line 4: the first surplus record).\n"},
      {"shell index", "INPUT.aa", " 1 0\n 1 0\n", "   7   0   0   0   0\n",
       " There is a problem in the orbital ID file (INPUT.aa)\n"},
      {"short overlap", "INPUT.o", "", "   9   0   0   0   0\n", "INPUT.o"},
      {"no overlap", "INPUT.o", nullptr, "   6   0   0   0   0\n", " The file INPUT.o is not found!"},
      {"no energies", "INPUT.e", nullptr, "   6   0   0   0   0\n", "Error opening the file INPUT.e"},
      {"no symbols", "INPUT.ab", nullptr, "   6   0   0   0   0\n", "The file INPUT.ab is not found."},
      {"short coefficients", "INPUT.c",
       "t\nt\nt\nt\n6.52\n   1   1  17\n 2 2 1 0 1 0 0\n 0.5\n 0.5\n 1.0\n", "   9   0   0   0   0\n",
       "INPUT.c"},
      {"unreadable symmetry labels", "INPUT.g", "", "   9   0   0   0   0\n", "INPUT.g"},
      // Values a broken conversion wrote as overflows or as the word Infinity.
      {"overlap beyond the largest number", "INPUT.o", " 1.0E+999\n", "   9   0   0   0   0\n",
       " The file INPUT.o is unreadable (line 1: a value that is not a finite number below 1E+100)."},
      {"coefficient beyond the largest number", "INPUT.c",
       "t\nt\nt\nt\n6.52\n   1   1  17\n 2 2 1 0 1 0 0\n 0.5\n -1.0D+400\n 1.0\n -1.0\n",
       "   9   0   0   0   0\n", "INPUT.c is unreadable (line 9: a value that is not a finite"},
      {"coefficient written as Infinity", "INPUT.c",
       "t\nt\nt\nt\n6.52\n   1   1  17\n 2 2 1 0 1 0 0\n 0.5\n Infinity\n 1.0\n -1.0\n",
       "   9   0   0   0   0\n", "INPUT.c is short or unreadable (line 9"},
      {"orbital energy beyond the largest number", "INPUT.e",
       " -1.1\n 0.0\n 1 -15.0\n 2 5.0E+999\n", "   9   0   0   0   0\n",
       "INPUT.e is unreadable (line 4: a value that is not a finite number below 1E+100)."},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    auto files = h2_files();
    if (c.content) files[c.file] = c.content; else files.erase(c.file);
    // A table of three fragments beside the user maps.
    files["INPUT.s03"] = "a\n    1    1    1\nb\n    1    0    0\nc\n    1    1    1\n";
    const Outcome out = run_qorix_s(files);
    EXPECT_EQ(out.status, c.status) << c.what << "\n" << out.console;
    EXPECT_NE(out.console.find(c.console), std::string::npos) << c.what << "\n" << out.console;
    EXPECT_EQ(out.console.find("The results are recorded"), std::string::npos) << c.what;
    if (std::string(c.status) != "   0   0   0   0   0\n") {
      EXPECT_NE(out.console.find(separator), std::string::npos) << c.what;
    }
  }
}

// Blocks of ten MOs are summed and formatted on several threads and written in their order: a
// fault in the orbital energies of the third block stops the run with the tables of the first
// two in the report, none after them, and the error of the single-threaded pass. Each MO is one
// basis function of an orthonormal basis (C = I, S = I), so MO m is 100 % basis function m.
TEST(QorixSRun, AnEnergyFaultInALaterBlockLeavesTheEarlierBlocksWritten) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  constexpr int kCount = 25;
  std::string coefficients =
      "t\nt\nt\nt\n6.52\n   1   1  17\n    25    25    12     0    12     0     0\n";
  std::string overlap, energies = " -1.1\n 0.0\n", symmetry;
  for (int m = 1; m <= kCount; ++m) {
    for (int i = 1; i <= kCount; ++i) coefficients += i == m ? "    1.000000000\n" : "    0.000000000\n";
    for (int j = m + 1; j <= kCount; ++j) overlap += " 0.000000000\n";
    energies += " " + std::to_string(m) + (m == 23 ? " x\n" : " -1.0\n");
    symmetry += "       " + std::to_string(m) + "   A\n";
  }
  const Outcome out = run_qorix_s({{"INPUT.c", coefficients}, {"INPUT.o", overlap},
                                   {"INPUT.e", energies}, {"INPUT.g", symmetry}});
  EXPECT_EQ(out.status, "   9   0   0   0   0\n");
  EXPECT_NE(out.console.find(" The file INPUT.e is short or unreadable (line 25: unreadable value 'x')."),
            std::string::npos)
      << out.console;
  const std::string report = qt::read_file("Qorix-MPA-orb.txt");
  EXPECT_NE(report.find("  Alpha MO:       1       2"), std::string::npos);
  EXPECT_NE(report.find("  Alpha MO:      11      12"), std::string::npos);
  EXPECT_EQ(report.find("  Alpha MO:      21"), std::string::npos);
  // MO 15, the fifth column of the second block, is basis function 15 alone.
  EXPECT_NE(report.find(" FRAG#   15:    0.00    0.00    0.00    0.00  100.00    0.00"),
            std::string::npos);
  // Nothing of the third block beyond its opening line.
  const std::size_t last_table = report.rfind(" FRAG#   25:");
  ASSERT_NE(last_table, std::string::npos);
  EXPECT_EQ(report.substr(report.find('\n', last_table) + 1), "   \n");
}

TEST(QorixSRun, DosSettingsThatAreNoFiniteNumbersKeepTheirDefaults) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  const Outcome out = run_h2_to_normal_end(
      {{"qorixpar.txt", "DOS\n0 1e400 1e400 1e400 0.5\nENERGYRANGE\n-1e400 1e400\n"}});
  for (const char* notice :
       {"  The print window (eV) 1e400 after the DOS keyword is not a number from",
        "  The width at half height (eV) 1e400 after the DOS keyword is not a number from",
        "  The data sampling step (eV) 1e400 after the DOS keyword is not a number from",
        "  The ENERGYRANGE keyword parameters must each be a number from -1000000 to 1000000 (eV)."})
    EXPECT_NE(out.console.find(notice), std::string::npos) << notice << "\n" << out.console;
  // HOMO -15 eV and LUMO 5 eV with the default margin of 10 eV and width of 0.5 eV.
  const std::string report = qt::read_file("Qorix-MPA-atom.txt");
  EXPECT_NE(report.find(" Using Gaussian functions with the half-widths  0.50 eV\n"
                        " The data window: from   -25.0 to   15.0 eV\n"),
            std::string::npos)
      << report;
  const std::string curve = qt::read_file("Qorix-MPA-atom-DOS.txt");
  EXPECT_EQ(curve.substr(0, 11), "     -25.00");
  for (const char* name : {"console.txt", "Qorix-MPA-atom.txt", "Qorix-MPA-atom-DOS.txt",
                           "Qorix-MPA-atom-DOS-line.txt", "Qorix-MPA-atom-OPDOS.txt"})
    EXPECT_FALSE(qt::holds_non_finite_number(qt::read_file(name))) << name;
}

// A DOS window too wide for its step makes no curves, for the DOS and the OPDOS alike: the console
// says so once, no curve file is left (not even one of an earlier run), the line files are
// written, and the closing file list names only the files there are.
TEST(QorixSRun, DosWindowTooWideForItsStepLeavesNoCurveFiles) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  // HOMO -15 eV and LUMO 5 eV with a margin of 100 eV: 220 eV in steps of 0.0011 eV are 200000
  // grid points, beyond the 100000 a grid may hold.
  const Outcome out =
      run_h2_to_normal_end({{"qorixpar.txt", "DOS\n0 100.0 0.5 0.0011 0.5\n"},
                            {"Qorix-MPA-atom-DOS.txt", "     -99.00      9.999      9.999      9.999\n"}});
  const std::string refusal = " No DOS curves are written";
  const std::size_t first = out.console.find(refusal);
  ASSERT_NE(first, std::string::npos) << out.console;
  EXPECT_EQ(out.console.find(refusal, first + 1), std::string::npos) << out.console;
  for (const char* name : {"Qorix-MPA-atom-DOS.txt", "Qorix-MPA-atom-OPDOS.txt"})
    EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : {"Qorix-MPA-atom-DOS-line.txt", "Qorix-MPA-atom-OPDOS-line.txt"})
    EXPECT_FALSE(qt::read_file(name).empty()) << name;
  EXPECT_NE(out.console.find("       line PDOS/TDOS data -> Qorix-MPA-atom-DOS-line.txt\n"
                             "      line OPDOS plot data -> Qorix-MPA-atom-OPDOS-line.txt\n"),
            std::string::npos)
      << out.console;
}

// An occupied MO above the virtual one (energies out of order, as a non-aufbau calculation gives):
// the DOS window runs from the lowest frontier energy less the margin to the highest plus the
// margin, so both curve files hold curves and the closing list names them.
TEST(QorixSRun, DosWindowRunsFromTheLowestToTheHighestFrontierEnergy) {
  REQUIRE_PROGRAM();
  qt::TempDir dir;
  // HOMO (MO 1) at 50 eV, LUMO (MO 2) at 5 eV, default margin 10 eV: from 5 - 10 = -5 to 60 eV.
  const Outcome out = run_h2_to_normal_end({{"INPUT.e", " -1.1\n 0.0\n 1 50.0\n 2 5.0\n"}});
  const std::string report = qt::read_file("Qorix-MPA-atom.txt");
  EXPECT_NE(report.find(" The data window: from    -5.0 to   60.0 eV\n"), std::string::npos) << report;
  EXPECT_EQ(out.console.find("No DOS curves"), std::string::npos) << out.console;
  EXPECT_NE(out.console.find("       line PDOS/TDOS data -> Qorix-MPA-atom-DOS-line.txt\n"
                             " continuous PDOS/TDOS data -> Qorix-MPA-atom-DOS.txt\n"
                             "      line OPDOS plot data -> Qorix-MPA-atom-OPDOS-line.txt\n"
                             "continuous OPDOS plot data -> Qorix-MPA-atom-OPDOS.txt\n"),
            std::string::npos)
      << out.console;
  // Each MO is shared half and half by the two atoms, and MO 1 has the overlap population 1/3
  // (2 c1 c2 S12 with c = 1/sqrt(3), S12 = 0.5). A Gaussian line of width 0.5 eV peaks at
  // 0.9394 / 0.5 = 1.8788; the DOS shows half of it, the OPDOS all of it; the other MO lies 90
  // widths away and adds nothing.
  const double peak = 0.9394 / 0.5;
  const struct {
    const char* file;
    const char* energy;  // the grid record at an MO's energy
    std::vector<double> values;
  } peaks[] = {
      {"Qorix-MPA-atom-DOS.txt", "      50.00", {0.5 * peak / 2, 0.5 * peak / 2, peak / 2}},
      {"Qorix-MPA-atom-DOS.txt", "       5.00", {0.5 * peak / 2, 0.5 * peak / 2, peak / 2}},
      {"Qorix-MPA-atom-OPDOS.txt", "      50.00", {peak / 3}},
  };
  for (const auto& p : peaks) {
    const auto records = qt::read_lines(p.file);
    ASSERT_FALSE(records.empty()) << p.file;
    EXPECT_EQ(records.front().substr(0, 11), "      -5.00") << p.file;
    bool found = false;
    for (const std::string& record : records) {
      if (record.substr(0, 11) != p.energy) continue;
      found = true;
      ASSERT_EQ(record.size(), 11 * (1 + p.values.size())) << record;
      for (std::size_t k = 0; k < p.values.size(); ++k)
        EXPECT_NEAR(std::stod(record.substr(11 * (k + 1), 11)), p.values[k], 0.0006) << record;
    }
    EXPECT_TRUE(found) << p.file << " has no record at" << p.energy;
  }
}
