/*
 * Works out how Mayer bond orders between fragments shift when one electron enters a low empty
 * orbital or leaves a high occupied one, and prints the result as tables. For each density spin
 * the driver writes the LUMO table and then, if that spin has electrons, the HOMO table. Each
 * table builds one changed P*S product per orbital, condenses it to fragment pairs with ADDBO and
 * passes the collected matrices to BOXPRINT. A single work matrix serves every orbital in turn,
 * while the ground-state products and components are only read and must be complete beforehand.
 */
#include "bondorder/frontier_orbitals.hpp"

#include <algorithm>
#include <cmath>

#include "bondorder/two_center.hpp"

namespace qorix::bondorder {
namespace {

// The threshold is the single-precision 0.1 the tables have always been marked with.
constexpr double kFrontierThreshold = static_cast<double>(0.1f);

// The sign of the change reads differently on the two sides. A change of -0.25 after removing an
// electron gives rise = false and so " B", while the same change after adding one gives " A".
// Blanks and marks are both two characters wide, which keeps the columns aligned.
const char* change_mark(FrontierSide side, double change) {
  if (std::fabs(change) <= kFrontierThreshold) return "  ";
  const bool rise = change > 0.0;
  // An electron added to a bonding orbital strengthens the bond; one removed weakens it.
  const bool bonding = side == FrontierSide::kLumo ? rise : !rise;
  return bonding ? " B" : " A";
}

constexpr int kFrontierOrbitals = 6;

// One table: for each of the n frontier orbitals of spin s on one side, the spin's Mayer
// component of the density changed by one electron in it, then the heading lines and the rows.
void write_frontier_table(FrontierSide side, int spin, int n, const Header& header,
                          const Fragments& fragments, const Orbitals& orbitals,
                          const Densities& densities, const FragmentResults& results, Matrix& changed,
                          TextWriter& report, TextWriter& console) {
  const bool lumo = side == FrontierSide::kLumo;
  const int occupied = header.nel[static_cast<std::size_t>(spin) - 1];
  const Matrix& coefficients = orbitals.mos(spin);
  const std::size_t nbf = coefficients.rows();
  const auto count = static_cast<std::size_t>(fragments.count);
  const int spins = header.density_spins();
  const Matrix& spin_ps = densities.spin_ps_of(spins, spin);
  // With one density spin the stored product covers both spins, so half of it is the share of the
  // spin that changes.
  const double ps_scale = spins == 1 ? 0.5 : 1.0;
  std::vector<Matrix> components;
  std::vector<double> c(nbf), sc(nbf);
  for (int k = 1; k <= n; ++k) {
    // LUMO+(k-1) gains an electron, HOMO-(k-1) loses one.
    const auto mo = static_cast<std::size_t>(lumo ? occupied + k : occupied - k + 1);
    // MO columns count from 1: with 5 occupied MOs, k = 1 takes column 6 for the LUMO and column 5
    // for the HOMO.
    c.assign(coefficients.column(mo), coefficients.column(mo) + nbf);
    gemv(orbitals.overlap, Op::kNone, c.data(), sc.data());
    changed_ps_product(spin_ps, ps_scale, c, sc, lumo ? 1.0 : -1.0, changed);
    Matrix& component = components.emplace_back();
    ADDBO(fragments.owner, count, changed, component);
    // The factor 2 makes the sum a spin's Mayer component. It must be on the scale of
    // results.spin_components, because BOXPRINT adds the two.
    for (std::size_t i = 0; i < count * count; ++i) component.data()[i] *= 2.0;
    console << ".";
  }
  const char* spin_name = spin == 1 ? "alpha" : "beta";
  report.end_line();
  if (lumo) {
    report.write_free("Mayer bond orders B(AB) after addition of an electron to ", spin_name,
                      "-spin LUMOs");
    report.write_free("- Fragments -   GS   LUMO    LUMO+1  LUMO+2  LUMO+3  LUMO+4  LUMO+5");
  } else {
    report.write_free("Mayer bond orders B(AB) after electron removal from ", spin_name,
                      "-spin HOMOs");
    report.write_free("- Fragments -   GS   HOMO    HOMO-1  HOMO-2  HOMO-3  HOMO-4  HOMO-5");
  }
  BOXPRINT(report, side, spin, n, fragments.count, fragments.symbols, results.spin_components[0],
           results.spin_components[1], components);
}

}  // namespace

void analyse_frontier_orbitals(const Header& header, const Fragments& fragments,
                               const Orbitals& orbitals, const Densities& densities,
                               const FragmentResults& results, TextWriter& report,
                               TextWriter& console) {
  const auto nbf = static_cast<std::size_t>(header.nbf);
  // Allocated once for the whole analysis; each orbital overwrites it completely, so nothing has
  // to be cleared between them.
  Matrix changed(nbf, nbf);
  console.end_line();
  console.write_free("Evaluating bonding character of the frontier orbitals...");
  report.end_line();
  report.write_free("========  EVALUATION OF BONDING CHARACTER OF THE FRONTIER ORBITALS  ========");
  report.write_free("=================  VIA EVALUATION OF MAYER BOND ORDERS  ====================");
  report.end_line();
  report.write_free("A = anti-bonding character; B = bonding character");
  for (int s = 1; s <= header.density_spins(); ++s) {
    console << (s == 1 ? " 0% " : " 50% ");
    // The number of empty MOs limits the LUMO table: 10 MOs with 7 occupied give min(6, 3) = 3
    // columns. With none empty, n is 0 and the rows hold the ground-state value alone.
    const int occupied = header.nel[static_cast<std::size_t>(s) - 1];
    // The LUMO table stands even when every MO is occupied; the HOMO table needs an electron.
    write_frontier_table(FrontierSide::kLumo, s, std::min(kFrontierOrbitals, header.nmo - occupied),
                         header, fragments, orbitals, densities, results, changed, report, console);
    const int homos = std::min(kFrontierOrbitals, occupied);
    if (homos > 0)
      write_frontier_table(FrontierSide::kHomo, s, homos, header, fragments, orbitals, densities,
                           results, changed, report, console);
  }
  console.write_free("100%");
  report.write_free(std::string(76, '='));
}

void BOXPRINT(TextWriter& report, FrontierSide side, int spin, int n, int center_count,
              const std::vector<std::string>& symbols, const Matrix& mb_alpha,
              const Matrix& mb_beta, const std::vector<Matrix>& changed) {
  // Only the chosen spin's density changes, so the other spin's ground-state component is added
  // unaltered to each changed one.
  const Matrix& unchanged = spin == 1 ? mb_beta : mb_alpha;
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int a = 1; a < center_count; ++a) {
    for (int b = a + 1; b <= center_count; ++b) {
      const double ground = mb_alpha(b, a) + mb_beta(b, a);
      bool shown = ground > kFrontierThreshold;
      for (int k = 1; k <= n; ++k) {
        x[k - 1] = changed[k - 1](b, a) + unchanged(b, a);
        // One large value is enough to show the pair. A ground value of 0.05 with a changed value
        // of 0.20 prints the row, and the rise of 0.15 is marked.
        shown = shown || x[k - 1] > kFrontierThreshold;
      }
      if (!shown) continue;
      report << fmt::I(a, 5) << fmt::left_justify(symbols[a - 1], 2) << fmt::I(b, 5)
             << fmt::left_justify(symbols[b - 1], 2) << fmt::F(ground, 6, 2);
      // The marks use the unrounded difference, so they can disagree with what the two printed
      // decimals suggest.
      for (int k = 1; k <= n; ++k)
        report << fmt::F(x[k - 1], 6, 2) << change_mark(side, x[k - 1] - ground);
      report.end_line();
    }
  }
}

void changed_ps_product(const Matrix& ps, double ps_scale, const std::vector<double>& c,
                        const std::vector<double>& sc, double sign, Matrix& changed) {
  const std::size_t nbf = c.size();
  // Each column gets a multiple of c, which costs NBF^2 steps in all. With ps_scale 0.5, ps(1,1) =
  // 2, c = 0.6, sc = 0.5 and sign -1, the element becomes 1 - 0.3 = 0.7.
  for (std::size_t j = 1; j <= nbf; ++j) {
    const double scaled = sign * sc[j - 1];
    const double* from = ps.column(j);
    double* to = changed.column(j);
    for (std::size_t i = 0; i < nbf; ++i) to[i] = ps_scale * from[i] + c[i] * scaled;
  }
}

}  // namespace qorix::bondorder
