#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/parameter_file.hpp"
#include "composition/dos.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

// Fields of a record made of equal-width numeric fields.
std::vector<double> fields(const std::string& record, std::size_t width) {
  std::vector<double> values;
  for (std::size_t at = 0; at + width <= record.size(); at += width)
    values.push_back(std::stod(record.substr(at, width)));
  return values;
}

Matrix column_of(const std::vector<double>& values) {
  Matrix m(values.size(), 1);
  for (std::size_t i = 0; i < values.size(); ++i) m(i + 1, 1) = values[i];
  return m;
}

struct DosRun {
  std::vector<std::string> data;
  std::string console;
  std::string report;
  bool curves = false;  // what DOSPLOT returned
};

// Runs DOSPLOT in the current folder, writing curve.txt, with the parameter file the folder holds.
DosRun run_dosplot(DosKind kind, int spin_sets, int columns, std::array<int, 2> occupied,
                   const Matrix& energies, const std::vector<Matrix>& weights, double& eta) {
  DosCarryOver carry{eta};
  bool curves = false;
  {
    TextWriter console("console.txt");
    TextWriter report("report.txt");
    curves = DOSPLOT(kind, spin_sets, columns, static_cast<int>(energies.rows()), occupied,
                     energies, weights, "curve.txt", carry, console, report);
  }
  eta = carry.gaussian_weight;
  return {read_lines("curve.txt"), read_file("console.txt"), read_file("report.txt"), curves};
}


TEST(DosCurves, SingleMoPeakHeightPerLineShape) {
  // A lone MO of weight 1 at 0 eV, width 0.5: the curve at the MO's energy is the line's peak,
  // halved in the DOS column and the total.
  const double gauss_peak = 0.9394 / 0.5;           // 1.8788
  const double lorentz_peak = 0.159228 * 0.5 / (0.5 * 0.5 / 4.0);  // 1.273824
  struct Case {
    int shape;
    const char* word;
    double peak;
  };
  const Case cases[] = {
      {0, "Gaussian", gauss_peak},
      {3, "Gaussian", gauss_peak},
      {1, "Lorentzian", lorentz_peak},
      {2, "pseudo-Voigt", 0.25 * gauss_peak + 0.75 * lorentz_peak},
  };
  // The MO sits exactly on grid point 20 of the window -1 .. 1 eV.
  const double on_grid = dos_grid({-1.0, 1.0}, 0.05).at(20);
  for (const auto& c : cases) {
    TempDir dir;
    write_file("qorixpar.txt", "DOS\n" + std::to_string(c.shape) +
                                   " 10.0 0.5 0.05 0.25\nENERGYRANGE\n-1.0 1.0\n");
    double eta = 0.0;
    const DosRun run = run_dosplot(DosKind::kDos, 1, 1, {1, 0}, column_of({on_grid}),
                                   {column_of({1.0})}, eta);
    SCOPED_TRACE(c.word);
    ASSERT_GT(run.data.size(), 20u);
    const auto peak = fields(run.data[20], 11);
    EXPECT_NEAR(peak.at(1), c.peak / 2.0, 0.0006);
    EXPECT_NEAR(peak.at(2), c.peak / 2.0, 0.0006);
    EXPECT_NE(run.report.find(std::string(" Using ") + c.word +
                              " functions with the half-widths  0.50 eV"),
              std::string::npos);
    EXPECT_EQ(run.report.find("weights are") != std::string::npos, c.shape == 2);
    EXPECT_NE(run.report.find(" The data window: from    -1.0 to    1.0 eV"), std::string::npos);
  }
}

TEST(DosCurves, LineShapesHaveTheirHalfWidthAndReach) {
  const double w = 0.5, kg = w * w / 2.7725887, kl = w * w / 4.0;
  // Half the peak at half the width from the centre.
  EXPECT_NEAR(GAUSSIAN(0.25, 0.0, 1.0, w, kg), 0.9394 / w / 2.0, 1e-6);
  EXPECT_NEAR(LORENTZ(-0.25, 0.0, 1.0, w, kl), 0.159228 * w / kl / 2.0, 1e-9);
  // Beyond 50 widths the Gaussian is exactly zero; the Lorentzian has no cut-off.
  EXPECT_EQ(GAUSSIAN(25.01, 0.0, 1.0, w, kg), 0.0);
  EXPECT_GT(LORENTZ(1000.0, 0.0, 1.0, w, kl), 0.0);
}

TEST(DosCurves, AutomaticWindowFollowsTheFrontierOrbitals) {
  DosSettings settings;
  struct Case {
    const char* name;
    std::vector<double> alpha, beta;  // energies of both spin sets (beta empty: restricted)
    std::array<int, 2> occupied;
    double lower, upper;
    double margin = 10.0;
  };
  const Case cases[] = {
      {"restricted", {-9.0, -7.3, -1.2, 0.5}, {}, {2, 0}, -17.0, 8.8},
      {"cut toward zero", {-1.0, 12.7, 14.0}, {}, {2, 0}, 2.0, 24.0},
      {"unrestricted", {-9.0, -7.3, -1.2}, {-8.0, -6.0, 0.4}, {2, 2}, -17.0, 10.4},
      {"beta HOMO lower", {-9.0, -7.3, -1.2}, {-8.0, -6.0, 0.4}, {2, 1}, -18.0, 8.8},
      {"no LUMO", {-9.0, -7.3}, {}, {2, 0}, -17.0, 2.7},
      {"no HOMO", {-1.5, 2.0}, {}, {0, 0}, -11.0, 8.5},
      {"beta set full", {-9.0, -7.3, -1.2}, {-8.0, -6.0, -5.0}, {2, 3}, -17.0, 8.8},
      // A full set's HOMO above the other set's LUMO still lies inside the window.
      {"alpha set full above the beta LUMO", {-9.0, -1.0}, {-8.0, -3.0}, {2, 1}, -18.0, 9.0},
      // An occupied MO above a virtual one (energies out of order, as a non-aufbau calculation
      // gives): the window runs from the lowest to the highest frontier energy.
      {"HOMO above the LUMO", {-9.0, 50.0, 5.0}, {}, {2, 0}, -5.0, 60.0},
      {"alpha HOMO above every LUMO", {-9.0, 30.0, -1.2}, {-8.0, -6.0, 0.4}, {2, 2}, -16.0, 40.0},
      {"beta LUMO below every HOMO", {-9.0, -7.3, -1.2}, {-8.0, -6.0, -20.0}, {2, 2}, -30.0, 8.8},
      // A margin below 1 eV: cut toward zero the lower end would pass the upper one, so it is cut
      // away from zero.
      {"cut would pass the upper end", {-0.5, -0.4}, {}, {1, 0}, -1.0, -0.35, 0.05},
      {"cut stays below the upper end", {-0.5, 0.6}, {}, {1, 0}, 0.0, 0.65, 0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.margin = c.margin;
    const int spins = c.beta.empty() ? 1 : 2;
    Matrix e(c.alpha.size(), static_cast<std::size_t>(spins));
    for (std::size_t i = 0; i < c.alpha.size(); ++i) {
      e(i + 1, 1) = c.alpha[i];
      if (spins == 2) e(i + 1, 2) = c.beta[i];
    }
    const DosWindow w = dos_window(settings, e, spins, c.occupied);
    EXPECT_NEAR(w.lower, c.lower, 1e-12);
    EXPECT_NEAR(w.upper, c.upper, 1e-12);
  }
  settings.lower_limit = 0.0;
  settings.upper_limit = 5.0;  // only two zeros mean automatic
  const DosWindow fixed = dos_window(settings, column_of({-7.3, -1.2}), 1, {1, 0});
  EXPECT_EQ(fixed.lower, 0.0);
  EXPECT_EQ(fixed.upper, 5.0);
}

TEST(DosCurves, GridStopsBelowTheUpperEnd) {
  const std::vector<double> grid = dos_grid({-17.0, 8.8}, 0.05);
  ASSERT_FALSE(grid.empty());
  EXPECT_EQ(grid.front(), -17.0);
  EXPECT_LT(grid.back(), 8.8);
  EXPECT_GT(grid.back() + 0.05, 8.8 - 1e-9);
  EXPECT_TRUE(dos_grid({1.0, 1.0}, 0.05).empty());
}

TEST(DosCurves, GridIsBoundedInPointsAndEnergy) {
  struct Case {
    DosWindow window;
    double step;
    bool within;
  };
  const Case cases[] = {
      {{-17.0, 8.8}, 0.05, true},
      {{0.0, 5000.0}, 0.05, true},  // exactly the most points
      {{0.0, 5000.1}, 0.05, false},
      {{0.0, 1e17}, 0.05, false},
      {{-2e6, -1.999e6}, 0.05, false},  // few points, but beyond the energy bound
      {{1e300 - 10.0, 1e300 + 10.0}, 0.05, false},
      {{0.0, INFINITY}, 0.05, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_within_bounds(c.window, c.step), c.within)
        << c.window.lower << " .. " << c.window.upper;
  }
  // Even asked directly, the grid never grows past its bound.
  EXPECT_EQ(dos_grid({0.0, 1e17}, 0.05).size(), kMostGridPoints);
}

TEST(DosCurves, WindowsBeyondTheBoundAreRefusedAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<double> energies;  // HOMO, LUMO
    std::vector<std::string> console;
    bool curves;  // a curve is written (over the automatic window)
    const char* first = "     -17.00";  // the energy fields of the first and last grid records
    const char* last = nullptr;  // not looked at when null
  };
  const Case cases[] = {
      // A limit beyond the grid's energy bound is refused as it is read.
      {"ENERGYRANGE 0 1e17", "ENERGYRANGE\n0 1e17\n", {-7.3, -1.2},
       {" The ENERGYRANGE keyword parameters must each be a number from -1000000 to 1000000 (eV).",
        " The program will use the default DOS range instead."},
       true},
      {"ENERGYRANGE with too fine a step", "DOS\n0 10.0 0.5 0.002 0.5\nENERGYRANGE\n-200 100\n",
       {-7.3, -1.2}, {" The ENERGYRANGE window from", " The program will use the default"}, true},
      {"DOS record 0 1e17", "DOS\n0 1e17 0.5 0.05 0.5\n", {-7.3, -1.2},
       {" The print window (eV) 1e17 after the DOS keyword is not a number from -1000000 to 1000000;",
        " it keeps its default."},
       true},
      // The largest margin taken still reaches past the bound from the frontier orbitals.
      {"DOS record 0 1000000", "DOS\n0 1000000 0.5 0.05 0.5\n", {-7.3, -1.2},
       {" The DOS data window from", " No DOS curves are written"}, false},
      {"orbital energy of a corrupted log", "", {1e300, 2e300},
       {" The DOS data window from", " No DOS curves are written"}, false},
      // The HOMO above the LUMO: the window runs from the LUMO less the margin, cut toward zero,
      // to the HOMO plus the margin.
      {"HOMO above the LUMO", "", {30.32, -7.3}, {}, true, "     -17.00", "      40.30"},
      // HOMO and LUMO at one whole-number energy with a margin that does not move it: no grid
      // energy lies below the upper end.
      {"margin too small to open the window", "DOS\n0 1e-300 0.5 0.05 0.5\n", {-5.0, -5.0},
       {" The DOS data window from -5 to -5 eV holds no grid energy.", " No DOS curves are written"},
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.file.empty()) write_file("qorixpar.txt", c.file);
    // A curve file of an earlier run is replaced by the new curves, or goes when there are none.
    write_file("curve.txt", "     -99.00      9.999      9.999\n");
    double eta = 0.0;
    const DosRun run = run_dosplot(DosKind::kDos, 1, 1, {1, 0}, column_of(c.energies),
                                   {column_of({1.0, 1.0})}, eta);
    for (const std::string& text : c.console)
      EXPECT_NE(run.console.find(text), std::string::npos) << c.name << "\n" << run.console;
    EXPECT_EQ(run.curves, c.curves) << c.name;
    EXPECT_EQ(std::filesystem::exists("curve.txt"), c.curves) << c.name;
    EXPECT_EQ(!run.data.empty(), c.curves) << c.name;
    if (c.curves && !run.data.empty()) {
      EXPECT_EQ(run.data.front().substr(0, 11), c.first) << c.name;
      if (c.last) {
        EXPECT_EQ(run.data.back().substr(0, 11), c.last) << c.name;
      }
    }
  }
}

TEST(DosCurves, SettingsFromTheirOwnValueLines) {
  struct Case {
    const char* name;
    std::string file;
    int shape;
    double margin, width, step, eta, e1, e2;
    const char* notice;  // part of a console notice, or "" for none
  };
  const Case cases[] = {
      {"default file", "DOS\n0 10.0 0.5 0.05 0.50\n", 0, 10.0, 0.5, 0.05, 0.5, 0, 0, ""},
      {"comma separated", "DOS\n2,3.0,0.3,0.01,0.7\n", 2, 3.0, 0.3, 0.01, 0.7, 0, 0, ""},
      {"step too small", "DOS\n1 10.0 0.5 0.001 0.5\n", 1, 10.0, 0.5, 0.05, 0.5, 0, 0, ""},
      {"step kept", "DOS\n1 10.0 0.5 0.002 0.5\n", 1, 10.0, 0.5, 0.002, 0.5, 0, 0, ""},
      {"bad margin and width", "DOS\n0 -1 0 0.05 0.5\n", 0, 10.0, 0.5, 0.05, 0.5, 0, 0, ""},
      {"short line", "DOS\n1 5.0\n0.3 0.1 0.9\n", 1, 5.0, 0.5, 0.05, -1, 0, 0, "five readable"},
      {"keyword last", "SCPA\nDOS\n", 0, 10.0, 0.5, 0.05, -1, 0, 0, "five readable"},
      {"comment ignored", "# DOS\n2 1 1 1 1\n", 0, 10.0, 0.5, 0.05, -1, 0, 0, ""},
      {"later record wins", "DOS\n1 1 1 1 0.1\nDOS\n2 2 2 2 0.2\n", 2, 2, 2, 2, 0.2, 0, 0, ""},
      {"range", "ENERGYRANGE\n-20 5\n", 0, 10.0, 0.5, 0.05, -1, -20, 5, ""},
      {"range reversed", "ENERGYRANGE\n-20 -20\n", 0, 10.0, 0.5, 0.05, -1, 0, 0, "E1(lower"},
      {"range short", "ENERGYRANGE\n-20\n5\n", 0, 10.0, 0.5, 0.05, -1, 0, 0, "two readable"},
      {"both on one keyword line", "DOS ENERGYRANGE\n1 2 0.4 0.1 0.3\n-3 3\n", 1, 2, 0.4, 0.1,
       0.3, -3, 3, ""},
      // Numbers that are no finite number, or outside what the value means, keep the defaults;
      // the values after them are still read in their places.
      {"infinite values", "DOS\n1 1e400 -1e400 1D400 0.5\n", 1, 10.0, 0.5, 0.05, 0.5, 0, 0,
       " The width at half height (eV) -1e400 after the DOS keyword is not a number from"},
      {"weight beyond one", "DOS\n2 5 0.3 0.1 1.5\n", 2, 5, 0.3, 0.1, -1, 0, 0,
       " The gaussian-weight coefficient 1.5 after the DOS keyword is not a number from 0 to 1;"},
      {"shape beyond an integer", "DOS\n4294967297 5 0.3 0.1 0.5\n", 0, 5, 0.3, 0.1, 0.5, 0, 0, ""},
      {"range infinite", "ENERGYRANGE\n-1e400 5\n", 0, 10.0, 0.5, 0.05, -1, 0, 0,
       " The ENERGYRANGE keyword parameters must each be a number from -1000000 to 1000000 (eV)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("qorixpar.txt", c.file);
    double eta = -1.0;  // a weight the file does not give stays as it was
    DosSettings s;
    {
      TextWriter console("console.txt");
      s = read_dos_settings(ParameterFile::load(128), eta, console);
    }
    EXPECT_EQ(s.shape, c.shape);
    EXPECT_DOUBLE_EQ(s.margin, c.margin);
    EXPECT_DOUBLE_EQ(s.width, c.width);
    EXPECT_DOUBLE_EQ(s.step, c.step);
    EXPECT_DOUBLE_EQ(eta, c.eta);
    EXPECT_DOUBLE_EQ(s.lower_limit, c.e1);
    EXPECT_DOUBLE_EQ(s.upper_limit, c.e2);
    const std::string console = read_file("console.txt");
    if (*c.notice) {
      EXPECT_NE(console.find(c.notice), std::string::npos) << console;
    } else {
      EXPECT_EQ(console, "");
    }
  }
}

TEST(DosCurves, MissingParameterFileUsesBuiltInValues) {
  TempDir dir;
  double eta = 0.0;
  const DosRun run = run_dosplot(DosKind::kDos, 1, 1, {1, 0}, column_of({-7.3, -1.2}),
                                 {column_of({1.0, 1.0})}, eta);
  EXPECT_NE(run.console.find("  The program will use the default DOS parameters."),
            std::string::npos);
  EXPECT_NE(run.report.find("  ----- Density-of-States Calculations -----"), std::string::npos);
  EXPECT_NE(run.report.find(" The data window: from   -17.0 to    8.8 eV"), std::string::npos);
  ASSERT_FALSE(run.data.empty());
  EXPECT_EQ(run.data.front().substr(0, 11), "     -17.00");
}

TEST(DosCurves, ColumnLayoutRestrictedUnrestrictedAndPairs) {
  struct Case {
    DosKind kind;
    int spins;
    int columns;
    std::size_t fields;
  };
  const Case cases[] = {
      {DosKind::kDos, 1, 2, 1 + 3},
      {DosKind::kDos, 2, 2, 1 + 3 * 2},
      {DosKind::kOpdos, 1, 1, 1 + 1},
      {DosKind::kOpdos, 2, 3, 1 + 3 * 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("qorixpar.txt", "DOS\n0 1.0 0.5 0.05 0.5\n");
    Matrix e(3, static_cast<std::size_t>(c.spins));
    std::vector<Matrix> w;
    for (int s = 1; s <= c.spins; ++s) {
      e(1, s) = -5.0;
      e(2, s) = -4.0;
      e(3, s) = -1.0;
      w.emplace_back(3, static_cast<std::size_t>(c.columns), 1.0 / c.columns);
    }
    double eta = 0.0;
    const DosRun run = run_dosplot(c.kind, c.spins, c.columns, {2, 2}, e, w, eta);
    ASSERT_FALSE(run.data.empty());
    for (const auto& record : run.data) ASSERT_EQ(record.size(), 11 * c.fields) << record;

    TextWriter out("sticks.txt");
    LNPLOT(c.kind, c.spins, c.columns, 3, e, w, out);
    out.close();
    const auto sticks = read_lines("sticks.txt");
    ASSERT_EQ(sticks.size(), 9u);
    const std::size_t record_width = static_cast<std::size_t>(c.spins) * (11 + 7 * c.columns);
    for (const auto& record : sticks) EXPECT_EQ(record.size(), record_width) << record;
  }
}

TEST(DosCurves, SticksGoUpToTheContribution) {
  TempDir dir;
  Matrix e(1, 2);
  e(1, 1) = -7.25;
  e(1, 2) = -6.5;
  std::vector<Matrix> w{Matrix(1, 2), Matrix(1, 2)};
  w[0](1, 1) = 0.25;
  w[0](1, 2) = 0.75;
  w[1](1, 1) = 1.0;
  w[1](1, 2) = 0.0;
  {
    TextWriter out("dos-line.txt");
    LNPLOT(DosKind::kDos, 2, 2, 1, e, w, out);
    TextWriter op("opdos-line.txt");
    LNPLOT(DosKind::kOpdos, 2, 2, 1, e, w, op);
  }
  EXPECT_EQ(read_file("dos-line.txt"),
            "      -7.25    0.0    0.0      -6.50    0.0    0.0\n"
            "      -7.25   25.0   75.0      -6.50  100.0    0.0\n"
            "      -7.25    0.0    0.0      -6.50    0.0    0.0\n");
  EXPECT_EQ(read_lines("opdos-line.txt")[1],
            "      -7.25  0.250  0.750      -6.50  1.000  0.000");
}

// Each stick stands at the orbital energy in full: an energy too wide for the 11 columns of
// F11.2 (beyond -1e7 eV, -367,000 hartree) keeps its field in exponent form instead of asterisks.
TEST(DosCurves, SticksShowEnergiesTooWideForTheirFieldInExponentForm) {
  struct Case {
    double energy;  // eV
    const char* field;
  };
  const Case cases[] = {
      {-7.25, "      -7.25"},
      {-108846.4, " -108846.40"},
      {-9999999.99, "-9999999.99"},
      {-1.0e7, " -1.000E+07"},
      {-1.0e10 * 27.2116, " -2.721E+11"},  // -1e10 hartree
      {1.0e13 * 27.2116, "  2.721E+14"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<Matrix> w{column_of({0.5})};
    {
      TextWriter out("dos-line.txt");
      LNPLOT(DosKind::kDos, 1, 1, 1, column_of({c.energy}), w, out);
      TextWriter op("opdos-line.txt");
      LNPLOT(DosKind::kOpdos, 1, 1, 1, column_of({c.energy}), w, op);
    }
    const std::string field = c.field;
    EXPECT_EQ(read_lines("dos-line.txt"),
              (std::vector<std::string>{field + "    0.0", field + "   50.0", field + "    0.0"}))
        << c.energy;
    EXPECT_EQ(read_lines("opdos-line.txt")[1], field + "  0.500") << c.energy;
  }
}

TEST(DosCurves, AreaIsHalfAnElectronPerMoInTheWindow) {
  // Three MOs well inside the window, each split over two fragments: the total integrates to
  // half the number of MOs, each fragment column to half its summed fractions.
  TempDir dir;
  write_file("qorixpar.txt", "DOS\n0 10.0 0.5 0.01 0.5\n");
  const Matrix e = column_of({-9.0, -7.5, -2.0});
  Matrix w(3, 2);
  w(1, 1) = 0.2; w(1, 2) = 0.8;
  w(2, 1) = 0.5; w(2, 2) = 0.5;
  w(3, 1) = 1.0; w(3, 2) = 0.0;
  double eta = 0.0;
  const DosRun run = run_dosplot(DosKind::kDos, 1, 2, {2, 0}, e, {w}, eta);
  double first = 0, second = 0, total = 0;
  for (const auto& record : run.data) {
    const auto v = fields(record, 11);
    first += v[1] * 0.01;
    second += v[2] * 0.01;
    total += v[3] * 0.01;
  }
  EXPECT_NEAR(total, 1.5, 0.002);
  EXPECT_NEAR(first, 0.85, 0.002);
  EXPECT_NEAR(second, 0.65, 0.002);
}

TEST(DosCurves, FarMosAddNothingToGaussianCurves) {
  // A deep core MO far below the window leaves the Gaussian curve untouched but still lifts a
  // Lorentzian one a little.
  for (int shape : {0, 1}) {
    TempDir dir;
    write_file("qorixpar.txt", "DOS\n" + std::to_string(shape) + " 2.0 0.5 0.05 0.5\n");
    double eta = 0.0;
    const DosRun near = run_dosplot(DosKind::kOpdos, 1, 1, {1, 0}, column_of({-7.0, -6.0}),
                                    {column_of({0.0, 0.0})}, eta);
    const DosRun far = run_dosplot(DosKind::kOpdos, 1, 1, {2, 0}, column_of({-500.0, -7.0, -6.0}),
                                   {column_of({100000.0, 0.0, 0.0})}, eta);
    ASSERT_EQ(near.data.size(), far.data.size());
    bool any_change = false;
    for (std::size_t i = 0; i < far.data.size(); ++i)
      any_change = any_change || near.data[i] != far.data[i];
    EXPECT_EQ(any_change, shape == 1);
  }
}

// A DOS or OPDOS file that cannot be created ends the run through the error routine with its
// name: a plot with a file missing must not pass for a complete result.
TEST(DosFiles, FileThatCannotBeCreatedEndsTheRunWithItsName) {
  QORIX_REQUIRE_CONVERTED_RUN("gaussian/g03-BH3CO-sp.log");
  TempDir dir;
  ASSERT_TRUE(convert_fixture(qorix::testing::fixtures() / "gaussian/g03-BH3CO-sp.log"));
  // Folders take the names of one DOS and one OPDOS file, so neither file can be made.
  const std::string blocked[] = {"Qorix-MPA-atom-DOS.txt", "Qorix-MPA-atom-OPDOS-line.txt"};
  for (const auto& name : blocked) std::filesystem::create_directory(name);
  run_composition();

  // The DOS files come first: the run stops at the first folder, which stays as it was.
  const std::string console = read_file("s.txt");
  EXPECT_NE(console.find(" The file Qorix-MPA-atom-DOS.txt cannot be created (Is a directory).\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find(" Make sure that the file is located in the working directory."), std::string::npos);
  EXPECT_EQ(console.find("-> Qorix-MPA-atom-DOS"), std::string::npos) << console;
  for (const auto& name : blocked) EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
  EXPECT_EQ(read_file("jobstat.txt"), "   6   0   0   0   0\n");
}

}  // namespace
}  // namespace qorix::composition
