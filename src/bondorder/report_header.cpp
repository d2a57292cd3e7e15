/*
 * Writes the head of the report from top to bottom: revision, kind of calculation, titles, orbital
 * and electron counts, creation line, and how the fragments were chosen. Only user-defined
 * fragments need a further file, whose entries become one line each. That step is also the only
 * one that writes to the console.
 */
#include "bondorder/report_header.hpp"

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/fragment_files.hpp"
#include "common/package_names.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kFragmentLabelLength = 40;

// LINEEND's result serves as a length, so 0 yields an empty string.
std::string without_trailing_blanks(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(LINEEND(text))));
}

// The leading blank separates the label from the comma that ends the calculation type. An unknown
// mode adds no text.
const char* method_label(int overlap_mode) {
  switch (overlap_mode) {
    case kOverlapScpa: return " SCPA";
    case kOverlapZdo: return " ZDO";
    case kOverlapMulliken: return " MPA";
    default: return "";
  }
}

void write_fragment_lines(TextWriter& report, TextWriter& console, int count) {
  const platform::FileState state = platform::file_state(files::kFragmentTable);
  // A file that exists but cannot be read ends the run with an exception, unlike a missing one,
  // which lets the report go on without the fragment lines.
  if (state == platform::FileState::kNotReadable)
    throw QorixError(kErrFileMissing, "\nThe file INPUT.s03 cannot be read.", files::kFragmentTable);
  if (state == platform::FileState::kMissing) {
    console.end_line();
    console.write_free("The file INPUT.s03 is not found!");
    // Flushed first so that the message is visible during the pause.
    console.flush();
    platform::pause_seconds(5);
    return;
  }
  const auto table = read_fragment_table(files::kFragmentTable, count, kFragmentLabelLength);
  int k = 0;
  for (const FragmentEntry& entry : table) {
    ++k;
    std::string line = " Fragment" + fmt::I(k, 4) + " (";
    // Only entries of type 2 state an atom count, as in "(   3 atoms,   15 orbitals)"; the others
    // start with the orbitals.
    if (entry.type == 2) line += fmt::I(entry.listed, 4) + " atoms, ";
    line += fmt::I(entry.basis_count, 4) + " orbitals): " + without_trailing_blanks(entry.label);
    report.line(line);
  }
}

}  // namespace

std::string package_name(int package_code) {
  // The qualification is needed: a bare package_name would find this one-argument function and
  // hide the shared one.
  return qorix::package_name(package_code, {"ZINDO(Gaussian)", "ZINDO package", "CNDO/INDO package"});
}

void HEADER(TextWriter& report, TextWriter& console, const Header& header, const Options& options,
            const Fragments& fragments) {
  report.line(" Qorix Revision " + fmt::F(kProgramRevision, 4, 2));
  const std::string stars(68, '*');
  report.write_free(stars);
  report.write_free(stars);
  report.put(header.spin_sets == 1 ? " Spin-restricted calculation," : " Spin-unrestricted calculation,");
  report.write_free(method_label(options[kOptOverlapMode]));
  report.line(" " + without_trailing_blanks(header.titles[0]));
  report.line(" Molecule: " + without_trailing_blanks(header.titles[1]));
  report.line(" Details:" + without_trailing_blanks(header.titles[2]));
  report.line(" Source file:" + without_trailing_blanks(header.titles[3]));
  report.line(fmt::I(header.nbf, 5) + " orbitals(" + fmt::I(header.nmo, 5) + " canonical)" +
              fmt::I(header.nel[0], 4) + " alpha +" + fmt::I(header.nel[1], 4) + " beta electrons");
  report.write_free("Created ", platform::clock_text(), " from ", package_name(options[kOptPackage]));
  // A mode without a case leaves the head without a fragment line.
  switch (fragments.mode) {
    case kModeAtoms:
      report.line(" Every atom is a fragment. Number of atoms:" + fmt::I(fragments.count, 4));
      break;
    case 1:
      report.write_free("Every basis function is a fragment");
      break;
    case kModeUserFragments:
      report.line(" Number of fragments:" + fmt::I(fragments.count, 4));
      write_fragment_lines(report, console, fragments.count);
      break;
    default:
      break;
  }
}

}  // namespace qorix::bondorder
