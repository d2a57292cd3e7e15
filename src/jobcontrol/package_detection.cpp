/*
 * Identifies the package by searching the start of each line for fixed texts, stopping at the
 * first line that leaves a package code set. QMPACKAGE opens the file, lets test_markers update
 * code and mode line by line, then corrects the result from the saved first line. Both values are
 * the caller's and carry over between files, so a code already set normally ends the search after
 * one line. Spartan files get a second pass for their overlap matrix.
 */
#include "jobcontrol/package_detection.hpp"

#include <string_view>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix::jobcontrol {
namespace {

std::string_view field_of(std::string_view line) {
  return line.substr(0, kDriverLineField);
}

bool holds(std::string_view line, std::string_view marker) {
  return line.find(marker) != std::string_view::npos;
}

TextReader open_package_file(const std::string& path) {
  TextReader reader(path);
  if (reader.is_open()) return reader;
  // Both failures carry the same code; only the message separates an unreadable file from a
  // missing one.
  if (platform::file_state(path) == platform::FileState::kNotReadable)
    throw QorixError(kErrFileMissing, "The file " + path + " cannot be read.", path);
  throw QorixError(kErrFileMissing, "The file " + path + " is not found!", path);
}

// Every marker in one line; a later match overrides the code, and the mode only where the
// package sets one.
void test_markers(std::string_view line, int& code, int& mode) {
  struct Marker {
    std::string_view text;
    int code;
    bool sets_mode;
    int mode;
  };
  static constexpr Marker kMarkers[] = {
      {"ZINDO", kPkgZindo, true, kOverlapZdo},
      {"INPUT =====>", kPkgCndoIndo, true, kOverlapZdo},
      {"Spartan", kPkgSpartan, true, kOverlapScpa},
      {"SPARTAN", kPkgSpartan, true, kOverlapScpa},
      {"MOPAC", kPkgMopac, true, kOverlapZdo},
      {"[Qorix Format]", kPkgOwnFormat, true, kOverlapMulliken},
      {"Density Functional based Tight Binding with a lot of extensions (DFTB+)", kPkgDftb, true,
       kOverlapMulliken},
      {"Q-Chem, Version 3", kPkgQChem, true, kOverlapMulliken},
      {"Amsterdam Density Functional  (ADF)", kPkgAdf, false, 0},
      {"GAMESS VERSION =", kPkgGamess, true, kOverlapMulliken},
      {"Gaussian", kPkgGaussian, false, 0},
      {"Jaguar version", kPkgJaguar, false, 0},
  };
  // No break after a match, so row order decides: a line with both "ZINDO" and "Gaussian" ends as
  // kPkgGaussian but keeps kOverlapZdo from the earlier row.
  for (const Marker& marker : kMarkers) {
    if (!holds(line, marker.text)) continue;
    code = marker.code;
    if (marker.sets_mode) mode = marker.mode;
  }
}

}  // namespace

void QMPACKAGE(const std::string& path, int& package_code, int& overlap_mode) {
  TextReader reader = open_package_file(path);
  std::string first_line;
  std::string_view line;
  while (reader.next(line)) {
    line = field_of(line);
    if (reader.line_number() == 1) first_line.assign(line);
    // A banner on the last line of the file leaves both values as they came in.
    if (holds(line, "HyperChem")) {
      // The line after the HyperChem banner tells a semi-empirical run.
      if (!reader.next(line)) break;
      line = field_of(line);
      package_code = kPkgHyperChem;
      overlap_mode = holds(line, "SemiEmpirical") ? kOverlapZdo : kOverlapScpa;
    }
    test_markers(line, package_code, overlap_mode);
    if (package_code != kPkgNone) break;
  }

  if (package_code == kPkgHyperChem && holds(first_line, "SemiEmpirical")) overlap_mode = kOverlapZdo;
  // The marker table leaves a first line naming both programs as Gaussian, its later row; the
  // combined code is set here.
  if (package_code == kPkgGaussian && holds(first_line, "ZINDO")) {
    package_code = kPkgGaussianZindo;
    overlap_mode = kOverlapZdo;
  }

  if (package_code == kPkgSpartan) {
    // The overlap matrix may stand anywhere in the file, also before the package's name.
    reader.rewind();
    // Without a match the mode stays as it was, kOverlapScpa if a marker row has just set it.
    while (reader.next(line)) {
      if (holds(field_of(line), "Overlap Matrix")) {
        overlap_mode = kOverlapMulliken;
        break;
      }
    }
  }
}

}  // namespace qorix::jobcontrol
