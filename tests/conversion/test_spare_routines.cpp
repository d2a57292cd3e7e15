// The converter's two routines that no step calls: the formatted-checkpoint reader and the
// matrix block printer.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/text_reader.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/formatted_checkpoint_reader.hpp"
#include "conversion/matrix_block_printer.hpp"
#include "test_support.hpp"

namespace qorix::conversion {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

// Two basis functions and three MOs, spin-unrestricted: six coefficients per spin set run onto a
// second line of one value; the beta energies follow a section named without a spin.
constexpr const char* kCheckpoint =
    "Title line\n"
    "Alpha Orbital Energies                     R   N=           3\n"
    " -1.10000000E+00 -2.50000000E-01  3.00000000E-01\n"
    "Alpha MO coefficients                      R   N=           6\n"
    "  1.00000000E+00  2.00000000E+00  3.00000000E+00  4.00000000E+00  5.00000000E+00\n"
    "  6.00000000E+00\n"
    "Beta MO coefficients                       R   N=           6\n"
    " -1.00000000E+00 -2.00000000E+00 -3.00000000E+00 -4.00000000E+00 -5.00000000E+00\n"
    " -6.00000000E+00\n"
    "Orbital Energies                           R   N=           3\n"
    " -1.20000000E+00 -3.50000000E-01  4.00000000E-01\n"
    "Total Energy                               R     -1.23456789E+02\n";

TEST(FormattedCheckpoint, ReadsCoefficientsAndEnergiesOfBothSpins) {
  TempDir dir;
  write_file("job.fchk", kCheckpoint);
  // Two spin sets, two basis functions and three MOs, which matches the 2 * 3 = 6 coefficients in
  // each section of the checkpoint.
  OrbitalData data(2, 2, 3);
  TextReader in("job.fchk");
  READG03(in, data);
  // The reader is passed by reference, and READG03 closes it when it has finished.
  EXPECT_FALSE(in.is_open());
  for (int mo = 1; mo <= 3; ++mo) {
    for (int bf = 1; bf <= 2; ++bf) {
      // For example, MO 2 starts with the third value of the section: (2 - 1) * 2 + 1 = 3. Swapped
      // loops would put 2 there. The beta values are the same numbers negated, so a mix-up of the
      // spins shows too.
      const double expected = (mo - 1) * 2 + bf;  // MO after MO, basis function inner
      EXPECT_EQ(data.coefficient(mo, bf, 1), expected);
      EXPECT_EQ(data.coefficient(mo, bf, 2), -expected);
    }
  }
  const double alpha[] = {-1.1, -0.25, 0.3}, beta[] = {-1.2, -0.35, 0.4};
  for (int mo = 1; mo <= 3; ++mo) {
    EXPECT_DOUBLE_EQ(data.energy(mo, 1), alpha[mo - 1]);
    EXPECT_DOUBLE_EQ(data.energy(mo, 2), beta[mo - 1]);
  }
}

TEST(FormattedCheckpoint, ShortOrUnreadableSectionStopsWithTheLine) {
  struct Case {
    const char* text;
    long line;
  };
  const Case cases[] = {
      {"Alpha MO coefficients   R   N=   4\n  1.00000000E+00  2.00000000E+00\n", 2},
      {"Alpha Orbital Energies  R   N=   2\n  1.00000000E+00  x.00000000E+00\n", 2},
      {"Alpha Orbital Energies  R   N=   2\n  1.00000000E+00\n", 2},
      {"Title\nAlpha MO coefficients   R   N=   4\n", 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("job.fchk", c.text);
    OrbitalData data(1, 2, 2);
    TextReader in("job.fchk");
    try {
      READG03(in, data);
      // FAIL leaves the test function at once, so the cases after a missing exception are not run.
      FAIL() << c.text;
    } catch (const QorixError& e) {
      EXPECT_EQ(e.code(), kStopKeepStatus);
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

TEST(MatrixBlockPrinter, BlocksOfEightColumnsWithRowNumbers) {
  TempDir dir;
  // Each element spells out its own place, row before the point and column after it: a(2, 9) is
  // 2.09. The matrix is larger than the printed range, so a wrong bound or a transposed index
  // changes the text.
  Matrix a(10, 10);
  for (std::size_t i = 1; i <= 10; ++i)
    for (std::size_t j = 1; j <= 10; ++j) a(i, j) = i + j / 100.0;
  // The file exists beforehand, so the comparison below also shows that PECHAT replaces its
  // content and does not append.
  write_file(kMatrixPrintFile, "old content\n");
  // The column range comes first, then the row range: columns 1 to 9 of rows 2 to 3. Nine columns
  // are one more than a block holds, which forces a second block with column 9 alone.
  PECHAT(a, 1, 9, 2, 3);
  // A row number takes five characters and each value nine, with five decimals. A blank line
  // stands before each block and after the last one.
  EXPECT_EQ(read_file(kMatrixPrintFile),
            "\n"
            "            1        2        3        4        5        6        7        8\n"
            "    2  2.01000  2.02000  2.03000  2.04000  2.05000  2.06000  2.07000  2.08000\n"
            "    3  3.01000  3.02000  3.03000  3.04000  3.05000  3.06000  3.07000  3.08000\n"
            "\n"
            "            9\n"
            "    2  2.09000\n"
            "    3  3.09000\n"
            "\n");
}

}  // namespace
}  // namespace qorix::conversion
