// The suite on a Gaussian log of N basis functions, as a job runs it: Qorix-p11 converts the log
// (already copied to INPUT.qor), then Qorix-S runs its default analysis (MPA, every atom a
// fragment) and, on the same files, MMPA. The log holds a valid overlap matrix and MOs
// orthonormal in its metric (bench/synthetic_system.hpp), so the analysis sees what a real
// calculation gives. Each program is started as a built program; its wall time and its own peak
// memory are printed beside one N x N dgemm on every core, measured in the same run.
// Usage: bench_suite_gaussian [--keep] [N ...]   (default 2000 4000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "synthetic_log.hpp"
#include "synthetic_system.hpp"

namespace {

namespace fs = std::filesystem;

using qorix::bench::status_line;
using qorix::bench::write_text;
using Figure = qorix::bench::SuiteFigure;

Figure run(const fs::path& bin, const char* program) {
  return qorix::bench::run_suite_program(bin.string(), program);
}

}  // namespace

int main(int argc, char** argv) {
  qorix::bench::JobArguments arguments;
  if (!qorix::bench::read_job_arguments(argc, argv, 1, arguments)) return 0;
  const std::vector<int>& sizes = arguments.sizes;
  const bool keep = arguments.keep;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  const fs::path root = fs::temp_directory_path() / ("qorix-bench-suite-" + std::to_string(getpid()));
  for (int n : sizes) {
    fs::remove_all(root);
    fs::create_directories(root);
    fs::current_path(root);
    if (!qorix::bench::write_synthetic_system_log("INPUT.qor", n)) {
      std::printf("cannot write the log in %s\n", root.c_str());
      return 1;
    }
    const double log_mb = static_cast<double>(fs::file_size("INPUT.qor")) / 1e6;
    // As the driver leaves it for the converter: package 18, overlap mode 1 (MPA).
    write_text("jobstat.txt", "   1   0   0  18   1\nbench.log\n");
    const Figure conversion = run(bin, "Qorix-p11");
    for (const char* extension : {"ao", "c", "e", "g", "o", "aa", "ab"})
      if (fs::exists(std::string("qorix.") + extension))
        fs::rename(std::string("qorix.") + extension, std::string("INPUT.") + extension);
    const Figure mpa = run(bin, "Qorix-S");
    write_text("qorixpar.txt", "MMPA=ON\n");
    const Figure mmpa = run(bin, "Qorix-S");
    fs::remove("qorixpar.txt");

    const double dgemm = qorix::bench::dgemm_seconds(static_cast<std::size_t>(n));
    const double square_mb = 8.0 * n * static_cast<double>(n) / (1024.0 * 1024.0);
    std::printf("N = %d, log %.1f MB; one N x N dgemm on every core: %.3f s\n", n, log_mb, dgemm);
    std::printf("  conversion (Qorix-p11)  %7.3f s = %5.2f dgemm-times, peak %7.1f MB\n", conversion.seconds,
                conversion.seconds / dgemm, conversion.peak_mb);
    std::printf("  Qorix-S, MPA            %7.3f s = %5.2f dgemm-times, peak %7.1f MB = %.2f N^2 doubles\n",
                mpa.seconds, mpa.seconds / dgemm, mpa.peak_mb, mpa.peak_mb / square_mb);
    std::printf("  Qorix-S, MMPA           %7.3f s = %5.2f dgemm-times, peak %7.1f MB = %.2f N^2 doubles\n",
                mmpa.seconds, mmpa.seconds / dgemm, mmpa.peak_mb, mmpa.peak_mb / square_mb);
    std::printf("  conversion + MPA        %7.3f s = %5.2f dgemm-times\n", conversion.seconds + mpa.seconds,
                (conversion.seconds + mpa.seconds) / dgemm);
    std::printf("  conversion + MMPA       %7.3f s = %5.2f dgemm-times\n", conversion.seconds + mmpa.seconds,
                (conversion.seconds + mmpa.seconds) / dgemm);
    std::fflush(stdout);
    fs::current_path("/");
  }
  if (keep) std::printf("files of the last N kept in %s\n", root.c_str());
  else fs::remove_all(root);
  return 0;
}
