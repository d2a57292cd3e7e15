/*
 * Loads the text files of the molecule and its fragments into the tables and matrices that a spin
 * pass works on, and prints the energy section from the totals. The fragment readers walk k =
 * 1..NF with an offset that grows by each fragment's basis count, so orbital j of fragment k sits
 * at offset + j in the labels, energies, signed index and FO matrix alike; changing the order in
 * one breaks the match with the others. Files are read forward only, so a second spin block is
 * reached through the first. write_energy_section needs read_total_energies to have run, and
 * read_cards_energy if the CARDS line is wanted.
 */
#include "fragorbital/orbital_input.hpp"

#include <algorithm>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "common/error_report.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/headers.hpp"

namespace qorix::fragorbital {
namespace {

// Also bounds the search of the package output: a marker that ends past this column is not found.
constexpr std::size_t kRecordLength = 256;
// READC and READFRAGMENTS step over the same number of records, so the molecule's and the
// fragments' coefficient files must share one layout.
constexpr int kHeaderRecords = 7;
// Single-precision conversion factors, as the report has always printed them.
constexpr double kKcalPerEv = static_cast<double>(23.06f);
// The float literal makes this about 627.46002 rather than 627.46; a plain double could change a
// last printed digit.
constexpr double kKcalPerHartree = static_cast<double>(627.46f);

// True when file block 2 serves spin s of calculation c.
bool reads_second_block(const Calculation& c, int spin) {
  // With one spin set both spins use block 1, whatever the map says. With two sets and a map of
  // {2, 1}, the alpha pass reads block 2 and the beta pass block 1.
  return c.spin_sets == 2 && c.spin_map[static_cast<std::size_t>(spin - 1)] == 2;
}

// The end of a file of one record per orbital and spin block after `blocks` blocks have been
// read: the blocks the pass does not need may follow, nothing else.
void check_end(TextReader& file, const std::string& name, const Calculation& c, int blocks) {
  // With 30 basis functions and two blocks in the file, 30 records may follow after one block and
  // none after two. The difference becomes an unsigned count, so blocks must not exceed
  // file_spin_sets.
  check_no_surplus(file, name,
                   static_cast<std::uintmax_t>(c.file_spin_sets - blocks) *
                       static_cast<std::uintmax_t>(c.basis_count));
}

// Reads `orbitals` x `basis` coefficients, one per record, into m(offset + mu, offset + j); the
// block of a second spin set is read over the first one.
void read_coefficients(FreeFormatReader& in, const std::string& name, int basis, int orbitals,
                       int offset, int blocks, Matrix& m) {
  // Address of element (offset + 1, offset + 1): with 10 rows and an offset of 3 it lies 3 * 10 +
  // 3 = 33 values into the storage.
  double* corner = m.data() + static_cast<std::size_t>(offset) * m.rows() + static_cast<std::size_t>(offset);
  for (int block = 0; block < blocks; ++block)
    read_block(in, name, static_cast<std::size_t>(basis), static_cast<std::size_t>(orbitals), corner,
               m.rows());
}

void skip_records(FreeFormatReader& in, const std::string& name, long count) {
  if (!in.skip(count)) unreadable_file(name, in);
}

// The caller owns the TextReader and declares it before the returned reader, because check_end
// goes on with the same file after the last block.
FreeFormatReader open_file(TextReader& file, const std::string& name) {
  open_intermediate(file, name, MissingFile{"Error opening the file " + name});
  return FreeFormatReader(file);
}

}  // namespace

std::string energy_file(int k) { return FILENAMESUB(files::kEnergies, k); }
std::string symmetry_file(int k) { return FILENAMESUB(files::kSymmetry, k); }

// Each early return leaves the remaining fields of run as they were, so an incomplete source drops
// the CARDS line from the report and does not stop the run.
void read_cards_energy(RunInfo& run) {
  TextReader header(files::kCoefficients);
  if (!header.is_open()) return;
  FreeFormatReader in(header);
  std::string source;
  if (!in.skip(3) || !in.read_record(source, 40)) return;
  header.close();
  TextReader output(std::string(fmt::trim(source)));
  if (!output.is_open()) return;
  std::string_view line;
  // Every call goes on from the line after the last match and leaves the matching line in `line`.
  // The markers must therefore be searched in the order in which they occur in the output.
  auto find = [&](std::string_view text) {
    while (output.next(line))
      if (line.substr(0, std::min(line.size(), kRecordLength)).find(text) != std::string_view::npos)
        return true;
    return false;
  };
  if (!find("Complete set of vectors read in")) return;
  // Set before the energy is known; write_energy_section therefore tests the energy as well as
  // this flag.
  run.cards_found = true;
  if (!find("Cycle   1 ") || !find(" E= ")) return;
  // When " E= " opens the line, its label ends in column 3, so reading from column 4 makes the
  // number the first word.
  const auto words = free_format_words(columns(line, 4, 20));
  if (!words.empty())
    if (auto energy = parse_free_real(words.front())) run.cards_energy = *energy;
}

void read_total_energies(CalculationTable& table) {
  table.fragment_energy_sum = {0.0, 0.0};
  for (int k = 0; k <= table.nf; ++k) {
    const std::string name = energy_file(k);
    TextReader file;
    FreeFormatReader in = open_file(file, name);
    Calculation& c = table[k];
    for (double& energy : c.energy) read_finite(in, energy, name);
    // Entry 0 is the molecule and must stay out of the sums, since the interaction energy is the
    // molecule's energy minus these sums.
    if (k > 0) {
      table.fragment_energy_sum[0] += c.energy[0];
      table.fragment_energy_sum[1] += c.energy[1];
    }
  }
}

void write_energy_section(TextWriter& report, const CalculationTable& table, const RunInfo& run) {
  const Calculation& molecule = table.molecule();
  const auto& sum = table.fragment_energy_sum;
  // An MP2 energy of exactly 0 counts as absent. Both sides need one, otherwise the difference
  // would be a whole total energy instead of an interaction.
  const bool mp2 = molecule.energy[1] != 0.0 && sum[1] != 0.0;
  if (molecule.energy[0] == 0.0) return;
  auto energies = [&](const std::array<double, 2>& e) {
    return fmt::F(e[0], 15, 6) + (mp2 ? fmt::F(e[1], 15, 6) : std::string());
  };
  report.end_line();
  report.line(std::string(" Electronic energy ") + (mp2 ? "and MP2 energy " : "") + "(a.u.)");
  report.line(std::string(" ===================== E(SCF) =======") + (mp2 ? " E(MP2) " : "") +
              "====================");
  report.line("  Whole molecule" + energies(molecule.energy));
  // A final energy of -76.02 and a first-cycle energy of -76.00 give -0.02 * 627.46, printed as
  // -12.5.
  if (run.cards_energy != 0.0 && run.cards_found)
    report.line(std::string(16, ' ') + fmt::F(run.cards_energy, 15, 6) + " from CARDS, E(orb)=" +
                fmt::F((molecule.energy[0] - run.cards_energy) * kKcalPerHartree, 7, 1) +
                " kcal mol-1");
  // With a single fragment the sum would only repeat that fragment's own line.
  if (table.nf > 1) report.line("Sum of fragments" + energies(sum));
  for (int k = 1; k <= table.nf; ++k)
    report.line("   Fragment " + fmt::I(k, 4) + energies(table[k].energy));
  report.end_line();
  report.line(table.nf > 1
                  ? " Interaction energy between the fragments (without the BSSE correction)"
                  : " Energy difference between the molecule and the reference");
  report.write_free(std::string(70, '-'));
  // Takes the difference in eV, negative when the molecule lies below its fragments; -0.5 eV is
  // printed with -11.53 kcal mol-1.
  auto delta_line = [&](const char* lead, double delta) {
    report.line(lead + fmt::F(delta, 10, 3) + " eV," + fmt::F(delta * kKcalPerEv, 10, 2) +
                " kcal mol-1");
  };
  delta_line(" Delta E(SCF)=", (molecule.energy[0] - sum[0]) * kHartreeToEv);
  if (mp2) delta_line(" Delta E(MP2)=", (molecule.energy[1] - sum[1]) * kHartreeToEv);
}

void read_fo_labels(const CalculationTable& table, int spin, SpinOrbitals& orbitals) {
  const int n = table.basis_sum;
  orbitals.fo_labels.assign(static_cast<std::size_t>(n), std::string(5, ' '));
  int offset = 0;
  for (int k = 1; k <= table.nf; ++k) {
    const std::string name = symmetry_file(k);
    TextReader file;
    open_intermediate(file, name, MissingFile{fixed_layout_line("Error opening the file " + name)});
    const Calculation& c = table[k];
    const int blocks = reads_second_block(c, spin) ? 2 : 1;
    // A second block writes its labels over those of the first, so the labels come from the same
    // block as the coefficients in READFRAGMENTS.
    for (int block = 0; block < blocks; ++block) {
      const auto records =
          read_records(file, name, static_cast<std::size_t>(c.basis_count), kRecordLength);
      for (int j = 1; j <= c.basis_count; ++j) {
        const std::string_view record = records[static_cast<std::size_t>(j - 1)];
        const int last = LINEEND(record);
        // The label starts in column 11. A record that ends earlier gives a blank label, and the
        // test keeps columns() from getting a range whose end lies before its start.
        const std::string_view text = last > 10 ? columns(record, 11, last) : std::string_view();
        orbitals.fo_labels[static_cast<std::size_t>(offset + j - 1)] =
            fixed_length(fmt::trim(text), 5);
      }
    }
    check_end(file, name, c, blocks);
    offset += c.basis_count;
  }
}

void read_orbital_energies(const CalculationTable& table, int spin, SpinOrbitals& orbitals) {
  const auto n = static_cast<std::size_t>(table.molecule().basis_count);
  orbitals.mo_energy.assign(n, 0.0f);
  orbitals.fo_energy.assign(n, 0.0f);
  int offset = 0;
  for (int k = 0; k <= table.nf; ++k) {
    const std::string name = energy_file(k);
    TextReader file;
    FreeFormatReader in = open_file(file, name);
    // The file opens with the two total energies that read_total_energies takes; the orbital
    // energies follow them.
    skip_records(in, name, 2);
    const Calculation& c = table[k];
    std::vector<float>& column = k == 0 ? orbitals.mo_energy : orbitals.fo_energy;
    // fo_energy has the molecule's length, so this test must come before the writes. For a
    // molecule of 50 functions, fragments of 30 and 25 fail at the second one, with 55 > 50.
    if (offset + c.basis_count > static_cast<int>(n))
      throw QorixError(kErrFormat, "\nThe fragments hold more orbitals than the molecule.", name);
    const int blocks = reads_second_block(c, spin) ? 2 : 1;
    for (int block = 0; block < blocks; ++block) {
      // Calls the shared overload that reads one block, not this function again.
      const auto energies = read_orbital_energies(
          in, name, static_cast<std::size_t>(c.basis_count), kErrEnergyIndex,
          [](int expected, long long read) {
            return fixed_layout_line("Error reading the MO energy " + fmt::I(expected, 4) + fmt::I(read, 4));
          },
          Precision::kSingle);  // the orbital energy table is single precision
      for (int j = 1; j <= c.basis_count; ++j)
        column[static_cast<std::size_t>(offset + j - 1)] = static_cast<float>(energies[static_cast<std::size_t>(j - 1)]);
    }
    check_end(file, name, c, blocks);
    // The molecule fills its own column, so it must not move the start of fragment 1.
    if (k > 0) offset += c.basis_count;
  }
}

// Takes the first `occupied` orbitals of each fragment as the occupied ones, so the files must
// list those first. Fragments of 3 and 2 orbitals with 2 and 1 occupied give 1, 1, -1, 2, -2.
void set_signed_fragment_index(const CalculationTable& table, int spin, SpinOrbitals& orbitals) {
  orbitals.signed_fragment.assign(static_cast<std::size_t>(table.basis_sum), 0);
  int offset = 0;
  for (int k = 1; k <= table.nf; ++k) {
    const Calculation& c = table[k];
    const int occupied = c.occupied[static_cast<std::size_t>(spin - 1)];
    for (int j = 1; j <= c.basis_count; ++j)
      orbitals.signed_fragment[static_cast<std::size_t>(offset + j - 1)] = j <= occupied ? k : -k;
    offset += c.basis_count;
  }
}

// Columns after m stay zero when m < n. For the beta block m must be the number of MOs per block
// in the file, because reading m * n values is what brings the reader to the second block.
void READC(int n, int m, int spin_sets, int spin, Matrix& c) {
  make_zero_square(c, n);
  const std::string name = files::kCoefficients;
  TextReader file;
  FreeFormatReader in = open_file(file, name);
  skip_records(in, name, kHeaderRecords);
  // The beta block follows the alpha block and is read over it.
  read_coefficients(in, name, n, m, 0, spin_sets == 2 && spin == 2 ? 2 : 1, c);
}

void READFRAGMENTS(int spin, const CalculationTable& table, Matrix& f) {
  const int n = table.molecule().basis_count;
  // Only the diagonal blocks are read below; the elements between different fragments rely on this
  // zeroing.
  make_zero_square(f, n);
  int offset = 0;
  for (int k = 1; k <= table.nf; ++k) {
    const std::string name = coefficient_file(k);
    TextReader file;
    FreeFormatReader in = open_file(file, name);
    const Calculation& c = table[k];
    const int nk = c.basis_count;
    // Tested before reading, because the block would otherwise run past the end of the matrix.
    if (offset + nk > n)
      throw QorixError(kErrFormat, "\nThe fragments hold more basis functions than the molecule.",
                       name);
    skip_records(in, name, kHeaderRecords);
    read_coefficients(in, name, nk, nk, offset, reads_second_block(c, spin) ? 2 : 1, f);
    offset += nk;
  }
}

}  // namespace qorix::fragorbital
