// GAMESS(US) output (package code 17): the overlap matrix and one EIGENVECTORS section per spin
// set, both printed in blocks of 5 columns, read in one pass over INPUT.qor.
//
// Neither matrix is held whole: a block of the EIGENVECTORS is a run of whole INPUT.c records,
// and a block of the printed lower triangle of the overlap holds whole INPUT.o rows, so the
// blocks are gathered a few MB at a time and handed to their file.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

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

// Records gathered before they are formatted (on all cores) and written: about 4 MB of values.
constexpr std::size_t kPendingRecords = std::size_t{1} << 19;


class GamessReader {
 public:
  GamessReader(TextReader& input, OrbitalData& data, StreamedMatrices out)
      : lines_(input, files::kInputCopy), data_(data), out_(out) {}

  void run() {
    while (lines_.next()) {
      if (lines_.contains("OVERLAP MATRIX")) read_overlap();
      if (lines_.contains("EIGENVECTORS")) {
        // GAMESS prints the overlap with the one-electron integrals, long before the orbitals:
        // orbitals without it would be analysed against an overlap of zeros.
        if (!overlap_read_)
          throw QorixError(kErrMoBeforeOverlap,
                           " The EIGENVECTORS come before any OVERLAP MATRIX in " + lines_.file_name() + ".",
                           lines_.file_name(), lines_.line_number());
        read_eigenvectors();
      }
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

  long long row_index(int expected) const { return lines_.row_index_at(1, 5, expected); }

  // After the last block of a set: a further block, past a blank line, means the header counted
  // fewer MOs than GAMESS printed.
  void refuse_further_block(int nmo) {
    if (!lines_.next()) return;
    if (fmt::trim(lines_.text()).empty() && !lines_.next()) return;
    lines_.hold();
    const auto numbers = lines_.integers();
    if (!numbers.empty() && numbers.front() == nmo + 1)
      lines_.fail("the EIGENVECTORS go on beyond the " + std::to_string(nmo) + " MOs the header gives");
  }

  // Hands the records gathered so far to their file.
  void flush(RecordStream& stream) {
    stream.add(pending_);
    pending_.clear();
  }
  // Room for a block's records at the end of those gathered: where they start.
  std::size_t gather(std::size_t records) {
    const std::size_t first = pending_.size();
    pending_.resize(first + records, 0.0);
    return first;
  }

  // The printed lower triangle, column by column, is the strict upper triangle of INPUT.o row by
  // row; the diagonal is not among the records. A printout that comes again replaces the last.
  void read_overlap() {
    const int nbf = data_.basis_count();
    out_.overlap.restart();
    pending_.clear();
    for (int block = 1, offset = 0; block <= block_count(nbf); ++block) {
      const int width = block_width(nbf, block);
      const std::size_t first = gather(triangle_block_records(nbf, offset, width));
      for (int skip = 0; skip < 3; ++skip) lines_.require_next("overlap matrix");
      for (int row = offset + 1; row <= nbf; ++row) {
        lines_.require_next("overlap matrix");
        const long long printed = row_index(row);
        if (printed != row)
          lines_.index_mismatch("Overlap " + fmt::I(offset + 1, 5) + ":" + fmt::I(row, 5) + fmt::I(printed, 5));
        const int values = triangle_row_values(row, offset, width);
        for (int j = 1; j <= values; ++j) {
          // The diagonal is not among the records.
          if (row > offset + j)
            pending_[first + triangle_block_record(nbf, offset, row, j)] =
                lines_.real_at(field_first(j), field_last(j), kValueDecimals, kOverlapRecord);
          else
            lines_.real_at(field_first(j), field_last(j), kValueDecimals);
        }
      }
      lines_.refuse_further_row(1, 5, nbf + 1, "OVERLAP MATRIX");
      if (pending_.size() >= kPendingRecords) flush(out_.overlap);
      offset += width;
    }
    flush(out_.overlap);
    overlap_read_ = true;
  }

  void read_eigenvectors() {
    if (section_count_ == data_.spin_sets()) no_mo_sets();
    const int spin = ++section_count_;
    const int nmo = data_.mo_count();
    const int nbf = data_.basis_count();
    // INPUT.c holds the alpha MOs, then the beta ones.
    if (spin == 1) out_.coefficients.restart();
    pending_.clear();
    lines_.require_next("EIGENVECTORS");
    for (int block = 1, offset = 0; block <= block_count(nmo); ++block) {
      const int width = block_width(nmo, block);
      lines_.require_next("EIGENVECTORS");
      lines_.require_next("EIGENVECTORS");
      const long long first_mo = lines_.int_at(20, 23);
      if (first_mo != offset + 1)
        lines_.index_mismatch("MO " + fmt::I(offset + 1, 5) + ":" + fmt::I(first_mo, 5));
      // A block wider than the header's MO count allows holds MOs that would be dropped.
      if (!lines_.numbers_from(offset + 1, width))
        lines_.fail("the block does not number MOs " + std::to_string(offset + 1) + " to " +
                    std::to_string(offset + width) + " of the " + std::to_string(nmo) + " the header gives");
      lines_.require_next("EIGENVECTORS");
      read_energies(spin, offset, width);
      lines_.require_next("EIGENVECTORS");
      for (int j = 1; j <= width; ++j) {
        const int first = kSymmetryFirstColumn + (j - 1) * kFieldWidth;
        data_.set_symmetry(offset + j, spin, lines_.cols(first, first + 2));
      }
      // MO offset + j of the block holds the records of its basis functions one after the other.
      const std::size_t first = gather(static_cast<std::size_t>(width) * static_cast<std::size_t>(nbf));
      for (int bf = 1; bf <= nbf; ++bf) {
        lines_.require_next("EIGENVECTORS");
        const long long printed = row_index(bf);
        if (printed != bf)
          lines_.index_mismatch("MO " + fmt::I(offset, 5) + ":" + fmt::I(bf, 5) + fmt::I(printed, 5));
        for (int j = 1; j <= width; ++j)
          pending_[first + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbf) +
                   static_cast<std::size_t>(bf - 1)] =
              lines_.real_at(field_first(j), field_last(j), kValueDecimals, kCoefficientRecord);
        if (block == 1) describe_basis_function(bf);
      }
      lines_.refuse_further_row(1, 5, nbf + 1, "EIGENVECTORS");
      if (pending_.size() >= kPendingRecords) flush(out_.coefficients);
      offset += width;
    }
    flush(out_.coefficients);
    refuse_further_block(nmo);
  }

  // An energy too wide for its field is printed as asterisks: that MO's energy is 0, the others
  // of the block are still good.
  void read_energies(int spin, int offset, int width) {
    for (int j = 1; j <= width; ++j) {
      const bool unprinted = lines_.cols(field_first(j), field_last(j)).find('*') != std::string_view::npos;
      data_.energy(offset + j, spin) =
          unprinted ? 0.0 : lines_.real_at(field_first(j), field_last(j), kEnergyDecimals, kEnergyRecord);
      data_.mark_unprinted_energy(offset + j, spin, unprinted);
    }
  }

  // Row columns: 8-9 element symbol, 10-12 atom number, 13-15 AO text. The four-letter labels of
  // g functions ("XXXX") begin in column 12 and touch the atom number ("C  1XXXX"): such a row
  // is read by position, the digits after the element being the atom and the letters after them
  // the label, up to the first coefficient.
  void describe_basis_function(int bf) {
    long long atom = 0;
    std::string ao_text;
    if (read_printed_int(lines_.cols(10, 12), atom) == nullptr) {
      ao_text = fmt::left_justify(lines_.cols(13, 15), 3);
    } else {
      const std::string_view text = fmt::trim(lines_.cols(10, kFirstValueColumn - 1));
      std::size_t digits = 0;
      while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
      const std::string_view label = text.substr(digits);
      const bool letters = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      });
      if (digits == 0 || !letters || read_printed_int(text.substr(0, digits), atom) != nullptr)
        lines_.fail("no atom number and AO label before the first coefficient");
      ao_text = label;
    }
    if (atom < 0) lines_.fail("no atom number in columns 10-12");
    data_.atom_of(bf) = static_cast<int>(atom);
    const std::string element(lines_.cols(8, 9));
    data_.set_element(bf, element);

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
  StreamedMatrices out_;
  std::vector<double> pending_;  // records of whole blocks not yet handed on
  int section_count_ = 0;
  bool overlap_read_ = false;
};

}  // namespace

// The package code only names the package in the error record, which the converter writes.
void READGAMESS(int /*package_code*/, TextReader& input, OrbitalData& data, StreamedMatrices out) {
  GamessReader(input, data, out).run();
  input.close();
}

}  // namespace qorix::conversion
