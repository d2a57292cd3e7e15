/*
 * Writes what follows the composition loop, using the per-MO results that the loop kept and
 * orbital energies read again from file. The population tables and the energy gaps come first and
 * are made for every run; the number and kind of fragments then decide which of the summary, plot
 * data, natural populations and attribute file follow. Kept results are reshaped into one weight
 * matrix per spin set before they go to the plot routines. The cube scripts are a separate last
 * step that needs only the header data and the options.
 */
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
    // Since the layouts agree, one straight copy is enough: with 3 MOs, MO 2 of column 2 is
    // element (2-1)*3 + (2-1) = 4 on both sides. The smaller of the two sizes is taken so that the
    // copy never reads past the kept results or writes past the matrix.
    std::copy(values.begin(),
              values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), w.rows() * w.cols())),
              w.data());
    weights.push_back(std::move(w));
  }
  return weights;
}

// A curve file and its line file; returns whether the curves were written (a window too wide for
// its grid makes none, and the console says so). A file that cannot be created or written ends
// the run with its name: a DOS plot with a file missing would look like a complete result.
bool write_dos_pair(const Calculation& calc, Outputs& outputs, DosKind kind, int columns,
                    const Matrix& energies, const std::vector<Matrix>& weights,
                    DosCarryOver& carry, const std::string& curve_suffix,
                    const std::string& line_suffix) {
  const bool curves = DOSPLOT(kind, calc.spin_sets, columns, calc.nmo, calc.nocc, energies,
                              weights, outputs.base_name + curve_suffix, carry, outputs.console,
                              outputs.report);
  // The line file is written whether or not DOSPLOT made curves, so a false return does not mean
  // that no file was produced.
  TextWriter out(outputs.base_name + line_suffix);
  LNPLOT(kind, calc.spin_sets, columns, calc.nmo, energies, weights, out);
  out.close();
  return curves;
}

}  // namespace

void write_population_outputs(const Calculation& calc, const Fragments& fragments,
                              const LoopResults& results, Outputs& outputs) {
  write_spin_density_table(calc, fragments, results, outputs.report);
  write_gross_population_table(calc, fragments, results, outputs.report);

  const Matrix energies = read_orbital_energies(calc.nmo, calc.spin_sets);
  write_gaps_and_sums(outputs.report, energies, calc.spin_sets, calc.nocc);

  // Many user fragments (or single basis functions) make none of the per-fragment files useful.
  if (fragments.nf > kMaxSmallFragments && fragments.mode != kModeAtoms) return;

  // One object is handed to both the DOS and the OPDOS call, so what the first leaves in it
  // reaches the second; keep the two calls in this order.
  DosCarryOver dos_carry;
  // A run by atoms with too many fragments gets past the return above but skips this block, and
  // still goes on to the natural populations and the attribute file.
  if (fragments.nf <= kMaxSmallFragments) {
    write_composition_summary(outputs.report, energies, calc.spin_sets, calc.nocc, fragments.nf,
                              results.gross_fractions);
    outputs.console.end_line();
    outputs.console.write_free("Generating the PDOS/TDOS plot data...");
    outputs.dos_curves_written = write_dos_pair(
        calc, outputs, DosKind::kDos, fragments.nf, energies,
        weight_matrices(results.gross_fractions, calc.spin_sets, calc.nmo, fragments.nf),
        dos_carry, "-DOS.txt", "-DOS-line.txt");
  }

  NaturalPopulations npa;
  if (fragments.mode == kModeAtoms && calc.package_code == kPkgGaussian) {
    npa = read_natural_populations(files::kInputCopy, fragments.nf, calc.spin_sets);
    write_natural_population_report(outputs.report, npa, fragments.element_symbols, calc.spin_sets);
  }

  // A single fragment, or one fragment for each basis function, gets no attribute file.
  if (fragments.nf > 1 && fragments.mode != kModeBasis) {
    AttributeRequest request;
    request.fragment_mode = fragments.mode;
    request.fragment_count = fragments.nf;
    request.spin_sets = calc.spin_sets;
    request.mo_count = calc.nmo;
    request.occupied = calc.nocc;
    request.method = calc.method;
    request.gross[0] = &results.gross_fractions[0];
    request.gross[1] = &results.gross_fractions[1];
    // The request holds plain pointers into npa and results, so both must outlive
    // write_attribute_file. The natural populations are attached only when they were found.
    if (npa.found) request.npa = &npa.atoms;
    outputs.attribute_file_name = attribute_file_name(fragments.mode, fragments.nf);
    outputs.attribute_file_written = write_attribute_file(request, outputs.console);
  }

  if (fragments.overlap_populations) {
    outputs.console.end_line();
    outputs.console.write_free("Generating the OPDOS plot data");
    outputs.opdos_curves_written = write_dos_pair(
        calc, outputs, DosKind::kOpdos, fragments.pair_count, energies,
        weight_matrices(results.overlap_populations, calc.spin_sets, calc.nmo, fragments.pair_count),
        dos_carry, "-OPDOS.txt", "-OPDOS-line.txt");
    platform::pause_seconds(2);
  }
}

bool writes_cube_scripts(const Calculation& calc, const Options& options,
                         const Fragments& fragments) {
  return calc.package_code == kPkgGaussian && options.cube_range != 0 &&
         fragments.mode == kModeBasis;
}

void write_cube_scripts(const Calculation& calc, const Options& options,
                        const Fragments& fragments) {
  // Tests the condition itself, so it can be called for any run and does nothing where no scripts
  // are due.
  if (!writes_cube_scripts(calc, options, fragments)) return;
  CubeRequest request;
  request.checkpoint = calc.checkpoint_name;
  request.title = calc.title;
  request.range = options.cube_range;
  request.esp = options.esp;
  request.local = options.local;
  request.spin_sets = calc.spin_sets;
  request.mo_count = calc.nmo;
  request.occupied = calc.nocc;
  write_cube_files(request);
}

}  // namespace qorix::composition
