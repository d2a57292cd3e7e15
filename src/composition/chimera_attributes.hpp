#pragma once
// The UCSF Chimera attribute file: per-atom (or per-fragment) contributions to the MOs around
// the frontier orbitals, and the NPA charges and spin densities, appended after the sections
// that Qorix-L left in the same file.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "composition/mo_results.hpp"

namespace qorix::composition {

// "Qorix-atom-chimera.txt" for atom fragments, "Qorix-fr<NF>-chimera.txt" for user fragments.
std::string attribute_file_name(int fragment_mode, int fragment_count);

// One MO section: contributions in per cent of fragments 1..NF.
void CHIMERA(TextWriter& out, int spin, int mo, int fragment_count, std::array<int, 2> occupied,
             const double* percent, int method);

// NPA results per atom: charges (NF) and populations (NF x spin columns).
struct NpaAtoms {
  std::vector<double> charge;
  Matrix population;
};

struct AttributeRequest {
  int fragment_mode = 2;
  int fragment_count = 0;
  int spin_sets = 1;
  int mo_count = 0;
  std::array<int, 2> occupied{};
  int method = 1;
  // Gross fraction (not per cent) of fragment f in MO m of spin s.
  const MoResults* gross[2] = {nullptr, nullptr};  // [(f-1) * nmo + (m-1)]
  const NpaAtoms* npa = nullptr;  // present only when NPA tables were found
};

// Keeps every line already in the file and appends this run's sections. The new content is
// built beside the file and put in its place only when complete, so a stop half-way leaves the
// earlier lines untouched. False (after a console notice) when the file could not be replaced.
bool write_attribute_file(const AttributeRequest& request, TextWriter& console);

}  // namespace qorix::composition
