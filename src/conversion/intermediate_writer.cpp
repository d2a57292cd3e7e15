/*
 * Turns a job summary and orbital arrays into a set of text files. Coefficients and overlap values
 * go through RecordStream, which computes each record's byte offset from its number, so ranges of
 * one array can be formatted and written side by side. Its calls run in order: restart() opens the
 * scratch file and writes the header, add() or reserve() with write_records() fills it, and
 * commit() closes it and moves it to its final name. The smaller lists are written line by line
 * straight to their final path.
 */
#include "conversion/intermediate_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/fragment_files.hpp"
#include "common/parallel.hpp"
#include "conversion/converter_error.hpp"
#include "platform/files.hpp"

namespace qorix::conversion {
namespace {

// Records are formatted into pieces of this many before they are written. The writers on all
// cores take turns at the file, so a block of a printed matrix goes in one write where it can.
constexpr std::size_t kPieceRecords = 32768;
// Values handed over in one run are split over the cores in ranges of at least this many.
constexpr std::size_t kFormatRange = 1 << 14;

// A zero means no system error was recorded, so the fixed wording takes its place. Callers clear
// errno before the operation; otherwise a code left by an earlier call would be reported as the
// cause.
std::string system_reason(int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "the file could not be written whole";
}

}  // namespace

RecordStream::RecordStream(std::string path, const RecordField& field, std::string header)
    : path_(std::move(path)), scratch_(path_ + ".new"), header_(std::move(header)), field_(field) {}

// After commit() the file is closed and nothing is deleted here. A file still open means the
// stream was abandoned, and it is closed before its scratch file is removed.
RecordStream::~RecordStream() {
  if (!file_.is_open()) return;
  file_.close();
  platform::delete_file(scratch_);
}

void RecordStream::cannot_write(int error_number) const {
  throw WriteFailure(path_, "cannot be written (" + system_reason(error_number) + ")");
}

void RecordStream::cannot_create_scratch(int error_number) const {
  throw WriteFailure(scratch_, "cannot be created (" + system_reason(error_number) + ")");
}

void RecordStream::value_too_wide(double value) const {
  stop_keep_status(" The value " + fmt::free_number(value) + " is too large for " + field_.name + ".", path_);
}

void RecordStream::restart() {
  errno = 0;
  file_ = platform::PositionedFile(platform::path_for_create(scratch_));
  records_ = 0;
  if (!file_.is_open()) cannot_create_scratch(errno);
  if (!file_.write_at(0, header_)) cannot_write(errno);
}

// The counter is advanced without a lock, so places are reserved by one thread before the work is
// divided. Nothing is written here: a reserved range has to be filled by write_records().
std::uint64_t RecordStream::reserve(std::size_t count) {
  const std::uint64_t first = records_;
  records_ += count;
  return first;
}

// Touches no member that changes, which lets threads with separate record ranges share the stream.
// The text buffer belongs to the call and is reused for each piece.
void RecordStream::write_records(std::uint64_t first, std::span<const double> values) const {
  const std::size_t record = static_cast<std::size_t>(field_.width) + 1;
  // Room for the widest field the formatter may produce beyond the last record.
  std::vector<char> text(std::min(values.size(), kPieceRecords) * record + fmt::kMaxQuickField);
  for (std::size_t done = 0; done < values.size(); done += kPieceRecords) {
    const std::size_t count = std::min(kPieceRecords, values.size() - done);
    for (std::size_t k = 0; k < count; ++k) {
      char* field = text.data() + k * record;
      char* field_end = fmt::F(field, values[done + k], field_.width, field_.decimals);
      // The last guard: a value a reader let through without the check against this field
      // would reach the file as asterisks, which no analysis program can read.
      if (field[0] == '*') value_too_wide(values[done + k]);
      *field_end = '\n';
    }
    // With a header of 100 bytes and a field width of 10, a record takes 11 bytes including its
    // line end, so record 5 starts at byte 155.
    const std::uint64_t offset = header_.size() + (first + done) * record;
    errno = 0;
    if (!file_.write_at(offset, std::string_view(text.data(), count * record))) cannot_write(errno);
  }
}

// The places are reserved for the whole run first; each range then derives its own first record
// from its begin index, so the order in which ranges finish does not matter.
void RecordStream::add(std::span<const double> values) {
  const std::uint64_t first = reserve(values.size());
  const double bytes = double(values.size()) * (field_.width + 1);
  parallel_ranges(values.size(), kFormatRange, bytes * kWorkPerTextByte, [&](std::size_t begin, std::size_t end) {
    write_records(first + begin, values.subspan(begin, end - begin));
  });
}

// One block of zeros, at most 1048576 long, is reused. A count of 2500000 goes out as two full
// blocks and one of 402848; a count of 0 leaves the block empty, but the loop then never starts.
void RecordStream::add_zeros(std::size_t count) {
  const std::vector<double> zeros(std::min<std::size_t>(count, 1 << 20), 0.0);
  for (std::size_t done = 0; done < count; done += zeros.size())
    add(std::span<const double>(zeros).first(std::min(zeros.size(), count - done)));
}

void RecordStream::commit() {
  errno = 0;
  if (!file_.close() || !platform::move_file(scratch_, path_)) {
    // Saved before the scratch file is deleted, since that call may change errno and hide the
    // reason for the failure.
    const int error_number = errno;
    platform::delete_file(scratch_);
    cannot_write(error_number);
  }
}

std::string coefficient_header(const JobSummary& job, const RunSettings& run, const OrbitalData& data) {
  std::string header;
  for (const std::string& title : job.titles) {
    header += fmt::trim_right(title.substr(0, kTitleLength));
    header += '\n';
  }
  header += fmt::F(kRevision, 4, 2) + "\n";
  header += fmt::I(run.overlap_mode, 4) + fmt::I(data.spin_sets(), 4) + fmt::I(run.package_code, 4) + "\n";
  header += fmt::I(data.basis_count(), 6) + fmt::I(data.mo_count(), 6) + fmt::I(job.occupied[0], 6) +
            fmt::I(job.removed_core[0], 6) + fmt::I(job.occupied[1], 6) + fmt::I(job.removed_core[1], 6) +
            fmt::I(job.charge, 6) + "\n";
  return header;
}

void write_coefficients(const std::string& path, const JobSummary& job, const RunSettings& run,
                        const OrbitalData& data) {
  RecordStream records(path, kCoefficientRecord, coefficient_header(job, run, data));
  records.restart();
  records.add(data.coefficients());
  records.commit();
}

void write_energies(const std::string& path, const JobSummary& job, const OrbitalData& data) {
  TextWriter out(path);
  out.write_free(job.total_energy);
  out.write_free("0.00000");
  // Orbital numbers start again at 1 for the second spin set, so a reader tells the sets apart by
  // position.
  for (int spin = 1; spin <= data.spin_sets(); ++spin) {
    for (int mo = 1; mo <= data.mo_count(); ++mo) {
      out.put(fmt::I(mo, 5));
      out.put(" ");
      out.write_free(data.energy(mo, spin));
    }
  }
  out.close();
}

// Writes the triangle without its diagonal: row i gives the nbf - i values to its right. For three
// functions the records are S(1,2), S(1,3), S(2,3); for one function there are none.
void write_overlap(const std::string& path, const OrbitalData& data) {
  RecordStream records(path, kOverlapRecord);
  records.restart();
  const Matrix& overlap = data.overlap();
  const std::size_t nbf = static_cast<std::size_t>(data.basis_count());
  // Records run along the rows of the triangle, the matrix is stored by columns: a band of rows
  // is first gathered column by column (contiguous reads), then written row by row.
  constexpr std::size_t kBand = 64;
  std::vector<double> band(kBand * nbf);
  for (std::size_t first = 1; first < nbf; first += kBand) {
    const std::size_t rows = std::min(kBand, nbf - first);
    for (std::size_t j = first + 1; j <= nbf; ++j) {
      const double* column = overlap.column(j);
      // Stops above the diagonal in column j. Band cells at or left of the diagonal may hold
      // values of an earlier band, but the write below starts past them.
      const std::size_t last = std::min(first + rows - 1, j - 1);
      for (std::size_t i = first; i <= last; ++i) band[(i - first) * nbf + (j - 1)] = column[i - 1];
    }
    // Rows are added in ascending order because add() gives out places in call order. In the first
    // band with nbf = 3, row 2 starts at index 1 * 3 + 2 = 5 and has one value.
    for (std::size_t i = first; i < first + rows; ++i)
      records.add(std::span<const double>(&band[(i - first) * nbf + i], nbf - i));
  }
  records.commit();
}

void write_symmetry(const std::string& path, const OrbitalData& data) {
  TextWriter out(path);
  for (int spin = 1; spin <= data.spin_sets(); ++spin)
    for (int mo = 1; mo <= data.mo_count(); ++mo)
      out.line(fmt::I(mo, 8) + fmt::X(3) + data.symmetry(mo, spin));
  out.close();
}

bool write_atom_map(const std::string& path, const OrbitalData& data) {
  FragmentMap map;
  map.mode = 2;
  map.owner = data.atoms();
  // All owners are checked before the map is written, so a refusal leaves an existing file at this
  // path untouched.
  for (int owner : map.owner)
    if (owner < 1) return false;
  write_fragment_map(path, map, MapLayout::kAtoms);
  return true;
}

void write_angular(const std::string& path, const OrbitalData& data) {
  TextWriter out(path);
  for (int bf = 1; bf <= data.basis_count(); ++bf)
    out.line(fmt::I(bf, 8) + fmt::X(3) + fmt::I(data.angular(bf), 4));
  out.close();
}

void write_elements(const std::string& path, const OrbitalData& data) {
  TextWriter out(path);
  for (int bf = 1; bf <= data.basis_count(); ++bf) out.line(data.element(bf));
  out.close();
}

void write_ao_labels(const std::string& path, const OrbitalData& data) {
  TextWriter out(path);
  for (int bf = 1; bf <= data.basis_count(); ++bf) out.line(data.ao_label(bf));
  out.close();
}

}  // namespace qorix::conversion
