// The programs under an address-space limit, as a batch system sets one per slot (`ulimit -v`):
// BLAS starts no more threads than the limit leaves room for, follows the user's thread
// settings, and every run ends, normally or with the memory error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "common/parallel.hpp"
#include "platform/memory.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKiB = 1024;
// Every run here ends within seconds; one that has not after this long hangs.
constexpr std::chrono::seconds kGenerous(60);

// AddressSanitizer reserves terabytes of shadow memory at start: no program of the sanitizer
// build can run under an address-space limit at all.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#define QORIX_REQUIRE_LIMITS_POSSIBLE()                                                      \
  do {                                                                                       \
    if (kSanitized)                                                                          \
      GTEST_SKIP() << "the sanitizer build reserves its shadow memory beyond any address-space " \
                      "limit";                                                               \
  } while (0)

TEST(BlasStart, ThreadsFollowTheSettingsTheCoresAndTheLimit) {
  const int cores = platform::usable_cores();
  struct Case {
    const char* name;
    std::optional<std::string> openblas, omp;
    std::size_t limit;  // 0: none
    int expected;       // the threads; 0: as the choice for these inputs says
    int granted;        // the user's count, which the text workers follow within the limit
  };
  const Case cases[] = {
      {"nothing set: every core", std::nullopt, std::nullopt, 0, cores, cores},
      {"OPENBLAS_NUM_THREADS=2", "2", std::nullopt, 0, std::min(2, cores), std::min(2, cores)},
      {"OMP_NUM_THREADS=3", std::nullopt, "3", 0, std::min(3, cores), std::min(3, cores)},
      {"OPENBLAS_NUM_THREADS before OMP_NUM_THREADS", "1", "3", 0, 1, 1},
      // The small slot: one thread, and the user's own value back for later programs.
      {"600 MB", std::nullopt, std::nullopt, 600000 * kKiB, 1, cores},
      // The new start set OPENBLAS_NUM_THREADS=1 for BLAS; the workers follow the user's 4.
      {"600 MB, OPENBLAS_NUM_THREADS=4", "4", std::nullopt, 600000 * kKiB, 1, std::min(4, cores)},
      {"2.5 GB", std::nullopt, std::nullopt, 2500000 * kKiB, 0, cores},
  };
  for (const Case& c : cases) {
    if (c.limit != 0 && kSanitized) continue;
    ScopedVariable openblas("OPENBLAS_NUM_THREADS", c.openblas);
    ScopedVariable omp("OMP_NUM_THREADS", c.omp);
    int expected = c.expected;
    if (expected == 0) {
      BlasThreadInputs inputs;
      inputs.cores = cores;
      inputs.address_space_limit = c.limit;
      inputs.thread_stack_bytes = platform::thread_stack_bytes();
      expected = blas_thread_count(inputs);
    }
    const ProgramRun run = run_program(QORIX_BLAS_START_CHILD, {}, {}, kGenerous, c.limit);
    ASSERT_TRUE(run.finished) << c.name << ": no end\n" << run.output;
    int allowed = 0, threads = 0, workers = 0;
    char variable[64] = {};
    double product = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "allowed %d threads %d workers %d variable %63s product %lf",
                          &allowed, &threads, &workers, variable, &product),
              5)
        << c.name << "\n" << run.output;
    EXPECT_EQ(allowed, expected) << c.name;
    // BLAS started as many threads while it was loaded (started again where it had more).
    EXPECT_EQ(threads, expected) << c.name;
    EXPECT_EQ(std::string(variable), c.openblas.value_or("(unset)")) << c.name;
    EXPECT_EQ(product, 400 * 0.5 * 0.25) << c.name;
    const int expected_workers = platform::threads_within_limit(
        c.granted, platform::thread_stack_bytes() + (std::size_t{64} << 20),
        c.limit == 0 ? static_cast<std::size_t>(-1) : c.limit, 8);
    EXPECT_EQ(workers, expected_workers) << c.name;
  }
}

TEST(AddressSpaceLimit, SmallJobEndsNormally) {
  QORIX_REQUIRE_LIMITS_POSSIBLE();
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  TempDir dir;
  fs::copy_file(fixtures() / "gaussian/g09-dvb_sp.out", "g09-dvb_sp.out");
  const ProgramRun run = run_program(bin_dir() / "Qorix", {"g09-dvb_sp.out"}, {}, kGenerous, 600000 * kKiB);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("Normal Termination"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  for (const char* report : {"Qorix-atom.txt", "Qorix-MPA-orb.txt", "Qorix.alpha"})
    EXPECT_TRUE(fs::exists(report)) << report;
}

// Intermediate files of a closed-shell calculation of n basis functions on n/10 atoms with
// orthonormal basis functions and MOs (S = C = 1): valid, and quick to write for any n.
void write_unit_calculation(std::size_t n) {
  std::FILE* file = std::fopen("INPUT.c", "w");
  std::fprintf(file, "%%chk=unit.chk\nunit\n#p\nunit.log\n6.52\n   1   1  17\n");
  std::fprintf(file, "%6zu%6zu%6zu%6d%6zu%6d%6d\n", n, n, n / 2, 0, n / 2, 0, 0);
  std::string column;
  for (std::size_t j = 0; j < n; ++j) {
    column.clear();
    for (std::size_t i = 0; i < n; ++i) column += i == j ? " 1.0\n" : " 0.0\n";
    std::fputs(column.c_str(), file);
  }
  std::fclose(file);
  file = std::fopen("INPUT.o", "w");
  for (std::size_t k = 0; k < n * (n - 1) / 2; ++k) std::fputs(" 0.0\n", file);
  std::fclose(file);
  file = std::fopen("INPUT.ind", "w");
  std::fprintf(file, "   2\n");
  for (std::size_t i = 0; i < n; ++i) std::fprintf(file, "%8zu%8zu\n", i + 1, i / 10 + 1);
  std::fclose(file);
  file = std::fopen("INPUT.ab", "w");
  for (std::size_t i = 0; i < n; ++i) std::fputs(" C\n", file);
  std::fclose(file);
  file = std::fopen("INPUT.g", "w");
  for (std::size_t k = 1; k <= n; ++k) std::fprintf(file, "%8zu   na \n", k);
  std::fclose(file);
}

TEST(AddressSpaceLimit, LargeJobEndsWithTheMemoryError) {
  QORIX_REQUIRE_LIMITS_POSSIBLE();
  TempDir dir;
  write_unit_calculation(2000);
  // Without the limit the job is complete and ends normally (Qorix-L writes no status then).
  const ProgramRun free_run = run_program(bin_dir() / "Qorix-L", {});
  ASSERT_TRUE(free_run.finished) << free_run.output;
  ASSERT_FALSE(fs::exists("jobstat.txt")) << free_run.output;
  const ProgramRun run = run_program(bin_dir() / "Qorix-L", {}, {}, kGenerous, 150000 * kKiB);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(read_file("jobstat.txt"), "   2   0   0   0   0\n") << run.output;
  EXPECT_NE(run.output.find("failed to allocate enough memory"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qorix::testing
