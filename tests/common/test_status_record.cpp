/*
 * Checks the small status file jobstat.txt from both sides, by writing records and reading them
 * back. A record is five integers in four columns each, optionally followed by a second line with
 * a name. The full reader needs all five fields, while the leading reader can succeed on the
 * status alone, so the tests compare the two on the same content. Reading goes by column position,
 * which is why fields that touch still come back apart. Tests that use files work in a temporary
 * directory of their own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/status_record.hpp"
#include "test_support.hpp"

namespace qorix {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

TEST(StatusRecord, RecordOneIsFiveFourColumnFields) {
  struct Case {
    StatusRecord record;
    const char* line;
  };
  // Each value is right-aligned in its four columns, with no separator added. A value of up to
  // three characters therefore leaves a blank before it, while one of four fills its field: 1000
  // after a flag of 1 gives "   11000".
  const Case cases[] = {
      {{1, 1, 3, 18, 1}, "   1   1   3  18   1"},   // driver, fragment 3 of a Gaussian FO run
      {{0, 0, 0, 2, -1}, "   0   0   0   2  -1"},   // SCPA analysis: minus sign inside its field
      {{9, 0, 0, 0, 0}, "   9   0   0   0   0"},    // an error stop
      {{-99, 999, 0, 0, 0}, " -99 999   0   0   0"},  // the widest values that stay apart
      {{1, 1, 1000, 18, 1}, "   1   11000  18   1"},  // fragment 1000 touches the FO flag
      {{-999, 9999, 9999, 9999, -999}, "-999999999999999-999"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_status_line(c.record), c.line);
}

TEST(StatusRecord, DriverRecordCarriesTheNameBlankFilledTo120Columns) {
  TempDir dir;
  write_status_record({1, 1, 3, 18, 1}, "fragm3.log");
  // The name has 10 characters, so 110 blanks fill it to 120.
  const std::string name_line = "fragm3.log" + std::string(110, ' ');
  EXPECT_EQ(read_file("jobstat.txt"), "   1   1   3  18   1\n" + name_line + "\n");

  write_status_record({0, 1, 3, 18, 1});  // the converter replaces it, without record 2
  EXPECT_EQ(read_file("jobstat.txt"), "   0   1   3  18   1\n");
}

TEST(StatusRecord, ValuesThatWouldRunTogetherAreRefused) {
  TempDir dir;
  // A valid record goes first, so that the check at the end can tell a refused write from one that
  // had already emptied or replaced the file.
  write_status_record({0, 0, 0, 18, 1});
  // Each of these holds one value that needs five characters: 10000, -1000 and 12345. The limits
  // per field are thus -999 and 9999, and a value outside them throws instead of shifting the
  // columns after it.
  for (const StatusRecord bad : {StatusRecord{10000, 0, 0, 0, 0}, StatusRecord{0, 0, -1000, 0, 0},
                                 StatusRecord{0, 1, 12345, 18, 1}}) {
    EXPECT_THROW(write_status_record(bad), QorixError);
  }
  // The previous record stays readable.
  EXPECT_EQ(read_file("jobstat.txt"), "   0   0   0  18   1\n");
}

TEST(StatusRecord, ReaderTakesFiveFieldsByTheirColumnsAndTheName) {
  TempDir dir;
  // The blank inside the name must survive, while the blanks that fill the line to its width must
  // not come back.
  write_status_record({1, 0, 0, 17, 1}, "My Run.log");
  StatusRead read = read_status_record();
  ASSERT_EQ(read.state, StatusState::kOk);
  EXPECT_EQ(read.record.status, 1);
  EXPECT_EQ(read.record.fo_flag, 0);
  EXPECT_EQ(read.record.file_index, 0);
  EXPECT_EQ(read.record.package_code, 17);
  EXPECT_EQ(read.record.fifth, 1);
  EXPECT_EQ(read.file_name, "My Run.log");

  write_status_record({-99, 999, 12, 2, -1});
  read = read_status_record();
  ASSERT_EQ(read.state, StatusState::kOk);
  EXPECT_EQ(read.record.status, -99);
  EXPECT_EQ(read.record.fo_flag, 999);
  EXPECT_EQ(read.record.fifth, -1);
  // Without a second line the name is an empty optional, not an empty string. The longer record
  // written before had a name, so this also shows that nothing of it remains.
  EXPECT_FALSE(read.file_name.has_value());

  // Four-digit fields touch their neighbours; each is read from its own columns.
  struct Touching {
    StatusRecord record;
    const char* name;
  };
  const Touching touching[] = {
      {{1, 1, 1000, 18, 1}, "fragm1000.log"},
      {{0, 1, 9999, 18, 0}, nullptr},
      {{205, 1, 9999, 9999, -999}, "The program Qorix-S was ended by signal 25."},
      {{-999, -999, -999, -999, -999}, nullptr},
  };
  for (const Touching& t : touching) {
    if (t.name)
      write_status_record(t.record, t.name);
    else
      write_status_record(t.record);
    // Both readers must agree on the status even where the next field touches it, as in -999
    // followed by -999. Only the status is compared here, as the part both are expected to
    // deliver; the other fields are checked on a full read below.
    for (const StatusRead& back : {read_status_record(), read_status_leading()}) {
      ASSERT_EQ(back.state, StatusState::kOk) << format_status_line(t.record);
      EXPECT_EQ(back.record.status, t.record.status);
    }
    read = read_status_record();
    EXPECT_EQ(read.record.fo_flag, t.record.fo_flag) << format_status_line(t.record);
    EXPECT_EQ(read.record.file_index, t.record.file_index) << format_status_line(t.record);
    EXPECT_EQ(read.record.package_code, t.record.package_code) << format_status_line(t.record);
    EXPECT_EQ(read.record.fifth, t.record.fifth) << format_status_line(t.record);
    EXPECT_EQ(read.file_name, t.name ? std::optional<std::string>(t.name) : std::nullopt);
  }
}

TEST(StatusRecord, OnlyACleanRecordReadsAsOk) {
  struct Case {
    const char* content;  // nullptr: no file
    StatusState full;
    StatusState leading;
    // Compared only where the leading read is expected to succeed; in the other rows the 0 is a
    // filler.
    int leading_status;
  };
  // Where the two states differ, the first four columns hold a good status and the fault lies
  // further right: a line that ends after two fields, or an x in the fifth. In "0 0 0 18 1" the
  // first field is "0 0 ", two numbers in one field, so both readers refuse it.
  const Case cases[] = {
      {nullptr, StatusState::kMissing, StatusState::kMissing, 0},
      {"", StatusState::kUnreadable, StatusState::kUnreadable, 0},
      {"garbage\n", StatusState::kUnreadable, StatusState::kUnreadable, 0},
      {"   0   1\n", StatusState::kUnreadable, StatusState::kOk, 0},  // cut off
      {"   0   0   0  18   1\n", StatusState::kOk, StatusState::kOk, 0},
      {"  12   0   0  18   1", StatusState::kOk, StatusState::kOk, 12},
      {"       0   0  18   1\n", StatusState::kOk, StatusState::kOk, 0},  // a blank field is 0
      {"0,0,0,18,1\n", StatusState::kUnreadable, StatusState::kUnreadable, 0},  // no columns
      {"0 0 0 18 1\n", StatusState::kUnreadable, StatusState::kUnreadable, 0},  // split at blanks
      {"0      0   0  18   1\n", StatusState::kOk, StatusState::kOk, 0},  // left in its field
      {"   0   0   0  18   x\n", StatusState::kUnreadable, StatusState::kOk, 0},
  };
  for (const auto& c : cases) {
    // A new directory for each case keeps the file of the case before from being found, which the
    // row without a file depends on.
    TempDir dir;
    if (c.content) write_file("jobstat.txt", c.content);
    EXPECT_EQ(read_status_record().state, c.full) << (c.content ? c.content : "(none)");
    const StatusRead leading = read_status_leading();
    EXPECT_EQ(leading.state, c.leading) << (c.content ? c.content : "(none)");
    if (leading.state == StatusState::kOk) {
      EXPECT_EQ(leading.record.status, c.leading_status);
    }
  }
}

TEST(StatusRecord, OnlyTheExactNameIsTheSuitesRecord) {
  TempDir dir;
  // A user's file in another letter case is neither read as the record nor replaced.
  write_file("JOBSTAT.TXT", "   7   0   0   0   0\n");
  EXPECT_EQ(read_status_record().state, StatusState::kMissing);
  EXPECT_EQ(read_status_leading().state, StatusState::kMissing);
  // Writing must create a second file beside the upper-case one, so the test needs a file system
  // that tells letter case apart.
  write_status_record({0, 0, 0, 0, 0});
  EXPECT_EQ(read_file("JOBSTAT.TXT"), "   7   0   0   0   0\n");
  EXPECT_EQ(read_file("jobstat.txt"), "   0   0   0   0   0\n");
  EXPECT_EQ(read_status_record().record.status, 0);
}

}  // namespace
}  // namespace qorix
