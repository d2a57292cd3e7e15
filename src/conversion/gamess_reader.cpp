// GAMESS(US) output (package code 17): the overlap matrix and one EIGENVECTORS section per spin
// set, both printed in blocks of 5 columns, read in one pass over INPUT.qor.
#include <string>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/line_buffer.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {
namespace {

constexpr int kFieldWidth = 11;
constexpr int kFirstValueColumn = 16;
constexpr int kEnergyDecimals = 4;
constexpr int kValueDecimals = 6;
constexpr int kSymmetryFirstColumn = 22;

int field_first(int j) { return kFirstValueColumn + (j - 1) * kFieldWidth; }
int field_last(int j) { return field_first(j) + kFieldWidth - 1; }


class GamessReader {
 public:
  GamessReader(TextReader& input, OrbitalData& data) : lines_(input, files::kInputCopy), data_(data) {}

  void run() {
    while (lines_.next()) {
      if (lines_.contains("OVERLAP MATRIX")) read_overlap();
      if (lines_.contains("EIGENVECTORS")) read_eigenvectors();
    }
    if (section_count_ != data_.spin_sets()) no_mo_sets();
  }

 private:
  [[noreturn]] void no_mo_sets() const {
    throw QorixError(kErrNoMoSection,
                     " INPUT.qor holds " + std::to_string(section_count_) +
                         " EIGENVECTORS sections for " + std::to_string(data_.spin_sets()) +
                         " spin set(s).",
                     lines_.file_name(), lines_.line_number());
  }

  long long row_index() const { return lines_.int_at(1, 5); }

  void read_overlap() {
    const int nbf = data_.basis_count();
    Matrix& overlap = data_.overlap();
    for (int block = 1, offset = 0; block <= block_count(nbf); ++block) {
      const int width = block_width(nbf, block);
      for (int skip = 0; skip < 3; ++skip) lines_.require_next("overlap matrix");
      for (int row = offset + 1; row <= nbf; ++row) {
        lines_.require_next("overlap matrix");
        const long long printed = row_index();
        if (printed != row)
          lines_.index_mismatch("Overlap " + fmt::I(offset + 1, 5) + ":" + fmt::I(row, 5) + fmt::I(printed, 5));
        const int values = triangle_row_values(row, offset, width);
        for (int j = 1; j <= values; ++j)
          overlap(offset + j, row) = lines_.real_at(field_first(j), field_last(j), kValueDecimals);
      }
      offset += width;
    }
  }

  void read_eigenvectors() {
    if (section_count_ == data_.spin_sets()) no_mo_sets();
    const int spin = ++section_count_;
    const int nmo = data_.mo_count();
    const int nbf = data_.basis_count();
    lines_.require_next("EIGENVECTORS");
    for (int block = 1, offset = 0; block <= block_count(nmo); ++block) {
      const int width = block_width(nmo, block);
      lines_.require_next("EIGENVECTORS");
      lines_.require_next("EIGENVECTORS");
      const long long first_mo = lines_.int_at(20, 23);
      if (first_mo != offset + 1)
        lines_.index_mismatch("MO " + fmt::I(offset + 1, 5) + ":" + fmt::I(first_mo, 5));
      lines_.require_next("EIGENVECTORS");
      read_energies(spin, offset, width);
      lines_.require_next("EIGENVECTORS");
      for (int j = 1; j <= width; ++j) {
        const int first = kSymmetryFirstColumn + (j - 1) * kFieldWidth;
        data_.set_symmetry(offset + j, spin, lines_.cols(first, first + 2));
      }
      for (int bf = 1; bf <= nbf; ++bf) {
        lines_.require_next("EIGENVECTORS");
        const long long printed = row_index();
        if (printed != bf)
          lines_.index_mismatch("MO " + fmt::I(offset, 5) + ":" + fmt::I(bf, 5) + fmt::I(printed, 5));
        for (int j = 1; j <= width; ++j)
          data_.coefficient(offset + j, bf, spin) =
              lines_.real_at(field_first(j), field_last(j), kValueDecimals);
        if (block == 1) describe_basis_function(bf);
      }
      offset += width;
    }
  }

  // An energy too wide for its field is printed as asterisks: that MO's energy stays 0, the
  // others of the block are still good.
  void read_energies(int spin, int offset, int width) {
    for (int j = 1; j <= width; ++j) {
      if (lines_.cols(field_first(j), field_last(j)).find('*') != std::string_view::npos) continue;
      data_.energy(offset + j, spin) = lines_.real_at(field_first(j), field_last(j), kEnergyDecimals);
    }
  }

  // Row columns: 8-9 element symbol, 10-12 atom number, 13-15 AO text.
  void describe_basis_function(int bf) {
    const long long atom = lines_.int_at(10, 12);
    if (atom < 0) lines_.fail("no atom number in columns 10-12");
    data_.atom_of(bf) = static_cast<int>(atom);
    const std::string element(lines_.cols(8, 9));
    data_.set_element(bf, element);

    const std::string ao_text = fmt::left_justify(lines_.cols(13, 15), 3);
    std::string label(fmt::trim_right(ao_text));
    label += '(';
    label += fmt::trim_right(element);
    label += std::to_string(atom);
    label += ')';
    data_.set_ao_label(bf, label);

    const std::string shell = fmt::left_justify(fmt::trim(ao_text), 3);
    int angular = -1;
    if (shell == "S  ") angular = 0;
    else if (shell == "X  " || shell == "Y  " || shell == "Z  ") angular = 1;
    data_.angular(bf) = angular;
  }

  PackageLines lines_;
  OrbitalData& data_;
  int section_count_ = 0;
};

}  // namespace

// The package code only names the package in the error record, which the converter writes.
void READGAMESS(int /*package_code*/, TextReader& input, OrbitalData& data) {
  GamessReader(input, data).run();
  input.close();
}

}  // namespace qorix::conversion
