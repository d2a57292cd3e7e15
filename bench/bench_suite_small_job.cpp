// A small everyday job, as a user runs it: the driver Qorix on a Gaussian log of N basis functions
// (a synthetic log, bench/synthetic_log.hpp, or a log named with --log), the whole default job
// (conversion, Qorix-L, Qorix-S three times, the job-end tool). The job runs several times with
// every core and several times with one BLAS thread (OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1),
// the two interleaved so that a change in the machine's load falls on both alike. Printed: the
// median wall time and the median CPU time (user and system, of the driver and every program it
// started) of both and their ratios, beside one N x N dgemm on every core measured in the same
// run, and the machine's load before and after.
// Usage: bench_suite_small_job [--keep] [--runs K] [--log FILE] [N ...]   (default N 200, K 9)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "synthetic_log.hpp"
#include "synthetic_system.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJobLog = "job.log";
// Variables that set the BLAS thread count: left out for the job on every core.
constexpr const char* kThreadVariables[] = {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "GOTO_NUM_THREADS"};

// The environment as the benchmark has it, without the thread counts, and with them at one.
struct Environments {
  std::vector<std::string> every_core_text, one_thread_text;
  std::vector<char*> every_core, one_thread;
};

void build_environments(Environments& out) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool thread_count = false;
    for (const char* name : kThreadVariables)
      thread_count = thread_count || (std::strncmp(*entry, name, std::strlen(name)) == 0 && (*entry)[std::strlen(name)] == '=');
    if (!thread_count) out.every_core_text.emplace_back(*entry);
  }
  out.one_thread_text = out.every_core_text;
  out.one_thread_text.emplace_back("OPENBLAS_NUM_THREADS=1");
  out.one_thread_text.emplace_back("OMP_NUM_THREADS=1");
  for (std::string& entry : out.every_core_text) out.every_core.push_back(entry.data());
  for (std::string& entry : out.one_thread_text) out.one_thread.push_back(entry.data());
  out.every_core.push_back(nullptr);
  out.one_thread.push_back(nullptr);
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The basis size a Gaussian log states (" 60 basis functions, ..."), 0 when it states none.
int basis_size_of(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find(" basis functions,");
    if (at != std::string::npos) return std::atoi(line.c_str());
  }
  return 0;
}

struct JobTimes {
  std::vector<double> wall, cpu;
  int failed = 0;
};

// One whole job in the current folder; a job counts when the driver reports a normal end.
void run_job(const fs::path& driver, char** environment, JobTimes& times) {
  const qorix::bench::MeasuredRun run = qorix::bench::run_measured(driver.string(), {kJobLog}, environment);
  std::ifstream console("run-console.txt");
  const std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
  if (!run.started || text.find("Normal Termination") == std::string::npos) {
    ++times.failed;
    return;
  }
  times.wall.push_back(run.seconds);
  times.cpu.push_back(run.cpu_seconds);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The options of this benchmark taken out of the command line; what is left goes to the
// whole-job routine.
struct SmallJobOptions {
  int runs = 9;
  std::string log;
  std::vector<char*> rest;
};

SmallJobOptions read_options(int argc, char** argv) {
  SmallJobOptions options;
  options.rest.push_back(argv[0]);
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++k]));
    } else if (std::strcmp(argv[k], "--log") == 0 && k + 1 < argc) {
      options.log = fs::absolute(argv[++k]).string();
    } else {
      options.rest.push_back(argv[k]);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  SmallJobOptions options = read_options(argc, argv);
  qorix::bench::JobArguments arguments;
  if (!qorix::bench::read_job_arguments(static_cast<int>(options.rest.size()), options.rest.data(), 1, arguments,
                                        {200})) {
    std::printf("       %s [--runs K] [--log FILE]: K jobs of each kind (default 9), on FILE in place of\n"
                "       a synthetic log of N basis functions\n",
                argv[0]);
    return 0;
  }
  if (!options.log.empty()) arguments.sizes = {0};
  const fs::path driver = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "Qorix";
  const fs::path root = fs::temp_directory_path() / ("qorix-bench-small-job-" + std::to_string(getpid()));
  Environments environments;
  build_environments(environments);
  for (int n : arguments.sizes) {
    fs::remove_all(root);
    fs::create_directories(root);
    fs::current_path(root);
    std::string source;
    if (options.log.empty()) {
      if (!qorix::bench::write_synthetic_system_log(kJobLog, n)) {
        std::printf("cannot write the log in %s\n", root.c_str());
        return 1;
      }
      source = "synthetic log";
    } else {
      fs::copy_file(options.log, kJobLog);
      n = basis_size_of(kJobLog);
      source = fs::path(options.log).filename().string();
    }
    const double log_mb = static_cast<double>(fs::file_size(kJobLog)) / 1e6;
    const std::string load_before = load_average();
    JobTimes every_core, one_thread;
    for (int round = 0; round < options.runs; ++round) {
      run_job(driver, environments.every_core.data(), every_core);
      run_job(driver, environments.one_thread.data(), one_thread);
    }
    const std::string load_after = load_average();
    const double dgemm = qorix::bench::dgemm_seconds(static_cast<std::size_t>(std::max(n, 1)));

    const double wall_all = median(every_core.wall), cpu_all = median(every_core.cpu);
    const double wall_one = median(one_thread.wall), cpu_one = median(one_thread.cpu);
    std::printf("N = %d (%s, %.2f MB); one N x N dgemm on every core: %.6f s; load %s before, %s after\n", n,
                source.c_str(), log_mb, dgemm, load_before.c_str(), load_after.c_str());
    std::printf("  the whole default job, median of %zu and %zu runs, interleaved:\n", every_core.wall.size(),
                one_thread.wall.size());
    std::printf("    every core        wall %7.3f s = %8.0f dgemm-times, CPU %7.3f s\n", wall_all, wall_all / dgemm,
                cpu_all);
    std::printf("    one BLAS thread   wall %7.3f s = %8.0f dgemm-times, CPU %7.3f s\n", wall_one, wall_one / dgemm,
                cpu_one);
    if (wall_one > 0 && cpu_one > 0)
      std::printf("    every core / one  wall %7.2f (goal at most 1.10),   CPU %7.2f (goal at most 2)\n",
                  wall_all / wall_one, cpu_all / cpu_one);
    if (every_core.failed + one_thread.failed > 0)
      std::printf("    jobs without a normal end: %d on every core, %d on one thread (--keep keeps their files)\n",
                  every_core.failed, one_thread.failed);
    std::fflush(stdout);
    fs::current_path("/");
  }
  if (arguments.keep) std::printf("files of the last job kept in %s\n", root.c_str());
  else fs::remove_all(root);
  return 0;
}
