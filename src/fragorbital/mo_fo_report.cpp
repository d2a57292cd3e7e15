/*
 * Lays out one spin's fragment-orbital report as fixed-column text. ReportWriter turns the
 * borrowed input into 1-based lookups of shares, coefficients and energies, and its section
 * methods append to one writer, so the order of the calls is the order of the printed sections.
 * Summary reads the same lookups, adds up the shares while it is being constructed and prints them
 * to a second writer. Its constructor also fills the caller's FoContributionSums, which the FO
 * table prints, so it has to run before that section.
 */
#include "fragorbital/mo_fo_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/sort_copy.hpp"
#include "fragorbital/fo_contribution_lines.hpp"
#include "fragorbital/number_printers.hpp"

namespace qorix::fragorbital {
namespace {

// Number of symmetry types that have room in Summary's per-type table; Summary::total indexes it
// with types 1 to 20 and does not check them.
constexpr int kTypeSlots = 20;
// An eight-character row head and eight columns of seven characters make table rows of 64
// characters.
constexpr int kMoColumns = 8;
// MOs further above the HOMO than this get no line of their own in the dominant-FO section.
constexpr int kLinesAboveHomo = 50;
// Blocks of the long output further from the HOMO than this carry no HOMO/LUMO labels.
constexpr int kLabelDistance = 90;

// n must not be negative, since the cast would turn it into an enormous length.
std::string rule(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

const char* spin_heading(int spin) {
  return spin == 1 ? "--- ALPHA-SPIN ORBITALS ---" : "--- BETA-SPIN ORBITALS ---";
}

// Keeps references to the input and the writer, so both, and the arrays behind the input's
// pointers and spans, must outlive it. FO and MO numbers start at 1, and the lookups do not check
// their range.
class ReportWriter {
 public:
  ReportWriter(const MoFoReportInput& in, TextWriter& out)
      : in_(in),
        out_(out),
        fos_(in.basis_counts, in.occupied_counts),
        n_(fos_.size()),
        homo_(in.molecule_occupied),
        types_(in.symmetry_index.empty() ? 1 : in.symmetry_index[0]) {}

  const FoTable& fos() const { return fos_; }
  int size() const { return n_; }
  int homo() const { return homo_; }
  int types() const { return types_; }
  // Percent, with the FO as row and the MO as column. The filters below compare magnitudes, so a
  // negative share counts by its size.
  double share(int fo, int mo) const { return (*in_.composition)(fo, mo); }
  double coefficient(int fo, int mo) const { return (*in_.lcfo)(fo, mo); }
  float mo_energy(int mo) const { return in_.mo_energies[static_cast<std::size_t>(mo - 1)]; }
  float fo_energy(int fo) const { return in_.fo_energies[static_cast<std::size_t>(fo - 1)]; }
  // Entry 0 holds the number of types, so the MO number is the index itself, without the -1 that
  // the energies need.
  int type_of(int mo) const { return in_.symmetry_index[static_cast<std::size_t>(mo)]; }
  const std::string& type_label(int type) const {
    return in_.symmetry_types[static_cast<std::size_t>(type - 1)];
  }

  void dominant_contributions();
  void long_output();
  void fo_table(const FoContributionSums& sums);
  void fo_overlap_matrix();
  void lcfo_matrix();

 private:
  DominantFos dominant_list(int mo) const;
  void mo_line(int mo);
  void block_head(int offset, int width);
  void fragment_head(int fragment);

  const MoFoReportInput& in_;
  TextWriter& out_;
  // Must stay declared before n_: members are initialised in declaration order, and n_ takes its
  // value from fos_.size().
  FoTable fos_;
  int n_;
  int homo_;
  int types_;
};

// Picks the FOs with the largest shares in one MO, ordered by magnitude with the largest in the
// last slot. The first FOs are loaded unseen and sorted; the remaining ones then compete with slot
// 0, which saves sorting the whole column.
DominantFos ReportWriter::dominant_list(int mo) const {
  DominantFos list;
  // With fewer FOs than slots, the surplus slots keep the list's initial content and take part in
  // the sort.
  const int loaded = std::min(n_, DominantFos::kSlots);
  for (int a = 1; a <= loaded; ++a) {
    list.value[static_cast<std::size_t>(a - 1)] = share(a, mo);
    list.fo[static_cast<std::size_t>(a - 1)] = a;
  }
  SORT(DominantFos::kSlots, list.value.data(), list.fo.data());
  // Insertion keeps the eight largest; a later FO displaces a kept one only when strictly larger.
  for (int a = DominantFos::kSlots + 1; a <= n_; ++a) {
    const double value = share(a, mo);
    // Slot 0 has to hold the smallest kept magnitude at this point, which is why a replacement is
    // followed by another sort.
    if (std::fabs(value) > std::fabs(list.value[0])) {
      list.value[0] = value;
      list.fo[0] = a;
      SORT(DominantFos::kSlots, list.value.data(), list.fo.data());
    }
  }
  return list;
}

void ReportWriter::mo_line(int mo) {
  const DominantFos list = dominant_list(mo);
  // The frontier orbitals carry an explicit zero: with the HOMO at 10, MO 10 prints as HOMO-0, MO
  // 11 as LUMO+0 and MO 8 as HOMO-2.
  if (mo <= homo_) {
    IPR(out_, " HOMO-", homo_ - mo, "");
  } else {
    IPR(out_, " LUMO+", mo - homo_ - 1, "");
  }
  IPR(out_, "[#", mo, ", ");
  if (types_ > 1) out_ << fmt::trim_right(type_label(type_of(mo))) << " ";
  FPR(out_, 7, mo_energy(mo));
  out_ << " eV]= ";
  // The pairwise form needs the overlap matrix, which overlap mode 0 does not have, and exactly
  // two fragments to pair.
  if (fos_.fragment_count() == 2 && in_.overlap_mode == 1) {
    PRINTFO2(out_, mo, fos_, list, *in_.lcfo, *in_.fo_overlap);
  } else {
    PRINTFO(out_, fos_, list, in_.print_threshold);
  }
  // An MO that is essentially one FO: how far its level moved from that FO's.
  const double largest = std::fabs(list.value[DominantFos::kSlots - 1]);
  const double second = std::fabs(list.value[DominantFos::kSlots - 2]);
  const int main_fo = list.fo[DominantFos::kSlots - 1];
  // Shares of 99.4 and 0.3 pass; an MO at -10.25 eV above its FO at -10.75 eV then shows a shift
  // of 0.50. The main_fo test keeps a slot without an FO from indexing fo_energies before its
  // start.
  if (largest >= 99.0 && second <= 1.0 && main_fo > 0) {
    const float shift = mo_energy(mo) - fo_energy(main_fo);
    // Two levels near the largest float may differ by more than a float holds: the difference
    // then goes to the field as the double it is, too wide for it, and prints as asterisks.
    const double shown = std::isfinite(shift) ? static_cast<double>(shift)
                                              : static_cast<double>(mo_energy(mo)) - fo_energy(main_fo);
    out_ << " VShift=" << fmt::F(shown, 6, 2) << " eV";
  }
  out_.end_line();
}

void ReportWriter::dominant_contributions() {
  out_.end_line();
  out_.write_free(spin_heading(in_.spin));
  out_.write_free(" Mol. Orbital        Compositions in terms of dominant FO contributions");
  if (fos_.fragment_count() == 2 && in_.overlap_mode == 1) {
    out_.write_free("                     FO Overlap integrals S(ab) and");
    out_.write_free("                     overlap populations, OP=2c(ai)*c(bi)*S(ab)");
  }
  out_.write_free(rule('=', 73));
  // Runs downwards so that the lines read like a level diagram, highest energy number first; the
  // MOs skipped by the limit are therefore the first ones met.
  for (int mo = n_; mo >= 1; --mo) {
    if (mo - homo_ > kLinesAboveHomo) continue;
    mo_line(mo);
  }
}

// The seven-character HOMO/LUMO label of an MO column in the long output.
std::string column_label(int mo, int homo) {
  // With the HOMO at 10, MO 13 becomes " LUMO+2" and MO 23 "  LU+12", the name giving up letters
  // for the second digit. The distance test in block_head keeps the number at 96 or less, so two
  // digits are enough.
  if (mo > homo + 1) {
    const int above = mo - homo - 1;
    return above <= 9 ? " LUMO+" + fmt::I(above, 1) : "  LU+" + fmt::I(above, 2);
  }
  if (mo == homo + 1) return "   LUMO";
  if (mo == homo) return "   HOMO";
  // Negative on purpose: its own minus sign serves as the hyphen, so MO 7 under a HOMO at 10
  // becomes " HOMO-3".
  const int below = mo - homo;
  return -below <= 9 ? " HOMO" + fmt::I(below, 2) : "  HO" + fmt::I(below, 3);
}

// Gives up decimals as the number grows, so that the sign and the digits stay within the
// seven-character column: -9.876 keeps three, -12.346 becomes -12.35 and -123.46 becomes -123.5.
// From 1000 on no decimals remain.
std::string column_energy(float energy) {
  const double e = energy;
  const double magnitude = std::fabs(e);
  const int decimals = magnitude >= 1000.0 ? 0 : magnitude >= 100.0 ? 1 : magnitude >= 10.0 ? 2 : 3;
  return fmt::F(e, 7, decimals);
}

// Shared by the long output and the coefficient matrix. offset is the number of MOs before the
// block, and width is below eight when the last block is partly filled.
void ReportWriter::block_head(int offset, int width) {
  out_.end_line();
  out_ << " " << "   MO:";
  for (int m = 1; m <= width; ++m) out_ << fmt::I(offset + m, 7);
  out_.end_line();
  // Tested once for the block, so its columns are labelled together or not at all. With the HOMO
  // at 100, the blocks with offsets 16 to 184 get labels.
  if (std::abs(offset - homo_) < kLabelDistance) {
    out_ << "        ";
    for (int m = 1; m <= width; ++m) out_ << column_label(offset + m, homo_);
    out_.end_line();
  }
  out_ << "  E(eV):";
  for (int m = 1; m <= width; ++m) out_ << column_energy(mo_energy(offset + m));
  out_.end_line();
}

void ReportWriter::fragment_head(int fragment) {
  out_ << " " << "=========================== Fragment " << fmt::I(fragment, 4)
       << " =====================";
  out_.end_line();
}

// Whether FO a begins a fragment's rows in a block printout.
bool starts_fragment(const FoTable& fos, int fo) {
  // FO 1 is tested first so that FO 0 is not looked up. The second test relies on the table
  // listing FOs by fragment, with fragment numbers rising by one.
  return fo == 1 || fos(fo).fragment == fos(fo - 1).fragment + 1;
}

// For a block of MO columns, first sums the shares per fragment, then walks down the FOs once,
// printing a fragment's head and totals when its first FO comes up. Rows under the threshold are
// dropped but still count in the totals, so the printed rows need not add up to them.
void ReportWriter::long_output() {
  const double threshold = in_.print_threshold;
  out_.end_line();
  out_.write_free("********************  Long LCFO-MO Output  ********************");
  out_.write_free("MO compositions in terms of fragment molecular orbitals (FOs)");
  // 0.01 would show as 0.0 in one decimal.
  const std::string shown = threshold < 0.05 ? fmt::F(threshold, 4, 2) : fmt::F(threshold, 3, 1);
  out_.line(" For omitted FOs, contributions are less than " + shown + "%.");
  out_.write_free("OC is the FO occupancy.The signs (+,-) after FO contributions");
  out_.write_free("indicate the signs of the corresponding LCFO-MO coefficients.");
  out_.write_free(rule('*', 63));

  const int fragments = fos_.fragment_count();
  // The single-precision constant widens to slightly more than 0.1, so a share of exactly 0.1 in
  // double precision gets no sign mark.
  const double sign_mark_threshold = static_cast<double>(0.1f);
  int blocks = 0, rest = 0;
  // The loop expects blocks to include a partly filled last block and rest to be its width, or
  // zero when it is full: 19 MOs are 3 blocks with rest 3.
  CYCLESET(n_, kMoColumns, blocks, rest);
  // sums[(occupied * NF + k - 1) * 8 + m - 1]: the block's summed share of fragment k's
  // occupied (1) or unoccupied (0) FOs in column m.
  std::vector<double> sums(static_cast<std::size_t>(2 * fragments * kMoColumns));
  // For two fragments, occupied 1, fragment 2 and column 3 give (2 + 2 - 1) * 8 + 3 - 1 = 26,
  // within the 32 entries.
  auto sum = [&](int occupied, int k, int m) -> double& {
    return sums[static_cast<std::size_t>(((occupied * fragments) + k - 1) * kMoColumns + m - 1)];
  };
  for (int block = 1; block <= blocks; ++block) {
    const int offset = (block - 1) * kMoColumns;
    const int width = (block == blocks && rest > 0) ? rest : kMoColumns;
    // The table is reused from block to block, and the loop below only adds to it.
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int m = 1; m <= width; ++m) {
      // One column of the matrix is one MO with its FO shares in sequence, so FO a stands at a -
      // 1.
      const double* column = in_.composition->column(static_cast<std::size_t>(offset + m));
      for (int a = 1; a <= n_; ++a) sum(fos_(a).occupied ? 1 : 0, fos_(a).fragment, m) += column[a - 1];
    }
    block_head(offset, width);
    for (int a = 1; a <= n_; ++a) {
      const FoPlace& place = fos_(a);
      if (starts_fragment(fos_, a)) {
        const int k = place.fragment;
        fragment_head(k);
        bool any = false;
        out_ << " " << " Total:";
        for (int m = 1; m <= width; ++m) {
          const double total = sum(1, k, m) + sum(0, k, m);
          // One column reaching the threshold is enough to print the occupied and unoccupied sums
          // for the whole block.
          any = any || std::fabs(total) >= threshold;
          out_ << fmt::F(total, 6, 2) << " ";
        }
        out_.end_line();
        if (any) {
          out_ << " " << "SumOFO:";
          for (int m = 1; m <= width; ++m) out_ << fmt::F(sum(1, k, m), 6, 2) << " ";
          out_.end_line();
          out_ << " " << "SumUFO:";
          for (int m = 1; m <= width; ++m) out_ << fmt::F(sum(0, k, m), 6, 2) << " ";
          out_.end_line();
          out_.line("  FO# OC " + rule('-', 55));
        }
      }
      bool shown_row = false;
      // A row is kept whole as soon as one of its columns reaches the threshold, so it can also
      // show smaller values.
      for (int m = 1; m <= width && !shown_row; ++m)
        shown_row = std::fabs(share(a, offset + m)) >= threshold;
      if (!shown_row) continue;
      out_ << " " << fmt::I(place.orbital, 4) << fmt::I(place.occupied ? 1 : 0, 2) << ":";
      for (int m = 1; m <= width; ++m) {
        const double value = share(a, offset + m);
        const double c = coefficient(a, offset + m);
        const char* mark = " ";
        // The mark gives the sign of the coefficient, not of the share, whose own sign is already
        // part of the printed number.
        if (std::fabs(value) >= sign_mark_threshold) mark = c > 0 ? "+" : c < 0 ? "-" : " ";
        out_ << fmt::F(value, 6, 2) << mark;
      }
      out_.end_line();
    }
  }
}

// The FO's place relative to its fragment's frontier orbitals, seven characters.
std::string frontier_column(const FoTable& fos, int fo) {
  const FoPlace& place = fos(fo);
  // Zero at the highest occupied FO and 1 at the lowest unoccupied one. With five occupied FOs,
  // orbital 2 gives -3 and " HOFO-3", orbital 8 gives 3 and " LUFO+2".
  const int d = place.orbital - fos.occupied_count(place.fragment);
  // Beyond these limits the distance would need a second digit; seven blanks keep the following
  // columns in place.
  if (d < -9 || d > 10) return "       ";
  if (place.occupied) return d == 0 ? " HOFO  " : " HOFO" + fmt::I(d, 2);
  return d == 1 ? " LUFO  " : " LUFO+" + fmt::I(d - 1, 1);
}

// Reads one entry per FO from both vectors, so the Summary constructor must have sized and filled
// them first.
void ReportWriter::fo_table(const FoContributionSums& sums) {
  out_.end_line();
  out_.write_free("FO Contributions (%) to occupied and unoccupied MOs.");
  out_.write_free("The sixth column in the output below indicates ");
  out_.write_free("the FO occupancies * 100% in the molecule.");
  out_.write_free(rule('-', 62));
  out_.write_free("Fr  Orb  Initial    E(eV)  Symmetry    FO Contribution (%) to");
  out_.write_free(" #   #   Occupancy                      -->OMOs      -->UMOs");
  out_.write_free(rule('-', 62));
  for (int a = 1; a <= n_; ++a) {
    const FoPlace& place = fos_(a);
    out_ << fmt::I(place.fragment, 3) << fmt::I(place.orbital, 5) << frontier_column(fos_, a)
         << fmt::I(place.occupied ? 1 : 0, 2) << fmt::F(fo_energy(a), 11, 2) << "  "
         << fmt::left_justify(in_.fo_labels[static_cast<std::size_t>(a - 1)], 5)
         << fmt::F(sums.occupied[static_cast<std::size_t>(a - 1)], 13, 2)
         << fmt::F(sums.unoccupied[static_cast<std::size_t>(a - 1)], 13, 2);
    out_.end_line();
  }
}

void ReportWriter::fo_overlap_matrix() {
  out_.end_line();
  out_.write_free("THE OVERLAP MATRIX BETWEEN FRAGMENT MOLECULAR ORBITALS:");
  // Returns before the overlap matrix is dereferenced, as this mode has none.
  if (in_.overlap_mode == 0) {
    out_.write_free(" the zero matrix (all S(ab) = 0)");
    return;
  }
  const int fragments = fos_.fragment_count();
  if (fragments == 1) {
    out_.write_free(" not available (NF = 1)");
    return;
  }
  // Number of FOs before each fragment. Counts of 5 and 4 give 0 and 5, so orbital 2 of fragment 2
  // is FO 7.
  std::vector<int> first_fo(static_cast<std::size_t>(fragments + 1), 0);
  for (int k = 1; k < fragments; ++k)
    first_fo[static_cast<std::size_t>(k)] =
        first_fo[static_cast<std::size_t>(k - 1)] + in_.basis_counts[static_cast<std::size_t>(k - 1)];
  // Takes each pair once, with the lower-numbered fragment across and the other down: three
  // fragments give 1-2, 1-3 and 2-3. Blocks within a single fragment are not printed.
  for (int k1 = 1; k1 < fragments; ++k1) {
    for (int k2 = k1 + 1; k2 <= fragments; ++k2) {
      const int before1 = first_fo[static_cast<std::size_t>(k1 - 1)];
      const int before2 = first_fo[static_cast<std::size_t>(k2 - 1)];
      const int count1 = in_.basis_counts[static_cast<std::size_t>(k1 - 1)];
      const int count2 = in_.basis_counts[static_cast<std::size_t>(k2 - 1)];
      out_.end_line();
      out_ << " " << "Frag." << fmt::I(k2, 4) << " =================== Fragment " << fmt::I(k1, 4)
           << " ====================";
      out_.end_line();
      int blocks = 0, rest = 0;
      CYCLESET(count1, kMoColumns, blocks, rest);
      for (int block = 1; block <= blocks; ++block) {
        const int offset = (block - 1) * kMoColumns;
        const int width = (block == blocks && rest > 0) ? rest : kMoColumns;
        out_.end_line();
        out_ << " " << "Fr.Orb: ";
        for (int m = 1; m <= width; ++m) out_ << fmt::I(offset + m, 4) << "   ";
        out_.end_line();
        out_ << " " << "Occup.  ";
        for (int m = 1; m <= width; ++m)
          out_ << fmt::I(fos_(before1 + offset + m).occupied ? 1 : 0, 4) << "   ";
        out_.end_line();
        for (int r = 1; r <= count2; ++r) {
          out_ << " " << fmt::I(r, 4) << ":" << fmt::I(fos_(before2 + r).occupied ? 1 : 0, 1) << "|";
          for (int m = 1; m <= width; ++m)
            out_ << fmt::F((*in_.fo_overlap)(before2 + r, before1 + offset + m), 7, 3);
          out_.end_line();
        }
      }
    }
  }
}

// Uses the block frame of the long output but applies no threshold, so rows of tiny coefficients
// appear too.
void ReportWriter::lcfo_matrix() {
  out_.end_line();
  out_.write_free("The LCFO-MO Matrix:");
  int blocks = 0, rest = 0;
  CYCLESET(n_, kMoColumns, blocks, rest);
  for (int block = 1; block <= blocks; ++block) {
    const int offset = (block - 1) * kMoColumns;
    const int width = (block == blocks && rest > 0) ? rest : kMoColumns;
    block_head(offset, width);
    for (int a = 1; a <= n_; ++a) {
      const FoPlace& place = fos_(a);
      if (starts_fragment(fos_, a)) fragment_head(place.fragment);
      out_ << " " << fmt::I(place.orbital, 4) << fmt::I(place.occupied ? 1 : 0, 2) << ":";
      for (int m = 1; m <= width; ++m) out_ << fmt::F(coefficient(a, offset + m), 7, 3);
      out_.end_line();
    }
  }
}

// The CT/PL summary: FO contributions summed over the occupied and the unoccupied MOs, per
// fragment and FO occupancy, overall and per symmetry type.
class Summary {
 public:
  // Visits each FO-MO pair once and adds its share to three places: the FO's own sum, the overall
  // table and the table of the MO's symmetry type.
  Summary(const ReportWriter& r, FoContributionSums& sums) : r_(r), fragments_(r.fos().fragment_count()) {
    const int n = r.size();
    sums.occupied.assign(static_cast<std::size_t>(n), 0.0);
    sums.unoccupied.assign(static_cast<std::size_t>(n), 0.0);
    totals_.assign(static_cast<std::size_t>(2 * fragments_ * 2), 0.0);
    by_type_.assign(static_cast<std::size_t>(kTypeSlots) * totals_.size(), 0.0);
    std::vector<double> occupied_fo(static_cast<std::size_t>(2 * fragments_));
    for (int mo = 1; mo <= n; ++mo) {
      // MOs count as occupied by number alone, up to and including the HOMO.
      const int in_occupied = mo <= r.homo() ? 1 : 0;
      const int type = r.type_of(mo);
      auto& fo_sums = in_occupied ? sums.occupied : sums.unoccupied;
      for (int a = 1; a <= n; ++a) {
        const double value = r.share(a, mo);
        const FoPlace& place = r.fos()(a);
        const int fo_occupied = place.occupied ? 1 : 0;
        fo_sums[static_cast<std::size_t>(a - 1)] += value;
        total(0, in_occupied, place.fragment, fo_occupied) += value;
        // The type must start at 1: type 0 selects the overall table, and the share would be
        // counted there twice.
        total(type, in_occupied, place.fragment, fo_occupied) += value;
      }
    }
  }

  // type 0: over all MOs; mos 1 occupied, 0 unoccupied; fos 1 occupied FOs, 0 unoccupied.
  double& total(int type, int mos, int fragment, int fos) {
    // The per-type table is a row of copies of the overall layout. With two fragments a copy has 8
    // entries, so type 3, occupied MOs, fragment 2, unoccupied FOs is 2 * 8 + (2 + 2 - 1) * 2 + 0
    // = 22.
    auto& table = type == 0 ? totals_ : by_type_;
    const std::size_t base = type == 0 ? 0 : static_cast<std::size_t>(type - 1) * totals_.size();
    return table[base + static_cast<std::size_t>(((mos * fragments_) + fragment - 1) * 2 + fos)];
  }

  void write(TextWriter& out, int spin, int spin_set_count) {
    const std::string equals = rule('=', 62), dashes = rule('-', 62);
    out.end_line();
    out.write_free(spin == 1 ? "Alpha-spin MO compositions in terms of fragment orbitals,"
                             : "Beta-spin MO compositions in terms of fragment orbitals,");
    out.write_free("charge donation (CT) and electronic polarization (PL) terms:");
    out.write_free(equals);
    out << " " << "Fragment";
    for (int k = 1; k <= fragments_; ++k) out << fmt::I(k, 6) << "   ";
    out.end_line();
    out.write_free(equals);
    mo_group(out, 1, "          FO contributions (%) to occupied MOs, symmetry ",
             "          FO contributions (%) to all occupied MOs");
    out.write_free(dashes);
    mo_group(out, 0, "         FO contributions (%) to unoccupied MOs, symmetry ",
             "         FO contributions (%) to all unoccupied MOs");
    // The donation balance is defined between two partners, so other fragment counts end with the
    // tables.
    if (fragments_ == 2) transfer_lines(out, spin, spin_set_count);
  }

 private:
  // The rows of the occupied (mos 1) or unoccupied (0) MOs: per symmetry type when there are
  // several, then over all of them.
  void mo_group(TextWriter& out, int mos, const std::string& type_heading, const char* all_heading) {
    const int types = r_.types();
    // With a single type these rows would merely repeat the overall ones.
    if (types > 1) {
      for (int t = 1; t <= types; ++t) {
        out.write_free(type_heading + r_.type_label(t));
        row(out, "OFOs: ", t, mos, 1);
        row(out, "UFOs: ", t, mos, 0);
      }
      out.write_free(rule('-', 62));
    }
    out.write_free(all_heading);
    row(out, "OFOs: ", 0, mos, 1);
    row(out, "UFOs: ", 0, mos, 0);
    sum_row(out, mos);
  }
  void row(TextWriter& out, const char* head, int type, int mos, int fos) {
    out << " " << head;
    for (int k = 1; k <= fragments_; ++k) out << fmt::F(total(type, mos, k, fos), 9, 1);
    out.end_line();
  }
  void sum_row(TextWriter& out, int mos) {
    out << " " << "Sum%: ";
    // Adds the fragment's occupied and unoccupied FOs from the overall table, whatever the number
    // of types.
    for (int k = 1; k <= fragments_; ++k)
      out << fmt::F(total(0, mos, k, 1) + total(0, mos, k, 0), 9, 1);
    out.end_line();
  }
  // PL(1) - PL(2) and the net charge donation between the two fragments.
  void transfer_lines(TextWriter& out, int spin, int spin_set_count) {
    out.write_free(rule('=', 62));
    // Unoccupied FOs of fragment 1 gain weight in occupied MOs through PL(1) and CT(2->1).
    // Occupied FOs of fragment 2 in unoccupied MOs hold PL(2) and CT(2->1), so the difference on
    // the next line cancels the transfer term.
    const double unoccupied1_in_occupied = total(0, 1, 1, 0);
    out.line("       PL(1) - PL(2):" + fmt::F(unoccupied1_in_occupied - total(0, 0, 2, 1), 7, 1));
    // Occupied FOs of fragment 1 in unoccupied MOs hold PL(1) and CT(1->2); here PL(1) cancels and
    // the net transfer to fragment 1 remains. With 12.0 and 30.0, d is -18.0, printed as 18.0 in
    // the direction 1->2.
    const double d = unoccupied1_in_occupied - total(0, 0, 1, 1);
    if (d > 0) {
      out << " CT(2->1) - CT(1->2):" << fmt::F(d, 7, 1);
    } else {
      out << " CT(1->2) - CT(2->1):" << fmt::F(-d, 7, 1);
    }
    out << "; net charge donation of";
    // 100% of an orbital is one electron in a separate spin set and two when one set serves both
    // spins: 18.0% is 0.180 or 0.360 electrons.
    if (spin_set_count == 2) {
      out << fmt::F(std::fabs(d) * static_cast<double>(0.01f), 6, 3) << " electrons";
      out.write_free(spin == 1 ? "for alpha MOs" : "for beta MOs");
    } else {
      out << fmt::F(std::fabs(d) * static_cast<double>(0.02f), 6, 3) << " electrons";
      out.end_line();
    }
  }

  // Borrowed, so the ReportWriter must outlive the Summary.
  const ReportWriter& r_;
  int fragments_;
  std::vector<double> totals_;
  std::vector<double> by_type_;
};

}  // namespace

// The caller's sums are overwritten, not added to, so they hold this spin's values on return.
void MOPRNT(const MoFoReportInput& input, TextWriter& report, TextWriter& summary,
            FoContributionSums& sums) {
  ReportWriter writer(input, report);
  writer.dominant_contributions();
  writer.long_output();
  // Construction does the summing and fills sums; moving it below fo_table would print stale or
  // missing entries.
  Summary totals(writer, sums);
  totals.write(summary, input.spin, input.spin_set_count);
  writer.fo_table(sums);
  if (input.print_fo_overlap) writer.fo_overlap_matrix();
  if (input.print_lcfo) writer.lcfo_matrix();
}

}  // namespace qorix::fragorbital
