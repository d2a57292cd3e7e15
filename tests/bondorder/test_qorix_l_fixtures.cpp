// Qorix-L on converted package outputs: the Mayer and Wiberg bond orders, overlap populations,
// valences and gross populations of the report against a plain calculation written out here from
// INPUT.c, INPUT.o and INPUT.ind.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "converted_fixture.hpp"
#include "qorix_l_test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;

namespace {

// The converted calculation and its atom map.
struct Converted {
  qt::Calculation calc;
  std::vector<int> atom;  // 1-based per basis function
  int atoms = 0;
  int density_spins() const {
    return calc.spin_sets == 1 && calc.electrons[0] == calc.electrons[1] ? 1 : 2;
  }
  double c(int spin, int k, int i) const {
    return calc.coefficients[spin](static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(k) + 1);
  }
  double s(int i, int j) const { return calc.overlap(static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(j) + 1); }
};

Converted read_converted() {
  Converted in;
  in.calc = qt::read_calculation();
  const auto map = qt::read_lines("INPUT.ind");
  for (int i = 1; i <= in.calc.nbf; ++i) {
    const auto pair = qt::numbers_of(map.at(static_cast<std::size_t>(i)));
    in.atom.push_back(static_cast<int>(pair.at(1)));
    in.atoms = std::max(in.atoms, in.atom.back());
  }
  return in;
}

// Everything the report shows, computed with plain loops.
struct Expected {
  std::vector<std::vector<double>> mayer, wiberg, spin[2], top[2];  // [A][B], 1-based
  std::vector<double> valence, free_valence, gross[2];
};

Expected expected_from(const Converted& in) {
  const int n = in.calc.nbf, na = in.atoms;
  auto square = [&](int size) { return std::vector<std::vector<double>>(size + 1, std::vector<double>(size + 1, 0.0)); };
  Expected e;
  e.mayer = e.wiberg = square(na);
  e.valence.assign(na + 1, 0.0);
  e.free_valence.assign(na + 1, 0.0);
  std::vector<double> ps[2];
  for (int spin = 0; spin < 2; ++spin) {
    e.spin[spin] = e.top[spin] = square(na);
    e.gross[spin].assign(na + 1, 0.0);
    // P_s = sum over the occupied MOs of c c^T; M_s = P_s S.
    std::vector<double> p(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < in.calc.electrons[spin]; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          p[static_cast<std::size_t>(i) * n + j] += in.c(spin, k, i) * in.c(spin, k, j);
    ps[spin].assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int l = 0; l < n; ++l)
          ps[spin][static_cast<std::size_t>(i) * n + j] += p[static_cast<std::size_t>(i) * n + l] * in.s(l, j);
    for (int i = 0; i < n; ++i) e.gross[spin][in.atom[i]] += ps[spin][static_cast<std::size_t>(i) * n + i];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        e.spin[spin][in.atom[i]][in.atom[j]] += 2.0 * ps[spin][static_cast<std::size_t>(i) * n + j] * ps[spin][static_cast<std::size_t>(j) * n + i];
    // Overlap populations: C(k,i) C(k,j) S(i,j) over pairs on different atoms, printed doubled.
    for (int k = 0; k < in.calc.electrons[spin]; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
          const int a = in.atom[i], b = in.atom[j];
          if (a == b) continue;
          e.top[spin][std::max(a, b)][std::min(a, b)] += 2.0 * in.c(spin, k, i) *
                                                     in.c(spin, k, j) *
                                                     in.s(i, j);
        }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double total_ij = ps[0][static_cast<std::size_t>(i) * n + j] + ps[1][static_cast<std::size_t>(i) * n + j];
      const double total_ji = ps[0][static_cast<std::size_t>(j) * n + i] + ps[1][static_cast<std::size_t>(j) * n + i];
      e.wiberg[in.atom[i]][in.atom[j]] += total_ij * total_ji;
      if (in.atom[i] == in.atom[j]) {
        const double d_ij = ps[0][static_cast<std::size_t>(i) * n + j] - ps[1][static_cast<std::size_t>(i) * n + j];
        const double d_ji = ps[0][static_cast<std::size_t>(j) * n + i] - ps[1][static_cast<std::size_t>(j) * n + i];
        if (in.density_spins() == 2) e.free_valence[in.atom[i]] += d_ij * d_ji;
      }
    }
  for (int a = 1; a <= na; ++a)
    for (int b = 1; b <= na; ++b)
      e.mayer[a][b] = in.density_spins() == 1 ? e.wiberg[a][b] : e.spin[0][a][b] + e.spin[1][a][b];
  for (int a = 1; a <= na; ++a) e.valence[a] = 2.0 * (e.gross[0][a] + e.gross[1][a]) - e.wiberg[a][a];
  return e;
}

void check_fixture(const std::string& fixture, int package) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE(fixture, package);
  const Converted in = read_converted();
  ASSERT_GT(in.atoms, 1);
  qt::run_qorix_l();
  ASSERT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
  const auto lines = qt::read_lines("Qorix-atom.txt");
  const Expected e = expected_from(in);
  const bool closed = in.density_spins() == 1;

  // Two-center table: every pair above 0.01, with its columns.
  std::size_t k = qt::find_line(lines, " ----- ----- ----------   ------- -------- -------  ---------  -------- ");
  ASSERT_LT(k, lines.size());
  std::map<std::pair<int, int>, std::vector<double>> rows;
  for (++k; k < lines.size() && !lines[k].empty(); ++k)
    rows[{std::stoi(lines[k].substr(1, 3)), std::stoi(lines[k].substr(7, 3))}] = qt::numbers_of(lines[k].substr(13));
  for (int a = 1; a < in.atoms; ++a)
    for (int c = a + 1; c <= in.atoms; ++c) {
      const auto row = rows.find({a, c});
      if (std::fabs(e.mayer[c][a] - 0.01) < 1e-6) continue;  // too close to the limit to judge
      ASSERT_EQ(row != rows.end(), e.mayer[c][a] > 0.01) << fixture << " pair " << a << "-" << c;
      if (row == rows.end()) continue;
      const std::vector<double>& v = row->second;
      ASSERT_EQ(v.size(), 6u);
      const double alpha = closed ? e.mayer[c][a] / 2 : e.spin[0][c][a];
      const double beta = closed ? e.mayer[c][a] / 2 : e.spin[1][c][a];
      const double top_beta = closed ? e.top[0][c][a] : e.top[1][c][a];
      const double want[6] = {e.wiberg[c][a], e.mayer[c][a], alpha, beta, e.top[0][c][a], top_beta};
      for (int col = 0; col < 6; ++col)
        EXPECT_NEAR(v[static_cast<std::size_t>(col)], want[col], 0.00051) << fixture << " pair " << a << "-" << c << " column " << col;
    }

  // Valence table, and V_A = sum over B != A of B_AB + F_A.
  k = qt::find_line(lines, " Atom ======== (Mayer) Total and Free Atomic Valences ===");
  ASSERT_LT(k + 1 + in.atoms, lines.size());
  for (int a = 1; a <= in.atoms; ++a) {
    const auto v = qt::numbers_of(lines[k + 1 + static_cast<std::size_t>(a)].substr(9));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], e.valence[a], 0.00051) << fixture << " atom " << a;
    EXPECT_NEAR(v[1], e.free_valence[a], 0.00051) << fixture << " atom " << a;
    if (closed) {
      EXPECT_EQ(lines[k + 1 + static_cast<std::size_t>(a)].substr(18), "    0.000");
    }
    double bonds = 0;
    for (int b = 1; b <= in.atoms; ++b)
      if (b != a) bonds += e.mayer[a][b];
    EXPECT_NEAR(e.valence[a], bonds + e.free_valence[a], closed ? 0.02 : 0.05) << fixture << " atom " << a;
  }

  // Gross populations of the atoms; for a closed shell they add up to the electrons.
  k = qt::find_line(lines, "   # Symb  ALPHA   BETA  TOTAL   SPIND  ALPHA   BETA  TOTAL   SPIND");
  ASSERT_LT(k + in.atoms, lines.size());
  double electrons = 0, printed_electrons = 0;
  for (int a = 1; a <= in.atoms; ++a) {
    const auto v = qt::numbers_of(lines[k + static_cast<std::size_t>(a)].substr(9));
    ASSERT_GE(v.size(), 4u);
    EXPECT_NEAR(v[0], e.gross[0][a], 0.0051) << fixture << " atom " << a;
    EXPECT_NEAR(v[1], e.gross[1][a], 0.0051) << fixture << " atom " << a;
    EXPECT_NEAR(v[3], e.gross[0][a] - e.gross[1][a], 0.000051) << fixture << " atom " << a;
    electrons += e.gross[0][a] + e.gross[1][a];
    printed_electrons += v[2];
  }
  // The package prints its coefficients rounded, so the MOs are normalised to about 1e-5 only.
  if (closed) {
    EXPECT_NEAR(electrons, in.calc.electrons[0] + in.calc.electrons[1], 1e-3);
    EXPECT_NEAR(printed_electrons, in.calc.electrons[0] + in.calc.electrons[1], 0.005 * in.atoms);
  }

  // The attribute file: spin sections for open shells, then the valences; the pseudobond file
  // lists the pairs from 0.1 on.
  const std::string attributes = qt::read_file("Qorix-atom-chimera.txt");
  EXPECT_EQ(attributes.find("attribute: spin_MPA") == std::string::npos, closed);
  EXPECT_EQ(attributes.find("attribute: freeValence") == std::string::npos, closed);
  EXPECT_LT(attributes.find("attribute: totalValence"), attributes.size());
  int listed = 0, expected_pairs = 0;
  for (const std::string& line : qt::read_lines("Qorix-atom-chimera2.txt")) {
    ++listed;
    EXPECT_EQ(line.rfind("@/serialNumber=", 0), 0u) << line;
  }
  for (int a = 1; a < in.atoms; ++a)
    for (int c = a + 1; c <= in.atoms; ++c) expected_pairs += e.mayer[c][a] >= static_cast<double>(0.1f);
  EXPECT_EQ(listed, expected_pairs) << fixture;
}

}  // namespace

TEST(QorixLFixtures, GaussianRestricted) { check_fixture("gaussian/g09-dvb_sp.out", 18); }
TEST(QorixLFixtures, GaussianUnrestricted) { check_fixture("gaussian/g09-dvb_un_sp.log", 18); }
TEST(QorixLFixtures, GaussianEffectiveCorePotentials) { check_fixture("gaussian/g09-Mo4OCl4-sp.log", 18); }
TEST(QorixLFixtures, GamessRestricted) { check_fixture("gamess/gamess2017-dvb_sp.out", 17); }
TEST(QorixLFixtures, GamessUnrestricted) { check_fixture("gamess/gamess2017-dvb_un_sp.out", 17); }
TEST(QorixLFixtures, GamessEffectiveCorePotentials) { check_fixture("gamess/gamess2017-MoOCl4-sp.out", 17); }

// A closed shell and the same orbitals written as an unrestricted calculation with equal spin
// sets: the two-center table of the closed-shell path (one pass over the total (P*S), halved
// for each spin) equals the one summed from the two spins.
TEST(QorixLFixtures, ClosedShellTwoCenterTableEqualsTheTwoSpinSum) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_sp.out", 18);
  auto table = [] {
    qt::run_qorix_l();
    const auto lines = qt::read_lines("Qorix-atom.txt");
    std::size_t k = qt::find_line(lines, " ----- ----- ----------   ------- -------- -------  ---------  -------- ");
    std::vector<std::vector<double>> rows;
    for (++k; k < lines.size() && !lines[k].empty(); ++k) rows.push_back(qt::numbers_of(lines[k].substr(13)));
    return rows;
  };
  const auto closed = table();
  auto c = qt::read_lines("INPUT.c");
  const auto mode = qt::numbers_of(c[5]);
  ASSERT_EQ(mode[1], 1.0);
  char record[16];
  std::snprintf(record, sizeof record, "%4d%4d%4d", static_cast<int>(mode[0]), 2, static_cast<int>(mode[2]));
  c[5] = record;
  std::string text;
  for (const auto& line : c) text += line + "\n";
  for (std::size_t k = 7; k < c.size(); ++k) text += c[k] + "\n";  // the beta block: the alpha one again
  qt::write_file("INPUT.c", text);
  const auto open = table();
  ASSERT_FALSE(closed.empty());
  ASSERT_EQ(open.size(), closed.size());
  for (std::size_t r = 0; r < closed.size(); ++r) {
    ASSERT_EQ(open[r].size(), 6u);
    for (std::size_t col = 0; col < 6; ++col) EXPECT_NEAR(open[r][col], closed[r][col], 0.0011) << r << " " << col;
  }
}
