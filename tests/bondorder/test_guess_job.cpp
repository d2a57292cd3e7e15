// The Gaussian guess job, record by record.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "bondorder/guess_job.hpp"
#include "bondorder/inputs.hpp"
#include "converted_fixture.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;
namespace fs = std::filesystem;

namespace {

// Puts the built geometry tool into the working directory, where the job starts it from.
bool provide_geometry_tool() {
  const fs::path tool = qt::bin_dir() / "Qorix-p1";
  if (!fs::exists(tool)) return false;
  fs::create_symlink(tool, "Qorix-p1");
  qt::use_working_folder_for_programs();
  return true;
}

std::string run_guess_job(const Header& header, const std::array<Matrix, 2>& coefficients) {
  {
    TextWriter console("console.txt");
    write_guess_job(header, coefficients, console);
  }
  return qt::read_file("console.txt");
}

}  // namespace

TEST(GuessJob, RecordsOfConvertedFixturesReadBackEqualToTheCoefficients) {
  struct Case {
    const char* fixture;
    const char* charge_and_multiplicity;
    int atoms;  // C10H10 in both
    int blocks;
  } cases[] = {{"gaussian/g09-dvb_sp.out", "   0   1", 20, 1},
               {"gaussian/g09-dvb_un_sp.log", "   1   2", 20, 2}};
  for (const Case& c : cases) {
    qt::TempDir dir;
    QORIX_CONVERT_FIXTURE(c.fixture, 18);
    if (!provide_geometry_tool()) GTEST_SKIP() << "Qorix-p1 is not built";
    const qt::Calculation calc = qt::read_calculation();
    const Header header = read_header();
    std::array<Matrix, 2> coefficients;
    READC(header, coefficients);
    run_guess_job(header, coefficients);
    EXPECT_FALSE(fs::exists(kGeometryFile));

    const auto job = qt::read_lines(kGuessJobFile);
    const std::vector<std::string> head = {
        std::string(fmt::trim_right(calc.head[0])), "%Mem=2000MB", "%NProc=4", "",
        std::string(fmt::trim_right(calc.head[2])), "GUESS=CARDS", "",
        std::string(fmt::trim_right(calc.head[1])) + ", reading the initial guess from the cards (Qorix).",
        "This Gaussian input file should be checked and edited to ensure that",
        "it contains all required molecular input data and appropriate", "Gaussian keywords.", "",
        c.charge_and_multiplicity};
    ASSERT_GT(job.size(), head.size());
    for (std::size_t r = 0; r < head.size(); ++r) EXPECT_EQ(job[r], head[r]) << "record " << r + 1;
    std::size_t r = head.size();
    for (int atom = 1; atom <= c.atoms; ++atom, ++r) {
      // One atom per record: its number and three coordinates, left-adjusted behind one blank.
      ASSERT_LT(r, job.size());
      EXPECT_EQ(job[r].substr(0, 1), " ");
      EXPECT_NE(job[r][1], ' ');
      EXPECT_EQ(qt::numbers_of(job[r]).size(), 4u) << job[r];
    }
    EXPECT_EQ(job.at(r++), "");
    EXPECT_EQ(job.at(r++), "(5E16.5)");
    const auto per_mo = static_cast<std::size_t>((calc.nbf + 4) / 5);
    for (int s = 0; s < c.blocks; ++s) {
      EXPECT_EQ(job.at(r++), "   -1");
      for (int mo = 1; mo <= calc.nmo; ++mo) {
        for (std::size_t k = 0; k < per_mo; ++k, ++r) {
          const std::string& record = job.at(r);
          const std::size_t first = k * 5 + 1;
          const std::size_t count = std::min<std::size_t>(5, static_cast<std::size_t>(calc.nbf) - k * 5);
          ASSERT_EQ(record.size(), 16 * count);
          for (std::size_t v = 0; v < count; ++v) {
            const double value = std::stod(record.substr(16 * v, 16));
            const double expected = calc.coefficients[s](first + v, static_cast<std::size_t>(mo));
            EXPECT_NEAR(value, expected, 5e-6 * std::fabs(expected)) << "MO " << mo;
          }
        }
      }
    }
    const std::vector<std::string> tail(job.begin() + static_cast<long>(r), job.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"    0", "", ""}));
  }
}

// A tool that ends normally without a geometry: no file (an output without an orientation
// table) or an empty one (a table without rows). The job is the same, the console says so and no
// geometry file stays; nor is one left by an earlier run taken for this run's. Without the
// output the tool is not started at all (it would ask on the console for another name).
TEST(GuessJob, WithoutGeometryTheJobHasNoAtomsAndTheConsoleSaysSo) {
  struct Case {
    const char* name;
    const char* tool;
    bool output = true;           // INPUT.qor present
    bool earlier_file = false;    // a Qorix-fragments.xyz of an earlier run
  } cases[] = {{"no file", "exit 0"},
               {"an empty file", ": > Qorix-fragments.xyz"},
               {"a file of an earlier run", "exit 0", true, true},
               {"no output", "exit 3", false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    qt::TempDir dir;
    qt::write_stand_in("Qorix-p1", k.tool);
    if (k.output) qt::write_file("INPUT.qor", " Entering Gaussian System\n");
    if (k.earlier_file) qt::write_file(kGeometryFile, "    6          0.000000    0.000000    0.000000\n");
    Header header;
    header.titles = {" %chk=x.chk  ", "Title", "#p rb3lyp", "x.log"};
    header.nbf = 12;
    header.nmo = 1;
    header.nel = {5, 4};  // a doublet in a restricted file: the one set written twice
    Matrix c(12, 1);
    for (std::size_t i = 1; i <= 12; ++i) c(i, 1) = static_cast<double>(i) * (i % 2 ? -0.125 : 1.5);
    const std::string console = run_guess_job(header, {c, Matrix()});
    EXPECT_NE(console.find("no Qorix-fragments.xyz"), std::string::npos) << console;
    const auto job = qt::read_lines(kGuessJobFile);
    const std::vector<std::string> block = {
        "   -1",
        "    -1.25000E-01     3.00000E+00    -3.75000E-01     6.00000E+00    -6.25000E-01",
        "     9.00000E+00    -8.75000E-01     1.20000E+01    -1.12500E+00     1.50000E+01",
        "    -1.37500E+00     1.80000E+01"};
    std::vector<std::string> expected = {
        " %chk=x.chk", "%Mem=2000MB", "%NProc=4", "", "#p rb3lyp", "GUESS=CARDS", "",
        "Title, reading the initial guess from the cards (Qorix).",
        "This Gaussian input file should be checked and edited to ensure that",
        "it contains all required molecular input data and appropriate", "Gaussian keywords.", "",
        "   0   2", "", "(5E16.5)"};
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), {"    0", "", ""});
    EXPECT_EQ(job, expected);
    EXPECT_FALSE(fs::exists(kGeometryFile));
  }
}

// A geometry tool that does not end normally stops the run with error 205 naming it and how it
// ended, before the job is created: neither a job file of an earlier run nor the geometry the
// tool left half-written stays behind.
TEST(GuessJob, AGeometryToolThatDoesNotEndNormallyStopsTheRun) {
  const auto signal_text = [](int number) {
    return "The program Qorix-p1 was ended by signal " + std::to_string(number) + " (" +
           strsignal(number) + ").";
  };
  const std::string partial = "echo ' 6   0.000000' > Qorix-fragments.xyz\n";
  struct Case {
    const char* name;
    std::string tool;  // body of the stand-in, or empty for no tool at all
    bool executable;
    std::string failure;
  } cases[] = {
      {"killed", partial + "kill -KILL $$", true, signal_text(SIGKILL)},
      {"segmentation fault", partial + "ulimit -c 0\nkill -SEGV $$", true, signal_text(SIGSEGV)},
      {"non-zero exit", partial + "exit 3", true, "The program Qorix-p1 ended with exit status 3."},
      {"not executable", "exit 0", false,
       std::string("The program Qorix-p1 could not be started (") + std::strerror(EACCES) + ")."},
      {"missing", "", true, "The program Qorix-p1 cannot be found."},
  };
  Header header;
  header.titles = {"%chk=x.chk", "Title", "#p rb3lyp", "x.log"};
  header.nbf = 1;
  header.nmo = 1;
  header.nel = {1, 1};
  Matrix c(1, 1);
  c(1, 1) = 1.0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    qt::TempDir dir;
    if (!k.tool.empty()) qt::write_stand_in("Qorix-p1", k.tool);
    if (!k.executable) fs::permissions("Qorix-p1", fs::perms::owner_read | fs::perms::owner_write);
    qt::write_file("INPUT.qor", " Entering Gaussian System\n");  // the output it is started on
    qt::write_file(kGuessJobFile, "a job of an earlier run\n");
    try {
      run_guess_job(header, {c, Matrix()});
      ADD_FAILURE() << "no error";
    } catch (const QorixError& error) {
      EXPECT_EQ(error.code(), 205);
      EXPECT_EQ(std::string(error.what()), "\n" + k.failure);
    }
    EXPECT_FALSE(fs::exists(kGuessJobFile));
    EXPECT_FALSE(fs::exists(kGeometryFile));
  }
}
