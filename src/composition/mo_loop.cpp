#include "composition/mo_loop.hpp"

#include <cmath>
#include <exception>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/parallel.hpp"
#include "composition/error_exit.hpp"
#include "composition/populations.hpp"
#include "composition/table.hpp"

namespace qorix::composition {
namespace {

// How the console names MO m: "MO 7", or "alpha MO 7" and "beta MO 7" in an unrestricted run.
std::string mo_name(const Calculation& calc, int spin, int m) {
  const std::string name = "MO " + std::to_string(m);
  if (calc.spin_sets == 1) return name;
  return (spin == 1 ? "alpha " : "beta ") + name;
}

class CompositionLoop {
 public:
  CompositionLoop(const Calculation& calculation, const Options& options,
                  const Fragments& fragments, const Matrix& overlap, LoopResults& results,
                  Outputs& outputs, LoopFiles& files)
      : calc_(calculation), options_(options), fragments_(fragments), overlap_(overlap),
        results_(results), outputs_(outputs), files_(files),
        kernel_(calculation.method, fragments, overlap, options.net_populations),
        coefficients_(files.coefficients), energies_(files.energies), symmetry_(files.symmetry) {}

  void run() {
    prepare_results();
    for (int spin = 1; spin <= calc_.spin_sets; ++spin) run_spin(spin);
    check_no_surplus(files_.coefficients, files::kCoefficients);
    check_no_surplus(files_.symmetry, files::kSymmetry);
    check_no_surplus(files_.energies, files::kEnergies);
    files_.coefficients.close();
    files_.html.close();
    files_.symmetry.close();
    files_.energies.close();
  }

 private:
  void prepare_results() {
    const auto nmo = static_cast<std::size_t>(calc_.nmo);
    const auto nf = static_cast<std::size_t>(fragments_.nf);
    results_.start(calc_.nmo, fragments_.nf, fragments_.nsh);
    results_.keeps_gross_fractions = fragments_.nf <= kMaxSmallFragments || fragments_.mode == kModeAtoms;
    for (int s = 0; s < calc_.spin_sets; ++s) {
      const auto k = static_cast<std::size_t>(s);
      results_.energies[k].assign(nmo, 0.0);
      results_.symmetry[k].assign(nmo, std::string(4, ' '));
      if (results_.keeps_gross_fractions) clear_results(results_.gross_fractions[k], nf * nmo);
      if (fragments_.overlap_populations)
        clear_results(results_.overlap_populations[k], static_cast<std::size_t>(fragments_.pair_count) * nmo);
    }
  }

  void run_spin(int spin) {
    TextWriter& console = outputs_.console;
    TextWriter& report = outputs_.report;
    const bool html = fragments_.html;
    console.end_line();
    if (calc_.spin_sets == 2) {
      console.write_free(spin == 1 ? "  --- ALPHA-SPIN ORBITALS ---" : "  --- BETA-SPIN ORBITALS ---");
      console.end_line();
      report.end_line();
      report.write_free(spin == 1 ? " --- ALPHA-SPIN ORBITALS ---" : " --- BETA-SPIN ORBITALS ---");
      if (html) write_html_spin_heading(files_.html, spin);
    }
    if (html) write_html_table_start(files_.html);
    int offset = 0, progress = 0;
    const auto n = static_cast<std::size_t>(calc_.nbf);
    const int widest = panel_width_for(calc_.nbf);
    for (int panel_start = 0; panel_start < calc_.nmo; panel_start += widest) {
      const int panel_width = std::min(widest, calc_.nmo - panel_start);
      panel_.resize(n, static_cast<std::size_t>(panel_width));
      read_finite_per_record(coefficients_, std::span<double>(panel_.data(), n * static_cast<std::size_t>(panel_width)),
                             files::kCoefficients);
      kernel_.analyse(panel_.data(), panel_width);
      for (int first = 0; first < panel_width; first += kPanelWidth)
        run_blocks(spin, first, std::min(kPanelWidth, panel_width - first), offset, progress);
    }
    if (html) write_html_table_end(files_.html);
    console.end_line();
  }

  // The blocks of ten MOs in the panel columns from first_column on. Their labels are read in
  // order; their sums and tables are made on all cores, each into its own text; the texts then go
  // out in the order of the blocks, as one block after the other would have written them, and
  // the sums over the occupied MOs are added in MO order. A label that cannot be read stops the
  // run at its block, after the blocks before it are written.
  void run_blocks(int spin, int first_column, int columns, int& offset, int& progress) {
    const int blocks = (columns + kBlockWidth - 1) / kBlockWidth;
    blocks_.resize(static_cast<std::size_t>(blocks));
    texts_.resize(static_cast<std::size_t>(blocks));
    int ready = blocks;
    std::exception_ptr fault;
    for (int b = 0; b < blocks; ++b) {
      const int first = b * kBlockWidth;
      const int width = std::min(kBlockWidth, columns - first);
      CompositionBlock& block = blocks_[static_cast<std::size_t>(b)];
      try {
        read_block_labels(spin, offset + first, width, block);
      } catch (...) {
        fault = std::current_exception();
        ready = b;
        break;
      }
    }
    // The work of a block: the sums take a step for every basis function and every table entry
    // of each of its MOs; the texts some ten bytes for every table entry.
    const double entries = double(fragments_.nf) * (fragments_.nsh + 2) + fragments_.pair_count;
    const double sum_work = double(ready) * kBlockWidth * (calc_.nbf + entries);
    const double text_work = double(ready) * kBlockWidth * entries * 10 * kWorkPerTextByte;
    const auto in_parallel = [&](double work, auto&& body) {
      parallel_ranges(static_cast<std::size_t>(ready), 1, work, [&](std::size_t first, std::size_t last) {
        for (std::size_t b = first; b < last; ++b) body(static_cast<int>(b));
      });
    };
    // A block's sums (hundreds of KB for a thousand atoms) are cleared by the core that makes them.
    in_parallel(sum_work, [&](int b) {
      CompositionBlock& block = blocks_[static_cast<std::size_t>(b)];
      block.reset(fragments_.nf, fragments_.nsh, fragments_.pair_count, std::min(kBlockWidth, columns - b * kBlockWidth));
      for (int c = 1; c <= block.width; ++c)
        sum_mo(spin, block, c, offset + b * kBlockWidth + c, first_column + b * kBlockWidth + c - 1);
    });
    const int nocc = calc_.nocc[static_cast<std::size_t>(spin - 1)];
    for (int b = 0; b < ready; ++b) {
      const CompositionBlock& block = blocks_[static_cast<std::size_t>(b)];
      for (int c = 1; c <= block.width && offset + b * kBlockWidth + c <= nocc; ++c)
        for (int f = 1; f <= fragments_.nf; ++f)
          for (int l = 0; l <= fragments_.nsh; ++l) results_.shell_population(f, l, spin) += block.at(f, l, c);
    }
    in_parallel(text_work, [&](int b) {
      CompositionBlock& block = blocks_[static_cast<std::size_t>(b)];
      BlockTexts& texts = texts_[static_cast<std::size_t>(b)];
      TextWriter report = TextWriter::in_memory(), console = TextWriter::in_memory(),
                 html = TextWriter::in_memory();
      report.write_free("  ");
      for (int c = 1; c <= block.width; ++c)
        write_mo(spin, block, c, offset + b * kBlockWidth + c, first_column + b * kBlockWidth + c - 1,
                 report, console, html);
      PECHAT(report, calc_, options_, fragments_, spin, offset + b * kBlockWidth, block);
      texts.report = report.take_text();
      texts.console = console.take_text();
      texts.html = html.take_text();
    });
    TextWriter& console = outputs_.console;
    for (int b = 0; b < ready; ++b) {
      BlockTexts& texts = texts_[static_cast<std::size_t>(b)];
      outputs_.report.put(texts.report);
      files_.html.put(texts.html);
      console.put(texts.console);
      offset += blocks_[static_cast<std::size_t>(b)].width;
      if (++progress == 10) {
        progress = 0;
        console.put(fmt::I(offset, 5));
        console.end_line();
      } else {
        console.put_free(".");
      }
      console.flush();
    }
    if (fault) {
      outputs_.report.write_free("  ");
      std::rethrow_exception(fault);
    }
  }

  void read_block_labels(int spin, int offset, int width, CompositionBlock& block) {
    const auto s = static_cast<std::size_t>(spin - 1);
    std::string record;
    for (int c = 0; c < width; ++c) {
      double pair[2] = {0, 0};
      read_finite(energies_, pair, files::kEnergies);
      block.energies[static_cast<std::size_t>(c)] = pair[1];
      if (!symmetry_.read_record(record, 256)) unreadable_file(files::kSymmetry, symmetry_);
      const auto words = free_format_words(record);
      std::string label = words.size() > 1 ? std::string(words[1]) : std::string();
      label = fmt::left_justify(label, 4);
      block.symmetry[static_cast<std::size_t>(c)] = label;
      results_.energies[s][static_cast<std::size_t>(offset + c)] = pair[1];
      results_.symmetry[s][static_cast<std::size_t>(offset + c)] = label;
    }
  }

  // The shares of MO m (column c of the block, column k of the panel) and the per-MO results
  // kept for the later sections; nothing is written.
  void sum_mo(int spin, CompositionBlock& block, int c, int m, int k) {
    const auto s = static_cast<std::size_t>(spin - 1);
    const int nf = fragments_.nf, nsh = fragments_.nsh;
    for (int i = 0; i < calc_.nbf; ++i) {
      const auto x = static_cast<std::size_t>(i);
      block.at(fragments_.owner[x], fragments_.angular[x], c) += kernel_.term(i, k);
    }
    if (calc_.method == kMpa || calc_.method == kMmpa)
      for (int f = 1; f <= nf; ++f) block.at(f, -1, c) = kernel_.net(f, k);
    if (calc_.method == kScpa) {
      // Nothing to share out when all coefficients are zero: the composition stays 0 rather
      // than 0/0 (write_mo warns).
      const double norm = kernel_.square_sum(k);
      if (norm != 0.0)
        for (int f = 1; f <= nf; ++f)
          for (int l = 0; l < nsh; ++l) block.at(f, l, c) /= norm;
    }
    if (fragments_.overlap_populations)
      for (int p = 1; p <= fragments_.pair_count; ++p) block.pair(p, c) = kernel_.pair(p, k);
    const bool beta_lumo = spin == 2 && m == calc_.nocc[1] + 1;
    for (int f = 1; f <= nf; ++f) {
      double gross = 0;
      for (int l = 0; l < nsh; ++l) gross += block.at(f, l, c);
      block.at(f, nsh, c) = gross;
      if (results_.keeps_gross_fractions)
        results_.gross_fractions[s][static_cast<std::size_t>(f - 1) * static_cast<std::size_t>(calc_.nmo) +
                               static_cast<std::size_t>(m - 1)] = gross;
      if (beta_lumo) results_.beta_lumo_composition[static_cast<std::size_t>(f - 1)] = gross;
    }
    if (beta_lumo) results_.beta_lumo_filled = true;
    if (fragments_.overlap_populations)
      for (int p = 1; p <= fragments_.pair_count; ++p)
        results_.overlap_populations[s][static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(calc_.nmo) +
                                   static_cast<std::size_t>(m - 1)] = block.pair(p, c);
  }

  // The lines of MO m: its OP contributions, its warnings, its percentages and its HTML row.
  void write_mo(int spin, CompositionBlock& block, int c, int m, int k, TextWriter& report,
                TextWriter& console, TextWriter& html) {
    const int nf = fragments_.nf, nsh = fragments_.nsh;
    const double* coefficients = panel_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(calc_.nbf);
    const bool details = fragments_.op_contributions;
    bool line_written = false;
    // The table's energy field is the same for every MO, so a level too deep for it shows
    // asterisks there; the console gives the energy in full, in exponent form when even its
    // own field is too narrow.
    const double energy = block.energies[static_cast<std::size_t>(c - 1)];
    if (!energy_fits_table(energy)) {
      console.end_line();
      console.line(" The energy of " + mo_name(calc_, spin, m) +
                   " is printed as asterisks in the composition table; it is " +
                   std::string(fmt::trim(fmt::F_or_PE(energy, 16, 1))) + " eV.");
    }
    if (details) {
      report.line((spin == 1 ? " Alpha MO" : " Beta MO") + fmt::I(m, 5) + ", OP contributions > 0.01:");
      line_written = write_contribution_lines(coefficients, report);
    }
    if (calc_.method == kScpa && kernel_.square_sum(k) == 0.0) {
      const std::string warning =
          " WARNING: all coefficients of MO#" + fmt::I(m, 5) + " are zero; its composition is set to 0.";
      console.end_line();
      console.line(warning);
      report.line(warning);
    }
    if (details) {
      if (!line_written) report.write_free(" No contributions");
      report.end_line();
    }
    double norm = 0;
    for (int f = 1; f <= nf; ++f) {
      for (int l = -1; l <= nsh; ++l) block.at(f, l, c) *= 100.0;
      norm += block.at(f, nsh, c);
    }
    if (std::fabs(norm - 100.0) >= 1.0) {
      const std::string attention = " ATTENTION! The norm of MO#" + fmt::I(m, 5) +
                                    " deviates from 1.0 by " + fmt::F(norm - 100.0, 7, 1) + " %";
      console.end_line();
      console.line(attention);
      report.line(attention);
    }
    if (fragments_.html) write_html_row(html, calc_, fragments_, spin, m, block, c, coefficients);
  }

  // The cross terms between the two fragments of an MPA run, each pair of basis functions once.
  bool write_contribution_lines(const double* c, TextWriter& report) {
    bool written = false;
    const int n = calc_.nbf;
    for (int i = 1; i <= n; ++i) {
      const double ci = c[i - 1];
      if (ci == 0.0 || fragments_.owner[static_cast<std::size_t>(i - 1)] != 1) continue;
      for (int j = 1; j <= n; ++j) {
        const double cj = c[j - 1];
        if (j == i || cj == 0.0 || fragments_.owner[static_cast<std::size_t>(j - 1)] != 2) continue;
        const double sij = overlap_(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
        if (sij == 0.0) continue;
        const double q = ci * cj * sij;
        if (std::fabs(q) < kThreshold001) continue;
        report.line(fmt::I(i, 5) + fmt::I(j, 5) + " Ca=" + fmt::F(ci, 9, 4) + " Cb=" +
                        fmt::F(cj, 9, 4) + " Sab=" + fmt::F(sij, 7, 4) + "  2*Ca*Cb*Sab=" +
                        fmt::F(2.0 * q, 8, 3));
        written = true;
      }
    }
    return written;
  }

  const Calculation& calc_;
  const Options& options_;
  const Fragments& fragments_;
  const Matrix& overlap_;
  LoopResults& results_;
  Outputs& outputs_;
  LoopFiles& files_;
  PopulationKernel kernel_;
  FreeFormatReader coefficients_, energies_, symmetry_;
  Matrix panel_;
  struct BlockTexts {
    std::string report, console, html;
  };
  std::vector<CompositionBlock> blocks_;
  std::vector<BlockTexts> texts_;
};

}  // namespace

void run_composition_loop(const Calculation& calculation, const Options& options,
                          const Fragments& fragments, const Matrix& overlap, LoopResults& results,
                          Outputs& outputs, LoopFiles& files) {
  CompositionLoop loop(calculation, options, fragments, overlap, results, outputs, files);
  loop.run();
}

}  // namespace qorix::composition
