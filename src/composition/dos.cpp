#include "composition/dos.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "common/constants.hpp"
#include "common/parameter_file.hpp"
#include "common/text_reader.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::composition {

namespace {

// Beyond this many widths a Gaussian line is taken as exactly zero.
constexpr double kGaussianReach = 50.0;
// 4 ln 2: turns the full width at half height into the Gaussian's exponent scale.
constexpr double kFourLnTwo = 2.7725887;
// Curve values smaller than this are written as zero so that no denormal garbage shows.
constexpr double kNegligible = 1e-44;
// The step test compares with a single-precision 0.001.
const double kSmallestStep = static_cast<double>(0.001f);
// Grid rows per panel: keeps the shape panel small for bases of thousands of MOs.
constexpr std::size_t kPanelRows = 256;

// The words of the value line after a keyword, or none when the keyword stands last.
std::vector<std::string_view> value_words(const ParameterFile& parameters, std::size_t index) {
  const std::string* line = parameters.line_after(index);
  if (line == nullptr) return {};
  return free_format_words(*line);
}

// The four real values of the DOS record after the shape, with the range each may take. The
// print window, the width and the step are energies of the grid, which never reaches beyond
// kDosEnergyBound (values at or below zero are mended by the file's own rules afterwards); the
// Gaussian weight is the share of the Gaussian in the pseudo-Voigt mix.
struct DosValue {
  const char* name;
  SettingRange range;
};
constexpr DosValue kDosValues[] = {
    {"print window (eV)", {-kDosEnergyBound, kDosEnergyBound}},
    {"width at half height (eV)", {-kDosEnergyBound, kDosEnergyBound}},
    {"data sampling step (eV)", {-kDosEnergyBound, kDosEnergyBound}},
    {"gaussian-weight coefficient", {0.0, 1.0}},
};

void read_dos_values(const std::vector<std::string_view>& words, DosSettings& settings,
                     double& gaussian_weight, TextWriter& console) {
  std::size_t taken = 0;
  if (words.size() > 0) {
    if (auto shape = parse_free_int(words[0])) {
      // Every shape other than 1 and 2 is Gaussian, also one too large for an integer.
      settings.shape = *shape >= INT_MIN && *shape <= INT_MAX ? static_cast<int>(*shape) : 0;
      taken = 1;
    }
  }
  double* reals[] = {&settings.margin, &settings.width, &settings.step, &gaussian_weight};
  while (taken >= 1 && taken < 5 && taken < words.size()) {
    const DosValue& wanted = kDosValues[taken - 1];
    const SettingNumber number = setting_number(words[taken], wanted.range);
    if (!number.readable) break;
    // A number out of its range is passed over like the default it keeps; the values after it
    // are still read, each in its place.
    if (number.value) {
      *reals[taken - 1] = *number.value;
    } else {
      console.end_line();
      console.write_free(" The " + std::string(wanted.name) + " " + std::string(words[taken]) +
                         " after the DOS keyword is not " + wanted.range.text() + ";");
      console.write_free(" it keeps its default.");
    }
    ++taken;
  }
  if (taken < 5) {
    console.end_line();
    console.write_free(" The line after the DOS keyword does not hold five readable values;");
    console.write_free(" the values not read keep their defaults.");
  }
}

void read_energy_range(const std::vector<std::string_view>& words, DosSettings& settings,
                       TextWriter& console) {
  // Limits beyond the grid's energy bound could never make a grid.
  constexpr SettingRange kLimitRange{-kDosEnergyBound, kDosEnergyBound};
  SettingNumber e1, e2;
  if (words.size() >= 2) {
    e1 = setting_number(words[0], kLimitRange);
    e2 = setting_number(words[1], kLimitRange);
  }
  if (!e1.readable || !e2.readable) {
    console.end_line();
    console.write_free(" The line after the ENERGYRANGE keyword does not hold two readable values.");
    console.write_free(" The program will use the default DOS range instead.");
    settings.lower_limit = settings.upper_limit = 0.0;
    return;
  }
  if (!e1.value || !e2.value) {
    console.end_line();
    console.write_free(" The ENERGYRANGE keyword parameters must each be " + kLimitRange.text() +
                       " (eV).");
    console.write_free(" The program will use the default DOS range instead.");
    settings.lower_limit = settings.upper_limit = 0.0;
    return;
  }
  settings.lower_limit = *e1.value;
  settings.upper_limit = *e2.value;
  if (!(settings.lower_limit < settings.upper_limit)) {
    console.end_line();
    console.write_free(" Incorrectly defined ENERGYRANGE keyword parameters:");
    console.write_free(" E1(lower limit) must be less than E2(upper limit).");
    console.write_free(" The program will use the default DOS range instead.");
    settings.lower_limit = settings.upper_limit = 0.0;
  }
}

void report_oversized_window(TextWriter& console, const char* what, const DosWindow& window,
                             double step) {
  console.end_line();
  console.write_free(std::string(" The ") + what + " from", window.lower, " to", window.upper,
                     " eV with the step", step, " eV is too wide:");
  console.write_free(" a DOS grid holds at most", static_cast<long long>(kMostGridPoints),
                     " points between", -kDosEnergyBound, " and", kDosEnergyBound, " eV.");
}

const char* shape_word(int shape) {
  if (shape == 1) return "Lorentzian";
  if (shape == 2) return "pseudo-Voigt";
  return "Gaussian";
}

void both(TextWriter& console, TextWriter& report, std::string_view text, bool end) {
  console.put(text);
  report.put(text);
  if (end) {
    console.end_line();
    report.end_line();
  }
}

}  // namespace

DosSettings read_dos_settings(const ParameterFile& parameters, double& gaussian_weight,
                              TextWriter& console) {
  DosSettings settings;
  const auto& lines = parameters.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& record = lines[i];
    if (is_comment_line(record)) continue;
    std::size_t next = i;  // the last line consumed as values
    if (has_keyword(record, "DOS")) {
      read_dos_values(value_words(parameters, next), settings, gaussian_weight, console);
      if (next + 1 < lines.size()) ++next;
    }
    if (has_keyword(record, "ENERGYRANGE")) {
      read_energy_range(value_words(parameters, next), settings, console);
      if (next + 1 < lines.size()) ++next;
    }
    i = next;
  }
  if (settings.margin <= 0.0) settings.margin = 10.0;
  if (settings.width <= 0.0) settings.width = 0.5;
  if (settings.step <= kSmallestStep) settings.step = 0.05;
  return settings;
}

double GAUSSIAN(double x, double x0, double weight, double width, double shape_constant) {
  const double d = x - x0;
  if (std::fabs(d) / width > kGaussianReach) return 0.0;
  return weight * 0.9394 / width * std::exp(-d * d / shape_constant);
}

double LORENTZ(double x, double x0, double weight, double width, double shape_constant) {
  const double d = x - x0;
  return weight * 0.159228 * width / (d * d + shape_constant);
}

DosWindow dos_window(const DosSettings& settings, const Matrix& energies, int spin_sets,
                     std::array<int, 2> occupied) {
  if (!(settings.lower_limit == 0.0 && settings.upper_limit == 0.0))
    return {settings.lower_limit, settings.upper_limit};
  const int mo_count = static_cast<int>(energies.rows());
  // The window spans the HOMOs and LUMOs of all spin sets. With the energies in order that is
  // from the lowest HOMO to the highest LUMO; an occupied MO above virtual ones (a non-aufbau
  // calculation) widens it instead of turning it inside out.
  std::optional<double> lowest, highest;
  for (int s = 1; s <= spin_sets; ++s) {
    const int h = occupied[s - 1];
    for (const int i : {h, h + 1}) {
      if (i < 1 || i > mo_count) continue;
      const double e = energies(i, s);
      lowest = lowest ? std::min(*lowest, e) : e;
      highest = highest ? std::max(*highest, e) : e;
    }
  }
  if (!lowest) return {-settings.margin, settings.margin};
  const double lower = *lowest - settings.margin;
  const double upper = *highest + settings.margin;
  // The lower end is cut to a whole number toward zero; where that would reach the upper end (a
  // margin below 1 eV under negative energies) it is cut away from zero.
  const double cut = std::trunc(lower);
  return {cut < upper ? cut : std::floor(lower), upper};
}

bool grid_within_bounds(const DosWindow& window, double step) {
  if (!(std::fabs(window.lower) <= kDosEnergyBound && std::fabs(window.upper) <= kDosEnergyBound))
    return false;
  return (window.upper - window.lower) / step <= static_cast<double>(kMostGridPoints);
}

std::vector<double> dos_grid(const DosWindow& window, double step) {
  std::vector<double> grid;
  for (double x = window.lower; x < window.upper && grid.size() < kMostGridPoints; x += step)
    grid.push_back(x);
  return grid;
}

bool DOSPLOT(DosKind kind, int spin_sets, int columns, int mo_count, std::array<int, 2> occupied,
             const Matrix& energies, const std::vector<Matrix>& weights,
             const std::string& curve_path, DosCarryOver& carry, TextWriter& console,
             TextWriter& report) {
  double& gaussian_weight = carry.gaussian_weight;
  const ParameterFile parameters = ParameterFile::load(128);
  DosSettings settings;
  if (!parameters.present()) {
    console.write_free(" The program will use the default DOS parameters.");
  } else {
    settings = read_dos_settings(parameters, gaussian_weight, console);
  }
  DosWindow window = dos_window(settings, energies, spin_sets, occupied);
  const bool given_range = !(settings.lower_limit == 0.0 && settings.upper_limit == 0.0);
  if (given_range && !grid_within_bounds(window, settings.step)) {
    report_oversized_window(console, "ENERGYRANGE window", window, settings.step);
    console.write_free(" The program will use the default DOS range instead.");
    settings.lower_limit = settings.upper_limit = 0.0;
    window = dos_window(settings, energies, spin_sets, occupied);
  }
  // A window that is still beyond the bounds comes from the DOS record or from the orbital
  // energies themselves: the curves are left out and the rest of the run goes on. So are they
  // when the window holds no grid energy (a margin too small to widen a single energy).
  const bool within_bounds = grid_within_bounds(window, settings.step);
  const std::vector<double> grid =
      within_bounds ? dos_grid(window, settings.step) : std::vector<double>();
  if (grid.empty() && !carry.no_curves_told) {
    if (within_bounds) {
      console.end_line();
      console.write_free(" The DOS data window from", window.lower, " to", window.upper,
                         " eV holds no grid energy.");
    } else {
      report_oversized_window(console, "DOS data window", window, settings.step);
    }
    console.write_free(" No DOS curves are written; check the DOS keyword parameters and the");
    console.write_free(" orbital energies.");
    carry.no_curves_told = true;
  }

  console.write_free(platform::repeat(platform::cp437(0xC4), 55));
  console.put(" Using ");
  report.end_line();
  report.write_free(" ----- Density-of-States Calculations -----");
  report.put(" Using ");
  both(console, report, shape_word(settings.shape), false);
  both(console, report,
       " functions with the half-widths " + fmt::F(settings.width, 5, 2) + " eV", true);
  if (settings.shape == 2) {
    both(console, report,
         " The gaussian and lorentzian weights are " + fmt::F(gaussian_weight, 8, 3) + " and " +
             fmt::F(1.0 - gaussian_weight, 8, 3),
         true);
  }
  both(console, report,
       " The data window: from " + fmt::F(window.lower, 7, 1) + " to " +
           fmt::F(window.upper, 6, 1) + " eV",
       true);

  if (grid.empty()) {
    // An older curve file beside this run's line file would pass for this run's curves.
    platform::delete_file(curve_path);
    return false;
  }
  TextWriter out(curve_path);

  const double width = settings.width;
  const double lorentz_constant = width * width / 4.0;
  const double gauss_constant = width * width / kFourLnTwo;
  const double eta = gaussian_weight;
  const int shape = settings.shape == 1 || settings.shape == 2 ? settings.shape : 0;
  const std::size_t points = grid.size();

  // Curves per spin set: (grid x MO line shapes) times (MO x column weights). A Gaussian reaches
  // no grid point from far outside the window, so such MOs are left out of the product; the
  // reach is the smaller of the cut-off and the distance at which exp() underflows to zero.
  const double reach = std::min(kGaussianReach * width, std::sqrt(746.0 * gauss_constant));
  std::vector<Matrix> curves(static_cast<std::size_t>(spin_sets));
  for (int s = 1; s <= spin_sets; ++s) {
    std::vector<int> used;
    used.reserve(static_cast<std::size_t>(mo_count));
    for (int i = 1; i <= mo_count; ++i) {
      const double e = energies(i, s);
      if (shape != 0 || (e >= grid.front() - reach && e <= grid.back() + reach))
        used.push_back(i);
    }
    const Matrix& v = weights[static_cast<std::size_t>(s - 1)];
    Matrix used_weights(used.size(), static_cast<std::size_t>(columns));
    for (int c = 1; c <= columns; ++c)
      for (std::size_t k = 0; k < used.size(); ++k)
        used_weights(k + 1, c) = v(static_cast<std::size_t>(used[k]), c);

    Matrix& curve = curves[static_cast<std::size_t>(s - 1)];
    curve.resize(points, static_cast<std::size_t>(columns));
    if (used.empty() || columns == 0) continue;
    for (std::size_t first = 0; first < points; first += kPanelRows) {
      const std::size_t rows = std::min(kPanelRows, points - first);
      Matrix panel(rows, used.size());
      for (std::size_t k = 0; k < used.size(); ++k) {
        const double x0 = energies(static_cast<std::size_t>(used[k]), s);
        double* col = panel.column(k + 1);
        for (std::size_t r = 0; r < rows; ++r) {
          const double x = grid[first + r];
          switch (shape) {
            case 1: col[r] = LORENTZ(x, x0, 1.0, width, lorentz_constant); break;
            case 2:
              col[r] = eta * GAUSSIAN(x, x0, 1.0, width, gauss_constant) +
                       (1.0 - eta) * LORENTZ(x, x0, 1.0, width, lorentz_constant);
              break;
            default: col[r] = GAUSSIAN(x, x0, 1.0, width, gauss_constant); break;
          }
        }
      }
      gemm_raw(Op::kNone, Op::kNone, rows, static_cast<std::size_t>(columns), used.size(), 1.0,
               panel.data(), rows, used_weights.data(), used.size(), 0.0,
               curve.data() + first, points);
    }
  }

  for (std::size_t p = 0; p < points; ++p) {
    out.put(fmt::F(grid[p], 11, 2));
    for (int s = 1; s <= spin_sets; ++s) {
      const Matrix& curve = curves[static_cast<std::size_t>(s - 1)];
      double total = 0.0;
      for (int c = 1; c <= columns; ++c) {
        double v = curve(p + 1, static_cast<std::size_t>(c));
        if (std::fabs(v) < kNegligible) {
          v = 0.0;
        } else if (kind == DosKind::kDos) {
          v /= 2.0;
        }
        out.put(fmt::F(v, 11, 3));
        total += v;
      }
      if (kind == DosKind::kDos) out.put(fmt::F(total, 11, 3));
    }
    out.end_line();
  }
  out.close();
  return true;
}

void LNPLOT(DosKind kind, int spin_sets, int columns, int mo_count, const Matrix& energies,
            const std::vector<Matrix>& weights, TextWriter& out) {
  const bool dos = kind == DosKind::kDos;
  const std::string zero = dos ? fmt::F(0.0, 7, 1) : fmt::F(0.0, 7, 3);
  // The sticks stand at the energy in full: one too wide for its field is written in exponent
  // form rather than as asterisks.
  auto energy = [&](int i, int s) {
    return fmt::F_or_PE(energies(static_cast<std::size_t>(i), static_cast<std::size_t>(s)), 11, 2);
  };
  auto base_record = [&](int i) {
    for (int s = 1; s <= spin_sets; ++s) {
      out.put(energy(i, s));
      for (int c = 1; c <= columns; ++c) out.put(zero);
    }
    out.end_line();
  };
  for (int i = 1; i <= mo_count; ++i) {
    base_record(i);
    for (int s = 1; s <= spin_sets; ++s) {
      out.put(energy(i, s));
      const Matrix& v = weights[static_cast<std::size_t>(s - 1)];
      for (int c = 1; c <= columns; ++c) {
        const double w = v(static_cast<std::size_t>(i), static_cast<std::size_t>(c));
        out.put(dos ? fmt::F(100.0 * w, 7, 1) : fmt::F(w, 7, 3));
      }
    }
    out.end_line();
    base_record(i);
  }
}

}  // namespace qorix::composition
