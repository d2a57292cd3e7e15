#pragma once
// Runs the built job-control programs the way a user does: in the test's working directory, with
// a scripted standard input (or none) and the console output captured.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.hpp"

extern char** environ;

namespace qorix::testing {

struct ProgramRun {
  std::string output;
  bool finished = false;  // ended by itself within the time limit
};

inline ProgramRun run_program(const std::filesystem::path& program,
                              const std::vector<std::string>& args, const std::string& input = {}) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + program.string());
  // Scripted answers are short; the pipe takes them whole, and closing it is the end of input.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(in_pipe[1], input.data(), input.size());
  close(in_pipe[1]);

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
  if (!run.finished) kill(child, SIGKILL);
  close(out_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return run;
}

inline std::filesystem::path built_program(const char* name) { return bin_dir() / name; }

// Copies the fake program into the working directory under each name.
inline void install_fakes(const std::vector<std::string>& names) {
  for (const auto& name : names)
    std::filesystem::copy_file(QORIX_FAKE_PROGRAM, name,
                               std::filesystem::copy_options::overwrite_existing);
}

// Every program the driver requires, as fakes.
inline void install_all_fakes() {
  install_fakes({"Qorix-p1", "Qorix-p11", "Qorix-p9", "Qorix-P8", "Qorix-FO", "Qorix-L", "Qorix-S"});
}

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::set<std::string> listing() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

inline void touch(const std::vector<std::string>& names) {
  for (const auto& name : names) write_file(name, name + "\n");
}

}  // namespace qorix::testing
