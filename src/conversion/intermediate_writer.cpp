#include "conversion/intermediate_writer.hpp"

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

// The revision as the single-precision constant it has always been, widened.
double revision_number() { return static_cast<double>(static_cast<float>(kRevision)); }

}  // namespace

void write_coefficients(const std::string& path, const JobSummary& job, const RunSettings& run,
                        const OrbitalData& data) {
  TextWriter out = create(path);
  for (const std::string& title : job.titles) out.line(fmt::trim_right(title.substr(0, kTitleLength)));
  out.line(fmt::F(revision_number(), 4, 2));
  out.line(fmt::I(run.overlap_mode, 4) + fmt::I(data.spin_sets(), 4) + fmt::I(run.package_code, 4));
  out.line(fmt::I(data.basis_count(), 6) + fmt::I(data.mo_count(), 6) + fmt::I(job.occupied[0], 6) +
           fmt::I(job.removed_core[0], 6) + fmt::I(job.occupied[1], 6) +
           fmt::I(job.removed_core[1], 6) + fmt::I(job.charge, 6));
  for (double value : data.coefficients()) out.line(fmt::F(value, 15, 9));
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
  const int nbf = data.basis_count();
  for (int i = 1; i < nbf; ++i)
    for (int j = i + 1; j <= nbf; ++j) out.line(fmt::F(overlap(i, j), 12, 9));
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
