#pragma once
// The composition table of the report, block by block, and the rows of the HTML report.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

inline constexpr int kBlockWidth = 10;

// The compositions of one block of up to ten MOs: per fragment the net part (slot -1), the shell
// parts (slots 0..nsh-1) and the gross part (slot nsh), and per fragment pair the overlap
// population of each MO.
struct CompositionBlock {
  int nf = 0, nsh = 1, pair_count = 0, width = 0;
  std::vector<double> values;
  std::vector<double> op;
  std::array<double, kBlockWidth> energies{};
  std::array<std::string, kBlockWidth> symmetry;  // 4 characters each

  void reset(int fragments, int shell_types, int pairs, int columns);
  // fragment 1..nf, slot -1..nsh, column 1..width
  double& at(int fragment, int slot, int column) {
    return values[index(fragment, slot, column)];
  }
  double at(int fragment, int slot, int column) const {
    return values[index(fragment, slot, column)];
  }
  double& pair(int p, int column) {
    return op[static_cast<std::size_t>((column - 1) * pair_count + (p - 1))];
  }
  double pair(int p, int column) const {
    return op[static_cast<std::size_t>((column - 1) * pair_count + (p - 1))];
  }

 private:
  std::size_t index(int fragment, int slot, int column) const {
    return static_cast<std::size_t>(((column - 1) * nf + (fragment - 1)) * (nsh + 2) + slot + 1);
  }
};

// The separator line: 12 + 8 n hyphens.
void WRITELINE(TextWriter& out, int n);
// The table of one block; offset is the number of MOs of this spin before the block.
void PECHAT(TextWriter& report, const Calculation& calculation, const Options& options,
            const Fragments& fragments, int spin, int offset, const CompositionBlock& block);
// An MO's energy in the energy line: 8 columns, 2 decimals below 1000 eV in magnitude, else 1.
// Energies of -99999.95 eV and below, the 1s level of the heaviest elements in an all-electron
// basis, fill the field with asterisks; energy_fits_table tells them apart.
std::string energy_field(double energy);
bool energy_fits_table(double energy);
// The label of MO m in the frontier line, 8 characters (homo is the HOMO's number).
std::string frontier_label(int m, int homo);

// HTML table frame and the row of one MO (column of the block, percentages already in place).
void write_html_spin_heading(TextWriter& html, int spin);
void write_html_table_start(TextWriter& html);
void write_html_table_end(TextWriter& html);
void write_html_row(TextWriter& html, const Calculation& calculation, const Fragments& fragments,
                    int spin, int mo, const CompositionBlock& block, int column,
                    const double* coefficients);

}  // namespace qorix::composition
