#pragma once
// Charge decomposition analysis (FRENKING): for every occupied MO, expressed in the FO basis, the
// donation from one fragment's occupied FOs into another's unoccupied FOs, the repulsion between
// the occupied FOs of two fragments and the residue (Delta) between their unoccupied FOs; summed
// per symmetry type, over the occupied MOs and over both spins.
#include <span>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// Donations summed over the occupied MOs of each spin: (a, b, s) is the donation from fragment a
// into fragment b in spin s (1 alpha, 2 beta).
class DonationTotals {
 public:
  explicit DonationTotals(int fragment_count = 0)
      : fragments_(fragment_count),
        values_(static_cast<std::size_t>(fragment_count) * fragment_count * 2, 0.0) {}
  int fragment_count() const { return fragments_; }
  double& operator()(int a, int b, int spin) { return values_[index(a, b, spin)]; }
  double operator()(int a, int b, int spin) const { return values_[index(a, b, spin)]; }
  // A closed shell counts its one orbital set for both spins.
  void copy_alpha_to_beta();

 private:
  std::size_t index(int a, int b, int spin) const {
    return (static_cast<std::size_t>(spin - 1) * fragments_ + static_cast<std::size_t>(b - 1)) *
               fragments_ + static_cast<std::size_t>(a - 1);
  }
  int fragments_;
  std::vector<double> values_;
};

struct CdaInput {
  int spin = 1;                          // 1 alpha, 2 beta
  int overlap_mode = 1;                  // 1 full analysis, 0 orthogonal basis (donation only)
  int fragment_count = 0;
  int molecule_occupied = 0;             // MOs 1..this are occupied
  std::span<const int> signed_fragment;  // FO a at [a-1]: +k occupied in fragment k, -k not
  std::span<const int> symmetry_index;   // [0] the number of types, [i] the type of MO i
  std::span<const std::string> symmetry_types;  // type t at [t-1], 5 characters
  const Matrix* lcfo = nullptr;          // C'(a, i): coefficient of FO a in MO i
  const Matrix* fo_overlap = nullptr;    // S'(a, b), read in overlap mode 1 only
};

// The per-MO terms of the analysis for MOs first..first+count-1, all MOs at once through block
// products of the LCFO-MO matrix with the FO overlap matrix.
struct CdaTerms {
  int fragment_count = 0;
  int first_mo = 1;
  int mo_count = 0;
  std::vector<double> donation;   // (a, b) of MO first+m at [(m * NF + b-1) * NF + a-1]
  std::vector<double> repulsion;  // (a, b), a < b, same layout
  std::vector<double> residue;
  double& at(std::vector<double>& table, int m, int a, int b);
  double at(const std::vector<double>& table, int m, int a, int b) const;
};
CdaTerms cda_terms(const CdaInput& input, int first_mo, int mo_count);

// Writes the donation table of the spin into `report` and, in overlap mode 1, the repulsion and
// residue table into `repulsion_table` (copied into the report after the last spin); adds the
// donations into slot `spin` of the totals.
void FRENKING(const CdaInput& input, TextWriter& report, TextWriter& repulsion_table,
              DonationTotals& totals);

// The row of donations summed over both spins, after the last spin's donation table.
void write_donation_sum_row(TextWriter& report, const DonationTotals& totals);

}  // namespace qorix::fragorbital
