// The job-end tool and the stand-in converter, run as the driver runs them: the working directory
// before and after, and the closing report.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "job_runner.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

// Besides the fixed names, what the programs write under "Qorix-*.txt" and "Qorix-MO-FO-*.dat":
// reports, density-of-states, attribute and pseudobond files, diagram data.
const std::vector<std::string> kResultFiles = {
    "Qorix-MO-FO-alpha.txt", "Qorix-MO-FO-beta.txt", "Qorix.alpha", "Qorix.beta",
    "Qorix-MO-FO-alpha.dat", "Qorix-MO-FO-beta.dat", "Qorix-MO-FO-alpha-A1.dat",
    "Qorix-MO-FO-beta-AX.dat", "Qorix-MO-FO-alpha-.dat", "Qorix-guess-cards.gjf",
    "Qorix-fragment-wave.gjf", "Qorix-fragment-wave.dat", "Qorix.txt", "Qorix-MPA-orb.html",
    "Qorix-MPA.txt", "Qorix-MPA-fr3.txt", "Qorix-MMPA-orb.txt", "Qorix-SCPA-atom-DOS.txt",
    "Qorix-MPA-fr12-OPDOS-line.txt", "Qorix-MMPA-DOS-line.txt", "Qorix-fr12.txt",
    "Qorix-fr12-chimera2.txt", "Qorix-atom-chimera.txt", "Qorix-FO.txt", "Qorix-prep.txt",
    "Qorix-cube.bat", "Qorix-cube-win.bat"};
// What a converter or analysis program stopped while it wrote leaves: its scratch and temporary
// files, removed by every run of the tool as the intermediate files are.
const std::vector<std::string> kTemporaryFiles = {
    "qorix.c.new", "qorix.o.new", "Qorix-CDA-temp1.txt", "Qorix-CDA-temp2.txt",
    "Qorix-CDA-temp3.txt", "Qorix-temp5.txt"};
const std::vector<std::string> kIntermediateFiles = {
    "qorix.ao", "INPUT.ao", "INPUT.ind", "INPUT.s03", "INPUT.qor", "INPUT.c", "INPUT.e",
    "INPUT.g", "INPUT.o", "INPUT.aa", "INPUT.ab", "INPUT.c1", "INPUT.e1", "INPUT.g1",
    "INPUT.o1", "INPUT.c3", "INPUT.o12", "INPUT.aa1", "INPUT.ab1", "INPUT.ao1"};
// Files no deletion reaches: energy levels, other HTML reports and the user's own, also those
// whose names differ from the suite's only in letter case or that only look like its reports.
const std::vector<std::string> kKeptFiles = {
    "Qorix-MO-energies-a.dat", "Qorix-FO-energies-b.dat", "Qorix-MMPA-orb.html", "mol.log",
    "notes.txt", "qorixpar.txt", "INPUT.c01", "input.c", "input.o", "Input.E", "input.asm",
    "INPUT.asm", "QORIX.AO", "qorix-mpa.txt", "JOBSTAT.TXT", "Qorix-notes.txt", "Qorix-mine.txt",
    "Qorix-MPA-fr03.txt", "Qorix-fr-chimera.txt", "Qorix-MPA-orb.txt.bak", "Qorix-MO-FO-mine.dat",
    "Qorix-MO-FO-alpha-toolong.dat", "Qorix-CDA-temp4.txt", "qorix.notes.new",
    "qorix.c.new.bak"};

std::set<std::string> names(std::initializer_list<std::vector<std::string>> groups) {
  std::set<std::string> all;
  for (const auto& group : groups) all.insert(group.begin(), group.end());
  return all;
}

ProgramRun run_job_end(const std::string* record) {
  touch(kResultFiles);
  touch(kIntermediateFiles);
  touch(kTemporaryFiles);
  touch(kKeptFiles);
  if (record) write_file("jobstat.txt", *record);
  return run_program(built_program("Qorix-p9"), {});
}

TEST(JobEnd, WorkingDirectoryBeforeAndAfter) {
  struct Case {
    const char* name;
    std::optional<std::string> record;
    bool results_kept;
    std::vector<std::string> console;  // texts the report must hold; empty: no report at all
    std::vector<std::string> not_in_console = {};
  };
  const std::vector<Case> cases = {
      {"no record", std::nullopt, false, {}},
      {"normal end", "   0   1   3  18   1\n", true,
       {"Normal Termination"}, {"Error"}},
      {"error 250", " 250   0   0  18   0\n", false,
       {"  Error Termination  ", "\n Error Code:  250\n\n\n",
        " Please refer to the Qorix manual for error code descriptions\n",
        " and inspect your output file carefully.\n\n  Press ENTER to exit the program...\n"},
       {"QM package", "fragm1.log", "Normal Termination"}},
      {"error 201", " 201   0   0   6   0\n", false,
       {" Error Code:  201\n\n This output file does not appear to be from the selected\n"
        " QM package. Please check the output file.\n\n"}},
      {"204: FO mode without a processed fragment file", "   0   1   0  18   1\n", false,
       {" Error Code:  204\n\n No fragment output files have been processed by Qorix.exe\n"
        " Make sure that your fragment output files are named as follows:\n"
        " fragm1.log, fragm2.log, fragm3.log, etc.\n"}},
      {"an error in FO mode keeps its own code", "   1   1   0  18   1\n", false,
       {" Error Code:    1\n"}, {"204"}},
      {"status -1 is no error", "  -1   0   0  18   1\n", true, {"Normal Termination"}},
      {"unreadable record", "garbage\n", false, {" Error Code:    1\n"}},
      {"a program that did not end by itself, named by the driver",
       " 205   0   0  18   0\nThe program Qorix-S was ended by signal 25 (File size limit "
       "exceeded).\n",
       false,
       {" Error Code:  205\n\n The program Qorix-S was ended by signal 25 (File size limit "
        "exceeded).\n\n"}},
      {"a program that did not end by itself, named on the console", " 205   1   1   0   0\n",
       false, {" Error Code:  205\n\n A program of the job did not end by itself.\n"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ProgramRun run = run_job_end(c.record ? &*c.record : nullptr);
    EXPECT_TRUE(run.finished) << c.name;
    const auto expected = c.results_kept ? names({kResultFiles, kKeptFiles}) : names({kKeptFiles});
    EXPECT_EQ(listing(), expected) << c.name;
    if (c.console.empty()) {
      EXPECT_EQ(run.output, "") << c.name;
    }
    for (const auto& text : c.console)
      EXPECT_NE(run.output.find(text), std::string::npos) << c.name << "\n" << run.output;
    for (const auto& text : c.not_in_console)
      EXPECT_EQ(run.output.find(text), std::string::npos) << c.name << "\n" << run.output;
  }
}

TEST(JobEnd, WildcardDeletionsNeedTheirTriggerFiles) {
  TempDir dir;
  // No INPUT.aa1: the numbered INPUT.aa2 stays; no trigger report: the MMPA report stays.
  touch({"INPUT.aa2", "INPUT.abc", "Qorix-MMPA.txt", "Qorix-MO-FO-beta.dat"});
  write_file("jobstat.txt", " 250   0   0  18   0\n");
  run_program(built_program("Qorix-p9"), {});
  EXPECT_EQ(listing(), names({{"INPUT.aa2", "INPUT.abc", "Qorix-MMPA.txt",
                               "Qorix-MO-FO-beta.dat"}}));

  // With INPUT.aa1 the shell, element and label files go, plain and numbered; files that only
  // look alike are the user's and stay.
  touch({"INPUT.aa1", "INPUT.ao3", "INPUT.ab", "Qorix-atom.txt", "Qorix-MO-FO-alpha.dat",
         "INPUT.asm", "input.aa2", "qorix-notes.txt", "Qorix-notes.txt"});
  run_program(built_program("Qorix-p9"), {});
  EXPECT_EQ(listing(), names({{"INPUT.abc", "INPUT.asm", "input.aa2", "qorix-notes.txt",
                               "Qorix-notes.txt"}}));
}

// Whatever the record says, and with no report that would call for the "Qorix-*.txt" clean-up,
// the temporary names go. One of them a link: the link goes, never what it leads to.
TEST(JobEnd, TemporaryNamesGoWithoutAnyReport) {
  struct Case {
    const char* what;
    std::optional<std::string> record;
  };
  const Case cases[] = {
      {"before a job", std::nullopt},
      {"after a normal end", "   0   0   0  18   1\n"},
      {"after a converter was killed", " 205   0   0  18   0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    touch(kTemporaryFiles);
    touch({"mol.log", "outside.txt"});
    fs::remove("Qorix-CDA-temp1.txt");
    fs::create_symlink("outside.txt", "Qorix-CDA-temp1.txt");
    if (c.record) write_file("jobstat.txt", *c.record);
    EXPECT_TRUE(run_program(built_program("Qorix-p9"), {}).finished);
    EXPECT_EQ(listing(), names({{"mol.log", "outside.txt"}}));
    EXPECT_EQ(read_file("outside.txt"), "outside.txt\n");
  }
}

TEST(JobEnd, BoxesOfTheReport) {
  TempDir dir;
  write_file("jobstat.txt", "   0   0   0  18   1\n");
  const ProgramRun run = run_program(built_program("Qorix-p9"), {});
  const std::string h22 = [] {
    std::string line;
    for (int i = 0; i < 22; ++i) line += "\u2500";
    return line;
  }();
  EXPECT_NE(run.output.find(std::string(19, ' ') + "\u2502  Normal Termination  \u2502\n" +
                            std::string(19, ' ') + "\u2514" + h22 + "\u2518\n"),
            std::string::npos)
      << run.output;
  // Every line of the disclaimer box reaches its right side: 59 columns from column 2.
  int box_lines = 0;
  for (std::size_t begin = 0; begin < run.output.size();) {
    const std::size_t end = run.output.find('\n', begin);
    const std::string line = run.output.substr(begin, end - begin);
    begin = end + 1;
    if (line.rfind(" \u250C", 0) != 0 && line.rfind(" \u2502", 0) != 0 &&
        line.rfind(" \u2514", 0) != 0)
      continue;
    ++box_lines;
    std::size_t characters = 0;
    for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 60u) << line;
    // A text that ran into the right side would have been cut there.
    if (line.rfind(" \u2502", 0) == 0) {
      EXPECT_EQ(line.substr(line.size() - 4), " \u2502") << line;
    }
  }
  EXPECT_EQ(box_lines, 9);
}

TEST(StandInConverter, EndsTheJobWithCode201) {
  TempDir dir;
  write_file("INPUT.qor", " ** MOPAC2016 **\n");
  write_file("jobstat.txt", "   1   0   0   6   0\n" + std::string("mop.out") +
                                std::string(113, ' ') + "\n");
  const ProgramRun run = run_program(built_program("Qorix-P8"), {});
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(read_file("jobstat.txt"), " 201   0   0   6   0\n");
  EXPECT_NE(run.output.find("MOPAC"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Gaussian, GAMESS(US), DFTB+"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists("qorix.c"));
}

// The real driver, job-end tool and stand-in converter together: what a user sees and keeps.
TEST(JobEnd, FailedJobsEndInAnErrorReportAndKeepTheUsersFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::pair<std::string, std::string> input;
    std::string plan;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"package without a converter", {"mop.out"}, {"mop.out", " ** MOPAC2016 **\n"}, "",
       " Error Code:  201\n\n This output file does not appear"},
      {"analysis error overwritten by a later normal end", {"mol.log"},
       {"mol.log", " Entering Gaussian System\n"}, "Qorix-L status 8\n", " Error Code:    8\n"},
      {"Qorix-S ended by a signal while writing its report", {"mol.log"},
       {"mol.log", " Entering Gaussian System\n"}, "Qorix-S fsize\n",
       " Error Code:  205\n\n The program Qorix-S was ended by signal " +
           std::to_string(SIGXFSZ) + " (File size limit exceeded).\n"},
      {"failed FO job", {"mol.log", "FO"}, {"mol.log", " Entering Gaussian System\n"},
       "Qorix-FO status 5\n", " Error Code:    5\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    install_fakes({"Qorix-p1", "Qorix-p11", "Qorix-FO", "Qorix-L", "Qorix-S"});
    for (const char* real : {"Qorix", "Qorix-p9", "Qorix-P8"}) fs::copy_file(built_program(real), real);
    write_file(c.input.first, c.input.second);
    for (const char* mine : {"notes.txt", "Qorix-notes.txt", "Qorix-mine.txt"})
      write_file(mine, "mine\n");
    if (!c.plan.empty()) write_file("fake-plan.txt", c.plan);
    const auto before = listing();
    const ProgramRun run = run_program(fs::current_path() / "Qorix", c.args);
    EXPECT_TRUE(run.finished) << c.name;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.name << "\n" << run.output;
    EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos) << c.name;
    auto after = listing();
    after.erase("chain.log");
    after.erase("qorixpar.txt");
    EXPECT_EQ(after, before) << c.name;
  }
}

}  // namespace
}  // namespace qorix::testing
