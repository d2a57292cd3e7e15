/*
 * Drives a run from the input files to the finished report. A run either builds a guess wave
 * function from the fragments or analyses the molecule in one pass per spin set; with mixing the
 * guess is built first and the analysis follows. The passes share one SpinMatrices, whose overlap
 * matrix is loaded once, and add to AnalysisTotals, which is printed after the last pass. Sections
 * produced too early for their place in the report wait in scratch files. Failures travel as
 * exceptions to run_program, which owns the outputs and so can still close and report.
 */
#include "fragorbital/run.hpp"

#include <new>
#include <utility>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/matrix.hpp"
#include "common/error_report.hpp"
#include "fragorbital/charge_decomposition.hpp"
#include "fragorbital/diagram_data.hpp"
#include "fragorbital/energy_levels.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/fo_populations.hpp"
#include "fragorbital/fo_transformation.hpp"
#include "fragorbital/guess_wave_functions.hpp"
#include "fragorbital/handover.hpp"
#include "fragorbital/headers.hpp"
#include "fragorbital/options.hpp"
#include "fragorbital/orbital_input.hpp"
#include "fragorbital/overlap.hpp"
#include "fragorbital/report_header.hpp"
#include "fragorbital/symmetry.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::fragorbital {
namespace {

void print_banner(TextWriter& console) {
  using platform::cp437;
  using platform::repeat;
  const std::string h = repeat(cp437(0xC4), 50);
  const std::string v = cp437(0xB3);
  console.end_line();
  console.write_free(cp437(0xDA), h, cp437(0xBF));
  // The text, the 4-character number and the 12 blanks fill the 50 columns of the horizontal rule;
  // a longer text needs fewer blanks.
  console.line(" " + v + "          < Qorix - FO > Revision " + fmt::F(kRevisionFo, 4, 2) +
               std::string(12, ' ') + v);
  console.write_free(cp437(0xC3), h, cp437(0xB4));
  console.write_free(cp437(0xC0), h, cp437(0xD9));
  console.end_line();
}

void announce_new_guess(TextWriter& console) {
  console.end_line();
  console.write_free("Generating a guess wave function of the whole system");
  console.write_free("from the converged wave functions of the fragments.");
  console.flush();
  platform::pause_seconds(4);
}

void pause(TextWriter& console, int seconds) {
  // The wait is of use only if the text is already on the screen, so the flush comes first.
  console.flush();
  platform::pause_seconds(seconds);
}

// Package codes whose guess file the guess construction can write.
bool writes_guess(int package_code) {
  return package_code == kPkgGamess || package_code == kPkgGaussian;
}

void announce_spin(int spin, Outputs& out) {
  const char* title = spin == 1 ? "--- ALPHA-SPIN ORBITALS ---" : "--- BETA-SPIN ORBITALS ---";
  out.console.end_line();
  out.console.write_free(title);
  out.report.end_line();
  out.report.write_free(title);
}

// What the spin passes add up for the sections after them.
struct AnalysisTotals {
  PopulationTables populations;
  DonationTotals donations;
};

// The populations of the molecule's MOs in the AO basis and the bond orders between fragments,
// from C and S C.
void molecule_populations(int spin, const CalculationTable& table, const SpinOrbitals& orbitals,
                          const Matrix& mo, const Matrix& overlap_mo,
                          PopulationTables& populations, TextWriter& report) {
  const int occupied = table.molecule().occupied[static_cast<std::size_t>(spin - 1)];
  // Takes C and S C in the AO basis, so it has to run before run_spin_pass hands both matrices on
  // to the FO transformation.
  AOPOP(1, occupied, mo, overlap_mo, orbitals.signed_fragment,
        populations.ao(spin, PopulationTables::kMolecule));
  FRAGMENTPOP(occupied, orbitals.signed_fragment, mo, overlap_mo,
              populations.fragments(spin, PopulationTables::kAoBasis));
  // Bond orders are between fragments, so a single fragment has none.
  if (table.nf > 1)
    BOND(report, spin, table.nf, orbitals.signed_fragment, occupied, mo, overlap_mo);
}

void charge_decomposition(int spin, const CalculationTable& table, const Options& options,
                          const SpinOrbitals& orbitals, const SpinMatrices& m,
                          DonationTotals& donations, Outputs& out) {
  CdaInput input;
  input.spin = spin;
  input.overlap_mode = options.overlap_mode();
  input.fragment_count = table.nf;
  input.molecule_occupied = table.molecule().occupied[static_cast<std::size_t>(spin - 1)];
  input.signed_fragment = orbitals.signed_fragment;
  input.symmetry_index = orbitals.symmetry.index;
  input.symmetry_types = orbitals.symmetry.labels;
  // Only addresses are stored, so m must keep both matrices unchanged until FRENKING returns.
  input.lcfo = &m.lcfo;
  input.fo_overlap = &m.fo_overlap;
  // The table goes to a scratch file and not to the report, because the report takes it only after
  // all passes and after the donation sum row.
  FRENKING(input, out.report, out.scratch.cda_table.writer(), donations);
}

// The fragment owning each basis function, in basis-function order.
std::vector<int> basis_function_fragments(const CalculationTable& table) {
  // Fragments of 3 and 2 functions give 1, 1, 1, 2, 2, the same order in which READFRAGMENTS
  // places their blocks.
  std::vector<int> fragments;
  for (int k = 1; k <= table.nf; ++k) fragments.insert(fragments.end(), static_cast<std::size_t>(table[k].basis_count), k);
  return fragments;
}

DiagramSettings diagram_settings(const Options& options) {
  // The values are matched by position, so this list must follow the member order of
  // DiagramSettings.
  return {options.drawing_threshold, options.shift_first, options.shift_rest,
          options.energy_window, options.opts[kOptMaster]};
}

DiagramSpin diagram_data(int spin, const CalculationTable& table, const SpinOrbitals& orbitals,
                         const SpinMatrices& m) {
  // Filled by position as well. It holds the address of m.composition, so the matrix must be
  // complete before the call and stay in place while the result is used.
  return {spin,
          table.nf,
          orbitals.symmetry.index,
          orbitals.symmetry.labels,
          orbitals.mo_energy,
          orbitals.fo_energy,
          &m.composition,
          orbitals.signed_fragment,
          orbitals.fo_sum_occupied,
          orbitals.fo_sum_unoccupied,
          table.molecule().occupied[static_cast<std::size_t>(spin - 1)]};
}

// One spin pass of the analysis, up to the MO-FO report and what follows it.
void run_spin_pass(int spin, const RunInfo& run, const CalculationTable& table,
                   const Options& options, SpinMatrices& m, AnalysisTotals& totals, Outputs& out) {
  const int n = run.n;
  SpinOrbitals orbitals;
  orbitals.spin = spin;
  // The last pass leaves its compositions in the shared m; dropping them here frees the memory
  // before the new matrices are read.
  m.composition = Matrix();
  announce_spin(spin, out);
  orbitals.symmetry = READSY(n, spin, table.molecule().spin_sets, table.molecule().file_spin_sets,
                             options.opts[kOptNoSymm] == 1, out.console);
  read_fo_labels(table, spin, orbitals);
  out.console.end_line();
  read_orbital_energies(table, spin, orbitals);
  // Must come before the population calls, which use the index to assign orbitals and basis
  // functions to fragments.
  set_signed_fragment_index(table, spin, orbitals);
  READC(n, n, table.molecule().spin_sets, spin, m.mo);
  // S C is formed once and serves the orbital check, the molecule's populations and, at the end,
  // the FO transformation.
  Matrix overlap_mo = overlap_times_mo(m.overlap, m.mo);
  check_molecule_orbitals(spin, table, m.mo, overlap_mo, options, out);
  molecule_populations(spin, table, orbitals, m.mo, overlap_mo, totals.populations, out.report);
  const int occupied = table.molecule().occupied[static_cast<std::size_t>(spin - 1)];
  // Read only after the molecule's own populations are done, as those need C and S C alone.
  READFRAGMENTS(spin, table, m.fo);
  Matrix overlap_fo = overlap_times_fo(table, m.overlap, m.fo);
  check_fragment_orbitals(spin, m.fo, overlap_fo, options, out);
  // The FO matrix is block-diagonal: the populations of its occupied FOs are those of the
  // isolated fragments.
  AOPOP(2, occupied, m.fo, overlap_fo, orbitals.signed_fragment,
        totals.populations.ao(spin, PopulationTables::kIsolatedFragments));
  // overlap_fo is given away here, so the orbital check and AOPOP, which read it, have to stay
  // above this line.
  m.fo_overlap = fo_overlap_matrix(table, options, m.fo, std::move(overlap_fo));
  m.lcfo = lcfo_matrix(table, options, m.fo, std::move(m.mo), out.report);
  // C was given away in the call above; this leaves m.mo as a definite empty matrix until READC
  // fills it in the next pass.
  m.mo = Matrix();
  // Last use of S C. With C = F L, the product of F transposed and S C is already the FO overlap
  // times L, so no further multiplication by S is needed.
  Matrix fo_overlap_lcfo =
      fo_overlap_times_lcfo(table, options, m.fo, std::move(overlap_mo), m.lcfo);
  // F has no use after this point, and releasing it makes room for the composition matrix.
  m.fo = Matrix();
  check_lcfo(spin, m.lcfo, fo_overlap_lcfo, options, out);
  FRAGMENTPOP(occupied, orbitals.signed_fragment, m.lcfo, fo_overlap_lcfo,
              totals.populations.fragments(spin, PopulationTables::kFoBasis));
  // Consumes the FO overlap times L, so check_lcfo and FRAGMENTPOP must have read it before. L and
  // the FO overlap stay in m for the reports and the charge decomposition.
  m.composition = fo_compositions(options, m.lcfo, m.fo_overlap, std::move(fo_overlap_lcfo));
  if (options.opts[kOptMoFo] == 1)
    write_energy_level_files(spin, orbitals, options.xpose, out.console);
  write_mo_fo_report(spin, run, table, options, orbitals, m, out);
  out.console.end_line();
  write_diagram_files(diagram_data(spin, table, orbitals, m), diagram_settings(options),
                      out.console);
  // Works from m.lcfo and m.fo_overlap, which is why these two are not released within the pass.
  if (options.cda_flag() == 1)
    charge_decomposition(spin, table, options, orbitals, m, totals.donations, out);
}

void print_file_list(const RunInfo& run, const Options& options, TextWriter& console) {
  console.end_line();
  console.write_free(platform::repeat(platform::cp437(0xC4), 59));
  console.write_free("The Qorix-FO results are written to the following files:");
  console.end_line();
  const int package = options.package_code();
  // The guess notices return early, so the list of analysis files below is for the other runs
  // only. The same package and mode tests decide at the end of run() whether anything follows.
  if (options.new_guess() && package == kPkgGaussian) {
    console.write_free(" Qorix-fragment-wave.gjf: a new wave function built from");
    console.write_free(" the fragment wave functions (Gaussian GUESS=CARDS format).");
    return;
  }
  // This notice is for Gaussian alone; a GAMESS run with mixing goes on to the list of analysis
  // files.
  if (options.opts[kOptMixing] == 1 && package == kPkgGaussian) {
    console.write_free(" Qorix-fragment-wave.gjf: a new wave function built from");
    console.write_free(" the fragment wave functions with mixing (Gaussian GUESS=CARDS format).");
    return;
  }
  if (options.new_guess() && package == kPkgGamess) {
    console.write_free(" Qorix-fragment-wave.dat: a new wave function built from");
    console.write_free(" the fragment wave functions (GAMESS $VEC format).");
    return;
  }
  if (options.cda_flag() == 1)
    console.write_free(" Qorix-FO.txt:           charge donation between fragments");
  console.write_free("                         and changes in AO populations.");
  // Both spins have the same contents, so one lambda prints either list; the LCFO and overlap
  // lines appear only when their options are on.
  auto spin_lines = [&](const char* first, const char* spin_word) {
    console.write_free(first);
    console.write_free("                         changes in FO populations,");
    if (options.opts[kOptLcfo] == 1)
      console.write_free(std::string("                         the ") + spin_word +
                         "-spin LCFO-MO matrix,");
    if (options.opts[kOptFoOverlap] == 1)
      console.write_free(std::string("                         and the ") + spin_word +
                         "-spin FO overlap matrix.");
  };
  spin_lines(" Qorix-MO-FO-alpha.txt:  MO compositions in terms of FOs,", "alpha");
  if (run.spin_set_count == 2)
    spin_lines(" Qorix-MO-FO-beta.txt:   MO compositions in terms of FOs,", "beta");
}

}  // namespace

void run(Outputs& out) {
  TextWriter& console = out.console;
  Options options;
  print_banner(console);
  // Without the molecule's coefficients there is nothing to analyse, so the absence of this file
  // alone switches the run to building a guess.
  if (!platform::file_exists(files::kCoefficients)) {
    options.new_guess_mode = true;
    announce_new_guess(console);
  }
  CalculationTable table;
  table.nf = count_fragments();
  console.end_line();
  console.line(" Number of fragments in the calculation: " + fmt::I(table.nf, 4));
  // Entry 0 is the molecule and 1..NF are the fragments. The entries must exist before the
  // parameter file is read, because its records change the fragments' spin maps.
  table.calc.assign(static_cast<std::size_t>(table.nf) + 1, Calculation{});
  read_parameter_file(options, table, console);
  read_headers(table, options, console);

  RunInfo run;
  // A guess run has no molecule file to give the order, so the fragments' sum is used: 30 and 20
  // functions make a system of 50.
  run.n = options.new_guess() ? table.basis_sum : table.molecule().basis_count;
  out.report = TextWriter(platform::path_for_create("Qorix-FO.txt"));
  HEADER(out.report, kRevisionFo, options.package_code(), options.overlap_mode(), table);

  if (options.new_guess() || options.opts[kOptMixing] == 1) {
    // Tested before any work on the guess, so an unsupported package ends the run with its own
    // error.
    if (!writes_guess(options.package_code())) throw QorixError(kErrGuessPackage, "");
    build_guess_wave_function(options, table, out);
  }

  if (!options.new_guess()) {
    check_consistency(table, options, console);
    pause(console, 4);
    // Overwrites the option with what the fragment count and overlap mode allow. It must precede
    // the status lines and every later test of cda_flag().
    options.opts[kOptCdaFlag] = cda_flag(table.nf, options.overlap_mode());
    print_option_status(console, options);
    pause(console, 4);
    run.spin_set_count = spin_set_count(table);

    // Must precede the passes, which write the charge decomposition table and other late sections
    // into these files.
    out.scratch.open_all();
    SpinMatrices m;
    {
      // The inner block limits the life of the fragment matrix: it serves only the mapping check
      // and is gone before the passes need memory, while m.overlap stays.
      Matrix fragment_overlap;
      READSFR(options.overlap_mode(), table, fragment_overlap);
      READS(options.overlap_mode(), run.n, m.overlap);
      mapping_check(m.overlap, fragment_overlap, table, options, console, out.report);
    }
    // Has to run before write_energy_section, which prints the CARDS line from what is stored in
    // run.
    if (options.cda_flag() == 1 && options.package_code() == kPkgGaussian) read_cards_energy(run);
    read_total_energies(table);
    write_energy_section(out.report, table, run);

    // Created outside the loop, so that both passes add to the same tables.
    AnalysisTotals totals{PopulationTables(run.n, table.nf, run.spin_set_count),
                          DonationTotals(table.nf)};
    for (int spin = 1; spin <= run.spin_set_count; ++spin)
      run_spin_pass(spin, run, table, options, m, totals, out);
    // With one spin set the beta populations and CDA totals are the alpha ones.
    if (run.spin_set_count == 1) {
      totals.populations.copy_alpha_to_beta();
      totals.donations.copy_alpha_to_beta();
    }
    // The remaining sections need only the totals, so all large matrices are released here.
    m = SpinMatrices();

    if (options.cda_flag() == 1) {
      // Comes after the last pass and after the alpha totals have been copied, so the row also
      // holds beta values in a run with one spin set.
      write_donation_sum_row(out.report, totals.donations);
      out.scratch.ct_pl_summary.close();
    }
    out.scratch.cda_table.copy_into(out.report);
    out.scratch.cda_table.close();
    write_fragment_populations(out.report, totals.populations);
    check_fragment_populations(out.report, console, totals.populations);
    if (table.nf > 2 && options.overlap_mode() == kOverlapZdo)
      out.report.write_free("CDA is not available for semi-empirical calculations with NF > 2");
    write_largest_coefficient_heading(out.report);
    out.scratch.largest_coefficient.copy_into(out.report);
    const std::vector<std::string> labels = read_ao_labels(options.package_code(), run.n, console);
    // The labels and the fragment numbers are both in basis-function order and must each cover
    // run.n functions.
    write_ao_populations(out.report, totals.populations, labels, basis_function_fragments(table));
    out.scratch.largest_coefficient.close();
  }

  out.report.end_line();
  out.report.write_free("Finished at ", platform::clock_text());
  // The report is complete and closed before the console names it as a result.
  out.report.close();
  print_file_list(run, options, console);
  out.scratch.close_all();
  // Mixing with Gaussian ends here although its analysis has run; mixing with GAMESS goes on to
  // the composition program.
  const bool guess_only =
      options.new_guess() || (options.opts[kOptMixing] == 1 && options.package_code() == kPkgGaussian);
  if (guess_only) return;
  write_fragment_table_file(table);
  write_fragment_map_file(table);
  run_composition_program(console);
  write_final_status(table, options);
}

int run_program() {
  // Set before run() so that it holds for every matrix product of the run.
  use_all_blas_threads();
  // Declared outside the guarded call, so the error handler still has the console, the report and
  // the scratch files after run() has been left by an exception.
  Outputs out;
  out.console = TextWriter::standard_output();
  // Scratch files are closed before the error text is written, whatever stage the run had reached.
  auto stop = [&](const QorixError& error) {
    out.scratch.close_all();
    run_error_routine(out.console, [&] { ET(out.console, out.report, error); });
  };
  // Whatever else goes wrong is reported as the memory failure, the code for a run that could
  // not complete its work.
  run_guarded([&] { run(out); }, stop, kErrOutOfMemory);
  out.console.flush();
  return 0;
}

}  // namespace qorix::fragorbital
