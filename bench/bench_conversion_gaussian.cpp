// Conversion speed of Qorix-p11 on a synthetic Gaussian 09 log of N basis functions (overlap
// printout and full MO coefficients, in the column layout of real logs, including the shifted
// MO rows of logs with more than 999 basis functions). Not a test: run by hand,
//   bench_conversion_gaussian [--keep] [--phases] [--log FILE] [N ...]   (default 1000 4000)
// --keep leaves the working folder (log and intermediate files of the last N) for a look;
// --phases also times the steps of the conversion one by one (pre-scan, the reader that streams
// the coefficient and overlap files, the other writers), calling them as the converter does;
// --log FILE converts that log instead of a synthetic one (N is then ignored).
// Figures: log size, wall and CPU seconds (user + system), MB of log per second on each, peak
// memory against the size of the coefficient and overlap matrices (which the conversion no
// longer holds); then the built Qorix-p11 run as a program on the same log, with its own wall
// time and peak memory. Wall time includes handing the written files (about as large as the
// log) to the page cache; CPU time is that of every thread of the process (the parsing and
// formatting run on all cores).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/converter.hpp"
#include "conversion/intermediate_writer.hpp"
#include "conversion/package_reader.hpp"
#include "synthetic_log.hpp"
#include "synthetic_system.hpp"

namespace {

// Each timed conversion starts without the files of the one before: replacing them would add
// the release of a few hundred MB of cached file pages to the figure.
void remove_outputs() {
  for (const char* name : {"qorix.c", "qorix.o", "qorix.e", "qorix.g", "qorix.aa", "qorix.ab", "qorix.ao", "INPUT.ind"})
    std::filesystem::remove(name);
}

// The synthetic log with random printed values (a valid overlap matrix is not needed to time the
// conversion).
void write_log(const std::string& path, int n) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const bool written = qorix::bench::write_gaussian_log(
      path, n, [&](int, int) { return 0.3 * uniform(random); }, [&](int, int) { return uniform(random); });
  if (!written) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Wall and CPU (user + system) seconds since construction, the CPU time of all threads.
class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpu_now()) {}
  double wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(); }
  double cpu() const { return cpu_now() - cpu_; }

 private:
  static double cpu_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

void print_phase(const char* name, const Stopwatch& clock, double log_mb) {
  const double wall = clock.wall(), cpu = clock.cpu();
  std::printf("         %-22s wall %7.3f s  cpu %7.3f s  (%8.1f MB/s of log on cpu)\n", name, wall, cpu,
              cpu > 0 ? log_mb / cpu : 0.0);
}

// The converter's steps one by one, as QORIXP11 runs them, with their own clocks. The reader
// streams both matrices into their files, so its figure includes formatting and writing them.
void run_phases(double log_mb) {
  using namespace qorix::conversion;
  Stopwatch prescan;
  qorix::TextReader input("INPUT.qor");
  JobSummary job = READMOLINFO(18, input);
  print_phase("pre-scan", prescan, log_mb);
  input.close();
  OrbitalData data(job.spin_sets, job.basis_count, job.mo_count, Matrices::kStreamed);
  RunSettings run;
  run.package_code = 18;
  Stopwatch reader;
  {
    RecordStream coefficients("qorix.c", qorix::conversion::kCoefficientRecord, coefficient_header(job, run, data));
    RecordStream overlap("qorix.o", qorix::conversion::kOverlapRecord);
    qorix::TextReader again("INPUT.qor");
    READGAUSSIAN(18, again, data, {coefficients, overlap});
    coefficients.commit();
    overlap.commit();
  }
  print_phase("reader and qorix.c/.o", reader, log_mb);
  Stopwatch rest;
  write_energies("qorix.e", job, data);
  write_symmetry("qorix.g", data);
  write_atom_map("INPUT.ind", data);
  write_angular("qorix.aa", data);
  write_elements("qorix.ab", data);
  write_ao_labels("qorix.ao", data);
  print_phase("other files", rest, log_mb);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool keep = false, phases = false;
  std::string log_file;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--keep") keep = true;
    else if (arg == "--phases") phases = true;
    else if (arg == "--log" && k + 1 < argc) log_file = std::filesystem::absolute(argv[++k]).string();
    else if (arg == "--help" || arg == "-h") {
      std::printf("usage: %s [--keep] [--phases] [--log FILE] [N ...]\n", argv[0]);
      return 0;
    } else sizes.push_back(std::atoi(argv[k]));
  }
  const std::string converter =
      (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "Qorix-p11").string();
  if (!log_file.empty()) sizes = {0};
  if (sizes.empty()) sizes = {1000, 4000};
  const auto root = std::filesystem::temp_directory_path() / ("qorix-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::filesystem::current_path(root);
  // The converter's console lines and its pause belong to a person watching; not timed here.
  std::fflush(stdout);
  const int console = dup(1);
  std::printf("%6s %8s %8s %8s %9s %9s %10s %10s %7s\n", "N", "log MB", "wall s", "cpu s",
              "MB/s wall", "MB/s cpu", "peak RSS", "matrices", "ratio");
  for (int n : sizes) {
    if (log_file.empty()) {
      write_log("INPUT.qor", n);
    } else {
      std::filesystem::copy_file(log_file, "INPUT.qor", std::filesystem::copy_options::overwrite_existing);
    }
    std::FILE* status = std::fopen("jobstat.txt", "wb");
    std::fputs("   1   0   0  18   1\nbench.log\n", status);
    std::fclose(status);
    const double log_mb = std::filesystem::file_size("INPUT.qor") / 1e6;
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    remove_outputs();
    Stopwatch clock;
    qorix::conversion::QORIXP11();
    const double wall = clock.wall(), cpu = clock.cpu();
    std::fflush(stdout);
    dup2(console, 1);
    char check[64] = {};
    std::FILE* done = std::fopen("jobstat.txt", "rb");
    const bool ok = done && std::fgets(check, sizeof check, done) && std::string(check).substr(0, 4) == "   0";
    if (done) std::fclose(done);
    if (n == 0) {
      // The basis size of a given log, from the header of what it converted to.
      std::FILE* c = std::fopen("qorix.c", "rb");
      char record[256];
      for (int r = 0; c && r < 7 && std::fgets(record, sizeof record, c); ++r)
        if (r == 6) n = std::atoi(record);
      if (c) std::fclose(c);
    }
    const double matrices_mb = 2.0 * 8.0 * n * static_cast<double>(n) / 1e6;
    const double rss = peak_rss_mb();
    std::printf("%6d %8.1f %8.3f %8.3f %9.1f %9.1f %10.1f %10.1f %7.2f\n", n, log_mb, wall, cpu,
                log_mb / wall, log_mb / cpu, rss, matrices_mb, rss / matrices_mb);
    // Measured after the peak memory was read, which its three matrices would otherwise raise
    // (run one N at a time for the memory figure of a larger N).
    const double yardstick = qorix::bench::dgemm_seconds(static_cast<std::size_t>(n));
    std::printf("       one N x N dgemm on every core: %.3f s (conversion = %.2f dgemm-times)\n",
                yardstick, wall / yardstick);
    if (!ok) std::printf("       conversion failed: jobstat.txt reads \"%s\"\n", check);
    // The program itself, on the same log: its own peak memory is the figure that counts.
    std::FILE* again = std::fopen("jobstat.txt", "wb");
    std::fputs("   1   0   0  18   1\nbench.log\n", again);
    std::fclose(again);
    remove_outputs();
    const qorix::bench::MeasuredRun program = qorix::bench::run_measured(converter);
    if (program.started)
      std::printf("       Qorix-p11 as a program: %.3f s (%.2f dgemm-times), own peak %.1f MB\n",
                  program.seconds, program.seconds / yardstick, program.peak_kb / 1024.0);
    else
      std::printf("       cannot start %s\n", converter.c_str());
    // The steps print nothing of their own for a Gaussian log.
    if (phases) {
      remove_outputs();
      run_phases(log_mb);
    }
    std::fflush(stdout);
  }
  std::filesystem::current_path("/");
  if (keep) std::printf("files kept in %s\n", root.c_str());
  else std::filesystem::remove_all(root);
  return 0;
}
