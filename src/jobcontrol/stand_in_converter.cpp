/*
 * Tells the user that the output file is not converted and records code 201 for the job. QORIXP8
 * reads the status record before replacing it, since the package code in it picks the message and
 * goes into the new record. ET leaves the same error code after a failure, but with kPkgNone.
 */
#include "jobcontrol/stand_in_converter.hpp"

#include <string>

#include "common/constants.hpp"
#include "common/status_record.hpp"
#include "jobcontrol/console_text.hpp"

namespace qorix::standin {
namespace {

using jobcontrol::out_line;

// Codes without a case, kPkgNone among them, give an empty name, which QORIXP8 reports as not
// recognised.
std::string package_name(int code) {
  switch (code) {
    case kPkgHyperChem: return "HyperChem";
    case kPkgZindo: return "ZINDO";
    case kPkgCndoIndo: return "CNDO/INDO";
    case kPkgSpartan: return "Spartan";
    case kPkgMopac: return "MOPAC";
    case kPkgQChem: return "Q-Chem";
    case kPkgAdf: return "ADF";
    case kPkgJaguar: return "Jaguar";
    default: return {};
  }
}

// Replaces the whole record: apart from the package code passed in, no earlier value is kept.
void write_error_record(int package_code) {
  write_status_record(StatusRecord{kCodeNotConverted, 0, 0, package_code, 0});
}

}  // namespace

void QORIXP8() {
  const StatusRead read = read_status_record();
  const int package_code = read.state == StatusState::kOk ? read.record.package_code : kPkgNone;
  const std::string package = package_name(package_code);
  out_line();
  if (package.empty()) {
    out_line(" The package that wrote this output file was not recognised.");
  } else {
    out_line(" This output file was written by " + package + ".");
  }
  out_line(" Qorix converts output files of Gaussian, GAMESS(US), DFTB+ and its own");
  out_line(" text format ([Qorix Format]) only; other packages are not converted here.");
  // A package code outside -99..999 cannot stand in the record; the error code matters most.
  write_error_record(package_code >= -99 && package_code <= 999 ? package_code : kPkgNone);
}

// The message comes first, so it is printed even when writing the record fails.
void ET(const QorixError& error) {
  out_line();
  out_line(std::string(" Qorix-P8 stopped: ") + error.what());
  try {
    write_error_record(kPkgNone);
  } catch (const QorixError&) {
    // Without a status record the driver still counts the conversion as failed.
  }
}

}  // namespace qorix::standin
