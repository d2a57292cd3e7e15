// The suite's own text format "[Qorix Format]" (package code 11): the orbital arrays, filled from
// the one checked reading of the layout that the pre-scan's counts come from too.
#include <algorithm>
#include <string>

#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/own_format_layout.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {
namespace {

class ArrayFiller : public OwnFormatContent {
 public:
  explicit ArrayFiller(OrbitalData& data) : data_(data) {}

  void orbital(int mo, int spin, std::string_view symmetry, double energy, const PackageLine& line) override {
    within_arrays(line, mo, spin, 1);
    data_.set_symmetry(mo, spin, symmetry);
    data_.energy(mo, spin) = energy;
  }

  void row(int mo, int spin, int bf, double coefficient, const PackageLine& line) override {
    within_arrays(line, mo, spin, bf);
    data_.coefficient(mo, bf, spin) = coefficient;
    // MO 1's rows describe the basis functions (a beta block rewrites what its alpha block gave).
    if (mo == 1) describe_basis_function(line, bf);
  }

  // Lines of one triangle fill both.
  void overlap(int i, int j, double value, const PackageLine& line) override {
    within_arrays(line, 1, 1, std::max(i, j));
    data_.overlap()(j, i) = value;
    data_.overlap()(i, j) = value;
  }

 private:
  // The arrays are sized from the pre-scan's reading of the same file: a line beyond them means
  // the file changed in between.
  void within_arrays(const PackageLine& line, int mo, int spin, int bf) const {
    if (mo > data_.mo_count() || spin > data_.spin_sets() || bf > data_.basis_count())
      line.fail("the file holds more than its first reading found; it changed while it was read");
  }

  // Atom number, element, and the orbital name with the shell type in columns 19-21.
  void describe_basis_function(const PackageLine& line, int bf) {
    data_.atom_of(bf) = static_cast<int>(line.int_at(6, 9));
    data_.set_element(bf, line.cols(11, 12));
    const std::string shell = fmt::left_justify(line.cols(19, 21), 3);
    int angular = -1;
    if (shell == "s  ") angular = 0;
    else if (shell == "px " || shell == "py " || shell == "pz ") angular = 1;
    data_.angular(bf) = angular;
    std::string label(fmt::trim_right(line.cols(14, 23)));
    label += '(';
    label += fmt::trim_right(line.cols(7, 12));
    label += ')';
    data_.set_ao_label(bf, label);
  }

  OrbitalData& data_;
};

}  // namespace

void READTURBO(TextReader& input, OrbitalData& data) {
  JobSummary layout;
  ArrayFiller filler(data);
  read_own_format(input, layout, filler);
  input.close();
  if (layout.spin_sets != data.spin_sets() || layout.basis_count != data.basis_count() ||
      layout.mo_count != data.mo_count())
    stop_keep_status(" The file " + std::string(files::kInputCopy) +
                         " holds other counts than its first reading found; it changed while it was read.",
                     files::kInputCopy);
}

}  // namespace qorix::conversion
