/*
 * Allocates the orbital arrays once, from the counts given to the constructor; the setters then
 * overwrite single elements in place, padded or cut to fixed widths.
 */
#include "conversion/orbital_data.hpp"

#include "common/fortran_format.hpp"

namespace qorix::conversion {

OrbitalData::OrbitalData(int spin_sets, int basis_count, int mo_count, Matrices matrices)
    : spin_sets_(spin_sets), basis_count_(basis_count), mo_count_(mo_count) {
  const auto nbf = static_cast<std::size_t>(basis_count);
  // Both spin sets share one array, alpha first: with 10 MOs per set, beta MO 3 has offset 10 + 2
  // = 12 of 20.
  const auto per_spin = static_cast<std::size_t>(mo_count) * static_cast<std::size_t>(spin_sets);
  // Streamed matrices stay empty, so their elements must not be accessed.
  if (matrices == Matrices::kHeld) {
    coefficients_.resize(nbf, per_spin, 0.0);
    overlap_.resize(nbf, nbf, 0.0);
  }
  energies_.assign(per_spin, 0.0);
  unprinted_.assign(per_spin, 0);
  atom_of_.assign(nbf, 0);
  angular_.assign(nbf, 0);
  symmetry_.assign(per_spin, std::string("na "));
  elements_.assign(nbf, std::string(kElementLength, ' '));
  ao_labels_.assign(nbf, std::string(kAoLabelLength, ' '));
}

std::string mo_name(int mo, int spin, int spin_sets) {
  const std::string name = "MO " + std::to_string(mo);
  if (spin_sets != 2) return name;
  return (spin == 1 ? "alpha " : "beta ") + name;
}

std::string OrbitalData::mo_name(int mo, int spin) const { return conversion::mo_name(mo, spin, spin_sets_); }

void OrbitalData::set_symmetry(int mo, int spin, std::string_view label) {
  // The offset is not range-checked: mo and spin count from 1 and must stay within the
  // constructor's counts.
  symmetry_[energy_offset(mo, spin)] = fmt::left_justify(label, kSymmetryLength);
}

void OrbitalData::set_element(int bf, std::string_view symbol) {
  elements_[bf - 1] = fmt::left_justify(symbol, kElementLength);
}

void OrbitalData::set_ao_label(int bf, std::string_view label) {
  ao_labels_[bf - 1] = fmt::left_justify(label, kAoLabelLength);
}

}  // namespace qorix::conversion
