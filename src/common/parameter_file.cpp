/*
 * Manages the settings file QORIXPAR.TXT and checks the numbers given as settings.
 * ensure_parameter_file keeps a file whose first line carries the expected version text and
 * otherwise puts the built-in default lines in its place, telling the user on stdout what
 * happened. ParameterFile::load then takes whatever file is on disk into memory, so a default file
 * has to be written before load if its lines are to be seen. The setting_ functions parse one word
 * or field and pass the result through a common range check.
 */
#include "common/parameter_file.hpp"

#include <cmath>
#include <cstdio>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix {
namespace {

// The version has to stay in the first line: ensure_parameter_file judges an existing file by that
// line alone.
std::vector<std::string> build_default_lines() {
  // 63 characters is the width of the boxed lines, as in the blank one below: 2 hashes, 59 spaces
  // and 2 hashes.
  const std::string hashes(63, '#');
  return {
      std::string("# --- Qorix. Version ") + fmt::F(kRevision, 4, 2),
      hashes,
      "##                Qorix  SOFTWARE PARAMETERS                 ##",
      "##                --------------------------                 ##",
      "##       You can modify them according to your needs         ##",
      "##  All the fields with the # symbols are comments and will  ##",
      "##  be ignored by the software. Do not use TABs to format    ##",
      "##  this file!                                               ##",
      "##" + std::string(59, ' ') + "##",
      "## Refer to the Qorix manual (Qorix-manual.pdf at            ##",
      "##  docs/Qorix-manual.md, installed: PREFIX/share/doc/qorix) ##",
      hashes,
      " ",
      "MULTI-CENTER=3",
      "S-EIGV=OFF",
      "PROJECTION=OFF",
      "SPDF=OFF",
      "NETPOP=OFF",
      "OP=ON",
      "CUBE=OFF ESP",
      "PSEUDOBONDS= 3 0.1 blue",
      "# NOSYMM",
      "# GUESS=CARDS",
      "# MMPA - uncomment to perform the MMPA calculation in addition",
      "        to the MPA calculation.",
      "# SCPA - uncomment to perform the SCPA calculation instead of",
      "        the MPA calculation.",
      " ",
      "##### Qorix-FO ################################################",
      "4.0 0.0 0.0",
      "# all three FO parameters in the above line must be real numbers",
      "# (the N.N format). Do not insert # character in that line.",
      "",
      "CORE 100.0",
      "FORMAT.P = 1",
      "#FO OVERLAP",
      "#FLIP 2x",
      "#CDA-ALWAYS",
      hashes,
      " ",
      hashes,
      "##       Density-of-States (DOS) convolution parameters      ##",
      "##                 for the Qorix-S program                   ##",
      hashes,
      "# 1st DOS parameter: Peak Shape.",
      "#     Possible values: 0 -Gaussian; 1 -Lorentzian; 2 -pseudo-Voigt",
      "# 2nd parameter: Print Window. Default value: 10.0 eV",
      "# 3rd parameter: Width at Half-Height. Default value: 0.5 eV",
      "# 4th parameter: Data sampling step. Default value: 0.05 eV",
      "# 5th parameter: the gaussian-weight coefficient in the pseudo-",
      "#     Voigt function. Default value: 0.50. This parameter only",
      "#     applies if the peak shape parameter is 2 (pseudo-Voigt).",
      "",
      "DOS",
      "0 10.0 0.5 0.05 0.50",
      "# 1st parameter must be an integer, parameters 2-5 must be",
      "# real numbers (the N.NN format).",
  };
}

void print_not_replaced() {
  std::fputs(" The parameter file QORIXPAR.TXT could not be replaced; the default settings are used.\n",
             stdout);
}

// A folder (or a file that cannot be read) in the parameter file's place: the settings it was
// meant to hold are unknown, so no program runs on defaults in its stead.
[[noreturn]] void unreadable_parameter_file() {
  throw QorixError(kErrFileMissing, std::string("The file ") + files::kParameters + " cannot be read.",
                   files::kParameters);
}

// Returns false only for a WriteFailure; any other exception passes through to the caller.
bool write_default_file() {
  try {
    TextWriter out(files::kParameters);
    for (const auto& line : default_parameter_lines()) out.line(line);
    // Closed inside the try, so that a WriteFailure raised on closing also removes the file and
    // returns false.
    out.close();
  } catch (const WriteFailure&) {
    platform::delete_file(files::kParameters);  // a cut-off file would not hold every default
    return false;
  }
  return true;
}

}  // namespace

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<std::string>& default_parameter_lines() {
  static const std::vector<std::string> lines = build_default_lines();
  return lines;
}

// An unreadable file throws, a readable one is kept or deleted, and a missing one goes straight to
// the writing step.
ParameterFileState ensure_parameter_file() {
  const platform::FileState state = platform::file_state(files::kParameters);
  if (state == platform::FileState::kNotReadable) unreadable_parameter_file();
  if (state == platform::FileState::kReadable) {
    TextReader reader(files::kParameters);
    if (!reader.is_open()) {
      print_not_replaced();
      return ParameterFileState::kNotReplaced;
    }
    std::string_view first;
    // An empty file gives no line, and the test below then fails without looking at its text.
    const bool has_line = reader.next(first);
    if (has_line && has_keyword(first.substr(0, kDriverLineField), "Version 6.5"))
      return ParameterFileState::kKept;
    // Closed before the deletion, since some systems refuse to delete a file that is still open.
    reader.close();
    // Outdated or empty: the user's settings in it are replaced by the defaults. A settings file
    // of the same name in another letter case is left alone; the new file takes precedence.
    platform::delete_file(files::kParameters);
    // Whether the deletion worked is judged by looking for the exact name again; if it is still
    // there, nothing is written over it.
    if (platform::exists_as_named(files::kParameters)) {
      print_not_replaced();
      return ParameterFileState::kNotReplaced;
    }
  }
  if (!write_default_file()) {
    print_not_replaced();
    return ParameterFileState::kNotReplaced;
  }
  std::fputs(" The new QORIXPAR.TXT with default settings has been created.\n", stdout);
  std::fputs(" Edit this file to change the execution / output settings.\n", stdout);
  return ParameterFileState::kCreated;
}

// A missing file is no error and gives an object without lines, while one that exists but cannot
// be opened throws.
ParameterFile ParameterFile::load(std::size_t field_length) {
  ParameterFile file;
  if (platform::file_state(files::kParameters) == platform::FileState::kMissing) return file;
  TextReader reader(files::kParameters);
  if (!reader.is_open()) unreadable_parameter_file();
  file.present_ = true;
  // Lines are cut, never skipped: with a field_length of 5, "SPDF=OFF" is kept as "SPDF=", "DOS"
  // stays whole and an empty line still takes its place.
  std::string_view line;
  while (reader.next(line)) file.lines_.emplace_back(line.substr(0, field_length));
  return file;
}

namespace {

// Ten significant digits without trailing zeros: 10.0 gives "10" and 0.05 gives "0.05". The
// longest result, with sign and exponent, fits well within 32 characters.
std::string plain_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Keeps two failures apart: text that does not parse leaves readable false, while a number that is
// infinite, NaN or outside the range sets readable but not value. For a range of 0 to 1, 2.5 is
// readable without a value.
SettingNumber within(std::optional<double> read, const SettingRange& range) {
  SettingNumber number;
  number.readable = read.has_value();
  if (read && std::isfinite(*read) && range.holds(*read)) number.value = *read;
  return number;
}

}  // namespace

std::string SettingRange::text() const {
  // The largest double, with either sign, marks an open end: lowest 0 with highest at this value
  // reads "a number of at least 0".
  constexpr double kNone = std::numeric_limits<double>::max();
  const bool low = lowest > -kNone, high = highest < kNone;
  if (low && high) return "a number from " + plain_number(lowest) + " to " + plain_number(highest);
  if (high) return "a number of at most " + plain_number(highest);
  if (low) return "a number of at least " + plain_number(lowest);
  return "a finite number";
}

SettingNumber setting_number(std::string_view word, const SettingRange& range) {
  return within(parse_free_real(word), range);
}

// Differs from setting_number only in the parser; the range rules are the same.
SettingNumber setting_field(std::string_view field, int implied_decimals, const SettingRange& range) {
  return within(parse_real_field(field, implied_decimals), range);
}

}  // namespace qorix
