#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/job.hpp"
#include "platform/lifetime.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

namespace qorix::platform {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;
namespace fs = std::filesystem;

// Places the test child program in the working directory under the given name; the working
// directory stands for the suite's folder.
void install_child(const std::string& name) {
  fs::copy_file(QORIX_TEST_CHILD, name, fs::copy_options::overwrite_existing);
  set_program_folder(fs::current_path().string() + "/");
}

std::string here(const std::string& name) { return fs::current_path().string() + "/" + name; }

TEST(Programs, ExeNameRunsTheProgramAndWaitsForItsEnd) {
  TempDir dir;
  install_child("Qorix-Child");
  // A program of the name in another letter case is never started in its place.
  install_child("qorix-child");
  EXPECT_EQ(find_program("Qorix-Child.exe"), here("Qorix-Child"));
  fs::remove("qorix-child");
  EXPECT_FALSE(find_program("qorix-child.exe").has_value());
  // The suite's own programs may be spelled in any letter case and are found under their own
  // names only: a user's qorix-p9 is not the job-end tool.
  install_child("qorix-p9");
  EXPECT_FALSE(find_program("Qorix-p9.exe").has_value());
  EXPECT_FALSE(find_program("qorix-p9.exe").has_value());
  install_child("Qorix-p1");
  EXPECT_EQ(find_program("qorix-p1.exe"), here("Qorix-p1"));
  const int status = run_command("Qorix-Child.exe   out.txt  7 INPUT.qor");
  // The child writes its file only after a delay: it exists now only if run_command waited.
  ASSERT_TRUE(fs::exists("out.txt"));
  EXPECT_EQ(read_file("out.txt"), "-\nout.txt\n7\nINPUT.qor\n");
  EXPECT_EQ(status, 7);
}

TEST(Programs, ArgumentsAreWordsAndNeverAShell) {
  TempDir dir;
  install_child("child");
  // Characters a shell would act on arrive as plain text.
  EXPECT_EQ(run_command("child.exe out.txt 0 a;b $(x) >y"), 0);
  EXPECT_EQ(read_file("out.txt"), "-\nout.txt\n0\na;b\n$(x)\n>y\n");
  EXPECT_FALSE(fs::exists("y"));
}

TEST(Programs, MissingProgramIsReportedNotRun) {
  TempDir dir;
  EXPECT_FALSE(find_program("Qorix-Z9.exe").has_value());
  EXPECT_EQ(run_command("Qorix-Z9.exe"), -1);
  EXPECT_EQ(run_command("   "), -1);
  // A folder of that name is no program.
  fs::create_directory("Qorix-S");
  EXPECT_FALSE(find_program("Qorix-S.exe").has_value());
}

TEST(Programs, OnlyTheProgramFolderIsSearched) {
  TempDir dir;
  init_program_location(nullptr);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  ASSERT_EQ(program_folder(), self.parent_path().string() + "/");
  const std::string own_name = self.filename().string();

  // Found beside the running program, under its exact name only.
  std::string upper = own_name;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(find_program(own_name + ".exe"), self.string());
  EXPECT_FALSE(find_program(upper + ".exe").has_value());

  // A file of that name in the working directory (a log saved under a program's name) is not
  // started in its place, nor is a program that is only there.
  write_file(own_name, "a log\n");
  EXPECT_EQ(find_program(own_name + ".exe"), self.string());
  fs::copy_file(QORIX_TEST_CHILD, "Qorix-Child");
  EXPECT_FALSE(find_program("Qorix-Child.exe").has_value());
  EXPECT_EQ(run_command("Qorix-Child.exe out.txt 0"), -1);
  EXPECT_FALSE(fs::exists("out.txt"));
  // A folder that cannot be determined is searched nowhere.
  set_program_folder({});
  EXPECT_FALSE(find_program(own_name + ".exe").has_value());
  EXPECT_FALSE(find_program("Qorix-Child.exe").has_value());
  init_program_location(nullptr);
}

TEST(Programs, HowAProgramEndedIsReported) {
  struct Case {
    const char* name;
    std::string command;
    ProgramEnd::How how;
    int value;
    std::string description;  // describe_end's sentence
    bool starter_began = false;  // the starting program went through begin_program first
  };
  const std::vector<Case> cases = {
      {"clean exit", "Qorix-Child.exe out.txt 0", ProgramEnd::How::kExited, 0,
       "The program Qorix-Child ended with exit status 0."},
      {"non-zero exit", "Qorix-Child.exe out.txt 3", ProgramEnd::How::kExited, 3,
       "The program Qorix-Child ended with exit status 3."},
      {"ended by a signal", "Qorix-Child.exe out.txt fsize", ProgramEnd::How::kSignal, SIGXFSZ,
       "The program Qorix-Child was ended by signal " + std::to_string(SIGXFSZ) +
           " (File size limit exceeded)."},
      // The starter ignores the signal of the file-size limit; the programs it starts get the
      // default action back, as from a command processor.
      {"ended by the signal its starter ignores", "Qorix-Child.exe out.txt fsize",
       ProgramEnd::How::kSignal, SIGXFSZ,
       "The program Qorix-Child was ended by signal " + std::to_string(SIGXFSZ) +
           " (File size limit exceeded).",
       true},
      {"a log under a program's name", "Qorix-S.exe", ProgramEnd::How::kNotStarted, EACCES,
       "The program Qorix-S could not be started (Permission denied)."},
      {"an executable text", "Qorix-L.exe", ProgramEnd::How::kNotStarted, ENOEXEC,
       "The program Qorix-L could not be started (Exec format error)."},
      {"missing", "Qorix-Z9.exe", ProgramEnd::How::kNotFound, 0,
       "The program Qorix-Z9 cannot be found."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    install_child("Qorix-Child");
    write_file("Qorix-S", " Entering Gaussian System\n");
    write_file("Qorix-L", "not a program\n");
    fs::permissions("Qorix-L", fs::perms::owner_exec, fs::perm_options::add);
    if (c.starter_began) {
      begin_program(nullptr);
      set_program_folder(fs::current_path().string() + "/");
      EXPECT_EQ(std::signal(SIGXFSZ, SIG_IGN), SIG_IGN) << c.name;
    }
    const ProgramEnd end = start_program(c.command);
    EXPECT_EQ(end.how, c.how) << c.name;
    EXPECT_EQ(end.value, c.value) << c.name;
    // A step of a job ends and is reported the same way.
    const ProgramEnd step = start_job_step(c.command);
    EXPECT_EQ(step.how, c.how) << c.name;
    EXPECT_EQ(step.value, c.value) << c.name;
    EXPECT_EQ(end.exited_cleanly(), c.how == ProgramEnd::How::kExited && c.value == 0) << c.name;
    EXPECT_EQ(describe_end(c.command, end), c.description) << c.name;
    EXPECT_EQ(run_command(c.command),
              c.how == ProgramEnd::How::kExited ? c.value : -1) << c.name;
    std::signal(SIGXFSZ, SIG_DFL);
  }
}

using Clock = std::chrono::steady_clock;

// The process numbers the test child writes in its "wait" and "leave" modes, once the file is
// there (empty after 20 s).
std::vector<pid_t> numbers_in(const std::string& name) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(name) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<pid_t> numbers;
  std::ifstream in(name);
  for (pid_t number = 0; in >> number;) numbers.push_back(number);
  return numbers;
}

// Gone, or a zombie that its new parent has not reaped yet.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  return !(stat >> number >> name >> state) || state == "Z";
}

// Waits for a process of the test (killed after a minute); its exit status, or -1.
int exit_status_of(pid_t pid) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program started by another (SIGKILLed) while it runs ends with it, as a tool and as a step
// alike.
TEST(Programs, AStartedProgramEndsWithItsStarter) {
  TempDir dir;
  install_child("Qorix-Child");
  for (bool step : {false, true}) {
    fs::remove("numbers.txt");
    const pid_t starter = fork();
    if (starter == 0) {
      const std::string command = "Qorix-Child.exe numbers.txt wait";
      step ? start_job_step(command) : start_program(command);
      _exit(0);
    }
    const std::vector<pid_t> numbers = numbers_in("numbers.txt");
    kill(starter, SIGKILL);
    exit_status_of(starter);
    ASSERT_EQ(numbers.size(), 2u);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!has_ended(numbers[0]) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(has_ended(numbers[0])) << "the started program runs on";
    if (!has_ended(numbers[0])) kill(numbers[0], SIGKILL);
  }
}

// A step that ends leaving a program of its own running: the start returns only when that one
// has ended too and has been reaped by the job's leader, which it fell to.
TEST(Programs, NothingOfAStepOutlivesIt) {
  TempDir dir;
  install_child("Qorix-Child");
  const pid_t leader = fork();
  if (leader == 0) {
    become_job_driver();
    const auto began = Clock::now();
    const ProgramEnd end = start_job_step("Qorix-Child.exe numbers.txt leave");
    const std::vector<pid_t> numbers = numbers_in("numbers.txt");
    const bool quick = Clock::now() - began < std::chrono::seconds(20);
    _exit(end.exited_cleanly() && quick && numbers.size() == 2 && numbers[1] > 0 &&
                  kill(numbers[1], 0) != 0
              ? 0
              : 1);
  }
  EXPECT_EQ(exit_status_of(leader), 0);
}

// Runs the body in a child process of its own (it changes how the process handles signals) and
// returns its exit status; a child that hangs is killed after a minute and gives -1.
template <class Body>
int in_child_process(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  return exit_status_of(child);
}

// The job's leader started with SIGCHLD and the stop signals blocked (a parent that blocks them
// and then starts it) still sees its step end, and its step begins with nothing blocked.
TEST(JobSignals, AnInheritedMaskHoldsNothingUp) {
  TempDir dir;
  install_child("Qorix-Child");
  const int status = in_child_process([] {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    become_job_driver();
    const ProgramEnd end = start_job_step("Qorix-Child.exe mask.txt mask");
    return end.exited_cleanly() ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(read_file("mask.txt").find("SigBlk:\t0000000000000000"), std::string::npos)
      << read_file("mask.txt");
}

// The programs a leader starts get the default action of every signal but those ignored when the
// leader began: a signal ignored under nohup stays ignored, the leader's own handlers and its own
// ignored file-size signal do not pass on.
TEST(JobSignals, StartedProgramsGetTheDefaultActions) {
  TempDir dir;
  fs::copy_file(QORIX_TEST_CHILD, "Qorix-Child");
  const std::string folder = fs::current_path().string() + "/";
  // Through exec, so that the ignored signal is one the leader began with.
  const pid_t leader = fork();
  if (leader == 0) {
    for (int other = 1; other < NSIG; ++other) signal(other, SIG_DFL);
    signal(SIGHUP, SIG_IGN);
    execl(QORIX_TEST_LEADER, QORIX_TEST_LEADER, folder.c_str(), "mask.txt", "mask",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_EQ(exit_status_of(leader), 0);
  const std::string mask = read_file("mask.txt");
  const auto ignored = mask.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << mask;
  // Signals 1 to 31 only: the C library keeps the real-time signals above them for itself.
  const unsigned long long bits =
      std::stoull(mask.substr(ignored + 8, 16), nullptr, 16) & ((1ull << 31) - 1);
  EXPECT_EQ(bits, 1ull << (SIGHUP - 1)) << mask;
  EXPECT_NE(mask.find("SigBlk:\t0000000000000000"), std::string::npos) << mask;
}

// A stop signal that comes just after the leader looked for one and just before it waits (made
// pending while blocked, so that it is let through by the wait itself) ends each wait at once:
// the wait for a step, which ends the step, and the waits for a pipe's first text and for more of
// it, while its writer keeps it open.
TEST(JobSignals, AStopJustBeforeAWaitEndsIt) {
  TempDir dir;
  install_child("Qorix-Child");
  ASSERT_EQ(mkfifo("log", 0600), 0);
  const auto stop_comes_now = [] {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    kill(getpid(), SIGTERM);
    return stop_signal() == 0;  // not yet seen
  };
  const int step = in_child_process([&] {
    become_job_driver();
    if (!stop_comes_now()) return 2;
    // The program would sleep half a minute and end by itself.
    const ProgramEnd end = start_job_step("Qorix-Child.exe numbers.txt wait");
    return end.how == ProgramEnd::How::kSignal && end.value == SIGTERM && stop_signal() == SIGTERM
               ? 0
               : 1;
  });
  EXPECT_EQ(step, 0) << "the wait for a step";

  // A writer that never writes; the wait for the first text.
  const int first_text = in_child_process([&] {
    become_job_driver();
    const int writer = open("log", O_RDWR | O_NONBLOCK);
    if (!stop_comes_now()) return 2;
    std::FILE* log = open_for_reading("log", true);
    close(writer);
    return log == nullptr ? 0 : 1;
  });
  EXPECT_EQ(first_text, 0) << "the wait for a pipe's first text";

  // A writer that wrote a line and stays; the read after it.
  const int more_text = in_child_process([&] {
    become_job_driver();
    const int writer = open("log", O_RDWR | O_NONBLOCK);
    if (write(writer, "line\n", 5) != 5) return 3;
    std::FILE* log = open_for_reading("log", true);
    if (log == nullptr) return 4;
    char buffer[16];
    if (std::fread(buffer, 1, 5, log) != 5) return 5;
    if (!stop_comes_now()) return 2;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, log);
    const bool failed = got == 0 && std::ferror(log);
    std::fclose(log);
    close(writer);
    return failed ? 0 : 1;
  });
  EXPECT_EQ(more_text, 0) << "the wait for more of a pipe's text";
}

}  // namespace
}  // namespace qorix::platform
