#pragma once
// The natural population analysis that Gaussian printed into its output: per-atom NPA charges
// and spin populations and per-NAO occupancies, read from the driver's copy INPUT.qor.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "composition/chimera_attributes.hpp"

namespace qorix::composition {

struct NaturalPopulations {
  bool found = false;                            // a NAO table was met
  std::vector<std::string> nao_labels;           // 24 characters each
  std::vector<std::array<double, 2>> nao_occupancy;  // per NAO and spin column
  NpaAtoms atoms;                                // charge (first summary), population per spin
};

// Scans the package output for the NAO tables and NPA summary tables. A missing file finds
// nothing. Tables that follow a beta-spin marker in a restricted run are not taken.
NaturalPopulations read_natural_populations(const std::string& path, int atom_count,
                                            int spin_sets);

// The NPA-derived charge and spin density table and the NAO occupancy table (only when found).
void write_natural_population_report(TextWriter& report, const NaturalPopulations& npa,
                                     const std::vector<std::string>& element_symbols,
                                     int spin_sets);

}  // namespace qorix::composition
