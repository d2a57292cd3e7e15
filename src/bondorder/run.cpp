/*
 * Drives one bond-order run from the input header to the closing list of result files. run() reads
 * the header, the options and the fragment map, then hands the state structures by reference from
 * step to step: orbitals give densities, densities give bond orders and populations, and these
 * give the tables. It returns early for an unsupported overlap mode or fewer than two fragments,
 * in both cases before a result file is opened. run_program() owns the console and passes failures
 * to the error routine.
 */
#include "bondorder/run.hpp"

#include <new>

#include "bondorder/error_exit.hpp"
#include "bondorder/frontier_orbitals.hpp"
#include "bondorder/guess_job.hpp"
#include "bondorder/inputs.hpp"
#include "bondorder/lowdin.hpp"
#include "bondorder/options.hpp"
#include "bondorder/report_header.hpp"
#include "bondorder/result_files.hpp"
#include "bondorder/run_state.hpp"
#include "bondorder/spin_bond_orders.hpp"
#include "bondorder/spin_pairing.hpp"
#include "bondorder/symmetry_contributions.hpp"
#include "bondorder/valences.hpp"
#include "common/constants.hpp"
#include "platform/console.hpp"

namespace qorix::bondorder {
namespace {

void print_banner(TextWriter& console) {
  using platform::cp437;
  const std::string h = platform::repeat(cp437(0xC4), 51);
  const std::string v = cp437(0xB3);
  console.write_free(cp437(0xDA), h, cp437(0xBF));
  // The text between the bars must fill the 51 columns of the rule: 14 blanks, 23 characters of
  // title, 4 of revision and 10 blanks.
  console.line(" " + v + std::string(14, ' ') + "< Qorix - L > Revision " + fmt::F(kProgramRevision, 4, 2) +
               std::string(10, ' ') + v);
  console.write_free(cp437(0xC3), h, cp437(0xB4));
  console.write_free(cp437(0xC0), h, cp437(0xD9));
}

void print_header_summary(TextWriter& console, const Header& header) {
  if (header.spin_sets == 1) console.write_free("Spin-restricted calculation");
  if (header.spin_sets == 2) console.write_free("Spin-unrestricted calculation");
  console.line(fmt::I(header.nbf, 5) + " (" + fmt::I(header.nmo, 5) + " canonical) orbitals");
  console.line(fmt::I(header.nel[0], 5) + " alpha- and " + fmt::I(header.nel[1], 4) + " beta-spin electrons");
  console.end_line();
}

void print_guess_line(TextWriter& console, const Options& options) {
  if (options[kOptGuess] == 1)
    console.line(" The wave function guess from the calculation     -> Qorix-guess-cards.gjf");
}

void finish(TextWriter& console, ResultFiles& files, const Options& options) {
  files.report.end_line();
  files.report.write_free("Finished at ", platform::clock_text());
  // From here on only the file names are used; the other two files were closed in run() after the
  // valence table.
  files.report.close();
  console.end_line();
  console.write_free("Results are recorded to the following files:");
  console.write_free(platform::repeat(platform::cp437(0xC4), 44));
  console.line("                      Populations and bond orders -> " + files.report_name);
  console.line(" Valence indices, spin densities for UCSF Chimera -> " + files.attribute_name);
  console.line(" Mayer bond orders between atoms for UCSF Chimera -> " + files.pseudobond_name);
  print_guess_line(console, options);
}

}  // namespace

void run(TextWriter& console) {
  print_banner(console);
  Options options;
  const Header header = read_header();
  print_header_summary(console, header);
  if (header.overlap_mode != kOverlapMulliken && header.overlap_mode != kOverlapZdo) {
    console.write_free("Qorix-L cannot be used for SCPA calculations.");
    console.write_free("Skipping this step and going to Qorix-S.");
    return;
  }

  read_options(header, options);
  if (options[kOptGuess] == 1) {
    // Written before the fragment map is read, so that a run that ends early still has it.
    std::array<Matrix, 2> coefficients;
    READC(header, coefficients);
    write_guess_job(header, coefficients, console);
  }
  print_option_echo_head(console, header, options);
  Fragments fragments;
  // With one fragment there is no pair to form a bond order for. finish() is not reached on this
  // path, so the guess file is announced here.
  if (!read_fragment_map(header.nbf, fragments) || fragments.count <= 1) {
    print_guess_line(console, options);
    return;
  }
  print_option_echo_rest(console, header, fragments.count, options);

  read_ao_labels(header.package_code, header.nbf, fragments);
  Orbitals orbitals;
  build_occupation(header, orbitals.occupation);
  // One element more than there are MOs, because element 0 holds the number of symmetry types and
  // MO k uses element k.
  orbitals.symmetry_type.assign(static_cast<std::size_t>(header.nmo) + 1, 0);
  ResultFiles files;
  // Comes before the matrices are read, so an unsupported fragment mode stops the run before that
  // work is done.
  open_result_files(fragments, options.master(), files);
  READS(header.overlap_mode, header.nbf, orbitals.overlap);
  // Each fragment gets a two-blank symbol first, so the tables can index symbols in user-fragment
  // mode too, where READAT is not called.
  fragments.symbols.assign(static_cast<std::size_t>(fragments.count), "  ");
  if (fragments.mode == kModeAtoms) READAT(header.nbf, fragments);
  create_report(files);
  HEADER(files.report, console, header, options, fragments);

  // Read again even after a guess job, whose coefficients lived only inside that block.
  READC(header, orbitals.coefficients);
  Densities densities;
  FragmentResults results;
  // Must precede the spin pass, which takes its densities from here and, for a closed shell,
  // copies the bond orders instead of summing them again.
  build_densities_and_valences(header, options, fragments, orbitals, densities, results, files.report,
                               console);

  // Shared by three steps: SONEHALF receives it first, lowdin_step works on it for each spin, and
  // the Lowdin bond-order table is printed from it.
  LowdinScratch lowdin;
  if (options.lowdin())
    SONEHALF(options[kOptLowdin], options.master(), options[kOptOverlapEigenvectors] == 1,
             orbitals.overlap, lowdin, files.report, console);
  compute_spin_bond_orders(header, options, fragments, orbitals, densities, results, lowdin,
                           files.report, console);
  write_spin_tables(header, options, fragments, results, lowdin, files, console);

  write_valence_table(files.report, files.attributes, header.density_spins(), fragments, results);
  // The steps that follow receive only the report and the console, so both Chimera files can be
  // closed now.
  files.attributes.close();
  files.pseudobonds.close();

  if (options[kOptFrontier] == 1)
    analyse_frontier_orbitals(header, fragments, orbitals, densities, results, files.report, console);
  analyse_symmetry_contributions(header, options, fragments, orbitals, results, files.report, console);
  project_alpha_beta(header, options, orbitals, files.report, console);

  finish(console, files, options);
}

int run_program() {
  TextWriter console = TextWriter::standard_output();
  auto stop = [&](const QorixError& error) {
    try {
      // ET may itself throw while recording the status; catching that here keeps the exception
      // from leaving the handler that called stop.
      ET(console, error);
    } catch (const std::exception& failure) {
      console.write_free("The status record could not be written: ", failure.what());
    }
    console.flush();
  };
  try {
    run(console);
    // Stays inside the try block so that a write failure noticed only at the end goes through stop
    // like the others.
    raise_unreported_write_failure();
  } catch (const QorixError& error) {
    stop(error);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand before the general
    // one.
    stop(QorixError(kErrOutOfMemory, ""));
  } catch (const std::exception& error) {
    // Other exceptions share the out-of-memory code; the text of what(), placed on a new line,
    // tells them apart.
    stop(QorixError(kErrOutOfMemory, std::string("\n") + error.what()));
  }
  console.flush();
  return 0;
}

}  // namespace qorix::bondorder
