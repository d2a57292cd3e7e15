#include "conversion/formatted_checkpoint_reader.hpp"

#include <algorithm>

#include "common/fortran_format.hpp"
#include "conversion/line_buffer.hpp"

namespace qorix::conversion {

namespace {

constexpr int kFieldWidth = 16;
constexpr int kValuesPerLine = 5;

// Reads `count` values of a section, five to a line, handing each to `store` with its position
// (from 0); each must fit the record it goes into.
template <class Store>
void read_values(PackageLines& lines, long long count, std::string_view section, const RecordField& record,
                 Store store) {
  for (long long done = 0; done < count;) {
    lines.require_next(section);
    const long long on_line = std::min<long long>(kValuesPerLine, count - done);
    for (int v = 0; v < on_line; ++v, ++done) {
      const int first = v * kFieldWidth + 1, last = (v + 1) * kFieldWidth;
      // A blank field would read as 0: in a checkpoint file it means the section is cut short.
      if (fmt::trim(lines.cols(first, last)).empty()) lines.fail("a value is missing");
      store(done, lines.real_at(first, last, 0, record));
    }
  }
}

int section_spin(const PackageLines& lines, int previous) {
  if (lines.contains("Alpha")) return 1;
  if (lines.contains("Beta")) return 2;
  return previous;
}

}  // namespace

void READG03(TextReader& file, OrbitalData& data) {
  PackageLines lines(file, file.path());
  const int basis_count = data.basis_count();
  const int mo_count = data.mo_count();
  int spin = 1;
  while (lines.next()) {
    if (lines.contains("MO coefficients")) {
      spin = section_spin(lines, spin);
      if (spin > data.spin_sets()) lines.fail("a beta-spin section in a spin-restricted file");
      read_values(lines, static_cast<long long>(basis_count) * mo_count, "MO coefficients", kCoefficientRecord,
                  [&](long long at, double value) {
                    data.coefficient(static_cast<int>(at / basis_count) + 1,
                                     static_cast<int>(at % basis_count) + 1, spin) = value;
                  });
    } else if (lines.contains("Orbital Energies")) {
      spin = section_spin(lines, spin);
      if (spin > data.spin_sets()) lines.fail("a beta-spin section in a spin-restricted file");
      read_values(lines, mo_count, "Orbital Energies", kEnergyRecord, [&](long long at, double value) {
        data.energy(static_cast<int>(at) + 1, spin) = value;
      });
    }
  }
  file.close();
}

}  // namespace qorix::conversion
