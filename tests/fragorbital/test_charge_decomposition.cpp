// Charge decomposition analysis: the per-MO terms against the plain sums over FO pairs, and the
// layout of the donation and repulsion tables on small hand-checked cases.
#include <gtest/gtest.h>

#include <random>

#include "fo_test_support.hpp"
#include "fragorbital/charge_decomposition.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

// The terms of one MO as plain sums over all ordered FO pairs of different fragments.
struct PlainTerms {
  // Row and column 0 stay unused. d is directed, from the occupied FOs of a to the unoccupied FOs
  // of b; r and delta have no direction and are filled for a < b, the other cells keeping 0.
  std::vector<std::vector<double>> d, r, delta;  // [a][b], 1-based
};

// sigma holds one entry per FO: its fragment number, positive for an occupied FO and negative for
// an unoccupied one. mo is the 1-based column of c.
PlainTerms plain_cda(const std::vector<int>& sigma, const Matrix& c, const Matrix& s, int mo, int nf) {
  PlainTerms t;
  t.d.assign(nf + 1, std::vector<double>(nf + 1, 0.0));
  t.r = t.delta = t.d;
  const int n = static_cast<int>(sigma.size());
  for (int k = 1; k <= n; ++k) {
    for (int l = 1; l <= n; ++l) {
      const int sk = sigma[k - 1], sl = sigma[l - 1];
      // The absolute values compare fragments whatever the occupation, so pairs such as 1 and -1
      // are left out.
      if (std::abs(sk) == std::abs(sl)) continue;
      // The loops meet each pair twice, as (k, l) and (l, k). With a symmetric s this gives the
      // factor 2 of the hand-worked values in the tests below.
      const double x = c(l, mo) * c(k, mo) * s(l, k);
      // The two orders of a pair must reach the same cell: sk = 1, sl = -2 adds to d[1][2] here,
      // and sk = -2, sl = 1 adds to it through the next line.
      if (sk > 0 && sl < 0) t.d[sk][-sl] += x;
      if (sk < 0 && sl > 0) t.d[sl][-sk] += x;
      if (sk > 0 && sl > 0) t.r[std::min(sk, sl)][std::max(sk, sl)] += x;
      if (sk < 0 && sl < 0) t.delta[std::min(-sk, -sl)][std::max(-sk, -sl)] += x;
    }
  }
  return t;
}

// Lists the occupied FOs of a fragment before its unoccupied ones, fragment after fragment: basis
// {3, 4} with occupied {3, 1} gives 1, 1, 1, 2, -2, -2, -2.
std::vector<int> signed_index(const std::vector<int>& basis, const std::vector<int>& occupied) {
  std::vector<int> sigma;
  for (std::size_t k = 0; k < basis.size(); ++k)
    for (int j = 1; j <= basis[k]; ++j)
      sigma.push_back(j <= occupied[k] ? static_cast<int>(k + 1) : -static_cast<int>(k + 1));
  return sigma;
}

// Empty lines are kept, so an index is the line's place in the file. Text after the last newline
// is dropped, and an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
    lines.push_back(text.substr(start, p - start));
  return lines;
}

}  // namespace

TEST(ChargeDecomposition, BlockProductsEqualThePlainPairSums) {
  struct Case {
    std::vector<int> basis, occupied;
    int mo_count;
  };
  // Three fragments of unequal size; a fragment without unoccupied FOs; one without occupied FOs.
  const std::vector<Case> cases = {
      {{4, 7, 5}, {2, 3, 1}, 6},
      {{3, 4}, {3, 1}, 4},
      {{5, 2, 3}, {0, 1, 2}, 3},
  };
  // The fixed seed repeats the same matrices in every run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const Case& c : cases) {
    const std::vector<int> sigma = signed_index(c.basis, c.occupied);
    const int n = static_cast<int>(sigma.size());
    const int nf = static_cast<int>(c.basis.size());
    Matrix lcfo(n, n), overlap(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) lcfo(i, j) = value(random);
    // The overlap must be symmetric, because the plain sums count a pair from both sides. A
    // diagonal element is 1 and draws no random number; the others stay within 0.3 of zero.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= j; ++i) overlap(i, j) = overlap(j, i) = i == j ? 1.0 : 0.3 * value(random);
    CdaInput input;
    input.fragment_count = nf;
    input.molecule_occupied = c.mo_count;
    input.signed_fragment = sigma;
    input.lcfo = &lcfo;
    input.fo_overlap = &overlap;
    // A batch that starts at MO 2 checks the column offset as well.
    const CdaTerms terms = cda_terms(input, 2, c.mo_count - 1);
    // m counts from 0 within the batch and stands for MO 2 + m. The first case has 6 MOs, so its
    // batch of 5 covers MOs 2 to 6.
    for (int m = 0; m < c.mo_count - 1; ++m) {
      const PlainTerms plain = plain_cda(sigma, lcfo, overlap, 2 + m, nf);
      for (int a = 1; a <= nf; ++a) {
        for (int b = 1; b <= nf; ++b) {
          // The comparison runs over all a and b, so cells that the plain sums leave at 0, such as
          // the diagonal and the lower half of r and delta, must be 0 here too.
          EXPECT_NEAR(terms.at(terms.donation, m, a, b), plain.d[a][b], 1e-12) << a << b;
          EXPECT_NEAR(terms.at(terms.repulsion, m, a, b), plain.r[a][b], 1e-12) << a << b;
          EXPECT_NEAR(terms.at(terms.residue, m, a, b), plain.delta[a][b], 1e-12) << a << b;
        }
      }
    }
  }
}

namespace {

// FOs 1 (occupied) and 2 of fragment 1, FOs 3 (occupied) and 4 of fragment 2; two occupied MOs.
struct SmallCase {
  std::vector<int> sigma{1, -1, 2, -2};
  Matrix lcfo{4, 4}, overlap = Matrix::identity(4);
  // Entry 0 is the number of symmetry types and entry i the type of MO i, which is why four MOs
  // need five entries.
  std::vector<int> symmetry{1, 1, 1, 1, 1};
  std::vector<std::string> types{"A    "};

  SmallCase() {
    auto set = [&](int a, int b, double v) { overlap(a, b) = overlap(b, a) = v; };
    set(1, 2, 0.5);  // within fragment 1: never enters
    set(1, 3, 0.2);
    set(1, 4, 0.3);
    set(2, 3, 0.1);
    set(2, 4, 0.4);
    const double mo1[] = {0.9, 0.1, 0.3, 0.2}, mo2[] = {0.01, 0.0, 0.95, 0.02};
    for (int a = 1; a <= 4; ++a) {
      lcfo(a, 1) = mo1[a - 1];
      lcfo(a, 2) = mo2[a - 1];
    }
  }
  // The matrices are passed by address, so this object must outlive the returned input. An
  // overlap_mode of 0 still hands over the overlap matrix, but the results expected for it do not
  // use its elements.
  CdaInput input(int spin, int overlap_mode) const {
    CdaInput in;
    in.spin = spin;
    in.overlap_mode = overlap_mode;
    in.fragment_count = 2;
    in.molecule_occupied = 2;
    in.signed_fragment = sigma;
    in.symmetry_index = symmetry;
    in.symmetry_types = types;
    in.lcfo = &lcfo;
    in.fo_overlap = &overlap;
    return in;
  }
};

const std::string kDonationHead =
    "\n\n        ===== CHARGE DECOMPOSITION ANALYSIS (CDA) =====\n\n"
    " Electron donation between fragments (<0.001e for any omitted MO)\n"
    " ================================================================\n"
    "   The donation values in the table below are \n"
    "   evaluated according to the method of Dapprich and Frenking\n"
    "   [J. Phys. Chem. 1995, v.99, p.9352] and include both charge\n"
    "   donation and electronic polarization contributions\n"
    " ================================================================\n";

// Runs the analysis for each spin in turn into report.txt and repulsion.txt.
void run_cda(const std::vector<CdaInput>& spins, DonationTotals& totals, bool sum_row = false) {
  // All spins share the two writers, so their tables follow one another in the same files. The
  // writers end with this function, before a test reads the files.
  TextWriter report("report.txt"), repulsion("repulsion.txt");
  for (const CdaInput& input : spins) FRENKING(input, report, repulsion, totals);
  // The row adds both spins, so it can be written only after the last of them has entered the
  // totals.
  if (sum_row) write_donation_sum_row(report, totals);
}

}  // namespace

TEST(ChargeDecomposition, TwoFragmentTablesWithOverlap) {
  qt::TempDir dir;
  const SmallCase small;
  DonationTotals totals(2);
  run_cda({small.input(1, 1)}, totals);
  // MO 1: d(1,2) = 2 (0.9)(0.2)(0.3), d(2,1) = 2 (0.3)(0.1)(0.1), r = 2 (0.9)(0.3)(0.2),
  // Delta = 2 (0.1)(0.2)(0.4). MO 2 donates below 0.001 and has no row, but enters the totals.
  EXPECT_EQ(qt::read_file("report.txt"),
            kDonationHead +
                " Alpha-spin MO    1->2   2->1 \n"
                " HOMO  -1 (#  1)  0.108  0.006\n"
                " -----------------------------\n"
                " Total over OMOs  0.108  0.006\n"
                " =============================\n"
                "           === The end of the CDA section === \n"
                "\n");
  // The total shows that the unlisted MO 2 is counted: 0.108 + 2 (0.01)(0.95)(0.2) = 0.1118,
  // printed as 0.112.
  EXPECT_EQ(qt::read_file("repulsion.txt"),
            "\n Repulsion and residue (Delta) terms between fragments\n"
            " [J. Phys. Chem. 1995, v.99, p.9352]\n"
            " =====================================================\n"
            " Alpha-spin MO    1<->2  Delta\n"
            " HOMO  -1 (#  1)  0.108  0.016\n"
            " -----------------------------\n"
            " Total over OMOs  0.112  0.016\n");
  // The indices are donor, acceptor and spin. The unrounded totals reveal MO 2's share of 0.00012,
  // which three printed decimals hide.
  EXPECT_NEAR(totals(1, 2, 1), 2 * 0.9 * 0.2 * 0.3 + 2 * 0.01 * 0.02 * 0.3, 1e-15);
  EXPECT_NEAR(totals(2, 1, 1), 2 * 0.3 * 0.1 * 0.1, 1e-15);
}

TEST(ChargeDecomposition, OrthogonalBasisDonationIsTheUnoccupiedWeight) {
  qt::TempDir dir;
  const SmallCase small;
  DonationTotals totals(2);
  run_cda({small.input(1, 0)}, totals);
  // d(2,1) is the weight of fragment 1's unoccupied FO 2, d(1,2) that of fragment 2's FO 4.
  const auto lines = split_lines(qt::read_file("report.txt"));
  // Stops the test before the fixed indices below could run past the end of a shorter report.
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[12], " HOMO  -1 (#  1)  0.040  0.010");
  EXPECT_EQ(lines[13], " -----------------------------");
  EXPECT_EQ(lines[14], " Total over OMOs  0.040  0.010");
  EXPECT_NEAR(totals(1, 2, 1), 0.2 * 0.2 + 0.02 * 0.02, 1e-15);
  EXPECT_NEAR(totals(2, 1, 1), 0.1 * 0.1, 1e-15);
  // Without overlap the repulsion file is created but receives no text.
  EXPECT_EQ(qt::read_file("repulsion.txt"), "");
}

TEST(ChargeDecomposition, SymmetryRowsBetaTablesAndTheSumOverSpins) {
  qt::TempDir dir;
  SmallCase small;
  // Two types: MO 1 belongs to type 1 (A1) and MO 2 to type 2 (B2).
  small.symmetry = {2, 1, 2, 1, 1};
  small.types = {"A1   ", "B2   "};
  small.lcfo(4, 2) = 0.2;  // MO 2 now donates 2 (0.01)(0.2)(0.3) = 0.0012 and is listed
  DonationTotals totals(2);
  run_cda({small.input(1, 1), small.input(2, 1)}, totals, true);
  const auto lines = split_lines(qt::read_file("report.txt"));
  const std::vector<std::string> alpha_tail = {
      " Alpha-spin MO    1->2   2->1 ",
      " HOMO  -1 (#  1)  0.108  0.006 A1",
      " HOMO   0 (#  2)  0.001  0.000 B2",
      " -----------------------------",
      " A1    orbitals:  0.108  0.006",
      " B2    orbitals:  0.001  0.000",
      " -----------------------------",
      " Total over OMOs  0.109  0.006",
      " =============================",
  };
  // One spin fills 22 lines: 11 of head, the 9 compared here, the closing line and an empty one.
  // The sum row comes after both blocks.
  ASSERT_GE(lines.size(), 2 * 22u + 1);
  for (std::size_t i = 0; i < alpha_tail.size(); ++i) EXPECT_EQ(lines[11 + i], alpha_tail[i]);
  EXPECT_EQ(lines[22 + 11], " Beta-spin MO     1->2   2->1 ");
  // Both spins use the same matrices, so the sum is twice the alpha total: 2 (0.108 + 0.0012) =
  // 0.2184.
  EXPECT_EQ(lines.back(), " TotalALPHA+BETA  0.218  0.012");
  const auto repulsion = split_lines(qt::read_file("repulsion.txt"));
  ASSERT_EQ(repulsion.size(), 18u);
  EXPECT_EQ(repulsion[5], " HOMO  -1 (#  1)  0.108  0.016 A1");
  EXPECT_EQ(repulsion[6], " HOMO   0 (#  2)  0.004  0.000 B2");
  EXPECT_EQ(repulsion[13], " Beta-spin MO     1<->2  Delta");

  // A closed shell counts its alpha totals for both spins.
  DonationTotals closed(2);
  closed(1, 2, 1) = 0.25;
  closed(2, 1, 1) = 0.5;
  closed.copy_alpha_to_beta();
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { write_donation_sum_row(out, closed); }),
            " TotalALPHA+BETA  0.500  1.000\n");
}

TEST(ChargeDecomposition, FragmentNumbersAboveNineShowAsAsterisks) {
  qt::TempDir dir;
  // Ten is the smallest count with a two-digit fragment number, and the heading has one column for
  // each number.
  const int nf = 10;
  std::vector<int> sigma;
  for (int k = 1; k <= nf; ++k) {
    sigma.push_back(k);
    sigma.push_back(-k);
  }
  // MO 1 is FO 1 alone, so no pair of different fragments contributes. Only the headings matter in
  // this test.
  Matrix lcfo = Matrix::identity(20), overlap = Matrix::identity(20);
  CdaInput input;
  input.fragment_count = nf;
  input.molecule_occupied = 1;
  input.signed_fragment = sigma;
  input.lcfo = &lcfo;
  input.fo_overlap = &overlap;
  DonationTotals totals(nf);
  run_cda({input}, totals);
  const std::string report = qt::read_file("report.txt");
  EXPECT_NE(report.find(" Alpha-spin MO    1->2   2->1   1->3 "), std::string::npos);
  EXPECT_NE(report.find("  1->*   *->1 "), std::string::npos);
  EXPECT_NE(report.find("  9->*   *->9 "), std::string::npos);
  EXPECT_NE(qt::read_file("repulsion.txt").find("  9<->*  Delta"), std::string::npos);
}
