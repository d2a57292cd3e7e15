#pragma once
// A synthetic calculation for the benchmarks: N basis functions, a valid overlap matrix (unit
// diagonal, positive definite) and N MOs orthonormal in its metric.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/matrix.hpp"

namespace qorix::bench {

// S = D^-1/2 Q L Q^T D^-1/2 and C = D^1/2 Q L^-1/2, so that C^T S C = I.
inline void build_system(std::size_t n, Matrix& s, Matrix& c) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  Matrix q = Matrix::identity(n);
  std::vector<double> v(n), qv(n);
  for (int r = 0; r < 24; ++r) {  // a product of reflections: a dense orthogonal matrix
    double norm = 0;
    for (double& x : v) { x = uni(rng); norm += x * x; }
    norm = std::sqrt(norm);
    for (double& x : v) x /= norm;
    gemv(q, Op::kNone, v.data(), qv.data());
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) q.data()[j * n + i] -= 2.0 * qv[i] * v[j];
  }
  std::vector<double> lambda(n);
  for (double& x : lambda) x = 0.6 + 0.8 * (uni(rng) + 1.0) / 2.0;
  Matrix half(n, n);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) half.data()[j * n + i] = q.data()[j * n + i] * std::sqrt(lambda[j]);
  s.resize(n, n);
  syrk(half, Op::kNone, s);
  std::vector<double> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = s.data()[i * n + i];
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) s.data()[j * n + i] /= std::sqrt(d[i] * d[j]);
  for (std::size_t i = 0; i < n; ++i) s.data()[i * n + i] = 1.0;
  c = std::move(q);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) c.data()[j * n + i] *= std::sqrt(d[i]) / std::sqrt(lambda[j]);
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of one N x N dgemm on every core, the yardstick printed beside each figure of a run.
// BLAS goes back to one thread afterwards, as the programs start.
inline double dgemm_seconds(std::size_t n) {
  Matrix a(n, n, 0.5), b(n, n, 0.25), c(n, n, 0.0);
  use_all_blas_threads();
  gemm(a, Op::kNone, b, Op::kNone, c);  // wakes the BLAS threads and touches every page
  // The best of three: a product that another process on the machine interrupted is no yardstick.
  double seconds = 0;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    gemm(a, Op::kNone, b, Op::kNone, c);
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds = round == 0 ? taken : std::min(seconds, taken);
  }
  use_one_blas_thread();
  return seconds;
}

inline double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One run of a built program in the current folder, with the given arguments and environment,
// its console output into run-console.txt and no standard input: its wall time, its own peak
// memory and the CPU time of it and the programs it started, as the benchmarks report them
// beside one dgemm. The program is started through measure_run (beside the benchmark), which
// alone can see its peak.
struct MeasuredRun {
  bool started = false;
  double seconds = 0;
  double peak_kb = 0;
  double cpu_seconds = 0;
};

inline MeasuredRun run_measured(const std::string& program, const std::vector<std::string>& arguments = {},
                                char** environment = environ) {
  static const std::string launcher = []{
    char path[4096] = {};
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, size > 0 ? static_cast<std::size_t>(size) : 0);
    return self.substr(0, self.find_last_of('/') + 1) + "measure_run";
  }();
  const std::string result = "run-peak.txt";
  std::vector<char*> args{const_cast<char*>(launcher.c_str()), const_cast<char*>(result.c_str()),
                          const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "run-console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  MeasuredRun run;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const bool spawned = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, args.data(), environment) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::FILE* peak = std::fopen(result.c_str(), "r");
  if (!peak) return run;
  long kb = 0;
  run.started = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                std::fscanf(peak, "%ld %lf", &kb, &run.cpu_seconds) == 2;
  std::fclose(peak);
  std::remove(result.c_str());
  run.peak_kb = static_cast<double>(kb);
  return run;
}

// The first record of jobstat.txt in the current folder, without its line end.
inline std::string status_line() {
  std::FILE* f = std::fopen("jobstat.txt", "rb");
  char line[128] = {};
  if (f) {
    if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
    std::fclose(f);
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline void write_text(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// One program of the suite (in the folder `bin`) started in the current folder: its wall time and
// peak memory; it succeeded when the status record's first field is 0 afterwards.
struct SuiteFigure {
  double seconds = 0, peak_mb = 0;
  bool ok = false;
};

inline SuiteFigure run_suite_program(const std::string& bin, const char* program) {
  const MeasuredRun measured = run_measured(bin + "/" + program);
  SuiteFigure figure;
  figure.seconds = measured.seconds;
  figure.peak_mb = measured.peak_kb / 1024.0;
  figure.ok = measured.started && status_line().substr(0, 4) == "   0";
  if (!figure.ok) std::printf("  %s failed: jobstat.txt reads \"%s\"\n", program, status_line().c_str());
  return figure;
}

// The command line of the whole-job benchmarks: "[--keep] [N ...]", N rounded down to a multiple
// of `multiple` (default `sizes`, 2000 and 4000 unless given). Returns false after printing the
// usage for --help.
struct JobArguments {
  std::vector<int> sizes;
  bool keep = false;
};
inline bool read_job_arguments(int argc, char** argv, int multiple, JobArguments& out,
                               const std::vector<int>& sizes = {2000, 4000}) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--keep") out.keep = true;
    else if (arg == "--help" || arg == "-h") {
      std::printf("usage: %s [--keep] [N ...]\n", argv[0]);
      return false;
    } else out.sizes.push_back(std::atoi(argv[k]) / multiple * multiple);
  }
  if (out.sizes.empty()) out.sizes = sizes;
  return true;
}

}  // namespace qorix::bench
