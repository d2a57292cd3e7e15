#pragma once
// The names under which the analysis reports name the package that made the calculation. The
// reports of each program word the semi-empirical runs (ZINDO within Gaussian, the ZINDO and
// CNDO/INDO programs) in their own way, so those names come from the caller.
#include "common/constants.hpp"

namespace qorix {

struct SemiEmpiricalNames {
  const char* gaussian_zindo;
  const char* zindo;
  const char* cndo_indo;
};

constexpr const char* package_name(int package_code, const SemiEmpiricalNames& names) {
  switch (package_code) {
    case kPkgGaussianZindo: return names.gaussian_zindo;
    case kPkgHyperChem: return "HyperChem";
    case kPkgZindo: return names.zindo;
    case kPkgCndoIndo: return names.cndo_indo;
    case kPkgSpartan: return "Spartan";
    case kPkgMopac: return "MOPAC";
    case kPkgOwnFormat: return "Turbomole";
    case kPkgDftb: return "DFTB+";
    case kPkgQChem: return "Q-Chem";
    case kPkgAdf: return "ADF";
    case kPkgGamess: return "GAMESS(US)";
    case kPkgGaussian: return "Gaussian";
    case kPkgJaguar: return "Jaguar";
    default: return "unidentified package";
  }
}

}  // namespace qorix
