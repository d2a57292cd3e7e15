#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "test_support.hpp"

namespace {

using qorix::FreeFormatReader;
using qorix::TextReader;
using qorix::testing::TempDir;
using qorix::testing::write_file;

std::vector<std::string> all_lines(TextReader& reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

TEST(TextReader, LineEndsLastLineRewindAndCaseInsensitiveName) {
  TempDir dir;
  write_file("Water.LOG", "first\r\nsecond\n\n  fourth  \r\nlast without end");
  // A file the user names is found in any letter case; a folder is no file.
  std::filesystem::create_directory("folder.log");
  EXPECT_FALSE(TextReader("folder.log").is_open());
  TextReader reader("water.log");
  ASSERT_TRUE(reader.is_open());
  const std::vector<std::string> expected = {"first", "second", "", "  fourth  ",
                                             "last without end"};
  EXPECT_EQ(all_lines(reader), expected);
  EXPECT_EQ(reader.line_number(), 5);
  std::string_view line;
  EXPECT_FALSE(reader.next(line));

  reader.rewind();
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "first");
  EXPECT_EQ(reader.line_number(), 1);

  EXPECT_FALSE(TextReader("missing.txt").is_open());
}

TEST(TextReader, EmptyFileTrailingLineEndAndLinesLongerThanTheBuffer) {
  TempDir dir;
  write_file("empty.txt", "");
  TextReader empty("empty.txt");
  ASSERT_TRUE(empty.is_open());
  EXPECT_TRUE(all_lines(empty).empty());

  write_file("ends.txt", "a\nb\n");
  TextReader ends("ends.txt");
  EXPECT_EQ(all_lines(ends), (std::vector<std::string>{"a", "b"}));

  // Lines that straddle block boundaries and one longer than a block.
  std::string long_line(3u << 20, 'x');
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 150000; ++i) {
    expected.push_back("line " + std::to_string(i));
    content += expected.back() + "\r\n";
  }
  expected.push_back(long_line);
  content += long_line + "\n";
  expected.push_back("tail");
  content += "tail";
  write_file("big.txt", content);
  TextReader big("big.txt");
  EXPECT_EQ(all_lines(big), expected);
}

// A file of `size` bytes holding `text` at each offset given; the rest reads as NUL characters
// and, made with ftruncate, costs no disk.
void write_sparse_file(const char* name, std::uint64_t size,
                       const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
  const int file = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::ftruncate(file, static_cast<off_t>(size)), 0);
  for (const auto& [offset, text] : pieces)
    ASSERT_EQ(::pwrite(file, text.data(), text.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(text.size()));
  ::close(file);
}

// A line longer than any reader uses (a file without line ends, say) gives its first
// kLongestLine characters and is passed over to its end unstored; the lines around it and their
// numbers stay as they are, read one by one or taken in one piece.
TEST(TextReader, LinesLongerThanAnyKeptAreCutAndPassedOver) {
  const std::size_t kept = qorix::kLongestLine;
  struct Case {
    const char* name;
    std::uint64_t long_line;  // its length without the line end
    const char* line_end;     // after it: "" for the end of the file
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"one character too many", kept + 1, "\n", {"after", "last"}},
      {"as many as are kept, then CR LF", kept, "\r\n", {"after"}},
      {"several blocks too many", kept + (std::size_t{5} << 20) + 17, "\r\n", {"after", "", "last"}},
      {"a file without line ends", std::uint64_t{1} << 28, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string tail = c.line_end;
    for (const std::string& line : c.after) tail += line + "\n";
    write_sparse_file("long.txt", 6 + c.long_line + tail.size(),
                      {{0, "first\n"}, {6, "x"}, {6 + c.long_line, tail}});
    std::vector<std::string> expected{"first", "x" + std::string(std::min<std::uint64_t>(c.long_line, kept) - 1, '\0')};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    {
      TextReader reader("long.txt");
      std::vector<std::string> lines;
      std::string_view line;
      while (reader.next(line)) {
        lines.emplace_back(line);
        EXPECT_EQ(reader.line_number(), static_cast<long>(lines.size()));
      }
      EXPECT_EQ(lines.size(), expected.size());
      EXPECT_TRUE(lines == expected);
    }
    {
      TextReader reader("long.txt");
      std::string pieces;
      EXPECT_EQ(reader.append_lines(expected.size() + 1, pieces), expected.size());
      EXPECT_EQ(reader.line_number(), static_cast<long>(expected.size()));
      std::string joined;
      for (const std::string& line : expected) joined += line + "\n";
      EXPECT_TRUE(pieces == joined);
    }
  }
}

// Only a regular file is read under a name, and where the reader allows it a pipe: a FIFO, a
// device or a folder is refused without being waited on or read.
TEST(TextReader, OnlyARegularFileOrAnAllowedPipeIsOpened) {
  // A reader that waits on a name fails the test here instead of holding it.
  alarm(60);
  TempDir dir;
  write_file("plain.txt", "one\ntwo\n");
  ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
  std::filesystem::create_symlink("/dev/zero", "zero.txt");
  std::filesystem::create_symlink("/dev/urandom", "random.txt");
  std::filesystem::create_symlink("fifo.txt", "to-fifo.txt");
  std::filesystem::create_directory("folder.txt");
  using Source = TextReader::Source;
  // What has been written to the name before the reader opens it: nothing, two lines into an
  // unnamed pipe (the name is that pipe's), or two lines into the FIFO by a writer that has gone
  // already (a short output fits the pipe whole) while another reader kept the pipe.
  enum class Fed { kNothing, kUnnamedPipe, kFifoWriterGone };
  struct Case {
    const char* name;
    Fed fed;
    Source source;
    bool opened;
  };
  const Case cases[] = {
      {"plain.txt", Fed::kNothing, Source::kRegularFile, true},
      {"plain.txt", Fed::kNothing, Source::kFileOrPipe, true},
      {"fifo.txt", Fed::kNothing, Source::kRegularFile, false},
      {"to-fifo.txt", Fed::kNothing, Source::kRegularFile, false},
      {"zero.txt", Fed::kNothing, Source::kRegularFile, false},
      {"zero.txt", Fed::kNothing, Source::kFileOrPipe, false},
      {"random.txt", Fed::kNothing, Source::kFileOrPipe, false},
      {"folder.txt", Fed::kNothing, Source::kFileOrPipe, false},
      {"", Fed::kUnnamedPipe, Source::kRegularFile, false},
      {"", Fed::kUnnamedPipe, Source::kFileOrPipe, true},
      {"fifo.txt", Fed::kFifoWriterGone, Source::kFileOrPipe, true},
  };
  for (const Case& c : cases) {
    int ends[2] = {-1, -1};
    std::string name = c.name;
    if (c.fed == Fed::kUnnamedPipe) {
      ASSERT_EQ(::pipe(ends), 0);
      ASSERT_EQ(::write(ends[1], "one\ntwo\n", 8), 8);
      ::close(ends[1]);
      name = "/dev/fd/" + std::to_string(ends[0]);
    }
    if (c.fed == Fed::kFifoWriterGone) {
      ends[0] = ::open(c.name, O_RDONLY | O_NONBLOCK);
      ASSERT_GE(ends[0], 0);
      const int writer = ::open(c.name, O_WRONLY);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, "one\ntwo\n", 8), 8);
      ::close(writer);
    }
    SCOPED_TRACE(name + (c.source == Source::kFileOrPipe ? ", pipe allowed" : ""));
    TextReader reader(name, c.source);
    EXPECT_EQ(reader.is_open(), c.opened);
    if (c.opened) {
      EXPECT_EQ(all_lines(reader), (std::vector<std::string>{"one", "two"}));
    }
    if (ends[0] >= 0) ::close(ends[0]);
  }
  alarm(0);
}

TEST(FixedColumns, ColumnsAndFixedLength) {
  struct Case {
    int first, last;
    const char* expected;
  };
  const std::string_view line = "  12 Overlap";
  const Case cases[] = {{1, 4, "  12"}, {6, 12, "Overlap"}, {6, 80, "Overlap"}, {13, 20, ""},
                        {4, 3, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(qorix::columns(line, c.first, c.last), c.expected) << c.first << "-" << c.last;
  EXPECT_EQ(qorix::fixed_length("abc", 5), "abc  ");
  EXPECT_EQ(qorix::fixed_length("abcdef", 4), "abcd");
  EXPECT_EQ(qorix::fixed_length("", 2), "  ");
}

TEST(FixedColumns, IntegerFields) {
  struct Case {
    const char* field;
    std::optional<long long> expected;
  };
  const Case cases[] = {
      {"   42", 42},  {"  -7 ", -7}, {"+3", 3},        {"     ", 0},           {"", 0},
      {" 1 2 ", 12},  // blanks inside are ignored
      {"12.5", std::nullopt},         {"abc", std::nullopt}, {"-", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qorix::parse_int_field(c.field), c.expected) << c.field;
}

TEST(FixedColumns, RealFields) {
  struct Case {
    const char* field;
    int implied;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"  -0.12345", 0, -0.12345},
      {"     ", 3, 0.0},
      {"12345", 3, 12.345},        // no point: the implied decimals apply
      {"-12345", 2, -123.45},
      {"123.45", 3, 123.45},       // a written point wins over the implied decimals
      {"1.5D-03", 0, 1.5e-3},
      {"1.5d+03", 0, 1.5e3},
      {"1.5E3", 0, 1.5e3},
      {"1.5e-3", 0, 1.5e-3},
      {"1.0-3", 0, 1.0e-3},        // a bare sign starts the exponent
      {"2.5+02", 0, 250.0},
      {"12345E2", 3, 1234.5},
      {" 1 . 5 ", 0, 1.5},
      {".5", 0, 0.5},
      {"-.25", 0, -0.25},
      {"7.", 0, 7.0},
      {"0.1234567890123456789", 0, 0.1234567890123456789},
      {"abc", 0, std::nullopt},
      {"1.5E", 0, std::nullopt},
      {"1.2.3", 0, std::nullopt},
      {".", 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qorix::parse_real_field(c.field, c.implied), c.expected) << c.field;
}

// Fields in the forms the packages print, in bulk: each must read as the correctly rounded value
// of its decimal text (strtod of the same digits with E for D), whatever way the reader takes.
TEST(FixedColumns, PrintedFieldsReadAsTheirCorrectlyRoundedDecimalValue) {
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> decade(-30, 30);
  char field[64], reference[64];
  for (int i = 0; i < 200000; ++i) {
    const double v = unit(random) * std::pow(10.0, i % 4 == 0 ? decade(random) : 0);
    const int kind = i % 5;
    int implied = 0;
    if (kind == 0) {  // F10.5 as in MO rows
      std::snprintf(field, sizeof field, "%10.5f", v);
      std::snprintf(reference, sizeof reference, "%s", field);
    } else if (kind == 1) {  // D14.6 as in overlap rows, mantissa "0.dddddd"
      std::snprintf(reference, sizeof reference, "%.5E", v);
      int exponent = std::atoi(std::strchr(reference, 'E') + 1) + 1;
      const double mantissa = std::stod(reference) / std::pow(10.0, exponent);
      std::snprintf(field, sizeof field, "%10.6fD%+03d", mantissa, exponent);
      std::snprintf(reference, sizeof reference, "%.6fE%+03d", mantissa, exponent);
    } else if (kind == 2) {  // 15 to 19 significant digits, around the exact-integer limit
      std::snprintf(field, sizeof field, "%.*e", 14 + i % 5, v);
      std::snprintf(reference, sizeof reference, "%s", field);
    } else if (kind == 3) {  // no point: the last 5 digits are decimals
      const long long digits = static_cast<long long>(v * 1e7);
      std::snprintf(field, sizeof field, "%10lld", digits);
      std::snprintf(reference, sizeof reference, "%llde-5", digits);
      implied = 5;
    } else {  // a bare-sign exponent and a blank inside the number
      std::snprintf(field, sizeof field, "%.7f%+04d", v, i % 40 - 20);
      std::snprintf(reference, sizeof reference, "%.7fE%+04d", v, i % 40 - 20);
      if (i % 10 == 4) {  // Fortran ignores the blank: the digit or point there is gone
        field[2] = ' ';
        std::memmove(reference + 2, reference + 3, std::strlen(reference + 2));
      }
    }
    const auto value = qorix::parse_real_field(field, implied);
    ASSERT_TRUE(value.has_value()) << field;
    const double expected = std::strtod(reference, nullptr);
    ASSERT_EQ(std::signbit(*value), std::signbit(expected)) << field;
    ASSERT_EQ(*value, expected) << field << " read as " << *value << ", " << reference << " is " << expected;
  }
}

TEST(FreeFormat, WordsAndValues) {
  EXPECT_EQ(qorix::free_format_words("  a,b  ,, c\t d "),
            (std::vector<std::string_view>{"a", "b", "c", "d"}));
  EXPECT_TRUE(qorix::free_format_words(" , ").empty());
  EXPECT_EQ(qorix::parse_free_int("-12"), -12);
  EXPECT_EQ(qorix::parse_free_int("12.5"), std::nullopt);
  EXPECT_EQ(qorix::parse_free_real("1.25D2"), 125.0);
  EXPECT_EQ(qorix::parse_free_real("3"), 3.0);
  EXPECT_EQ(qorix::parse_free_real("x1"), std::nullopt);
}

TEST(FreeFormat, ReadsSpanRecordsAndIgnoreTheRestOfTheLastOne) {
  TempDir dir;
  write_file("data.txt",
             "1 2, 3 ignored words\n"   // 2 values wanted: "3" and the words are dropped
             "4\n"
             "\n"                       // a blank record gives no value
             " 5,,6  7 8\n"             // a read of 3 ends inside this record
             "  1.5D0  -2.5e1 \n"
             "  3*0.5 9\n"
             "  Gaussian   16 \n"
             "'two words' x\n"
             "  exactly this record  \n"
             "skipped\n"
             "12.5\n"
             "abc\n");
  TextReader text("data.txt");
  FreeFormatReader in(text);
  int pair[2] = {0, 0};
  ASSERT_TRUE(in.read(std::span<int>(pair)));
  EXPECT_EQ(pair[0], 1);
  EXPECT_EQ(pair[1], 2);

  long long three[3] = {};
  ASSERT_TRUE(in.read(std::span<long long>(three)));
  EXPECT_EQ(three[0], 4);
  EXPECT_EQ(three[1], 5);
  EXPECT_EQ(three[2], 6);

  double reals[2] = {};
  ASSERT_TRUE(in.read(std::span<double>(reals)));
  EXPECT_EQ(reals[0], 1.5);
  EXPECT_EQ(reals[1], -25.0);

  double repeated[4] = {};
  ASSERT_TRUE(in.read(std::span<double>(repeated)));
  EXPECT_EQ(repeated[0], 0.5);
  EXPECT_EQ(repeated[2], 0.5);
  EXPECT_EQ(repeated[3], 9.0);

  std::string word;
  ASSERT_TRUE(in.read_word(word, 4));
  EXPECT_EQ(word, "Gaus");
  ASSERT_TRUE(in.read_word(word, 80));
  EXPECT_EQ(word, "two words");

  std::string record;
  ASSERT_TRUE(in.read_record(record, 80));
  EXPECT_EQ(record, "  exactly this record  ");
  ASSERT_TRUE(in.skip(1));

  int whole = 0;
  EXPECT_FALSE(in.read(whole));
  EXPECT_EQ(in.error(), "unreadable value '12.5'");
  EXPECT_EQ(in.line_number(), 11);

  double real = 0;
  EXPECT_FALSE(in.read(real));
  EXPECT_EQ(in.error(), "unreadable value 'abc'");

  EXPECT_FALSE(in.read(real));
  EXPECT_EQ(in.error(), "end of file");
  EXPECT_FALSE(in.read_word(word, 8));
  EXPECT_EQ(in.error(), "end of file");
}

TEST(FreeFormat, ValuesOneToARecordReadBackExactly) {
  TempDir dir;
  std::string content;
  std::vector<double> written;
  for (int i = 0; i < 100000; ++i) {
    double v = std::sin(i * 0.37) * std::pow(10.0, (i % 21) - 10);
    written.push_back(v);
    content += " " + qorix::fmt::free_number(v) + "\n";
  }
  write_file("values.txt", content);
  TextReader text("values.txt");
  FreeFormatReader in(text);
  std::vector<double> read_back(written.size());
  ASSERT_TRUE(in.read(std::span<double>(read_back)));
  EXPECT_EQ(read_back, written);
  double extra = 0;
  EXPECT_FALSE(in.read(extra));
}

// Plain decimals, the form of the suite's own files, and their neighbours that take the general
// path: each reads as the correctly rounded value of its text (the sign of zero included), or
// not at all.
TEST(FreeFormat, PlainDecimalsAndTheirNeighbours) {
  struct Case {
    const char* text;
    const char* value;  // as strtod reads it; nullptr: unreadable
  };
  const Case cases[] = {
      {"-0.123456789", "-0.123456789"},
      {"0000.5000", "0.5"},
      {"-0.000000000", "-0.0"},
      {"5.", "5"},
      {".5", "0.5"},
      {"-.25", "-0.25"},
      {"+0.75", "0.75"},
      {"0.1234567890123456789012345678901234567", "0.1234567890123456789012345678901234567"},
      {"123456789012345678901234567890.1234567890123456789", "123456789012345678901234567890.1234567890123456789"},
      {"1.5-3", "1.5e-3"},
      {"2.5D2", "250"},
      {"7", "7"},
      {".", nullptr},
      {"-", nullptr},
      {"1.2.3", nullptr},
      {"-0.00-", nullptr},
  };
  for (const Case& c : cases) {
    const auto value = qorix::parse_free_real(c.text);
    if (!c.value) {
      EXPECT_FALSE(value.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(value.has_value()) << c.text;
    const double expected = std::strtod(c.value, nullptr);
    EXPECT_EQ(*value, expected) << c.text;
    EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << c.text;
  }
}

}  // namespace

// Values one to a record read on all cores: the same values, errors and lines as the same number
// of single reads, whatever the records between the plain ones hold and wherever the split
// between threads or between windows of the file falls.
namespace {

struct BulkResult {
  std::vector<double> values;
  bool ok = false;
  std::string error;
  long line = 0;
  bool non_finite = false;
  std::string next_line;  // what a line read after the values gives
};

// Both readers start after the first line, as the MO coefficients follow a header.
BulkResult read_one_by_one(const char* path, std::size_t count, bool finite_only) {
  TextReader text(path);
  std::string_view header;
  text.next(header);
  FreeFormatReader in(text);
  BulkResult r;
  r.ok = true;
  for (std::size_t k = 0; k < count && r.ok; ++k) {
    double value = 0;
    r.ok = in.read(value);
    if (!r.ok) break;
    r.values.push_back(value);
    if (finite_only && !std::isfinite(value)) {
      r.ok = false;
      r.non_finite = true;
    }
  }
  r.error = r.ok || r.non_finite ? "" : in.error();
  r.line = in.line_number();
  std::string_view next;
  if (r.ok && text.next(next)) r.next_line = next;
  return r;
}

BulkResult read_in_bulk(const char* path, std::size_t count, bool finite_only) {
  TextReader text(path);
  std::string_view header;
  text.next(header);
  FreeFormatReader in(text);
  BulkResult r;
  r.values.assign(count, 0.0);
  r.ok = in.read_per_record(r.values, finite_only);
  r.non_finite = in.non_finite();
  r.error = r.ok || r.non_finite ? "" : in.error();
  r.line = in.line_number();
  std::string_view next;
  if (r.ok && text.next(next)) r.next_line = next;
  return r;
}

}  // namespace

TEST(FreeFormat, ValuesOneToARecordOnAllCoresReadAsOneByOne) {
  // records: plain ones of the coefficient layout, with odd ones placed at given indices.
  struct Odd {
    std::size_t at;
    std::string record;
  };
  struct Case {
    const char* name;
    std::size_t records;
    std::vector<Odd> odd;
    std::size_t wanted;  // values asked for
    bool finite_only;
    bool end_without_line_end;
  };
  const std::size_t kBig = 1100000;  // several windows of the bulk reader, the later ones read on all cores
  const Case cases[] = {
      {"plain, all of them", 70000, {}, 70000, true, false},
      {"plain, fewer than there are", 70000, {}, 51234, true, false},
      {"odd records across the pieces",
       70000,
       {{5, ""},
        {16383, "   2*0.25"},
        {16384, "  0.5  0.75 more"},
        {30000, "\t1.0D-02"},
        {40000, "   0.125\r"},
        {40001, "  ,,  "},
        {50000, "'0.5'"},
        {50001, "   1.5E+0007"}},
       69995,
       true,
       false},
      {"a word that is no number", 70000, {{40000, "   0.12x45"}}, 70000, true, false},
      {"a fault after the values asked for", 70000, {{60000, "abc"}}, 60000, true, false},
      {"not finite, refused", 70000, {{33333, "  1.0E+999"}}, 70000, true, false},
      {"not finite, read", 70000, {{33333, "  1.0E+999"}}, 70000, false, false},
      {"not finite as the last value asked for", 70000, {{99, "1e999"}}, 100, true, false},
      {"too few records", 70000, {{69990, "   "}}, 70000, true, false},
      {"last record without its line end", 1000, {}, 1000, true, true},
      {"beyond the first window, then a line read on its own", kBig, {}, kBig - 3, true, false},
      {"a fault beyond the first window", kBig, {{kBig - 10, "x"}, {17, ""}}, kBig, true, false},
      // A record longer than any line kept is read in its kept part, as one value at a time reads
      // it, and the records after it in their place.
      {"a record longer than any line kept",
       70000,
       {{500, "   2.5" + std::string(qorix::kLongestLine + 4096, ' ')}},
       70000,
       true,
       false},
      {"a blank record longer than any line kept",
       70000,
       {{69000, std::string(2 * qorix::kLongestLine, ' ')}},
       69999,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string content = "header line\n";
    content.reserve(c.records * 16 + 64);
    std::size_t next_odd = 0;
    for (std::size_t k = 0; k < c.records; ++k) {
      if (next_odd < c.odd.size() && c.odd[next_odd].at == k) {
        content += c.odd[next_odd++].record;
      } else {
        char record[32];
        std::snprintf(record, sizeof record, "%15.9f", std::sin(0.1 + static_cast<double>(k)) * 0.9);
        content += record;
      }
      if (k + 1 < c.records || !c.end_without_line_end) content += '\n';
    }
    write_file("values.txt", content);
    const BulkResult expected = read_one_by_one("values.txt", c.wanted, c.finite_only);
    const BulkResult got = read_in_bulk("values.txt", c.wanted, c.finite_only);
    EXPECT_EQ(got.ok, expected.ok);
    EXPECT_EQ(got.error, expected.error);
    EXPECT_EQ(got.non_finite, expected.non_finite);
    EXPECT_EQ(got.line, expected.line);
    EXPECT_EQ(got.next_line, expected.next_line);
    // After a fault only the values before it (and a value that is not finite) are defined.
    ASSERT_GE(got.values.size(), expected.values.size());
    for (std::size_t k = 0; k < expected.values.size(); ++k)
      ASSERT_EQ(std::memcmp(&got.values[k], &expected.values[k], sizeof(double)), 0) << "value " << k;
  }
}
