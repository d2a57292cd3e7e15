#pragma once
// Density-of-states data: broadened curves on an energy grid (DOSPLOT) and stick spectra
// (LNPLOT) for the partial/total DOS of fragments and the overlap-population DOS of pairs.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix {
class ParameterFile;
}

namespace qorix::composition {

enum class DosKind { kDos = 1, kOpdos = 2 };

// The curve settings of one DOSPLOT call. The Gaussian weight of the pseudo-Voigt mix is the
// one value that outlives a call: a later call without a readable weight keeps the last one.
struct DosSettings {
  int shape = 0;  // 1 Lorentzian, 2 pseudo-Voigt, anything else Gaussian
  double margin = 10.0;
  double width = 0.5;
  double step = 0.05;
  double lower_limit = 0.0;  // both limits 0: the window follows the frontier orbitals
  double upper_limit = 0.0;
};

// Reads the DOS and ENERGYRANGE value lines of the parameter file over the built-in settings,
// then mends settings that cannot make a curve. Each value line is the one line after its
// keyword; values missing from it keep their defaults, with a console notice.
DosSettings read_dos_settings(const ParameterFile& parameters, double& gaussian_weight,
                              TextWriter& console);

double GAUSSIAN(double x, double x0, double weight, double width, double shape_constant);
double LORENTZ(double x, double x0, double weight, double width, double shape_constant);

struct DosWindow {
  double lower = 0.0;
  double upper = 0.0;
};

// The grid window: the given limits, or the HOMO and LUMO energies of all spin sets (those there
// are), from the lowest less the margin to the highest plus the margin. The lower end is cut to a
// whole number toward zero, or away from zero where that cut would reach the upper end, so the
// window is never inverted.
DosWindow dos_window(const DosSettings& settings, const Matrix& energies, int spin_sets,
                     std::array<int, 2> occupied);

// The grid is bounded so that a mistyped record or a corrupted orbital energy cannot make the DOS
// files grow without end: at most kMostGridPoints grid energies, all within +-kDosEnergyBound eV.
// The energies of real calculations, core levels included, lie far inside that bound.
inline constexpr std::size_t kMostGridPoints = 100000;
inline constexpr double kDosEnergyBound = 1.0e6;
bool grid_within_bounds(const DosWindow& window, double step);

// Grid energies from the lower end by repeated addition of the step, every one below the upper
// end; never more than kMostGridPoints.
std::vector<double> dos_grid(const DosWindow& window, double step);

// What the DOSPLOT calls of one run hand on from one to the next: the Gaussian weight of the
// pseudo-Voigt mix, and whether the console was told that the window makes no curves (both calls
// read the same settings around the same orbitals, so it is said once for both).
struct DosCarryOver {
  double gaussian_weight = 0.0;
  bool no_curves_told = false;
};

// Continuous curves: energies is NMO x NSPIN (eV), weights[s] is NMO x NCOL for spin set s.
// Writes the data file curve_path and the notices on the console and the report. Returns
// whether the curves were written: a window beyond the grid's bounds, or one that holds no grid
// energy, makes none, and then no file of that name is left, neither a new empty one nor an
// older one.
bool DOSPLOT(DosKind kind, int spin_sets, int columns, int mo_count, std::array<int, 2> occupied,
             const Matrix& energies, const std::vector<Matrix>& weights,
             const std::string& curve_path, DosCarryOver& carry, TextWriter& console,
             TextWriter& report);

// Stick spectra, three records per MO.
void LNPLOT(DosKind kind, int spin_sets, int columns, int mo_count, const Matrix& energies,
            const std::vector<Matrix>& weights, TextWriter& out);

}  // namespace qorix::composition
