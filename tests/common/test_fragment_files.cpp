/*
 * Covers the two small text files that describe fragments: the map, with a mode line and then one
 * owner per basis function, and the table, with a label line and a line of three counts per
 * fragment. The tests write a file, compare its exact bytes, read it back, and then feed in
 * damaged or missing files. A missing map is an empty result, whereas reading a missing table
 * throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/fragment_files.hpp"
#include "test_support.hpp"

namespace qorix {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

TEST(FragmentMap, BothLayoutsAsWritten) {
  TempDir dir;
  // The first number is the mode, and the list holds the owner of basis function 1, 2, 3 in turn.
  const FragmentMap fragments{0, {1, 1, 2}};
  write_fragment_map("INPUT.ind", fragments, MapLayout::kFragments);
  EXPECT_EQ(read_file("INPUT.ind"),
            "   0\n"
            "       1       1\n"
            "       2       1\n"
            "       3       2\n");
  // Written over the earlier file, which it replaces whole. The layouts differ only in the owner
  // column, 8 characters wide for fragments and 7 for atoms.
  const FragmentMap atoms{2, {1, 12}};
  write_fragment_map("INPUT.ind", atoms, MapLayout::kAtoms);
  EXPECT_EQ(read_file("INPUT.ind"),
            "   2\n"
            "       1      1\n"
            "       2     12\n");
}

TEST(FragmentMap, BothLayoutsReadAlike) {
  for (MapLayout layout : {MapLayout::kFragments, MapLayout::kAtoms}) {
    TempDir dir;
    write_fragment_map("INPUT.ind", {2, {1, 1, 3, 2}}, layout);
    // A count of -1 takes as many basis functions as the file holds, here the same four.
    for (int count : {4, -1}) {
      const auto map = read_fragment_map("INPUT.ind", count);
      ASSERT_TRUE(map.has_value());
      EXPECT_EQ(map->mode, 2);
      EXPECT_EQ(map->owner, (std::vector<int>{1, 1, 3, 2}));
      EXPECT_EQ(map->fragment_count(), 3);
    }
    // Reading fewer basis functions than the file holds takes the first ones.
    EXPECT_EQ(read_fragment_map("INPUT.ind", 2)->owner, (std::vector<int>{1, 1}));
  }
}

TEST(FragmentMap, MissingFileIsNoMap) {
  TempDir dir;
  EXPECT_FALSE(read_fragment_map("INPUT.ind", 5).has_value());
  EXPECT_EQ(FragmentMap{}.fragment_count(), 0);
}

TEST(FragmentMap, DamagedMapsAreRefusedNamingTheFile) {
  struct Case {
    const char* content;
    int basis_count;
    long line;  // where the fault is reported
  };
  const Case cases[] = {
      {"   0\n       1       1\n", 2, 2},                 // ends early
      {"", 2, 1},                                          // empty
      {"   0\n       1       1\n       3       1\n", 2, 3}, // index out of place
      {"   0\n       1       0\n", 1, 2},                  // owner below 1
      {"   0\n       1      -4\n", -1, 2},
      {"   0\n       1       x\n", 1, 2},                  // not an integer
      {"zero\n       1       1\n", 1, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("INPUT.ind", c.content);
    try {
      read_fragment_map("INPUT.ind", c.basis_count);
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const QorixError& error) {
      EXPECT_EQ(error.code(), kErrFormat);
      EXPECT_NE(std::string(error.what()).find("INPUT.ind"), std::string::npos) << error.what();
      EXPECT_EQ(error.file(), "INPUT.ind");
      EXPECT_EQ(error.line(), c.line) << c.content;
    }
  }
}

TEST(FragmentTable, WrittenAndReadBack) {
  TempDir dir;
  // The blanks after Donor are dropped on writing, while those inside the third label must survive
  // the round trip.
  const std::vector<FragmentEntry> fragments = {
      {"Donor   ", 1, 5, 5},
      {"Leftovers", 1, 3, 3},
      {"CDA fragment    2", 0, 120, 120},
  };
  write_fragment_table("INPUT.s03", fragments);
  EXPECT_EQ(read_file("INPUT.s03"),
            "Donor\n"
            "    1    5    5\n"
            "Leftovers\n"
            "    1    3    3\n"
            "CDA fragment    2\n"
            "    0  120  120\n");
  const auto read = read_fragment_table("INPUT.s03", 3, 50);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].label, "Donor");
  EXPECT_EQ(read[2].label, "CDA fragment    2");
  EXPECT_EQ(read[2].type, 0);
  EXPECT_EQ(read[2].listed, 120);
  EXPECT_EQ(read[2].basis_count, 120);
  // A reader's label field cuts longer labels.
  EXPECT_EQ(read_fragment_table("INPUT.s03", 3, 4)[1].label, "Left");
  EXPECT_EQ(fragment_table_capacity("INPUT.s03"), 3);
}

TEST(FragmentTable, ShortOrMissingTableIsAnError) {
  TempDir dir;
  // Asking for the capacity of a missing table gives 0 without an error; only reading it throws.
  EXPECT_EQ(fragment_table_capacity("INPUT.s03"), 0);
  try {
    read_fragment_table("INPUT.s03", 1, 40);
    ADD_FAILURE() << "missing table accepted";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrFileMissing);
  }
  write_file("INPUT.s03", "Donor\n    1    5    5\nLeftovers\n");
  // Only the entries asked for have to be complete, so one fragment can be read although the
  // second lacks its counts. Asking for two fails below with the format code, not the one for a
  // missing file.
  EXPECT_EQ(read_fragment_table("INPUT.s03", 1, 40).size(), 1u);
  EXPECT_EQ(fragment_table_capacity("INPUT.s03"), 1);  // a label without its counts
  try {
    read_fragment_table("INPUT.s03", 2, 40);
    ADD_FAILURE() << "short table accepted";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrFormat);
    EXPECT_NE(std::string(error.what()).find("INPUT.s03"), std::string::npos);
  }
}

}  // namespace
}  // namespace qorix
