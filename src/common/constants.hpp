#pragma once
// Values every program of the suite agrees on: the revision, package codes, overlap modes and
// the fixed file names of the working directory.
#include <cstddef>

namespace qorix {

// Written into every INPUT.c and into the first line of the parameter file.
inline constexpr double kRevision = 6.52;
inline constexpr const char* kRevisionText = "6.52";

enum PackageCode : int {
  kPkgNone = 0,
  kPkgGaussianZindo = 1,
  kPkgHyperChem = 2,
  kPkgZindo = 3,
  kPkgCndoIndo = 4,
  kPkgSpartan = 5,
  kPkgMopac = 6,
  kPkgOwnFormat = 11,
  kPkgDftb = 14,
  kPkgQChem = 15,
  kPkgAdf = 16,
  kPkgGamess = 17,
  kPkgGaussian = 18,
  kPkgJaguar = 19,
};

// The packages whose output files the suite's own converter Qorix-p11 reads; files of every
// other package go to the outside converter.
constexpr bool converted_by_suite(int package_code) {
  switch (package_code) {
    case kPkgGaussian:
    case kPkgGamess:
    case kPkgDftb:
    case kPkgGaussianZindo:
    case kPkgOwnFormat: return true;
    default: return false;
  }
}

enum OverlapMode : int {
  kOverlapScpa = -1,
  kOverlapZdo = 0,
  kOverlapMulliken = 1,
  kOverlapMmpa = 2,  // only inside Qorix-S: MMPA requested on top of an overlap matrix
};

// Single-precision thresholds compared with doubles: 0.01 acts as 0.009999999776482582.
inline constexpr double kThreshold001 = static_cast<double>(0.01f);
inline constexpr double kThreshold01 = static_cast<double>(0.1f);

inline constexpr double kHartreeToEv = 27.2116;

// The driver reads every text line (package output, parameter file) into a field of this many
// characters; text beyond it is never seen.
inline constexpr std::size_t kDriverLineField = 250;

namespace files {
inline constexpr const char* kStatus = "jobstat.txt";
inline constexpr const char* kParameters = "qorixpar.txt";
inline constexpr const char* kInputCopy = "INPUT.qor";
// The driver's note beside INPUT.qor: the package output file it copied and the lines it left out.
inline constexpr const char* kInputCopyOrigin = "INPUT.origin";
inline constexpr const char* kFragmentMap = "INPUT.ind";
inline constexpr const char* kFragmentTable = "INPUT.s03";
inline constexpr const char* kCoefficients = "INPUT.c";
inline constexpr const char* kEnergies = "INPUT.e";
inline constexpr const char* kOverlap = "INPUT.o";
inline constexpr const char* kSymmetry = "INPUT.g";
inline constexpr const char* kAngular = "INPUT.aa";
inline constexpr const char* kElements = "INPUT.ab";
inline constexpr const char* kAoLabels = "INPUT.ao";
inline constexpr const char* kGeometry = "Qorix-fragments.xyz";
}  // namespace files

}  // namespace qorix
