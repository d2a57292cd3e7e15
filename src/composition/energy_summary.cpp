/*
 * Loads the orbital energies from the intermediate file into a matrix with one row per MO and one
 * column per spin set, then prints from it. One report part gives the HOMO-LUMO gaps and the
 * occupied-orbital energy sums, the other a table of fragment percentages per MO. Both writers
 * take the MO count from the matrix's rows, so the gross fractions must be laid out for that same
 * count.
 */
#include "composition/energy_summary.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/text_reader.hpp"
#include "composition/error_exit.hpp"

namespace qorix::composition {

namespace {

// Wavenumbers (cm-1) per eV: a gap of 2 eV is printed as 16131.0 cm-1.
constexpr double kEvToWavenumber = 8065.5;

// A HOMO of 0 passes this test although MO indices start at 1, so callers must rule it out before
// reading the HOMO's energy.
bool has_lumo(int homo, int mo_count) { return homo >= 0 && homo + 1 <= mo_count; }

}  // namespace

Matrix read_orbital_energies(int mo_count, int spin_sets) {
  Matrix energies(static_cast<std::size_t>(mo_count), static_cast<std::size_t>(spin_sets));
  TextReader in;
  open_intermediate(in, files::kEnergies, MissingFile{"Error opening the file INPUT.e"});
  FreeFormatReader reader(in);
  if (!reader.skip(2)) unreadable_file(files::kEnergies, reader);
  // One reader serves both spin sets, so the alpha block must be read before the beta block; the
  // skip above happens only once, ahead of the first.
  for (int s = 1; s <= spin_sets; ++s) {
    const auto block = read_orbital_energies(
        reader, files::kEnergies, static_cast<std::size_t>(mo_count), kErrEnergyIndex,
        [](int expected, long long) { return fixed_layout_line("Error reading the MO energy " + fmt::I(expected, 4)); });
    std::copy(block.begin(), block.end(), energies.column(static_cast<std::size_t>(s)));
  }
  return energies;
}

void write_gaps_and_sums(TextWriter& report, const Matrix& energies, int spin_sets,
                         std::array<int, 2> occupied) {
  const int mo_count = static_cast<int>(energies.rows());
  auto gap_line = [&](const char* lead, int s) {
    const int homo = occupied[static_cast<std::size_t>(s - 1)];
    if (!has_lumo(homo, mo_count)) return;
    const double gap = energies(static_cast<std::size_t>(homo + 1), static_cast<std::size_t>(s)) -
                       energies(static_cast<std::size_t>(homo), static_cast<std::size_t>(s));
    report.line(std::string(lead) + fmt::F(gap, 8, 3) + " eV (" +
                fmt::F(gap * kEvToWavenumber, 9, 1) + " cm-1)");
  };
  if (occupied[0] > 0) {
    report.end_line();
    gap_line(" Alpha-spin HOMO-LUMO gap:", 1);
  }
  if (spin_sets == 2 && occupied[1] > 0) gap_line(" Beta-spin  HOMO-LUMO gap:", 2);

  report.end_line();
  report.line(" The sum of energies of the occupied orbitals:");
  for (int s = 1; s <= spin_sets; ++s) {
    // The cap keeps the sum inside the matrix when more orbitals are occupied than there are MOs;
    // with none occupied the sum is 0.
    const int homo = std::min(occupied[static_cast<std::size_t>(s - 1)], mo_count);
    double sum = 0.0;
    for (int i = 1; i <= homo; ++i)
      sum += energies(static_cast<std::size_t>(i), static_cast<std::size_t>(s));
    report.line(std::string(s == 1 ? " alpha-spin MOs:" : "  beta-spin MOs:") +
                fmt::F(sum, 13, 3) + " eV");
  }
}

void write_composition_summary(TextWriter& report, const Matrix& energies, int spin_sets,
                               std::array<int, 2> occupied, int fragment_count,
                               const std::array<MoResults, 2>& gross) {
  const int mo_count = static_cast<int>(energies.rows());
  for (int s = 1; s <= spin_sets; ++s) {
    const auto spin = static_cast<std::size_t>(s);
    const int homo = occupied[spin - 1];
    report.end_line();
    report.write_free(s == 1 ? " --- COMPOSITIONS OF ALPHA-SPIN MOLECULAR ORBITALS ---"
                             : " --- COMPOSITIONS OF BETA-SPIN MOLECULAR ORBITALS ----");
    report.line(" Orbital  E(eV)     Fragments");
    // Twelve blanks, not the 14 columns that the MO number and energy take, put each fragment
    // number above the units digit of its percentage.
    std::string numbers(12, ' ');
    for (int f = 1; f <= fragment_count; ++f) numbers += fmt::I(f, 7);
    report.line(numbers);
    const MoResults& fractions = gross[spin - 1];
    // MOs run from the highest down, so the gap line falls between the LUMO's row and the HOMO's.
    for (int i = mo_count; i >= 1; --i) {
      if (i == homo && has_lumo(homo, mo_count)) {
        const double gap = energies(static_cast<std::size_t>(homo + 1), spin) -
                           energies(static_cast<std::size_t>(homo), spin);
        report.line(" -------- E(gap)=" + fmt::F(gap, 8, 3) + " eV");
      }
      // The summary holds every energy in full, one too wide for its field in exponent form.
      std::string row = fmt::I(i, 4) + fmt::F_or_PE(energies(static_cast<std::size_t>(i), spin), 10, 2);
      // The fractions are stored flat, fragment by fragment with the MO running fastest: with 10
      // MOs, fragment 2 of MO 3 is element 12.
      for (int f = 1; f <= fragment_count; ++f)
        row += fmt::F(100.0 * fractions[static_cast<std::size_t>(f - 1) *
                                            static_cast<std::size_t>(mo_count) +
                                        static_cast<std::size_t>(i - 1)],
                      7, 1);
      report.line(row);
    }
  }
}

}  // namespace qorix::composition
