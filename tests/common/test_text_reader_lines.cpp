// Lines taken from the reader in one piece (for tables parsed elsewhere): the same text and the
// same line count as line-by-line reading, across the reader's buffer refills and at the end of
// the file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text_reader.hpp"
#include "test_support.hpp"

namespace {

using qorix::TextReader;
using qorix::testing::TempDir;
using qorix::testing::write_file;

TEST(TextReaderLines, PiecesOfLinesMatchTheFileAcrossRefills) {
  TempDir dir;
  // About 3 MB of lines of varied lengths, more than the reader holds at a time.
  std::string file;
  for (int k = 1; k <= 60000; ++k) file += std::to_string(k) + std::string(static_cast<std::size_t>(k % 97), '.') + "\n";
  write_file("table.txt", file);
  TextReader reader("table.txt");
  std::string_view first;
  ASSERT_TRUE(reader.next(first));  // a line read the usual way before the pieces
  std::string pieces(first);
  pieces += '\n';
  long expected_line = 1;
  for (const std::size_t count : {1u, 2u, 999u, 7u, 20000u, 5u, 25000u}) {
    ASSERT_EQ(reader.append_lines(count, pieces), count);
    expected_line += static_cast<long>(count);
    EXPECT_EQ(reader.line_number(), expected_line);
  }
  std::string_view after;
  ASSERT_TRUE(reader.next(after));  // and the usual way again after them
  EXPECT_EQ(after, std::to_string(expected_line + 1) + std::string(static_cast<std::size_t>((expected_line + 1) % 97), '.'));
  EXPECT_EQ(pieces, file.substr(0, pieces.size()));
}

TEST(TextReaderLines, TheEndOfTheFileGivesFewerLines) {
  struct Case {
    const char* name;
    std::string file;
    std::size_t asked, taken;
    std::string text;  // what the piece holds
  };
  const Case cases[] = {
      {"all lines, CR kept", "a\r\nb\r\n", 2, 2, "a\r\nb\r\n"},
      {"more than there are", "a\nb\n", 5, 2, "a\nb\n"},
      {"a last line without its end", "a\nb", 3, 2, "a\nb\n"},
      {"an empty file", "", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("table.txt", c.file);
    TextReader reader("table.txt");
    std::string text;
    EXPECT_EQ(reader.append_lines(c.asked, text), c.taken);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(reader.line_number(), static_cast<long>(c.taken));
    std::string_view line;
    EXPECT_FALSE(reader.next(line));
  }
}

}  // namespace
