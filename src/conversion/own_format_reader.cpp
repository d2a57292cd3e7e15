// The suite's own text format "[Qorix Format]" (package code 11): one block per MO and spin set
// in the "[MO]" section, alpha and beta blocks of an MO next to each other, and the overlap
// matrix as one element per line.
#include <array>
#include <cmath>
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

  // The sections may come in either order: the line that ends the overlap section is looked at
  // again, as the pre-scan does, so that an "[MO]" marker there is not lost.
  void run() {
    while (lines_.next()) {
      if (lines_.contains("[MO]")) read_mo_section();
      if (lines_.contains("[overlap matrix]")) read_overlap();
    }
    if (overlap_section_line_ > 0) require_norms();
  }

 private:
  // The last occupation met in a spin set, and the MO it belongs to (0: none yet).
  struct LastOccupation {
    int mo = 0;
    double occupation = 0.0;
    int electrons = 0;
  };

  void read_mo_section() {
    last_occupation_ = {};
    for (int mo = 1; mo <= data_.mo_count(); ++mo) {
      for (int spin = 1; spin <= data_.spin_sets(); ++spin) {
        lines_.require_next("[MO] section");
        data_.set_symmetry(mo, spin, lines_.cols(11, 13));
        lines_.require_next("[MO] section");
        lines_.require_nothing_after(6, 26);
        data_.energy(mo, spin) = lines_.real_at(6, 26, kEnergyImpliedDecimals, kEnergyRecord);
        // The spin line and the occupation line, in either order (the pre-scan takes both).
        for (int k = 0; k < 2; ++k) {
          lines_.require_next("[MO] section");
          if (lines_.contains("Occup=")) check_occupation_order(mo, spin);
        }
        for (int bf = 1; bf <= data_.basis_count(); ++bf) {
          lines_.require_next("[MO] section");
          const long long printed = lines_.int_at(1, 5);
          if (printed != bf)
            lines_.index_mismatch("MO " + fmt::I(mo, 5) + ":" + fmt::I(bf, 5) + fmt::I(printed, 5));
          lines_.require_nothing_after(27, 47);
          data_.coefficient(mo, bf, spin) = lines_.real_at(27, 47, 0, kCoefficientRecord);
          if (mo == 1) describe_basis_function(bf);
        }
      }
    }
  }

  // The analyses take the first MOs of each spin set, as many as the counts of occupied MOs, for
  // the occupied ones: an MO that adds more to the counts than the one before it in its set would
  // have them analyse unoccupied MOs in place of occupied ones.
  void check_occupation_order(int mo, int spin) {
    const double occupation = own_format_occupation(lines_);
    const int electrons = own_format_electrons(occupation);
    LastOccupation& last = last_occupation_[spin - 1];
    if (last.mo > 0 && electrons > last.electrons)
      lines_.refuse(data_.mo_name(mo, spin) + " has occupation " + occupation_text(occupation) + " after " +
                    data_.mo_name(last.mo, spin) + " with occupation " + occupation_text(last.occupation) +
                    "; the MOs of a spin set must come in the order of falling occupation (2, then 1, then 0)");
    last = {mo, occupation, electrons};
  }

  // The occupation cut to a whole number (any size, as the line may hold), and what the counts
  // make of it where that differs.
  static std::string occupation_text(double occupation) {
    std::string text = std::fabs(occupation) < 1e15 ? std::to_string(static_cast<long long>(occupation))
                                                    : fmt::free_number(occupation);
    if (own_format_electrons(occupation) != occupation) text += " (counted as 0)";
    return text;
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

  // Lines "... i ... j ) = value" until the first line without ") =", which is handed back to
  // run() to be tested for a marker. An element left out is a zero; only the diagonal must be
  // there.
  void read_overlap() {
    overlap_section_line_ = lines_.line_number();
    const int nbf = data_.basis_count();
    Matrix& overlap = data_.overlap();
    while (lines_.next()) {
      if (!lines_.contains(") =")) {
        lines_.hold();
        return;
      }
      const long long i = lines_.int_at(11, 16);
      const long long j = lines_.int_at(27, 32);
      if (i < 1 || i > nbf || j < 1 || j > nbf)
        lines_.fail("basis-function index outside 1.." + std::to_string(nbf));
      const int last = lines_.contains("E") ? 60 : 55;
      lines_.require_nothing_after(38, last);
      // The diagonal is not among the records of INPUT.o.
      const double value = i == j ? lines_.real_at(38, last, 0) : lines_.real_at(38, last, 0, kOverlapRecord);
      if (i == j && !(value > 0.0))
        lines_.refuse("basis function " + std::to_string(i) + " has no norm: its overlap with itself is " +
                      std::string(fmt::trim(lines_.cols(38, last))));
      overlap(j, i) = value;
      overlap(i, j) = value;
    }
  }

  // A basis function whose overlap with itself is not given has no norm, and no population or
  // bond order can be formed from it.
  void require_norms() const {
    const Matrix& overlap = data_.overlap();
    for (int bf = 1; bf <= data_.basis_count(); ++bf)
      if (!(overlap(bf, bf) > 0.0))
        stop_at_line(lines_.file_name(), overlap_section_line_,
                     ": basis function " + std::to_string(bf) +
                         " has no norm: the [overlap matrix] section from here on gives no overlap of it"
                         " with itself.");
  }

  PackageLines lines_;
  OrbitalData& data_;
  std::array<LastOccupation, 2> last_occupation_{};
  long overlap_section_line_ = 0;  // the marker line of the last overlap section read
};

}  // namespace

double own_format_occupation(const PackageLine& line) {
  line.require_nothing_after(9, 16);
  // Kept as a real: an occupation beyond every integer type must count nowhere, not wrap.
  return std::trunc(line.real_at(9, 16, 6));
}

int own_format_electrons(double occupation) {
  if (occupation == 2) return 2;
  if (occupation == 1) return 1;
  return 0;
}

void READTURBO(TextReader& input, OrbitalData& data) {
  OwnFormatReader(input, data).run();
  input.close();
}

}  // namespace qorix::conversion
