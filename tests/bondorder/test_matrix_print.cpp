// The matrix printers of Qorix-L: block widths, element order and the matrix files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bondorder/matrix_print.hpp"
#include "conversion/converter_test_support.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

namespace {

// a(i, j) = i + j / 100, so every printed element tells where it came from.
Matrix numbered(std::size_t n) {
  // The matrix is not symmetric, so exchanged indices show up in print: a(8, 2) is 8.02 while a(2,
  // 8) is 2.08.
  Matrix a(n, n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) a(i, j) = static_cast<double>(i) + static_cast<double>(j) / 100.0;
  return a;
}

}  // namespace

TEST(Pechat, BlocksOfEightColumnsWithTheFirstIndexAcross) {
  struct Case {
    std::size_t columns;
    std::vector<std::size_t> block_widths;
  };
  for (const Case& c : {Case{8, {8}}, Case{9, {8, 1}}, Case{12, {8, 4}}}) {
    qt::TempDir dir;
    const Matrix a = numbered(c.columns);
    {
      TextWriter out("r.txt");
      // The first index runs over all columns and the second over 2 to 3 only, so each block has
      // two rows.
      PECHAT(kReportCode, out, 1, c.columns, 2, 3, a);
    }
    const auto lines = qt::read_lines("r.txt");
    // One leading blank line, then four lines per block: column numbers, two rows and a blank.
    // Nine columns need two blocks and so nine lines.
    ASSERT_EQ(lines.size(), 1 + c.block_widths.size() * 4) << c.columns;
    EXPECT_EQ(lines[0], "");
    std::size_t first = 1;
    for (std::size_t b = 0; b < c.block_widths.size(); ++b) {
      const std::size_t w = c.block_widths[b];
      const std::string& header = lines[1 + b * 4];
      EXPECT_EQ(header.size(), 4 + 9 * w);
      // The column number is right-aligned in nine characters; the blanks shrink as its digits
      // grow.
      EXPECT_EQ(header.substr(4, 9), std::string(8 - std::to_string(first).size(), ' ') + " " + std::to_string(first));
      const std::string& row = lines[2 + b * 4];  // row r = 2
      EXPECT_EQ(row.substr(0, 5), "    2");
      EXPECT_EQ(row.size(), 5 + 9 * w);
      // Element (c, r) = (first, 2): first + 0.02.
      EXPECT_DOUBLE_EQ(std::stod(row.substr(5, 9)), static_cast<double>(first) + 0.02);
      EXPECT_EQ(lines[4 + b * 4], "");
      // Moves to the first column of the next block, for example from 1 to 9.
      first += w;
    }
  }
}

TEST(Pechat, MatrixFilesCarryTheirHeadings) {
  qt::TempDir dir;
  TextWriter report("report.txt");
  const Matrix a = numbered(2);
  PECHAT(kAlphaMatrixFile, report, 1, 2, 1, 2, a);
  PECHAT(kBetaMatrixFile, report, 1, 2, 1, 2, a);
  // Closing the writer first makes the empty file meaningful: with the two matrix-file codes
  // nothing may go to the report.
  report.close();
  EXPECT_EQ(qt::read_file("report.txt"), "");
  EXPECT_EQ(qt::read_file("Qorix.alpha"),
            " S^a * P * S^(1-a)\n\n ALPHA ORBITALS\n\n"
            "            1        2\n"
            "    1  1.01000  2.01000\n"
            "    2  1.02000  2.02000\n\n");
  EXPECT_EQ(qt::read_file("Qorix.beta").substr(0, 36), " S^a * P * S^(1-a)\n\n BETA ORBITALS\n\n");
}

TEST(Symmat, LowerTriangleInBlocksOfTen) {
  struct Case {
    std::size_t n;
    std::size_t blocks;
  };
  // The last index never heads a column, so n fragments give n - 1 columns in blocks of ten: 11
  // fragments still fit in one block, 12 need a second.
  for (const Case& c : {Case{3, 1}, Case{11, 1}, Case{12, 2}}) {
    qt::TempDir dir;
    std::vector<std::string> symbols(c.n, "C ");
    // A one-letter symbol without its blank must still take two characters, or the columns after
    // it would shift.
    symbols[0] = "H";
    const Matrix a = numbered(c.n);
    {
      TextWriter out("r.txt");
      SYMMAT(out, c.n, a, symbols);
    }
    const auto lines = qt::read_lines("r.txt");
    std::size_t count = 0;
    // rfind with position 0 matches only at the start of the line, and the comparison adds 0 or 1.
    for (const std::string& line : lines) count += line.rfind(" FRAG ", 0) == 0;
    EXPECT_EQ(count, c.blocks) << c.n;
    if (c.n == 3) {
      EXPECT_EQ(qt::read_file("r.txt"),
                " FRAG     1H     2C \n"
                "      --------------\n"
                "   2C   1.020\n"
                "   3C   1.030  2.030\n\n");
    }
    if (c.n == 12) {
      // The second block has the one column 11 and the one row 12.
      EXPECT_EQ(lines[lines.size() - 4], " FRAG    11C ");
      // The element printed is a(11, 12) = 11 + 0.12, the column index first.
      EXPECT_EQ(lines[lines.size() - 2], "  12C  11.120");
    }
  }
}
