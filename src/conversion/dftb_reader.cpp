// DFTB+ (package code 14): the main output only gave the counts; the orbitals come from the
// companion files detailed.out (energies and the basis-function list), oversqr.dat (the full
// overlap matrix) and eigenvec.out (the MO coefficients) in the working directory.
#include <string>

#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/line_buffer.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {
namespace {

constexpr const char* kEigenvectorFile = "eigenvec.out";
constexpr int kOverlapField = 24;

TextReader open_companion(const char* name) {
  TextReader reader(name);
  if (!reader.is_open()) dftb_file_missing(name);
  return reader;
}

void read_detailed(OrbitalData& data) {
  TextReader reader = open_companion(kDftbDetailedFile);
  PackageLines lines(reader, kDftbDetailedFile);
  int spin = 1;
  // Which spin sets got their energies: a file cut before a list would leave them all 0.
  bool listed[2] = {false, false};
  while (lines.next()) {
    if (lines.contains("Eigenvalues /H")) {
      for (int mo = 1; mo <= data.mo_count(); ++mo) {
        lines.require_next("eigenvalue list");
        const double energy = lines.real_at(1, 14, 8, kEnergyRecord);
        // A spin-restricted run has no beta set to hold a "down" list.
        if (spin <= data.spin_sets()) data.energy(mo, spin) = energy;
      }
      listed[spin - 1] = true;
    }
    if (lines.contains("COMPONENT = down")) spin = 2;
    if (lines.contains("Orbital populations (up)")) {
      lines.require_next("orbital populations");  // column heading
      for (int bf = 1; bf <= data.basis_count(); ++bf) {
        lines.require_next("orbital populations");
        data.set_element(bf, " x");
        const long long atom = lines.int_at(1, 6);
        if (atom < 0) lines.fail("no atom number in columns 1-6");
        data.atom_of(bf) = static_cast<int>(atom);
        data.angular(bf) = static_cast<int>(lines.int_at(13, 14));
        std::string label(fmt::trim_right(lines.cols(10, 18)));
        label += '(';
        label += fmt::trim_right(lines.cols(1, 6));
        label += ')';
        data.set_ao_label(bf, label);
      }
    }
  }
  for (int s = 1; s <= data.spin_sets(); ++s) {
    if (!listed[s - 1])
      stop_keep_status(std::string(" The DFTB+ file ") + kDftbDetailedFile + " ends without the " +
                           (s == 1 ? "" : "spin-down ") + "orbital energies (\"Eigenvalues /H\").",
                       kDftbDetailedFile, lines.line_number());
  }
}

// Five heading lines, then one record of NBF values per row of the square matrix.
void read_overlap_square(OrbitalData& data) {
  TextReader reader = open_companion(kDftbOverlapFile);
  const int nbf = data.basis_count();
  std::string_view record;
  auto fault = [&](const std::string& what) {
    stop_keep_status(" The DFTB+ file " + std::string(kDftbOverlapFile) + " " + what + ".", kDftbOverlapFile,
                     reader.line_number());
  };
  for (int skip = 0; skip < 5; ++skip)
    if (!reader.next(record)) fault("ends before its overlap rows");
  Matrix& overlap = data.overlap();
  for (int row = 1; row <= nbf; ++row) {
    if (!reader.next(record)) fault("ends after " + std::to_string(row - 1) + " of " + std::to_string(nbf) + " rows");
    // A record without its last field would read as zeros: the row is short, not zero.
    if (record.size() <= static_cast<std::size_t>(kOverlapField) * (nbf - 1))
      fault("has fewer than " + std::to_string(nbf) + " values in line " + std::to_string(reader.line_number()));
    for (int j = 1; j <= nbf; ++j) {
      const int first = 1 + (j - 1) * kOverlapField;
      double value = 0.0;
      if (const char* what = read_printed_real(columns(record, first, first + kOverlapField - 1), 15, value))
        fault("holds " + std::string(what) + " in line " + std::to_string(reader.line_number()) +
              ", field " + std::to_string(j));
      // Element (j, row) is a record of INPUT.o above the diagonal.
      if (j < row && !holds(kOverlapRecord, value))
        fault("holds a number too large for " + std::string(kOverlapRecord.name) + " in line " +
              std::to_string(reader.line_number()) + ", field " + std::to_string(j));
      overlap(j, row) = value;
    }
  }
}

void read_eigenvectors(OrbitalData& data) {
  TextReader reader = open_companion(kEigenvectorFile);
  PackageLines lines(reader, kEigenvectorFile);
  lines.require_next("heading");
  for (int spin = 1; spin <= data.spin_sets(); ++spin) {
    for (int mo = 1; mo <= data.mo_count(); ++mo) {
      // A file that stops before the last MO of the last spin set has lost orbitals.
      lines.require_next("list of eigenvectors");
      lines.require_next("list of eigenvectors");
      if (!lines.contains("Eigenvector:")) continue;
      const long long printed = lines.int_at(13, 16);
      if (printed != mo) lines.index_mismatch("MO " + fmt::I(mo, 5) + ":" + fmt::I(printed, 5));
      for (int bf = 1; bf <= data.basis_count(); ++bf) {
        lines.require_next("eigenvector");
        // One blank-named line separates the functions of two atoms.
        if (lines.cols(11, 12) == "  ") lines.require_next("eigenvector");
        data.coefficient(mo, bf, spin) = lines.real_at(15, 26, 6, kCoefficientRecord);
      }
    }
  }
}

}  // namespace

void dftb_file_missing(const std::string& name) {
  stop_keep_status(" The DFTB+ file " + name + " is not found!", name);
}

void READDFTB(TextReader& input, OrbitalData& data) {
  input.close();
  read_detailed(data);
  read_overlap_square(data);
  read_eigenvectors(data);
}

}  // namespace qorix::conversion
