// The pre-scan's job summary for each package, and what the frame does with counts it cannot
// use, from short hand-written outputs.
#include <string>
#include <utility>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "converter_test_support.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::testing {
namespace {

// Writes the text to INPUT.qor in the working directory and hands the pre-scan a reader on that
// file, so each caller creates its TempDir first.
conversion::JobSummary prescan(int package_code, const std::string& text) {
  write_file("INPUT.qor", text);
  TextReader input("INPUT.qor");
  return conversion::READMOLINFO(package_code, input);
}

TEST(Prescan, GaussianHeaderGivesCountsTitlesAndStopsAtTheFirstOrbitalTable) {
  TempDir dir;
  const auto job = prescan(18,
                           " %chk=water.chk\n"
                           " #p hf/sto-3g pop=full\n"
                           " iop(3/33=1)\n"
                           " Charge = -1 Multiplicity = 2\n"
                           " Stoichiometry    H2O(1-,2)\n"
                           "     7 basis functions,    21 primitive gaussians\n"
                           "     6 alpha electrons        5 beta electrons\n"
                           " SCF Done:  E(UHF) =  -74.9000000000     A.U. after    9 cycles\n"
                           " SCF Done:  E(UHF) =  -75.0123456789     A.U. after    9 cycles\n"
                           "     Alpha Molecular Orbital Coefficients:\n"
                           " NBsUse=     6 1.00D-06\n");
  EXPECT_EQ(job.spin_sets, 2);
  EXPECT_EQ(job.basis_count, 7);
  // With the scan over at the orbital table heading, the MO count stays equal to the 7 basis
  // functions; reading on would have met the 6 of NBsUse.
  EXPECT_EQ(job.mo_count, 7);  // the NBsUse line comes after the stop
  EXPECT_EQ(job.occupied[0], 6);
  EXPECT_EQ(job.occupied[1], 5);
  EXPECT_EQ(job.charge, -1);
  // The log holds two SCF Done lines, and the later energy must replace the earlier -74.9.
  EXPECT_DOUBLE_EQ(job.total_energy, -75.0123456789);
  EXPECT_EQ(fmt::trim_right(job.titles[0]), " %chk=water.chk");
  // Four blanks follow the word Stoichiometry in the log and three are left here, so the title
  // starts one column after the blank that ends the label.
  EXPECT_EQ(fmt::trim_right(job.titles[1]), "   H2O(1-,2)");
  // The two route lines are joined with nothing between them, each without its leading blank,
  // whereas the first title keeps its own. Only trailing blanks are trimmed before comparing.
  EXPECT_EQ(fmt::trim_right(job.titles[2]), "#p hf/sto-3g pop=fulliop(3/33=1)");
}

TEST(Prescan, GamessEcpRunLowersTheOccupiedCountsUntilKeptLinesReplaceThem) {
  TempDir dir;
  const auto job = prescan(17,
                           " SCFTYP=RHF\n"
                           " NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =   71\n"
                           " NUMBER OF OCCUPIED ORBITALS (ALPHA)          =   60\n"
                           " NUMBER OF OCCUPIED ORBITALS (BETA )          =   60\n"
                           " THE ECP RUN REMOVES   10 CORE ELECTRONS, AND THE SAME NUMBER OF PROTONS.\n");
  EXPECT_EQ(job.basis_count, 71);
  EXPECT_EQ(job.mo_count, 71);
  // The 10 removed core electrons are 5 pairs, so each spin loses 5 occupied orbitals: 60 - 5 =
  // 55.
  EXPECT_EQ(job.occupied[0], 55);
  EXPECT_EQ(job.removed_core[1], 5);
}

// An own-format file of one basis function with a block for each spin label and occupation (as
// the Occup= line prints it from column 8), in file order.
std::string own_format(const std::vector<std::pair<std::string, std::string>>& blocks) {
  std::string text = "[Qorix Format]\n[SCF Energy / Hartree]\n -1.00000000000000E+00\n[MO]\n";
  for (const auto& [spin, occupation] : blocks)
    text += " Sym=     A1\n Ene=-5.00000000000000E-01\n Spin= " + spin + "\n Occup=" + occupation +
            "\n    1   1 H  1    s        1.00000000000000E+00\n";
  return text + "[overlap matrix]\n overlap(      1,              1) =    1.000000000000000E+00\n[end]\n";
}

TEST(Prescan, OwnFormatCountsOccupationsBySpin) {
  TempDir dir;
  const auto job = prescan(11, own_format({{"Alpha", " 1.999900"}, {"Beta", " 2.000000"},
                                           {"Alpha", " 0.500000"}, {"Beta", " 1.000000"}}));
  EXPECT_EQ(job.spin_sets, 2);
  // Four blocks, two for each spin label, make two MOs: the count is per spin set, not per block.
  EXPECT_EQ(job.mo_count, 2);
  EXPECT_EQ(job.occupied[0], 2);
  EXPECT_EQ(job.occupied[1], 2);
  EXPECT_EQ(job.basis_count, 1);
  EXPECT_DOUBLE_EQ(job.total_energy, -1.0);
}

TEST(Prescan, OwnFormatOccupationBeyondEveryIntegerCountsNowhere) {
  TempDir dir;
  // 1.00E+99 is a valid double but fits no integer type, and in C++ converting such a value to an
  // integer is undefined behaviour.
  const auto job = prescan(11, own_format({{"Alpha", " 2.000000"}, {"Alpha", " 1.00E+99"}}));
  // The block with the huge occupation still counts as an MO; it is missing only from the occupied
  // counts.
  EXPECT_EQ(job.mo_count, 2);
  EXPECT_EQ(job.occupied[0], 1);
  // The one 2.000000 block gives an occupied orbital to each spin, although the file has no Beta
  // block.
  EXPECT_EQ(job.occupied[1], 1);
}

TEST(Prescan, DftbElectronCountBeyondEveryIntegerIsRefusedAtItsLine) {
  TempDir dir;
  try {
    prescan(14, "Nr. of up electrons:    1.0000E+30\n");
    // Reached only when the scan returns normally; without it the test would pass although nothing
    // was thrown.
    ADD_FAILURE() << "the count was taken";
  } catch (const QorixError& e) {
    EXPECT_NE(std::string(e.what()).find("the electron count is too large"), std::string::npos)
        << e.what();
  }
}

TEST(ConverterFrame, UnusableCountsAndOtherPackagesLeaveTheStatusAlone) {
  struct Case {
    const char* name;
    int package_code;
    std::string log;
    std::string console_part;  // empty: nothing printed
  };
  // In the last case no orbital table heading precedes the NBsUse line, so its 9 is read and
  // exceeds the 7 basis functions.
  const Case cases[] = {
      {"a package this converter does not read", 6, "anything\n", ""},
      {"no basis functions", 18, " Gaussian 09:\n", "no basis functions"},
      {"more MOs than basis functions", 18,
       "     7 basis functions,    21 primitive gaussians\n NBsUse=     9 1.00D-06\n",
       "more MOs (9) than basis functions (7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps files left by one run from deciding the checks of the
    // next.
    TempDir dir;
    write_file("INPUT.qor", c.log);
    const std::string console = run_converter(c.package_code, "in.log");
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 4), "   1");
    // The empty part needs its own branch, because find reports a match for an empty string in any
    // text.
    if (c.console_part.empty()) EXPECT_EQ(console, "");
    else EXPECT_NE(console.find(c.console_part), std::string::npos) << console;
    // The run must end before an orbital file is written, so later steps cannot pick up a partial
    // one.
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
  }
}

}  // namespace
}  // namespace qorix::testing
