// A user's FO job on synthetic Gaussian logs: a complex of N basis functions and its two
// fragments of N/2, each a log with the overlap matrix and the full MO coefficients. The
// fragments' overlap matrices are exactly the complex's diagonal blocks, their MOs orthonormal in
// them; the complex's overlap matrix couples the fragments, and its MOs mix the FOs of both.
// As the driver does, the converter turns each log into its intermediate files (the complex
// into INPUT.*, fragment k into INPUT.*<k>); then Qorix-FO runs on them and hands its fragments
// to Qorix-S. Each program is started as a built program; its wall time and its own peak memory
// are printed beside one N x N dgemm on every core, measured in the same run.
//
// The construction: fragment k has S_k and MOs C_k with C_k^T S_k C_k = 1. The complex's overlap
// matrix is S = [[S_1, X], [X^T, S_2]] with X = t S_1 C_1 C_2^T S_2, that is
// S = B^T M B with B = diag(C_1^-1, C_2^-1) (C_k^-1 = C_k^T S_k) and M = [[1, t], [t, 1]]; its
// MOs C = diag(C_1, C_2) M^-1/2 are orthonormal in S, and M^-1/2 = [[a, b], [b, a]] with
// a, b = (1/sqrt(1+t) +- 1/sqrt(1-t)) / 2.
// Usage: bench_fragorbital_job [--keep] [N ...]   (default 2000 4000; N a multiple of 10)
#include <unistd.h>

#include <algorithm>
#include <cmath>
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
using qorix::Matrix;
using qorix::Op;

constexpr double kCoupling = 0.3;  // t above

using qorix::bench::status_line;
using qorix::bench::write_text;
using Figure = qorix::bench::SuiteFigure;

Figure run(const fs::path& bin, const char* program) {
  return qorix::bench::run_suite_program(bin.string(), program);
}

// The three logs of the job in the current folder: complex.log, fragm1.log, fragm2.log.
bool write_logs(int n) {
  const auto half = static_cast<std::size_t>(n / 2);
  Matrix s1, c1;
  qorix::bench::build_system(half, s1, c1);
  // Both fragments alike: the same block twice, so C_1 = C_2 and S_1 = S_2.
  Matrix sc(half, half), coupling(half, half), x(half, half);
  qorix::gemm(s1, Op::kNone, c1, Op::kNone, sc);                      // S_1 C_1
  qorix::gemm(sc, Op::kNone, sc, Op::kTranspose, coupling);           // S_1 C_1 C_2^T S_2
  const double a = (1.0 / std::sqrt(1.0 + kCoupling) + 1.0 / std::sqrt(1.0 - kCoupling)) / 2.0;
  const double b = (1.0 / std::sqrt(1.0 + kCoupling) - 1.0 / std::sqrt(1.0 - kCoupling)) / 2.0;
  const int h = n / 2;
  auto at = [](const Matrix& m, int i, int j) {
    return m(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
  };
  auto complex_overlap = [&](int i, int j) {
    const bool first_i = i <= h, first_j = j <= h;
    if (first_i == first_j) return at(s1, first_i ? i : i - h, first_j ? j : j - h);
    return kCoupling * (first_i ? at(coupling, i, j - h) : at(coupling, j, i - h));
  };
  // MO j <= h is a FO_1j + b FO_2j, MO h+j is b FO_1j + a FO_2j.
  auto complex_mo = [&](int bf, int mo) {
    const bool first_bf = bf <= h, first_mo = mo <= h;
    const double weight = first_bf == first_mo ? a : b;
    return weight * at(c1, first_bf ? bf : bf - h, first_mo ? mo : mo - h);
  };
  auto fragment_overlap = [&](int i, int j) { return at(s1, i, j); };
  auto fragment_mo = [&](int bf, int mo) { return at(c1, bf, mo); };
  return qorix::bench::write_gaussian_log("complex.log", n, complex_overlap, complex_mo) &&
         qorix::bench::write_gaussian_log("fragm1.log", h, fragment_overlap, fragment_mo) &&
         qorix::bench::write_gaussian_log("fragm2.log", h, fragment_overlap, fragment_mo);
}

// The driver's conversion of one log: the log copied to INPUT.qor, the status record naming it,
// the converter, and its files renamed INPUT.* (k = 0) or INPUT.*<k>.
Figure convert(const fs::path& bin, const std::string& log, int k) {
  fs::copy_file(log, "INPUT.qor", fs::copy_options::overwrite_existing);
  char record[64];
  std::snprintf(record, sizeof record, "%4d%4d%4d%4d%4d\n", 1, 1, k, 18, 1);
  write_text("jobstat.txt", record + log + "\n");
  const Figure figure = run(bin, "Qorix-p11");
  const std::string suffix = k == 0 ? "" : std::to_string(k);
  for (const char* extension : {"ao", "c", "e", "g", "o", "aa", "ab"})
    if (fs::exists(std::string("qorix.") + extension))
      fs::rename(std::string("qorix.") + extension, std::string("INPUT.") + extension + suffix);
  return figure;
}

}  // namespace

int main(int argc, char** argv) {
  qorix::bench::JobArguments arguments;
  if (!qorix::bench::read_job_arguments(argc, argv, 10, arguments)) return 0;
  const std::vector<int>& sizes = arguments.sizes;
  const bool keep = arguments.keep;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  const fs::path root = fs::temp_directory_path() / ("qorix-bench-fo-job-" + std::to_string(getpid()));
  for (int n : sizes) {
    fs::remove_all(root);
    fs::create_directories(root);
    fs::current_path(root);
    qorix::use_all_blas_threads();
    if (!write_logs(n)) {
      std::printf("cannot write the logs in %s\n", root.c_str());
      return 1;
    }
    qorix::use_one_blas_thread();
    const double log_mb = static_cast<double>(fs::file_size("complex.log") + fs::file_size("fragm1.log") +
                                              fs::file_size("fragm2.log")) / 1e6;
    Figure conversion;
    conversion.ok = true;
    for (int k = 0; k <= 2; ++k) {
      const Figure one = convert(bin, k == 0 ? "complex.log" : "fragm" + std::to_string(k) + ".log", k);
      conversion.seconds += one.seconds;
      conversion.peak_mb = std::max(conversion.peak_mb, one.peak_mb);
      conversion.ok = conversion.ok && one.ok;
    }
    fs::remove("INPUT.qor");
    const Figure fo = run(bin, "Qorix-FO");  // Qorix-S runs inside it, on the fragment map
    const std::string record = status_line();
    const Figure composition = run(bin, "Qorix-S");  // the hand-off alone, for the split

    const double dgemm = qorix::bench::dgemm_seconds(static_cast<std::size_t>(n));
    const double square_mb = 8.0 * n * static_cast<double>(n) / (1024.0 * 1024.0);
    std::printf("N = %d (fragments of %d), logs %.1f MB; one N x N dgemm on every core: %.3f s\n", n,
                n / 2, log_mb, dgemm);
    std::printf("  conversion of the three logs   %7.3f s = %5.2f dgemm-times, peak %7.1f MB\n",
                conversion.seconds, conversion.seconds / dgemm, conversion.peak_mb);
    std::printf("  Qorix-FO with Qorix-S          %7.3f s = %5.2f dgemm-times, peak %7.1f MB = %.2f N^2 doubles%s\n",
                fo.seconds, fo.seconds / dgemm, fo.peak_mb, fo.peak_mb / square_mb, fo.ok ? "" : " (failed)");
    std::printf("    of which Qorix-S (rerun)     %7.3f s = %5.2f dgemm-times, peak %7.1f MB = %.2f N^2 doubles\n",
                composition.seconds, composition.seconds / dgemm, composition.peak_mb,
                composition.peak_mb / square_mb);
    std::printf("  the whole job                  %7.3f s = %5.2f dgemm-times; status record \"%s\"\n",
                conversion.seconds + fo.seconds, (conversion.seconds + fo.seconds) / dgemm, record.c_str());
    std::fflush(stdout);
    fs::current_path("/");
  }
  if (keep) std::printf("files of the last N kept in %s\n", root.c_str());
  else fs::remove_all(root);
  return 0;
}
