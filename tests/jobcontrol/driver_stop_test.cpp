// Nothing of a job runs on after the program that started it: the driver stopped by a signal
// ends the running step and removes what the job left; a program killed while a program it
// started runs takes that one with it; a step that reads the terminal holds its foreground.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "job_runner.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kGaussian = " Entering Gaussian System, Link 0=g09\n some output\n";
const std::string kParametersHeader = "# --- Qorix. Version 6.52\n";

// The driver started by the test, which may signal it while it runs: its output through a pipe
// (standard input empty), or on a pseudo-terminal whose foreground it holds, under a stand-in for
// a shell that leads the terminal's session and waits for it.
class Driver {
 public:
  Driver(const std::vector<std::string>& args, const std::vector<int>& ignored, bool terminal) {
    words_ = {(fs::current_path() / "Qorix").string()};
    words_.insert(words_.end(), args.begin(), args.end());
    for (auto& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    if (terminal) {
      start_on_terminal(ignored);
    } else {
      start_with_pipe(ignored);
    }
  }
  ~Driver() {
    if (output_fd_ >= 0) close(output_fd_);
    if (!ended_) {
      kill(driver_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  bool has_terminal() const { return output_fd_ >= 0; }
  pid_t pid() const { return driver_; }
  void type(const std::string& text) { (void)!write(output_fd_, text.data(), text.size()); }

  // Reads the output until the file appears (false after the limit).
  bool wait_for_file(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    while (!fs::exists(name)) {
      if (Clock::now() > deadline) return false;
      read_output(50);
    }
    return true;
  }

  // True once the driver is stopped (job control), false after the limit.
  bool wait_until_stopped(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      std::ifstream stat("/proc/" + std::to_string(driver_) + "/stat");
      std::string pid, name, state;
      stat >> pid >> name >> state;
      if (state == "T") return true;
      read_output(50);
    }
    return false;
  }

  // Waits for the driver's end; one that has not ended after the limit is killed. Returns how it
  // ended: the exit status, or 128 + the signal that ended it; -1 when it was killed here.
  int finish(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && read_output(100)) {
    }
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(child_, &status, WNOHANG) == child_) {
        ended_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended_) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  const std::string& output() const { return output_; }

 private:
  // False at the end of the output.
  bool read_output(int milliseconds) {
    pollfd fd{output_fd_, POLLIN, 0};
    if (poll(&fd, 1, milliseconds) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(output_fd_, buffer, sizeof buffer);
    // A pseudo-terminal whose other side is closed reports EIO.
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  static void ignore(const std::vector<int>& ignored) {
    for (int signal : ignored) ::signal(signal, SIG_IGN);
  }

  void start_with_pipe(const std::vector<int>& ignored) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    child_ = driver_ = fork();
    if (child_ == 0) {
      const int empty = open("/dev/null", O_RDONLY);
      dup2(empty, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      ignore(ignored);
      execv(argv_[0], argv_.data());
      _exit(127);
    }
    close(out[1]);
    output_fd_ = out[0];
  }

  // The stand-in shell: leads the terminal's session, puts the driver in a group of its own in
  // the foreground, and ends as the driver does (128 + the signal that ended it).
  void start_on_terminal(const std::vector<int>& ignored) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      if (master >= 0) close(master);
      return;
    }
    const std::string slave = ptsname(master);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    child_ = fork();
    if (child_ == 0) {
      close(master);
      close(report[0]);
      setsid();
      const int tty = open(slave.c_str(), O_RDWR);
      if (tty < 0) _exit(126);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      const pid_t driver = fork();
      if (driver == 0) {
        // As a shell does, from the new group, which is not the foreground yet.
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        ignore(ignored);
        execv(argv_[0], argv_.data());
        _exit(127);
      }
      setpgid(driver, driver);
      tcsetpgrp(0, driver);
      (void)!write(report[1], &driver, sizeof driver);
      int status = 0;
      while (waitpid(driver, &status, 0) < 0) {
      }
      _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
    }
    close(report[1]);
    ASSERT_EQ(read(report[0], &driver_, sizeof driver_), static_cast<ssize_t>(sizeof driver_));
    close(report[0]);
    output_fd_ = master;
  }

  std::vector<std::string> words_;
  std::vector<char*> argv_;
  pid_t child_ = -1;
  pid_t driver_ = -1;
  int output_fd_ = -1;
  bool ended_ = false;
  std::string output_;
};

// The programs named in <name>.pids have ended and been reaped.
void expect_gone(const std::string& pids_file, const std::string& what) {
  std::ifstream in(pids_file);
  pid_t pid = 0;
  int count = 0;
  while (in >> pid) {
    ++count;
    EXPECT_NE(kill(pid, 0), 0) << what << ": program " << pid << " of the step runs on";
  }
  EXPECT_EQ(count, 2) << what;
}

const std::vector<std::string> kJobFiles = {"INPUT.c", "INPUT.e", "INPUT.qor", "jobstat.txt",
                                            "Qorix-MPA-orb.txt"};
const std::vector<std::string> kUserFiles = {"mol.log", "notes.txt", "Qorix-notes.txt"};

// Every program but the driver a stand-in, the job's log, and the user's files.
void prepare_job(const std::string& plan, const std::string& parameters = {}) {
  install_all_fakes();
  fs::copy_file(built_program("Qorix"), "Qorix");
  write_file("mol.log", kGaussian);
  write_file("notes.txt", "mine\n");
  write_file("Qorix-notes.txt", "mine too\n");
  write_file("fake-plan.txt", plan);
  if (!parameters.empty()) write_file("qorixpar.txt", kParametersHeader + parameters);
}

// SIGINT, SIGTERM or SIGHUP to the driver while Qorix-L runs (with a helper program of its own):
// the step's group ends (at once, or after the grace period when it ignores SIGTERM), the job's
// files go unless NOCLEANUP keeps them, one line names the signal, and the driver ends by it. A
// signal the driver inherited as ignored stays ignored, by the steps too. A driver that waits on
// its own for a log that is a pipe nobody writes to stops the same way.
TEST(DriverStop, ASignalEndsTheRunningStepThenTheDriver) {
  struct Case {
    const char* name;
    int signal;
    std::string plan;
    std::string parameters;
    std::vector<int> ignored;
    bool files_kept;
    bool log_is_a_pipe = false;
  };
  const std::vector<Case> cases = {
      {"SIGTERM", SIGTERM, "Qorix-L hold 30\n", "", {}, false},
      {"SIGINT", SIGINT, "Qorix-L hold 30\n", "", {}, false},
      {"SIGHUP", SIGHUP, "Qorix-L hold 30\n", "", {}, false},
      {"a step that ignores SIGTERM", SIGTERM, "Qorix-L hold 30 deaf\n", "", {}, false},
      {"NOCLEANUP", SIGTERM, "Qorix-L hold 30\n", "NOCLEANUP\n", {}, true},
      {"master mode", SIGINT, "Qorix-L hold 30\n", "ZQ-MASTER\n", {}, true},
      {"SIGHUP ignored as under nohup", SIGHUP, "Qorix-L hold 2\n", "", {SIGHUP}, false},
      {"the driver waiting for its log", SIGTERM, "", "", {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    prepare_job(c.plan, c.parameters);
    if (c.log_is_a_pipe) {
      fs::remove("mol.log");
      ASSERT_EQ(mkfifo("mol.log", 0600), 0);
    }
    Driver driver({"mol.log"}, c.ignored, false);
    if (c.log_is_a_pipe) {
      // The first job-end run is over when the driver opens the log to copy it.
      ASSERT_TRUE(driver.wait_for_file("chain.log")) << driver.output();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else {
      ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
    }
    const auto signalled = Clock::now();
    kill(driver.pid(), c.signal);
    const int end = driver.finish();
    const auto took = Clock::now() - signalled;
    if (!c.log_is_a_pipe) expect_gone("Qorix-L.pids", c.name);
    if (!c.ignored.empty()) {
      EXPECT_EQ(end, 0) << driver.output();
      EXPECT_EQ(last_step(), "Qorix-p9 status=0");
      continue;
    }
    EXPECT_EQ(end, 128 + c.signal) << driver.output();
    EXPECT_EQ(count_of(driver.output(), stop_line(c.signal)), 1) << driver.output();
    EXPECT_EQ(driver.output().find("205"), std::string::npos) << driver.output();
    // No program starts after the stop.
    EXPECT_EQ(last_step(), c.log_is_a_pipe ? "Qorix-p9 status=none" : "Qorix-L map=none");
    // A step that ignores SIGTERM is killed after the grace period of some 3 s, the others at once.
    if (c.plan.find("deaf") != std::string::npos) {
      EXPECT_GE(took, std::chrono::milliseconds(2500));
    } else {
      EXPECT_LT(took, std::chrono::milliseconds(2500));
    }
    for (const std::string& name : kJobFiles) EXPECT_EQ(fs::exists(name), c.files_kept) << name;
    for (const std::string& name : kUserFiles) EXPECT_TRUE(fs::exists(name)) << name;
  }
}

// Programs of the suite beside the driver, with a stand-in under one name.
void install_real_programs_with_fake(const std::string& fake) {
  for (const char* name : {"Qorix", "Qorix-p1", "Qorix-p11", "Qorix-p9", "Qorix-P8", "Qorix-FO",
                           "Qorix-L", "Qorix-S"})
    fs::copy_file(name == fake ? fs::path(QORIX_FAKE_PROGRAM) : built_program(name), name);
}

// A program of the job killed (SIGKILL) while a program it started runs: the started one ends
// with it, the job ends in error 205 naming the killed program, nothing prints after the job-end
// tool's report, and no status record or file of the orphan is left.
TEST(DriverStop, AKilledStarterTakesWhatItStartedWithIt) {
  struct Case {
    const char* name;
    std::string fake;   // kills its starter at once
    std::vector<std::string> args;
    std::string parameters;
    std::string killed;
  };
  const std::vector<Case> cases = {
      {"Qorix-S under Qorix-FO", "Qorix-S", {"complex.log", "FO"}, "", "Qorix-FO"},
      {"the geometry tool under Qorix-L", "Qorix-p1", {"complex.log"}, "GUESS=CARDS\n", "Qorix-L"},
  };
  const fs::path examples = fs::path(QORIX_TEST_DATA).parent_path() / "examples";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    install_real_programs_with_fake(c.fake);
    for (const char* name : {"complex.log", "fragm1.log", "fragm2.log"})
      fs::copy_file(examples / name, name);
    write_file("fake-plan.txt", c.fake + " kill-starter\n");
    if (!c.parameters.empty()) write_file("qorixpar.txt", kParametersHeader + c.parameters);
    const ProgramRun run = run_program(fs::current_path() / "Qorix", c.args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find(" The program " + c.killed + " was ended by signal 9"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" Error Code:  205"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Normal Termination"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("  Press ENTER to exit the program...\n")) << run.output;
    // Longer than the orphan would have waited before writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(fs::exists("orphan.txt"));
    EXPECT_FALSE(fs::exists("jobstat.txt"));
  }
}

// On a terminal: a step that reads it is in its foreground (it would otherwise be stopped for
// reading from the background); Ctrl-C reaches the step and stops the whole job as SIGINT to the
// driver does; Ctrl-Z stops the job, and the job goes on when the driver is continued.
TEST(DriverTerminal, TheRunningStepHoldsTheForeground) {
  {
    SCOPED_TRACE("a step that reads the terminal");
    TempDir dir;
    prepare_job("Qorix-p9 read\n");
    Driver driver({"mol.log"}, {}, true);
    if (!driver.has_terminal()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    driver.type("first\nsecond\n");
    EXPECT_EQ(driver.finish(), 0) << driver.output();
    const auto chain = read_lines("chain.log");
    EXPECT_NE(std::find(chain.begin(), chain.end(), "Qorix-p9 read=first"), chain.end());
    EXPECT_EQ(last_step(), "Qorix-p9 read=second");
  }
  {
    SCOPED_TRACE("Ctrl-C");
    TempDir dir;
    prepare_job("Qorix-L hold 30\n");
    Driver driver({"mol.log"}, {}, true);
    ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
    driver.type("\x03");
    EXPECT_EQ(driver.finish(), 128 + SIGINT) << driver.output();
    expect_gone("Qorix-L.pids", "Ctrl-C");
    EXPECT_EQ(count_of(driver.output(), stop_line(SIGINT)), 1) << driver.output();
    EXPECT_EQ(last_step(), "Qorix-L map=none");
    for (const std::string& name : kJobFiles) EXPECT_FALSE(fs::exists(name)) << name;
    for (const std::string& name : kUserFiles) EXPECT_TRUE(fs::exists(name)) << name;
  }
  {
    SCOPED_TRACE("Ctrl-Z");
    TempDir dir;
    prepare_job("Qorix-L hold 2\n");
    Driver driver({"mol.log"}, {}, true);
    ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
    driver.type("\x1a");
    ASSERT_TRUE(driver.wait_until_stopped(std::chrono::seconds(20))) << driver.output();
    // Stopped longer than the step's own work: it stands still with the driver.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(last_step(), "Qorix-L map=none");
    kill(driver.pid(), SIGCONT);
    EXPECT_EQ(driver.finish(), 0) << driver.output();
    EXPECT_EQ(last_step(), "Qorix-p9 status=0");
  }
}

}  // namespace
}  // namespace qorix::testing
