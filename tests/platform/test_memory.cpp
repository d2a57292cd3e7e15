// The thread count the user grants the suite, read from the environment as a batch system's job
// script leaves it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/memory.hpp"
#include "test_support.hpp"

namespace qorix::platform {
namespace {

using testing::ScopedVariable;

TEST(GrantedThreads, OpenBlasThenOmpThenTheCores) {
  const int cores = usable_cores();
  ASSERT_GE(cores, 1);
  const std::string own = std::to_string(::getpid());
  struct Case {
    const char* name;
    std::optional<std::string> openblas, omp;
    std::optional<std::string> saved;  // the user's value carried across a new start
    int expected;
  };
  const Case cases[] = {
      {"nothing set: every core", std::nullopt, std::nullopt, std::nullopt, cores},
      {"OPENBLAS_NUM_THREADS=1", "1", std::nullopt, std::nullopt, 1},
      {"OMP_NUM_THREADS=1", std::nullopt, "1", std::nullopt, 1},
      {"OMP_NUM_THREADS=2,1: the outer level", std::nullopt, "2,1", std::nullopt, std::min(2, cores)},
      {"OPENBLAS_NUM_THREADS wins", "1", "3", std::nullopt, 1},
      {"more than the cores", "100000", std::nullopt, std::nullopt, cores},
      {"OPENBLAS_NUM_THREADS=garbage", "many", std::nullopt, std::nullopt, cores},
      {"OMP_NUM_THREADS=garbage", std::nullopt, "x2", std::nullopt, cores},
      {"OPENBLAS_NUM_THREADS=0: OMP_NUM_THREADS", "0", "1", std::nullopt, 1},
      {"OPENBLAS_NUM_THREADS=0 alone", "0", std::nullopt, std::nullopt, cores},
      {"negative", "-2", std::nullopt, std::nullopt, cores},
      // A new start under an address-space limit set OPENBLAS_NUM_THREADS for BLAS and carries
      // the user's own value (or its absence) until it is put back: the count is the user's.
      {"new start, user's 1", std::to_string(cores), std::nullopt, own + "=1", 1},
      {"new start, user had none", "1", std::nullopt, own, cores},
      {"new start, user had none, OMP_NUM_THREADS=1", "3", "1", own, 1},
      // Inherited from another process: not this one's new start.
      {"another process's value", "1", std::nullopt, "1=" + std::to_string(cores), 1},
  };
  for (const Case& c : cases) {
    ScopedVariable openblas(kBlasThreadsVariable, c.openblas);
    ScopedVariable omp(kOmpThreadsVariable, c.omp);
    ScopedVariable saved("QORIX_USER_OPENBLAS_NUM_THREADS", c.saved);
    EXPECT_EQ(granted_threads(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace qorix::platform
