// The suite's own text format "[Qorix Format]" (package code 11): one block per MO and spin set
// in the "[MO]" section, alpha and beta blocks of an MO next to each other, and the overlap
// matrix as one element per line.
#include <string>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "conversion/line_buffer.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {
namespace {

constexpr int kEnergyImpliedDecimals = 14;

class OwnFormatReader {
 public:
  OwnFormatReader(TextReader& input, OrbitalData& data) : lines_(input, files::kInputCopy), data_(data) {}

  void run() {
    while (lines_.next()) {
      if (lines_.contains("[MO]")) read_mo_section();
      if (lines_.contains("[overlap matrix]")) read_overlap();
    }
  }

 private:
  void read_mo_section() {
    for (int mo = 1; mo <= data_.mo_count(); ++mo) {
      for (int spin = 1; spin <= data_.spin_sets(); ++spin) {
        lines_.require_next("[MO] section");
        data_.set_symmetry(mo, spin, lines_.cols(11, 13));
        lines_.require_next("[MO] section");
        data_.energy(mo, spin) = lines_.real_at(6, 26, kEnergyImpliedDecimals, kEnergyRecord);
        lines_.require_next("[MO] section");
        lines_.require_next("[MO] section");
        for (int bf = 1; bf <= data_.basis_count(); ++bf) {
          lines_.require_next("[MO] section");
          const long long printed = lines_.int_at(1, 5);
          if (printed != bf)
            lines_.index_mismatch("MO " + fmt::I(mo, 5) + ":" + fmt::I(bf, 5) + fmt::I(printed, 5));
          data_.coefficient(mo, bf, spin) = lines_.real_at(27, 47, 0, kCoefficientRecord);
          if (mo == 1) describe_basis_function(bf);
        }
      }
    }
  }

  // Index, atom number, element, orbital name with the shell type in columns 19-21.
  void describe_basis_function(int bf) {
    const long long atom = lines_.int_at(6, 9);
    if (atom < 0) lines_.fail("no atom number in columns 6-9");
    data_.atom_of(bf) = static_cast<int>(atom);
    data_.set_element(bf, lines_.cols(11, 12));
    const std::string shell = fmt::left_justify(lines_.cols(19, 21), 3);
    int angular = -1;
    if (shell == "s  ") angular = 0;
    else if (shell == "px " || shell == "py " || shell == "pz ") angular = 1;
    data_.angular(bf) = angular;
    std::string label(fmt::trim_right(lines_.cols(14, 23)));
    label += '(';
    label += fmt::trim_right(lines_.cols(7, 12));
    label += ')';
    data_.set_ao_label(bf, label);
  }

  // Lines "... i ... j ) = value" until the first line without ") =", which is passed over.
  void read_overlap() {
    const int nbf = data_.basis_count();
    Matrix& overlap = data_.overlap();
    while (lines_.next() && lines_.contains(") =")) {
      const long long i = lines_.int_at(11, 16);
      const long long j = lines_.int_at(27, 32);
      if (i < 1 || i > nbf || j < 1 || j > nbf)
        lines_.fail("basis-function index outside 1.." + std::to_string(nbf));
      const int last = lines_.contains("E") ? 60 : 55;
      // The diagonal is not among the records of INPUT.o.
      const double value = i == j ? lines_.real_at(38, last, 0) : lines_.real_at(38, last, 0, kOverlapRecord);
      overlap(j, i) = value;
      overlap(i, j) = value;
    }
  }

  PackageLines lines_;
  OrbitalData& data_;
};

}  // namespace

void READTURBO(TextReader& input, OrbitalData& data) {
  OwnFormatReader(input, data).run();
  input.close();
}

}  // namespace qorix::conversion
