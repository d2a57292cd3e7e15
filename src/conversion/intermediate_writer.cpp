#include "conversion/intermediate_writer.hpp"

#include <algorithm>
#include <vector>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/fragment_files.hpp"
#include "conversion/converter_error.hpp"

namespace qorix::conversion {
namespace {

TextWriter create(const std::string& path) {
  TextWriter out(path);
  if (!out.is_open()) stop_keep_status(" The file " + path + " cannot be written!", path);
  return out;
}

// The large files are built in pieces of about this size and handed to the writer whole.
constexpr std::size_t kPieceSize = 1 << 20;

// One fixed-point value per record, as the coefficient and overlap files hold them.
class ValueRecords {
 public:
  ValueRecords(TextWriter& out, int width, int decimals)
      : out_(out), width_(width), decimals_(decimals), piece_(kPieceSize + fmt::kMaxQuickField + 1) {}
  ~ValueRecords() { flush(); }
  ValueRecords(const ValueRecords&) = delete;
  ValueRecords& operator=(const ValueRecords&) = delete;

  void add(double value) {
    char* end = fmt::F(piece_.data() + used_, value, width_, decimals_);
    *end++ = '\n';
    used_ = static_cast<std::size_t>(end - piece_.data());
    if (used_ >= kPieceSize) flush();
  }
  void flush() {
    out_.put(std::string_view(piece_.data(), used_));
    used_ = 0;
  }

 private:
  TextWriter& out_;
  int width_, decimals_;
  std::vector<char> piece_;
  std::size_t used_ = 0;
};

}  // namespace

void write_coefficients(const std::string& path, const JobSummary& job, const RunSettings& run,
                        const OrbitalData& data) {
  TextWriter out = create(path);
  for (const std::string& title : job.titles) out.line(fmt::trim_right(title.substr(0, kTitleLength)));
  out.line(fmt::F(kRevision, 4, 2));
  out.line(fmt::I(run.overlap_mode, 4) + fmt::I(data.spin_sets(), 4) + fmt::I(run.package_code, 4));
  out.line(fmt::I(data.basis_count(), 6) + fmt::I(data.mo_count(), 6) + fmt::I(job.occupied[0], 6) +
           fmt::I(job.removed_core[0], 6) + fmt::I(job.occupied[1], 6) +
           fmt::I(job.removed_core[1], 6) + fmt::I(job.charge, 6));
  {
    ValueRecords records(out, 15, 9);
    for (double value : data.coefficients()) records.add(value);
  }
  out.close();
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
  TextWriter out = create(path);
  const Matrix& overlap = data.overlap();
  const std::size_t nbf = static_cast<std::size_t>(data.basis_count());
  // Records run along the rows of the triangle, the matrix is stored by columns: a band of rows
  // is first gathered column by column (contiguous reads), then written row by row.
  constexpr std::size_t kBand = 64;
  std::vector<double> band(kBand * nbf);
  ValueRecords records(out, 12, 9);
  for (std::size_t first = 1; first < nbf; first += kBand) {
    const std::size_t rows = std::min(kBand, nbf - first);
    for (std::size_t j = first + 1; j <= nbf; ++j) {
      const double* column = overlap.column(j);
      const std::size_t last = std::min(first + rows - 1, j - 1);
      for (std::size_t i = first; i <= last; ++i) band[(i - first) * nbf + (j - 1)] = column[i - 1];
    }
    for (std::size_t i = first; i < first + rows; ++i) {
      const double* row = &band[(i - first) * nbf];
      for (std::size_t j = i + 1; j <= nbf; ++j) records.add(row[j - 1]);
    }
  }
  records.flush();
  out.close();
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
