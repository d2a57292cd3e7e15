/*
 * Assembles a starting wave function for the whole molecule from the orbitals of its fragments and
 * writes it as input for Gaussian or GAMESS. The entry point at the end gathers the fragment data
 * and a callback that loads and checks one spin's orbitals; the writer then chooses the format and
 * calls back once per spin set. On the Gaussian path the fragments' geometry is collected first,
 * through an external tool that adds to one shared file. Both formats share the same orbital order
 * and record loop and differ in the text around the numbers. Headings are flushed before the
 * electron counts are tested.
 */
#include "fragorbital/guess_wave_functions.hpp"

#include <numeric>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "common/error_report.hpp"
#include "common/status_record.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/fo_mixing.hpp"
#include "fragorbital/fo_transformation.hpp"
#include "fragorbital/orbital_input.hpp"
#include "fragorbital/overlap.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::fragorbital {

namespace {

// The same limit is applied to the geometry records.
constexpr std::size_t kTitleRecordLength = 256;
constexpr int kValuesPerRecord = 5;
// GAMESS numbers the orbitals of a $VEC group with two digits.
constexpr int kGamessOrbitalModulus = 100;

// An empty list sums to 0.
int sum(const std::vector<int>& values) { return std::accumulate(values.begin(), values.end(), 0); }

// Writes the coefficients of every orbital in guess order, five per record; `start_record` begins
// each record (the GAMESS orbital and line numbers, nothing for Gaussian).
template <class StartRecord, class Value>
void write_orbitals(TextWriter& out, const GuessOrbitals& orbitals, StartRecord start_record,
                    Value value) {
  const std::size_t n = orbitals.coefficients.rows();
  int orbital_number = 0;
  for (const int c : guess_orbital_order(orbitals.signed_index)) {
    // The number wraps after 99: the hundredth orbital is written as 0 and the next one as 1.
    orbital_number = (orbital_number + 1) % kGamessOrbitalModulus;
    const double* column = orbitals.coefficients.column(static_cast<std::size_t>(c));
    int line_number = 0;
    // With 12 basis functions an orbital takes three records of 5, 5 and 2 values. The record
    // number restarts at 1 for each orbital.
    for (std::size_t mu = 0; mu < n; mu += kValuesPerRecord) {
      start_record(orbital_number, ++line_number);
      const std::size_t end = std::min(n, mu + kValuesPerRecord);
      for (std::size_t v = mu; v < end; ++v) value(column[v]);
      out.end_line();
    }
  }
}

// An excess of beta electrons would make alpha - beta + 1, the multiplicity written to the
// Gaussian file, zero or negative. Equal counts pass.
void check_electron_counts(const GuessFragments& fragments) {
  const int alpha = fragments.alpha_total();
  const int beta = fragments.beta_total();
  if (beta <= alpha) return;
  throw QorixError(kErrGuessElectrons,
                   fixed_layout_line(" The number of beta-spin electrons (" +
                                                  fmt::I(beta, 4) + ") is greater than") +
                       "\n" +
                       fixed_layout_line(" the number of alpha-spin electrons (" +
                                                      fmt::I(alpha, 4) + ")."));
}

// What every step of one guess file reads.
struct GuessContext {
  // These are references, so the context must not outlive the call that builds it.
  const GuessRun& run;
  const GuessFragments& fragments;
  int spin_sets;
  const PrepareGuessSpin& prepare;
  TextWriter& console;
  TextWriter& report;
};

TextWriter create_guess_file(const char* name) { return TextWriter(platform::path_for_create(name)); }

// Steps 8 to 10 for every spin set (heading, orbitals with their check, on the Gaussian path the
// mixing records), each followed by its orbital block.
void write_spin_blocks(const GuessContext& g, TextWriter& out,
                       void (*write_block)(TextWriter&, const GuessOrbitals&)) {
  // One object serves both spins, so the callback has to refill the coefficients and the signed
  // index each time.
  GuessOrbitals orbitals;
  for (int spin = 1; spin <= g.spin_sets; ++spin) {
    g.console.end_line();
    g.console.write_free(spin == 1 ? "--- ALPHA-SPIN ORBITALS ---" : "--- BETA-SPIN ORBITALS ---");
    g.prepare(spin, orbitals);
    // Mixing comes after the callback, so the norm check sees the unmixed FOs while the file
    // receives the mixed ones. The GAMESS path does not mix, even if mixing is requested.
    if (g.run.package_code == kPkgGaussian && g.run.mixing)
      apply_fo_mixing(spin, g.spin_sets, g.run.mixing_records, g.fragments.basis_count,
                      orbitals.coefficients, g.console, g.report);
    write_block(out, orbitals);
  }
}

void write_gaussian_guess(const GuessContext& g, const std::vector<std::string>& geometry) {
  const GuessFragments& fragments = g.fragments;
  TextWriter out = create_guess_file(kGaussianGuessFile);
  out.line("%Mem=1800MB");
  out.line("%NProc=4");
  out.line("%chk=temp.chk");
  out.write_free();
  out.line("#P SCF=(NoVarAcc,TIGHT) GUESS=CARDS NOSYMM POP=(FULL,NPA) IOp(3/33=1)");
  out.write_free();
  out.line(g.spin_sets == 1 ? "The spin-restricted wave function from the molecular fragments."
                            : "The spin-unrestricted wave function from the molecular fragments.");
  for (int k = 1; k <= fragments.count(); ++k) {
    // k counts from 1, as in the file names, while the occupation lists start at 0. The title is
    // read from the fragment's coefficient file, so a problem with that file surfaces here, after
    // the guess file has been created.
    out.line("Frag." + fmt::I(k, 3) + ": AE=" + fmt::I(fragments.alpha_occupied[k - 1], 4) +
             ", BE=" + fmt::I(fragments.beta_occupied[k - 1], 4) + ", " + fragment_title(k));
  }
  if (g.run.mixing) out.line("With FO mixing");
  out.write_free();
  // The records so far stay in the file when the electron check stops the run.
  out.flush();
  check_electron_counts(fragments);
  // Charge and multiplicity: 9 alpha and 8 beta electrons give 9 - 8 + 1 = 2. The electron check
  // must come before this record.
  out.line(fmt::I(fragments.charge_total(), 4) +
           fmt::I(fragments.alpha_total() - fragments.beta_total() + 1, 4));
  for (const std::string& record : geometry) out.write_free(fmt::trim(record));
  out.write_free();
  // This format tells the reader how the coefficient records are laid out. It has to match the
  // five values per record and the 16-character fields with 8 decimals that NEWGUESSGAUSS writes.
  out.line(" (5E16.8)");
  write_spin_blocks(g, out, NEWGUESSGAUSS);
  // The 0 ends the list of orbital blocks, each of which opens with -1, so it is written once
  // after the last spin.
  out.line("    0");
  out.write_free();
  out.write_free();
  out.close();
  g.report.write_free();
  g.report.line("Qorix-fragment-wave.gjf: a wave function built from the fragment");
  g.report.line("wave functions (the Gaussian GUESS=CARDS format).");
}

void write_gamess_guess(const GuessContext& g) {
  TextWriter out = create_guess_file(kGamessGuessFile);
  out.put(g.spin_sets == 1 ? "--- CLOSED SHELL ORBITALS --- GENERATED AT "
                           : "--- OPEN SHELL ORBITALS --- GENERATED AT ");
  out.line(platform::clock_text());
  out.line("Title ");
  out.line("E()=        0.0000000000, E(NUC)=    0.0000000000,  0 ITERS");
  out.line(" $VEC");
  // As on the Gaussian path, the heading is pushed out before the electron check can throw.
  out.flush();
  check_electron_counts(g.fragments);
  write_spin_blocks(g, out, NEWGUESSGAMESS);
  out.line(" $END");
  out.close();
  g.report.write_free();
  g.report.write_free("Qorix-fragment-wave.dat: a wave function built from the fragment");
  g.report.write_free("wave functions (the $VEC format) to be added to a GAMESS input");
  g.report.line(" file with the GUESS=MOREAD and NORB=" + fmt::I(g.fragments.basis_total(), 4) +
                " keywords");
  g.report.write_free("in the $GUESS section.");
}

}  // namespace

int GuessFragments::basis_total() const { return sum(basis_count); }
int GuessFragments::alpha_total() const { return sum(alpha_occupied); }
int GuessFragments::beta_total() const { return sum(beta_occupied); }
int GuessFragments::charge_total() const { return sum(charge); }

// One fragment with two spin sets is enough to make the whole guess unrestricted; without any, the
// result is 1.
int guess_spin_sets(const GuessFragments& fragments) {
  for (int k = 0; k < fragments.count(); ++k) {
    if (fragments.spin_sets[k] == 2) return 2;
  }
  return 1;
}

// Occupied FOs, marked by a positive index, come first across all fragments, because a program
// reading the guess fills its orbitals from the front. The original order is kept within each
// group: (1, -1, 2, -2) gives columns 1, 3, 2, 4. An index of 0 is left out.
std::vector<int> guess_orbital_order(const std::vector<int>& signed_index) {
  std::vector<int> order;
  order.reserve(signed_index.size());
  for (std::size_t c = 0; c < signed_index.size(); ++c)
    if (signed_index[c] > 0) order.push_back(static_cast<int>(c + 1));
  for (std::size_t c = 0; c < signed_index.size(); ++c)
    if (signed_index[c] < 0) order.push_back(static_cast<int>(c + 1));
  return order;
}

void NEWGUESSGAUSS(TextWriter& out, const GuessOrbitals& orbitals) {
  out.line("   -1");
  write_orbitals(
      out, orbitals, [](int, int) {}, [&out](double value) { out.put(fmt::PE(value, 16, 8)); });
}

// Each record opens with a 2-digit orbital number and a 3-digit line number, then up to five
// 15-character values: 2 + 3 + 75 = 80 columns. The fields have no separators, so the widths must
// stay as they are.
void NEWGUESSGAMESS(TextWriter& out, const GuessOrbitals& orbitals) {
  write_orbitals(
      out, orbitals,
      [&out](int orbital, int line) { out.put(fmt::I(orbital, 2) + fmt::I(line, 3)); },
      [&out](double value) { out.put(fmt::PE(value, 15, 8)); });
}

namespace {

// Returns -1 for a file that cannot be opened and 0 for an empty one; the caller rejects both.
long count_records(const char* path) {
  TextReader in(path);
  if (!in.is_open()) return -1;
  long count = 0;
  std::string_view line;
  while (in.next(line)) ++count;
  return count;
}

// The geometry collected so far is incomplete, so it does not stay behind.
[[noreturn]] void no_geometry(const std::string& name, const std::string& why) {
  platform::delete_file(files::kGeometry);
  throw QorixError(kErrFileMissing, "\nNo geometry for the guess from " + name + ": " + why, name);
}

}  // namespace

// The tool runs once per fragment and its output accumulates in one file, so the record count must
// grow with each run. If fragment 1 leaves 12 records and fragment 2 still shows 12, the second
// log gave no atoms and the run stops. The records are returned in fragment order and the file is
// deleted.
std::vector<std::string> collect_fragment_geometry(int fragment_count) {
  // A file left by an earlier run would put its atoms before the fragments' own.
  platform::delete_file(files::kGeometry);
  long records = 0;
  for (int k = 1; k <= fragment_count; ++k) {
    const std::string name = FILENAMESUB("fragm", k) + ".log";
    // The geometry tool would ask on the console for a missing file.
    const platform::FileState state = platform::file_state(name);
    if (state == platform::FileState::kMissing)
      no_geometry(name, "the file is not in the current directory.");
    if (state == platform::FileState::kNotReadable)
      no_geometry(name, "the name belongs to a folder or to a file that cannot be read.");
    const StepEnd step = run_step("qorix-p1.exe " + name);
    if (step.failed) {
      // What the tool left is cut short, and a guess file of an earlier run would pass for this
      // run's: neither stays behind.
      platform::delete_file(files::kGeometry);
      platform::delete_file(kGaussianGuessFile);
      throw StepFailure(step);
    }
    const long now = count_records(files::kGeometry);
    // An empty file (a table without rows) holds no more geometry than a missing one.
    if (now <= 0) no_geometry(name, "the geometry tool wrote no Qorix-fragments.xyz.");
    if (now <= records) no_geometry(name, "the geometry tool found no atoms in it.");
    records = now;
  }
  std::vector<std::string> geometry;
  TextReader in(files::kGeometry);
  std::string_view line;
  while (in.next(line)) geometry.emplace_back(fmt::trim_right(fixed_length(line, kTitleRecordLength)));
  // The reader is closed before the deletion, since a system such as Windows can refuse to delete
  // an open file.
  in.close();
  platform::delete_file(files::kGeometry);
  return geometry;
}

std::string fragment_title(int k) {
  const std::string name = FILENAMESUB(files::kCoefficients, k);
  TextReader in;
  open_intermediate(in, name, MissingFile{"Error opening the file " + name});
  const auto records = read_records(in, name, 2, kTitleRecordLength);
  // The title is the second record of the file, so two records are requested and the first is
  // ignored.
  return std::string(fmt::trim_right(records[1]));
}

void write_guess_wave_function(const GuessRun& run, const GuessFragments& fragments,
                               const PrepareGuessSpin& prepare, TextWriter& console,
                               TextWriter& report) {
  const int spin_sets = guess_spin_sets(fragments);
  std::vector<std::string> geometry;
  // Collecting the geometry before the guess file is created means that a missing or unusable
  // fragment log stops the run before any of the new file is written.
  if (run.package_code == kPkgGaussian) geometry = collect_fragment_geometry(fragments.count());
  console.write_free(spin_sets == 1 ? "Spin-restricted guess wavefunction"
                                    : "Spin-unrestricted guess wavefunction");
  console.write_free();
  const GuessContext context{run, fragments, spin_sets, prepare, console, report};
  if (run.package_code == kPkgGaussian) {
    write_gaussian_guess(context, geometry);
  } else {
    write_gamess_guess(context);
  }
}

void build_guess_wave_function(const Options& options, CalculationTable& table, Outputs& out) {
  if (options.new_guess()) {
    // A new guess takes the molecule's size from its fragments and stores it in the caller's
    // table. Otherwise the molecule's own count must equal that sum, or the orbital blocks would
    // not fit its basis.
    table[0].basis_count = table.basis_sum;
  } else if (table.molecule().basis_count != table.basis_sum) {
    throw QorixError(kErrBasisSum, "Number of basis functions      - [FAILED]");
  }
  GuessFragments fragments;
  for (int k = 1; k <= table.nf; ++k) {
    fragments.basis_count.push_back(table[k].basis_count);
    fragments.spin_sets.push_back(table[k].spin_sets);
    fragments.alpha_occupied.push_back(table[k].occupied[0]);
    fragments.beta_occupied.push_back(table[k].occupied[1]);
    fragments.charge.push_back(table[k].charge);
  }
  const GuessRun run{options.package_code(), options.opts[kOptMixing] == 1, options.mixing};
  // The FOs are checked against the fragments' own overlap blocks, except on the Gaussian path
  // of an analysis run, which has the molecule's overlap matrix.
  const bool molecule_overlap = !options.new_guess() && run.package_code == kPkgGaussian;
  // Kept outside the callback so that the matrix read for the alpha pass also serves the beta
  // pass; zero rows mean it has not been read yet.
  Matrix overlap;
  const auto prepare = [&](int spin, GuessOrbitals& orbitals) {
    SpinOrbitals spin_orbitals;
    set_signed_fragment_index(table, spin, spin_orbitals);
    orbitals.signed_index = std::move(spin_orbitals.signed_fragment);
    READFRAGMENTS(spin, table, orbitals.coefficients);
    if (overlap.rows() == 0) {
      if (molecule_overlap) {
        READS(options.overlap_mode(), table.basis_sum, overlap);
      } else {
        READSFR(options.overlap_mode(), table, overlap);
      }
    }
    // The guess kind reports deviating norms without ending the run, so the orbitals are written
    // either way.
    CHECKW(kCheckGuess, spin, orbitals.coefficients, overlap, options, out);
  };
  write_guess_wave_function(run, fragments, prepare, out.console, out.report);
}

}  // namespace qorix::fragorbital
