#pragma once
// Runs a built program the way a user does: in the test's working directory, with a scripted
// standard input (or none), the console output captured and the exit status kept; optionally
// under an address-space limit, as a batch system's `ulimit -v` sets it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qorix::testing {

struct ProgramRun {
  std::string output;
  bool finished = false;  // ended by itself within the time limit
  int exit_status = -1;   // -1 when it did not exit normally
};

// Starts the program with the pipes as its standard streams; the limit, when not 0, is set in the
// child between fork and exec, so that the program's loader and libraries start under it too,
// and the child leads a process group of its own, so that a run that never ends is stopped with
// every program it started.
inline pid_t start_child(char** argv, const int in_pipe[2], const int out_pipe[2],
                         std::size_t address_space_limit) {
  if (address_space_limit != 0) {
    const rlimit limit{address_space_limit, address_space_limit};
    const pid_t child = fork();
    if (child == 0) {
      // Only calls that are safe in the child of a threaded process.
      setpgid(0, 0);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(out_pipe[1], 2);
      close(in_pipe[1]);
      close(out_pipe[0]);
      execve(argv[0], argv, environ);
      _exit(127);
    }
    if (child < 0) throw std::runtime_error("fork failed");
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  return child;
}

// A program that has not ended after `limit` is taken to hang and is killed.
inline ProgramRun run_program(const std::filesystem::path& program,
                              const std::vector<std::string>& args, const std::string& input = {},
                              std::chrono::seconds limit = std::chrono::seconds(60),
                              std::size_t address_space_limit = 0) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = start_child(argv.data(), in_pipe, out_pipe, address_space_limit);
  close(in_pipe[0]);
  close(out_pipe[1]);
  // Scripted answers are short; the pipe takes them whole, and closing it is the end of input.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(in_pipe[1], input.data(), input.size());
  close(in_pipe[1]);

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    pollfd fd{out_pipe[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
    if (got <= 0) {
      run.finished = true;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  if (!run.finished) kill(address_space_limit != 0 ? -child : child, SIGKILL);
  close(out_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

}  // namespace qorix::testing
