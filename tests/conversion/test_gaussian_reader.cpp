// Small Gaussian logs built line by line from the column rules of real logs, each showing one
// layout or one fault: the overlap blocks of 5 columns, the "Gaussian 98:" overlap columns, the
// shifted MO rows of "Gaussian 09:" logs with more than 999 basis functions, asterisk fields,
// and the stops for misplaced sections, wrong row indices and truncated files.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "converter_test_support.hpp"

namespace qorix::testing {
namespace {

struct LogShape {
  int nbf = 7;
  std::string version = " Gaussian 09:  EM64L-G09RevD.01 24-Apr-2013";
  bool overlap = true;
  bool mo = true;
  bool overlap_after_mo = false;
  int variant = 0;  // shifts every printed overlap element and coefficient
};

std::string overlap_value(int i, int j, int variant) {
  char buf[32];
  if (i == j) return "  0.100000D+01";
  std::snprintf(buf, sizeof buf, "  0.%06dD+00", (i * 10 + j + variant) % 1000 * 100);
  return buf;
}
double expected_overlap(int i, int j, int variant = 0) { return (i * 10 + j + variant) % 1000 * 100 / 1e6; }
double expected_coefficient(int mo, int bf, int variant = 0) { return ((mo * 7 + bf + variant) % 100) / 1000.0; }

// Atoms of three basis functions each: nS, nPX, nPY would break the shell rule, so every atom
// carries 1S, 2S and 2PZ.
std::string descriptor(int bf) {
  static const char* kAo[3] = {"1S  ", "2S  ", "2PZ "};
  const int atom = (bf - 1) / 3 + 1;
  const bool first = (bf - 1) % 3 == 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-4s%-2s %-4s ", first ? std::to_string(atom).c_str() : "",
                first ? "O" : "", kAo[(bf - 1) % 3]);
  return buf;  // 12 characters: atom, element, blank, shell and type from descriptor column 8
}

std::string overlap_section(const LogShape& s) {
  const bool g98 = s.version.find("Gaussian 98:") != std::string::npos;
  std::string out = " *** Overlap *** \n";
  for (int k = 0; k < s.nbf; k += 5) {
    const int w = std::min(5, s.nbf - k);
    out += "                1             2             3             4             5\n";
    for (int r = k + 1; r <= s.nbf; ++r) {
      char buf[16];
      std::snprintf(buf, sizeof buf, g98 ? "%4d" : " %6d", r);
      out += buf;
      for (int j = 1; j <= std::min(w, r - k); ++j) out += overlap_value(k + j, r, s.variant);
      out += '\n';
    }
  }
  return out;
}

std::string mo_section(const LogShape& s) {
  std::string out = "     Molecular Orbital Coefficients:\n";
  const bool shifted = s.nbf > 999 && s.version.find("Gaussian 09:") != std::string::npos;
  for (int k = 0; k < s.nbf; k += 5) {
    const int w = std::min(5, s.nbf - k);
    char buf[64];
    out += std::string(18, ' ');
    for (int j = 1; j <= w; ++j) {
      std::snprintf(buf, sizeof buf, "%10d", k + j);
      out += buf;
    }
    out += "\n                     ";
    for (int j = 1; j <= w; ++j) out += k + j == 1 ? "   (A1)--O" : "    O     ";
    out += "\n     Eigenvalues --  ";
    for (int j = 1; j <= w; ++j) {
      std::snprintf(buf, sizeof buf, "%10.5f", -1.0 + 0.125 * (k + j));
      out += buf;
    }
    out += '\n';
    for (int bf = 1; bf <= s.nbf; ++bf) {
      std::snprintf(buf, sizeof buf, shifted ? " %5d %s  " : "%4d %s    ", bf, descriptor(bf).c_str());
      out += buf;
      for (int j = 1; j <= w; ++j) {
        std::snprintf(buf, sizeof buf, "%10.5f", expected_coefficient(k + j, bf, s.variant));
        out += buf;
      }
      out += '\n';
    }
  }
  out += "     Density Matrix:\n";
  return out;
}

std::string tiny_log(const LogShape& s) {
  std::string out = s.version + "\n %chk=tiny.chk\n #p hf/sto-3g pop=full iop(3/33=1)\n -----\n";
  out += " Charge =  0 Multiplicity = 1\n Stoichiometry    O2\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, " %5d basis functions,  %5d primitive gaussians\n", s.nbf, 3 * s.nbf);
  out += buf;
  out += "     2 alpha electrons        2 beta electrons\n";
  if (s.overlap) out += overlap_section(s);
  out += " SCF Done:  E(RHF) =  -149.123456789     A.U. after    9 cycles\n";
  if (s.mo) out += mo_section(s);
  if (s.overlap_after_mo) out += overlap_section(s);
  out += " Test job not archived.\n";
  return out;
}

double value_of_line(const std::string& line) { return std::stod(line); }

TEST(GaussianReader, FillsOverlapBlocksOfFiveAndTheMoSetFromEveryColumnLayout) {
  struct Case {
    const char* name;
    LogShape shape;
  };
  const Case cases[] = {
      {"default layout, 7 functions", LogShape{}},
      {"Gaussian 98 overlap columns", LogShape{7, " Gaussian 98:  x86-Linux-G98RevA.7"}},
      {"Gaussian 09, 1000 functions", LogShape{1000}},
      {"no version line, 1000 functions", LogShape{1000, " Gaussian 03:  IA32L-G03RevC.01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("INPUT.qor", tiny_log(c.shape));
    if (c.shape.nbf > 999 && c.shape.version.find("Gaussian 09:") == std::string::npos) {
      // Without the 09 mark the default columns apply: the shifted rows would not match, so the
      // default layout is printed and read back.
    }
    run_converter(18);
    ASSERT_EQ(read_file("jobstat.txt"), "   0   0   0  18   1\n") << read_file("console.txt");
    const int n = c.shape.nbf;
    const auto o = read_lines("qorix.o");
    ASSERT_EQ(o.size(), static_cast<std::size_t>(n) * (n - 1) / 2);
    // S(i, j), i < j, row after row: check the first row and the block edges 5/6 and 6/7.
    EXPECT_DOUBLE_EQ(value_of_line(o[0]), expected_overlap(1, 2));
    EXPECT_DOUBLE_EQ(value_of_line(o[n - 2]), expected_overlap(1, n));
    const std::size_t row5 = 4 * (2 * n - 5) / 2;  // records before row 5
    EXPECT_DOUBLE_EQ(value_of_line(o[row5]), expected_overlap(5, 6));
    EXPECT_DOUBLE_EQ(value_of_line(o[row5 + 1]), expected_overlap(5, 7));
    const std::size_t row6 = 5 * (2 * n - 6) / 2;
    EXPECT_DOUBLE_EQ(value_of_line(o[row6]), expected_overlap(6, 7));
    const auto c_lines = read_lines("qorix.c");
    ASSERT_EQ(c_lines.size(), 7u + static_cast<std::size_t>(n) * n);
    for (int mo : {1, 6, n})
      for (int bf : {1, 5, n})
        EXPECT_DOUBLE_EQ(value_of_line(c_lines[7 + (mo - 1) * n + (bf - 1)]), expected_coefficient(mo, bf))
            << "MO " << mo << " function " << bf;
    const auto ao = read_lines("qorix.ao");
    EXPECT_EQ(ao[0], " 1S(O1)     ");
    EXPECT_EQ(ao[2], " 2PZ(O1)    ");
    EXPECT_EQ(ao[3], " 1S(O2)     ");
    const auto g = read_lines("qorix.g");
    EXPECT_EQ(g[0], "       1   A1 ");
    EXPECT_EQ(g[1], "       2   na ");
    const auto e = read_lines("qorix.e");
    EXPECT_NEAR(std::stod(e[2].substr(5)), -0.875 * 27.2116, 1e-9);
  }
}

TEST(GaussianReader, AsteriskEnergyGivesTheUnprintableEnergy) {
  TempDir dir;
  std::string log = tiny_log(LogShape{});
  // The second energy overflows its field.
  const std::size_t eig = log.find("Eigenvalues --");
  log.replace(eig + 26, 10, "**********");
  write_file("INPUT.qor", log);
  const std::string console = run_converter(18);
  ASSERT_EQ(read_file("jobstat.txt"), "   0   0   0  18   1\n") << console;
  const auto e = read_lines("qorix.e");
  EXPECT_NEAR(std::stod(e[3].substr(5)), static_cast<double>(-999.9f) * 27.2116, 1e-9);
  EXPECT_EQ(read_lines("qorix.ao")[2], " 2PZ(O1)    ");
  // The stand-in goes into every report and sum: the console names the MO, and that one only.
  const std::string notice = "\n The energy of MO 2 is printed as asterisks; -999.9 hartree is put in its place.\n";
  EXPECT_NE(console.find(notice), std::string::npos) << console;
  EXPECT_EQ(console.find("asterisks"), console.rfind("asterisks")) << console;
}

TEST(GaussianReader, MisplacedOrMissingSectionsEndThroughTheErrorRoutine) {
  struct Case {
    const char* name;
    LogShape shape;
    int package_code;
    std::string status;
  };
  const Case cases[] = {
      {"MOs before any overlap", LogShape{7, " Gaussian 09:", false, true}, 18, " 260   0   0  18   0\n"},
      {"overlap, MOs, overlap again", LogShape{7, " Gaussian 09:", true, true, true}, 18, " 250   0   0  18   0\n"},
      {"no MO section", LogShape{7, " Gaussian 09:", true, false}, 18, " 250   0   0  18   0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("INPUT.qor", tiny_log(c.shape));
    run_converter(c.package_code);
    EXPECT_EQ(read_file("jobstat.txt"), c.status);
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
  }
}

TEST(GaussianReader, RowIndexMismatchPrintsTheDiagnosticAndLeavesTheStatus) {
  struct Case {
    const char* name;
    std::string from, to;  // the edit that breaks one row index
    std::string diagnostic;
  };
  const Case cases[] = {
      {"overlap row 7 of block 2", "\n      7  0.", "\n      8  0.", "Overlap     6:    7    8"},
      // Third row of the second MO block printed as 4: the block mark is the 5 MOs before it.
      {"MO row 3 of block 2", "", "", "MO     5:    3    4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string log = tiny_log(LogShape{});
    if (!c.from.empty()) {
      const std::size_t at = log.rfind(c.from, log.find("SCF Done"));
      log.replace(at, c.from.size(), c.to);
    } else {
      const std::size_t block2 = log.find("Eigenvalues", log.find("Eigenvalues") + 1);
      const std::size_t row3 = log.find("\n   3 ", block2);
      log.replace(row3 + 1, 4, "   4");
    }
    write_file("INPUT.qor", log);
    const std::string before = read_file("jobstat.txt");
    const std::string console = run_converter(18);
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 20), "   1   0   0  18   1");
    EXPECT_NE(console.find("\n" + c.diagnostic + "\n "), std::string::npos) << console;
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
  }
}

TEST(GaussianReader, TruncatedOrUnreadableSectionsStopWithTheFileAndLine) {
  struct Case {
    const char* name;
    bool truncate;
  };
  for (const Case c : {Case{"truncated inside the MO set", true}, Case{"letters in a coefficient", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string log = tiny_log(LogShape{});
    const std::size_t block2 = log.find("Eigenvalues", log.find("Eigenvalues") + 1);
    if (c.truncate) log.resize(log.find('\n', block2) + 1);
    else log.replace(log.find("\n   2 ", block2) + 25, 5, "x.y.z");
    write_file("INPUT.qor", log);
    const std::string console = run_converter(18);
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 20), "   1   0   0  18   1");
    EXPECT_NE(console.find("INPUT.qor"), std::string::npos) << console;
    EXPECT_NE(console.find(c.truncate ? "ends inside" : "Line "), std::string::npos) << console;
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
  }
}

TEST(GaussianReader, RepeatedPrintoutsConvertToTheLastOverlapAndMoSet) {
  // An optimisation prints the overlap and the MOs again at its end; only the last printout
  // describes the final geometry. Here the second MO heading stands right under the second
  // overlap table.
  TempDir dir;
  LogShape first{12};
  first.variant = 5;
  std::string log = tiny_log(first);
  const LogShape last{12};
  log.insert(log.find(" Test job not archived."), overlap_section(last) + mo_section(last));
  write_file("INPUT.qor", log);
  run_converter(18);
  ASSERT_EQ(read_file("jobstat.txt"), "   0   0   0  18   1\n") << read_file("console.txt");
  const int n = last.nbf;
  const auto o = read_lines("qorix.o");
  ASSERT_EQ(o.size(), static_cast<std::size_t>(n) * (n - 1) / 2);
  std::size_t record = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j, ++record)
      ASSERT_DOUBLE_EQ(value_of_line(o[record]), expected_overlap(i, j)) << "S(" << i << ", " << j << ")";
  const auto c = read_lines("qorix.c");
  ASSERT_EQ(c.size(), 7u + static_cast<std::size_t>(n) * n);
  for (int mo = 1; mo <= n; ++mo)
    for (int bf = 1; bf <= n; ++bf)
      ASSERT_DOUBLE_EQ(value_of_line(c[7 + (mo - 1) * n + (bf - 1)]), expected_coefficient(mo, bf))
          << "MO " << mo << " function " << bf;
}

TEST(GaussianReader, ZindoRunWithoutOverlapGivesAnOverlapOfZeros) {
  // A ZINDO run done with Gaussian (package code 1) prints its MOs under "Alpha MOs:", with the
  // row index in columns 6-10, and no overlap: the semi-empirical basis is orthogonal.
  const int n = 7;
  std::string log = " Gaussian 09:  EM64L-G09RevD.01 24-Apr-2013\n #p zindo pop=full\n -----\n";
  log += "     7 basis functions,     21 primitive gaussians\n     2 alpha electrons        2 beta electrons\n";
  log += "     Alpha MOs:\n";
  auto field = [](const char* format, auto value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf);
  };
  for (int k = 0; k < n; k += 5) {
    const int w = std::min(5, n - k);
    log += std::string(21, ' ');
    for (int j = 1; j <= w; ++j) log += field("%10d", k + j);
    log += "\n     Eigenvalues --  ";
    for (int j = 1; j <= w; ++j) log += field("%10.5f", -1.0 + 0.125 * (k + j));
    log += '\n';
    for (int bf = 1; bf <= n; ++bf) {
      log += field("     %5d", bf) + std::string(11, ' ');
      for (int j = 1; j <= w; ++j) log += field("%10.5f", expected_coefficient(k + j, bf));
      log += '\n';
    }
  }
  log += " Test job not archived.\n";
  TempDir dir;
  write_file("INPUT.qor", log);
  run_converter(1);
  ASSERT_EQ(read_file("jobstat.txt"), "   0   0   0   1   1\n") << read_file("console.txt");
  EXPECT_EQ(read_lines("qorix.o"), std::vector<std::string>(n * (n - 1) / 2, " 0.000000000"));
  const auto c = read_lines("qorix.c");
  ASSERT_EQ(c.size(), 7u + n * n);
  for (int mo = 1; mo <= n; ++mo)
    for (int bf = 1; bf <= n; ++bf)
      EXPECT_DOUBLE_EQ(value_of_line(c[7 + (mo - 1) * n + (bf - 1)]), expected_coefficient(mo, bf));
}

TEST(GaussianReader, AWriteThatFailsStopsTheConversionWithoutAFile) {
  // No room: the overlap file (21 records) fits under the limit, the coefficient file (49
  // records) does not. The conversion must stop through its error routine and name the file and
  // the reason, not report a truncated file as a success.
  TempDir dir;
  write_file("INPUT.qor", tiny_log(LogShape{}));
  std::string console;
  {
    const FileSizeLimit limit(600);
    console = run_converter(18);
  }
  EXPECT_EQ(read_file("jobstat.txt"), "   6   0   0  18   0\n");
  EXPECT_NE(console.find("The file qorix.c cannot be written (File too large)."), std::string::npos)
      << console;
  EXPECT_FALSE(std::filesystem::exists("qorix.c"));
  EXPECT_FALSE(std::filesystem::exists("qorix.o"));
  EXPECT_FALSE(std::filesystem::exists("qorix.c.new"));
}

// A fault put into a log: in the table under the `block`-th line holding `marker` (from 1), on
// row `row` of it (from 1).
struct Fault {
  std::string_view marker;
  int block, row;
  enum Kind { kLetters, kRowIndex, kTruncate } kind;
};
constexpr std::string_view kMoTable = "Eigenvalues";
constexpr std::string_view kOverlapTable = "      1             2";

// The log with the faults (given in file order) put in, and where the first one stands.
struct FaultyLog {
  std::string text;
  long first_line = 0;    // counted by hand from the line ends before it
  std::string first_row;  // the start of its row as changed
};
FaultyLog with_faults(std::string log, const std::vector<Fault>& faults) {
  FaultyLog out;
  // From the last fault back, so that earlier positions stay where they were.
  for (auto fault = faults.rbegin(); fault != faults.rend(); ++fault) {
    std::size_t at = 0;
    for (int found = 0; found < fault->block; ++found) at = log.find(fault->marker, found == 0 ? 0 : at + 1);
    for (int r = 0; r < fault->row; ++r) at = log.find('\n', at) + 1;
    const bool overlap = fault->marker == kOverlapTable;
    if (fault->kind == Fault::kTruncate) log.resize(at);
    else if (fault->kind == Fault::kLetters) log.replace(at + (overlap ? 10 : 23), 5, "x.y.z");
    else log.replace(at, overlap ? 7 : 4, overlap ? "    999" : " 999");
    out.first_line = static_cast<long>(std::count(log.begin(), log.begin() + static_cast<long>(at), '\n')) + 1;
    out.first_row = log.substr(at, 24);
  }
  out.text = std::move(log);
  return out;
}

TEST(GaussianReader, FaultsInTheStreamedPrintoutLeaveTheEarlierFilesAndNoScratchFile) {
  // The matrices go to their files while the log is read: a fault found on the way must leave
  // the files of an earlier conversion as they were, and nothing half written.
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"truncated in a late MO block", {kMoTable, 50, 120, Fault::kTruncate}},
      {"letters in a late MO block", {kMoTable, 50, 120, Fault::kLetters}},
      {"letters in a late overlap block", {kOverlapTable, 40, 30, Fault::kLetters}},
  };
  const std::string clean = tiny_log(LogShape{300});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("INPUT.qor", with_faults(clean, {c.fault}).text);
    write_file("qorix.c", "earlier coefficients\n");
    write_file("qorix.o", "earlier overlap\n");
    const std::string console = run_converter(18);
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 20), "   1   0   0  18   1");
    const bool truncated = c.fault.kind == Fault::kTruncate;
    EXPECT_NE(console.find(truncated ? "ends inside" : " cannot be read"), std::string::npos) << console;
    EXPECT_EQ(read_file("qorix.c"), "earlier coefficients\n");
    EXPECT_EQ(read_file("qorix.o"), "earlier overlap\n");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"INPUT.qor", "console.txt", "jobstat.txt", "qorix.c", "qorix.o"}));
  }
}

TEST(GaussianReader, RowsParsedOnAllCoresReportTheFirstFaultOfTheFile) {
  // 300 basis functions: the 60 MO blocks (18,000 rows) and the overlap are each split over
  // the cores, so faults far apart land in different ranges; the earlier one in the file must
  // be reported, with its line, however the work was split. 1000 basis functions: the MO
  // printout (14 MB) is more than the reader gathers at a time, and two parts are parsed while the
  // next is read, where the reader itself may meet a fault.
  struct Case {
    const char* name;
    std::vector<Fault> faults;  // in file order; the first is the one reported
    int nbf = 300;
  };
  const Case cases[] = {
      {"letters in the last MO block", {{kMoTable, 60, 290, Fault::kLetters}}},
      {"letters early, a wrong row index late",
       {{kMoTable, 3, 10, Fault::kLetters}, {kMoTable, 58, 200, Fault::kRowIndex}}},
      {"a wrong row index early, letters late",
       {{kMoTable, 2, 7, Fault::kRowIndex}, {kMoTable, 59, 100, Fault::kLetters}}},
      {"letters, then the log ends", {{kMoTable, 40, 5, Fault::kLetters}, {kMoTable, 52, 9, Fault::kTruncate}}},
      {"overlap: letters early, a wrong row index late",
       {{kOverlapTable, 2, 4, Fault::kLetters}, {kOverlapTable, 45, 100, Fault::kRowIndex}}},
      {"1000 functions: letters in an early part, the log ends in a late one",
       {{kMoTable, 20, 500, Fault::kLetters}, {kMoTable, 190, 700, Fault::kTruncate}},
       1000},
      {"1000 functions: letters in an early part and in a late one",
       {{kMoTable, 30, 999, Fault::kLetters}, {kMoTable, 185, 3, Fault::kLetters}},
       1000},
      {"1000 functions: letters in a late part only", {{kMoTable, 199, 1000, Fault::kLetters}}, 1000},
      {"1000 functions: letters in two middle parts parsed at the same time",
       {{kMoTable, 80, 400, Fault::kLetters}, {kMoTable, 130, 20, Fault::kLetters}},
       1000},
  };
  std::map<int, std::string> clean;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!clean.count(c.nbf)) clean[c.nbf] = tiny_log(LogShape{c.nbf});
    const FaultyLog log = with_faults(clean[c.nbf], c.faults);
    write_file("INPUT.qor", log.text);
    const std::string console = run_converter(18);
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 20), "   1   0   0  18   1");
    if (c.faults.front().kind == Fault::kLetters) {
      EXPECT_NE(console.find(" Line " + std::to_string(log.first_line) + " of INPUT.qor cannot be read: "),
                std::string::npos)
          << console;
    } else {
      // A wrong row index prints the indices compared and the row itself.
      EXPECT_NE(console.find(" 999\n " + log.first_row), std::string::npos) << console;
    }
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
    EXPECT_FALSE(std::filesystem::exists("qorix.o"));
  }
}

}  // namespace
}  // namespace qorix::testing
