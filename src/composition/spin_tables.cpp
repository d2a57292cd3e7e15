/*
 * Prints two per-fragment tables from the shell sums of the MO loop: the alpha minus beta spin
 * density with the beta LUMO composition, and the gross populations by shell. Both take the shell
 * count from the fragment set-up, which must equal the one the results were started with, because
 * it also addresses the gross slot.
 */
#include "composition/spin_tables.hpp"

namespace qorix::composition {

namespace {

// Falls back to two blanks when no symbol is stored, so the columns keep their place.
std::string symbol_of(const Fragments& fragments, int fragment) {
  const auto f = static_cast<std::size_t>(fragment - 1);
  return fmt::left_justify(f < fragments.element_symbols.size() ? fragments.element_symbols[f] : "", 2);
}

}  // namespace

void write_spin_density_table(const Calculation& calc, const Fragments& fragments,
                              const LoopResults& results, TextWriter& report) {
  if (calc.spin_sets != 2) return;
  const int nsh = fragments.nsh;
  report.end_line();
  report.line(std::string(fragments.mode == kModeAtoms ? "ATOM  =" : "FRAGMENT") +
              "= beta- ============== SPIN DENSITY ================");
  std::string heading = "         LUMO     gross ";
  if (nsh >= 2) heading += "  -- s --  -- p --";
  if (nsh >= 3) heading += "  -- d --";
  if (nsh >= 4) heading += "  -- f --";
  if (nsh >= 5) heading += "  - L=4 -";
  if (nsh >= 6) heading += "  - L=5 -";
  if (nsh >= 7) heading += "  - L=6 -";
  report.line(heading);
  for (int f = 1; f <= fragments.nf; ++f) {
    // Without a beta LUMO (every beta MO occupied) the column shows zeros.
    const auto index = static_cast<std::size_t>(f - 1);
    const double lumo = results.beta_lumo_filled && index < results.beta_lumo_composition.size()
                            ? results.beta_lumo_composition[index]
                            : 0.0;
    // Slot nsh is the gross sum, not a shell. Alpha 3.2 and beta 2.7 give a spin density of
    // 0.50000.
    std::string row = fmt::I(f, 4) + symbol_of(fragments, f) + fmt::F(lumo, 9, 5) +
                      fmt::F(results.shell_population(f, nsh, 1) - results.shell_population(f, nsh, 2),
                             9, 5);
    // With a single shell type the heading has no shell columns either, so the row ends at the
    // gross value.
    if (nsh > 1)
      for (int l = 0; l < nsh; ++l)
        row += fmt::F(results.shell_population(f, l, 1) - results.shell_population(f, l, 2), 9, 5);
    report.line(row);
  }
}

void write_gross_population_table(const Calculation& calc, const Fragments& fragments,
                                  const LoopResults& results, TextWriter& report) {
  // Follows the set-up's decision on shell rows, not the option as typed.
  if (fragments.spdf <= 0 || fragments.mode == kModeBasis) return;
  const int nsh = fragments.nsh;
  const bool two = calc.spin_sets == 2;
  report.end_line();
  report.line(std::string(fragments.mode == kModeAtoms ? "ATOM  ==" : "FRAGMENT") +
              (two ? "==== ALPHA- and BETA-SPIN GROSS POPULATIONS ======"
                   : "============== GROSS POPULATIONS ================="));
  // Columns are 8 wide, but the s and p piece has only 14 characters: the two missing ones come
  // from the end of the lead or from the A: and B: marks.
  std::string shells;
  if (nsh >= 2) shells += " - s -  - p - ";
  if (nsh >= 3) shells += "  - d - ";
  if (nsh >= 4) shells += "  - f - ";
  if (nsh >= 5) shells += "  - g - ";
  if (nsh >= 6) shells += "   L=5  ";
  if (nsh >= 7) shells += "   L=6  ";
  report.line(two ? "      A:" + shells + "B:" + shells : "        " + shells);
  for (int f = 1; f <= fragments.nf; ++f) {
    std::string row = fmt::I(f, 4) + symbol_of(fragments, f);
    // A restricted run has one spin set whose occupied MOs hold two electrons each, so its sums
    // are doubled: 0.75 prints as 1.5000. With two sets, the beta columns follow the alpha ones
    // undoubled.
    for (int s = 1; s <= calc.spin_sets; ++s)
      for (int l = 0; l < nsh; ++l)
        row += fmt::F(two ? results.shell_population(f, l, s) : 2.0 * results.shell_population(f, l, 1),
                      8, 4);
    report.line(row);
  }
}

}  // namespace qorix::composition
