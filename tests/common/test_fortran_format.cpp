#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/fortran_format.hpp"
#include "test_support.hpp"

namespace {

using qorix::TextWriter;
using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

struct RealCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FixedPoint, RoundsPadsAndDropsTheLeadingZeroOnlyWhenShort) {
  const RealCase cases[] = {
      {0.5, 5, 3, "0.500"},
      {0.5, 4, 3, ".500"},          // no room for the leading zero
      {-0.5, 5, 3, "-.500"},
      {-0.5, 4, 3, "****"},
      {-0.5, 6, 3, "-0.500"},
      {-0.04, 3, 1, "-.0"},
      {-0.001, 5, 2, "-0.00"},      // the sign survives rounding to zero
      {-0.0, 5, 2, "-0.00"},
      {0.0, 6, 2, "  0.00"},
      {0.3, 4, 0, "  0."},
      {0.3, 2, 0, "0."},
      {123.4, 7, 0, "   123."},
      {2.675, 5, 2, " 2.67"},       // 2.67499999... in binary
      {1.005, 10, 2, "      1.00"},  // 1.00499999... in binary
      {-0.005, 10, 2, "     -0.01"},  // -0.00500000000000000010 in binary
      {0.05, 10, 1, "       0.1"},
      {0.125, 5, 2, " 0.13"},       // an exact tie goes away from zero
      {-0.125, 6, 2, " -0.13"},
      {2.5, 4, 0, "  3."},
      {0.25, 4, 1, " 0.3"},
      {999.96, 5, 1, "*****"},      // the carry makes it one digit wider
      {999.96, 6, 1, "1000.0"},
      {-12.3456, 7, 3, "-12.346"},
      {0.1234567895, 12, 9, " 0.123456789"},  // 0.12345678949999999... in binary
      {0.0009765625, 12, 9, " 0.000976563"},  // 2^-10: an exact tie at the tenth decimal
      {std::nextafter(0.0009765625, 0.0), 12, 9, " 0.000976562"},
      {1.0e10, 8, 3, "********"},
      {1.0e300, 10, 2, "**********"},
      {-7.3, 7, 1, "   -7.3"},
      {99.999, 6, 2, "100.00"},
      {12345.678, 15, 6, "   12345.678000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qorix::fmt::F(c.value, c.width, c.decimals), c.expected)
        << "F" << c.width << "." << c.decimals << " of " << c.value;
  }
}

// The appending form used by the writers of large files, against the correctly rounded decimal
// text that printf gives (random values are never exact ties, where printf rounds to even), with
// the leading zero dropped only for lack of room. Both forms must give that text.
TEST(FixedPoint, AppendedFieldsEqualTheCorrectlyRoundedDecimalText) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Field {
    int width, decimals;
  };
  const Field fields[] = {{15, 9}, {12, 9}, {12, 6}, {10, 5}, {8, 3}, {6, 0}, {20, 12}};
  std::string appended = "prefix";
  std::size_t expected_length = appended.size();
  for (int i = 0; i < 300000; ++i) {
    const double value = unit(random) * std::pow(10.0, i % 17 - 8);
    const Field f = fields[i % 7];
    char printed[400];
    std::snprintf(printed, sizeof printed, "%#.*f", f.decimals, value);  // "#" keeps the point
    std::string text = printed;
    const std::size_t zero = text[0] == '-' ? 1 : 0;
    if (static_cast<int>(text.size()) > f.width && text.compare(zero, 2, "0.") == 0 && f.decimals > 0)
      text.erase(zero, 1);
    const std::string expected = static_cast<int>(text.size()) > f.width
                                     ? std::string(static_cast<std::size_t>(f.width), '*')
                                     : std::string(f.width - text.size(), ' ') + text;
    ASSERT_EQ(qorix::fmt::F(value, f.width, f.decimals), expected)
        << "F" << f.width << "." << f.decimals << " of " << printed;
    qorix::fmt::F(appended, value, f.width, f.decimals);
    ASSERT_EQ(appended.compare(expected_length, std::string::npos, expected), 0) << printed;
    expected_length += expected.size();
    if (appended.size() > 4096) {
      appended.erase(6);
      expected_length = 6;
    }
  }
  EXPECT_EQ(appended.substr(0, 6), "prefix");
}

TEST(ExponentForms, MantissaExponentAndWidth) {
  struct Case {
    char form;  // 'E', 'P' (1PE) or 'D'
    double value;
    int width, decimals;
    const char* expected;
  };
  const Case cases[] = {
      {'E', 123.456, 12, 5, " 0.12346E+03"},
      {'E', 123.456, 11, 5, "0.12346E+03"},
      {'E', 123.456, 10, 5, ".12346E+03"},  // leading zero dropped for lack of room
      {'E', 123.456, 9, 5, "*********"},
      {'E', -123.456, 12, 5, "-0.12346E+03"},
      {'E', 0.0, 12, 5, " 0.00000E+00"},
      {'E', 1.5e100, 12, 5, " 0.15000+101"},  // three exponent digits replace the letter
      {'E', 1.5e-100, 12, 5, " 0.15000E-99"},
      {'E', 0.99999, 12, 4, "  0.1000E+01"},  // rounding carries into the exponent
      {'E', 0.125, 10, 3, " 0.125E+00"},
      {'E', 1.0e-5, 10, 3, " 0.100E-04"},
      {'E', 0.12345, 10, 3, " 0.123E+00"},
      {'E', 0.1235, 10, 3, " 0.123E+00"},  // 0.12349999999999999867 in binary
      {'P', 123.456, 16, 8, "  1.23456000E+02"},
      {'P', -6.02214076e23, 16, 5, "    -6.02214E+23"},
      {'P', 9.999999999, 15, 8, " 1.00000000E+01"},
      {'P', 1.0e-200, 12, 5, " 1.00000-200"},
      {'P', 0.0, 12, 5, " 0.00000E+00"},
      {'P', 1.0e-300, 12, 5, " 1.00000-300"},
      {'D', 123.456, 12, 5, " 0.12346D+03"},
      {'D', -2.5e-7, 12, 4, " -0.2500D-06"},
  };
  for (const auto& c : cases) {
    std::string got = c.form == 'E'   ? qorix::fmt::E(c.value, c.width, c.decimals)
                      : c.form == 'P' ? qorix::fmt::PE(c.value, c.width, c.decimals)
                                      : qorix::fmt::D(c.value, c.width, c.decimals);
    EXPECT_EQ(got, c.expected) << c.form << c.width << "." << c.decimals << " of " << c.value;
  }
}

// A value that fits keeps its Fw.d field byte for byte; one that does not shows in 1PE form in
// the same width, with one blank before a negative number.
TEST(ExponentForms, FixedFieldOrExponentWhenTooWide) {
  const RealCase cases[] = {
      {-7.25, 11, 2, "      -7.25"},
      {-9999999.99, 11, 2, "-9999999.99"},  // the widest that fits
      {-9999999.996, 11, 2, " -1.000E+07"},  // rounding makes it one digit too wide
      {99999999.99, 11, 2, "99999999.99"},
      {-2.72116e11, 11, 2, " -2.721E+11"},
      {2.72116e11, 11, 2, "  2.721E+11"},
      {-2.72116e14, 16, 1, " -2.72116000E+14"},
      {-108846.4, 16, 1, "       -108846.4"},
      {-2.72116e11, 10, 2, " -2.72E+11"},
      {-2.72116e301, 11, 2, " -2.721+301"},  // three exponent digits replace the letter
      {-2.72116e11, 7, 1, "*******"},       // too narrow for the exponent form
  };
  for (const auto& c : cases)
    EXPECT_EQ(qorix::fmt::F_or_PE(c.value, c.width, c.decimals), c.expected)
        << c.width << "." << c.decimals << " of " << c.value;
}

TEST(IntegerAndTextFields, JustifyCutAndOverflow) {
  struct IntCase {
    long long value;
    int width;
    const char* expected;
  };
  const IntCase ints[] = {
      {42, 4, "  42"}, {-123, 4, "-123"}, {12345, 4, "****"}, {-1234, 4, "****"},
      {0, 1, "0"},     {7, 0, "7"},       {-9, 0, "-9"},
  };
  for (const auto& c : ints) EXPECT_EQ(qorix::fmt::I(c.value, c.width), c.expected) << c.value;

  struct TextCase {
    const char* text;
    int width;
    const char* expected;
  };
  const TextCase texts[] = {
      {"ab", 5, "   ab"},
      {"abcd", 2, "ab"},
      {"", 3, "   "},
      {"\xc3\xa9t\xc3\xa9", 4, " \xc3\xa9t\xc3\xa9"},  // widths count characters
      {"\xc3\xa9t\xc3\xa9", 2, "\xc3\xa9t"},
  };
  for (const auto& c : texts) EXPECT_EQ(qorix::fmt::A(c.text, c.width), c.expected) << c.text;

  EXPECT_EQ(qorix::fmt::X(3), "   ");
  EXPECT_EQ(qorix::fmt::left_justify("ab", 4), "ab  ");
  EXPECT_EQ(qorix::fmt::left_justify("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t");
  EXPECT_EQ(qorix::fmt::trim("  a b \t"), "a b");
  EXPECT_EQ(qorix::fmt::trim_right("  a  "), "  a");
  EXPECT_EQ(qorix::fmt::trim("   "), "");
}

TEST(FreeNumbers, KeepFullDoublePrecision) {
  const double values[] = {0.1, -1.0 / 3.0, 6.02214076e23, 1e-300, 123456789.123456789,
                           std::numeric_limits<double>::denorm_min(), 2.0};
  for (double v : values) {
    std::string text = qorix::fmt::free_number(v);
    double back = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    EXPECT_EQ(back, v) << text;
  }
  EXPECT_EQ(qorix::fmt::free_number(-17LL), "-17");
  EXPECT_EQ(qorix::fmt::free_number(5), "5");
}

TEST(TextWriter, BuildsLinesFromSeveralWritesAndFreeFormatItems) {
  TempDir dir;
  {
    TextWriter out("report.txt");
    ASSERT_TRUE(out.is_open());
    out.put(" Using ");
    out.put("Gaussian");
    out.end_line();
    out.write_free("Text", "More", 5, 0.5);  // texts joined, numbers with a blank each
    out.put("abc");
    out.write_free("x");   // an appended free-format write keeps its blank
    out.put("open");
    out.write_free();      // ends the open line
    out.write_free();      // an empty line
    out.line(qorix::fmt::I(3, 4) + qorix::fmt::F(1.5, 6, 2));
    out.put_free(-2);
    out.end_line();
    out.end_line();
  }
  EXPECT_EQ(read_file("report.txt"),
            " Using Gaussian\n"
            " TextMore 5 0.5\n"
            "abc x\n"
            "open\n"
            "\n"
            "   3  1.50\n"
            "  -2\n"
            "\n");
}

TEST(TextWriter, LeavesAFileOfAnotherCaseAppendsAndIgnoresWritesAfterClose) {
  TempDir dir;
  // A file of the same name in another letter case is someone else's and stays as it is.
  write_file("REPORT.TXT", "old\n");
  {
    TextWriter out("report.txt");
    ASSERT_TRUE(out.is_open());
    out.line("new");
    out.close();
    out.line("ignored");
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_EQ(read_file("REPORT.TXT"), "old\n");
  EXPECT_EQ(read_file("report.txt"), "new\n");

  {
    TextWriter more("report.txt", /*append=*/true);
    ASSERT_TRUE(more.is_open());
    more.line("added");
  }
  EXPECT_EQ(read_file("report.txt"), "new\nadded\n");
  EXPECT_EQ(read_file("REPORT.TXT"), "old\n");

  TextWriter nothing;
  nothing.line("goes nowhere");
  EXPECT_FALSE(nothing.is_open());
}

TEST(TextWriter, LargeOutputAndMovesKeepEveryLine) {
  TempDir dir;
  std::string expected;
  {
    TextWriter first("big.txt");
    for (int i = 0; i < 200000; ++i) {
      first.write_free(i);
      expected += "  " + std::to_string(i) + "\n";
    }
    TextWriter second = std::move(first);
    second.line("end");
    expected += "end\n";
    EXPECT_FALSE(first.is_open());
  }
  EXPECT_EQ(read_file("big.txt"), expected);
}

// Text formatted in memory, as blocks formatted on several threads are, reaches the file as
// the same bytes as writing it there directly, well past the size at which a file writer flushes.
TEST(TextWriter, InMemoryTextHandedOverReadsAsWrittenToAFile) {
  TempDir dir;
  TextWriter memory = TextWriter::in_memory();
  EXPECT_TRUE(memory.is_open());
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    memory.write_free("row", i);
    memory.put(qorix::fmt::F(0.25 * i, 9, 2));
    memory.end_line();
    expected += " row " + std::to_string(i) + "\n" + qorix::fmt::F(0.25 * i, 9, 2) + "\n";
  }
  TextWriter moved = std::move(memory);
  EXPECT_FALSE(memory.is_open());
  const std::string text = moved.take_text();
  EXPECT_EQ(text, expected);
  EXPECT_EQ(moved.take_text(), "");  // handed over once
  {
    TextWriter out("report.txt");
    out.put(text);
    out.line("end");
  }
  EXPECT_EQ(read_file("report.txt"), expected + "end\n");
}

// How a writer's failure reaches the program: the file's name, the system's reason and the code
// of an output file, thrown where the failure shows (the file cannot be created; a write, flush
// or close finds no room), once, and the file given up afterwards.
TEST(TextWriterFailures, EachFailureThrowsOnceWithTheFilesNameAndReason) {
  TempDir dir;
  const qorix::testing::FileSizeLimit no_room(0);
  std::filesystem::create_directory("Qorix.alpha");
  const std::string big(3 << 20, 'x');  // past the size at which a file writer hands text on
  struct Case {
    const char* what;
    std::string path;
    std::function<void(const std::string&)> steps;
    std::string message;
  };
  const Case cases[] = {
      {"a folder in place of the file", "Qorix.alpha", [](const std::string& path) { TextWriter out(path); },
       "The file Qorix.alpha cannot be created (Is a directory)."},
      {"a folder in place of a file to extend", "Qorix.alpha",
       [](const std::string& path) { TextWriter out(path, /*append=*/true); },
       "The file Qorix.alpha cannot be created (Is a directory)."},
      {"no room at close", "full.txt",
       [](const std::string& path) {
         TextWriter out(path);
         out.line("short");
         out.close();
       },
       "The file full.txt cannot be written (File too large)."},
      {"no room at flush", "full.txt",
       [](const std::string& path) {
         TextWriter out(path);
         out.line("short");
         out.flush();
       },
       "The file full.txt cannot be written (File too large)."},
      {"no room while writing", "full.txt",
       [&big](const std::string& path) {
         TextWriter out(path);
         out.put(big);
         out.end_line();
         ADD_FAILURE() << "the write went on after the failure";
       },
       "The file full.txt cannot be written (File too large)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.steps(c.path);
      ADD_FAILURE() << "no failure raised";
    } catch (const qorix::WriteFailure& failure) {
      EXPECT_EQ(failure.code(), qorix::kErrOutputFile);
      EXPECT_EQ(failure.file(), c.path);
      EXPECT_STREQ(failure.what(), c.message.c_str());
    }
    // A failure thrown is not kept for the frame as well.
    EXPECT_NO_THROW(qorix::raise_unreported_write_failure());
  }

  // After the failure the writer is closed: later writes and closes are quiet.
  TextWriter out("full.txt");
  out.line("short");
  EXPECT_THROW(out.close(), qorix::WriteFailure);
  EXPECT_FALSE(out.is_open());
  out.line("ignored");
  EXPECT_NO_THROW(out.close());
}

// Where a failure cannot be thrown it is kept for the program's frame, which raises the first
// one after the body: a writer dropped without close(), a writer moved over, and a close() while
// an error routine is at work (the report closed after another error). The status record is
// closed by close_or_throw, which throws even there.
TEST(TextWriterFailures, FailuresThatCannotBeThrownReachTheFrame) {
  TempDir dir;
  const qorix::testing::FileSizeLimit no_room(0);
  const std::string message = "The file full.txt cannot be written (File too large).";
  auto frame_raises = [&](const char* what) {
    SCOPED_TRACE(what);
    try {
      qorix::raise_unreported_write_failure();
      ADD_FAILURE() << "nothing kept for the frame";
    } catch (const qorix::WriteFailure& failure) {
      EXPECT_STREQ(failure.what(), message.c_str());
    }
    EXPECT_NO_THROW(qorix::raise_unreported_write_failure());  // raised once
  };
  {
    TextWriter dropped("full.txt");
    dropped.line("never closed");
  }
  frame_raises("dropped without close");
  {
    TextWriter moved_over("full.txt");
    moved_over.line("replaced");
    moved_over = TextWriter("other.txt");
    moved_over.close();
  }
  frame_raises("moved over");
  try {
    throw qorix::QorixError(9, "an earlier error");
  } catch (const qorix::QorixError&) {
    TextWriter report("full.txt");
    report.line("closed by the error routine");
    EXPECT_NO_THROW(report.close());
    TextWriter status("full.txt");
    status.line("   9   0   0   0   0");
    EXPECT_THROW(status.close_or_throw(), qorix::WriteFailure);
  }
  frame_raises("closed while an error is handled");

  // run_guarded hands a kept failure to the error routine as the error of the body.
  int stops = 0;
  qorix::run_guarded([] { TextWriter("full.txt").line("dropped"); },
                     [&](const qorix::QorixError& error) {
                       ++stops;
                       EXPECT_EQ(error.code(), qorix::kErrOutputFile);
                       EXPECT_EQ(error.file(), "full.txt");
                     },
                     9);
  EXPECT_EQ(stops, 1);
}

// A limit on the file size (as a batch system sets it) fails a write as a full disk does; the
// limit is set in a child process, with the signal it raises ignored as the programs' starters do.
TEST(TextWriterFailures, AFileSizeLimitFailsTheWrite) {
  TempDir dir;
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    try {
      TextWriter out("limited.txt");
      for (int i = 0; i < 100; ++i) out.line(std::string(50, 'x'));
      out.close();
    } catch (const qorix::WriteFailure& failure) {
      _exit(std::string(failure.what()) == "The file limited.txt cannot be written (File too large)." ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: another message, 3: no limit";
}

}  // namespace
