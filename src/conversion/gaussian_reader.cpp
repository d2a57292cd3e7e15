// Gaussian logs (package code 18, and 1 for ZINDO runs done with Gaussian): the overlap matrix
// and the MO sets, printed in blocks of 5 columns, in one pass over INPUT.qor.
//
// Neither matrix is held whole. A block of the MO printout is a run of whole INPUT.c records (5
// MOs one after the other, the basis function inner), and a block of the printed lower triangle
// of the overlap holds whole INPUT.o rows (printed column i is the upper-triangle row i), so each
// block goes straight to its place in its file. The blocks are gathered a window at a time and
// parsed and written on all cores, each core a run of consecutive blocks checked in file order;
// the earliest run's fault wins, so a fault is reported as a single pass would meet it first.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/parallel.hpp"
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

// The row-index check of every block: which block, the row expected and the row printed.
std::string row_indices(std::string_view kind, int block_mark, int expected, long long printed) {
  return std::string(kind) + fmt::I(block_mark, 5) + ":" + fmt::I(expected, 5) + fmt::I(printed, 5);
}

// The printed blocks not yet parsed: the text of their rows, taken from the log in one piece
// per block, and the records each block fills.
class RowWindow {
 public:
  struct Block {
    int offset = 0;                  // columns before the block
    int width = 0;                   // columns in the block
    std::uint64_t first_record = 0;  // its place among the records of its file
    std::size_t records = 0;
    bool describe = false;           // its rows also describe the basis functions
    int first_index = 1;             // the printed number of its first row
    long first_line = 0;             // and the line of the log it stands on
    std::size_t text = 0, text_end = 0;  // its rows in the window, each ended by LF
  };

  // The room a window takes is set aside once: grown step by step, the text would be copied
  // over and over into fresh memory.
  RowWindow() { text_.reserve(kWindowBytes + kWindowBytes / 8); }

  // A new block whose rows follow the line `line_before` of the log.
  void begin_block(int offset, int width, std::uint64_t first_record, std::size_t records, bool describe,
                   int first_index, long line_before) {
    blocks_.push_back({offset, width, first_record, records, describe, first_index, line_before + 1,
                       text_.size(), text_.size()});
  }
  // Its rows: `count` lines of the log. Should the log end before, the rows there are kept for
  // checking, and the reader stops.
  void take_rows(PackageLines& lines, std::size_t count, std::string_view section) {
    struct Close {
      RowWindow& window;
      ~Close() { window.blocks_.back().text_end = window.text_.size(); }
    } close{*this};
    lines.require_lines(count, text_, section);
  }
  bool empty() const { return blocks_.empty(); }
  bool full() const { return text_.size() >= kWindowBytes; }
  bool describes() const { return blocks_.size() == 1 && blocks_.front().describe; }

  // Parses every row with parse_row(line, block, row number, the block's records) and writes
  // each block's records to `out` (none when out is null: the rows are only checked). The
  // blocks are shared out over the cores in runs of consecutive blocks; a block that describes
  // the basis functions is always alone in its window, so its rows are parsed in order here.
  template <class Parse>
  void parse(const std::string& file_name, RecordStream* out, const Parse& parse_row) const {
    parallel_ranges(blocks_.size(), 1, double(text_.size()) * kWorkPerTextByte, [&](std::size_t first, std::size_t last) {
      PackageLine line(file_name);
      std::vector<double> records;
      for (std::size_t b = first; b < last; ++b) {
        const Block& block = blocks_[b];
        records.assign(block.records, 0.0);
        std::string_view rows = std::string_view(text_).substr(block.text, block.text_end - block.text);
        for (int index = block.first_index; !rows.empty(); ++index) {
          const std::size_t lf = rows.find('\n');
          std::string_view row = rows.substr(0, lf);
          if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
          line.assign(row, block.first_line + (index - block.first_index));
          parse_row(line, block, index, records.data());
          rows.remove_prefix(lf + 1);
        }
        if (out) out->write_records(block.first_record, records);
      }
    });
  }
  void clear() {
    blocks_.clear();
    text_.clear();
  }

 private:
  std::vector<Block> blocks_;
  std::string text_;
};

class GaussianReader {
 public:
  GaussianReader(int package_code, TextReader& input, OrbitalData& data, StreamedMatrices out)
      : package_code_(package_code), lines_(input, files::kInputCopy), data_(data), out_(out) {}
  ~GaussianReader() {
    for (Background& parse : background_) parse.task.reset();
  }
  GaussianReader(const GaussianReader&) = delete;
  GaussianReader& operator=(const GaussianReader&) = delete;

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
  // A section read line by line, its rows parsed a window at a time. While one window is parsed
  // in the background, the next is read. A fault met on the way stands behind any in the rows
  // gathered before it: those are checked first.
  template <class Read>
  void read_section(const Read& read) {
    window().clear();
    try {
      read();
    } catch (...) {
      finish_background();
      if (!window().empty()) parse_window(window(), nullptr);
      throw;
    }
    finish_background();
  }

  RowWindow& window() { return windows_[filling_]; }

  // The rows of the window parsed and (unless out is null) written to their file.
  void parse_window(const RowWindow& rows, RecordStream* out) const {
    if (section_ == Section::kOverlap)
      rows.parse(lines_.file_name(), out,
                 [this](const PackageLine& line, const RowWindow::Block& block, int row, double* records) {
                   read_overlap_row(line, block, row, records);
                 });
    else
      rows.parse(lines_.file_name(), out,
                 [this](const PackageLine& line, const RowWindow::Block& block, int bf, double* records) {
                   read_mo_row(line, block, bf, records);
                 });
  }

  // Waits for the oldest window parsed in the background. Its fault is earlier than any other:
  // the later windows are then waited for too, their faults dropped, and it is thrown here.
  void finish_oldest() {
    Background& oldest = background_[oldest_];
    oldest_ = (oldest_ + 1) % kInFlight;
    --in_flight_;
    oldest.task.reset();
    if (oldest.fault) {
      const std::exception_ptr fault = std::exchange(oldest.fault, nullptr);
      while (in_flight_ > 0) {
        Background& later = background_[oldest_];
        later.task.reset();
        later.fault = nullptr;
        oldest_ = (oldest_ + 1) % kInFlight;
        --in_flight_;
      }
      std::rethrow_exception(fault);
    }
  }
  // Waits for every window parsed in the background; the earliest fault is thrown here.
  void finish_background() {
    while (in_flight_ > 0) finish_oldest();
  }

  // Hands the window gathered so far on: parsed in the background while the next ones are read
  // (two windows at most, so that the cores stay busy while the later one starts), or here when
  // it describes the basis functions (the reader's own arrays are filled then). The background is
  // the pool's, so that reading and parsing together take no more threads than the user grants;
  // with one thread the window is parsed here before the next is read.
  void flush_window(RecordStream& out) {
    RowWindow& rows = window();
    try {
      if (rows.describes()) finish_background();
      else if (in_flight_ == kInFlight) finish_oldest();
    } catch (...) {
      rows.clear();  // comes after the fault
      throw;
    }
    if (rows.empty()) return;
    if (rows.describes()) {
      parse_window(rows, &out);
      rows.clear();
      return;
    }
    Background& parse = background_[(oldest_ + in_flight_) % kInFlight];
    // A fault is kept with its window, to be thrown in the order of the windows.
    parse.task.emplace([this, &rows, &out, &parse] {
      try {
        parse_window(rows, &out);
      } catch (...) {
        parse.fault = std::current_exception();
      }
    });
    ++in_flight_;
    filling_ = (filling_ + 1) % kWindows;
    window().clear();
  }

  void read_overlap() {
    const int nbf = data_.basis_count();
    const auto [index_first, index_last] = overlap_index_columns();
    out_.overlap.restart();
    for (int block = 1, offset = 0; block <= block_count(nbf); ++block) {
      const int width = block_width(nbf, block);
      lines_.require_next("overlap matrix");  // column numbers
      const auto rows = static_cast<std::size_t>(nbf - offset);
      const std::size_t records = triangle_block_records(nbf, offset, width);
      window().begin_block(offset, width, out_.overlap.reserve(records), records, false, offset + 1,
                           lines_.line_number());
      window().take_rows(lines_, rows, "overlap matrix");
      lines_.refuse_further_row(index_first, index_last, nbf + 1, "overlap matrix");
      if (window().full()) flush_window(out_.overlap);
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
    for (int c = 1; c <= values; ++c) {
      const int first = value_first + (c - 1) * kOverlapField;
      // The diagonal is not among the records.
      if (row > block.offset + c)
        records[triangle_block_record(data_.basis_count(), block.offset, row, c)] =
            line.real_at(first, first + kOverlapField - 1, kOverlapDecimals, kOverlapRecord);
      else
        line.real_at(first, first + kOverlapField - 1, kOverlapDecimals);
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
        const std::size_t records = static_cast<std::size_t>(width) * static_cast<std::size_t>(nbf);
        window().begin_block(offset, width, out_.coefficients.reserve(records), records, describe, 1,
                             lines_.line_number());
        window().take_rows(lines_, static_cast<std::size_t>(nbf), "MO coefficients");
        const auto [index_first, index_last] = mo_row_index_columns();
        lines_.refuse_further_row(index_first, index_last, nbf + 1, "MO coefficients");
        if (describe || window().full()) flush_window(out_.coefficients);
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
      const bool unprinted = has_stars && lines_.cols(first, last).find("***") != std::string_view::npos;
      data_.energy(offset + j, spin) =
          unprinted ? kUnprintableEnergy : lines_.real_at(first, last, kMoDecimals, kEnergyRecord);
      data_.mark_unprinted_energy(offset + j, spin, unprinted);
    }
  }

  // A row index too wide for its columns is printed as asterisks: the row is then placed by its
  // position, which is only right when the index could not have been printed.
  void read_mo_row(const PackageLine& line, const RowWindow::Block& block, int bf, double* records) const {
    const auto [index_first, index_last] = mo_row_index_columns();
    const int descriptor_first = index_first == 2 ? 8 : 6;
    const long long printed = line.row_index_at(index_first, index_last, bf);
    if (printed != bf) line.index_mismatch(row_indices("MO ", block.offset, bf, printed));
    // MO offset + j of the block holds the records of its basis functions one after the other.
    const std::size_t nbf = static_cast<std::size_t>(data_.basis_count());
    for (int j = 1; j <= block.width; ++j) {
      const int first = kMoFirstColumn + (j - 1) * kMoField;
      records[static_cast<std::size_t>(j - 1) * nbf + static_cast<std::size_t>(bf - 1)] =
          line.real_at(first, first + kMoField - 1, kMoDecimals, kCoefficientRecord);
    }
    if (block.describe) describe_basis_function(line, bf, line.cols(descriptor_first, descriptor_first + 11));
  }

  void describe_basis_function(const PackageLine& line, int bf, std::string_view row_text) const {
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
  // Windows parsed in the background at once, oldest first in the ring from oldest_ on.
  static constexpr int kInFlight = 2;
  static constexpr int kWindows = kInFlight + 1;  // and one filled by the reader
  struct Background {
    std::optional<BackgroundTask> task;  // reset: waited for
    std::exception_ptr fault;
  };
  RowWindow windows_[kWindows];
  int filling_ = 0;
  Background background_[kInFlight];
  int oldest_ = 0, in_flight_ = 0;
  Version version_ = Version::kDefault;
  Section section_ = Section::kNone;
};

}  // namespace

void READGAUSSIAN(int package_code, TextReader& input, OrbitalData& data, StreamedMatrices out) {
  GaussianReader(package_code, input, data, out).run();
  input.close();
}

}  // namespace qorix::conversion
