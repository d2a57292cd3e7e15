#pragma once
// The contribution part of an MO line of the MO-FO report: the dominant FOs of the MO, largest
// first, each labelled by its place relative to its own fragment's frontier orbitals.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// Where FO a (1..N) stands: its fragment, its orbital number within the fragment and whether it
// is occupied there. FOs are numbered fragment after fragment.
struct FoPlace {
  int fragment = 0;
  int orbital = 0;
  bool occupied = false;
};

class FoTable {
 public:
  // basis_counts[k-1] and occupied_counts[k-1] of fragment k = 1..NF for the spin analysed.
  FoTable(std::span<const int> basis_counts, std::span<const int> occupied_counts);

  int size() const { return static_cast<int>(places_.size()); }
  int fragment_count() const { return static_cast<int>(occupied_.size()); }
  const FoPlace& operator()(int fo) const { return places_[static_cast<std::size_t>(fo - 1)]; }
  int occupied_count(int fragment) const { return occupied_[static_cast<std::size_t>(fragment - 1)]; }
  // "%H-n" for an occupied FO (the fragment's HOFO is %H-0), "%L+n" otherwise (LUFO %L+0).
  std::string frontier_label(int fo) const;

 private:
  std::vector<FoPlace> places_;
  std::vector<int> occupied_;
};

// The eight largest contributions of one MO by absolute value, ascending: slot 8 (index 7) the
// largest. Unused slots hold the value 0 and FO number 0.
struct DominantFos {
  static constexpr int kSlots = 8;
  std::array<double, kSlots> value{};
  std::array<int, kSlots> fo{};
};

// The entries above the print threshold, four on the MO line and the rest on one continuation
// line; entries carry the fragment number when there is more than one fragment.
void PRINTFO(TextWriter& out, const FoTable& fos, const DominantFos& list, float print_threshold);

// Two fragments with an overlap matrix: entries above 1 % grouped by fragment; each FO of the
// later fragment lists its FO overlap integrals and overlap populations 2c(ai)c(bi)S(ab) with the
// listed FOs of the earlier ones. mo is the MO number, lcfo the LCFO-MO matrix.
void PRINTFO2(TextWriter& out, int mo, const FoTable& fos, const DominantFos& list,
              const Matrix& lcfo, const Matrix& fo_overlap);

// ceiling(n / width) blocks; rest is the width of the last block when it is not full, else 0.
void CYCLESET(int n, int width, int& blocks, int& rest);

}  // namespace qorix::fragorbital
