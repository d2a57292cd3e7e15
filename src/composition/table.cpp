/*
 * Turns the compositions of one block of up to ten MOs into fixed-width report lines and, one MO
 * at a time, into rows of an HTML table. A caller sizes the block with reset, fills its values,
 * energies and symmetry labels, and then passes it to PECHAT or write_html_row, which only read
 * it. Text rows share one layout, a 12-character label followed by 8 characters per MO, so each
 * helper that supplies a label or field has to keep those widths. An HTML table needs its start,
 * rows and end written in that order.
 */
#include "composition/table.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "common/sort_copy.hpp"

namespace qorix::composition {
namespace {

bool significant(double value) { return std::fabs(value) >= kThreshold001; }

std::string percent(double value) { return fmt::F(value, 8, 2); }

// Both numbered forms fill the 12-character label column: 5 + 4 + 2 + 1 for an atom, 6 + 5 + 1 for
// a fragment. The HTML setting is tested first and so overrides the atom mode.
std::string row_label(const Fragments& fragments, int f) {
  if (fragments.html) return fmt::left_justify(fragments.ao_labels[static_cast<std::size_t>(f - 1)], 12);
  if (fragments.mode == kModeAtoms)
    return "ATOM#" + fmt::I(f, 4) + fmt::left_justify(fragments.element_symbols[static_cast<std::size_t>(f - 1)], 2) + ":";
  return " FRAG#" + fmt::I(f, 5) + ":";
}

}  // namespace

void CompositionBlock::reset(int fragments, int shell_types, int pairs, int columns) {
  nf = fragments;
  nsh = shell_types;
  pair_count = pairs;
  width = columns;
  // Each fragment owns nsh + 2 consecutive slots: net, shells, gross. With nf = 3 and nsh = 2, the
  // net part of fragment 2 in column 1 is element (0 * 3 + 1) * 4 - 1 + 1 = 4. Room is made for
  // the full block width even when fewer columns are used; energies and symmetry keep their old
  // contents.
  values.assign(static_cast<std::size_t>(nf) * static_cast<std::size_t>(nsh + 2) * kBlockWidth, 0.0);
  op.assign(static_cast<std::size_t>(std::max(pairs, 1)) * kBlockWidth, 0.0);
}

void WRITELINE(TextWriter& out, int n) { out.line(std::string(static_cast<std::size_t>(12 + 8 * n), '-')); }

// The sign takes a column too: -12345.6 fills all eight with one decimal and would overflow with
// two.
std::string energy_field(double energy) {
  return std::fabs(energy) < 1000.0 ? fmt::F(energy, 8, 2) : fmt::F(energy, 8, 1);
}

bool energy_fits_table(double energy) { return energy_field(energy).front() != '*'; }

// Numbers of one and two digits get different padding so that the label stays 8 characters wide.
// With homo = 20, MO 22 gives "  LUMO+1" and MO 31 gives " LUMO+10"; below the HOMO the minus
// comes from the number itself, as in " HOMO-10" for MO 10.
std::string frontier_label(int m, int homo) {
  if (m == homo) return "    HOMO";
  if (m == homo + 1) return "    LUMO";
  if (m > homo + 1) {
    const int k = m - homo - 1;
    return k <= 9 ? "  LUMO+" + fmt::I(k, 1) : " LUMO+" + fmt::I(k, 2);
  }
  const int k = m - homo;
  return k >= -9 ? "  HOMO" + fmt::I(k, 2) : " HOMO" + fmt::I(k, 3);
}

void PECHAT(TextWriter& report, const Calculation& calc, const Options& options,
            const Fragments& fragments, int spin, int offset, const CompositionBlock& b) {
  const int n = b.width;
  const int homo = calc.nocc[static_cast<std::size_t>(spin - 1)];
  std::string line = spin == 1 ? "  Alpha MO:" : "   Beta MO:";
  for (int c = 1; c <= n; ++c) line += fmt::I(offset + c, 8);
  report.line(line);
  // The limit keeps the distance from the frontier within the two digits frontier_label has room
  // for: offset = homo + 79 reaches LUMO+88 at most in a block of ten.
  if (std::abs(offset - homo) < 80) {
    line.assign(12, ' ');
    for (int c = 1; c <= n; ++c) line += frontier_label(offset + c, homo);
    report.line(line);
  }
  line = " Energy(eV):";
  for (int c = 1; c <= n; ++c) line += energy_field(b.energies[static_cast<std::size_t>(c - 1)]);
  report.line(line);
  line = "   Symmetry: ";
  for (int c = 1; c <= n; ++c)
    line += "   " + fmt::left_justify(b.symmetry[static_cast<std::size_t>(c - 1)], 4) + " ";
  report.line(line);
  report.line("============" + std::string(static_cast<std::size_t>(8 * n), '='));

  // The slot number indexes this list directly, so a block may have no more than six shell types.
  static const char* const kShellLabels[] = {" s orbitals:", " p orbitals:", " d orbitals:",
                                             " f orbitals:", " g orbitals:", " h orbitals:"};
  const bool shells_on = fragments.spdf > 0;
  bool previous_ended_with_line = false;
  for (int f = 1; f <= b.nf; ++f) {
    const bool selected = shells_on && fragments.spdf_selection[static_cast<std::size_t>(f - 1)] > 0;
    bool has_shells = false;
    for (int l = 0; l < b.nsh && !has_shells; ++l)
      for (int c = 1; c <= n; ++c)
        if (significant(b.at(f, l, c))) has_shells = true;
    // A rule sets off the shell breakdown from the row above, unless that row already ended with
    // one or this is the first fragment, which follows the heading's line of equals signs.
    if (selected && f != 1 && has_shells && !previous_ended_with_line) WRITELINE(report, n);
    line = row_label(fragments, f);
    for (int c = 1; c <= n; ++c) line += percent(b.at(f, b.nsh, c));
    report.line(line);
    if (options.net_populations) {
      bool any = false;
      for (int c = 1; c <= n; ++c) any = any || significant(b.at(f, -1, c));
      if (any) {
        line = " Net pop.(%)";
        for (int c = 1; c <= n; ++c) line += percent(b.at(f, -1, c));
        report.line(line);
      }
    }
    previous_ended_with_line = false;
    if (selected) {
      bool wrote = false;
      for (int l = 0; l < b.nsh; ++l) {
        bool any = false;
        for (int c = 1; c <= n; ++c) any = any || significant(b.at(f, l, c));
        if (!any) continue;
        line = kShellLabels[l];
        for (int c = 1; c <= n; ++c) line += percent(b.at(f, l, c));
        report.line(line);
        wrote = true;
      }
      if (wrote) {
        WRITELINE(report, n);
        previous_ended_with_line = true;
      }
    }
  }
  if (fragments.overlap_populations && !options.hide_overlap_populations) {
    // Pairs are numbered row by row through the upper triangle: for four fragments, (1,2), (1,3),
    // (1,4), (2,3) are 1 to 4. Whoever fills the block must use the same order.
    int p = 0;
    for (int a = 1; a < b.nf; ++a) {
      for (int bb = a + 1; bb <= b.nf; ++bb) {
        ++p;
        line = "OP(" + fmt::I(a, 2) + " & " + fmt::I(bb, 2) + " )";
        for (int c = 1; c <= n; ++c) {
          const double v = b.pair(p, c);
          line += std::fabs(v) < 10.0 ? fmt::F(v, 8, 3) : fmt::F(v, 8, 1);
        }
        report.line(line);
      }
    }
  }
}

void write_html_spin_heading(TextWriter& html, int spin) {
  html.write_free(spin == 1 ? "<p><b>COMPOSITION OF ALPHA-SPIN MOLECULAR ORBITALS (%)</b></p>"
                            : "<p><b>COMPOSITION OF BETA-SPIN MOLECULAR ORBITALS (%)</b></p>");
}

void write_html_table_start(TextWriter& html) {
  for (const char* text :
       {"<table border=1>", "<tr><td><b>MO#</b></td>", "<td><b>Energy(eV)</b></td>",
        "<td><b>Symm</b></td>", "<td><b>Composition in terms of most important AOs</b>",
        "<br><FONT SIZE=2>(signs indicate the signs of the corresponding LCAO-MO coefficients</font></td></tr>"})
    html.write_free(text);
}

void write_html_table_end(TextWriter& html) { html.write_free("</table>"); }

void write_html_row(TextWriter& html, const Calculation& calc, const Fragments& fragments,
                    int spin, int mo, const CompositionBlock& b, int column,
                    const double* coefficients) {
  const int ns = std::min(6, calc.nbf);
  std::array<double, 6> value{};
  std::array<int, 6> fragment{};
  for (int k = 1; k <= ns && k <= b.nf; ++k) {
    value[static_cast<std::size_t>(k - 1)] = b.at(k, b.nsh, column);
    fragment[static_cast<std::size_t>(k - 1)] = k;
  }
  // The code below relies on ascending magnitude, with the weakest kept entry first and each
  // fragment number moving with its value.
  SORT(ns, value.data(), fragment.data());
  for (int f = ns + 1; f <= b.nf; ++f) {
    const double g = b.at(f, b.nsh, column);
    // A stronger fragment displaces the weakest kept one, and sorting again restores the order. If
    // the weakest is 2.0, a share of -4.0 replaces it, since magnitudes are compared.
    if (std::fabs(g) > std::fabs(value[0])) {
      value[0] = g;
      fragment[0] = f;
      SORT(ns, value.data(), fragment.data());
    }
  }
  const std::string label = fmt::left_justify(b.symmetry[static_cast<std::size_t>(column - 1)], 4);
  // The first character stays on the line and the rest becomes a subscript; padding to four
  // characters keeps both cuts within the string.
  const std::string cell = label.substr(0, 1) + "<sub>" + label.substr(1, 3) + "</sub> ";
  html.line(" <tr><td align=\"right\">" + fmt::I(mo, 4) + "</td><td align=\"right\">" +
            fmt::F(b.energies[static_cast<std::size_t>(column - 1)], 12, 3) +
            "</td><td align=\"center\">" + cell + "</td><td>");
  const int homo = calc.nocc[static_cast<std::size_t>(spin - 1)];
  if (mo == homo) html.write_free("<b>HOMO</b> ");
  if (mo == homo + 1) html.write_free("<b>LUMO</b>");
  for (int k = ns; k >= 1; --k) {
    const double g = value[static_cast<std::size_t>(k - 1)];
    // Ending here also keeps unfilled entries, whose value and fragment number are 0, from being
    // used as an index when there are fewer than ns fragments.
    if (std::fabs(g) < 0.5) break;
    const int f = fragment[static_cast<std::size_t>(k - 1)];
    // The fragment number serves as the coefficient's index, so these rows presume that each
    // fragment is a single basis function, in basis order. The printed sign is the coefficient's,
    // not that of the percentage.
    const double coefficient = coefficients[f - 1];
    html.line(std::string(" ") + (coefficient > 0.0 ? " +" : " -") + fmt::F(g, 6, 1) + "% <i>" +
              fmt::A(fragments.ao_labels[static_cast<std::size_t>(f - 1)], 20) + "</i>");
  }
  html.write_free("</td></tr>");
}

}  // namespace qorix::composition
