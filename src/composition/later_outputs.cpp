#include "composition/later_outputs.hpp"

#include "common/constants.hpp"
#include "composition/chimera_attributes.hpp"
#include "composition/cube_scripts.hpp"
#include "composition/dos.hpp"
#include "composition/energy_summary.hpp"
#include "composition/natural_populations.hpp"
#include "composition/spin_tables.hpp"
#include "platform/console.hpp"

namespace qorix::composition {

namespace {

// Per-spin NMO x columns weight matrices from results kept as [(column-1) * nmo + (mo-1)], which
// is already the column-major layout of such a matrix.
std::vector<Matrix> weight_matrices(const std::array<MoResults, 2>& kept, int spin_sets,
                                    int mo_count, int columns) {
  std::vector<Matrix> weights;
  for (int s = 0; s < spin_sets; ++s) {
    Matrix w(static_cast<std::size_t>(mo_count), static_cast<std::size_t>(columns));
    const MoResults& values = kept[static_cast<std::size_t>(s)];
    std::copy(values.begin(),
              values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), w.rows() * w.cols())),
              w.data());
    weights.push_back(std::move(w));
  }
  return weights;
}

// A curve file and its line file. One that cannot be created or written ends the run with its
// name: a DOS plot with a file missing would look like a complete result.
void write_dos_pair(RunState& state, DosKind kind, int columns, const Matrix& energies,
                    const std::vector<Matrix>& weights, double& gaussian_weight,
                    const std::string& curve_suffix, const std::string& line_suffix) {
  {
    TextWriter out(state.base_name + curve_suffix);
    DOSPLOT(kind, state.spin_sets, columns, state.nmo, state.nocc, energies, weights,
            gaussian_weight, out, state.console, state.report);
    out.close();
  }
  TextWriter out(state.base_name + line_suffix);
  LNPLOT(kind, state.spin_sets, columns, state.nmo, energies, weights, out);
  out.close();
}

}  // namespace

void write_population_outputs(RunState& state) {
  write_spin_density_table(state, state.report);
  write_gross_population_table(state, state.report);

  const Matrix energies = read_orbital_energies(state.nmo, state.spin_sets);
  write_gaps_and_sums(state.report, energies, state.spin_sets, state.nocc);

  // Many user fragments (or single basis functions) make none of the per-fragment files useful.
  if (state.nf > kMaxSmallFragments && state.fragment_mode != kModeAtoms) return;

  // Kept for both DOSPLOT calls of the run: the pseudo-Voigt weight outlives a call.
  double gaussian_weight = 0.0;
  if (state.nf <= kMaxSmallFragments) {
    write_composition_summary(state.report, energies, state.spin_sets, state.nocc, state.nf,
                              state.gross_fractions);
    state.console.end_line();
    state.console.write_free("Generating the PDOS/TDOS plot data...");
    write_dos_pair(state, DosKind::kDos, state.nf, energies,
                   weight_matrices(state.gross_fractions, state.spin_sets, state.nmo, state.nf),
                   gaussian_weight, "-DOS.txt", "-DOS-line.txt");
  }

  NaturalPopulations npa;
  if (state.fragment_mode == kModeAtoms && state.package_code == kPkgGaussian) {
    npa = read_natural_populations(files::kInputCopy, state.nf, state.spin_sets);
    write_natural_population_report(state.report, npa, state.element_symbols, state.spin_sets);
  }

  if (state.nf > 1 && state.fragment_mode != kModeBasis) {
    AttributeRequest request;
    request.fragment_mode = state.fragment_mode;
    request.fragment_count = state.nf;
    request.spin_sets = state.spin_sets;
    request.mo_count = state.nmo;
    request.occupied = state.nocc;
    request.method = state.method;
    request.gross[0] = &state.gross_fractions[0];
    request.gross[1] = &state.gross_fractions[1];
    if (npa.found) request.npa = &npa.atoms;
    state.attribute_file_name = attribute_file_name(state.fragment_mode, state.nf);
    state.attribute_file_written = write_attribute_file(request, state.console);
  }

  if (state.opt(kSlotOverlapPops) > 0) {
    state.console.end_line();
    state.console.write_free("Generating the OPDOS plot data");
    write_dos_pair(state, DosKind::kOpdos, state.pair_count, energies,
                   weight_matrices(state.overlap_populations, state.spin_sets, state.nmo,
                                   state.pair_count),
                   gaussian_weight, "-OPDOS.txt", "-OPDOS-line.txt");
    platform::pause_seconds(2);
  }
}

bool writes_cube_scripts(const RunState& state) {
  return state.package_code == kPkgGaussian && state.opt(kSlotCubeRange) != 0 &&
         state.fragment_mode == kModeBasis;
}

void write_cube_scripts(RunState& state) {
  if (!writes_cube_scripts(state)) return;
  CubeRequest request;
  request.checkpoint = state.checkpoint_name;
  request.title = state.title;
  request.range = state.opt(kSlotCubeRange);
  request.esp = state.opt(kSlotEsp) == 1;
  request.local = state.opt(kSlotLocal) == 1;
  request.spin_sets = state.spin_sets;
  request.mo_count = state.nmo;
  request.occupied = state.nocc;
  write_cube_files(request);
}

}  // namespace qorix::composition
