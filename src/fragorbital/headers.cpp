/*
 * Loads the header of each coefficient file into the calculation table and tests whether the
 * fragments add up to the whole molecule. The first header read sets the overlap mode and package
 * code in the options, and each later header must agree with them. read_headers then forms the
 * fragment sums that check_consistency compares with the molecule's entry, so it has to run first.
 * Failures leave as QorixError exceptions, which end the sequence at the first bad file or sum.
 */
#include "fragorbital/headers.hpp"

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "common/error_report.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/options.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::fragorbital {
namespace {

[[noreturn]] void mismatch(const std::string& name, const char* what) {
  throw QorixError(kErrOverlapMode,
                   std::string("\nThe file ") + name + " comes from a calculation with another " + what +
                       " than the whole molecule.",
                   name);
}

// Entry k's spin_map must be set before the call, because the counts are stored through it. With
// sets_run_values the header defines the run's mode and package; otherwise it is only compared
// with them.
void read_one_header(int k, CalculationTable& table, Options& options, bool sets_run_values,
                     TextWriter& console) {
  const std::string name = coefficient_file(k);
  TextReader file;
  open_intermediate(file, name, MissingFile{"Error opening the file " + name});
  console.end_line();
  if (k > 0) console.line("   Fragment " + fmt::I(k, 4));
  console.write_free(platform::repeat(platform::cp437(0xC4), 17));
  FreeFormatReader in(file);
  // The molecule's file may come from a later revision; a fragment's must be this one. An MO
  // count other than NBF is error 4, after the console lines of the header.
  HeaderRules rules;
  rules.revision = k == 0 ? RevisionRule::kAtLeast : RevisionRule::kExactly;
  rules.required_revision = kRevisionFo;
  rules.mos_within_basis = false;
  const CoefficientHeader h = read_coefficient_header(in, name, rules);
  if (sets_run_values) {
    // Only the defining header needs this test, since later files must equal its mode.
    if (h.overlap_mode != kOverlapZdo && h.overlap_mode != kOverlapMulliken)
      throw QorixError(kErrOverlapMode, "", name, 6);
    options.opts[kOptOverlapMode] = h.overlap_mode;
    options.opts[kOptPackage] = h.package_code;
  } else {
    if (h.overlap_mode != options.overlap_mode()) mismatch(name, "overlap mode");
    if (h.package_code != options.package_code()) mismatch(name, "package");
  }
  Calculation& c = table[k];
  c.spin_sets = h.spin_sets;
  // Keeps the header's own figure, because spin_sets may be lowered to 1 below.
  c.file_spin_sets = h.spin_sets;
  c.basis_count = h.nbf;
  // spin_map holds slot numbers counted from 1. With a map of 2, 1, a header with 5 and 4 occupied
  // orbitals is stored as occupied[0] = 4 and occupied[1] = 5. The removed core counts must move
  // with them.
  c.occupied[static_cast<std::size_t>(c.spin_map[0] - 1)] = h.occupied[0];
  c.removed_core[static_cast<std::size_t>(c.spin_map[0] - 1)] = h.removed_core[0];
  c.occupied[static_cast<std::size_t>(c.spin_map[1] - 1)] = h.occupied[1];
  c.removed_core[static_cast<std::size_t>(c.spin_map[1] - 1)] = h.removed_core[1];
  c.charge = h.charge;
  // A calculation with 1 alpha and 0 beta electrons therefore counts as one set even if its file
  // holds two blocks. The surplus check below still goes by h.spin_sets: with NBF 10 and two sets
  // it expects 10 * 10 * 2 = 200 coefficients.
  if (c.occupied[0] == 0 || c.occupied[1] == 0) c.spin_sets = 1;
  if (c.spin_sets == 1) console.write_free("Spin-restricted calculation");
  if (c.spin_sets == 2) console.write_free("Spin-unrestricted calculation");
  console.line(fmt::I(c.basis_count, 5) + " orbitals," + fmt::I(c.occupied[0], 5) + " alpha- and" +
               fmt::I(c.occupied[1], 5) + " beta-spin electrons");
  if (h.nmo != h.nbf) throw QorixError(kErrMoCount, "", name, h.record7_line);
  // The passes read only the spin blocks they need, so the file's end is checked here, after
  // every block its own header counts.
  check_no_surplus(file, name,
                   static_cast<std::uintmax_t>(h.nbf) * static_cast<std::uintmax_t>(h.nmo) *
                       static_cast<std::uintmax_t>(h.spin_sets));
  console.flush();
  platform::pause_seconds(2);
}

}  // namespace

std::string coefficient_file(int k) { return FILENAMESUB(files::kCoefficients, k); }

// Numbering must have no gap: with INPUT.c1, INPUT.c2 and INPUT.c4 present the result is 2.
int count_fragments() {
  int nf = 0;
  while (nf < kMaxFragments && platform::file_exists(coefficient_file(nf + 1))) ++nf;
  if (nf == 0)
    throw QorixError(kErrFileMissing, "\nError opening the input file " + coefficient_file(1) +
                                          "\nCheck the Qorix manual for instructions about how to"
                                          "\nsetup Qorix-FO calculations.");
  return nf;
}

void read_headers(CalculationTable& table, Options& options, TextWriter& console) {
  const bool new_guess = options.new_guess();
  // The molecule has to come before the fragments, whose headers are compared with the values it
  // sets.
  if (!new_guess) read_one_header(0, table, options, true, console);
  for (int k = 1; k <= table.nf; ++k)
    read_one_header(k, table, options, new_guess && k == 1, console);
  console.end_line();
  table.basis_sum = table.charge_sum = table.alpha_sum = table.beta_sum = 0;
  // The sums use the counts after the spin map. Two radicals of 5 alpha and 4 beta electrons, one
  // of them with swapped spins, give 5 + 4 = 9 alpha and 4 + 5 = 9 beta, which matches a
  // closed-shell molecule.
  for (int k = 1; k <= table.nf; ++k) {
    table.basis_sum += table[k].basis_count;
    table.charge_sum += table[k].charge;
    table.alpha_sum += table[k].occupied[0];
    table.beta_sum += table[k].occupied[1];
  }
}

void check_consistency(const CalculationTable& table, const Options& options, TextWriter& console) {
  const Calculation& molecule = table.molecule();
  if (molecule.basis_count != table.basis_sum)
    throw QorixError(kErrBasisSum, "Number of basis functions      - [FAILED]");
  console.write_free("Number of basis functions      - [OK]");
  // A single fragment is tested on its basis size alone, so its electrons and charge may differ
  // from the molecule's.
  if (table.nf > 1) {
    // Prints the OK line, or throws with both totals in the message ahead of the failed line.
    auto electrons = [&](int sum, int whole, const char* ok, const char* failed, int code) {
      if (sum != whole)
        throw QorixError(code, fixed_layout_line("Fragments:" + fmt::I(sum, 4) +
                                                              "  Whole molecule:" + fmt::I(whole, 4)) +
                                   "\n" + failed);
      console.write_free(ok);
    };
    electrons(table.alpha_sum, molecule.occupied[0], "Number of alpha-spin electrons - [OK]",
              "Number of alpha-spin electrons - [FAILED]", kErrAlphaSum);
    electrons(table.beta_sum, molecule.occupied[1], "Number of beta-spin  electrons - [OK]",
              "Number of beta-spin  electrons - [FAILED]", kErrBetaSum);
    if (table.charge_sum != molecule.charge)
      throw QorixError(kErrChargeSum, "Total charge                   - [FAILED]");
    console.write_free("Total charge                   - [OK]");
    print_execution_parameters(console, options);
  }
  console.end_line();
}

// Three fragments give 1 with kOverlapMulliken but 0 with kOverlapZdo; a single fragment gives 0
// in either mode.
int cda_flag(int nf, int overlap_mode) {
  return (nf > 1 && overlap_mode == kOverlapMulliken) || (nf == 2 && overlap_mode == kOverlapZdo)
             ? 1
             : 0;
}

// Comparing the occupations catches calculations that read_one_header lowered to one set: 1 alpha
// and 0 beta electrons have spin_sets 1 but still make the result 2.
int spin_set_count(const CalculationTable& table) {
  for (const Calculation& c : table.calc)
    if (c.spin_sets == 2 || c.occupied[0] != c.occupied[1]) return 2;
  return 1;
}

}  // namespace qorix::fragorbital
