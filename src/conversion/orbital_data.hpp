#pragma once
// The converter's one data model: the job summary found by the pre-scan and the orbital arrays
// that every package reader fills. The frame owns and sizes everything; readers only fill
// elements, and the writers of the intermediate files know nothing about packages.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "common/matrix.hpp"

namespace qorix::conversion {

inline constexpr std::size_t kTitleLength = 120;
inline constexpr std::size_t kSymmetryLength = 3;
inline constexpr std::size_t kElementLength = 2;
inline constexpr std::size_t kAoLabelLength = 12;

// What the pre-scan learns about the calculation before any array exists.
struct JobSummary {
  int spin_sets = 1;                  // 1 spin-restricted, 2 spin-unrestricted (alpha, beta)
  int basis_count = 0;                // NBF
  int mo_count = 0;                   // NMO per spin set
  std::array<int, 2> occupied{0, 0};  // occupied MOs of each spin in the orbital set
  std::array<int, 2> removed_core{0, 0};  // core orbitals removed by an ECP run, per spin
  int charge = 0;                     // Gaussian only
  double total_energy = 0.0;          // hartree; 0 when the log prints none
  // Title records 1 to 4 (at most kTitleLength characters each): 1 and 3 start blank, 2 as "X";
  // record 4 is the package output file's name from the status record.
  std::array<std::string, 4> titles{std::string(), std::string("X"), std::string(),
                                    std::string()};
};

// Whether the coefficient and overlap matrices are held in memory, or streamed by the reader
// straight into their intermediate files (they then stay empty here).
enum class Matrices { kHeld, kStreamed };

// How messages name MO mo of spin set spin: "MO 7", or "alpha MO 7" and "beta MO 7" when the
// calculation has two spin sets.
std::string mo_name(int mo, int spin, int spin_sets);

// The orbital arrays, indices from 1 as the files count them.
class OrbitalData {
 public:
  OrbitalData() = default;
  // Sizes and clears every array: coefficients, energies and overlaps 0, atom and angular
  // numbers 0, symmetry labels "na ", element symbols and AO labels blank. Throws
  // std::bad_alloc when the memory is not there.
  OrbitalData(int spin_sets, int basis_count, int mo_count, Matrices matrices = Matrices::kHeld);

  int spin_sets() const { return spin_sets_; }
  int basis_count() const { return basis_count_; }
  int mo_count() const { return mo_count_; }

  // Coefficient of basis function bf in MO mo of spin set spin. Stored MO after MO with the
  // basis function inner, alpha block first: the order INPUT.c is written in.
  double& coefficient(int mo, int bf, int spin) { return coefficients_.data()[offset(mo, bf, spin)]; }
  double coefficient(int mo, int bf, int spin) const { return coefficients_.data()[offset(mo, bf, spin)]; }
  // Every coefficient in the order above.
  std::span<const double> coefficients() const {
    return {coefficients_.data(), coefficients_.rows() * coefficients_.cols()};
  }

  // Orbital energy of MO mo of spin set spin: hartree as the readers store it; the frame turns
  // it into eV just before INPUT.e is written.
  double& energy(int mo, int spin) { return energies_[energy_offset(mo, spin)]; }
  double energy(int mo, int spin) const { return energies_[energy_offset(mo, spin)]; }
  std::vector<double>& energies() { return energies_; }
  // An energy the package printed as asterisks (too large for its field): the reader stores a
  // stand-in and marks the MO, so that the user is told which MOs carry one. A later printout of
  // the same MO that can be read clears the mark.
  void mark_unprinted_energy(int mo, int spin, bool unprinted) { unprinted_[energy_offset(mo, spin)] = unprinted; }
  bool energy_unprinted(int mo, int spin) const { return unprinted_[energy_offset(mo, spin)] != 0; }

  // How messages name MO mo of spin set spin (see the free mo_name below).
  std::string mo_name(int mo, int spin) const;

  // NBF x NBF overlap; only S(i, j) with i < j reaches INPUT.o, so a reader fills at least the
  // upper triangle (row index smaller than column index).
  Matrix& overlap() { return overlap_; }
  const Matrix& overlap() const { return overlap_; }

  // Basis-function table: the atom (center) carrying basis function bf, 0 when unknown, and its
  // angular momentum number (0 s, 1 p, 2 pure d, -1 not classified).
  int& atom_of(int bf) { return atom_of_[bf - 1]; }
  int atom_of(int bf) const { return atom_of_[bf - 1]; }
  int& angular(int bf) { return angular_[bf - 1]; }
  int angular(int bf) const { return angular_[bf - 1]; }
  const std::vector<int>& atoms() const { return atom_of_; }

  // Fixed-width texts; setters cut or blank-pad to the field width.
  void set_symmetry(int mo, int spin, std::string_view label);
  const std::string& symmetry(int mo, int spin) const { return symmetry_[energy_offset(mo, spin)]; }
  void set_element(int bf, std::string_view symbol);
  const std::string& element(int bf) const { return elements_[bf - 1]; }
  void set_ao_label(int bf, std::string_view label);
  const std::string& ao_label(int bf) const { return ao_labels_[bf - 1]; }

 private:
  std::size_t offset(int mo, int bf, int spin) const {
    return (static_cast<std::size_t>(spin - 1) * mo_count_ + (mo - 1)) * basis_count_ + (bf - 1);
  }
  std::size_t energy_offset(int mo, int spin) const {
    return static_cast<std::size_t>(spin - 1) * mo_count_ + (mo - 1);
  }

  int spin_sets_ = 1, basis_count_ = 0, mo_count_ = 0;
  Matrix coefficients_;  // NBF x (NMO x spin sets): one MO per column
  std::vector<double> energies_;
  std::vector<char> unprinted_;  // per MO and spin set, as the energies
  Matrix overlap_;
  std::vector<int> atom_of_, angular_;
  std::vector<std::string> symmetry_, elements_, ao_labels_;
};

}  // namespace qorix::conversion
