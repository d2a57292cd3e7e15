/*
 * Formats the dominant FOs of one MO as report text. FoTable translates a running FO number into
 * fragment, orbital and frontier label, and both printers use it while walking the slots of a
 * DominantFos list from 8 down to 1, which gives the largest share first. PRINTFO writes a plain
 * list; PRINTFO2 groups the entries by fragment and adds overlaps between the groups. CYCLESET is
 * separate arithmetic for splitting columns into blocks.
 */
#include "fragorbital/fo_contribution_lines.hpp"

#include <cmath>

#include "fragorbital/number_printers.hpp"

namespace qorix::fragorbital {

// With basis counts 3 and 2 and occupied counts 2 and 1, FO 4 becomes orbital 1 of fragment 2,
// occupied. Both spans must cover the same fragments, since occupied_counts is indexed by the loop
// over basis_counts.
FoTable::FoTable(std::span<const int> basis_counts, std::span<const int> occupied_counts)
    : occupied_(occupied_counts.begin(), occupied_counts.end()) {
  for (std::size_t k = 0; k < basis_counts.size(); ++k) {
    for (int j = 1; j <= basis_counts[k]; ++j)
      places_.push_back({static_cast<int>(k + 1), j, j <= occupied_counts[k]});
  }
}

// With 5 occupied orbitals in the fragment, orbital 3 gives "%H-2" and orbital 6 gives "%L+0".
std::string FoTable::frontier_label(int fo) const {
  const FoPlace& place = (*this)(fo);
  const int homo = occupied_count(place.fragment);
  if (place.orbital <= homo) return "%H-" + compact_integer(homo - place.orbital);
  return "%L+" + compact_integer(place.orbital - homo - 1);
}

namespace {

void write_entry(TextWriter& out, const FoTable& fos, double value, int fo) {
  DPR(out, 1, value);
  out << fos.frontier_label(fo);
}

// An FO overlap integral or overlap population written into a seven-character text, without
// blanks around it.
std::string trimmed_field(double value, int width, int decimals) {
  return std::string(fmt::trim(fmt::F(value, width, decimals)));
}

}  // namespace

void PRINTFO(TextWriter& out, const FoTable& fos, const DominantFos& list, float print_threshold) {
  // Slot 4, the fifth largest entry. The slots are sorted, so if slot 4 fails the threshold the
  // smaller ones fail too and no continuation line is begun.
  constexpr int kLineBreakSlot = DominantFos::kSlots - 4;
  const double threshold = print_threshold;
  for (int m = DominantFos::kSlots; m >= 1; --m) {
    const double value = list.value[static_cast<std::size_t>(m - 1)];
    // This test also drops unused slots, whose FO number 0 has no place in the table; the
    // threshold must therefore not be negative.
    if (!(std::fabs(value) > threshold)) continue;
    if (m == kLineBreakSlot) {
      out.end_line();
      out << std::string(27, ' ');
    }
    const int fo = list.fo[static_cast<std::size_t>(m - 1)];
    write_entry(out, fos, value, fo);
    if (fos.fragment_count() == 1) {
      out << " ";
    } else {
      IPR(out, "(", fos(fo).fragment, ") ");
    }
  }
}

// First sorts the slots into fragments, then prints from the first to the last fragment in use.
// Nothing is written when no entry passes 1 %.
void PRINTFO2(TextWriter& out, int mo, const FoTable& fos, const DominantFos& list,
              const Matrix& lcfo, const Matrix& fo_overlap) {
  constexpr double kListThreshold = 1.0;
  const int fragment_count = fos.fragment_count();
  // slot_fo[k-1][m-1]: the FO of slot m when it belongs to fragment k and passes the threshold.
  std::vector<std::array<int, DominantFos::kSlots>> slot_fo(
      static_cast<std::size_t>(fragment_count), std::array<int, DominantFos::kSlots>{});
  std::vector<bool> used(static_cast<std::size_t>(fragment_count), false);
  for (int m = 1; m <= DominantFos::kSlots; ++m) {
    if (!(std::fabs(list.value[static_cast<std::size_t>(m - 1)]) > kListThreshold)) continue;
    const int fo = list.fo[static_cast<std::size_t>(m - 1)];
    const int k = fos(fo).fragment;
    used[static_cast<std::size_t>(k - 1)] = true;
    slot_fo[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(m - 1)] = fo;
  }
  int used_count = 0, first = 0, last = 0;
  for (int k = 1; k <= fragment_count; ++k) {
    if (!used[static_cast<std::size_t>(k - 1)]) continue;
    ++used_count;
    // The first fragment in use is the reference line: its FOs get no overlap lists of their own.
    if (first == 0) first = k;
    last = k;
  }
  if (used_count == 0) return;

  const auto& kept = [&](int k) -> const std::array<int, DominantFos::kSlots>& {
    return slot_fo[static_cast<std::size_t>(k - 1)];
  };
  for (int k = first; k <= last; ++k) {
    if (!used[static_cast<std::size_t>(k - 1)]) continue;
    out << " Fr" << fmt::I(k, 2) << ": ";
    for (int m = DominantFos::kSlots; m >= 1; --m) {
      const int a = kept(k)[static_cast<std::size_t>(m - 1)];
      if (a <= 0) continue;
      write_entry(out, fos, list.value[static_cast<std::size_t>(m - 1)], a);
      out << " ";
      // Overlaps need an FO of an earlier fragment, so the first group, or a lone one, is done
      // after its share and label.
      if (used_count < 2 || k == first) continue;
      for (int d = 1; d < k; ++d) {
        out << "S(";
        for (int m2 = DominantFos::kSlots; m2 >= 1; --m2) {
          const int b = kept(d)[static_cast<std::size_t>(m2 - 1)];
          if (b > 0) out << trimmed_field(fo_overlap(a, b), 6, 3) << " ";
        }
        out << ") OP(";
        for (int m2 = DominantFos::kSlots; m2 >= 1; --m2) {
          const int b = kept(d)[static_cast<std::size_t>(m2 - 1)];
          if (b <= 0) continue;
          // For coefficients 0.5 and 0.4 and an overlap of 0.2 this is 2 * 0.5 * 0.4 * 0.2 = 0.08.
          const double population = 2.0 * lcfo(a, mo) * lcfo(b, mo) * fo_overlap(a, b);
          out << trimmed_field(population, 7, 2) << " ";
        }
        out << ")";
        out.end_line();
        // Seven blanks, the width of " Fr", the two-digit number and ": ", so the fragment's next
        // FO lines up below the previous one.
        out << "       ";
      }
    }
    if (used_count > 1 && k == first) out.end_line();
  }
}

// n = 10 and width = 4 give 3 blocks and rest 2; n = 8 gives 2 blocks and rest 0. The width must
// not be zero.
void CYCLESET(int n, int width, int& blocks, int& rest) {
  blocks = n / width;
  rest = n - width * blocks;
  if (rest > 0) ++blocks;
}

}  // namespace qorix::fragorbital
