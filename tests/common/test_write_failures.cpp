// Outputs that cannot be written, the way a user's folder or a busy cluster makes them: a folder
// named like a report, a disk that is full (a link to /dev/full, or a small tmpfs filled up), a
// limit on the file size. Each program, run in a temporary folder, must end through its error
// routine with the file's name and its error status, never as a normal end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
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
enum class Block { kFolder, kFullDiskLink, kFileSizeLimit, kFullTmpfs };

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
      case Block::kFullDiskLink: fs::create_symlink("/dev/full", c.name); break;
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
      {"the report on a full disk", Block::kFullDiskLink, report,
       "The file " + report + " cannot be written (No space left on device)."},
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
      {"a folder in place of qorix.e", Block::kFolder, "qorix.e", "The file qorix.e cannot be created (Is a directory)."},
      {"a folder in place of the atom map", Block::kFolder, "INPUT.ind",
       "The file INPUT.ind cannot be created (Is a directory)."},
      {"qorix.ao on a full disk", Block::kFullDiskLink, "qorix.ao",
       "The file qorix.ao cannot be written (No space left on device)."},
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
  std::vector<Case> cases = analysis_cases("Qorix-atom.txt", "Qorix.alpha");
  cases.push_back({"the Lowdin matrix on a full disk", Block::kFullDiskLink, "Qorix.alpha",
                   "The file Qorix.alpha cannot be written (No space left on device)."});
  run_family({"Qorix-L", {}, "   6   0   0   0   0", "Results are recorded to the following files:"}, inputs,
             cases);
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
      {Block::kFullDiskLink, "INPUT.qor", "Qorix-fragments.xyz",
       "The file Qorix-fragments.xyz cannot be written (No space left on device)."},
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
      case Block::kFullDiskLink: fs::create_symlink("/dev/full", c.output); break;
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

}  // namespace
}  // namespace qorix::testing
