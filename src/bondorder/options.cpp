/*
 * Settles the option vector in layers: defaults taken from the run's header, then keywords found
 * in the parameter records, then two adjustments that override both. The echo to the console comes
 * in two halves around the moment the fragment count becomes known. Its second half is more than
 * output, because it can reset the multi-center order in the same vector. Code that acts on that
 * order therefore has to run after it.
 */
#include "bondorder/options.hpp"

#include <string_view>

#include "common/constants.hpp"
#include "common/parameter_file.hpp"
#include "platform/console.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kRecordLength = 128;

// One row of the table below: a record that contains the text stores the value in that entry of
// the option vector.
struct Keyword {
  const char* text;
  OptionEntry entry;
  int value;
  bool overlap_only;  // the Lowdin keywords count only with an overlap matrix
};

// The order of testing matters: a later keyword overrides an earlier one in the same record.
constexpr Keyword kKeywords[] = {
    {"ZQ-MASTER", kOptMaster, 1, false},
    {"MULTI-CENTER=OFF", kOptMultiCenter, 0, false},
    {"MULTI-CENTER=3", kOptMultiCenter, 3, false},
    {"MULTI-CENTER=4", kOptMultiCenter, 4, false},
    {"MULTI-CENTER=5", kOptMultiCenter, 5, false},
    {"MULTI-CENTER=6", kOptMultiCenter, 6, false},
    {"S-EIGV", kOptOverlapEigenvectors, 1, false},
    {"S-EIGV=OFF", kOptOverlapEigenvectors, 0, false},
    {"LOWDIN=ALWAYS", kOptLowdin, 1, true},
    {"LPA=ALWAYS", kOptLowdin, 1, true},
    {"LPA=OFF", kOptLowdin, 0, true},
    {"LOWDIN=OFF", kOptLowdin, 0, true},
    {"NOSYMM", kOptNoSymmetry, 1, false},
    {"PROJECTION=OFF", kOptProjection, 0, false},
    {"PROJECTION=OCCUPIED", kOptProjection, 2, false},
    {"PROJECTION=FULL", kOptProjection, 3, false},
    {"GUESS=CARDS", kOptGuess, 1, false},
    {"MO-ANALYSIS", kOptFrontier, 1, false},
};

}  // namespace

void read_options(const Header& header, Options& options) {
  read_options(header, options, ParameterFile::load(kRecordLength).lines());
}

void read_options(const Header& header, Options& options, const std::vector<std::string>& records) {
  // Entries that get no default here, such as the projection or symmetry entry, keep what the
  // caller's vector already holds unless a keyword sets them.
  options[kOptPackage] = header.package_code;
  options[kOptOverlapMode] = header.overlap_mode;
  options[kOptMultiCenter] = 0;
  const bool overlap = header.overlap_mode == kOverlapMulliken;
  // The limit itself still counts as small: 500 basis functions give 1, 501 give 0. Without an
  // overlap matrix the entry is left alone, here and in the keyword loop.
  if (overlap) options[kOptLowdin] = header.nbf <= kMaxDefaultLowdinBasis ? 1 : 0;
  for (const std::string& full : records) {
    // A view avoids copying the record; it stays valid because the string outlives the loop body.
    // Records shorter than the limit, even empty ones, pass through whole.
    const std::string_view record = std::string_view(full).substr(0, kRecordLength);
    if (is_comment_line(record)) continue;
    // The scan does not stop at the first hit, so a record matching both LOWDIN=ALWAYS and
    // LOWDIN=OFF ends at 0, the later row. Between records, the later record wins.
    for (const Keyword& keyword : kKeywords) {
      if (keyword.overlap_only && !overlap) continue;
      if (has_keyword(record, keyword.text)) options[keyword.entry] = keyword.value;
    }
  }
  // Has to follow the loop, since any record may still change either entry: S-EIGV together with
  // LOWDIN=OFF ends with both at 0.
  if (options[kOptLowdin] == 0) options[kOptOverlapEigenvectors] = 0;
  if (header.package_code != kPkgGaussian) options[kOptGuess] = 0;
}

void print_option_echo_head(TextWriter& console, const Header& header, const Options& options) {
  console.write_free("------------- PROGRAM EXECUTION OPTIONS ---------------");
  if (header.package_code == kPkgGaussian)
    console.write_free(options[kOptGuess] == 1
                           ? "write the wave function guess file (GUESS=CARDS) - [ON]"
                           : "write the wave function guess file (GUESS=CARDS) - [OFF]");
  console.flush();
}

void print_option_echo_rest(TextWriter& console, const Header& header, int fragment_count,
                            Options& options) {
  if (options.master()) console.write_free("                                          MASTER - [ON]");
  if (options[kOptMultiCenter] == 0)
    console.write_free("           analysis of multi-center interactions - [OFF]");
  // Exactly 300 fragments still pass. Above that the order becomes 0 whatever the keywords asked
  // for.
  if (fragment_count > kMaxMultiCenterFragments) {
    options[kOptMultiCenter] = 0;
    console.write_free("        the analysis of multi-center interactions - [N/A]");
    console.write_free("                              because of NF > 300.");
  } else {
    // One line per order up to the chosen one: order 5 lists 3, 4 and 5, while order 0 lists none.
    for (int order = 3; order <= options[kOptMultiCenter] && order <= 6; ++order)
      console.write_free("           the analysis of " + std::to_string(order) +
                         "-center interactions - [ON]");
  }
  console.write_free(options[kOptOverlapEigenvectors] == 1
                         ? "        print eigenvectors of the overlap matrix - [ON]"
                         : "        print eigenvectors of the overlap matrix - [OFF]");
  console.write_free(options[kOptLowdin] == 1
                         ? "                      Lowdin population analysis - [ON]"
                         : "                      Lowdin population analysis - [OFF]");
  // The entry is a negative switch, so 1 reads as symmetry off.
  console.write_free(options[kOptNoSymmetry] == 1
                         ? "                                        symmetry - [OFF]"
                         : "                        symmetry (if applicable) - [ON]");
  // The projection compares alpha with beta orbitals, so it is echoed only for two spin sets. A
  // value of 1, which no keyword sets, prints nothing.
  if (header.spin_sets == 2) {
    const int projection = options[kOptProjection];
    if (projection == 3) console.write_free("          full <alpha MO|beta MO> overlap matrix - [ON]");
    if (projection == 2) console.write_free("      occupied <alpha MO|beta MO> overlap matrix - [ON]");
    if (projection == 0) console.write_free("               <alpha MO|beta MO> overlap matrix - [OFF]");
  }
  if (options[kOptFrontier] == 1)
    console.write_free("   the analysis of MO characters via bond orders - [ON]");
  // Flushed before the pause so that the echo is on screen while the program waits.
  console.flush();
  platform::pause_seconds(3);
  console.end_line();
}

}  // namespace qorix::bondorder
