// Reading the MO coefficients and the overlap triangle of N basis functions from INPUT.c and
// INPUT.o as the converter writes them (15 and 12 columns, 9 decimals), beside one N x N dgemm on
// all cores: one value at a time, as Qorix-L and Qorix-FO read until they shared one reader, and
// through the shared reader on all cores. The files are read once before the timing, so both
// measure the parse from the page cache.
// Usage: bench_common_intermediate_reading [N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/intermediate_files.hpp"
#include "common/matrix.hpp"
#include "synthetic_system.hpp"

using namespace qorix;
using qorix::bench::seconds_since;

namespace {

void write_files(std::size_t n) {
  std::FILE* file = std::fopen("INPUT.c", "w");
  std::fprintf(file, "t\nt\nt\nsynthetic.log\n6.52\n   1   1  17\n%6zu%6zu%6zu%6d%6zu%6d%6d\n", n, n,
               n / 2, 0, n / 2, 0, 0);
  for (std::size_t k = 0; k < n * n; ++k)
    std::fprintf(file, "%15.9f\n", 0.001 * static_cast<double>((k * 7919) % 2001) - 1.0);
  std::fclose(file);
  file = std::fopen("INPUT.o", "w");
  for (std::size_t k = 0; k < n * (n - 1) / 2; ++k)
    std::fprintf(file, "%12.9f\n", 0.0005 * static_cast<double>((k * 104729) % 2001) - 0.5);
  std::fclose(file);
}

double one_value_at_a_time(std::size_t n, Matrix& c, Matrix& s) {
  const auto start = std::chrono::steady_clock::now();
  TextReader coefficients("INPUT.c");
  FreeFormatReader in(coefficients);
  in.skip(7);
  for (std::size_t k = 0; k < n * n; ++k) in.read(c.data()[k]);
  TextReader overlap("INPUT.o");
  FreeFormatReader o(overlap);
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      double value = 0;
      o.read(value);
      s.data()[j * n + i] = s.data()[i * n + j] = value;
    }
  for (std::size_t i = 0; i < n; ++i) s.data()[i * n + i] = 1.0;
  return seconds_since(start);
}

double shared_reader(std::size_t n, Matrix& c, Matrix& s) {
  const auto start = std::chrono::steady_clock::now();
  TextReader coefficients("INPUT.c");
  FreeFormatReader in(coefficients);
  const CoefficientHeader header = read_coefficient_header(in, "INPUT.c", HeaderRules{});
  read_block(in, "INPUT.c", static_cast<std::size_t>(header.nbf), static_cast<std::size_t>(header.nmo),
             c.data(), n);
  TextReader overlap("INPUT.o");
  read_overlap_triangle(overlap, "INPUT.o", n, s.data(), n);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 4000;
  write_files(n);
  Matrix c(n, n), s(n, n), c2(n, n), s2(n, n);
  shared_reader(n, c2, s2);  // brings both files into the page cache
  const double dgemm = qorix::bench::dgemm_seconds(n);
  const double serial = one_value_at_a_time(n, c, s);
  const double shared = shared_reader(n, c2, s2);
  bool same = true;
  for (std::size_t k = 0; k < n * n; ++k) same = same && c.data()[k] == c2.data()[k] && s.data()[k] == s2.data()[k];
  std::printf("N = %zu, one dgemm %.3f s\n", n, dgemm);
  std::printf("  one value at a time  %.3f s (%.2f dgemm)\n", serial, serial / dgemm);
  std::printf("  shared reader        %.3f s (%.2f dgemm)%s\n", shared, shared / dgemm,
              same ? "" : "  VALUES DIFFER");
  std::remove("INPUT.c");
  std::remove("INPUT.o");
  return same ? 0 : 1;
}
