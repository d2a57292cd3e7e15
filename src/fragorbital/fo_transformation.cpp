#include "fragorbital/fo_transformation.hpp"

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
constexpr double kLargeCoefficient = 100.0;

void shape(Matrix& m, std::size_t n) {
  if (m.rows() != n || m.cols() != n) m.resize(n, n, 0.0);
}

std::size_t order(const Matrix& m) { return m.rows(); }

double* at(Matrix& m, int row_offset, int col_offset) {
  return m.data() + static_cast<std::size_t>(col_offset) * m.rows() + static_cast<std::size_t>(row_offset);
}
const double* at(const Matrix& m, int row_offset, int col_offset) {
  return m.data() + static_cast<std::size_t>(col_offset) * m.rows() + static_cast<std::size_t>(row_offset);
}

const char* kind_label(int kind) {
  switch (kind) {
    case kCheckMo: return " LCAO-MO:";
    case kCheckFo: return " LCAO-FO:";
    default: return " LCFO-MO:";
  }
}

// S F for block-diagonal F: column block k of the result is S(:, block k) F(block k, block k).
void overlap_times_fo(const Matrix& s, const Matrix& f, const std::vector<FragmentBlock>& blocks,
                      Matrix& result) {
  const std::size_t n = order(s);
  shape(result, n);
  for (const FragmentBlock& b : blocks) {
    const auto size = static_cast<std::size_t>(b.size);
    gemm_raw(Op::kNone, Op::kNone, n, size, size, 1.0, at(s, 0, b.offset), n,
             at(f, b.offset, b.offset), n, 0.0, at(result, 0, b.offset), n);
  }
}

}  // namespace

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
      if (std::fabs(xi[k]) > largest) {
        largest = std::fabs(xi[k]);
        largest_orbital = i;
        largest_index = k + 1;
      }
    }
    const double deviation = std::fabs(sum - 1.0);
    if (deviation > kNormTolerance) {
      failed = true;
      out.report.line("Error: the sum for MO#" + fmt::I(static_cast<long long>(i), 4) + letter +
                      " deviates from 1.0 by " + fmt::F(deviation, 6, 2));
    }
  }
  out.console.line(failed ? "[FAILED]" : "[OK]");
  if (largest > kLargeCoefficient) out.console.write_free(" --- WARNING! ---");
  out.console.line(" The largest MO coefficient is" + fmt::F(largest, 10, 3));
  if (kind == kCheckGuess) return;
  out.scratch.largest_coefficient.writer().line(
      std::string(spin == 1 ? " alpha-spin" : "  beta-spin") + kind_label(kind) +
      fmt::I(static_cast<long long>(largest_orbital), 4) + "(index=" +
      fmt::I(static_cast<long long>(largest_index), 4) + ") c=" + fmt::F(largest, 10, 3));
  out.console.end_line();
  if (failed && options.opts[kOptNoNormCheck] == 0 && options.opts[kOptMaster] == 0) {
    out.console.flush();
    throw QorixError(kErrWaveFunction, "");
  }
}

void CHECKW(int kind, int spin, const Matrix& x, const Matrix& s, const Options& options,
            Outputs& out) {
  Matrix sx(order(x), order(x));
  gemm(s, Op::kNone, x, Op::kNone, sx);
  check_wave_function(kind, spin, x, sx, options, out);
}

void check_molecule_orbitals(int spin, const CalculationTable& table, SpinMatrices& m,
                             const Options& options, Outputs& out) {
  if (spin > table.molecule().spin_sets) {
    out.console.write_free("LCAO-MO basis: verifying the wave function - [OK]");
    return;
  }
  out.console.put(" LCAO-MO basis: ");
  shape(m.work, order(m.mo));
  gemm(m.overlap, Op::kNone, m.mo, Op::kNone, m.work);
  check_wave_function(kCheckMo, spin, m.mo, m.work, options, out);
}

void check_fragment_orbitals(int spin, const CalculationTable& table, SpinMatrices& m,
                             const Options& options, Outputs& out) {
  out.console.put(" FRAGMENTS:     ");
  overlap_times_fo(m.overlap, m.fo, fragment_blocks(table), m.work);
  check_wave_function(kCheckFo, spin, m.fo, m.work, options, out);
}

void form_lcfo_and_fo_overlap(const CalculationTable& table, const Options& options,
                              SpinMatrices& m, TextWriter& report) {
  const std::size_t n = order(m.mo);
  const std::vector<FragmentBlock> blocks = fragment_blocks(table);
  shape(m.lcfo, n);
  if (options.overlap_mode() == kOverlapMulliken) {
    for (const FragmentBlock& b : blocks) {
      const auto size = static_cast<std::size_t>(b.size);
      Matrix block(size, size), inverse(size, size);
      for (std::size_t j = 1; j <= size; ++j)
        for (std::size_t i = 1; i <= size; ++i)
          block(i, j) = m.fo(static_cast<std::size_t>(b.offset) + i, static_cast<std::size_t>(b.offset) + j);
      INVERS(b.size, block, inverse, report);
      gemm_raw(Op::kNone, Op::kNone, size, n, size, 1.0, inverse.data(), size,
               at(m.mo, b.offset, 0), n, 0.0, at(m.lcfo, b.offset, 0), n);
    }
    // F^T (S F), row block by row block; m.work holds S F from the FO check.
    if (order(m.work) != n) overlap_times_fo(m.overlap, m.fo, blocks, m.work);
    shape(m.fo_overlap, n);
    for (const FragmentBlock& b : blocks) {
      const auto size = static_cast<std::size_t>(b.size);
      gemm_raw(Op::kTranspose, Op::kNone, size, n, size, 1.0, at(m.fo, b.offset, b.offset), n,
               at(m.work, b.offset, 0), n, 0.0, at(m.fo_overlap, b.offset, 0), n);
    }
  } else {
    for (const FragmentBlock& b : blocks) {
      const auto size = static_cast<std::size_t>(b.size);
      gemm_raw(Op::kTranspose, Op::kNone, size, n, size, 1.0, at(m.fo, b.offset, b.offset), n,
               at(m.mo, b.offset, 0), n, 0.0, at(m.lcfo, b.offset, 0), n);
    }
    m.fo_overlap = Matrix::identity(n);
  }
  m.mo = Matrix();
  m.work = Matrix();
}

void check_lcfo(int spin, SpinMatrices& m, const Options& options, Outputs& out) {
  out.console.put(" LCFO-MO basis: ");
  const std::size_t n = order(m.lcfo);
  shape(m.work, n);
  if (options.overlap_mode() == kOverlapMulliken)
    gemm(m.fo_overlap, Op::kNone, m.lcfo, Op::kNone, m.work);
  else
    m.work = m.lcfo;
  check_wave_function(kCheckLcfo, spin, m.lcfo, m.work, options, out);
}

void form_fo_compositions(const Options& options, SpinMatrices& m) {
  const std::size_t n = order(m.lcfo);
  const bool cross_terms = options.overlap_mode() == kOverlapMulliken;
  // P(a,i) = L(a,i)^2 + sum over b /= a of L(a,i) L(b,i) Sfo(a,b)
  //        = L(a,i) ((Sfo L)(a,i) - Sfo(a,a) L(a,i)) + L(a,i)^2
  for (std::size_t i = 1; i <= n; ++i) {
    const double* l = m.lcfo.column(i);
    double* p = m.work.column(i);
    for (std::size_t a = 0; a < n; ++a) {
      const double square = l[a] * l[a];
      const double cross = cross_terms ? l[a] * p[a] - square * m.fo_overlap(a + 1, a + 1) : 0.0;
      p[a] = 100.0 * (square + cross);
    }
  }
  std::swap(m.composition, m.work);
  m.work = Matrix();
}

void write_mo_fo_report(int spin, const RunInfo& run, const CalculationTable& table,
                        const Options& options, SpinOrbitals& orbitals, const SpinMatrices& m,
                        Outputs& out) {
  TextWriter file(spin == 1 ? "Qorix-MO-FO-alpha.txt" : "Qorix-MO-FO-beta.txt");
  if (!file.is_open()) {
    out.console.write_free("Cannot create the file ", file.path());
    return;
  }
  HEADER(file, kRevisionFo, options.package_code(), options.overlap_mode(), table);
  file.end_line();
  file.line(" MO-FO interaction diagram settings:" + fmt::F(options.drawing_threshold, 6, 2) +
            " %, shifts:" + fmt::F(options.shift_first, 6, 2) + fmt::F(options.shift_rest, 6, 2) +
            " eV.");
  if (orbitals.symmetry.count() > 1)
    WRTSYMM(out.console, file, spin, run.n, orbitals.symmetry,
            table.molecule().occupied[static_cast<std::size_t>(spin - 1)]);
  std::vector<int> basis_counts, occupied_counts;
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
  MOPRNT(input, file, out.scratch.ct_pl_summary.writer(), sums);
  orbitals.fo_sum_occupied = std::move(sums.occupied);
  orbitals.fo_sum_unoccupied = std::move(sums.unoccupied);
  out.scratch.ct_pl_summary.copy_into(file);
  out.scratch.ct_pl_summary.copy_into(out.report);
  out.scratch.ct_pl_summary.renew();
}

}  // namespace qorix::fragorbital
