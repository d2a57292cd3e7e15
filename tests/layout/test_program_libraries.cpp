// Which programs load BLAS: only the analysis programs, which multiply matrices. The driver
// waits for its children most of its run, and the job-end tool, the converter and the geometry
// tool multiply nothing: a BLAS loaded there would only start idle threads beside them.
// The driver loads no shared library at all: as process 1 of a container, a stop signal that
// comes before its handlers exist is dropped, and a dynamic loader would hold that window open for
// the milliseconds it spends mapping and relocating the C++ libraries.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "program_runner.hpp"
#include "test_support.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

// The dynamic loader's listing tool, from the search path; empty when there is none.
fs::path find_ldd() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const fs::path candidate = fs::path(folders.substr(0, colon)) / "ldd";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
  }
  return {};
}

// The listing's lines that name a BLAS or LAPACK library (libopenblas, libblas, libcblas,
// liblapack, liblapacke, ...).
std::string numeric_libraries(const std::string& listing) {
  std::string found, line;
  for (std::size_t at = 0; at < listing.size();) {
    const std::size_t end = std::min(listing.find('\n', at), listing.size());
    line = listing.substr(at, end - at);
    at = end + 1;
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("blas") != std::string::npos || lower.find("lapack") != std::string::npos)
      found += line + "\n";
  }
  return found;
}

TEST(ProgramLibraries, OnlyTheProgramsThatMultiplyLoadBlas) {
  const fs::path ldd = find_ldd();
  if (ldd.empty()) GTEST_SKIP() << "ldd is not on this machine: the libraries of a program cannot be listed";
  const struct {
    const char* program;
    bool multiplies;
  } cases[] = {
      {"Qorix", false},   {"Qorix-p9", false}, {"Qorix-p11", false}, {"Qorix-p1", false},
      // The analysis programs show that the listing names BLAS where it is loaded.
      {"Qorix-S", true},  {"Qorix-L", true},   {"Qorix-FO", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const fs::path program = bin_dir() / c.program;
    ASSERT_TRUE(fs::exists(program));
    const ProgramRun run = run_program(ldd, {program.string()});
    ASSERT_TRUE(run.finished && run.exit_status == 0) << run.output;
    const std::string blas = numeric_libraries(run.output);
    if (c.multiplies) {
      EXPECT_FALSE(blas.empty()) << run.output;
    } else {
      EXPECT_TRUE(blas.empty()) << blas;
    }
  }
}

TEST(ProgramLibraries, TheDriverLoadsNoSharedLibrary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build links the driver dynamically: its runtime cannot be linked statically";
#endif
  const fs::path driver = bin_dir() / "Qorix";
  EXPECT_FALSE(loads_shared_libraries(driver)) << driver << " names a dynamic loader";
  // The programs that multiply show that a dynamic loader is seen where there is one.
  EXPECT_TRUE(loads_shared_libraries(bin_dir() / "Qorix-L"));
}

}  // namespace
}  // namespace qorix::testing
