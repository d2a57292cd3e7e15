/*
 * Splits the Mayer bond orders of each density spin into shares of the symmetry types of its MOs.
 * For each spin the step reads a type number per MO, and goes on only when there are at least two
 * types. It forms one density per type, multiplies it by the overlap matrix, condenses the product
 * to center pairs and doubles it. The table writer then subtracts these shares from the spin's
 * component matrix in place. Anything that needs the full components, such as MAYERBONDPR with two
 * density spins, therefore has to run before this step.
 */
#include "bondorder/symmetry_contributions.hpp"

#include <algorithm>
#include <cmath>

#include "bondorder/error_exit.hpp"
#include "bondorder/two_center.hpp"
#include "bondorder/wave_function.hpp"
#include "common/constants.hpp"
#include "common/file_words.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kLabelLength = 5;
constexpr std::size_t kRecordLength = 30;
constexpr int kLabelColumn = 11;
// Serves two tests in the table: the largest remainder a pair may have outside master mode, and
// the share at least one type must exceed.
constexpr double kShownShare = kThreshold001;
constexpr int kItemsPerLine = 14;

// The label of an INPUT.g record: columns 11 to the last non-blank of its first 30, leading
// blanks removed, cut or padded to 5 characters.
std::string label_of(std::string_view line) {
  const std::string record = fixed_length(line, kRecordLength);
  const int last = LINEEND(record);
  if (last < kLabelColumn) return std::string(kLabelLength, ' ');
  std::string_view text(record);
  // Columns count from 1 and substr from 0: with the last non-blank in column 13 this takes 3
  // characters from offset 10. The text ends in a non-blank, so the search below always finds one.
  text = text.substr(kLabelColumn - 1, static_cast<std::size_t>(last - kLabelColumn + 1));
  const std::size_t first = text.find_first_not_of(' ');
  return fmt::left_justify(text.substr(first), kLabelLength);
}

}  // namespace

void READSY(int mo_count, int spin, int spin_sets, bool no_symmetry, SymmetryTypes& types) {
  types.type_of.assign(static_cast<std::size_t>(mo_count) + 1, 0);
  types.labels.clear();
  if (no_symmetry) {
    // The fill covers slot 0 too, so count() gives 1 and matches the single label.
    std::fill(types.type_of.begin(), types.type_of.end(), 1);
    types.labels.push_back(fmt::left_justify("na", kLabelLength));
    return;
  }
  TextReader reader;
  open_intermediate(reader, files::kSymmetry, MissingFile{"Error opening the file INPUT.g"});
  // Beta of a two-set file reads both blocks and keeps the second. With one set, both spins use
  // the same block.
  const int blocks = spin_sets == 2 && spin == 2 ? 2 : 1;
  for (int block = 1; block <= blocks; ++block) {
    // A second block describes the beta MOs alone.
    std::fill(types.type_of.begin(), types.type_of.end(), 0);
    types.labels.clear();
    // Replaced by the running label count at the first MO. With no MOs it stays 1, and the caller
    // skips the spin.
    types.type_of[0] = 1;
    const long first_line = reader.line_number() + 1;
    const auto records =
        read_records(reader, files::kSymmetry, static_cast<std::size_t>(mo_count), kRecordLength);
    for (int mo = 1; mo <= mo_count; ++mo) {
      std::string label = label_of(records[static_cast<std::size_t>(mo - 1)]);
      int type = 0;
      // Type 0 means not found yet. Types are numbered from 1, so the label at index t has type t
      // + 1.
      for (std::size_t t = 0; t < types.labels.size() && type == 0; ++t)
        if (types.labels[t] == label) type = static_cast<int>(t) + 1;
      if (type == 0) {
        if (static_cast<int>(types.labels.size()) == kMaxSymmetryTypes)
          throw QorixError(kErrSymmetryTypes, "", files::kSymmetry, first_line + mo - 1);
        types.labels.push_back(std::move(label));
        type = static_cast<int>(types.labels.size());
      }
      types.type_of[static_cast<std::size_t>(mo)] = type;
      types.type_of[0] = static_cast<int>(types.labels.size());
    }
  }
  // The beta block follows the alpha block that spin 1 reads.
  check_no_surplus(reader, files::kSymmetry,
                   static_cast<std::uintmax_t>(spin_sets - blocks) * static_cast<std::uintmax_t>(mo_count));
}

void WRTSYMM(TextWriter& report, TextWriter& console, int spin, int occupied,
             const SymmetryTypes& types, int mo_count) {
  const int count = types.count();
  console.end_line();
  report.end_line();
  console << (spin == 1 ? " ALPHA-SPIN ORBITALS, " : " BETA-SPIN ORBITALS,  ") << fmt::I(count, 3)
          << " symmetry types:";
  console.end_line();
  report << (spin == 1 ? " ALPHA-SPIN ORBITALS, " : " BETA-SPIN ORBITALS, ") << fmt::I(count, 3)
         << " symmetry types:";
  report.end_line();
  for (int type = 1; type <= count; ++type) {
    report.write_free(std::string(55, '-'));
    const std::string& label = types.labels[static_cast<std::size_t>(type) - 1];
    console << " Type " << fmt::I(type, 2) << ": " << label;
    report << " Type " << fmt::I(type, 2) << ": " << label;
    report.end_line();
    int items = 0, members = 0, occupied_members = 0;
    for (int mo = 1; mo <= mo_count; ++mo) {
      if (types.type_of[static_cast<std::size_t>(mo)] == type) {
        // The " UMO:" marker counts as an item but is written without this test, so a line can
        // reach 15 items. The comparison must stay >=, since a test for exactly 14 would then miss
        // the break.
        if (items >= kItemsPerLine) {
          report.end_line();
          items = 0;
        }
        report << fmt::I(mo, 5);
        ++items;
        ++members;
        // Occupation goes by MO number here: the first `occupied` MOs count as occupied. With none
        // occupied, the marker below is not written.
        if (mo <= occupied) ++occupied_members;
      }
      // Every type's list shows where the unoccupied MOs of the spin begin.
      if (mo == occupied) {
        report << " UMO:";
        ++items;
      }
    }
    report.end_line();
    report << fmt::I(members, 5) << " orbitals (" << fmt::I(occupied_members, 4)
           << " are occupied)";
    report.end_line();
    console << fmt::I(members, 5) << " orbitals.";
    console.end_line();
  }
  report.end_line();
}

void write_symmetry_contributions(TextWriter& report, TextWriter& console, int spin, bool master,
                                  int center_count, const std::vector<std::string>& symbols,
                                  const SymmetryTypes& types,
                                  const std::vector<Matrix>& contributions, Matrix& component) {
  const int count = types.count();
  // The shares are quadratic in the density, so products between different types belong to no
  // share and stay behind in component. For example, 0.95 less shares of 0.60 and 0.30 leaves
  // 0.05.
  for (int b = 1; b <= center_count; ++b)
    for (int a = 1; a <= center_count; ++a)
      for (int t = 1; t <= count; ++t) component(a, b) -= contributions[t - 1](a, b);
  double remainder = 0.0;
  // Each pair of different centers counts once, and magnitudes are added so that remainders of
  // opposite sign cannot cancel.
  for (int a = 1; a < center_count; ++a)
    for (int b = a + 1; b <= center_count; ++b) remainder += std::fabs(component(b, a));
  console.end_line();
  console.write_free("|B-Bsum|=", remainder);
  if (master) {
    report.end_line();
    report.write_free("|B-Bsum|=", remainder);
  }
  report.end_line();
  report.write_free("============= Symmetry Contributions to Mayer Bond Orders ==============");
  report.write_free(spin == 1
                        ? "-- Resolved contributions to 2(PA*S)(PA*S) that are greater than 0.01 --"
                        : "-- Resolved contributions to 2(PB*S)(PB*S) that are greater than 0.01 --");
  std::string header = "- FR1 - FR2 - ";
  // A 5-character label and a blank make 6 columns, the width of each share printed below it.
  for (const std::string& label : types.labels) header.append(label).append(" ");
  report.write_free(header);
  for (int a = 1; a < center_count; ++a) {
    for (int b = a + 1; b <= center_count; ++b) {
      // Outside master mode a pair the types do not add up to is left out.
      if (!master && std::fabs(component(b, a)) > kShownShare) continue;
      bool shown = false;
      // One share above the limit, of either sign, is enough to print the row, and the row then
      // lists the small shares as well to keep the columns aligned.
      for (int t = 1; t <= count && !shown; ++t)
        shown = std::fabs(contributions[t - 1](b, a)) > kShownShare;
      if (!shown) continue;
      report << fmt::I(a, 4) << fmt::left_justify(symbols[a - 1], 2) << fmt::I(b, 5)
             << fmt::left_justify(symbols[b - 1], 2);
      for (int t = 1; t <= count; ++t) report << fmt::F(contributions[t - 1](b, a), 6, 2);
      report.end_line();
    }
  }
}

void analyse_symmetry_contributions(const Header& header, const Options& options,
                                    const Fragments& fragments, const Orbitals& orbitals,
                                    FragmentResults& results, TextWriter& report,
                                    TextWriter& console) {
  const auto nbf = static_cast<std::size_t>(header.nbf);
  const auto count = static_cast<std::size_t>(fragments.count);
  for (int s = 1; s <= header.density_spins(); ++s) {
    SymmetryTypes types;
    READSY(header.nmo, s, header.spin_sets, options[kOptNoSymmetry] == 1, types);
    // A single type has nothing to be split from, so the spin's component matrix stays unreduced.
    if (types.count() <= 1) continue;
    WRTSYMM(report, console, s, header.nel[static_cast<std::size_t>(s) - 1], types, header.nmo);
    std::vector<Matrix> contributions;
    Matrix density, density_s(nbf, nbf);
    for (int t = 1; t <= types.count(); ++t) {
      // The density of the occupied MOs of one type is a product of their coefficients alone.
      DENSIT(t, s, types.type_of, orbitals.occupation, orbitals.mos(s), density);
      gemm(density, Op::kNone, orbitals.overlap, Op::kNone, density_s);
      // This reference holds only until the next emplace_back, which may move the matrices.
      Matrix& share = contributions.emplace_back();
      ADDBO(fragments.owner, count, density_s, share);
      // ADDBO gives the plain sum, while the spin components carry a factor of 2: a sum of 0.45
      // becomes a share of 0.90. Without the doubling, the subtraction would leave half of every
      // share in the remainder.
      for (std::size_t k = 0; k < count * count; ++k) share.data()[k] *= 2.0;
    }
    write_symmetry_contributions(report, console, s, options.master(), fragments.count,
                                 fragments.symbols, types, contributions,
                                 results.spin_components[static_cast<std::size_t>(s) - 1]);
  }
}

}  // namespace qorix::bondorder
