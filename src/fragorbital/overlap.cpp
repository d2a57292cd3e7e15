/*
 * Builds two matrices of the molecule's order, one from the molecule's overlap file and one with
 * the fragments' files as diagonal blocks, and compares them to find out whether the basis
 * functions agree in order. Both start as the unit matrix, which is also the final result in every
 * mode but Mulliken. mapping_check needs both filled; it returns when the mode is not Mulliken or
 * the test passes, and otherwise ends in an exception.
 */
#include "fragorbital/overlap.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/number_printers.hpp"
#include "platform/console.hpp"

namespace qorix::fragorbital {
namespace {

// The strict upper triangle of an order-n matrix, row after row, one value per record, into
// the block of s that starts after `offset`.
void read_triangle(TextReader& file, int n, int offset, Matrix& s) {
  // Zero-based start of the block: an offset of 4 in a matrix of order 10 gives 4 * 10 + 4 = 44,
  // the element (5, 5).
  const auto corner = static_cast<std::size_t>(offset);
  read_overlap_triangle(file, file.path(), static_cast<std::size_t>(n),
                        s.data() + corner * s.rows() + corner, s.rows());
}

// The files hold no diagonal, so the ones set here stay as the self-overlap of each basis
// function.
void set_identity(Matrix& s, int n) {
  make_zero_square(s, n);
  for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) s(i, i) = 1.0;
}

}  // namespace

void READS(int overlap_mode, int n, Matrix& s) {
  set_identity(s, n);
  if (overlap_mode != kOverlapMulliken) return;
  TextReader file(files::kOverlap);
  if (!file.is_open()) {
    platform::pause_seconds(5);
    throw QorixError(kErrFileMissing, "\n The file INPUT.o is not found!", files::kOverlap);
  }
  read_triangle(file, n, 0, s);
}

void READSFR(int overlap_mode, const CalculationTable& table, Matrix& s) {
  set_identity(s, table.molecule().basis_count);
  if (overlap_mode != kOverlapMulliken) return;
  int offset = 0;
  for (int k = 1; k <= table.nf; ++k) {
    const std::string name = FILENAMESUB(files::kOverlap, k);
    TextReader file(name);
    if (!file.is_open()) missing_file("Error opening the file " + name);
    const int nk = table[k].basis_count;
    // Must precede the read, which would otherwise write outside the matrix. Fragments that add up
    // to fewer functions pass, and the rows left over keep their unit diagonal.
    if (offset + nk > static_cast<int>(s.rows()))
      throw QorixError(kErrFormat, "\nThe fragments hold more basis functions than the molecule.",
                       name);
    read_triangle(file, nk, offset, s);
    offset += nk;
  }
}

std::vector<double> mapping_deviations(const Matrix& s, const Matrix& s_fragments,
                                       const CalculationTable& table) {
  std::vector<double> dev(static_cast<std::size_t>(table.nf) + 1, 0.0);
  int offset = 0;
  for (int k = 1; k <= table.nf; ++k) {
    const int nk = table[k].basis_count;
    double sum = 0.0;
    // The first column of a block has nothing above its diagonal, hence the start at offset + 2;
    // an offset of 4 and 3 functions compare (5,6), (5,7) and (6,7). Elements between fragments
    // are left out, as they are zero in the fragment matrix but not in a real molecule.
    for (int j = offset + 2; j <= offset + nk; ++j)
      for (int i = offset + 1; i < j; ++i) sum += std::fabs(s(i, j) - s_fragments(i, j));
    dev[static_cast<std::size_t>(k)] = sum;
    dev[0] += sum;
    offset += nk;
  }
  return dev;
}

void mapping_check(const Matrix& s, const Matrix& s_fragments, const CalculationTable& table,
                   const Options& options, TextWriter& console, TextWriter& report) {
  if (options.overlap_mode() != kOverlapMulliken) return;
  const std::vector<double> dev = mapping_deviations(s, s_fragments, table);
  report.end_line();
  report.put(" The (molecule = the sum of fragments) test:" + fmt::F(dev[0], 12, 5));
  if (dev[0] < kThreshold01) {
    report.write_free(" [OK]");
    console.end_line();
    console.write_free("The (molecule = sum of fragments) test - [OK]");
    return;
  }
  report.write_free(" [FAILED]");
  for (int k = 1; k <= table.nf; ++k) {
    // The verdict rests on the total, so several fragments that each stay within the limit can
    // fail together without a line of their own.
    if (dev[static_cast<std::size_t>(k)] <= kThreshold01) continue;
    const std::string line =
        " Fragment " + fmt::I(k, 4) + ",  deviation=" + fmt::F(dev[static_cast<std::size_t>(k)], 8, 1);
    console.line(line);
    report.line(line);
  }
  // In master mode the difference matrix shows where the bases part.
  if (options.opts[kOptMaster] == 1) {
    // Covers the whole matrix, so the overlap between fragments shows up here too although it does
    // not count in the test.
    const std::size_t n = s.rows();
    Matrix difference(n, n);
    const double* a = s.data();
    const double* b = s_fragments.data();
    double* d = difference.data();
    for (std::size_t k = 0; k < n * n; ++k) d[k] = a[k] - b[k];
    report.end_line();
    report.write_free(" The [S - S(frag)] difference matrix:");
    PECHAT(report, n, difference);
  }
  // Without the flush, buffered lines could stay unseen during the pause.
  console.flush();
  platform::pause_seconds(4);
  throw QorixError(kErrMapping, "");
}

}  // namespace qorix::fragorbital
