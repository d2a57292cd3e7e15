// Compact numbers of the MO-FO report lines and the square-matrix printer.
#include <gtest/gtest.h>

#include "fo_test_support.hpp"
#include "fragorbital/fo_contribution_lines.hpp"
#include "fragorbital/number_printers.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

// The number may take up to four characters, the minus sign included: -999 and 9999 fit, -1000 and
// 12345 turn into four asterisks. The texts before and after are written without added blanks.
TEST(NumberPrinters, IntegerWithoutBlanks) {
  struct Case {
    long long n;
    const char* text1;
    const char* text2;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "", "", "0"},
      {-12, "[#", ", ", "[#-12, "},
      {12345, "", "", "****"},
      {-999, "a", "b", "a-999b"},
      {-1000, "", "", "****"},
      {9999, "", "", "9999"},
  };
  qt::TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(qt::written_text([&](TextWriter& out) { IPR(out, c.text1, c.n, c.text2); }), c.expected)
        << c.n;
  }
}

// The level is written with three decimals, then cut or padded with blanks to the width. At width
// 7, -123.456 loses its last digit and gives -123.45, where rounding would give -123.46. A
// negative width yields an empty string, and width 25 yields only 20 characters.
TEST(NumberPrinters, EnergyCutNotRounded) {
  struct Case {
    float x;
    int width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {-12.345f, 7, "-12.345"},  {5.5f, 7, "5.500  "},   {-123.456f, 7, "-123.45"},
      {1234.5678f, 7, "1234.56"}, {5.5f, -3, ""},          {5.5f, 25, "5.500" + std::string(15, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_energy(c.x, c.width), c.expected) << c.x;
}

// The field width follows from the size of the number plus a margin, so a value just below 10 may
// already get four columns. In mode 1 that happens for 9.9, which gains a leading blank, but not
// for 9.89.
TEST(NumberPrinters, PercentageFieldWidthWithMargin) {
  struct Case {
    int mode;
    double x;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, 5.0, "5.0"},       {1, -5.0, "-5.0"},     {1, 45.3, "45.3"},   {1, 99.95, "100.0"},
      {1, -150.0, "-150.0"}, {1, 1000.0, "1000.0"}, {1, 9.9, " 9.9"},    {1, 9.89, "9.9"},
      {1, -9.96, "-10.0"},   {2, 9.9, "9.9"},       {2, 9.995, "10.0"},
      // The narrower margin of mode 2 leaves 9.97 in three columns, where it does not fit.
      {2, 9.97, "***"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compact_percentage(c.mode, c.x), c.expected) << c.mode << " " << c.x;
}

TEST(NumberPrinters, MatrixInBlocksOfTenAlongTheSecondIndex) {
  qt::TempDir dir;
  for (std::size_t n : {std::size_t{25}, std::size_t{10}}) {
    Matrix a(n, n);
    // The whole part carries the first index and the decimals the second, so each printed number
    // tells which element it is.
    for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= n; ++j) a(i, j) = static_cast<double>(i) + 0.001 * static_cast<double>(j);
    const std::string text = qt::written_text([&](TextWriter& out) { PECHAT(out, n, a); });
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
      lines.push_back(text.substr(start, p - start));
    // Rounded up: 25 gives 3 blocks and 10 gives exactly 1, with no empty block after it. Each
    // block has a heading, n rows and a blank line, so for n = 25 the third block starts at line
    // index 2 * 27 = 54.
    const std::size_t blocks = (n + 9) / 10;
    ASSERT_EQ(lines.size(), blocks * (n + 2));
    EXPECT_EQ(lines[0], "  AO       1       2       3       4       5       6       7       8       9      10");
    // Row 2 of the first block holds A(1, 2), A(2, 2), ...: the row index runs along the second index.
    EXPECT_EQ(lines[2].substr(0, 20), "   2  1.0020  2.0020");
    EXPECT_EQ(lines[n + 1], "");
    if (n == 25) {
      EXPECT_EQ(lines[2 * (n + 2)], "  AO      21      22      23      24      25");
      EXPECT_EQ(lines[2 * (n + 2) + 1], "   1 21.0010 22.0010 23.0010 24.0010 25.0010");
    }
  }
}

TEST(ContributionLines, ColumnBlocks) {
  struct Case {
    int n, width, blocks, rest;
  };
  for (const Case& c : std::vector<Case>{{20, 8, 3, 4}, {16, 8, 2, 0}, {0, 8, 0, 0}, {3, 8, 1, 3}}) {
    // Starting at -1 makes an output that is never set fail, even where 0 is expected. An exact
    // multiple such as 16 by 8 gives 2 blocks and rest 0, not 8.
    int blocks = -1, rest = -1;
    CYCLESET(c.n, c.width, blocks, rest);
    EXPECT_EQ(blocks, c.blocks) << c.n;
    EXPECT_EQ(rest, c.rest) << c.n;
  }
}
