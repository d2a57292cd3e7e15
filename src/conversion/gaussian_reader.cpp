// Gaussian logs (package code 18, and 1 for ZINDO runs done with Gaussian): the overlap matrix
// and the MO sets, printed in blocks of 5 columns, in one pass over INPUT.qor.
//
// Neither matrix is held whole. A block of the MO printout is a run of whole INPUT.c records (5
// MOs one after the other, the basis function inner), and a block of the printed lower triangle
// of the overlap holds whole INPUT.o rows (printed column i is the upper-triangle row i), so each
// block goes straight to its file. The rows of the blocks are gathered a window at a time and
// parsed on all cores; within a window the rows are checked in file order per range and the
// earliest range's fault wins, so a fault is reported as a single pass would meet it first.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/parallel.hpp"

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/intermediate_writer.hpp"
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

// Rows of text gathered before they are parsed: about this much at a time, which bounds the
// memory of the conversion whatever the size of the log.
constexpr std::size_t kWindowBytes = 4 << 20;
// A window is split over the cores in ranges of at least this many rows.
constexpr std::size_t kParseRange = 2048;

// The row-index check of every block: which block, the row expected and the row printed.
std::string row_indices(std::string_view kind, int block_mark, int expected, long long printed) {
  return std::string(kind) + fmt::I(block_mark, 5) + ":" + fmt::I(expected, 5) + fmt::I(printed, 5);
}

// The rows of printed blocks not yet parsed: their text, copied out of the reader, and where
// the values of each block go among the records the window hands on.
class RowWindow {
 public:
  struct Block {
    int offset = 0;             // columns before the block
    int width = 0;              // columns in the block
    std::size_t first_record = 0;
    bool describe = false;      // its rows also describe the basis functions
  };
  struct Row {
    std::size_t text = 0;       // where its text starts in the window
    std::uint32_t length = 0;
    int block = 0;
    int index = 0;              // the row's number in the printed table
    long line = 0;
  };

  // A new block whose values take `records` records.
  void begin_block(int offset, int width, std::size_t records, bool describe) {
    blocks_.push_back({offset, width, record_count_, describe});
    record_count_ += records;
  }
  void add_row(std::string_view text, int index, long line) {
    rows_.push_back({text_.size(), static_cast<std::uint32_t>(text.size()),
                     static_cast<int>(blocks_.size()) - 1, index, line});
    text_.append(text);
  }
  bool empty() const { return rows_.empty(); }
  bool full() const { return text_.size() >= kWindowBytes; }
  bool describes() const { return !blocks_.empty() && blocks_.back().describe; }

  // Parses every row with parse(line, block, row, records), one range of rows per core unless
  // `in_order` (then on this thread, row after row), and returns the records.
  template <class Parse>
  std::span<const double> parse(const std::string& file_name, bool in_order, const Parse& parse_row) {
    records_.assign(record_count_, 0.0);
    auto parse_range = [&](std::size_t first, std::size_t last) {
      PackageLine line(file_name);
      for (std::size_t k = first; k < last; ++k) {
        const Row& row = rows_[k];
        line.assign(std::string_view(text_).substr(row.text, row.length), row.line);
        parse_row(line, blocks_[static_cast<std::size_t>(row.block)], row.index, records_.data());
      }
    };
    if (in_order) parse_range(0, rows_.size());
    else parallel_ranges(rows_.size(), kParseRange, parse_range);
    return records_;
  }
  void clear() {
    blocks_.clear();
    rows_.clear();
    text_.clear();
    record_count_ = 0;
  }

 private:
  std::vector<Block> blocks_;
  std::vector<Row> rows_;
  std::string text_;
  std::size_t record_count_ = 0;
  std::vector<double> records_;
};

class GaussianReader {
 public:
  GaussianReader(int package_code, TextReader& input, OrbitalData& data, StreamedMatrices out)
      : package_code_(package_code), lines_(input, files::kInputCopy), data_(data), out_(out) {}

  void run() {
    while (lines_.next()) {
      if (lines_.contains("Gaussian 09:")) version_ = Version::k09;
      if (lines_.contains("Gaussian 98:")) version_ = Version::k98;
      if (lines_.contains("*** Overlap ***")) {
        section_ = Section::kOverlap;
        read_section([this] { read_overlap(); });
        // The line after the table is held for the next round, which looks at it as at any other
        // (it may be the MO heading).
        continue;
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
        read_section([this] { read_mo_sets(); });
      }
    }
    if (section_ != Section::kMo)
      throw QorixError(kErrNoMoSection,
                       " No MO coefficients follow the last overlap matrix in " +
                           lines_.file_name() + ".",
                       lines_.file_name());
  }

 private:
  // A section read line by line, its rows parsed a window at a time. A fault met on the way
  // stands behind any in the rows gathered before it: those are parsed first.
  template <class Read>
  void read_section(const Read& read) {
    window_.clear();
    try {
      read();
    } catch (...) {
      if (!window_.empty()) parse_window();
      throw;
    }
  }

  // The rows gathered so far, parsed and handed to their file.
  std::span<const double> parse_window() {
    if (section_ == Section::kOverlap)
      return window_.parse(lines_.file_name(), false,
                           [this](const PackageLine& line, const RowWindow::Block& block, int row, double* records) {
                             read_overlap_row(line, block, row, records);
                           });
    return window_.parse(lines_.file_name(), window_.describes(),
                         [this](const PackageLine& line, const RowWindow::Block& block, int bf, double* records) {
                           read_mo_row(line, block, bf, records);
                         });
  }
  void flush_window(RecordStream& out) {
    if (window_.empty()) return;
    out.add(parse_window());
    window_.clear();
  }

  void read_overlap() {
    const int nbf = data_.basis_count();
    const auto [index_first, index_last] = overlap_index_columns();
    out_.overlap.restart();
    for (int block = 1, offset = 0; block <= block_count(nbf); ++block) {
      const int width = block_width(nbf, block);
      lines_.require_next("overlap matrix");  // column numbers
      // Printed column offset + c holds INPUT.o row offset + c: the rows below the diagonal.
      const auto rows = static_cast<std::size_t>(nbf - offset);
      window_.begin_block(offset, width, rows * width - static_cast<std::size_t>(width * (width + 1) / 2), false);
      for (int row = offset + 1; row <= nbf; ++row) {
        lines_.require_next("overlap matrix");
        window_.add_row(lines_.text(), row, lines_.line_number());
      }
      lines_.refuse_further_row(index_first, index_last, nbf + 1, "overlap matrix");
      if (window_.full()) flush_window(out_.overlap);
      offset += width;
    }
    flush_window(out_.overlap);
  }

  std::pair<int, int> overlap_index_columns() const {
    return version_ == Version::k98 ? std::pair{1, 4} : std::pair{2, 7};
  }

  void read_overlap_row(const PackageLine& line, const RowWindow::Block& block, int row, double* records) const {
    const auto [index_first, index_last] = overlap_index_columns();
    const int value_first = index_last + 1;
    const long long printed = line.row_index_at(index_first, index_last, row);
    if (printed != row) line.index_mismatch(row_indices("Overlap ", block.offset + 1, row, printed));
    const int values = triangle_row_values(row, block.offset, block.width);
    const std::size_t rows = static_cast<std::size_t>(data_.basis_count() - block.offset);
    for (int c = 1; c <= values; ++c) {
      const int first = value_first + (c - 1) * kOverlapField;
      const double value = line.real_at(first, first + kOverlapField - 1, kOverlapDecimals);
      // The diagonal is not among the records.
      if (row > block.offset + c) {
        const std::size_t column_start = block.first_record + static_cast<std::size_t>(c - 1) * rows -
                                         static_cast<std::size_t>((c - 1) * c / 2);
        records[column_start + static_cast<std::size_t>(row - block.offset - c - 1)] = value;
      }
    }
  }

  void read_mo_sets() {
    const int nmo = data_.mo_count();
    const int nbf = data_.basis_count();
    out_.coefficients.restart();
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
        // The first block of a set also describes the basis functions, each row after the one
        // before it: it is parsed on its own, in order.
        const bool describe = block == 1 && package_code_ == kPkgGaussian;
        if (describe) flush_window(out_.coefficients);
        window_.begin_block(offset, width, static_cast<std::size_t>(width) * static_cast<std::size_t>(nbf), describe);
        for (int bf = 1; bf <= nbf; ++bf) {
          lines_.require_next("MO coefficients");
          window_.add_row(lines_.text(), bf, lines_.line_number());
        }
        const auto [index_first, index_last] = mo_row_index_columns();
        lines_.refuse_further_row(index_first, index_last, nbf + 1, "MO coefficients");
        if (describe || window_.full()) flush_window(out_.coefficients);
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
    flush_window(out_.coefficients);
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
  void read_mo_row(const PackageLine& line, const RowWindow::Block& block, int bf, double* records) {
    const auto [index_first, index_last] = mo_row_index_columns();
    const int descriptor_first = index_first == 2 ? 8 : 6;
    const long long printed = line.row_index_at(index_first, index_last, bf);
    if (printed != bf) line.index_mismatch(row_indices("MO ", block.offset, bf, printed));
    // MO offset + j of the block holds the records of its basis functions one after the other.
    const std::size_t nbf = static_cast<std::size_t>(data_.basis_count());
    for (int j = 1; j <= block.width; ++j) {
      const int first = kMoFirstColumn + (j - 1) * kMoField;
      records[block.first_record + static_cast<std::size_t>(j - 1) * nbf + static_cast<std::size_t>(bf - 1)] =
          line.real_at(first, first + kMoField - 1, kMoDecimals);
    }
    if (block.describe) describe_basis_function(line, bf, line.cols(descriptor_first, descriptor_first + 11));
  }

  void describe_basis_function(const PackageLine& line, int bf, std::string_view row_text) {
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
        line.fail("no atom number in the basis-function description");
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
  StreamedMatrices out_;
  RowWindow window_;
  Version version_ = Version::kDefault;
  Section section_ = Section::kNone;
};

}  // namespace

void READGAUSSIAN(int package_code, TextReader& input, OrbitalData& data, StreamedMatrices out) {
  GaussianReader(package_code, input, data, out).run();
  input.close();
}

}  // namespace qorix::conversion
