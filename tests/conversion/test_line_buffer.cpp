#include <gtest/gtest.h>

#include <string>

#include "common/error.hpp"
#include "common/text_reader.hpp"
#include "conversion/line_buffer.hpp"
#include "test_support.hpp"

namespace {

using qorix::TextReader;
using qorix::conversion::PackageLines;
using qorix::testing::TempDir;
using qorix::testing::write_file;

// A package line is its first 80 characters, blank-padded: markers are found in those 80 columns
// only, a marker ending in blanks also where the padding completes it, and columns beyond the
// record read as blanks.
TEST(PackageLines, MarkersAndColumnsSeeTheBlankPadded80Columns) {
  TempDir dir;
  const std::string long_line = std::string(75, 'x') + "MARKER beyond column 80";
  write_file("lines.txt", " NBsUse=   38\n" + long_line + "\n  Alpha  Orbital Coefficients\nSCF Done:\n"
                            "      7  0.100000D+01 -0.5\n");
  TextReader reader("lines.txt");
  PackageLines lines(reader, "lines.txt");

  struct Case {
    std::string marker;
    bool found;
  };
  ASSERT_TRUE(lines.next());
  const Case first[] = {{" NBsUse= ", true}, {"NBsUse=   38 ", true}, {"38" + std::string(67, ' '), true},
                        {"38" + std::string(68, ' '), false}, {"Use", true}, {" N", true},
                        {"   38", true}, {"  ", true}, {"x", false}};
  for (const auto& c : first) EXPECT_EQ(lines.contains(c.marker), c.found) << "[" << c.marker << "]";
  EXPECT_EQ(lines.line().size(), 80u);
  EXPECT_EQ(lines.cols(12, 16), "38   ");
  EXPECT_EQ(lines.cols(79, 90), "  ");
  EXPECT_EQ(lines.int_at(10, 14), 38);

  ASSERT_TRUE(lines.next());
  EXPECT_TRUE(lines.contains("xMARK"));
  EXPECT_FALSE(lines.contains("MARKER"));  // runs past column 80
  EXPECT_EQ(lines.line(), long_line.substr(0, 80));

  ASSERT_TRUE(lines.next());
  const Case third[] = {{" Orbital Coefficients", true}, {"Alpha", true}, {"  Alpha  O", true},
                        {"Coefficients ", true}, {"Orbital  Coefficients", false}};
  for (const auto& c : third) EXPECT_EQ(lines.contains(c.marker), c.found) << "[" << c.marker << "]";

  ASSERT_TRUE(lines.next());
  EXPECT_TRUE(lines.contains("SCF Done:"));
  EXPECT_EQ(lines.line(), "SCF Done:" + std::string(71, ' '));

  // A line of numbers, tested for many markers in a row as the pre-scan does.
  ASSERT_TRUE(lines.next());
  const Case numbers[] = {{"Gaussian", false}, {"SCF Done:", false}, {"D+01", true}, {"-0.5", true},
                          {" 0.1", true},      {"E", false},         {"-0.5 ", true}, {"7  0", true},
                          {" Orbital", false}, {"   ", true},         {"D", true}};
  for (const auto& c : numbers) EXPECT_EQ(lines.contains(c.marker), c.found) << "[" << c.marker << "]";
  EXPECT_FALSE(lines.next());
}

// Lines of numbers are told at once by the pre-scan, 16 characters at a time: any other
// character, wherever it stands in the 80 columns, makes the line one that markers may hold.
TEST(PackageLines, LinesOfNumbersAreToldWhereverAnotherCharacterStands) {
  const std::string numbers = "     1556  0.151283D+00  0.170849D+00 -0.221607E-01 +0.181590D-01  0.283105D+100";
  ASSERT_EQ(numbers.size(), 80u);
  qorix::conversion::PackageLine line("lines.txt");
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 33u, 80u}) {
    line.assign(std::string_view(numbers).substr(0, length), 1);
    EXPECT_TRUE(line.numbers_only()) << length;
  }
  const std::string longer = numbers + "letters beyond column 80 do not count";
  line.assign(longer, 1);  // the line looks at the text where it stands
  EXPECT_TRUE(line.numbers_only());
  for (const char other : {'x', 'd', 'e', '*', '\t', '=', '#', '/', '\xb0'}) {
    for (const std::size_t at : {0u, 15u, 16u, 17u, 31u, 32u, 47u, 64u, 78u, 79u}) {
      std::string text = numbers;
      text[at] = other;
      line.assign(text, 1);
      EXPECT_FALSE(line.numbers_only()) << "character " << static_cast<int>(other) << " at " << at;
      line.assign(std::string_view(text).substr(0, at + 1), 1);  // the last one of a shorter line
      EXPECT_FALSE(line.numbers_only()) << "character " << static_cast<int>(other) << " ending " << at + 1;
    }
  }
}

}  // namespace

namespace {

using qorix::conversion::read_printed_int;
using qorix::conversion::read_printed_real;

// Number fields as packages print them, and the damaged forms that must not pass as numbers.
TEST(PrintedNumbers, WellFormedFieldsReadAndDamagedOnesSayWhy) {
  struct Case {
    std::string field;
    int implied_decimals;
    double value;       // when fault is empty
    std::string fault;  // the start of the reason
  };
  const Case cases[] = {
      {"   -0.12345", 5, -0.12345, ""},
      {"  0.248362D+00", 6, 0.248362, ""},
      {"  0.100000D+01", 6, 1.0, ""},
      {" 0.1234567E-05", 0, 0.1234567e-5, ""},
      {"  0.123456-100", 6, 0.123456e-100, ""},  // three-digit exponent without its letter
      {"+1.5", 5, 1.5, ""},
      {"   1", 0, 1.0, ""},                        // no implied decimals: the point may go
      {"          ", 5, 0, "a blank number field"},
      {"9   0.0075", 5, 0, "blanks inside the number"},
      {"  -0.00-05", 5, 0, "a misplaced sign or character"},
      {"   0.5-", 5, 0, "a misplaced sign or character"},
      {"  0.5D", 5, 0, "a misplaced sign or character"},
      {"   0969929", 5, 0, "a number without its decimal point"},
      {" 0.1D+999", 6, 0, "a number too large to hold"},
      {" -1.0E+400", 0, 0, "a number too large to hold"},
      {"  ********", 5, 0, "no number"},
      {"  0.1x", 5, 0, "a misplaced sign or character"},
  };
  for (const Case& c : cases) {
    double value = 0.0;
    const char* fault = read_printed_real(c.field, c.implied_decimals, value);
    if (c.fault.empty()) {
      EXPECT_EQ(fault, nullptr) << "[" << c.field << "]: " << fault;
      EXPECT_DOUBLE_EQ(value, c.value) << "[" << c.field << "]";
    } else {
      ASSERT_NE(fault, nullptr) << "[" << c.field << "] read as " << value;
      EXPECT_EQ(std::string(fault), c.fault) << "[" << c.field << "]";
    }
  }
  long long index = -1;
  EXPECT_EQ(read_printed_int("     ", index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(read_printed_int("  -12", index), nullptr);
  EXPECT_EQ(index, -12);
  EXPECT_STREQ(read_printed_int(" 1 2 ", index), "blanks inside the number");
  EXPECT_STREQ(read_printed_int(" 1X", index), "no integer");
}

// A row index printed as asterisks stands for the row its position gives only when that row's
// number is too wide for the asterisks' field; a further row after the last one the header
// allows stops the conversion, and the line looked at is read again.
TEST(PackageLines, RowIndicesOfAsterisksAndRowsBeyondTheHeader) {
  TempDir dir;
  write_file("rows.txt", "****  a\n**** b\n    7 c\n  next\n");
  TextReader reader("rows.txt");
  PackageLines lines(reader, "rows.txt");
  ASSERT_TRUE(lines.next());
  EXPECT_EQ(lines.row_index_at(1, 5, 10000), 10000);
  EXPECT_EQ(lines.row_index_at(1, 5, 123456), 123456);
  ASSERT_TRUE(lines.next());
  try {
    lines.row_index_at(1, 5, 9999);
    ADD_FAILURE() << "row 9999 fits four columns";
  } catch (const qorix::QorixError& e) {
    EXPECT_NE(std::string(e.what()).find("asterisks where row 9999 would fit"), std::string::npos) << e.what();
    EXPECT_EQ(e.line(), 2);
  }
  try {
    lines.refuse_further_row(1, 5, 7, "table");
    ADD_FAILURE() << "row 7 follows where the header allows 6";
  } catch (const qorix::QorixError& e) {
    EXPECT_NE(std::string(e.what()).find("the table goes on beyond the 6 rows"), std::string::npos) << e.what();
  }
  ASSERT_TRUE(lines.next());
  EXPECT_EQ(lines.text(), "    7 c");
  lines.refuse_further_row(1, 5, 8, "table");  // "  next" is no row
  ASSERT_TRUE(lines.next());
  EXPECT_EQ(lines.text(), "  next");
  lines.refuse_further_row(1, 5, 8, "table");  // the end of the file
  EXPECT_FALSE(lines.next());
}

}  // namespace
