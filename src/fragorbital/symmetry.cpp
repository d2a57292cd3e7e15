/*
 * Turns the symmetry label of each MO into a small type number and prints the resulting groups.
 * READSY builds the label list and the per-MO index from one spin block, and WRTSYMM walks that
 * index once per type to list the MO numbers; both rely on index[0] holding the number of types.
 * SYMMAT stands apart: it prints a matrix triangle and uses neither labels nor index.
 */
#include "fragorbital/symmetry.hpp"

#include <algorithm>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "fragorbital/error_exit.hpp"

namespace qorix::fragorbital {
namespace {

constexpr std::size_t kLabelColumns = 30;

// The label comes from columns 11 to 30, trimmed and brought to 5 characters. A record that ends
// at column 10 or earlier gives a blank label, which READSY treats as a type like the others.
std::string label_of(std::string_view record) {
  record = record.substr(0, std::min(record.size(), kLabelColumns));
  const int last = LINEEND(record);
  const std::string_view text = last > 10 ? columns(record, 11, last) : std::string_view();
  return fixed_length(fmt::trim(text), 5);
}

}  // namespace

SymmetryTypes READSY(int n, int spin, int molecule_spin_sets, int file_spin_sets, bool nosymm,
                     TextWriter& console) {
  SymmetryTypes types;
  // Slot 0 is set to 1 as well, so with nosymm the index is already complete: one type, with each
  // MO in it.
  types.index.assign(static_cast<std::size_t>(n) + 1, 1);
  if (nosymm) {
    types.labels = {fixed_length("na", 5)};
    return types;
  }
  TextReader file;
  open_intermediate(file, files::kSymmetry, MissingFile{"Error opening the file INPUT.g"});
  // Beta labels lie behind the alpha block, so spin 2 of a two-set molecule reads both blocks and
  // the second pass replaces the first. A one-set molecule uses the first block for either spin.
  const int blocks = spin == 2 && molecule_spin_sets == 2 ? 2 : 1;
  for (int block = 0; block < blocks; ++block) {
    std::fill(types.index.begin(), types.index.end(), 0);
    types.labels.clear();
    const long first_line = file.line_number() + 1;
    const auto records = read_records(file, files::kSymmetry, static_cast<std::size_t>(n),
                                      std::string::npos);
    for (int i = 1; i <= n; ++i) {
      const std::string label = label_of(records[static_cast<std::size_t>(i - 1)]);
      const auto found = std::find(types.labels.begin(), types.labels.end(), label);
      if (found != types.labels.end()) {
        types.index[static_cast<std::size_t>(i)] = static_cast<int>(found - types.labels.begin()) + 1;
        continue;
      }
      // Tested before the label is added, so 20 distinct labels pass and the 21st throws with the
      // line number of its record.
      if (static_cast<int>(types.labels.size()) == kMaxSymmetryTypes)
        throw QorixError(kErrSymmetryTypes, "", files::kSymmetry, first_line + i - 1);
      types.labels.push_back(label);
      types.index[static_cast<std::size_t>(i)] = static_cast<int>(types.labels.size());
    }
    types.index[0] = static_cast<int>(types.labels.size());
  }
  // The beta block follows the alpha block that spin 1 reads.
  check_no_surplus(file, files::kSymmetry,
                   static_cast<std::uintmax_t>(file_spin_sets - blocks) * static_cast<std::uintmax_t>(n));
  if (types.count() > 1) {
    console.end_line();
    console.line(fmt::I(types.count(), 3) + " symmetry types:");
    for (int t = 1; t <= types.count(); ++t)
      console.line("    Type " + fmt::I(t, 2) + ": " + types.labels[static_cast<std::size_t>(t - 1)]);
  }
  return types;
}

void WRTSYMM(TextWriter& console, TextWriter& file, int spin, int n, const SymmetryTypes& types,
             int occupied) {
  console.end_line();
  file.end_line();
  const int count = types.count();
  console.line((spin == 1 ? " ALPHA-SPIN ORBITALS, " : " BETA-SPIN ORBITALS,  ") + fmt::I(count, 3) +
               " symmetry types:");
  file.line((spin == 1 ? " ALPHA-SPIN ORBITALS, " : " BETA-SPIN ORBITALS, ") + fmt::I(count, 3) +
            " symmetry types:");
  for (int t = 1; t <= count; ++t) {
    const std::string& label = types.labels[static_cast<std::size_t>(t - 1)];
    file.write_free(std::string(55, '-'));
    console.put(" Type " + fmt::I(t, 2) + ": " + label);
    file.line(" Type " + fmt::I(t, 2) + ": " + label);
    int entries = 0, mos = 0, occupied_mos = 0;
    for (int i = 1; i <= n; ++i) {
      if (types.index[static_cast<std::size_t>(i)] == t) {
        if (entries == 15) {
          file.end_line();
          entries = 0;
        }
        file.put(fmt::I(i, 5));
        ++entries;
        ++mos;
        if (i <= occupied) ++occupied_mos;
      }
      // Tested for each MO whatever its type, so a type that lacks MO number occupied still gets
      // the marker between its lower and higher numbers. With occupied 0 no marker is written.
      if (i == occupied) {
        file.put(" UMO:");
        ++entries;
      }
    }
    file.end_line();
    file.line(fmt::I(mos, 5) + " orbitals (" + fmt::I(occupied_mos, 4) + " are occupied)");
    console.line(fmt::I(mos, 5) + " orbitals.");
  }
}

void SYMMAT(TextWriter& file, int n, const Matrix& a) {
  // Column n has nothing below the diagonal, so n - 1 columns are printed. With n = 12 the widths
  // are 10 and 1: the first block covers rows 2 to 12, the second only row 12.
  const int m = n - 1;
  if (m < 1) return;
  std::vector<int> widths;
  if (m <= 10) {
    widths.push_back(m);
  } else {
    widths.assign(static_cast<std::size_t>(m / 10), 10);
    if (m % 10 != 0) widths.push_back(m % 10);
  }
  int off = 0;
  for (int w : widths) {
    std::string header = " " + std::string(4, ' ');
    std::string rule = header;
    for (int c = off + 1; c <= off + w; ++c) {
      header += fmt::I(c, 6) + " ";
      rule += "-------";
    }
    file.line(header);
    file.line(rule);
    for (int r = off + 2; r <= n; ++r) {
      file.put(" " + fmt::I(r, 4));
      // The element is read as a(c, r), above the diagonal; the symmetry of a makes it the value
      // of row r, column c.
      for (int c = off + 1; c <= std::min(off + w, r - 1); ++c)
        file.put(fmt::F(a(static_cast<std::size_t>(c), static_cast<std::size_t>(r)), 7, 3));
      file.end_line();
    }
    file.end_line();
    off += w;
  }
}

}  // namespace qorix::fragorbital
