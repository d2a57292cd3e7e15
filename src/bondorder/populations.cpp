/*
 * Adds up basis-function populations per fragment or atom, prints those totals, then prints the
 * basis functions themselves. Totals and raw values share one flat layout of four stretches:
 * Mulliken alpha, Mulliken beta, Lowdin alpha, Lowdin beta. One formatter can therefore write the
 * rows of each table, given only the stretch length and the field widths.
 */
#include "bondorder/populations.hpp"

#include <vector>

#include "bondorder/chimera_files.hpp"

namespace qorix::bondorder {
namespace {

// Widths of the population and spin-density fields of one table.
struct Widths {
  int population;
  int spin_density;
};

// Appends alpha, beta, total and spin density for one row, first Mulliken, then Lowdin if asked.
// The index counts from 0 and rows is the stretch length: with 3 rows, index 1 reads elements 1
// and 4 for Mulliken, 7 and 10 for Lowdin.
void append_values(std::string& line, const std::vector<double>& sums, std::size_t index,
                   std::size_t rows, bool with_lowdin, Widths widths) {
  // sums[((m - 1) * 2 + s - 1) * rows + index]
  for (std::size_t m = 0; m < (with_lowdin ? 2u : 1u); ++m) {
    const double alpha = sums[(m * 2 + 0) * rows + index];
    const double beta = sums[(m * 2 + 1) * rows + index];
    fmt::F(line, alpha, widths.population, 2);
    fmt::F(line, beta, widths.population, 2);
    fmt::F(line, alpha + beta, widths.population, 2);
    fmt::F(line, alpha - beta, widths.spin_density, 4);
  }
}

}  // namespace

void MOPRNT(TextWriter& report, TextWriter& attributes, int lowdin_flag, int density_spins,
            const Fragments& fragments, const FragmentResults& results) {
  const bool with_lowdin = lowdin_flag == 1;
  const std::size_t nbf = results.nbf;
  const auto count = static_cast<std::size_t>(fragments.count);
  std::vector<double> sums(count * 4, 0.0);
  // In other modes the sums stay zero and no table uses them.
  if (fragments.mode == kModeUserFragments || fragments.mode == kModeAtoms) {
    for (std::size_t i = 1; i <= nbf; ++i) {
      // Owners count from 1 and must lie in 1..count. An owner of 0 would wrap to a huge unsigned
      // index and write outside the array.
      const auto owner = static_cast<std::size_t>(fragments.owner_of(i)) - 1;
      // Both methods are summed whatever the Lowdin flag says, so the results need room for the
      // Lowdin half even when it is not printed.
      for (int m = 1; m <= 2; ++m)
        for (int s = 1; s <= 2; ++s)
          sums[((static_cast<std::size_t>(m) - 1) * 2 + static_cast<std::size_t>(s) - 1) * count + owner] +=
              results.population(i, s, m);
    }
  }
  std::string line;
  if (fragments.mode == kModeUserFragments) {
    report.write_free("=================== GROSS POPULATIONS OF FRAGMENTS =================");
    report.write_free("            --- MULLIKEN ---                  --- LOWDIN ---");
    report.write_free("FRAGM ------------------------------   -----------------------------");
    report.write_free("       ALPHA    BETA   TOTAL   SPIND   ALPHA    BETA   TOTAL   SPIND");
    for (std::size_t k = 0; k < count; ++k) {
      line = fmt::I(static_cast<long long>(k + 1), 4) + " ";
      // The widths must agree with the column heads written above; each table has its own pair.
      append_values(line, sums, k, count, with_lowdin, {8, 8});
      report.line(line);
    }
    report.end_line();
  } else if (fragments.mode == kModeAtoms) {
    report.write_free("=================== GROSS POPULATIONS OF ATOMS ===================");
    report.write_free("               --- MULLIKEN ---               --- LOWDIN ---");
    report.write_free(" ATOM     ---------------------------  ---------------------------");
    report.write_free("  # Symb  ALPHA   BETA  TOTAL   SPIND  ALPHA   BETA  TOTAL   SPIND");
    // Only with two density spins does the attribute file get spin densities, one section per
    // printed method.
    if (density_spins == 2) {
      for (int m = 1; m <= (with_lowdin ? 2 : 1); ++m) {
        std::vector<double> spin(count);
        // Start of the alpha stretch of method m, with beta one count further on: for 5 atoms,
        // Lowdin alpha starts at 10 and beta at 15.
        const std::size_t base = (static_cast<std::size_t>(m) - 1) * 2 * count;
        for (std::size_t k = 0; k < count; ++k) spin[k] = sums[base + k] - sums[base + count + k];
        CHIMERA(attributes, m == 1 ? kSpinMpa : kSpinLpa, spin);
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      line = fmt::I(static_cast<long long>(k + 1), 4) + "  " + fmt::left_justify(fragments.symbols[k], 2) + ":";
      append_values(line, sums, k, count, with_lowdin, {7, 8});
      report.line(line);
    }
    report.end_line();
  }
  // Printed in every fragment mode, straight from the results without summing.
  report.write_free("================== GROSS ATOMIC ORBITAL POPULATIONS ================");
  report.write_free("                      --- MULLIKEN ---           --- LOWDIN ---");
  report.write_free("  ATOMIC          ------------------------  ------------------------");
  report.write_free("  ORBITAL         ALPHA BETA  TOTAL  SPIND  ALPHA BETA  TOTAL  SPIND");
  // Basis functions are numbered from 1 in the report, while labels and populations are indexed
  // from 0.
  for (std::size_t i = 1; i <= nbf; ++i) {
    line = fmt::I(static_cast<long long>(i), 4) + " " + fmt::left_justify(fragments.ao_labels[i - 1], 12);
    append_values(line, results.populations, i - 1, nbf, with_lowdin, {6, 8});
    report.line(line);
  }
}

}  // namespace qorix::bondorder
