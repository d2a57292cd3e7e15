// Outputs that cannot be written, the way a user's folder or a busy cluster makes them: a folder
// named like a report, a disk that is full (a small tmpfs filled up), a limit on the file size.
// Each program, run in a temporary folder, must end through its error routine with the file's
// name and its error status, never as a normal end. And what must not stop a program nor be
// written through: a link or a FIFO under the name of a report or a scratch file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/parameter_file.hpp"
#include "test_support.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

struct Ended {
  std::string console;
  bool exited = false;  // by itself with status 0, not by a signal or the time limit
  int exit_status = -1;  // when it exited by itself
};

// Runs the program in the working directory with no input and, when file_size_limit is above 0,
// a limit on the size of every file it writes (the signal of the limit ignored, so that a write
// beyond it fails as it does under a batch system that sets the limit).
Ended run_limited(const std::string& program, const std::vector<std::string>& args,
                  long long file_size_limit = 0) {
  std::vector<std::string> words{(bin_dir() / program).string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    if (file_size_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  Ended ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  char buffer[4096];
  for (;;) {
    pollfd fd{out[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    ended.console.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  ended.exited = ended.exit_status == 0;
  return ended;
}

// The regular files of the working directory, by name.
using Files = std::map<std::string, std::string>;
Files files_here() {
  Files files;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

// Converts a Gaussian log with the built converter, as the driver does: INPUT.qor, the status
// record and the INPUT.* set with the converter's atom map. Empty when it failed.
Files converted(const std::string& fixture) {
  TempDir dir;
  fs::copy_file(fixtures() / fixture, "INPUT.qor");
  write_file("jobstat.txt", "   1   0   0  18   1\nmolecule.log\n");
  if (!run_limited("Qorix-p11", {}).exited) return {};
  for (const char* ext : {"ao", "c", "e", "g", "o", "aa", "ab"})
    if (fs::exists(std::string("qorix.") + ext))
      fs::rename(std::string("qorix.") + ext, std::string("INPUT.") + ext);
  if (!fs::exists("INPUT.c") || !fs::exists("INPUT.ind")) return {};
  return files_here();
}

// The fragment-orbital job of fo-bh3co converted by the driver, with the intermediate files kept.
Files converted_fo_job() {
  TempDir dir;
  for (const char* name : {"complex.log", "fragm1.log", "fragm2.log"})
    fs::copy_file(fixtures() / "fo-bh3co" / name, name);
  std::string settings;
  for (const std::string& line : default_parameter_lines()) settings += line + "\n";
  write_file("qorixpar.txt", settings + "NOCLEANUP\n");
  run_limited("Qorix", {"complex.log", "FO"});
  Files files;
  for (auto& [name, text] : files_here())
    if (name.rfind("INPUT.", 0) == 0 || name.find(".log") != std::string::npos || name == "qorixpar.txt")
      files[name] = text;
  if (!files.count("INPUT.c") || !files.count("INPUT.c2")) return {};
  return files;
}

// A small tmpfs mounted on a folder of the working directory for the lifetime of the object.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : path_(fs::absolute(folder)) {
    fs::create_directory(path_);
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=8m") != 0) reason_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (reason_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::string reason_;
};

// Takes every free byte of the file system of the working directory.
void fill_disk() {
  const std::string block(1 << 16, 'f');
  const int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  while (write(fd, block.data(), block.size()) > 0) {
  }
  for (int k = 0; k < 64 && write(fd, block.data(), 1) > 0; ++k) {
  }
  close(fd);
}

// How a case makes the write fail.
enum class Block { kFolder, kFileSizeLimit, kFullTmpfs };

struct Case {
  const char* what;
  Block block;
  std::string name;     // the file put in the way, or the one expected in the message
  std::string message;  // a part of the console text
};

// A program and what it must leave after a failed write.
struct Family {
  std::string program;
  std::vector<std::string> args;
  std::string error_status;  // the status record written by its error routine
  std::string normal_end;    // console text of a normal end, which must not appear
};

void run_family(const Family& family, const Files& inputs, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(family.program + ": " + c.what);
    TempDir dir;
    std::unique_ptr<SmallDisk> disk;
    if (c.block == Block::kFullTmpfs) {
      disk = std::make_unique<SmallDisk>("disk");
      if (!disk->mounted()) {
        std::cout << "[  SKIPPED ] " << c.what << ": a tmpfs cannot be mounted here (" << disk->reason() << ")\n";
        continue;
      }
      fs::current_path(disk->path());
    }
    for (const auto& [name, text] : inputs) write_file(name, text);
    // The status record is there before the run, as the driver leaves it: on a full disk its
    // rewrite takes the room the old one gave back.
    write_file("jobstat.txt", "   1   0   0  18   1\nmolecule.log\n");
    long long limit = 0;
    switch (c.block) {
      case Block::kFolder: fs::create_directory(c.name); break;
      case Block::kFileSizeLimit: limit = 4000; break;
      case Block::kFullTmpfs: fill_disk(); break;
    }
    const Ended ended = run_limited(family.program, family.args, limit);
    EXPECT_TRUE(ended.exited) << ended.console;
    EXPECT_NE(ended.console.find(c.message), std::string::npos) << ended.console;
    if (!family.normal_end.empty()) {
      EXPECT_EQ(ended.console.find(family.normal_end), std::string::npos) << ended.console;
    }
    const std::string status = read_file("jobstat.txt");
    EXPECT_EQ(status.substr(0, 20), family.error_status) << ended.console;
    if (c.block == Block::kFolder) {
      EXPECT_TRUE(fs::is_directory(c.name));
    }
    if (disk) fs::current_path(dir.path());
  }
}

// The cases every analysis program meets, around the names of its own outputs.
std::vector<Case> analysis_cases(const std::string& report, const std::string& other) {
  return {
      {"a folder in place of the report", Block::kFolder, report,
       "The file " + report + " cannot be created (Is a directory)."},
      {"a folder in place of another result file", Block::kFolder, other,
       "The file " + other + " cannot be created (Is a directory)."},
      {"a limit on the file size", Block::kFileSizeLimit, "", "cannot be written (File too large)."},
      {"a small tmpfs filled up", Block::kFullTmpfs, "", "cannot be written (No space left on device)."},
  };
}

constexpr const char* kSmallLog = "gaussian/g03-BH3CO-sp.log";

bool built(std::initializer_list<const char*> programs) {
  for (const char* program : programs)
    if (!fs::exists(bin_dir() / program)) return false;
  return true;
}

TEST(WriteFailures, ConverterEndsThroughItsErrorRoutine) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p11"})) GTEST_SKIP() << "Qorix-p11 is not built";
  const Files inputs{{"INPUT.qor", read_file(fixtures() / kSmallLog)}};
  const std::vector<Case> cases = {
      {"a folder in place of qorix.c", Block::kFolder, "qorix.c", "The file qorix.c cannot be written (Is a directory)."},
      {"a folder in place of the scratch name of qorix.c", Block::kFolder, "qorix.c.new",
       "The file qorix.c.new cannot be created (Is a directory)."},
      {"a folder in place of qorix.e", Block::kFolder, "qorix.e", "The file qorix.e cannot be created (Is a directory)."},
      {"a folder in place of the atom map", Block::kFolder, "INPUT.ind",
       "The file INPUT.ind cannot be created (Is a directory)."},
      // The overlap comes first in a Gaussian log, and its file with it.
      {"a limit on the file size", Block::kFileSizeLimit, "", "The file qorix.o cannot be written (File too large)."},
      {"a small tmpfs filled up", Block::kFullTmpfs, "", "cannot be written (No space left on device)."},
  };
  run_family({"Qorix-p11", {}, "   6   0   0  18   0", ""}, inputs, cases);
}

TEST(WriteFailures, CompositionProgramEndsThroughItsErrorRoutine) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p11", "Qorix-S"})) GTEST_SKIP() << "Qorix-p11 or Qorix-S is not built";
  Files inputs = converted(kSmallLog);
  ASSERT_FALSE(inputs.empty());
  const Family family{"Qorix-S", {}, "   6   0   0   0   0", "The results are recorded to the following files:"};
  run_family(family, inputs, analysis_cases("Qorix-MPA-atom.txt", "Qorix-MPA-atom-DOS-line.txt"));
  // Without the atom map every basis function is a fragment and the HTML report is written too.
  inputs.erase("INPUT.ind");
  run_family(family, inputs,
             {{"a folder in place of the HTML report", Block::kFolder, "Qorix-MPA-orb.html",
               "The file Qorix-MPA-orb.html cannot be created (Is a directory)."}});
}

TEST(WriteFailures, BondOrderProgramEndsThroughItsErrorRoutine) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p11", "Qorix-L"})) GTEST_SKIP() << "Qorix-p11 or Qorix-L is not built";
  const Files inputs = converted(kSmallLog);
  ASSERT_FALSE(inputs.empty());
  run_family({"Qorix-L", {}, "   6   0   0   0   0", "Results are recorded to the following files:"}, inputs,
             analysis_cases("Qorix-atom.txt", "Qorix.alpha"));
}

TEST(WriteFailures, FragmentOrbitalProgramEndsThroughItsErrorRoutine) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  if (!built({"Qorix", "Qorix-p11", "Qorix-p9", "Qorix-FO", "Qorix-S", "Qorix-L", "Qorix-p1", "Qorix-P8"}))
    GTEST_SKIP() << "the programs of the suite are not all built";
  const Files inputs = converted_fo_job();
  ASSERT_FALSE(inputs.empty());
  run_family({"Qorix-FO", {}, "   6   1   1   0   0", "The Qorix-FO results are written to the following files:"}, inputs,
             analysis_cases("Qorix-FO.txt", "Qorix-MO-FO-alpha.txt"));
}

// The geometry tool keeps no status record: its console names the file it could not write, and
// its exit status tells the program that started it that no geometry was written, in every mode.
TEST(WriteFailures, GeometryToolNamesTheFileAndExitsNonZero) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p1"})) GTEST_SKIP() << "Qorix-p1 is not built";
  const struct {
    Block block;
    std::string input;  // the name the tool is given
    std::string output;
    std::string message;
  } cases[] = {
      {Block::kFolder, "INPUT.qor", "Qorix-fragments.xyz",
       "The file Qorix-fragments.xyz cannot be created (Is a directory)."},
      {Block::kFileSizeLimit, "INPUT.qor", "Qorix-fragments.xyz",
       "The file Qorix-fragments.xyz cannot be written (File too large)."},
      {Block::kFolder, "fragm1.log", "Qorix-fragments.xyz",
       "The file Qorix-fragments.xyz cannot be created (Is a directory)."},
      {Block::kFileSizeLimit, "fragm1.log", "Qorix-fragments.xyz",
       "The file Qorix-fragments.xyz cannot be written (File too large)."},
      {Block::kFolder, "water.log", "water.log.xyz",
       "The file water.log.xyz cannot be created (Is a directory)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + ": " + c.message);
    TempDir dir;
    fs::copy_file(fixtures() / kSmallLog, c.input);
    long long limit = 0;
    switch (c.block) {
      case Block::kFolder: fs::create_directory(c.output); break;
      // Smaller than one orientation table of the molecule.
      case Block::kFileSizeLimit: limit = 64; break;
      case Block::kFullTmpfs: break;
    }
    const Ended ended = run_limited("Qorix-p1", {c.input}, limit);
    EXPECT_EQ(ended.exit_status, 1) << ended.console;
    EXPECT_NE(ended.console.find(c.message), std::string::npos) << ended.console;
    EXPECT_EQ(ended.console.find("number of atoms"), std::string::npos) << ended.console;
  }
}

// What stands under the name of an output when the program starts.
enum class InTheWay {
  kLink,  // a link to a file outside the working folder, which must keep what it holds
  kFifo,  // a FIFO nobody reads, which must not hold the program up
};

struct NameCase {
  std::string name;
  InTheWay way;
  // The program extends the file rather than replace it: what stands there is left as it was.
  bool extended = false;
};

// Runs the program once per case in the folder "work" of a fresh temporary folder, beside the
// file the links lead to. The program must end as it ends without the link or the FIFO (within
// run_limited's time limit, so a FIFO that holds it up fails the case instead of hanging the
// test), leave the outside file as it was and leave neither under a name it writes.
void run_with_names_in_the_way(const Family& family, const Files& inputs, const std::vector<NameCase>& cases) {
  constexpr const char* kOutsideText = "someone else's file\n";
  for (const NameCase& c : cases) {
    SCOPED_TRACE(family.program + ": " + (c.way == InTheWay::kLink ? "a link" : "a FIFO") + " named " + c.name);
    TempDir dir;
    write_file("outside.txt", kOutsideText);
    fs::create_directory("work");
    fs::current_path("work");
    for (const auto& [name, text] : inputs) write_file(name, text);
    write_file("jobstat.txt", "   1   0   0  18   1\nmolecule.log\n");
    if (c.way == InTheWay::kLink) {
      fs::create_symlink("../outside.txt", c.name);
    } else {
      ASSERT_EQ(mkfifo(c.name.c_str(), 0666), 0);
    }
    const Ended ended = run_limited(family.program, family.args);
    EXPECT_TRUE(ended.exited) << ended.console;
    const std::string status = read_file("jobstat.txt");
    EXPECT_NE(status.substr(0, 20), family.error_status) << ended.console;
    // A program without a closing text on the console tells its normal end by the record.
    if (family.normal_end.empty()) {
      EXPECT_EQ(status.substr(0, 4), "   0") << ended.console;
    } else {
      EXPECT_NE(ended.console.find(family.normal_end), std::string::npos) << ended.console;
    }
    EXPECT_EQ(read_file(dir.path() / "outside.txt"), kOutsideText);
    const fs::file_type left = fs::symlink_status(c.name).type();
    if (c.extended) {
      EXPECT_EQ(left, c.way == InTheWay::kLink ? fs::file_type::symlink : fs::file_type::fifo);
      EXPECT_NE(ended.console.find("The file " + c.name + " could not be extended; it is left as it was."),
                std::string::npos)
          << ended.console;
    } else {
      EXPECT_TRUE(left == fs::file_type::regular || left == fs::file_type::not_found)
          << "left: " << static_cast<int>(left);
    }
    fs::current_path(dir.path());
  }
}

TEST(NamesInTheWay, ConverterReplacesThemAndWritesNothingThroughALink) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p11"})) GTEST_SKIP() << "Qorix-p11 is not built";
  const Files inputs{{"INPUT.qor", read_file(fixtures() / kSmallLog)}};
  run_with_names_in_the_way({"Qorix-p11", {}, "   6   0   0  18   0", ""}, inputs,
                            {{"qorix.c.new", InTheWay::kLink},
                             {"qorix.o.new", InTheWay::kLink},
                             {"qorix.c.new", InTheWay::kFifo},
                             {"qorix.c", InTheWay::kLink},
                             {"qorix.ao", InTheWay::kLink},
                             {"qorix.e", InTheWay::kFifo},
                             {"INPUT.ind", InTheWay::kLink}});
}

TEST(NamesInTheWay, CompositionProgramReplacesThemAndWritesNothingThroughALink) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p11", "Qorix-S"})) GTEST_SKIP() << "Qorix-p11 or Qorix-S is not built";
  const Files inputs = converted(kSmallLog);
  ASSERT_FALSE(inputs.empty());
  run_with_names_in_the_way({"Qorix-S", {}, "   6   0   0   0   0", "The results are recorded to the following files:"}, inputs,
                            {{"Qorix-temp5.txt", InTheWay::kLink},
                             {"Qorix-temp5.txt", InTheWay::kFifo},
                             {"Qorix-MPA-atom.txt", InTheWay::kLink},
                             {"Qorix-MPA-atom-DOS-line.txt", InTheWay::kFifo},
                             {"Qorix-atom-chimera.txt", InTheWay::kLink, true},
                             {"Qorix-atom-chimera.txt", InTheWay::kFifo, true}});
}

TEST(NamesInTheWay, BondOrderProgramReplacesThemAndWritesNothingThroughALink) {
  QORIX_REQUIRE_FIXTURE(kSmallLog);
  if (!built({"Qorix-p11", "Qorix-L"})) GTEST_SKIP() << "Qorix-p11 or Qorix-L is not built";
  const Files inputs = converted(kSmallLog);
  ASSERT_FALSE(inputs.empty());
  run_with_names_in_the_way({"Qorix-L", {}, "   6   0   0   0   0", "Results are recorded to the following files:"}, inputs,
                            {{"Qorix-atom.txt", InTheWay::kLink},
                             {"Qorix-atom-chimera.txt", InTheWay::kFifo},
                             {"Qorix.alpha", InTheWay::kLink}});
}

TEST(NamesInTheWay, FragmentOrbitalProgramReplacesThemAndWritesNothingThroughALink) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  if (!built({"Qorix", "Qorix-p11", "Qorix-p9", "Qorix-FO", "Qorix-S", "Qorix-L", "Qorix-p1", "Qorix-P8"}))
    GTEST_SKIP() << "the programs of the suite are not all built";
  const Files inputs = converted_fo_job();
  ASSERT_FALSE(inputs.empty());
  run_with_names_in_the_way({"Qorix-FO", {}, "   6   1   1   0   0", "The Qorix-FO results are written to the following files:"},
                            inputs,
                            {{"Qorix-CDA-temp1.txt", InTheWay::kLink},
                             {"Qorix-CDA-temp2.txt", InTheWay::kLink},
                             {"Qorix-CDA-temp3.txt", InTheWay::kLink},
                             {"Qorix-CDA-temp1.txt", InTheWay::kFifo},
                             {"Qorix-FO.txt", InTheWay::kFifo},
                             {"Qorix-MO-FO-alpha.txt", InTheWay::kLink}});
}

}  // namespace
}  // namespace qorix::testing
