#include "conversion/intermediate_writer.hpp"

#include <algorithm>
#include <vector>

#include "common/parallel.hpp"

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/fragment_files.hpp"
#include "conversion/converter_error.hpp"
#include "platform/files.hpp"

namespace qorix::conversion {
namespace {

TextWriter create(const std::string& path) {
  TextWriter out(path);
  if (!out.is_open()) stop_keep_status(" The file " + path + " cannot be written!", path);
  return out;
}

// The records are formatted and handed to the writer in pieces of this many values.
constexpr std::size_t kPieceValues = 1 << 18;
// A piece is split over the cores in ranges of at least this many values.
constexpr std::size_t kFormatRange = 1 << 14;

}  // namespace

RecordStream::RecordStream(std::string path, int width, int decimals, std::string header)
    : path_(std::move(path)), scratch_(path_ + ".new"), header_(std::move(header)), width_(width),
      decimals_(decimals) {}

RecordStream::~RecordStream() {
  if (!out_.is_open()) return;
  out_.close();
  platform::delete_file(scratch_);
}

void RecordStream::restart() {
  out_.close();
  out_ = TextWriter(platform::path_for_create(scratch_));
  if (!out_.is_open()) stop_keep_status(" The file " + path_ + " cannot be written!", path_);
  out_.put(header_);
}

void RecordStream::add(std::span<const double> values) {
  const std::size_t record = static_cast<std::size_t>(width_) + 1;
  for (std::size_t first = 0; first < values.size(); first += kPieceValues) {
    const std::size_t count = std::min(kPieceValues, values.size() - first);
    // Room for the widest field the formatter may produce beyond the last record.
    text_.resize(count * record + fmt::kMaxQuickField);
    parallel_ranges(count, kFormatRange, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        char* field_end = fmt::F(text_.data() + k * record, values[first + k], width_, decimals_);
        *field_end = '\n';
      }
    });
    out_.put(std::string_view(text_.data(), count * record));
  }
}

void RecordStream::add_zeros(std::size_t count) {
  const std::vector<double> zeros(std::min(count, kPieceValues), 0.0);
  for (std::size_t done = 0; done < count; done += zeros.size())
    add(std::span<const double>(zeros).first(std::min(zeros.size(), count - done)));
}

void RecordStream::commit() {
  out_.close();
  if (!platform::move_file(scratch_, path_)) {
    platform::delete_file(scratch_);
    stop_keep_status(" The file " + path_ + " cannot be written!", path_);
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
  RecordStream records(path, 15, 9, coefficient_header(job, run, data));
  records.restart();
  records.add(data.coefficients());
  records.commit();
}

void write_energies(const std::string& path, const JobSummary& job, const OrbitalData& data) {
  TextWriter out = create(path);
  out.write_free(job.total_energy);
  out.write_free("0.00000");
  for (int spin = 1; spin <= data.spin_sets(); ++spin) {
    for (int mo = 1; mo <= data.mo_count(); ++mo) {
      out.put(fmt::I(mo, 5));
      out.put(" ");
      out.write_free(data.energy(mo, spin));
    }
  }
  out.close();
}

void write_overlap(const std::string& path, const OrbitalData& data) {
  RecordStream records(path, 12, 9);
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
      const std::size_t last = std::min(first + rows - 1, j - 1);
      for (std::size_t i = first; i <= last; ++i) band[(i - first) * nbf + (j - 1)] = column[i - 1];
    }
    for (std::size_t i = first; i < first + rows; ++i)
      records.add(std::span<const double>(&band[(i - first) * nbf + i], nbf - i));
  }
  records.commit();
}

void write_symmetry(const std::string& path, const OrbitalData& data) {
  TextWriter out = create(path);
  for (int spin = 1; spin <= data.spin_sets(); ++spin)
    for (int mo = 1; mo <= data.mo_count(); ++mo)
      out.line(fmt::I(mo, 8) + fmt::X(3) + data.symmetry(mo, spin));
  out.close();
}

bool write_atom_map(const std::string& path, const OrbitalData& data) {
  FragmentMap map;
  map.mode = 2;
  map.owner = data.atoms();
  for (int owner : map.owner)
    if (owner < 1) return false;
  write_fragment_map(path, map, MapLayout::kAtoms);
  return true;
}

void write_angular(const std::string& path, const OrbitalData& data) {
  TextWriter out = create(path);
  for (int bf = 1; bf <= data.basis_count(); ++bf)
    out.line(fmt::I(bf, 8) + fmt::X(3) + fmt::I(data.angular(bf), 4));
  out.close();
}

void write_elements(const std::string& path, const OrbitalData& data) {
  TextWriter out = create(path);
  for (int bf = 1; bf <= data.basis_count(); ++bf) out.line(data.element(bf));
  out.close();
}

void write_ao_labels(const std::string& path, const OrbitalData& data) {
  TextWriter out = create(path);
  for (int bf = 1; bf <= data.basis_count(); ++bf) out.line(data.ao_label(bf));
  out.close();
}

}  // namespace qorix::conversion
