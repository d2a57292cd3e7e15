#pragma once
// The attribute and pseudobond files for UCSF Chimera.
#include <span>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

enum AttributeKind : int { kSpinMpa = 1, kSpinLpa = 2, kTotalValence = 3, kFreeValence = 4 };

// One section of the attribute file: its attribute line (none for a kind outside 1..4), the
// recipient and match-mode lines and one line per center 1..values.size().
void CHIMERA(TextWriter& attributes, int kind, std::span<const double> values);

struct PseudobondSettings {
  int digits = 3;                                  // 1 and 2 decimals, every other value 3
  double threshold = static_cast<double>(0.1f);    // the built-in default is a single-precision 0.1
  std::string colour = "blue";
  // Console lines naming the values refused on the way, for CHIMERA2 to print.
  std::vector<std::string> notices;
};

// The PSEUDOBONDS= records of the given parameter-file records (each seen up to column 50); the
// last such record wins, and a value missing in it keeps the current setting. Digits that are no
// whole number and a threshold that is no finite number are refused with a notice and keep the
// current setting as well.
PseudobondSettings pseudobond_settings(const std::vector<std::string>& records);

// Reads the settings from the parameter file, prints them on the console and writes one line per
// center pair i < j whose bond order b(j, i) reaches the threshold.
void CHIMERA2(TextWriter& pseudobonds, TextWriter& console, std::size_t count, const Matrix& bond_orders);
void CHIMERA2(TextWriter& pseudobonds, TextWriter& console, std::size_t count, const Matrix& bond_orders,
              const PseudobondSettings& settings);

}  // namespace qorix::bondorder
