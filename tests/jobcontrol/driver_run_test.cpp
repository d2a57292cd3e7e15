// The driver run as a user runs it: the real Qorix in a fresh working directory beside stand-in
// programs that record their start, with a scripted standard input or none.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "job_runner.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kGaussian = " Entering Gaussian System, Link 0=g09\n some output\n";
// A parameter file must open with this line to be kept; one with an older version is replaced by
// the defaults, and the keywords a case puts in it would be lost.
const std::string kParametersHeader = "# --- Qorix. Version 6.52\n";
// The job-end tool runs once before any conversion, when there is no status record yet. At the end
// of the chain it is started again and then sees 0 or an error code.
const std::string kFirstJobEnd = "Qorix-p9 status=none";

std::string conversion(int fo, int index, const std::string& name, int code = 18, int mode = 1,
                       const char* converter = "Qorix-p11") {
  return std::string(converter) + " 1 " + std::to_string(fo) + " " + std::to_string(index) + " " +
         std::to_string(code) + " " + std::to_string(mode) + " name=" + name;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::vector<std::pair<std::string, std::string>> files;  // created before the run
  std::vector<std::string> chain;                          // chain.log afterwards
  std::vector<std::string> console = {};                   // texts the console must hold
  std::vector<std::string> present = {};                   // files that must exist afterwards
  std::vector<std::string> absent = {};                    // files that must not
};

// The working directory of one run: the real driver and every other program as a stand-in, or
// the real job-end tool for runs that look at what it deletes.
ProgramRun run_driver(const Case& c, bool real_job_end = false,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  install_all_fakes();
  if (real_job_end)
    fs::copy_file(built_program("Qorix-p9"), "Qorix-p9", fs::copy_options::overwrite_existing);
  // copy_file without options fails when the target exists, so every call needs a fresh folder.
  fs::copy_file(built_program("Qorix"), "Qorix");
  // Written last so that a case can put a text file in the place of a program, as the cases with a
  // log saved under a program's name do.
  for (const auto& [name, text] : c.files) write_file(name, text);
  return run_program(fs::current_path() / "Qorix", c.args, c.input, limit);
}

// Uses EXPECT throughout, so one failing case still shows all its differences and the cases after
// it run.
void check(const Case& c, const ProgramRun& run) {
  EXPECT_TRUE(run.finished) << c.name << ": the driver did not end";
  // Without any start there is no chain.log; that counts as an empty chain and matches cases in
  // which nothing may run.
  const auto chain = fs::exists("chain.log") ? read_lines("chain.log") : std::vector<std::string>{};
  EXPECT_EQ(chain, c.chain) << c.name << "\n" << run.output;
  for (const auto& text : c.console)
    EXPECT_NE(run.output.find(text), std::string::npos) << c.name << ": missing \"" << text
                                                        << "\"\n" << run.output;
  for (const auto& file : c.present) EXPECT_TRUE(fs::exists(file)) << c.name << ": " << file;
  for (const auto& file : c.absent) EXPECT_FALSE(fs::exists(file)) << c.name << ": " << file;
}

// The folder is made inside the loop, because files or a chain.log from one case would falsify the
// next.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TempDir dir;
    check(c, run_driver(c));
  }
}

const std::vector<std::string> kOrdinaryChain = {kFirstJobEnd, conversion(0, 0, "mol.log"),
                                                 "Qorix-L map=none", "Qorix-S map=none",
                                                 "Qorix-p9 status=0"};
// In FO mode the single program Qorix-FO takes the place of Qorix-L and Qorix-S.
const std::vector<std::string> kFoChain = {kFirstJobEnd, conversion(1, 0, "mol.log"),
                                           "Qorix-FO map=none", "Qorix-p9 status=0"};
const std::string kFragmentList = "1\n0 1 5\nDonor\n";

// FO may come before or after the file name, or stand alone, in which case only fragment files are
// converted and no INPUT.c appears. The word counts in capitals only: "fo" is looked up as a file.
TEST(DriverPrompt, AnswersDecideTheMode) {
  // A wrong name brings the question back, and the next input line answers it. Where the input
  // ends instead, the chain must be empty: no program starts, not even the first job-end run.
  const std::vector<Case> cases = {
      {"file name and FO", {}, "mol.log FO\n", {{"mol.log", kGaussian}}, kFoChain,
       {" Enter the name of the output file", "  Processing mol.log FO",
        " Running the FRAGMENT MO (FO) calculation...",
        " Number of fragment output files processed is    0"}},
      {"FO first", {}, "FO mol.log\n", {{"mol.log", kGaussian}}, kFoChain, {}},
      {"FO alone", {}, "FO\n", {{"fragm1.log", kGaussian}},
       {kFirstJobEnd, conversion(1, 1, "fragm1.log"), "Qorix-FO map=none", "Qorix-p9 status=0"},
       {" ---- Fragment    1 ----", " Number of fragment output files processed is    1"},
       {"INPUT.c1"}, {"INPUT.c"}},
      {"user fragment file present", {}, "mol.log frags.txt\n",
       {{"mol.log", kGaussian}, {"frags.txt", kFragmentList}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-L map=0",
        "Qorix-S map=0", "Qorix-S map=none", "Qorix-p9 status=0"},
       {" Reading the fragment list from the file frags.txt"}, {"INPUT.s03"}, {"INPUT.ind"}},
      {"user fragment file missing", {}, "mol.log nothere.txt\n", {{"mol.log", kGaussian}},
       kOrdinaryChain,
       {"\n Fragment file nothere.txt\n is not present in the current directory! Make sure that\n"
        " you enter the correct name (case-sensitive).\n"}},
      {"missing output file, then an existing one", {}, "absent.log\nmol.log\n",
       {{"mol.log", kGaussian}}, kOrdinaryChain,
       {"\nabsent.log is not present in the current directory! Make sure that\n"
        " you enter the correct name (case-sensitive!).\n"}},
      {"lower-case fo is a file name", {}, "fo\n", {{"mol.log", kGaussian}}, {},
       {"\nfo is not present in the current directory!"}},
      {"a leading blank gives an empty name", {}, " mol.log\n", {{"mol.log", kGaussian}}, {},
       {"\n is not present in the current directory!"}},
      {"end of input at once", {}, "", {{"mol.log", kGaussian}}, {}, {}, {}, {"qorixpar.txt"}},
      {"missing file, then end of input", {}, "absent.log\n", {{"mol.log", kGaussian}}, {},
       {"absent.log is not present"}, {}, {"qorixpar.txt", "jobstat.txt"}},
  };
  run_cases(cases);
}

// A missing output file discards the whole command line: after "absent.log FO" the typed "mol.log"
// leads to the ordinary chain and not to the FO one. A missing fragment file only gives a message,
// and the run goes on without it.
TEST(DriverPrompt, CommandLine) {
  const std::vector<Case> cases = {
      {"file name and FO", {"mol.log", "FO"}, "", {{"mol.log", kGaussian}}, kFoChain,
       {"  Processing mol.log FO\n"}},
      {"missing file with a second argument asks again", {"absent.log", "FO"}, "mol.log\n",
       {{"mol.log", kGaussian}}, kOrdinaryChain,
       {"absent.log is not present", " Enter the name of the output file"}},
      {"missing fragment file goes on", {"mol.log", "nothere.txt"}, "", {{"mol.log", kGaussian}},
       kOrdinaryChain, {" Fragment file nothere.txt"}},
  };
  run_cases(cases);
  // A Case can name texts the console must hold but none it must not, so the absence of the
  // question is checked in a run of its own.
  TempDir dir;
  const Case plain{"no prompt", {"mol.log"}, "", {{"mol.log", kGaussian}}, kOrdinaryChain, {}};
  const ProgramRun run = run_driver(plain);
  check(plain, run);
  EXPECT_EQ(run.output.find("Enter the name"), std::string::npos);
}

// The first job-end run would already be too late for these names, so the chain must be empty and
// the user's file still there. That holds for intermediate files, the status file and reports,
// whether given as output file or as fragment file. A refusal at the prompt lets the user answer
// again.
TEST(DriverPrompt, RefusesTheSuitesOwnFileNamesBeforeDeletingAnything) {
  const std::vector<Case> cases = {
      {"output file INPUT.c", {}, "INPUT.c\n", {{"INPUT.c", kGaussian}}, {},
       {"INPUT.c cannot be used under this name"}, {"INPUT.c"}},
      {"output file jobstat.txt", {"jobstat.txt"}, "", {{"jobstat.txt", kGaussian}}, {},
       {"jobstat.txt cannot be used under this name"}, {"jobstat.txt"}},
      {"output file qorix.ao after FO", {}, "FO qorix.ao\n", {{"qorix.ao", kGaussian}}, {},
       {"qorix.ao cannot be used"}, {"qorix.ao"}},
      {"fragment file named like a report", {}, "mol.log Qorix-MPA-fr3.txt\n",
       {{"mol.log", kGaussian}, {"Qorix-MPA-fr3.txt", kFragmentList}}, {},
       {"Qorix-MPA-fr3.txt cannot be used"}, {"Qorix-MPA-fr3.txt", "mol.log"}},
      {"refused, then a good name", {}, "INPUT.s03\nmol.log\n",
       {{"mol.log", kGaussian}, {"INPUT.s03", kGaussian}}, kOrdinaryChain,
       {"INPUT.s03 cannot be used"}},
  };
  run_cases(cases);
}

// Fragment maps add pairs of Qorix-L and Qorix-S runs ahead of the closing Qorix-S without a map.
// With both kinds the converter's map 2 comes first and the user's map 0 second; with a user list
// alone, a Qorix-L run without a map comes before the pair.
TEST(DriverChain, ProgramOrder) {
  // The console text "Number of atoms:    2" in the second case shows how many atoms this list
  // selects in the driver's reading.
  const std::string atoms_list = "1\n1 2 -2\nFirst atoms\n";
  // Fragment files are taken up to the first gap: with 1, 2 and 4 present, 4 is left alone and the
  // count is 2. A list with errors falls back to the ordinary chain. Other packages and
  // unrecognised files go to Qorix-P8, with codes 6 and 0 in these cases.
  const std::vector<Case> cases = {
      {"converter's atom map", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 map\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=2", "Qorix-S map=2",
        "Qorix-S map=none", "Qorix-p9 status=0"},
       {},
       {"INPUT.ao", "INPUT.c", "INPUT.e", "INPUT.g", "INPUT.o", "INPUT.aa", "INPUT.ab"},
       {"qorix.c", "INPUT.ind"}},
      {"atom map and user fragments", {"mol.log", "frags.txt"}, "",
       {{"mol.log", kGaussian}, {"frags.txt", atoms_list}, {"fake-plan.txt", "Qorix-p11 map\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=2", "Qorix-S map=2",
        "Qorix-L map=0", "Qorix-S map=0", "Qorix-S map=none", "Qorix-p9 status=0"},
       {" Number of atoms:    2"}},
      {"user fragments with list errors", {"mol.log", "frags.txt"}, "",
       {{"mol.log", kGaussian}, {"frags.txt", "1\n1 99\nBad\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none",
        "Qorix-p9 status=0"},
       {"Error in the fragment list file."}},
      {"FO mode counts fragment files up to the first gap", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fragm1.log", kGaussian}, {"fragm2.log", "\n"},
        {"fragm4.log", kGaussian}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), conversion(1, 1, "fragm1.log"),
        conversion(1, 2, "fragm2.log"), "Qorix-FO map=none", "Qorix-p9 status=0"},
       {" ---- Fragment    1 ----", " ---- Fragment    2 ----",
        " Number of fragment output files processed is    2"},
       {"INPUT.c", "INPUT.c1", "INPUT.ab2", "INPUT.ao2"},
       {"INPUT.c3", "INPUT.c4", "qorix.c"}},
      {"new-guess mode", {"FO"}, "",
       {{"fragm1.log", kGaussian}, {"fragm2.log", kGaussian}},
       {kFirstJobEnd, conversion(1, 1, "fragm1.log"), conversion(1, 2, "fragm2.log"),
        "Qorix-FO map=none", "Qorix-p9 status=0"},
       {}, {"INPUT.c1", "INPUT.c2"}, {"INPUT.c"}},
      {"FO-ALWAYS leaves the fragment file unused", {"mol.log", "frags.txt"}, "",
       {{"mol.log", kGaussian}, {"frags.txt", kFragmentList},
        {"qorixpar.txt", kParametersHeader + "FO-ALWAYS\n"}},
       kFoChain, {}, {}, {"INPUT.s03"}},
      {"other packages go to the outside converter", {"mop.out"}, "",
       {{"mop.out", " ** MOPAC2016 **\n"}},
       {kFirstJobEnd, conversion(0, 0, "mop.out", 6, 0, "Qorix-P8"), "Qorix-L map=none",
        "Qorix-S map=none", "Qorix-p9 status=0"},
       {}},
      {"unrecognised file", {"notes.txt"}, "", {{"notes.txt", "hello\n"}},
       {kFirstJobEnd, conversion(0, 0, "notes.txt", 0, 1, "Qorix-P8"), "Qorix-L map=none",
        "Qorix-S map=none", "Qorix-p9 status=0"},
       {}},
  };
  run_cases(cases);
}

// A failed conversion ends the chain, and the final job-end run gets its code. A failed analysis
// does not: Qorix-S still runs after Qorix-L reports 8, and the 8 must survive its normal end.
TEST(DriverChain, FailuresStopTheChainAndReachTheJobEnd) {
  // A record left pending, removed or emptied by the converter counts as error 1. NOCLEANUP drops
  // the final job-end run except after a failed conversion, and ZQ-MASTER drops it even then. A
  // record that contains # is no keyword, so "NOCLEANUP # later" leaves the ordinary chain.
  const std::vector<Case> cases = {
      {"converter error", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 status 250\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-p9 status=250"}, {}, {}, {"INPUT.c"}},
      {"error on the second fragment file", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fragm1.log", kGaussian}, {"fragm2.log", kGaussian},
        {"fake-plan.txt", "Qorix-p11 status 201 at 2\n"}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), conversion(1, 1, "fragm1.log"),
        conversion(1, 2, "fragm2.log"), "Qorix-p9 status=201"}},
      {"converter that leaves the pending record", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 silent\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-p9 status=1"}},
      {"converter that removes the record", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 remove\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-p9 status=1"},
       {"left no status record"}},
      {"converter that leaves an empty record", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 empty\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-p9 status=1"},
       {"cannot be read"}},
      {"an analysis error survives later normal ends", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-L status 8\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none",
        "Qorix-p9 status=8"}},
      {"NOCLEANUP keeps the files of a good run", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "NOCLEANUP\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none"},
       {}, {"INPUT.c"}},
      {"NOCLEANUP gives way to a failed conversion", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "NOCLEANUP\n"},
        {"fake-plan.txt", "Qorix-p11 status 250\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-p9 status=250"}},
      {"NOCLEANUP after a comment sign is no keyword", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "NOCLEANUP # later\n"}},
       kOrdinaryChain},
      {"ZQ-MASTER: no final job-end run, even after an error", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "ZQ-MASTER\n"},
        {"fake-plan.txt", "Qorix-p11 status 250\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log")}},
  };
  run_cases(cases);
}

// All programs are looked for before the first one starts, so one missing near the end of the
// chain must leave no trace of the earlier ones.
TEST(DriverChain, StopsBeforeAnythingRunsWhenAProgramIsMissing) {
  TempDir dir;
  const Case c{"missing Qorix-S", {"mol.log"}, "", {{"mol.log", kGaussian}}, {},
               {"\nQorix-S.exe is missing in the current directory. The program cannot run "
                "without it.\n"}};
  install_all_fakes();
  // A program of the name in another letter case is not the suite's.
  fs::rename("Qorix-S", "qorix-s");
  fs::copy_file(built_program("Qorix"), "Qorix");
  write_file("mol.log", kGaussian);
  const ProgramRun run = run_program(fs::current_path() / "Qorix", c.args, c.input);
  check(c, run);
  EXPECT_NE(run.exit_status, 0);
}

// The suite's programs are started only from the driver's own folder: one missing there is not
// taken from the working directory (a user's script of its name never runs), and the check says
// where it looked.
TEST(DriverChain, ProgramsAreStartedOnlyFromTheDriversFolder) {
  TempDir dir;
  fs::create_directory("suite");
  // install_all_fakes works on the current folder, so the test steps into the suite's folder for
  // this part and back out before the run.
  fs::current_path("suite");
  install_all_fakes();
  fs::remove("Qorix-S");
  fs::copy_file(built_program("Qorix"), "Qorix");
  // Taken while inside the folder, which gives the absolute path that the driver is started by and
  // that its message must show.
  const fs::path suite = fs::current_path();
  fs::current_path("..");
  write_file("mol.log", kGaussian);
  // A decoy in the working directory: if the driver picked it up, ran.txt would appear.
  write_stand_in("Qorix-S", "echo ran > ran.txt");
  const ProgramRun run = run_program(suite / "Qorix", {"mol.log"});
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("\nQorix-S.exe is missing in the current directory. The program cannot "
                            "run without it.\n The suite's programs are started only from the "
                            "folder " + suite.string() + "/.\n"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists("ran.txt"));
  EXPECT_FALSE(fs::exists("chain.log"));
}

// The driver's note on its copy of the output file is for the suite's own converter, which reads
// and removes it: a job of the outside converter in master mode, which keeps the intermediate
// files, leaves none.
TEST(DriverChain, NoNoteIsLeftForTheOutsideConverter) {
  TempDir dir;
  // Master mode leaves out the final job-end run, so the chain ends with Qorix-S and everything
  // the job wrote can still be looked at. INPUT.origin is the note that must not be there, while
  // INPUT.qor and INPUT.c must be.
  const Case c{"outside converter in master mode", {"mol.log"}, "",
               {{"mol.log", "an output of another package\n"},
                {"qorixpar.txt", kParametersHeader + "ZQ-MASTER\n"}},
               {kFirstJobEnd, conversion(0, 0, "mol.log", 0, 1, "Qorix-P8"), "Qorix-L map=none",
                "Qorix-S map=none"},
               {}, {"INPUT.qor", "INPUT.c"}, {"INPUT.origin"}};
  check(c, run_driver(c));
}

TEST(DriverChain, AThousandFragmentFilesAreConverted) {
  TempDir dir;
  constexpr int kFragments = 1000;
  Case c{"1000 fragment files", {"mol.log", "FO"}, "", {{"mol.log", kGaussian}}, {}};
  // One newline is enough as content: fragment files are found by name and number, and the
  // conversions still carry the molecule's code 18.
  for (int n = 1; n <= kFragments; ++n) c.files.push_back({"fragm" + std::to_string(n) + ".log", "\n"});
  // The guard against a hang grows with the work: a second for each conversion, some ten times
  // what one takes in the instrumented build on a busy two-core machine.
  const ProgramRun run = run_driver(c, false, std::chrono::seconds(kFragments + 1));
  // The chain is indexed below, so an unfinished run has to stop the test here.
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.output.substr(run.output.size() - 2000);
  const auto chain = read_lines("chain.log");
  // One first job-end run, the molecule, 1000 fragments, Qorix-FO and the last job-end run: 1 + 1
  // + 1000 + 1 + 1 = 1004. Fragment n therefore stands at index n + 1, the last one at 1001.
  ASSERT_EQ(chain.size(), 1004u);
  // The converter read file index 1000 from the record where it touches the FO flag.
  EXPECT_EQ(chain[1001], conversion(1, 1000, "fragm1000.log"));
  EXPECT_EQ(chain[1002], "Qorix-FO map=none");
  EXPECT_EQ(chain[1003], "Qorix-p9 status=0");
  // The number is set in five columns: four blanks before a single digit in the smaller cases, one
  // blank before 1000.
  EXPECT_NE(run.output.find(" Number of fragment output files processed is 1000"),
            std::string::npos);
}

// A program that does not end by itself is a failed step: the driver names it, hands the job-end
// tool an error record (205, the program named in record 2) and exits non-zero; an analysis
// program's failure does not stop the chain, a converter's ends the conversions.
TEST(DriverChain, AProgramThatDoesNotEndByItselfFailsTheJob) {
  // The text is built from the constant, because signal numbers are not the same on every
  // platform.
  const std::string signal_text = "was ended by signal " + std::to_string(SIGXFSZ);
  const std::string log_text = " Entering Gaussian System\n";
  // Code 205 is used only where the program left no error of its own: exit status 1 together with
  // a record of 8 stays 8, while a pending record left by a converter that exits with 2 becomes
  // 205. When the job-end tool itself cannot start, the very first step fails, so the chain is
  // empty and INPUT.qor is never made.
  const std::vector<Case> cases = {
      {"Qorix-S ended by a signal", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-S fsize\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none",
        "Qorix-p9 status=205"},
       {"\n The program Qorix-S " + signal_text}},
      {"Qorix-L exits non-zero without an error record", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-L exit 3\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none",
        "Qorix-p9 status=205"},
       {" The program Qorix-L ended with exit status 3."}},
      {"Qorix-L exits non-zero after its own error record", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-L exit 1 status 8\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none",
        "Qorix-p9 status=8"}},
      {"converter ended by a signal", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 fsize\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-p9 status=205"},
       {" The program Qorix-p11 " + signal_text}},
      {"converter exits non-zero leaving the pending record", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 exit 2\n"}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), "Qorix-p9 status=205"},
       {" The program Qorix-p11 ended with exit status 2."}},
      {"a log saved as the converter", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"Qorix-p11", log_text}},
       {kFirstJobEnd, "Qorix-p9 status=205"},
       {" The program Qorix-p11 could not be started ("}},
      {"a log saved as Qorix-S", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"Qorix-S", log_text}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-p9 status=205"},
       {" The program Qorix-S could not be started"}},
      {"a log saved as the job-end tool", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"Qorix-p9", log_text}}, {},
       {" The program Qorix-p9 could not be started"}, {}, {"INPUT.qor"}},
      {"Qorix-FO ended by a signal", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fragm1.log", kGaussian}, {"fake-plan.txt", "Qorix-FO fsize\n"}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), conversion(1, 1, "fragm1.log"),
        "Qorix-FO map=none", "Qorix-p9 status=205"},
       {" The program Qorix-FO " + signal_text}},
      // NOCLEANUP keeps the files after an analysis program's failure; the record tells why.
      {"NOCLEANUP and Qorix-S ended by a signal", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "NOCLEANUP\n"},
        {"fake-plan.txt", "Qorix-S fsize\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none"},
       {" The program Qorix-S " + signal_text}, {"INPUT.c", "jobstat.txt"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ProgramRun run = run_driver(c);
    check(c, run);
    EXPECT_NE(run.exit_status, 0) << c.name;
    // Exit statuses run from 0 to 255, so -1 cannot be one. Ruling it out makes sure the driver
    // ended by its own exit and was not merely found to be non-zero.
    EXPECT_NE(run.exit_status, -1) << c.name;
  }
  // The record the job-end tool reads names the program in record 2 (120 columns).
  TempDir dir;
  // This relies on the NOCLEANUP case being last in the table. It has no final job-end run, so
  // jobstat.txt is still there to read; a case added behind it would be taken instead.
  const Case kept = cases.back();
  run_driver(kept);
  std::string name_record = "The program Qorix-S " + signal_text + " (File size limit exceeded).";
  // The record has a fixed width, so the expected text is padded with blanks before the
  // comparison.
  name_record.resize(120, ' ');
  EXPECT_EQ(read_lines("jobstat.txt"),
            (std::vector<std::string>{" 205   0   0  18   0", name_record}));
}

// NOCLEANUP holds after an analysis error (only a failed conversion forces the final job-end
// run), and a driver's own stop after conversion has begun removes the intermediate files.
TEST(DriverChain, CleanUpAfterAnalysisErrorsAndEarlyStops) {
  // In the early stop the chain shows no final job-end run and yet the intermediate files must be
  // gone, so the driver has to remove them itself. The user's mol.log and fragm1.log stay. Master
  // mode keeps the intermediate files even then.
  const std::vector<Case> cases = {
      {"NOCLEANUP and a Qorix-FO error", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fragm1.log", kGaussian},
        {"qorixpar.txt", kParametersHeader + "NOCLEANUP\n"}, {"fake-plan.txt", "Qorix-FO status 5\n"}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), conversion(1, 1, "fragm1.log"),
        "Qorix-FO map=none"},
       {}, {"INPUT.c", "INPUT.c1", "INPUT.qor", "jobstat.txt"}},
      {"NOCLEANUP and a Qorix-L error", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "NOCLEANUP\n"},
        {"fake-plan.txt", "Qorix-L status 8\n"}},
       {kFirstJobEnd, conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none"},
       {}, {"INPUT.c", "jobstat.txt"}},
      {"early stop: a fragment output file that is a folder", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fragm1.log", kGaussian}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), conversion(1, 1, "fragm1.log")},
       {"fragm2.log cannot be read"}, {"mol.log", "fragm1.log"},
       {"INPUT.c", "INPUT.e", "INPUT.ab", "INPUT.c1", "INPUT.ao1", "INPUT.qor", "jobstat.txt",
        "qorix.c"}},
      {"early stop in master mode keeps the files", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}, {"fragm1.log", kGaussian},
        {"qorixpar.txt", kParametersHeader + "ZQ-MASTER\n"}},
       {kFirstJobEnd, conversion(1, 0, "mol.log"), conversion(1, 1, "fragm1.log")},
       {"fragm2.log cannot be read"}, {"INPUT.c", "INPUT.c1", "jobstat.txt"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A Case can create ordinary files only, so the folder is made here. It is chosen by the start
    // of the case's name; a new case of this kind needs the same first words.
    if (c.name.starts_with("early stop")) fs::create_directory("fragm2.log");
    const ProgramRun run = run_driver(c);
    check(c, run);
    EXPECT_NE(run.exit_status, 0) << c.name;
    EXPECT_NE(run.exit_status, -1) << c.name;
  }
}

// NOCLEANUP keeps every file of the job, a failed one's too, and yet the console shows the
// failure as the job-end tool would: the box, the code and its explanation. Master mode shows
// nothing, and a good job no box. The job-end tool here is a stand-in: the driver reports.
TEST(DriverChain, NocleanupKeepsTheFilesOfAFailedJobAndReportsItsError) {
  // The exit status is kept beside the Case, because check does not look at it.
  struct KeptCase {
    Case c;
    bool normal_end;
  };
  const std::string nocleanup = kParametersHeader + "NOCLEANUP\n";
  // The chain ends without the job-end tool, so the box expected on the console can only come from
  // the driver.
  const std::vector<std::string> analyses = {kFirstJobEnd, conversion(0, 0, "mol.log"),
                                             "Qorix-L map=none", "Qorix-S map=none"};
  const std::string box = "  Error Termination  ";
  // The plan of the first case has two lines for one program: it writes a report and then fails
  // with 6, and the half-done report must be kept. The FO case fails with 204 although Qorix-FO
  // itself started, because no fragment output was processed.
  const std::vector<KeptCase> cases = {
      {{"Qorix-L stops with error 6 after it began its report", {"mol.log"}, "",
        {{"mol.log", kGaussian}, {"qorixpar.txt", nocleanup},
         {"fake-plan.txt", "Qorix-L write Qorix-atom.txt\nQorix-L status 6\n"}},
        analyses,
        {box, "\n Error Code:    6\n", "  Press ENTER to exit the program..."},
        {"mol.log", "INPUT.c", "INPUT.qor", "jobstat.txt", "Qorix-atom.txt"}},
       false},
      {{"Qorix-S ends with exit status 3", {"mol.log"}, "",
        {{"mol.log", kGaussian}, {"qorixpar.txt", nocleanup}, {"fake-plan.txt", "Qorix-S exit 3\n"}},
        analyses,
        {box, " Error Code:  205\n\n The program Qorix-S ended with exit status 3.\n"},
        {"INPUT.c", "jobstat.txt"}},
       false},
      {{"FO mode without fragment output files", {"mol.log", "FO"}, "",
        {{"mol.log", kGaussian}, {"qorixpar.txt", nocleanup}},
        {kFirstJobEnd, conversion(1, 0, "mol.log"), "Qorix-FO map=none"},
        {box, " Error Code:  204\n\n No fragment output files have been processed by Qorix.exe\n"},
        {"INPUT.c", "jobstat.txt"}},
       false},
      {{"master mode reports nothing", {"mol.log"}, "",
        {{"mol.log", kGaussian}, {"qorixpar.txt", nocleanup + "ZQ-MASTER\n"},
         {"fake-plan.txt", "Qorix-L status 6\n"}},
        analyses, {}, {"INPUT.c", "jobstat.txt"}},
       false},
      {{"a good job", {"mol.log"}, "", {{"mol.log", kGaussian}, {"qorixpar.txt", nocleanup}},
        analyses, {}, {"INPUT.c", "jobstat.txt"}},
       true},
  };
  for (const KeptCase& k : cases) {
    SCOPED_TRACE(k.c.name);
    TempDir dir;
    const ProgramRun run = run_driver(k.c);
    check(k.c, run);
    // Master mode hides the report but not the outcome: its case expects status 1 without a box.
    EXPECT_EQ(run.exit_status, k.normal_end ? 0 : 1) << run.output;
    // An empty console list stands here for a run that must stay silent about errors, so the box
    // is searched for only to be ruled out. A new case without console texts falls under this
    // check as well.
    if (k.c.console.empty()) EXPECT_EQ(run.output.find(box), std::string::npos) << run.output;
  }
}

// A script that runs one job per folder, the folders read from its own standard input: the
// closing report of a failed job must not take the next folder's name for the Enter it waits
// for, so that the next job runs.
TEST(DriverScript, AFailedJobLeavesTheScriptsInputToTheScript) {
  TempDir dir;
  for (const char* folder : {"bad", "good"}) {
    fs::create_directory(folder);
    fs::current_path(folder);
    install_all_fakes();
    fs::copy_file(built_program("Qorix-p9"), "Qorix-p9", fs::copy_options::overwrite_existing);
    fs::copy_file(built_program("Qorix"), "Qorix");
    write_file("mol.log", kGaussian);
    fs::current_path("..");
  }
  // Only the first folder gets a plan, so its job fails with 250 while the second runs through.
  write_file("bad/fake-plan.txt", "Qorix-p11 status 250\n");
  write_file("list.txt", "bad\ngood\n");
  // The subshell keeps cd from changing the loop's folder, and the driver inherits list.txt as its
  // standard input. If the failed job read a line, "good" would be gone, the loop would end and
  // good/chain.log would never be written.
  const ProgramRun run = run_program(
      "/bin/bash", {"-c", "while read d; do (cd \"$d\" && ./Qorix mol.log >con.txt); done < list.txt"});
  ASSERT_TRUE(run.finished);
  EXPECT_NE(read_file("bad/con.txt").find(" Error Code:  250\n"), std::string::npos);
  // The real job-end tool records no start.
  const std::vector<std::string> good_chain = {conversion(0, 0, "mol.log"), "Qorix-L map=none",
                                               "Qorix-S map=none"};
  EXPECT_EQ(read_lines("good/chain.log"), good_chain);
  EXPECT_NE(read_file("good/con.txt").find("Normal Termination"), std::string::npos);
}

// The status must follow the outcome of the job and not the final report: runs that leave out the
// last job-end run still give 0 after success and another value after an error. Input that ends at
// the prompt counts as a failure, since no job was done.
TEST(DriverExit, StatusZeroOnlyAfterANormalEnd) {
  struct ExitCase {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::pair<std::string, std::string>> files;
    bool normal_end;
  };
  const std::vector<ExitCase> cases = {
      {"ordinary run", {"mol.log"}, "", {{"mol.log", kGaussian}}, true},
      {"NOCLEANUP run without the final report", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "NOCLEANUP\n"}}, true},
      {"new-guess mode", {"FO"}, "", {{"fragm1.log", kGaussian}}, true},
      {"converter error", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-p11 status 250\n"}}, false},
      {"converter error without the final report", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"qorixpar.txt", kParametersHeader + "ZQ-MASTER\n"},
        {"fake-plan.txt", "Qorix-p11 status 250\n"}},
       false},
      {"error of the last analysis program", {"mol.log"}, "",
       {{"mol.log", kGaussian}, {"fake-plan.txt", "Qorix-S status 9\n"}}, false},
      {"FO mode without fragment output files (code 204)", {"mol.log", "FO"}, "",
       {{"mol.log", kGaussian}}, false},
      {"end of input at the prompt", {}, "", {{"mol.log", kGaussian}}, false},
  };
  for (const ExitCase& c : cases) {
    TempDir dir;
    // The chain is left empty only to fill the list; check is not called here, so it makes no
    // claim about what started.
    Case run_case{c.name, c.args, c.input, c.files, {}};
    const ProgramRun run = run_driver(run_case);
    EXPECT_TRUE(run.finished) << c.name;
    EXPECT_NE(run.exit_status, -1) << c.name;
    // Only zero or non-zero is compared, so the value a failure returns is left open by this test.
    EXPECT_EQ(run.exit_status == 0, c.normal_end) << c.name << ": status " << run.exit_status
                                                   << "\n" << run.output;
  }
}

TEST(DriverUserFiles, NamesInAnotherLetterCaseAreNeverDeletedReadOrStarted) {
  TempDir dir;
  // Files whose names differ from the suite's only in letter case, and a program of the user's
  // named like the job-end tool.
  const std::vector<std::string> user_files = {"input.c",   "input.o",       "Input.E",
                                               "input.asm", "INPUT.asm",     "QORIX.C",
                                               "Input.ind", "qorix-mpa.txt", "JOBSTAT.TXT"};
  // The expected chain begins with the conversion, because the real job-end tool leaves no line in
  // chain.log.
  Case c{"user files", {"mol.log"}, "", {{"mol.log", kGaussian}},
         {conversion(0, 0, "mol.log"), "Qorix-L map=none", "Qorix-S map=none"},
         {"Normal Termination"}, user_files, {"INPUT.c", "INPUT.qor", "qorix.c", "jobstat.txt"}};
  // Each file holds its own name, so a file that was overwritten or exchanged shows up just as a
  // deleted one does.
  for (const std::string& name : user_files) c.files.push_back({name, "user's " + name + "\n"});
  fs::copy_file(QORIX_FAKE_PROGRAM, "qorix-p9");
  // The real job-end tool is used because its deletions are what the user's files must survive.
  const ProgramRun run = run_driver(c, /*real_job_end=*/true);
  check(c, run);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  for (const std::string& name : user_files)
    EXPECT_EQ(read_file(name), "user's " + name + "\n") << name;
}

TEST(DriverUserFiles, LongNamesAreUsedWholeAndFoldersAreRefused) {
  // 150 letters and ".log" make 154 characters. The first 120 are all m and name a second file
  // that also exists, so a shortened name would not be reported as missing but would show in the
  // chain.
  const std::string long_name = std::string(150, 'm') + ".log";
  const std::string cut_name = long_name.substr(0, 120);  // what a cut would have selected
  const std::vector<std::string> long_chain = {kFirstJobEnd, conversion(0, 0, long_name),
                                               "Qorix-L map=none", "Qorix-S map=none",
                                               "Qorix-p9 status=0"};
  // A folder given as the output file brings the question back, whereas one given as the fragment
  // file stops the driver, with no second chance to answer.
  const std::vector<Case> cases = {
      {"long argument", {long_name}, "", {{long_name, kGaussian}, {cut_name, "notes\n"}},
       long_chain},
      {"long answer", {}, long_name + "\n", {{long_name, kGaussian}, {cut_name, "notes\n"}},
       long_chain},
      {"folder as the output file", {"dir.log"}, "", {{"mol.log", kGaussian}}, {},
       {"\ndir.log is a folder, not a file.\n", " Enter the name of the output file"}},
      {"folder, then a file", {}, "dir.log\nmol.log\n", {{"mol.log", kGaussian}},
       kOrdinaryChain, {"dir.log is a folder, not a file."}},
      // The fragments the user asked for cannot be known: nothing runs.
      {"folder as the fragment file", {"mol.log", "dir.log"}, "", {{"mol.log", kGaussian}}, {},
       {"\n Qorix stopped: The fragment file dir.log cannot be read.\n"}, {}, {"INPUT.s03", "INPUT.qor"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Made for every case, also for those that never name it, so that the table needs no extra
    // field.
    fs::create_directory("dir.log");
    const ProgramRun run = run_driver(c);
    check(c, run);
    // The expected chain doubles as the expected outcome: a case with an empty chain must end with
    // a non-zero status, any other with 0.
    EXPECT_EQ(run.exit_status == 0, !c.chain.empty()) << c.name;
  }
}

// A folder named like the parameter file holds no settings to run with: the driver stops before
// anything runs, as every analysis program does. So does a FIFO or a device there, never waited
// on or read without end, and any of them as the user's fragment file.
TEST(DriverUserFiles, AFolderInPlaceOfTheParameterFileStopsTheJob) {
  // The name is kept apart from the Case because the object under it is no ordinary file and
  // cannot be created through the list of files.
  struct Blocked {
    const char* name;
    Case c;
  };
  const Blocked blocked[] = {
      {"qorixpar.txt",
       {"as the parameter file", {"mol.log"}, "", {{"mol.log", kGaussian}}, {},
        {"\n Qorix stopped: The file qorixpar.txt cannot be read.\n"}, {}, {"INPUT.qor"}}},
      {"frag.txt",
       {"as the fragment file", {"mol.log", "frag.txt"}, "", {{"mol.log", kGaussian}}, {},
        {"\n Qorix stopped: The fragment file frag.txt cannot be read.\n"}, {}, {"INPUT.qor"}}},
  };
  // Every kind of object is tried in both places, each time in a folder of its own.
  for (const NotAFile& kind : kNotFiles) {
    for (const Blocked& b : blocked) {
      SCOPED_TRACE(std::string(kind.kind) + " " + b.c.name);
      TempDir dir;
      // Made before run_driver, which adds the programs and mol.log around it and does not touch
      // this name.
      kind.make(b.name);
      const ProgramRun run = run_driver(b.c);
      check(b.c, run);
      EXPECT_NE(run.exit_status, 0);
      EXPECT_NE(run.exit_status, -1);
      // Guards against a driver that prints the error and still closes with the message of a good
      // run.
      EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos);
    }
  }
}

// The file is judged by its version line. Had the old one been kept, ZQ-MASTER would have
// suppressed the final job-end run, so "Qorix-p9 status=0" at the end of the chain shows that the
// defaults were in force for this very run.
TEST(DriverChain, DefaultParameterFileIsCreated) {
  TempDir dir;
  const Case c{"default file", {"mol.log"}, "",
               {{"mol.log", kGaussian}, {"qorixpar.txt", "# old version 6.4\nZQ-MASTER\n"}},
               kOrdinaryChain,  // the outdated file is replaced, so ZQ-MASTER is gone
               {" The new QORIXPAR.TXT with default settings has been created."}};
  check(c, run_driver(c));
  // The new file opens with the same line as kParametersHeader, so the next run will accept it as
  // current.
  EXPECT_EQ(read_lines("qorixpar.txt").front(), "# --- Qorix. Version 6.52");
}

}  // namespace
}  // namespace qorix::testing
