// Nothing of a job runs on after the program that started it: the driver stopped by a signal
// ends the running step and removes what the job left; a program killed while a program it
// started runs takes that one with it; the job shares the terminal as one process group.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "job_runner.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kGaussian = " Entering Gaussian System, Link 0=g09\n some output\n";
const std::string kParametersHeader = "# --- Qorix. Version 6.52\n";

// The state letter of a process; empty once it is gone.
std::string state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? std::string() : text.substr(close + 2, 1);
}

// The driver started by the test, which may signal it while it runs: its output through a pipe
// (standard input empty), or on a pseudo-terminal whose foreground it holds, under a stand-in for
// a shell that leads the terminal's session and waits for it.
struct Command {
  std::vector<std::string> words;  // the program first, by its path
  bool input_open = false;         // standard input a pipe the test keeps open, else empty
};

class Driver {
 public:
  // The driver started by another program that ends in `exec` of it: the same process.
  explicit Driver(const Command& command) : words_(command.words) {
    for (auto& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    start_with_pipe({}, command.input_open);
  }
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
    if (input_fd_ >= 0) close(input_fd_);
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

  // Reads the output until it holds the text (false after the limit).
  bool wait_until_output(const std::string& text, std::chrono::seconds limit) {
    return wait_until([&] { return output_.find(text) != std::string::npos; }, limit);
  }

  // True once the driver is stopped (job control), false after the limit.
  bool wait_until_stopped(std::chrono::seconds limit) {
    return wait_until([this] { return state_of(driver_) == "T"; }, limit);
  }

  // True once the driver sleeps in its wait for input from the file (it holds it open, sleeps,
  // and, where the system tells, sleeps in a poll), false after the limit.
  bool wait_until_waiting_for(const std::string& file, std::chrono::seconds limit) {
    const fs::path target = fs::absolute(file);
    return wait_until([&] {
      bool open = false;
      std::error_code error;
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(driver_) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == target) open = true;
      std::ifstream wchan("/proc/" + std::to_string(driver_) + "/wchan");
      std::string where;
      wchan >> where;
      const bool polling = where.empty() || where == "0" || where.find("poll") != std::string::npos;
      return open && state_of(driver_) == "S" && polling;
    }, limit);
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
  template <class Condition>
  bool wait_until(Condition condition, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (condition()) return true;
      read_output(50);
    }
    return false;
  }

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

  // The driver begins with the default action of every signal (the test ignores SIGPIPE for its
  // own writes) but those the case ignores, and leaves no core file.
  static void ignore(const std::vector<int>& ignored) {
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    for (int signal : ignored) ::signal(signal, SIG_IGN);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }

  void start_with_pipe(const std::vector<int>& ignored, bool input_open = false) {
    int out[2], in[2] = {-1, -1};
    ASSERT_EQ(pipe(out), 0);
    if (input_open) ASSERT_EQ(pipe(in), 0);
    child_ = driver_ = fork();
    if (child_ == 0) {
      const int input = input_open ? in[0] : open("/dev/null", O_RDONLY);
      dup2(input, 0);
      if (input_open) close(in[1]);
      dup2(out[1], 1);
      dup2(out[1], 2);
      // Only the standard streams reach the pipe: a process that outlives the driver on purpose
      // (a script's background job) holds none of it.
      close(out[1]);
      close(out[0]);
      ignore(ignored);
      execv(argv_[0], argv_.data());
      _exit(127);
    }
    close(out[1]);
    output_fd_ = out[0];
    if (input_open) {
      close(in[0]);
      input_fd_ = in[1];
    }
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
  int input_fd_ = -1;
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

// Every signal that would end the driver and can be caught, sent while Qorix-L runs (with a
// helper program of its own and a report and a scratch file begun): the step ends (at once, or
// after the grace period when it ignores SIGTERM), the scratch file goes, the job's files go
// unless NOCLEANUP keeps them, whatever the job-end tool's rule for reports, one line names the
// signal (none after SIGPIPE: the console is gone), and the driver ends by it. A signal the
// driver inherited as ignored stays ignored, by the steps too. A driver that waits on its own for
// a log that is a pipe nobody writes to stops the same way.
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
  // A report that is no trigger of the job-end tool's rule, and the converter's scratch file.
  const std::string begun = "Qorix-L write Qorix-atom-chimera.txt\nQorix-L write qorix.c.new\n";
  const std::vector<Case> cases = {
      {"SIGTERM", SIGTERM, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGINT", SIGINT, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGHUP", SIGHUP, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGQUIT", SIGQUIT, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGPIPE", SIGPIPE, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGALRM", SIGALRM, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGUSR1", SIGUSR1, begun + "Qorix-L hold 30\n", "", {}, false},
      {"SIGUSR2", SIGUSR2, begun + "Qorix-L hold 30\n", "", {}, false},
      {"a step that ignores SIGTERM", SIGTERM, begun + "Qorix-L hold 30 deaf\n", "", {}, false},
      {"NOCLEANUP", SIGTERM, begun + "Qorix-L hold 30\n", "NOCLEANUP\n", {}, true},
      {"master mode", SIGINT, begun + "Qorix-L hold 30\n", "ZQ-MASTER\n", {}, true},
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
      ASSERT_TRUE(driver.wait_until_waiting_for("mol.log", std::chrono::seconds(60))) << driver.output();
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
    EXPECT_EQ(count_of(driver.output(), stop_line(c.signal)), c.signal == SIGPIPE ? 0 : 1)
        << driver.output();
    EXPECT_EQ(driver.output().find("205"), std::string::npos) << driver.output();
    // No program starts after the stop.
    EXPECT_EQ(last_step(), c.log_is_a_pipe ? "Qorix-p9 status=none" : "Qorix-L map=none");
    // A step that ignores SIGTERM is killed after the grace period of some 3 s; the others end
    // on the stop, long before their own end.
    if (c.plan.find("deaf") != std::string::npos) {
      EXPECT_GE(took, std::chrono::milliseconds(2500));
    } else {
      EXPECT_LT(took, std::chrono::seconds(20));
    }
    EXPECT_FALSE(fs::exists("qorix.c.new"));
    for (const std::string& name : kJobFiles) EXPECT_EQ(fs::exists(name), c.files_kept) << name;
    if (!c.log_is_a_pipe) {
      EXPECT_EQ(fs::exists("Qorix-atom-chimera.txt"), c.files_kept);
    }
    for (const std::string& name : kUserFiles) EXPECT_TRUE(fs::exists(name)) << name;
  }
}

// A stop that comes while the last job-end run reports a job that ended normally keeps every
// result, removes what that run would have removed (the intermediate files and the status
// record), and still ends the driver by the signal, so that a calling script stops.
TEST(DriverStop, AStopAfterTheNormalEndKeepsTheResults) {
  TempDir dir;
  prepare_job("Qorix-L write Qorix-atom.txt\nQorix-p9 linger 30\n");
  Driver driver({"mol.log"}, {}, false);
  ASSERT_TRUE(driver.wait_for_file("Qorix-p9.lingering")) << driver.output();
  kill(driver.pid(), SIGTERM);
  EXPECT_EQ(driver.finish(), 128 + SIGTERM) << driver.output();
  EXPECT_NE(driver.output().find(" The job was stopped by signal " + std::to_string(SIGTERM) + " (" +
                                 strsignal(SIGTERM) + ") after its normal end; its results are kept."),
            std::string::npos)
      << driver.output();
  EXPECT_TRUE(fs::exists("Qorix-atom.txt"));
  for (const char* name : {"INPUT.c", "INPUT.e", "INPUT.qor", "jobstat.txt"})
    EXPECT_FALSE(fs::exists(name)) << name;
}

// A program of the job ended by a signal that reached it alone (OpenBLAS raises SIGINT in a
// program that cannot start its threads) has failed: error 205 names it and the signal; the job
// is not taken for stopped.
TEST(DriverStop, AStepEndedByASignalOfItsOwnHasFailed) {
  for (int signal : {SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    prepare_job("Qorix-L raise " + std::to_string(signal) + "\n");
    Driver driver({"mol.log"}, {}, false);
    EXPECT_EQ(driver.finish(), 1) << driver.output();
    EXPECT_NE(driver.output().find(" The program Qorix-L was ended by signal " +
                                   std::to_string(signal) + " (" + strsignal(signal) + ")."),
              std::string::npos)
        << driver.output();
    EXPECT_EQ(driver.output().find("The job was stopped"), std::string::npos) << driver.output();
    EXPECT_EQ(last_step(), "Qorix-p9 status=205");
  }
}

// The number of a process's parent, 0 when it is gone.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// Waits until the condition holds (false after the limit).
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The keeper of the running step goes by a name of its own, so that nobody ends it for the driver.
// A stop signal sent to it ends the job as one sent to the driver does, and a keeper stopped from
// outside does not hold up a stop sent to the driver: the step and what it started end, one line
// names the signal, and the driver ends by it.
TEST(DriverStop, TheKeeperUnderSignals) {
  struct Case {
    const char* name;
    int to_keeper;  // sent to the keeper first
    int to_driver;  // then to the driver, once the keeper has it; 0 for none
    int stop;       // the signal the job ends by
  };
  const std::vector<Case> cases = {
      {"SIGTERM to the keeper", SIGTERM, 0, SIGTERM},
      {"SIGHUP to the keeper", SIGHUP, 0, SIGHUP},
      {"a stopped keeper and SIGTERM to the driver", SIGSTOP, SIGTERM, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    prepare_job("Qorix-L hold 30\n");
    Driver driver({"mol.log"}, {}, false);
    ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
    pid_t step = 0;
    std::ifstream("Qorix-L.pids") >> step;
    const pid_t keeper = parent_of(step);
    ASSERT_GT(keeper, 0);
    ASSERT_EQ(parent_of(keeper), driver.pid());
    std::string name;
    std::ifstream("/proc/" + std::to_string(keeper) + "/comm") >> name;
    EXPECT_EQ(name, "Qorix-keeper");
    kill(keeper, c.to_keeper);
    if (c.to_keeper == SIGSTOP) ASSERT_TRUE(eventually([&] { return state_of(keeper) == "T"; }));
    if (c.to_driver != 0) kill(driver.pid(), c.to_driver);
    EXPECT_EQ(driver.finish(), 128 + c.stop) << driver.output();
    expect_gone("Qorix-L.pids", c.name);
    EXPECT_EQ(count_of(driver.output(), stop_line(c.stop)), 1) << driver.output();
    EXPECT_EQ(driver.output().find("205"), std::string::npos) << driver.output();
    EXPECT_EQ(last_step(), "Qorix-L map=none");
    for (const std::string& name : kJobFiles) EXPECT_FALSE(fs::exists(name)) << name;
  }
}

// A keeper killed from outside (SIGKILL) before it reported how its step ended: the job fails with
// error 205 and a line that names the keeper and its step, never the step's program as ended by a
// signal; the step's program ends with its keeper.
TEST(DriverStop, AKilledKeeperIsNamedAsSuch) {
  TempDir dir;
  prepare_job("Qorix-L hold 30\n");
  Driver driver({"mol.log"}, {}, false);
  ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
  pid_t step = 0, helper = 0;
  std::ifstream("Qorix-L.pids") >> step >> helper;
  const pid_t keeper = parent_of(step);
  ASSERT_GT(keeper, 0);
  kill(keeper, SIGKILL);
  EXPECT_TRUE(eventually([&] { return kill(step, 0) != 0; })) << "the step's program runs on";
  // The step's helper asked for nothing at its starter's end: no keeper is left to end it (and it
  // holds the test's pipe).
  kill(helper, SIGKILL);
  EXPECT_EQ(driver.finish(), 1) << driver.output();
  const std::string line = " The keeper of the program Qorix-L was ended by signal 9 (" +
                           std::string(strsignal(SIGKILL)) + ") before it reported how Qorix-L ended;";
  EXPECT_EQ(count_of(driver.output(), line), 1) << driver.output();
  EXPECT_EQ(driver.output().find("The program Qorix-L was ended"), std::string::npos) << driver.output();
  // The job goes on to its end, which the job-end tool reports as error 205.
  EXPECT_EQ(last_step(), "Qorix-p9 status=205");
}

// A stop that comes after the last step, where no wait of the driver's is left to see it (sent by
// a library loaded ahead of the driver's own, at the driver's first look at its terminal after the
// job-end tool's last run), still ends the driver by the signal; the results stay.
TEST(DriverStop, AStopAfterTheLastStepEndsTheDriverByItsSignal) {
  TempDir dir;
  if (!loads_shared_libraries(built_program("Qorix")))
    GTEST_SKIP() << "the driver is linked statically: no library can be loaded ahead of its own";
  prepare_job("Qorix-L write Qorix-atom.txt\n");
  const char* asan = std::getenv("ASAN_OPTIONS");
  Command command{{"/usr/bin/env", std::string("LD_PRELOAD=") + QORIX_EARLY_STOP_LIBRARY,
                   "QORIX_TEST_STOP_AFTER_LAST_STEP=1",
                   std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0",
                   (fs::current_path() / "Qorix").string(), "mol.log"}};
  Driver driver(command);
  EXPECT_EQ(driver.finish(), 128 + SIGTERM) << driver.output();
  EXPECT_EQ(count_of(read_file("chain.log"), "Qorix-p9"), 2) << read_file("chain.log");
  EXPECT_EQ(last_step(), "Qorix-p9 status=0");
  EXPECT_TRUE(fs::exists("Qorix-atom.txt"));
  EXPECT_FALSE(fs::exists(".qorix-lock"));
}

// False where the file system of the working folder keeps no locks: jobs are not kept apart there.
bool folder_keeps_locks() {
  const int file = open("lock-probe", O_RDWR | O_CREAT, 0600);
  const bool locks = file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0;
  if (file >= 0) close(file);
  fs::remove("lock-probe");
  return locks;
}

const std::string kRefusal = " Qorix stopped: another Qorix job is running in this folder.";

// A second job in a folder where one runs is refused at once with one line (at a terminal too,
// without a pause) and touches nothing of the first.
TEST(DriverStop, OneJobPerFolder) {
  TempDir dir;
  if (!folder_keeps_locks()) GTEST_SKIP() << "this file system keeps no locks: jobs are not kept apart";
  prepare_job("Qorix-L hold 30\n");
  Driver first({"mol.log"}, {}, false);
  ASSERT_TRUE(first.wait_for_file("Qorix-L.pids")) << first.output();
  const auto chain = read_lines("chain.log");
  const ProgramRun second = run_program(fs::current_path() / "Qorix", {"mol.log"});
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(second.exit_status, 1) << second.output;
  EXPECT_EQ(second.output, kRefusal + "\n");
  {
    Driver at_terminal({"mol.log"}, {}, true);
    if (at_terminal.has_terminal()) {
      const auto began = Clock::now();
      EXPECT_EQ(at_terminal.finish(), 1) << at_terminal.output();
      EXPECT_LT(Clock::now() - began, std::chrono::seconds(3)) << "the refusal paused";
      EXPECT_EQ(at_terminal.output(), kRefusal + "\r\n");
    }
  }
  EXPECT_EQ(read_lines("chain.log"), chain);
  for (const char* name : {"INPUT.c", "INPUT.qor", "jobstat.txt"}) EXPECT_TRUE(fs::exists(name)) << name;
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.finish(), 128 + SIGTERM) << first.output();
  // Once the first has ended the folder takes a job again, and no lock of a job is left.
  write_file("fake-plan.txt", "");
  const ProgramRun third = run_program(fs::current_path() / "Qorix", {"mol.log"});
  EXPECT_EQ(third.exit_status, 0) << third.output;
  EXPECT_FALSE(fs::exists(".qorix-lock"));
}

// Something of the user's at the lock's name (a link to a file of the user's or to nowhere, a
// folder, a pipe, a socket) is never taken for the lock, nor is the lock given up for it: the job
// is refused in one line and changes nothing in the folder, so that no two jobs run side by side.
TEST(DriverStop, ANameTakenAtTheLockRefusesTheJobAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"a link to a file of the user's", [] { fs::create_symlink("notes.txt", ".qorix-lock"); }},
      {"a link to nowhere", [] { fs::create_symlink("nowhere.txt", ".qorix-lock"); }},
      {"a folder", [] { fs::create_directory(".qorix-lock"); }},
      {"a named pipe", [] { ASSERT_EQ(mkfifo(".qorix-lock", 0600), 0); }},
      {"a socket", [] {
         const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, ".qorix-lock");
         ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(socket_fd);
       }},
  };
  const std::string refusal =
      " Qorix stopped: .qorix-lock in this folder is not the lock file of a Qorix job; remove it, "
      "or run the job in another folder.\n";
  // Every name with its kind and, for a file, its text.
  const auto folder_contents = [] {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(".")) {
      const auto status = entry.symlink_status();
      std::string text = entry.path().filename().string() + " " + std::to_string(static_cast<int>(status.type()));
      if (status.type() == fs::file_type::regular) text += " " + read_file(entry.path());
      entries.push_back(text);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    prepare_job("");
    c.plant();
    const auto before = folder_contents();
    const ProgramRun run = run_program(fs::current_path() / "Qorix", {"mol.log"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(run.output, refusal);
    EXPECT_EQ(folder_contents(), before);
  }
}

// A folder the user may not write holds no lock: the job is refused in one line that names the
// lock's file and the reason, and it changes nothing there.
TEST(DriverStop, AFolderWithoutRoomForTheLockRefusesTheJob) {
  const char* const kSetpriv = "/usr/bin/setpriv";
  if (geteuid() != 0 || !fs::exists(kSetpriv))
    GTEST_SKIP() << "the jobs run as an unprivileged user only when the tests run as root (with setpriv)";
  TempDir dir;
  prepare_job("");
  fs::permissions(".", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const ProgramRun run = run_program(
      kSetpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "./Qorix", "mol.log"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_EQ(run.output, " Qorix stopped: the lock file .qorix-lock cannot be created in this folder (" +
                            std::string(strerror(EACCES)) + "); run the job in a folder you can write.\n");
  EXPECT_FALSE(fs::exists("chain.log"));
}

// A lock's file that is there but that the user may not open (another user's 0600 file in a shared
// folder, or the user's own of mode 000) refuses the job in one line that says so and what to do,
// never that the folder cannot be written; the file stays as it was. Run as another user where the
// tests run as root, who may open any file.
TEST(DriverStop, ALockFileTheUserMayNotOpenRefusesTheJob) {
  struct Case {
    const char* name;
    bool others;  // the file is another user's
    std::string line;
  };
  const std::vector<Case> cases = {
      {"another user's lock file", true,
       " Qorix stopped: the lock file .qorix-lock in this folder is another user's and you may not open it: a "
       "job of theirs may be running here; run the job in another folder, or ask them to remove the file once "
       "no job of theirs runs here.\n"},
      {"the user's own lock file of mode 000", false,
       " Qorix stopped: the lock file .qorix-lock in this folder is not readable by you; make it readable "
       "(chmod 644 .qorix-lock) or remove it, once no job runs in this folder.\n"},
  };
  const char* const kSetpriv = "/usr/bin/setpriv";
  const bool as_root = geteuid() == 0;
  if (as_root && !fs::exists(kSetpriv)) GTEST_SKIP() << "as root the job runs as another user only with setpriv";
  const uid_t nobody = 65534;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.others && !as_root) {
      std::cout << "[  SKIPPED ] " << c.name << ": a file of another user is made only when the tests run as root\n";
      continue;
    }
    TempDir dir;
    prepare_job("");
    write_file(".qorix-lock", "");
    fs::permissions(".qorix-lock", c.others ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    ProgramRun run;
    if (as_root) {
      for (const auto& entry : fs::directory_iterator("."))
        if (!c.others || entry.path().filename() != ".qorix-lock")
          ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
      ASSERT_EQ(chown(".", nobody, nobody), 0);
      run = run_program(kSetpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "./Qorix", "mol.log"});
    } else {
      run = run_program(fs::current_path() / "Qorix", {"mol.log"});
    }
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(run.output, c.line);
    EXPECT_FALSE(fs::exists("chain.log"));
    struct stat lock {};
    ASSERT_EQ(lstat(".qorix-lock", &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, c.others ? 0600u : 0u);
    fs::permissions(".qorix-lock", fs::perms::owner_all);
  }
}

// The lock's file of a job is readable by every user whatever the umask, so that another user's job
// in a shared folder sees the lock held, and takes over the file of a job that was killed.
TEST(DriverStop, TheLockFileIsReadableByAll) {
  TempDir dir;
  if (!folder_keeps_locks()) GTEST_SKIP() << "this file system keeps no locks: there is no lock file";
  prepare_job("Qorix-L hold 30\n");
  Driver driver(Command{{"/bin/sh", "-c", "umask 077; exec ./Qorix mol.log"}});
  ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
  struct stat lock {};
  ASSERT_EQ(lstat(".qorix-lock", &lock), 0);
  EXPECT_EQ(lock.st_mode & 0777, 0644u);
  kill(driver.pid(), SIGTERM);
  EXPECT_EQ(driver.finish(), 128 + SIGTERM) << driver.output();
}

// A folder the user may write and enter but not list (mode 0300) is kept for one job as well.
TEST(DriverStop, OneJobPerFolderTheUserCannotList) {
  const char* const kSetpriv = "/usr/bin/setpriv";
  if (geteuid() != 0 || !fs::exists(kSetpriv))
    GTEST_SKIP() << "the jobs run as an unprivileged user only when the tests run as root (with setpriv)";
  TempDir dir;
  if (!folder_keeps_locks()) GTEST_SKIP() << "this file system keeps no locks: jobs are not kept apart";
  prepare_job("Qorix-L hold 30\n");
  const uid_t nobody = 65534;
  for (const auto& entry : fs::directory_iterator(".")) ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
  ASSERT_EQ(chown(".", nobody, nobody), 0);
  fs::permissions(".", fs::perms::owner_write | fs::perms::owner_exec);
  const std::vector<std::string> as_user = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                            "./Qorix", "mol.log"};
  Command command{{kSetpriv}};
  command.words.insert(command.words.end(), as_user.begin(), as_user.end());
  Driver first(command);
  ASSERT_TRUE(first.wait_for_file("Qorix-L.pids")) << first.output();
  const ProgramRun second = run_program(kSetpriv, as_user);
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(second.exit_status, 1) << second.output;
  EXPECT_EQ(second.output, kRefusal + "\n");
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.finish(), 128 + SIGTERM) << first.output();
  fs::permissions(".", fs::perms::owner_all);
}

// A shell that ends in `exec Qorix ...` hands its other children to the driver: the writer of a
// process substitution and a background job of the script. They are not the job's: the driver
// neither signals them nor waits for them, at its normal end and at a stop.
TEST(DriverStop, ProcessesHandedOverByAShellAreLeftAlone) {
  {
    SCOPED_TRACE("the writer of a process substitution");
    TempDir dir;
    prepare_job("Qorix-p11 copy INPUT.qor handed.log\n");
    // More than a pipe holds: the writer is still writing when the first step ends.
    std::string log = kGaussian;
    while (log.size() < 256 * 1024) log += " line " + std::to_string(log.size()) + " of a long log\n";
    write_file("long.log", log);
    Driver driver(Command{{"/bin/bash", "-c", "exec ./Qorix <(cat long.log)"}});
    EXPECT_EQ(driver.finish(), 0) << driver.output();
    EXPECT_EQ(read_file("handed.log"), log);
  }
  // The background job goes on once the driver's first step has ended (the driver's copy of the
  // log exists only after it).
  const std::string background =
      "(until [ -e %s ]; do sleep 0.02; done; echo done > background.txt) >/dev/null 2>&1 & "
      "exec ./Qorix mol.log";
  const auto script = [&](const std::string& after) {
    std::string text = background;
    text.replace(text.find("%s"), 2, after);
    return Command{{"/bin/bash", "-c", text}};
  };
  {
    SCOPED_TRACE("a background job of the script");
    TempDir dir;
    prepare_job("Qorix-L await background.txt\n");
    Driver driver(script("INPUT.qor"));
    EXPECT_EQ(driver.finish(), 0) << driver.output();
    EXPECT_EQ(read_file("background.txt"), "done\n");
  }
  {
    // A helper that puts a worker in the background and exits, as a tool that daemonises does.
    // The worker goes on once the helper has been reaped: by then it has found a new parent.
    SCOPED_TRACE("the worker of a handed-over helper");
    TempDir dir;
    prepare_job("Qorix-L await orphaned.txt\n");
    const std::string helper =
        "sh -c '(while kill -0 $$ 2>/dev/null; do sleep 0.02; done; touch orphaned.txt; "
        "until [ -e go.txt ]; do sleep 0.02; done; echo done > worker.txt) >/dev/null 2>&1 & "
        "until [ -e INPUT.qor ]; do sleep 0.02; done' >/dev/null 2>&1 & exec ./Qorix mol.log";
    Driver driver(Command{{"/bin/bash", "-c", helper}});
    EXPECT_EQ(driver.finish(), 0) << driver.output();
    touch({"go.txt"});
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists("worker.txt") && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists("worker.txt")) << "the helper's worker was ended";
  }
  {
    SCOPED_TRACE("a background job of the script, at a stop");
    TempDir dir;
    prepare_job("Qorix-L hold 30\n");
    Driver driver(script("go.txt"));
    ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
    kill(driver.pid(), SIGTERM);
    EXPECT_EQ(driver.finish(), 128 + SIGTERM) << driver.output();
    expect_gone("Qorix-L.pids", "the step");
    touch({"go.txt"});
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists("background.txt") && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists("background.txt")) << "the script's background job was ended";
  }
}

// Where /proc is not the driver's own (a mount namespace with an empty /proc of its own), a stop
// still reaches the running step at once: it is signalled directly, not found in /proc.
TEST(DriverStop, AStopReachesTheStepWithoutAProcOfItsOwn) {
  TempDir dir;
  const char* const kUnshare = "/usr/bin/unshare";
  const std::vector<std::string> namespace_words = {"--mount", "--propagation", "private",
                                                    "/bin/sh", "-c"};
  std::vector<std::string> probe = namespace_words;
  probe.push_back("mount -t tmpfs none /proc");
  if (!fs::exists(kUnshare) || run_program(kUnshare, probe).exit_status != 0)
    GTEST_SKIP() << "no mount namespace with a /proc of its own can be made here (needs root)";
  prepare_job("Qorix-L hold 30\n");
  Command command{{kUnshare}};
  command.words.insert(command.words.end(), namespace_words.begin(), namespace_words.end());
  command.words.push_back("mount -t tmpfs none /proc && exec ./Qorix mol.log");
  Driver driver(command);
  ASSERT_TRUE(driver.wait_for_file("Qorix-L.pids")) << driver.output();
  pid_t step = 0, helper = 0;
  std::ifstream("Qorix-L.pids") >> step >> helper;
  // The step's own helper asks for no parent-death signal, and no /proc shows it to the driver:
  // it would hold the test's pipe for its whole sleep.
  kill(helper, SIGKILL);
  const auto signalled = Clock::now();
  kill(driver.pid(), SIGTERM);
  EXPECT_EQ(driver.finish(), 128 + SIGTERM) << driver.output();
  EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(20)) << "the step ran to its own end";
  EXPECT_NE(kill(step, 0), 0) << "the step runs on";
  EXPECT_EQ(count_of(driver.output(), stop_line(SIGTERM)), 1) << driver.output();
  EXPECT_FALSE(fs::exists("INPUT.qor"));
}

// The driver as process 1 of a PID namespace of its own, with a /proc of that namespace.
const std::vector<std::string> kPidNamespace = {"--pid", "--fork", "--mount-proc"};

bool pid_namespaces_allowed() {
  std::vector<std::string> probe = kPidNamespace;
  probe.push_back("/bin/true");
  return fs::exists("/usr/bin/unshare") && run_program("/usr/bin/unshare", probe).exit_status == 0;
}

// As process 1 of a PID namespace (a container started without an init) a signal left at its
// default action would do nothing; the driver waiting at its prompt still ends at a stop.
TEST(DriverStop, AsProcessOneTheDriverStillStops) {
  TempDir dir;
  if (!pid_namespaces_allowed()) GTEST_SKIP() << "no PID namespace can be made here (needs root)";
  prepare_job("");
  Command command{{"/usr/bin/unshare"}, true};
  command.words.insert(command.words.end(), kPidNamespace.begin(), kPidNamespace.end());
  command.words.push_back("./Qorix");
  Driver driver(command);
  ASSERT_TRUE(driver.wait_until_output(" Enter the name of the output file", std::chrono::seconds(30)))
      << driver.output();
  // The driver is the namespace's process 1, and the child of unshare outside it.
  pid_t inner = 0;
  std::ifstream("/proc/" + std::to_string(driver.pid()) + "/task/" + std::to_string(driver.pid()) +
                "/children") >> inner;
  ASSERT_GT(inner, 0);
  kill(inner, SIGTERM);
  EXPECT_EQ(driver.finish(std::chrono::seconds(20)), 128 + SIGTERM) << driver.output();
}

// The earliest a stop can reach a program from outside it: from the initialiser of a library
// loaded ahead of the program's own (LD_PRELOAD), which sends SIGTERM to itself as process 1. The
// kernel drops it unless a handler is there already; the driver takes it as a stop.
TEST(DriverStop, AsProcessOneAStopBeforeTheLibrariesAreInitialisedIsTaken) {
  TempDir dir;
  if (!pid_namespaces_allowed()) GTEST_SKIP() << "no PID namespace can be made here (needs root)";
  if (!loads_shared_libraries(bin_dir() / "Qorix"))
    GTEST_SKIP() << "the driver is linked statically here: no library is loaded ahead of its own code "
                    "(the sanitizer build links it dynamically and runs this test)";
  prepare_job("");
  // A sanitizer runtime wants to be loaded first; this library only has to come before the
  // program's own initialisers.
  const char* asan = std::getenv("ASAN_OPTIONS");
  Command command{{"/usr/bin/env", std::string("LD_PRELOAD=") + QORIX_EARLY_STOP_LIBRARY,
                   std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0",
                   "/usr/bin/unshare"}};
  command.words.insert(command.words.end(), kPidNamespace.begin(), kPidNamespace.end());
  command.words.insert(command.words.end(), {"./Qorix", "mol.log"});
  Driver driver(command);
  EXPECT_EQ(driver.finish(), 128 + SIGTERM) << driver.output();
  EXPECT_EQ(count_of(driver.output(), stop_line(SIGTERM)), 1) << driver.output();
  EXPECT_EQ(read_lines("chain.log").size(), 0u) << "a step ran after the stop";
}

// The driver's children, as /proc shows them, by their names.
std::vector<std::pair<pid_t, std::string>> children_of(pid_t parent) {
  std::vector<std::pair<pid_t, std::string>> children;
  const std::string task = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent);
  std::ifstream list(task + "/children");
  for (pid_t pid = 0; list >> pid;) {
    std::string name;
    std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
    children.emplace_back(pid, name);
  }
  return children;
}

// As process 1 of a PID namespace, what another process leaves in the namespace (as `docker exec`
// does) falls to the driver: it reaps it when it ends and never signals it, not at a step's end
// either.
TEST(DriverStop, AsProcessOneTheDriverReapsWhatFallsToItAndSignalsNothing) {
  TempDir dir;
  const char* const kNsenter = "/usr/bin/nsenter";
  if (!pid_namespaces_allowed() || !fs::exists(kNsenter))
    GTEST_SKIP() << "no PID namespace can be made and entered here (needs root, unshare and nsenter)";
  prepare_job("Qorix-L write l-runs.txt\nQorix-L await planted.txt\n"
              "Qorix-S write s-runs.txt\nQorix-S await checked.txt\n");
  Command command{{"/usr/bin/unshare"}};
  command.words.insert(command.words.end(), kPidNamespace.begin(), kPidNamespace.end());
  command.words.insert(command.words.end(), {"./Qorix", "mol.log"});
  Driver driver(command);
  ASSERT_TRUE(driver.wait_for_file("l-runs.txt")) << driver.output();
  pid_t inner = 0;
  std::ifstream("/proc/" + std::to_string(driver.pid()) + "/task/" + std::to_string(driver.pid()) +
                "/children") >> inner;
  ASSERT_GT(inner, 0);
  // Holding nothing of the test's (the orphan outlives the command), in the namespace's root.
  std::vector<std::string> words = {kNsenter, "-t", std::to_string(inner), "-p", "-m", "/bin/sh", "-c",
                                    "cd '" + fs::current_path().string() +
                                        "' || exit 1; (until [ -e go.txt ]; do sleep 0.02; done; "
                                        "echo done > orphan.txt) &"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t entering = fork();
  if (entering == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int stream : {0, 1, 2}) dup2(null, stream);
    closefrom(3);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(entering, &status, 0), entering);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  pid_t orphan = 0;
  for (const auto& [pid, name] : children_of(inner))
    if (name == "sh") orphan = pid;
  ASSERT_GT(orphan, 0) << "the orphan did not fall to the driver";
  // A step ends while the orphan is the driver's child.
  touch({"planted.txt"});
  ASSERT_TRUE(driver.wait_for_file("s-runs.txt")) << driver.output();
  EXPECT_NE(state_of(orphan), "") << "the orphan was ended at the step's end";
  EXPECT_NE(state_of(orphan), "Z") << "the orphan was ended at the step's end";
  // Its end, while the driver waits for the next step, is reaped.
  touch({"go.txt"});
  const auto limit = Clock::now() + std::chrono::seconds(20);
  while (state_of(orphan) != "" && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(state_of(orphan), "") << "the orphan's end was not reaped";
  EXPECT_EQ(read_file("orphan.txt"), "done\n");
  touch({"checked.txt"});
  EXPECT_EQ(driver.finish(), 0) << driver.output();
}

// At a terminal the driver pauses after each fragment of a user fragment file; Ctrl-C during those
// pauses stops the job at once, as during a step.
TEST(DriverTerminal, AStopEndsAPause) {
  TempDir dir;
  prepare_job("");
  // Eight fragments of one basis function each: some 19 s of pauses.
  std::string list = "8\n";
  for (int k = 1; k <= 8; ++k)
    list += "0 " + std::to_string(k) + " " + std::to_string(k) + "\nF" + std::to_string(k) + "\n";
  write_file("frags.txt", list);
  Driver driver({"mol.log", "frags.txt"}, {}, true);
  if (!driver.has_terminal()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  ASSERT_TRUE(driver.wait_until_output(" Reading the fragment list", std::chrono::seconds(30)))
      << driver.output();
  const auto signalled = Clock::now();
  driver.type("\x03");
  EXPECT_EQ(driver.finish(), 128 + SIGINT) << driver.output();
  EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(8)) << driver.output();
  EXPECT_EQ(count_of(driver.output(), stop_line(SIGINT)), 1) << driver.output();
  EXPECT_EQ(driver.output().find("Checking for the leftovers"), std::string::npos) << driver.output();
  for (const std::string& name : {"INPUT.qor", "INPUT.c", "jobstat.txt"})
    EXPECT_FALSE(fs::exists(name)) << name;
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
    // The orphan ended and was reaped before the job-end tool ran.
    std::ifstream orphan("orphan.pid");
    pid_t pid = 0;
    ASSERT_TRUE(orphan >> pid);
    EXPECT_NE(kill(pid, 0), 0) << "the orphan " << pid << " runs on";
    EXPECT_FALSE(fs::exists("orphan.txt"));
    EXPECT_FALSE(fs::exists("jobstat.txt"));
  }
}

// On a terminal, where a shell gave the driver's group the foreground: the steps run in that
// group, so a step reads the terminal; Ctrl-C reaches the step and the driver alike and stops the
// whole job; Ctrl-Z stops the whole group, and the job goes on when the shell continues it.
TEST(DriverTerminal, TheJobIsOneGroupOnTheTerminal) {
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
    EXPECT_EQ(driver.output().find("205"), std::string::npos) << driver.output();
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
    // As the shell's `fg` does: the whole group goes on.
    kill(-driver.pid(), SIGCONT);
    EXPECT_EQ(driver.finish(), 0) << driver.output();
    EXPECT_EQ(last_step(), "Qorix-p9 status=0");
  }
}

}  // namespace
}  // namespace qorix::testing
