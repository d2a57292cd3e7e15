#include <gtest/gtest.h>

#include <string>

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

}  // namespace
