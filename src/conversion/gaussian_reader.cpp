// Gaussian logs (package code 18, and 1 for ZINDO runs done with Gaussian): the overlap matrix
// and the MO sets, printed in blocks of 5 columns, in one pass over INPUT.qor.
#include <string>
#include <utility>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/line_buffer.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {
namespace {

enum class Version { kDefault, k98, k09 };
enum class Section { kNone, kOverlap, kMo };

// Printed as asterisks when Gaussian cannot fit the energy in its field.
constexpr double kUnprintableEnergy = static_cast<double>(-999.9f);

constexpr int kOverlapField = 14;
constexpr int kOverlapDecimals = 6;
constexpr int kMoField = 10;
constexpr int kMoDecimals = 5;
constexpr int kMoFirstColumn = 22;

// The row-index check of every block: which block, the row expected and the row printed.
std::string row_indices(std::string_view kind, int block_mark, int expected, long long printed) {
  return std::string(kind) + fmt::I(block_mark, 5) + ":" + fmt::I(expected, 5) + fmt::I(printed, 5);
}

class GaussianReader {
 public:
  GaussianReader(int package_code, TextReader& input, OrbitalData& data)
      : package_code_(package_code), lines_(input, files::kInputCopy), data_(data) {}

  void run() {
    while (lines_.next()) {
      if (lines_.contains("Gaussian 09:")) version_ = Version::k09;
      if (lines_.contains("Gaussian 98:")) version_ = Version::k98;
      if (lines_.contains("*** Overlap ***")) {
        section_ = Section::kOverlap;
        read_overlap();
      }
      const bool mo_heading = package_code_ == kPkgGaussian
                                  ? lines_.contains("Molecular Orbital Coefficients")
                                  : lines_.contains("Alpha MOs:");
      if (mo_heading) {
        if (package_code_ == kPkgGaussian && section_ == Section::kNone)
          throw QorixError(kErrMoBeforeOverlap,
                           " The MO coefficients come before the overlap matrix in " +
                               lines_.file_name() + ".",
                           lines_.file_name(), lines_.line_number());
        section_ = Section::kMo;
        read_mo_sets();
      }
    }
    if (section_ != Section::kMo)
      throw QorixError(kErrNoMoSection,
                       " No MO coefficients follow the last overlap matrix in " +
                           lines_.file_name() + ".",
                       lines_.file_name());
  }

 private:
  void read_overlap() {
    const int nbf = data_.basis_count();
    const int index_first = version_ == Version::k98 ? 1 : 2;
    const int index_last = version_ == Version::k98 ? 4 : 7;
    const int value_first = version_ == Version::k98 ? 5 : 8;
    Matrix& overlap = data_.overlap();
    for (int block = 1, offset = 0; block <= block_count(nbf); ++block) {
      const int width = block_width(nbf, block);
      lines_.require_next("overlap matrix");  // column numbers
      for (int row = offset + 1; row <= nbf; ++row) {
        lines_.require_next("overlap matrix");
        const long long printed = lines_.row_index_at(index_first, index_last, row);
        if (printed != row) lines_.index_mismatch(row_indices("Overlap ", offset + 1, row, printed));
        const int values = triangle_row_values(row, offset, width);
        double* column = &overlap(offset + 1, row);
        for (int j = 0; j < values; ++j) {
          const int first = value_first + j * kOverlapField;
          column[j] = lines_.real_at(first, first + kOverlapField - 1, kOverlapDecimals);
        }
      }
      lines_.refuse_further_row(index_first, index_last, nbf + 1, "overlap matrix");
      offset += width;
    }
  }

  void read_mo_sets() {
    const int nmo = data_.mo_count();
    const int nbf = data_.basis_count();
    for (int spin = 1; spin <= data_.spin_sets(); ++spin) {
      for (int block = 1, offset = 0; block <= block_count(nmo); ++block) {
        const int width = block_width(nmo, block);
        lines_.require_next("MO coefficients");
        // The MO numbers over the block: a count of MOs ("NBsUse") that does not match the
        // printout would drop MOs or read the next set's as this one's.
        if (package_code_ == kPkgGaussian && !lines_.numbers_from(offset + 1, width))
          lines_.fail("the block does not number MOs " + std::to_string(offset + 1) + " to " +
                      std::to_string(offset + width) + " of the " + std::to_string(nmo) +
                      " the header gives");
        if (package_code_ == kPkgGaussian) {
          lines_.require_next("MO coefficients");
          read_symmetry_line(spin, offset, width);
        }
        lines_.require_next("MO coefficients");
        read_energies(spin, offset, width);
        for (int bf = 1; bf <= nbf; ++bf) {
          lines_.require_next("MO coefficients");
          read_mo_row(spin, offset, width, bf, block == 1);
        }
        const auto [index_first, index_last] = mo_row_index_columns();
        lines_.refuse_further_row(index_first, index_last, nbf + 1, "MO coefficients");
        offset += width;
      }
      lines_.require_next("MO coefficients");  // heading of the next set, or what follows
      if (package_code_ == kPkgGaussian) {
        const auto numbers = lines_.integers();
        if (!numbers.empty() && numbers.front() == nmo + 1)
          lines_.fail("the MO coefficients go on beyond the " + std::to_string(nmo) +
                      " MOs the header gives");
      }
    }
  }

  // Columns of the printed row index of an MO table row.
  std::pair<int, int> mo_row_index_columns() const {
    if (package_code_ == kPkgGaussianZindo) return {6, 10};
    if (version_ == Version::k09 && data_.basis_count() > 999) return {2, 6};
    return {1, 5};
  }

  // "(BU)--O" style labels between columns 22 and 80; the n-th "(" of the line names the n-th
  // MO of the block. Labels beyond the block and a ")" without "(" are ignored.
  void read_symmetry_line(int spin, int offset, int width) {
    // Only "(" and ")" act, so the blank padding need not be looked at.
    std::string_view line = lines_.text();
    int counter = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t col = kMoFirstColumn - 1; col < line.size(); ++col) {
      if (line[col] == '(') {
        start = col + 1;
        ++counter;
      } else if (line[col] == ')' && start != std::string_view::npos) {
        if (counter <= width) data_.set_symmetry(offset + counter, spin, line.substr(start, col - start));
        start = std::string_view::npos;
      }
    }
  }

  void read_energies(int spin, int offset, int width) {
    const bool has_stars = lines_.contains("***");
    for (int j = 1; j <= width; ++j) {
      const int first = kMoFirstColumn + (j - 1) * kMoField;
      const int last = first + kMoField - 1;
      double value;
      if (has_stars && lines_.cols(first, last).find("***") != std::string_view::npos)
        value = kUnprintableEnergy;
      else
        value = lines_.real_at(first, last, kMoDecimals);
      data_.energy(offset + j, spin) = value;
    }
  }

  // A row index too wide for its columns is printed as asterisks: the row is then placed by its
  // position, which is only right when the index could not have been printed.
  void read_mo_row(int spin, int offset, int width, int bf, bool describe) {
    const auto [index_first, index_last] = mo_row_index_columns();
    const int descriptor_first = index_first == 2 ? 8 : 6;
    const long long printed = lines_.row_index_at(index_first, index_last, bf);
    if (printed != bf) lines_.index_mismatch(row_indices("MO ", offset, bf, printed));
    for (int j = 1; j <= width; ++j) {
      const int first = kMoFirstColumn + (j - 1) * kMoField;
      data_.coefficient(offset + j, bf, spin) = lines_.real_at(first, first + kMoField - 1, kMoDecimals);
    }
    if (describe && package_code_ == kPkgGaussian)
      describe_basis_function(bf, lines_.cols(descriptor_first, descriptor_first + 11));
  }

  void describe_basis_function(int bf, std::string_view row_text) {
    const std::string descriptor = fixed_length(row_text, 14);
    const std::string_view d(descriptor);
    int atom = 0;
    std::string_view element = "  ";
    if (d.substr(0, 5).find_first_not_of(' ') == std::string_view::npos) {
      // A row that continues the atom of the row before it.
      if (bf > 1) {
        atom = data_.atom_of(bf - 1);
        element = data_.element(bf - 1);
      }
    } else {
      long long number = 0;
      if (read_printed_int(d.substr(0, 4), number) != nullptr || number < 0)
        lines_.fail("no atom number in the basis-function description");
      atom = static_cast<int>(number);
      element = d.substr(4, 2);
    }
    data_.atom_of(bf) = atom;
    const std::string element_copy(element);
    data_.set_element(bf, element_copy);

    const std::string_view type = d.substr(8, 4);
    std::string label;
    if (type == "D 0 ") {
      label = fmt::trim_right(d.substr(6, 2));
      label += "D0";
    } else {
      label = fmt::trim_right(d.substr(6, 8));
    }
    label += '(';
    label += fmt::trim_right(element_copy);
    label += std::to_string(atom);
    label += ')';
    data_.set_ao_label(bf, label);

    int angular = -1;
    if (type == "S   ") angular = 0;
    else if (type == "PX  " || type == "PY  " || type == "PZ  ") angular = 1;
    else if (type == "D 0 " || type == "D+1 " || type == "D-1 " || type == "D+2 " || type == "D-2 ")
      angular = 2;
    data_.angular(bf) = angular;
  }

  int package_code_;
  PackageLines lines_;
  OrbitalData& data_;
  Version version_ = Version::kDefault;
  Section section_ = Section::kNone;
};

}  // namespace

void READGAUSSIAN(int package_code, TextReader& input, OrbitalData& data) {
  GaussianReader(package_code, input, data).run();
  input.close();
}

}  // namespace qorix::conversion
