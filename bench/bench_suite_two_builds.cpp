// Two builds of the suite side by side on the same jobs, as a user runs them: the whole default
// job on a small Gaussian log (g09-dvb_sp.out of the fixtures, or a log named with --log) and the
// FO job of the bundled BH3 + CO example (examples/: complex.log with fragm1.log and fragm2.log).
// Each round runs every job once with each build, the builds taking turns at going first, so that
// a change in the machine's load falls on both alike; each job runs in a fresh folder. Printed:
// for each job and build the median wall time and the median CPU time (user and system, of the
// driver and every program it started) and the second build's over the first's, beside one N x N
// dgemm on every core measured in the same run (N 200), and the machine's load before and after.
// What it is for: the cost of a change in how the driver runs its steps, which no single program's
// benchmark sees.
// Usage: bench_suite_two_builds [--runs K] [--log FILE] FIRST-BIN SECOND-BIN   (default K 15)
//   FIRST-BIN, SECOND-BIN: the folders holding Qorix and the other programs of each build
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "synthetic_system.hpp"

namespace {

namespace fs = std::filesystem;

// The repository this benchmark was built from, beside which the fixtures lie.
const fs::path kRepository = fs::path(__FILE__).parent_path().parent_path();

struct Job {
  const char* name;
  std::vector<fs::path> inputs;        // copied into the job's fresh folder
  std::vector<std::string> arguments;  // of the driver
};

struct Times {
  std::vector<double> wall, cpu;
  int failed = 0;
};

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One whole job in a fresh folder under `root`; it counts when the driver reports a normal end.
void run_job(const fs::path& bin, const Job& job, const fs::path& root, Times& times) {
  fs::remove_all(root);
  fs::create_directories(root);
  fs::current_path(root);
  for (const fs::path& input : job.inputs) fs::copy_file(input, root / input.filename());
  const qorix::bench::MeasuredRun run = qorix::bench::run_measured((bin / "Qorix").string(), job.arguments);
  std::ifstream console("run-console.txt");
  const std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
  fs::current_path("/");
  if (!run.started || text.find("Normal Termination") == std::string::npos) {
    ++times.failed;
    return;
  }
  times.wall.push_back(run.seconds);
  times.cpu.push_back(run.cpu_seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  fs::path log = kRepository.parent_path() / "shared" / "fixtures" / "gaussian" / "g09-dvb_sp.out";
  std::vector<fs::path> bins;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else if (std::strcmp(argv[k], "--log") == 0 && k + 1 < argc) {
      log = fs::absolute(argv[++k]);
    } else {
      bins.push_back(fs::absolute(argv[k]));
    }
  }
  if (bins.size() != 2) {
    std::printf("usage: %s [--runs K] [--log FILE] FIRST-BIN SECOND-BIN\n", argv[0]);
    return 2;
  }
  for (const fs::path& bin : bins) {
    if (!fs::exists(bin / "Qorix")) {
      std::printf("no Qorix in %s\n", bin.c_str());
      return 1;
    }
  }
  const fs::path examples = kRepository / "examples";
  std::vector<Job> jobs = {
      {"the whole default job", {log}, {log.filename().string()}},
      {"the FO job of examples/", {examples / "complex.log", examples / "fragm1.log", examples / "fragm2.log"},
       {"complex.log", "FO"}},
  };
  for (const Job& job : jobs)
    for (const fs::path& input : job.inputs)
      if (!fs::exists(input)) {
        std::printf("%s: %s is missing\n", job.name, input.c_str());
        return 1;
      }
  const fs::path root = fs::temp_directory_path() / ("qorix-bench-two-builds-" + std::to_string(getpid()));
  const std::string load_before = load_average();
  std::vector<std::array<Times, 2>> times(jobs.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      for (int turn = 0; turn < 2; ++turn) {
        const int build = (round + turn) % 2;
        run_job(bins[static_cast<std::size_t>(build)], jobs[j], root, times[j][static_cast<std::size_t>(build)]);
      }
    }
  }
  const std::string load_after = load_average();
  fs::remove_all(root);
  constexpr std::size_t kYardstick = 200;
  const double dgemm = qorix::bench::dgemm_seconds(kYardstick);

  std::printf("first  %s\nsecond %s\n", bins[0].c_str(), bins[1].c_str());
  std::printf("%d rounds, interleaved; one %zu x %zu dgemm on every core: %.6f s; load %s before, %s after\n",
              runs, kYardstick, kYardstick, dgemm, load_before.c_str(), load_after.c_str());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    std::printf("  %s (%s), medians:\n", jobs[j].name, jobs[j].arguments.front().c_str());
    for (int build = 0; build < 2; ++build) {
      const Times& t = times[j][static_cast<std::size_t>(build)];
      const double wall = median(t.wall);
      std::printf("    %-6s  wall %7.3f s = %7.0f dgemm-times, CPU %7.3f s", build == 0 ? "first" : "second", wall,
                  wall / dgemm, median(t.cpu));
      if (t.failed > 0) std::printf("   (%d jobs without a normal end)", t.failed);
      std::printf("\n");
    }
    const double first_wall = median(times[j][0].wall), first_cpu = median(times[j][0].cpu);
    if (first_wall > 0 && first_cpu > 0)
      std::printf("    second / first  wall %5.3f, CPU %5.3f\n", median(times[j][1].wall) / first_wall,
                  median(times[j][1].cpu) / first_cpu);
  }
  return 0;
}
