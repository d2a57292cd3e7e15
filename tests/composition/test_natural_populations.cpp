#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "composition/natural_populations.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

std::string data(const char* name) {
  return (std::filesystem::path(QORIX_TEST_DATA) / "composition" / "data" / "natural" / name)
      .string();
}

std::vector<std::string> report_of(const NaturalPopulations& npa,
                                   const std::vector<std::string>& symbols, int spins) {
  {
    TextWriter report("report.txt");
    write_natural_population_report(report, npa, symbols, spins);
  }
  return read_lines("report.txt");
}

TEST(NaturalPopulations, RestrictedRunHalvesTotals) {
  TempDir dir;
  const NaturalPopulations npa = read_natural_populations(data("restricted.qor"), 3, 1);
  ASSERT_TRUE(npa.found);
  // Every NAO of the table is read, whatever the number of MOs of the run.
  ASSERT_EQ(npa.nao_labels.size(), 9u);
  EXPECT_EQ(npa.nao_labels[5], "H  2  s      Val( 1s)   ");
  EXPECT_DOUBLE_EQ(npa.nao_occupancy[8][0], 0.001);

  const auto lines = report_of(npa, {"O ", "H ", "H "}, 1);
  const std::vector<std::string> expected = {
      "",
      "========== NPA-DERIVED CHARGE AND SPIN DENSITY ===========",
      std::string(58, '-'),
      "  Atom      NPA    Pop(Alpha) Pop(Beta)     NPA",
      "          Charge                        spin density",
      std::string(58, '-'),
      "   1O     -0.916    4.45797    4.45797    0.00000",
      "   2H      0.458    0.27102    0.27102    0.00000",
      "   3H      0.458    0.27102    0.27102    0.00000",
      "",
      std::string(58, '-'),
      "- Atom -  - Orbital -     OCC(Alpha)  OCC(Beta)  Delta-OCC",
      std::string(58, '-'),
      " O  1  s      Cor( 1s)       0.99991    0.99991    0.00000",
  };
  ASSERT_EQ(lines.size(), expected.size() + 8);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  EXPECT_EQ(lines.back(), " H  3  px     Ryd( 2p)       0.00050    0.00050    0.00000");
}

TEST(NaturalPopulations, UnrestrictedRunTakesEachSpinsLastTable) {
  TempDir dir;
  const NaturalPopulations npa = read_natural_populations(data("unrestricted.qor"), 2, 2);
  ASSERT_TRUE(npa.found);
  // Charges come from the first summary (the total density), populations from the spin tables.
  EXPECT_DOUBLE_EQ(npa.atoms.charge[0], -0.3);
  EXPECT_DOUBLE_EQ(npa.atoms.population(1, 1), 4.9);
  EXPECT_DOUBLE_EQ(npa.atoms.population(1, 2), 3.4);
  const auto lines = report_of(npa, {"O ", "H "}, 2);
  ASSERT_EQ(lines.size(), 8u + 4u + 4u);
  EXPECT_EQ(lines[6], "   1O     -0.300    4.90000    3.40000    1.50000");
  EXPECT_EQ(lines[7], "   2H      0.300    0.35000    0.35000    0.00000");
  EXPECT_EQ(lines[13], " O  1  px     Val( 2p)       2.90000    1.30000    1.60000");
}

TEST(NaturalPopulations, RestrictedRunIgnoresBetaTables) {
  TempDir dir;
  const NaturalPopulations npa = read_natural_populations(data("unrestricted.qor"), 2, 1);
  ASSERT_TRUE(npa.found);
  EXPECT_DOUBLE_EQ(npa.atoms.population(1, 1), 4.9);  // the alpha table came last in column 1
  EXPECT_DOUBLE_EQ(npa.atoms.population(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(npa.nao_occupancy[1][0], 2.9);
}

TEST(NaturalPopulations, MarkersFarApartInALargeLogCountOnlyWithinTheRecord) {
  TempDir dir;
  std::string text = read_file(data("unrestricted.qor"));
  // Rows of numbers, as the MO printout of a large basis fills a log between the tables: more
  // than the reader looks through at a time.
  std::string filler;
  for (int k = 0; k < 280000; ++k)
    filler += "   " + std::to_string(k) + "  0.12345  -0.67890   0.24680  -0.13579   0.11111\n";
  // A marker that ends beyond the 80 characters of a record is none: taken as one, it would
  // drop the summary of the total density (and its charges) as a beta table.
  const std::string decoy = std::string(40, ' ') + "*******         Beta  spin orbitals         *******\n";
  text.insert(text.find(" NATURAL POPULATIONS"), decoy + filler);
  text.insert(text.find(" *******         Alpha"), filler);
  text.insert(text.rfind(" *******         Beta "), filler + decoy);
  write_file("INPUT.qor", text);

  const NaturalPopulations restricted = read_natural_populations("INPUT.qor", 2, 1);
  ASSERT_TRUE(restricted.found);
  EXPECT_DOUBLE_EQ(restricted.atoms.charge[0], -0.3);
  EXPECT_DOUBLE_EQ(restricted.atoms.population(1, 1), 4.9);
  EXPECT_DOUBLE_EQ(restricted.atoms.population(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(restricted.nao_occupancy[1][0], 2.9);
  const NaturalPopulations unrestricted = read_natural_populations("INPUT.qor", 2, 2);
  EXPECT_DOUBLE_EQ(unrestricted.atoms.charge[0], -0.3);
  EXPECT_DOUBLE_EQ(unrestricted.atoms.population(1, 2), 3.4);
  EXPECT_DOUBLE_EQ(unrestricted.nao_occupancy[1][1], 1.3);
}

TEST(NaturalPopulations, BrokenTablesAndMissingFiles) {
  TempDir dir;
  // Nothing to report without a file or without a NAO table.
  EXPECT_FALSE(read_natural_populations("INPUT.qor", 2, 1).found);
  EXPECT_TRUE(report_of(read_natural_populations("INPUT.qor", 2, 1), {}, 1).empty());

  // A blank line inside the summary table uses up an atom; the end of the file inside a table
  // leaves the rows not reached at zero.
  std::string text = read_file(data("restricted.qor"));
  const std::size_t dashes = text.find(" ----------------------------------------------------"
                                       "-------------------\n");
  ASSERT_NE(dashes, std::string::npos);
  const std::size_t row = text.find('\n', dashes) + 1;
  text.insert(row, "\n");
  text.resize(text.find("      H    2"));  // the file ends where atom 3's row would be read
  write_file("INPUT.qor", text);
  const NaturalPopulations npa = read_natural_populations("INPUT.qor", 3, 1);
  ASSERT_TRUE(npa.found);
  EXPECT_DOUBLE_EQ(npa.atoms.charge[0], 0.0);  // its row stood in atom 2's place
  EXPECT_DOUBLE_EQ(npa.atoms.charge[1], 0.0);
  EXPECT_DOUBLE_EQ(npa.atoms.population(2, 1), 0.0);
  EXPECT_DOUBLE_EQ(npa.atoms.population(3, 1), 0.0);
  EXPECT_EQ(npa.nao_labels.size(), 9u);
}

}  // namespace
}  // namespace qorix::composition
