// Sorting by absolute value and the record copy shared with the fragment-orbital program.
#include <gtest/gtest.h>

#include "common/sort_copy.hpp"
#include "test_support.hpp"

using namespace qorix;
namespace qt = qorix::testing;

TEST(Sort, AscendingAbsoluteValueLaterEqualEntryFirst) {
  struct Case {
    std::vector<double> in;
    std::vector<double> out;
    std::vector<int> companions;
  };
  const std::vector<Case> cases = {
      {{-3, 1, 2, -1}, {-1, 1, 2, -3}, {4, 2, 3, 1}},
      {{5}, {5}, {1}},
      {{2, -2, 2}, {2, -2, 2}, {3, 2, 1}},
      {{0.5, -0.25, 4, -8, 0}, {0, -0.25, 0.5, 4, -8}, {5, 2, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.in;
    std::vector<int> k(values.size());
    // Companions start as the 1-based positions of the input, so after the sort each one tells
    // where its value came from: {-3, 1, 2, -1} ends with 4 first because -1 stood fourth and goes
    // ahead of the equal magnitude 1.
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<int>(i + 1);
    SORT(static_cast<int>(values.size()), values.data(), k.data());
    EXPECT_EQ(values, c.out);
    EXPECT_EQ(k, c.companions);
  }
  std::vector<double> untouched = {3, 1};
  std::vector<int> k = {1, 2};
  // Both values stand in descending order, so a sort that went past the given length of 1 or 0
  // would swap them and show up.
  SORT(1, untouched.data(), k.data());
  SORT(0, untouched.data(), k.data());
  EXPECT_EQ(untouched, (std::vector<double>{3, 1}));
}

TEST(Rrww, CopiesFromCurrentPositionWholeRecordsTrimmed) {
  qt::TempDir dir;
  // The repulsion rows of a charge decomposition of many fragments pass 512 characters.
  const std::string long_line(2000, 'x');
  qt::write_file("source.txt", "first\nsecond   \n\n   \n" + long_line + "\n");
  TextReader source("source.txt");
  std::string_view skipped;
  ASSERT_TRUE(source.next(skipped));
  {
    // The block ends the writer's lifetime before the file is read back below.
    TextWriter target("target.txt");
    target.line("kept");
    RRWW(source, target);
  }
  EXPECT_EQ(qt::read_file("target.txt"),
            "kept\nsecond\n\n\n" + long_line + "\n");
}
