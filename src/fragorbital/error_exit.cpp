/*
 * Turns a QorixError into the closing output of a run. ET takes the error's own message and code,
 * looks up the explanation with error_lines, and writes to the console, the report and the status
 * record in that order. The texts are views of string literals held in function-local static
 * lists, so the returned references stay valid for the rest of the run. missing_file raises an
 * error for the caller's handler and prints nothing itself.
 */
#include "fragorbital/error_exit.hpp"

#include "common/status_record.hpp"
#include "common/error_report.hpp"
#include "platform/console.hpp"

namespace qorix::fragorbital {
namespace {

// error_lines returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<std::string_view> kNoLines;

// The console version of the mapping advice: it opens with the verdict and explains the
// orientation requirement, both of which the report version leaves out.
const std::vector<std::string_view>& mapping_console_lines() {
  static const std::vector<std::string_view> lines = {
      "The (Molecule = a sum of Fragments) mapping check - [FAILED]",
      "",
      " Make sure that in your calculations:",
      " ------------------------------------",
      "1.  The fragment atomic coordinates are the same as those",
      "    in the whole molecule and there is no molecular re-",
      "    orientation in the output files (atomic coordinates",
      "    in input orientation must be identical to atomic",
      "    coordinates in standard orientation).",
      "2.  The order of atoms in the fragments follows the order of",
      "    atoms in the whole molecule.",
      "3.  The order of orbitals in fragments follows the order of",
      "    orbitals in the whole molecule."};
  return lines;
}

// ET uses this list for the report alone; a change to the shared advice has to be made here and in
// mapping_console_lines.
const std::vector<std::string_view>& mapping_report_lines() {
  static const std::vector<std::string_view> lines = {
      " Make sure that in your calculations:",
      " ------------------------------------",
      "1.  The fragment atomic coordinates are the same as those",
      "    in the whole molecule.",
      "2.  The order of atoms in the fragments follows the order of",
      "    atoms in the whole molecule.",
      "3.  The order of orbitals in fragments follows the order of",
      "    orbitals in the whole molecule."};
  return lines;
}

}  // namespace

// The lists are built on the first call and then reused. A new code needs both a list and a case
// in the switch, otherwise it falls to the default and is shown without explanation.
const std::vector<std::string_view>& error_lines(int code) {
  static const std::vector<std::string_view> memory = {
      "Qorix-FO failed to allocate enough memory for this calculation!"};
  static const std::vector<std::string_view> overlap = {"This is not a MPA or ZDO calculation."};
  static const std::vector<std::string_view> mo_count = {
      "Number of basis functions does not match the number of canonical orbitals."};
  static const std::vector<std::string_view> basis_sum = {
      "Number of orbitals in the whole molecule =/= the sum of numbers of FOs.",
      "Make sure that you use the same basis set for the whole molecule and",
      "the fragments and, if the basis set contain d- and f-functions,",
      "they are defined in the same manner in the whole molecule and the fragments",
      "(pure vs. Cartesian functions)."};
  static const std::vector<std::string_view> missing = {
      "Make sure that the file is located in the current directory."};
  static const std::vector<std::string_view> alpha = {
      "The number of alpha-spin electrons for the whole molecule is not equal",
      "to the sum of the number of alpha-spin electrons of all the fragments."};
  static const std::vector<std::string_view> beta = {
      "The number of beta-spin electrons for the whole molecule is not equal",
      "to the sum of the number of beta-spin electrons of all the fragments."};
  static const std::vector<std::string_view> format = {
      "A format problem in the input files.",
      "Use the most recent version of Qorix to create the input files."};
  static const std::vector<std::string_view> wave = {
      "Wave function check failure! Try to perform these calculations by using",
      "another basis set."};
  static const std::vector<std::string_view> charge = {
      "The total charge of the whole molecule is not equal",
      "to the sum of the charges of all the fragments."};
  static const std::vector<std::string_view> guess_electrons = {
      "Apply the FLIP keyword is such a way to ensure that",
      "The number of aplha-spin electrons should be greater than",
      "the number of beta-spin electrons."};
  static const std::vector<std::string_view> guess_package = {
      "The wave function generation can be done only for ",
      "Gaussian and GAMESS(US) calculations"};
  static const std::vector<std::string_view> population = {"Failure of the population check!"};
  static const std::vector<std::string_view> singular = {
      "The singular matrix! Qorix-FO cannot obtain the inverse matrix."};
  switch (code) {
    case kErrOutOfMemory: return memory;
    case kErrOverlapMode: return overlap;
    case kErrMoCount: return mo_count;
    case kErrBasisSum: return basis_sum;
    case kErrFileMissing: return missing;
    case kErrAlphaSum: return alpha;
    case kErrBetaSum: return beta;
    case kErrFormat: return format;
    case kErrWaveFunction: return wave;
    case kErrMapping: return mapping_console_lines();
    case kErrChargeSum: return charge;
    case kErrGuessElectrons: return guess_electrons;
    case kErrGuessPackage: return guess_package;
    case kErrPopulationCheck: return population;
    case kErrSingular: return singular;
    // Codes such as kErrEnergyIndex and kErrSymmetryTypes end here, so ET prints their number and
    // the box line with nothing below.
    default: return kNoLines;
  }
}

// The explanation comes after the error's own message, so a raiser should put only the specifics,
// such as a file name, into the error. The report is passed in whatever state it has at the time
// of the failure.
void ET(TextWriter& console, TextWriter& report, const QorixError& error) {
  write_error_detail(console, error.what());
  console.end_line();
  // The code is right-justified in three places: 12 gives "FO- 12" and 210 gives "FO-210".
  console.line(" Error FO-" + fmt::I(error.code(), 3));
  console.write_free(platform::repeat(platform::cp437(0xC4), 78));
  for (std::string_view line : error_lines(error.code())) {
    // write_free starts a line with a blank, so an empty entry is written as a bare line end
    // instead.
    if (line.empty())
      console.end_line();
    else
      console.write_free(line);
  }
  // The console text is pushed out before the report and the status record are touched, so the
  // user has the explanation even if one of those steps fails.
  console.flush();
  // An error can be raised before the report is opened; the advice is then shown on the console
  // alone.
  if (error.code() == kErrMapping && report.is_open()) {
    report.end_line();
    for (std::string_view line : mapping_report_lines()) report.write_free(line);
  }
  // The report is finished before the status record announces the failure.
  report.close();
  StatusRecord record;
  record.status = error.code();
  record.fo_flag = 1;
  record.file_index = 1;
  write_status_record(record, failure_record(error));
}

// The leading line break sets the detail line off from earlier output. The text travels in the
// exception until ET writes it, followed by the advice listed for kErrFileMissing.
void missing_file(const std::string& detail_line) {
  throw QorixError(kErrFileMissing, "\n" + detail_line);
}

}  // namespace qorix::fragorbital
