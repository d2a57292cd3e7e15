// A job of the driver on a user's terminal is one job as any program's is, under an interactive
// shell that controls jobs: Ctrl-C stops it together with the script that started it, Ctrl-Z
// stops all of it and `fg` finishes it, a pager or a script beside the driver goes on reading the
// terminal while a step runs, and a driver left behind in the background, where the terminal
// cannot be read, ends by itself. A stop signal also ends the driver's read of a log that is a
// pipe whose writer stays open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "job_runner.hpp"

extern char** environ;

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Long enough for any state a test waits for on a busy machine; a wait that ends by it has failed.
constexpr seconds kLimit{60};
constexpr std::string_view kPrompt = "qx$ ";
const std::string kGaussian = " Entering Gaussian System, Link 0=g09\n some output\n";

void pause_a_little() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Checks `done` until it holds, doing `meanwhile` between the checks; false after the limit.
bool wait_until(const std::function<bool()>& done, seconds limit = kLimit,
                const std::function<void()>& meanwhile = pause_a_little) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    meanwhile();
  }
  return true;
}

// The shell a terminal window starts, found on the PATH as the window finds it; empty when none.
std::string find_bash() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/bash";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A program's state letter and session as /proc shows them; nothing once it is gone.
struct ProcessState {
  char state = 0;
  pid_t session = 0;
};

std::optional<ProcessState> process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // The name in parentheses may hold blanks; the fields after it do not.
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name_end + 1));
  ProcessState process;
  pid_t parent = 0, group = 0;
  if (!(fields >> process.state >> parent >> group >> process.session)) return std::nullopt;
  return process;
}

// A program that has ended and waits only to be reaped is gone as far as the user can tell.
bool is_running(pid_t pid) {
  const auto process = process_state(pid);
  return process && process->state != 'Z';
}

// The test's environment with the shell's prompt and a plain terminal, and nothing that would
// have the shell run a file or a command of the user's before each prompt.
std::vector<std::string> shell_environment() {
  std::vector<std::string> settings = {"PS1=" + std::string(kPrompt), "TERM=dumb"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    if (!setting.starts_with("PS1=") && !setting.starts_with("TERM=") &&
        !setting.starts_with("PROMPT_COMMAND=") && !setting.starts_with("BASH_ENV=") &&
        !setting.starts_with("ENV="))
      settings.emplace_back(setting);
  }
  return settings;
}

// An interactive shell with job control on a pseudo-terminal of its own, as a terminal window
// runs it: what the test types reaches the shell or its foreground job through the terminal, and
// what they print is read back from it. The shell prompts with kPrompt and echoes nothing of its
// own (no line editing), so that the output holds the programs' text and the terminal's echo.
class TerminalShell {
 public:
  TerminalShell() {
    const std::string bash = find_bash();
    if (bash.empty()) {
      failure_ = "bash is not installed";
      return;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      failure_ = "no pseudo-terminal can be opened here";
      return;
    }
    const std::string terminal = ptsname(master_);
    // Built before the fork: the child only makes system calls.
    std::vector<std::string> words = {bash, "--norc", "--noprofile", "--noediting", "+o", "history",
                                      "-i"};
    std::vector<std::string> settings = shell_environment();
    std::vector<char*> argv, envp;
    for (auto& word : words) argv.push_back(word.data());
    for (auto& setting : settings) envp.push_back(setting.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    shell_ = fork();
    if (shell_ == 0) {
      setsid();
      const int tty = open(terminal.c_str(), O_RDWR | O_NOCTTY);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
      for (int stream : {0, 1, 2}) dup2(tty, stream);
      if (tty > 2) close(tty);
      close(master_);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    // Only a missing shell or terminal is a reason to skip; one that never prompts fails the test.
    if (!wait_for(kPrompt)) {
      failure_ = "the shell on the pseudo-terminal shows no prompt";
      ADD_FAILURE() << failure_ << ": " << output_;
    }
  }

  // Hanging up the terminal ends the shell, which passes the hang-up on to the jobs it knows.
  ~TerminalShell() {
    if (master_ >= 0) close(master_);
    if (shell_ <= 0) return;
    int status = 0;
    if (!::qorix::testing::wait_until([&] { return waitpid(shell_, &status, WNOHANG) == shell_; },
                                      seconds(20))) {
      kill(shell_, SIGKILL);
      waitpid(shell_, &status, 0);
    }
  }
  TerminalShell(const TerminalShell&) = delete;
  TerminalShell& operator=(const TerminalShell&) = delete;

  bool started() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  const std::string& output() const { return output_; }

  void type(std::string_view text) { (void)!write(master_, text.data(), text.size()); }

  // Reads the terminal until `done` holds (false after the limit).
  bool wait_until(const std::function<bool()>& done, seconds limit = kLimit) {
    return ::qorix::testing::wait_until(done, limit, [this] { read_output(); });
  }

  // Reads the terminal until `marker` shows after what earlier waits took; the text up to and
  // with it, or nothing after the limit.
  std::optional<std::string> wait_for(std::string_view marker, seconds limit = kLimit) {
    std::size_t at = std::string::npos;
    if (!wait_until([&] { return (at = output_.find(marker, taken_)) != std::string::npos; }, limit))
      return std::nullopt;
    std::string text = output_.substr(taken_, at + marker.size() - taken_);
    taken_ = at + marker.size();
    return text;
  }

  // A command line typed at the prompt; what shows until the next prompt.
  std::optional<std::string> run(std::string_view command) {
    type(std::string(command) + "\n");
    return wait_for(kPrompt);
  }

  // The programs of the terminal's session but the shell: its jobs and all they started.
  std::vector<pid_t> job_programs() const {
    std::vector<pid_t> programs;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      const auto process = process_state(pid);
      if (pid != shell_ && process && process->session == shell_ && process->state != 'Z')
        programs.push_back(pid);
    }
    return programs;
  }

  // "pid:state" of each program of the jobs, for a failure's message.
  std::string describe_jobs() const {
    std::string text;
    for (pid_t pid : job_programs()) {
      const auto process = process_state(pid);
      text += " " + std::to_string(pid) + ":" + (process ? process->state : '-');
    }
    return text.empty() ? " none" : text;
  }

 private:
  void read_output() {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    // With every program of the terminal gone the master reads EIO at once.
    if (got <= 0) return pause_a_little();
    output_.append(buffer, static_cast<std::size_t>(got));
  }

  int master_ = -1;
  pid_t shell_ = -1;
  std::string failure_;
  std::string output_;
  std::size_t taken_ = 0;
};

// Every program but the driver a stand-in, and the job's log.
void prepare_job(const std::string& plan) {
  install_all_fakes();
  fs::copy_file(built_program("Qorix"), "Qorix");
  write_file("mol.log", kGaussian);
  write_file("fake-plan.txt", plan);
}

// Types a command line that starts a job and reads the terminal until the job's Qorix-L holds.
bool start_until_the_step_holds(TerminalShell& shell, const std::string& command) {
  shell.type(command + "\n");
  return shell.wait_until([] { return fs::exists("Qorix-L.pids"); });
}

std::vector<pid_t> pids_in(const std::string& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

// Ctrl-C reaches every program of the foreground job: the script that started the driver stops
// with it instead of going on to its next command, the driver reports the stop, and nothing of
// the job runs on.
TEST(DriverOnTerminal, CtrlCStopsTheScriptThatStartedTheJob) {
  TempDir dir;
  TerminalShell shell;
  if (!shell.started()) GTEST_SKIP() << shell.failure();
  prepare_job("Qorix-L hold 30\n");
  write_file("job.sh", "./Qorix mol.log; echo \"went on after $?\"\n");
  ASSERT_TRUE(start_until_the_step_holds(shell, "bash job.sh")) << shell.output();
  const std::vector<pid_t> step = pids_in("Qorix-L.pids");
  shell.type("\x03");
  const auto text = shell.wait_for(kPrompt);
  ASSERT_TRUE(text) << shell.output();
  EXPECT_EQ(text->find("went on after"), std::string::npos) << *text;
  EXPECT_EQ(count_of(*text, stop_line(SIGINT)), 1) << *text;
  EXPECT_TRUE(shell.wait_until([&] {
    return shell.job_programs().empty() &&
           std::none_of(step.begin(), step.end(), [](pid_t pid) { return is_running(pid); });
  })) << "left running:" << shell.describe_jobs();
}

// Ctrl-Z stops every program of the job, so that the shell reports the job stopped; `fg`
// continues all of it and the job ends as it would have: with status 0 after the job-end tool.
TEST(DriverOnTerminal, CtrlZStopsTheWholeJobAndFgFinishesIt) {
  struct Case {
    const char* name;
    const char* command;
  };
  const std::vector<Case> cases = {
      {"the driver", "./Qorix mol.log"},
      {"a script that runs the driver", "bash job.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TerminalShell shell;
    if (!shell.started()) GTEST_SKIP() << shell.failure();
    prepare_job("Qorix-L hold 5\n");
    write_file("job.sh", "./Qorix mol.log\n");
    ASSERT_TRUE(start_until_the_step_holds(shell, c.command)) << shell.output();
    shell.type("\x1a");
    const auto stopped = shell.wait_for(kPrompt);
    ASSERT_TRUE(stopped) << shell.output() << "\nprograms of the job:" << shell.describe_jobs();
    EXPECT_NE(stopped->find("Stopped"), std::string::npos) << *stopped;
    EXPECT_TRUE(shell.wait_until([&] {
      const auto programs = shell.job_programs();
      return !programs.empty() && std::all_of(programs.begin(), programs.end(), [](pid_t pid) {
        const auto process = process_state(pid);
        return process && process->state == 'T';
      });
    })) << "programs of the job:" << shell.describe_jobs();
    const auto finished = shell.run("fg; echo fg-ended=$?");
    ASSERT_TRUE(finished) << shell.output();
    EXPECT_NE(finished->find("fg-ended=0"), std::string::npos) << *finished;
    EXPECT_EQ(last_step(), "Qorix-p9 status=0");
  }
}

// A program of the same job as the driver reads the terminal while a step runs, as a pager behind
// the driver asks for a key or a script that runs the driver in the background asks a question:
// the job keeps the terminal's foreground, so the line typed reaches that program, nothing of the
// job is stopped for reading from the background, and the job runs to its end.
TEST(DriverOnTerminal, AProgramBesideTheDriverReadsTheTerminalWhileAStepRuns) {
  // Before the step runs the driver's group holds the terminal in any case; the reader asks only
  // once the step runs, when a step that took the foreground would leave it in the background.
  const std::string once_the_step_runs = "until [ -e Qorix-L.pids ]; do sleep 0.1; done; ";
  struct Case {
    const char* name;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"a pager behind the driver",
       "./Qorix mol.log | sh -c '" + once_the_step_runs + "read x </dev/tty; echo READ=$x; cat'"},
      {"a script that runs the driver in the background",
       "bash -c \"./Qorix mol.log >bg.out & " + once_the_step_runs + "read x; echo READ=\\$x; wait\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TerminalShell shell;
    if (!shell.started()) GTEST_SKIP() << shell.failure();
    prepare_job("Qorix-L hold 5\n");
    ASSERT_TRUE(start_until_the_step_holds(shell, c.command)) << shell.output();
    shell.type("hello\n");
    const auto text = shell.wait_for(kPrompt);
    ASSERT_TRUE(text) << shell.output();
    EXPECT_NE(text->find("READ=hello"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Stopped"), std::string::npos) << *text;
    EXPECT_EQ(last_step(), "Qorix-p9 status=0");
  }
}

// A driver in the background that wants a line of the terminal (the file name at its prompt, or
// Enter after a failed job whose files NOCLEANUP keeps) reads it as any program does: the terminal
// stops it ("Stopped (tty input)"), and after `fg` it takes the line typed and goes on.
TEST(DriverOnTerminal, ADriverInTheBackgroundThatWantsTheTerminalIsStoppedByIt) {
  struct Case {
    const char* name;
    std::string plan;
    std::string parameters;
    std::string command;
    std::string answer;
    int status;
  };
  const std::vector<Case> cases = {
      {"at its prompt", "", "", "./Qorix", "mol.log\n", 0},
      {"at the pause after a failed job", "Qorix-S exit 0 status 11\n", "NOCLEANUP\n",
       "./Qorix mol.log", "\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TerminalShell shell;
    if (!shell.started()) GTEST_SKIP() << shell.failure();
    prepare_job(c.plan);
    if (!c.parameters.empty()) write_file("qorixpar.txt", "# --- Qorix. Version 6.52\n" + c.parameters);
    ASSERT_TRUE(shell.run(c.command + " >con.txt 2>&1 & echo $! >driver.pid")) << shell.output();
    const std::vector<pid_t> driver = pids_in("driver.pid");
    ASSERT_EQ(driver.size(), 1u) << read_file("driver.pid");
    const auto state_is = [&](char state) {
      const auto process = process_state(driver[0]);
      return process && process->state == state;
    };
    ASSERT_TRUE(shell.wait_until([&] { return state_is('T'); }, seconds(20)))
        << read_file("con.txt") << "\nprograms of the job:" << shell.describe_jobs();
    const auto jobs = shell.run("jobs");
    ASSERT_TRUE(jobs) << shell.output();
    EXPECT_NE(jobs->find("Stopped"), std::string::npos) << *jobs;
    shell.type("fg; echo fg-ended=$?\n");
    // In the foreground it reads again, and waits for the line.
    ASSERT_TRUE(shell.wait_until([&] { return state_is('S'); })) << shell.output();
    shell.type(c.answer);
    const auto finished = shell.wait_for(kPrompt);
    ASSERT_TRUE(finished) << shell.output();
    EXPECT_NE(finished->find("fg-ended=" + std::to_string(c.status)), std::string::npos)
        << *finished << read_file("con.txt");
  }
}

// A driver started in the background of a subshell that has ended is alone in its process group,
// which no shell will continue: the job-end tool cannot read the terminal there, skips its wait
// for Enter after the failed job, and the driver ends by itself.
TEST(DriverOnTerminal, ADriverLeftInTheBackgroundEndsWhereTheTerminalCannotBeRead) {
  TempDir dir;
  TerminalShell shell;
  if (!shell.started()) GTEST_SKIP() << shell.failure();
  // The real job-end tool, which waits for Enter after a failed job; the conversion fails only once
  // the shell has the terminal back, so that the tool reads it from the background.
  prepare_job("Qorix-P8 await go\nQorix-P8 status 201\n");
  fs::copy_file(built_program("Qorix-p9"), "Qorix-p9", fs::copy_options::overwrite_existing);
  write_file("junk.log", "no package wrote this\n");
  EXPECT_TRUE(shell.run("( ./Qorix junk.log </dev/tty >out.txt 2>&1 & echo $! >driver.pid )"))
      << shell.output();
  const std::vector<pid_t> driver = pids_in("driver.pid");
  ASSERT_EQ(driver.size(), 1u) << read_file("driver.pid");
  write_file("go", "");
  const bool ended = shell.wait_until([&] { return !is_running(driver[0]); });
  if (!ended) kill(driver[0], SIGKILL);
  EXPECT_TRUE(ended) << read_file("out.txt");
  EXPECT_NE(read_file("out.txt").find(" Error Code:  201"), std::string::npos) << read_file("out.txt");
}

// A stop signal ends the driver's read of its log at once when the log is a named pipe whose
// writer keeps it open without writing more: the driver reports the stop, removes what the job
// wrote, starts nothing more and ends by the signal, long before the writer would close.
TEST(DriverStop, ASignalEndsTheReadOfALogWhoseWriterStaysOpen) {
  constexpr seconds kWriterOpen{120};
  constexpr seconds kPromptly{15};
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    prepare_job("");
    fs::remove("mol.log");
    ASSERT_EQ(mkfifo("mol.log", 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      const int log = open("mol.log", O_WRONLY);
      (void)!write(log, kGaussian.data(), kGaussian.size());
      sleep(static_cast<unsigned>(kWriterOpen.count()));
      _exit(0);
    }
    const pid_t driver = fork();
    if (driver == 0) {
      const int nothing = open("/dev/null", O_RDONLY);
      const int output = open("driver.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(nothing, 0);
      dup2(output, 1);
      dup2(output, 2);
      execl("./Qorix", "./Qorix", "mol.log", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The driver copies the log into INPUT.qor and then sleeps, waiting for more of it.
    EXPECT_TRUE(wait_until([&] {
      const auto process = process_state(driver);
      return fs::exists("INPUT.qor") && process && process->state == 'S';
    })) << read_file("driver.out");
    kill(driver, signal);
    int status = 0;
    const bool ended =
        wait_until([&] { return waitpid(driver, &status, WNOHANG) == driver; }, kPromptly);
    if (!ended) {
      kill(driver, SIGKILL);
      waitpid(driver, &status, 0);
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    const std::string output = read_file("driver.out");
    EXPECT_TRUE(ended) << "no end within " << kPromptly.count() << " s\n" << output;
    if (!ended) continue;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << output;
    EXPECT_EQ(count_of(output, stop_line(signal)), 1) << output;
    EXPECT_EQ(last_step(), "Qorix-p9 status=none");
    EXPECT_FALSE(fs::exists("INPUT.qor"));
  }
}

}  // namespace
}  // namespace qorix::testing
