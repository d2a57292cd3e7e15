// The whole suite as a user runs it: the built driver in a fresh folder holding nothing but the
// package output files, every program started by the chain, no standard input. Each good job
// must end in "Normal Termination", leave its reports where the job-end tool can find them,
// remove every intermediate file and leave the user's files as they were; a failed one must say
// so and exit non-zero.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>

#include "common/fortran_format.hpp"
#include "common/parameter_file.hpp"
#include "common/text_reader.hpp"
#include "job_runner.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool wildcard(const std::string& name, const std::string& prefix, const std::string& suffix) {
  return name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Intermediate files of a job: the converter's and the driver's hand-over files, the status
// record and the analysis programs' scratch files.
bool intermediate(const std::string& name) {
  const std::string n = lower(name);
  static const char* const converter[] = {"qorix.ao", "qorix.ind", "qorix.c", "qorix.e", "qorix.g",
                                          "qorix.o",  "qorix.s",   "qorix.aa", "qorix.ab", "qorix.ac"};
  if (n.rfind("input.", 0) == 0) return true;
  if (std::find(std::begin(converter), std::end(converter), n) != std::end(converter)) return true;
  return n == "jobstat.txt" || n == "qorix-fragments.xyz" || n == "qorix-temp5.txt" ||
         n.rfind("qorix-cda-temp", 0) == 0 || n == "qorix-l.s" || n == "qorix-l.low";
}

// Result files the job-end tool knows: its fixed names and its two wildcard patterns, and the
// files it leaves on purpose (energy levels and HTML reports).
bool known_result(const std::string& name) {
  static const char* const fixed[] = {"Qorix.alpha", "Qorix.beta", "Qorix-guess-cards.gjf",
                                      "Qorix-fragment-wave.gjf", "Qorix-fragment-wave.dat",
                                      "Qorix-cube.bat", "Qorix-cube-win.bat"};
  if (std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed)) return true;
  return wildcard(name, "Qorix-", ".txt") || wildcard(name, "Qorix-MO-FO-", ".dat") ||
         wildcard(name, "Qorix-", ".html") || wildcard(name, "Qorix-FO-energies-", ".dat") ||
         wildcard(name, "Qorix-MO-energies-", ".dat");
}

struct Job {
  std::vector<std::string> inputs;  // fixture paths, copied under their own names (or as named)
  std::vector<std::string> copied_as;
  std::vector<std::string> args;
  std::vector<std::string> reports;  // result files the job must leave
};

void run_job(const Job& job) {
  TempDir dir;
  std::map<std::string, std::string> originals;
  for (std::size_t i = 0; i < job.inputs.size(); ++i) {
    const std::string name = job.copied_as[i];
    fs::copy_file(fixtures() / job.inputs[i], name);
    originals[name] = read_file(name);
  }
  const ProgramRun run = run_program(built_program("Qorix"), job.args);
  ASSERT_TRUE(run.finished);
  EXPECT_NE(run.output.find("Normal Termination"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  for (const auto& [name, text] : originals) EXPECT_EQ(read_file(name), text) << name << " changed";
  for (const std::string& report : job.reports) EXPECT_TRUE(fs::exists(report)) << report << " missing";
  for (const std::string& name : listing()) {
    if (originals.count(name) || name == "qorixpar.txt") continue;
    EXPECT_FALSE(intermediate(name)) << name << " left behind";
    EXPECT_TRUE(known_result(name)) << name << " is unknown to the job-end tool";
  }
}

TEST(SuiteEndToEnd, OrdinaryRunOfEveryGaussianAndGamessOutput) {
  const char* const files[] = {"gaussian/g09-dvb_sp.out",      "gaussian/g09-dvb_un_sp.log",
                               "gaussian/g09-Mo4OCl4-sp.log",  "gaussian/g09-C_bigbasis.out",
                               "gaussian/g03-BH3CO-sp.log",    "gamess/gamess2017-dvb_sp.out",
                               "gamess/gamess2017-dvb_un_sp.out", "gamess/gamess2017-MoOCl4-sp.out"};
  for (const char* file : files) {
    QORIX_REQUIRE_FIXTURE(file);
    SCOPED_TRACE(file);
    const std::string name = fs::path(file).filename().string();
    // Every run writes the composition by basis functions and by atoms.
    run_job({{file}, {name}, {name}, {"Qorix-MPA-orb.txt"}});
  }
}

TEST(SuiteEndToEnd, FragmentOrbitalAnalysisAndNewGuessOfBh3Co) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  const std::vector<std::string> all = {"fo-bh3co/complex.log", "fo-bh3co/fragm1.log",
                                        "fo-bh3co/fragm2.log"};
  const std::vector<std::string> names = {"complex.log", "fragm1.log", "fragm2.log"};
  {
    SCOPED_TRACE("FO mode");
    run_job({all, names, {"complex.log", "FO"},
             {"Qorix-FO.txt", "Qorix-MO-FO-alpha.txt", "Qorix-MO-FO-alpha.dat"}});
  }
  {
    SCOPED_TRACE("new-guess mode");
    run_job({{all[1], all[2]}, {names[1], names[2]}, {"FO"},
             {"Qorix-FO.txt", "Qorix-fragment-wave.gjf"}});
  }
}

// A user's own files named like the suite's reports stay through every job in the folder: two
// ordinary jobs (the second one's first job-end run clears the first one's reports) and an FO
// job that fails after its analyses began (the fragments do not add up to the molecule).
TEST(SuiteEndToEnd, UsersQorixTextFilesSurviveConsecutiveAndFailedJobs) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  TempDir dir;
  fs::copy_file(fixtures() / "gaussian/g09-dvb_sp.out", "dvb.log");
  fs::copy_file(fixtures() / "fo-bh3co/complex.log", "complex.log");
  fs::copy_file(fixtures() / "fo-bh3co/fragm1.log", "fragm1.log");
  const std::vector<std::string> mine = {"Qorix-notes.txt", "Qorix-mine.txt"};
  for (const std::string& name : mine) write_file(name, "my own " + name + "\n");
  struct Step {
    std::vector<std::string> args;
    bool normal_end;
  };
  for (const Step& step : {Step{{"dvb.log"}, true}, Step{{"dvb.log"}, true},
                           Step{{"complex.log", "FO"}, false}}) {
    SCOPED_TRACE(step.args.front());
    const ProgramRun run = run_program(built_program("Qorix"), step.args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status == 0, step.normal_end) << run.output;
    EXPECT_EQ(run.output.find("Normal Termination") != std::string::npos, step.normal_end);
    if (step.normal_end) {
      EXPECT_TRUE(fs::exists("Qorix-MPA-orb.txt"));
    } else {
      EXPECT_NE(run.output.find(" Error Code:    5"), std::string::npos) << run.output;
      EXPECT_FALSE(fs::exists("Qorix-FO.txt"));
      EXPECT_FALSE(fs::exists("Qorix-MPA-orb.txt"));
    }
    for (const std::string& name : mine) EXPECT_EQ(read_file(name), "my own " + name + "\n");
  }
}

// A file of the suite's own format cut inside its last coefficient (the overlap section first, so
// that every block head is there) is refused through the whole job, as the converter refuses it
// alone: the driver's copy keeps the cut line as it is.
TEST(SuiteEndToEnd, AnOwnFormatFileCutInsideItsLastNumberIsRefused) {
  const std::string text =
      read_file(fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "own" / "restricted.qor");
  const std::size_t mo = text.find("[MO]"), overlap = text.find("[overlap matrix]"), end = text.find("[end]");
  ASSERT_TRUE(mo < overlap && overlap < end);
  const std::string swapped = text.substr(0, mo) + text.substr(overlap, end - overlap) + text.substr(mo, overlap - mo);
  const std::string last = "1.01511969075069E+00";
  const std::size_t cut = swapped.rfind(last);
  ASSERT_NE(cut, std::string::npos);
  TempDir dir;
  write_file("cut.qor", swapped.substr(0, cut + 5));  // "1.015": more than five times too large
  const ProgramRun run = run_program(built_program("Qorix"), {"cut.qor"});
  ASSERT_TRUE(run.finished);
  EXPECT_NE(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("which has no line end"), std::string::npos) << run.output;
}

// The user's package output saved under the name of one of the suite's programs in the working
// directory: the driver starts its siblings from its own folder, so the job runs as usual.
TEST(SuiteEndToEnd, ALogNamedLikeAProgramIsNotStarted) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  TempDir dir;
  fs::copy_file(fixtures() / "gaussian/g09-dvb_sp.out", "Qorix-S");
  const std::string log = read_file("Qorix-S");
  const ProgramRun run = run_program(built_program("Qorix"), {"Qorix-S"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("Normal Termination"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists("Qorix-MPA-orb.txt"));
  EXPECT_EQ(read_file("Qorix-S"), log);
}

// What a neighbour on a shared machine leaves under the names a job writes: a link to a file of
// his beside the working folder, or a FIFO nobody reads. The job ends normally, within the time
// limit (a FIFO that held a program up fails the case), the linked file keeps what it held, and
// no link or FIFO is left under the name: a scratch or temporary name is cleared before the job,
// a report replaces what stood under its name.
TEST(SuiteEndToEnd, ALinkOrFifoUnderANameTheJobWritesIsReplacedNeverWrittenThrough) {
  QORIX_REQUIRE_FIXTURE("gaussian/g03-BH3CO-sp.log");
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  const std::vector<std::string> fo_inputs = {"fo-bh3co/complex.log", "fo-bh3co/fragm1.log",
                                              "fo-bh3co/fragm2.log"};
  const std::vector<std::string> fo_args = {"complex.log", "FO"};
  const std::vector<std::string> plain_inputs = {"gaussian/g03-BH3CO-sp.log"};
  const std::vector<std::string> plain_args = {"g03-BH3CO-sp.log"};
  struct Case {
    std::string name;
    bool fifo;  // else a link
    const std::vector<std::string>& inputs;
    const std::vector<std::string>& args;
  };
  const Case cases[] = {
      {"Qorix-CDA-temp1.txt", false, fo_inputs, fo_args},
      {"Qorix-CDA-temp2.txt", false, fo_inputs, fo_args},
      {"Qorix-CDA-temp3.txt", false, fo_inputs, fo_args},
      {"Qorix-temp5.txt", false, fo_inputs, fo_args},
      {"qorix.c.new", false, fo_inputs, fo_args},
      {"qorix.o.new", false, fo_inputs, fo_args},
      {"qorix.c.new", true, fo_inputs, fo_args},
      {"Qorix-MPA-fr2.txt", false, fo_inputs, fo_args},
      {"Qorix-atom-chimera.txt", true, plain_inputs, plain_args},
      {"Qorix-atom-chimera2.txt", false, plain_inputs, plain_args},
      {"Qorix-MPA-atom-DOS.txt", false, plain_inputs, plain_args},
  };
  const std::string outside_text = "a neighbour's file\n";
  for (const Case& c : cases) {
    SCOPED_TRACE((c.fifo ? "a FIFO named " : "a link named ") + c.name);
    TempDir dir;
    write_file("outside.txt", outside_text);
    fs::create_directory("work");
    fs::current_path("work");
    for (const std::string& input : c.inputs) fs::copy_file(fixtures() / input, fs::path(input).filename());
    if (c.fifo) {
      ASSERT_EQ(mkfifo(c.name.c_str(), 0666), 0);
    } else {
      fs::create_symlink("../outside.txt", c.name);
    }
    const ProgramRun run = run_program(built_program("Qorix"), c.args);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("Normal Termination"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir.path() / "outside.txt"), outside_text);
    const fs::file_type left = fs::symlink_status(c.name).type();
    EXPECT_TRUE(left == fs::file_type::regular || left == fs::file_type::not_found)
        << "left: " << static_cast<int>(left);
    fs::current_path(dir.path());
  }
}

// A limit on the file size, as `ulimit -f` or a batch system sets it, below what a step of the
// job writes: the program that meets it ignores the limit's signal, reports the file it cannot
// write through its error routine, and the job ends in an error with the intermediate files
// removed and a non-zero exit, never silently and never as a normal end. The signal keeps its
// default action here, as in a user's shell: the programs ignore it themselves.
TEST(SuiteEndToEnd, AFileSizeLimitFailsTheJobWithTheFileNamed) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  struct Case {
    const char* what;
    std::vector<std::string> inputs;  // fixtures, copied under their own names
    std::vector<std::string> args;
    bool wide_dos_window;             // Qorix-S writes its density-of-states curves over 900 eV
    rlim_t kilobytes;                 // as "ulimit -f" takes it
    std::string message;
  };
  const std::string fo = "fo-bh3co/";
  const Case cases[] = {
      // The driver's copy of the 380 kB log.
      {"the driver's copy of the log", {"gaussian/g09-dvb_sp.out"}, {"g09-dvb_sp.out"}, false, 50,
       " Qorix stopped: The file INPUT.qor cannot be written (File too large)."},
      // Qorix-S, started by Qorix-FO, with its curves over a wide window.
      {"Qorix-S under Qorix-FO", {fo + "complex.log", fo + "fragm1.log", fo + "fragm2.log"},
       {"complex.log", "FO"}, true, 2000, " The file Qorix-MPA-fr2-DOS.txt cannot be written (File too large)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& input : c.inputs) fs::copy_file(fixtures() / input, fs::path(input).filename());
    if (c.wide_dos_window) {
      std::string parameters;
      for (const std::string& line : default_parameter_lines())
        parameters += (line == "0 10.0 0.5 0.05 0.50" ? "0 900.0 0.5 0.02 0.50" : line) + "\n";
      write_file("qorixpar.txt", parameters);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = c.kilobytes * 1024;
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limited.rlim_cur)
      GTEST_SKIP() << "the file-size limit is already below " << c.kilobytes << " kB";
    // Only the programs started now inherit the limit and the signal's default action; the test
    // writes nothing meanwhile.
    const auto saved_action = std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ProgramRun run = run_program(built_program("Qorix"), c.args);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, saved_action);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    if (c.wide_dos_window) {
      EXPECT_NE(run.output.find(" Error Code:    6"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("ended by signal"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos);
    for (const std::string& name : listing()) EXPECT_FALSE(intermediate(name)) << name << " left behind";
  }
}

// The geometry tool that Qorix-L (GUESS=CARDS) and Qorix-FO (a Gaussian guess) start, replaced
// by one that does not end normally, or the suite's own that cannot create its output (a folder
// of that name): the job ends in "Error Termination" with error 205 naming the tool and how it
// ended, and the driver exits non-zero. A tool that ends normally without a geometry, no file or
// an empty one, keeps its old outcome: Qorix-L writes the job without geometry and says so,
// Qorix-FO stops with error 6; the empty file does not stay. The programs start their siblings
// from their own folder, so the suite is copied into the working directory beside the tool.
TEST(SuiteEndToEnd, AGeometryToolThatDoesNotEndNormallyFailsTheGuessJob) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  QORIX_REQUIRE_FIXTURE("fo-bh3co/fragm1.log");
  const auto signal_line = [](int number) {
    return " The program Qorix-p1 was ended by signal " + std::to_string(number) + " (" +
           strsignal(number) + ").";
  };
  // Writes a first geometry line, then fails as given on the file named (every file when empty).
  const auto tool = [](const std::string& file, const std::string& failure) {
    return "echo ' 6   0.000000   0.000000   0.000000' >> Qorix-fragments.xyz\n"
           "if [ -z '" + file + "' ] || [ \"$1\" = '" + file + "' ]; then\n" + failure + "\nfi";
  };
  const std::string kill_self = "kill -KILL $$";
  const std::string segfault = "ulimit -c 0\nkill -SEGV $$";
  enum class Kind { kBondOrder, kNewGuess };
  struct Case {
    const char* name;
    Kind kind;
    std::string tool;  // the body of a stand-in, or empty for the suite's own tool
    bool normal_end;
    std::vector<std::string> console;
    bool folder_in_the_way = false;  // a folder named Qorix-fragments.xyz
  };
  const std::string wrote_none =
      " The geometry tool wrote no Qorix-fragments.xyz: the guess job Qorix-guess-cards.gjf has "
      "no geometry records.";
  // The closing report names the tool as the analysis program did when it stopped.
  const std::string code_205 = " Error Code:  205\n\n";
  const std::string exit_3 = " The program Qorix-p1 ended with exit status 3.";
  const std::string exit_2 = " The program Qorix-p1 ended with exit status 2.";
  const std::string exit_1 = " The program Qorix-p1 ended with exit status 1.";
  const std::string not_created =
      " The file Qorix-fragments.xyz cannot be created (Is a directory).";
  const std::string empty_file = ": > Qorix-fragments.xyz";
  const std::vector<Case> cases = {
      {"Qorix-L: tool killed", Kind::kBondOrder, tool("", kill_self), false,
       {signal_line(SIGKILL) + "\n", code_205 + signal_line(SIGKILL)}},
      {"Qorix-L: tool ended by a segmentation fault", Kind::kBondOrder, tool("", segfault), false,
       {signal_line(SIGSEGV) + "\n", code_205 + signal_line(SIGSEGV)}},
      {"Qorix-L: tool exits non-zero", Kind::kBondOrder, tool("", "exit 3"), false,
       {exit_3 + "\n", code_205 + exit_3}},
      {"Qorix-L: tool ends normally without a geometry", Kind::kBondOrder, "exit 0", true,
       {wrote_none}},
      {"Qorix-L: tool ends normally with an empty geometry file", Kind::kBondOrder, empty_file,
       true, {wrote_none}},
      {"Qorix-L: the tool cannot create its output", Kind::kBondOrder, "", false,
       {not_created, exit_1 + "\n", code_205 + exit_1}, true},
      {"Qorix-FO: tool killed on the second fragment", Kind::kNewGuess,
       tool("fragm2.log", kill_self), false,
       {signal_line(SIGKILL) + "\n\n Error FO-205", code_205 + signal_line(SIGKILL)}},
      {"Qorix-FO: tool exits non-zero", Kind::kNewGuess, tool("", "exit 2"), false,
       {exit_2 + "\n\n Error FO-205", code_205 + exit_2}},
      {"Qorix-FO: tool ends normally without a geometry", Kind::kNewGuess, "exit 0", false,
       {" No geometry for the guess from fragm1.log: the geometry tool wrote no "
        "Qorix-fragments.xyz.",
        " Error Code:    6"}},
      {"Qorix-FO: tool ends normally with an empty geometry file", Kind::kNewGuess, empty_file,
       false,
       {" No geometry for the guess from fragm1.log: the geometry tool wrote no "
        "Qorix-fragments.xyz.",
        " Error Code:    6"}},
      {"Qorix-FO: the tool cannot create its output", Kind::kNewGuess, "", false,
       {not_created, exit_1 + "\n\n Error FO-205", code_205 + exit_1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* program :
         {"Qorix", "Qorix-p11", "Qorix-p9", "Qorix-P8", "Qorix-FO", "Qorix-L", "Qorix-S"})
      fs::copy_file(built_program(program), program);
    if (c.tool.empty()) fs::copy_file(built_program("Qorix-p1"), "Qorix-p1");
    else write_stand_in("Qorix-p1", c.tool);
    if (c.folder_in_the_way) fs::create_directory("Qorix-fragments.xyz");
    std::vector<std::string> args;
    if (c.kind == Kind::kBondOrder) {
      fs::copy_file(fixtures() / "gaussian/g09-dvb_sp.out", "dvb.log");
      std::string parameters;
      for (const std::string& line : default_parameter_lines())
        parameters += (line == "# GUESS=CARDS" ? "GUESS=CARDS" : line) + "\n";
      write_file("qorixpar.txt", parameters);
      args = {"dvb.log"};
    } else {
      for (const char* name : {"fragm1.log", "fragm2.log"})
        fs::copy_file(fixtures() / "fo-bh3co" / name, name);
      args = {"FO"};
    }
    const ProgramRun run = run_program(fs::current_path() / "Qorix", args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status == 0, c.normal_end) << run.output;
    EXPECT_EQ(run.output.find("Normal Termination") != std::string::npos, c.normal_end)
        << run.output;
    for (const std::string& text : c.console)
      EXPECT_NE(run.output.find(text + "\n"), std::string::npos) << text << "\n" << run.output;
    EXPECT_EQ(fs::exists("Qorix-guess-cards.gjf"), c.normal_end);
    EXPECT_FALSE(fs::exists("Qorix-fragment-wave.gjf"));
    // The user's folder stays.
    EXPECT_EQ(fs::exists("Qorix-fragments.xyz"), c.folder_in_the_way);
  }
}

// A folder named like an input file the analyses could do without (the converter's file cannot
// be moved onto it): the program that would read it stops with error 6 naming it, and the job
// ends in "Error Termination" with a non-zero exit.
TEST(SuiteEndToEnd, AFolderInPlaceOfAnOptionalInputFailsTheJob) {
  QORIX_REQUIRE_FIXTURE("gaussian/g03-BH3CO-sp.log");
  struct Case {
    const char* folder;
    const char* line;  // the reader's line naming it
  };
  const Case cases[] = {
      {"INPUT.aa", "\n The file INPUT.aa cannot be read.\n"},  // Qorix-S: the shell numbers
      {"INPUT.ao", "\n The file INPUT.ao cannot be read.\n"},  // Qorix-L: the AO labels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir dir;
    fs::copy_file(fixtures() / "gaussian/g03-BH3CO-sp.log", "mol.log");
    fs::create_directory(c.folder);
    const ProgramRun run = run_program(built_program("Qorix"), {"mol.log"});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" Error Code:    6"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(c.folder));
  }
}

// The texts of the files in the working directory by name, with the clock of the report headers
// masked: two runs a second apart write different times.
std::map<std::string, std::string> folder_texts() {
  static const std::regex clock(R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
  std::map<std::string, std::string> texts;
  for (const std::string& name : listing()) texts[name] = std::regex_replace(read_file(name), clock, "<clock>");
  return texts;
}

// The first line of `text` that differs from the same line of `expected`, for the message.
std::string first_differing_line(const std::string& text, const std::string& expected) {
  std::size_t at = 0;
  while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
  const std::size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t start = begin == std::string::npos || at == 0 ? 0 : begin + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Under cron or a daemon, or with `>&-`, a job may start with its standard streams closed: every
// program of the job must still write its reports as a plain run does, none of its console text
// among them, and the job ends normally.
TEST(SuiteEndToEnd, ClosedStandardStreamsLeaveTheReportsAsAPlainRunWritesThem) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  struct JobCase {
    const char* what;
    std::vector<std::string> inputs;  // in fo-bh3co
    std::vector<std::string> args;
  };
  const JobCase jobs[] = {
      {"ordinary run", {"complex.log"}, {"complex.log"}},
      {"FO run", {"complex.log", "fragm1.log", "fragm2.log"}, {"complex.log", "FO"}},
  };
  const char* const closings[] = {">&- 2>&-", "<&- >&- 2>&-"};
  for (const JobCase& job : jobs) {
    SCOPED_TRACE(job.what);
    std::map<std::string, std::string> plain;
    {
      TempDir dir;
      for (const std::string& name : job.inputs) fs::copy_file(fixtures() / "fo-bh3co" / name, name);
      const ProgramRun run = run_program(built_program("Qorix"), job.args);
      ASSERT_TRUE(run.finished);
      ASSERT_EQ(run.exit_status, 0) << run.output;
      plain = folder_texts();
    }
    for (const char* closing : closings) {
      SCOPED_TRACE(closing);
      TempDir dir;
      for (const std::string& name : job.inputs) fs::copy_file(fixtures() / "fo-bh3co" / name, name);
      std::vector<std::string> words = {"-c", std::string("exec \"$0\" \"$@\" ") + closing,
                                        built_program("Qorix").string()};
      words.insert(words.end(), job.args.begin(), job.args.end());
      const ProgramRun run = run_program("/bin/sh", words);
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exit_status, 0);
      const std::map<std::string, std::string> closed = folder_texts();
      for (const auto& [name, text] : plain) {
        const auto found = closed.find(name);
        if (found == closed.end()) {
          ADD_FAILURE() << name << " missing";
        } else {
          EXPECT_TRUE(found->second == text)
              << name << " differs at: " << first_differing_line(found->second, text);
        }
      }
      for (const auto& [name, text] : closed) EXPECT_TRUE(plain.count(name)) << name << " left";
    }
  }
}

// A FIFO of the given name whose writer hands it a text once a reader opens it, as a user's
// `mkfifo job.log; zcat job.log.gz > job.log &` does. A writer still waiting when the object goes
// (the job stopped before reading it) is let go: it then writes into a pipe nobody reads, and ends.
class FedFifo {
 public:
  FedFifo(const std::string& name, std::string text) : name_(name) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(name.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    writer_ = std::thread([this, text = std::move(text)] {
      const int fifo = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC);
      write_all(fifo, text);
      done_ = true;
    });
  }
  ~FedFifo() {
    while (!done_) {
      const int reader = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader >= 0) ::close(reader);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    writer_.join();
  }

  // Writes the text and closes the descriptor; stops where the reader went away.
  static void write_all(int descriptor, const std::string& text) {
    if (descriptor < 0) return;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    ::close(descriptor);
  }

 private:
  std::string name_;
  std::atomic<bool> done_{false};
  std::thread writer_;
};

// AddressSanitizer reserves its shadow memory beyond any address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kLimitOfTheSlot = 0;
#else
constexpr std::size_t kLimitOfTheSlot = std::size_t{600} << 20;
#endif

// The package output the driver copies once may be a pipe, named (a FIFO) or not (`Qorix
// <(zcat job.log.gz)` names /dev/fd/63): the job ends normally. A device under its name is
// refused with the file named; a file without line ends is read in bounded memory, under the
// address-space limit of a small batch slot, to its end and refused as no package's output.
TEST(SuiteEndToEnd, ALogThatIsNoRegularFile) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  enum class Log { kFifo, kUnnamedPipe, kDevice, kWithoutLineEnds };
  struct Case {
    const char* what;
    Log log;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // in the console; "Normal Termination" for a normal end
    std::size_t address_space;       // 0: no limit
  };
  const std::string fo = "fo-bh3co/";
  const Case cases[] = {
      {"a FIFO fed as the driver reads it", Log::kFifo, {"job.log"}, {"Normal Termination"}, 0},
      {"fragment outputs in FIFOs", Log::kFifo, {"complex.log", "FO"}, {"Normal Termination"}, 0},
      {"a pipe named by /dev/fd", Log::kUnnamedPipe, {}, {"Normal Termination"}, 0},
      {"a link to /dev/zero", Log::kDevice, {"job.log"},
       {"\n Qorix stopped: The file job.log cannot be read.\n"}, 0},
      {"1 GiB without line ends", Log::kWithoutLineEnds, {"job.log"},
       {" The package that wrote this output file was not recognised.", " Error Code:  201"},
       kLimitOfTheSlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::unique_ptr<FedFifo>> fifos;
    std::vector<std::string> args = c.args;
    int pipe_ends[2] = {-1, -1};
    std::thread pipe_writer;
    switch (c.log) {
      case Log::kFifo:
        if (args.back() == "FO") {
          fs::copy_file(fixtures() / (fo + "complex.log"), "complex.log");
          for (const char* name : {"fragm1.log", "fragm2.log"})
            fifos.push_back(std::make_unique<FedFifo>(name, read_file(fixtures() / (fo + name))));
        } else {
          fifos.push_back(std::make_unique<FedFifo>("job.log", read_file(fixtures() / "gaussian/g09-dvb_sp.out")));
        }
        break;
      case Log::kUnnamedPipe:
        // Only the end the driver reads is handed down to it.
        ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFD, 0), 0);
        args = {"/dev/fd/" + std::to_string(pipe_ends[0])};
        pipe_writer = std::thread(FedFifo::write_all, pipe_ends[1], read_file(fixtures() / "gaussian/g09-dvb_sp.out"));
        break;
      case Log::kDevice:
        fs::create_symlink("/dev/zero", "job.log");
        break;
      case Log::kWithoutLineEnds:
        write_file("job.log", "");
        fs::resize_file("job.log", std::uintmax_t{1} << 30);
        break;
    }
    const ProgramRun run =
        run_program(built_program("Qorix"), args, {}, std::chrono::seconds(120), c.address_space);
    if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
    if (pipe_writer.joinable()) pipe_writer.join();
    ASSERT_TRUE(run.finished) << run.output;
    const bool normal = c.lines.front() == "Normal Termination";
    EXPECT_EQ(run.exit_status == 0, normal) << run.output;
    for (const std::string& line : c.lines) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    if (!normal) {
      EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("allocate"), std::string::npos) << run.output;
    for (const std::string& name : listing()) EXPECT_FALSE(intermediate(name)) << name << " left behind";
  }
}

// Free-format numbers of a file from record `first` (1-based) on, one per record.
std::vector<double> values_from(const std::string& path, int first) {
  std::vector<double> values;
  TextReader in(path);
  std::string_view line;
  while (in.next(line))
    if (in.line_number() >= first) values.push_back(*parse_free_real(fmt::trim(line)));
  return values;
}

TEST(SuiteEndToEnd, NewGuessOrbitalsAreTheFragmentsOrbitalsOccupiedFirst) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/fragm1.log");
  TempDir dir;
  for (const char* name : {"fragm1.log", "fragm2.log"}) fs::copy_file(fixtures() / "fo-bh3co" / name, name);
  // NOCLEANUP keeps the fragments' intermediate files for the comparison.
  std::string parameters;
  for (const std::string& line : default_parameter_lines()) parameters += line + "\n";
  write_file("qorixpar.txt", parameters + "NOCLEANUP\n");
  const ProgramRun run = run_program(built_program("Qorix"), {"FO"});
  ASSERT_TRUE(run.finished);

  // BH3: 21 basis functions, 4 occupied; CO: 30, 7 occupied (both spin-restricted).
  struct Fragment {
    const char* file;
    int basis, occupied, offset;
  };
  const Fragment fragments[] = {{"INPUT.c1", 21, 4, 0}, {"INPUT.c2", 30, 7, 21}};
  constexpr int n = 51;
  std::vector<std::vector<double>> expected;  // guess orbitals in the order they must appear
  for (const bool occupied : {true, false}) {
    for (const Fragment& f : fragments) {
      const std::vector<double> c = values_from(f.file, 8);
      ASSERT_EQ(c.size(), static_cast<std::size_t>(f.basis * f.basis));
      for (int j = 1; j <= f.basis; ++j) {
        if ((j <= f.occupied) != occupied) continue;
        std::vector<double> orbital(n, 0.0);
        for (int mu = 1; mu <= f.basis; ++mu) orbital[f.offset + mu - 1] = c[(j - 1) * f.basis + mu - 1];
        expected.push_back(orbital);
      }
    }
  }

  const std::string gjf = read_file("Qorix-fragment-wave.gjf");
  const std::size_t block = gjf.find("\n (5E16.8)\n   -1\n");
  ASSERT_NE(block, std::string::npos);
  EXPECT_NE(gjf.find("\n   0   1\n"), std::string::npos);  // charge 0, singlet
  std::vector<double> written;
  std::size_t at = block + std::string("\n (5E16.8)\n   -1\n").size();
  for (std::size_t end; (end = gjf.find('\n', at)) != std::string::npos && gjf.compare(at, 5, "    0") != 0; at = end + 1) {
    const std::string record = gjf.substr(at, end - at);
    ASSERT_EQ(record.size() % 16, 0u) << record;
    for (std::size_t v = 0; v < record.size(); v += 16) written.push_back(std::stod(record.substr(v, 16)));
  }
  ASSERT_EQ(written.size(), static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int mu = 0; mu < n; ++mu)
      EXPECT_NEAR(written[i * n + mu], expected[i][mu], 1e-12 + 1e-8 * std::fabs(expected[i][mu]))
          << "guess orbital " << i + 1 << ", basis function " << mu + 1;
}

}  // namespace
}  // namespace qorix::testing
