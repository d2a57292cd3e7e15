/*
 * Re-expresses one spin's MOs in the fragment orbitals and tests each orbital set for unit norm on
 * the way. S C and S F feed the first two checks; multiplying them by F^T then gives the FO
 * overlap matrix and its product with L, from which the third check and the compositions follow.
 * Several steps take a matrix by value and overwrite it, so a matrix moved in must already have
 * had its last other reader. The overlap mode selects between a linear solve with overlap terms
 * and a plain transpose, and the steps of one pass must agree on it. The report step prints the
 * finished matrices.
 */
#include "fragorbital/fo_transformation.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/lu_inverse.hpp"
#include "fragorbital/mo_fo_report.hpp"
#include "fragorbital/report_header.hpp"
#include "fragorbital/symmetry.hpp"

namespace qorix::fragorbital {
namespace {

// Single-precision limits of the check, as the reports have always applied them.
constexpr double kNormTolerance = static_cast<double>(0.05f);
// Passing this limit adds a console warning but does not make the check fail.
constexpr double kLargeCoefficient = 100.0;

// The row count stands for both dimensions, so this suits square matrices.
std::size_t order(const Matrix& m) { return m.rows(); }

// Offsets count from 0 and columns are stored one after another, unlike column(i) and m(i, j),
// which count from 1. With 10 rows, offsets (2, 3) address element 3 * 10 + 2 = 32.
double* at(Matrix& m, int row_offset, int col_offset) {
  return m.data() + static_cast<std::size_t>(col_offset) * m.rows() + static_cast<std::size_t>(row_offset);
}
const double* at(const Matrix& m, int row_offset, int col_offset) {
  return m.data() + static_cast<std::size_t>(col_offset) * m.rows() + static_cast<std::size_t>(row_offset);
}

// A guess check would fall into the default label, but check_wave_function returns before it asks
// for one.
const char* kind_label(int kind) {
  switch (kind) {
    case kCheckMo: return " LCAO-MO:";
    case kCheckFo: return " LCAO-FO:";
    default: return " LCFO-MO:";
  }
}

// x := F^T x, one row block at a time: row block k of the result is F(block k, block k)^T times
// row block k of x, so each block needs only a copy of its own rows.
void fo_transposed_times_in_place(const Matrix& f, const std::vector<FragmentBlock>& blocks,
                                  Matrix& x) {
  const std::size_t n = order(f), columns = x.cols();
  std::vector<double> rows;
  for (const FragmentBlock& b : blocks) {
    const auto size = static_cast<std::size_t>(b.size);
    // The buffer is packed with `size` as its leading dimension, and its storage is reused from
    // block to block.
    rows.resize(size * columns);
    for (std::size_t j = 0; j < columns; ++j) {
      const double* from = at(x, b.offset, static_cast<int>(j));
      std::copy(from, from + size, rows.data() + j * size);
    }
    // The result goes into the rows just copied, so reading x directly here would mix old and new
    // values. The factor 0.0 discards the old contents, and the stride x.rows() leaves the other
    // fragments' rows untouched.
    gemm_raw(Op::kTranspose, Op::kNone, size, columns, size, 1.0, at(f, b.offset, b.offset), n,
             rows.data(), size, 0.0, at(x, b.offset, 0), x.rows());
  }
}

}  // namespace

// The norm x^T S x of an orbital is the dot product of its column in x with the same column in sx,
// so one pass yields both the norms and the largest coefficient. All orbitals are examined before
// a failure is acted on, and the report therefore lists every deviating one.
void check_wave_function(int kind, int spin, const Matrix& x, const Matrix& sx,
                         const Options& options, Outputs& out) {
  const std::size_t n = order(x);
  out.console.put(" verifying the wave function - ");
  const char letter = spin == 1 ? 'A' : 'B';
  double largest = 0.0;
  std::size_t largest_orbital = 0, largest_index = 0;
  bool failed = false;
  for (std::size_t i = 1; i <= n; ++i) {
    const double* xi = x.column(i);
    const double* si = sx.column(i);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      sum += xi[k] * si[k];
      // The strict comparison keeps the first of equally large coefficients. The stored index
      // counts from 1, and 0 remains if every coefficient is zero.
      if (std::fabs(xi[k]) > largest) {
        largest = std::fabs(xi[k]);
        largest_orbital = i;
        largest_index = k + 1;
      }
    }
    const double deviation = std::fabs(sum - 1.0);
    // A sum of 0.93 deviates by 0.07 and is reported; 0.96 deviates by 0.04 and passes.
    if (deviation > kNormTolerance) {
      failed = true;
      out.report.line("Error: the sum for MO#" + fmt::I(static_cast<long long>(i), 4) + letter +
                      " deviates from 1.0 by " + fmt::F(deviation, 6, 2));
    }
  }
  out.console.line(failed ? "[FAILED]" : "[OK]");
  if (largest > kLargeCoefficient) out.console.write_free(" --- WARNING! ---");
  out.console.line(" The largest MO coefficient is" + fmt::F(largest, 10, 3));
  // A guess check leaves here, before the scratch record and the throw, so a bad norm cannot stop
  // a guess run.
  if (kind == kCheckGuess) return;
  out.scratch.largest_coefficient.writer().line(
      std::string(spin == 1 ? " alpha-spin" : "  beta-spin") + kind_label(kind) +
      fmt::I(static_cast<long long>(largest_orbital), 4) + "(index=" +
      fmt::I(static_cast<long long>(largest_index), 4) + ") c=" + fmt::F(largest, 10, 3));
  out.console.end_line();
  // Either option being nonzero lets the run continue after a failed norm. The flush brings the
  // verdict out before the exception leaves.
  if (failed && options.opts[kOptNoNormCheck] == 0 && options.opts[kOptMaster] == 0) {
    out.console.flush();
    throw QorixError(kErrWaveFunction, "");
  }
}

void CHECKW(int kind, int spin, const Matrix& x, const Matrix& s, const Options& options,
            Outputs& out) {
  check_wave_function(kind, spin, x, overlap_times_mo(s, x), options, out);
}

Matrix overlap_times_mo(const Matrix& overlap, const Matrix& mo) {
  Matrix product(order(mo), order(mo));
  gemm(overlap, Op::kNone, mo, Op::kNone, product);
  return product;
}

Matrix overlap_times_fo(const CalculationTable& table, const Matrix& overlap, const Matrix& fo) {
  const std::size_t n = order(overlap);
  Matrix product(n, n);
  // F is zero outside its diagonal blocks, so columns of S that belong to other fragments add
  // nothing to this column block. Entries of `fo` outside those blocks are not read.
  for (const FragmentBlock& b : fragment_blocks(table)) {
    const auto size = static_cast<std::size_t>(b.size);
    gemm_raw(Op::kNone, Op::kNone, n, size, size, 1.0, at(overlap, 0, b.offset), n,
             at(fo, b.offset, b.offset), n, 0.0, at(product, 0, b.offset), n);
  }
  return product;
}

void check_molecule_orbitals(int spin, const CalculationTable& table, const Matrix& mo,
                             const Matrix& overlap_mo, const Options& options, Outputs& out) {
  // With one spin set there is no separate beta matrix to test, so nothing is computed and no
  // largest-coefficient record is written for this spin.
  if (spin > table.molecule().spin_sets) {
    out.console.write_free("LCAO-MO basis: verifying the wave function - [OK]");
    return;
  }
  out.console.put(" LCAO-MO basis: ");
  check_wave_function(kCheckMo, spin, mo, overlap_mo, options, out);
}

void check_fragment_orbitals(int spin, const Matrix& fo, const Matrix& overlap_fo,
                             const Options& options, Outputs& out) {
  out.console.put(" FRAGMENTS:     ");
  check_wave_function(kCheckFo, spin, fo, overlap_fo, options, out);
}

Matrix fo_overlap_matrix(const CalculationTable& table, const Options& options, const Matrix& fo,
                         Matrix overlap_fo) {
  // Outside overlap mode 1 the FOs are treated as orthonormal and the S F passed in is simply
  // dropped.
  if (options.overlap_mode() != kOverlapMulliken) return Matrix::identity(order(fo));
  fo_transposed_times_in_place(fo, fragment_blocks(table), overlap_fo);
  return overlap_fo;
}

Matrix lcfo_matrix(const CalculationTable& table, const Options& options, const Matrix& fo,
                   Matrix mo, TextWriter& report) {
  const std::vector<FragmentBlock> blocks = fragment_blocks(table);
  // F^T serves as the inverse of F here, which is exact when the columns of each fragment block
  // are orthonormal.
  if (options.overlap_mode() != kOverlapMulliken) {
    fo_transposed_times_in_place(fo, blocks, mo);
    return mo;
  }
  // F is block-diagonal: row block k of L solves F(block k, block k) L(block k, :) = C(block k, :).
  const std::size_t n = order(fo);
  for (const FragmentBlock& b : blocks) {
    const auto size = static_cast<std::size_t>(b.size);
    // The factorization works on a copy, because `fo` is const and later steps still need F
    // itself.
    Matrix block(size, size);
    for (std::size_t j = 0; j < size; ++j) {
      const double* from = at(fo, b.offset, b.offset + static_cast<int>(j));
      std::copy(from, from + size, block.column(j + 1));
    }
    std::vector<int> permutation;
    LUDCMP(block, b.size, permutation, report);
    // The right-hand sides are this fragment's rows of C in all n columns. They are replaced by
    // the same rows of L, so the blocks can be solved in any order.
    solve_with_factors(block, b.size, permutation, n, at(mo, b.offset, 0), mo.rows());
  }
  return mo;
}

Matrix fo_overlap_times_lcfo(const CalculationTable& table, const Options& options,
                             const Matrix& fo, Matrix overlap_mo, const Matrix& lcfo) {
  // With a unit FO overlap matrix the product equals L, so the S C passed in goes unused.
  if (options.overlap_mode() != kOverlapMulliken) return lcfo;
  fo_transposed_times_in_place(fo, fragment_blocks(table), overlap_mo);
  return overlap_mo;
}

// With these two arguments the general check evaluates L^T (F^T S F) L, the norm of each MO
// expressed in the FOs.
void check_lcfo(int spin, const Matrix& lcfo, const Matrix& fo_overlap_lcfo, const Options& options,
                Outputs& out) {
  out.console.put(" LCFO-MO basis: ");
  check_wave_function(kCheckLcfo, spin, lcfo, fo_overlap_lcfo, options, out);
}

// Take two FOs with L = (0.8, 0.4), unit diagonal and overlap 0.3125. Then Sfo L = (0.925, 0.65).
// The first FO gets 0.64 + (0.74 - 0.64) = 0.74, or 74 %, and the second 0.16 + (0.26 - 0.16) =
// 0.26, or 26 %. A negative cross term larger than the square gives a negative composition.
Matrix fo_compositions(const Options& options, const Matrix& lcfo, const Matrix& fo_overlap,
                       Matrix fo_overlap_lcfo) {
  const std::size_t n = order(lcfo);
  const bool cross_terms = options.overlap_mode() == kOverlapMulliken;
  // P(a,i) = L(a,i)^2 + sum over b /= a of L(a,i) L(b,i) Sfo(a,b)
  //        = L(a,i) ((Sfo L)(a,i) - Sfo(a,a) L(a,i)) + L(a,i)^2
  for (std::size_t i = 1; i <= n; ++i) {
    const double* l = lcfo.column(i);
    // On entry p holds (Sfo L)(:, i). Each element is read once before it is overwritten and
    // depends on no other element of p, so working in place is sound.
    double* p = fo_overlap_lcfo.column(i);
    for (std::size_t a = 0; a < n; ++a) {
      const double square = l[a] * l[a];
      const double cross = cross_terms ? l[a] * p[a] - square * fo_overlap(a + 1, a + 1) : 0.0;
      p[a] = 100.0 * (square + cross);
    }
  }
  return fo_overlap_lcfo;
}

void write_mo_fo_report(int spin, const RunInfo& run, const CalculationTable& table,
                        const Options& options, SpinOrbitals& orbitals, const SpinMatrices& m,
                        Outputs& out) {
  TextWriter file(spin == 1 ? "Qorix-MO-FO-alpha.txt" : "Qorix-MO-FO-beta.txt");
  HEADER(file, kRevisionFo, options.package_code(), options.overlap_mode(), table);
  file.end_line();
  file.line(" MO-FO interaction diagram settings:" + fmt::F(options.drawing_threshold, 6, 2) +
            " %, shifts:" + fmt::F(options.shift_first, 6, 2) + fmt::F(options.shift_rest, 6, 2) +
            " eV.");
  // With a single symmetry type there is nothing to tell apart, so the listing is skipped.
  if (orbitals.symmetry.count() > 1)
    WRTSYMM(out.console, file, spin, run.n, orbitals.symmetry,
            table.molecule().occupied[static_cast<std::size_t>(spin - 1)]);
  std::vector<int> basis_counts, occupied_counts;
  // Fragments count from 1, while the occupation array is indexed from 0 by spin, hence spin - 1.
  for (int k = 1; k <= table.nf; ++k) {
    basis_counts.push_back(table[k].basis_count);
    occupied_counts.push_back(table[k].occupied[static_cast<std::size_t>(spin - 1)]);
  }
  MoFoReportInput input;
  input.spin_set_count = run.spin_set_count;
  input.spin = spin;
  input.overlap_mode = options.overlap_mode();
  input.basis_counts = basis_counts;
  input.molecule_occupied = table.molecule().occupied[static_cast<std::size_t>(spin - 1)];
  input.occupied_counts = occupied_counts;
  input.lcfo = &m.lcfo;
  input.composition = &m.composition;
  input.fo_overlap = &m.fo_overlap;
  input.mo_energies = orbitals.mo_energy;
  input.fo_energies = orbitals.fo_energy;
  input.symmetry_index = orbitals.symmetry.index;
  input.symmetry_types = orbitals.symmetry.labels;
  input.fo_labels = orbitals.fo_labels;
  input.print_threshold = options.print_threshold;
  input.print_fo_overlap = options.opts[kOptFoOverlap] == 1;
  input.print_lcfo = options.opts[kOptLcfo] == 1;
  FoContributionSums sums;
  // The tables go straight into the spin's file, while the CT/PL summary is collected on scratch
  // because two reports need it.
  MOPRNT(input, file, out.scratch.ct_pl_summary.writer(), sums);
  orbitals.fo_sum_occupied = std::move(sums.occupied);
  orbitals.fo_sum_unoccupied = std::move(sums.unoccupied);
  out.scratch.ct_pl_summary.copy_into(file);
  out.scratch.ct_pl_summary.copy_into(out.report);
  // Renewing must wait until both copies are made, and must happen before the next spin writes its
  // own summary.
  out.scratch.ct_pl_summary.renew();
}

}  // namespace qorix::fragorbital
