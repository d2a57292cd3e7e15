// Starts one program and prints its own peak memory (kB) to the file named first, then the CPU
// seconds (user and system) of the program and of every program it started and waited for, for
// the benchmarks' run_measured(). A program started straight from a benchmark would be charged
// the benchmark's memory: Linux folds the memory of the process that starts it into the peak it
// reports. Started from this small process, it is charged only its own.
// Usage: measure_run RESULT-FILE PROGRAM [ARGUMENT ...]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return 1;
  std::FILE* result = std::fopen(argv[1], "w");
  if (!result) return 1;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  std::fprintf(result, "%ld\n%.6f\n", usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime));
  return std::fclose(result) == 0 ? 0 : 1;
}
