#pragma once
// The composition of every MO of every spin set, block by block, with the report table, the HTML
// rows and the per-MO results kept for the later sections.
#include "common/matrix.hpp"
#include "composition/report_header.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

// MOs are read and analysed in panels of whole blocks of ten, formatted kPanelWidth at a time.
inline constexpr int kPanelWidth = 200;
// A panel is a fifth of the basis, from kPanelWidth up to kWidestPanel MOs: wide enough that the
// Mulliken product runs at full speed and the MMPA tiles keep every core busy to its end, narrow
// enough that the panel buffers stay a small part of the run's memory.
inline constexpr int kWidestPanel = 4 * kPanelWidth;
inline int panel_width_for(int basis_count) {
  const int scaled = basis_count / 50 * 10;
  return scaled < kPanelWidth ? kPanelWidth : scaled > kWidestPanel ? kWidestPanel : scaled;
}

// Reads the MOs from files.coefficients on, writes their table on the report (and the HTML
// report) and fills the results; the overlap matrix is nbf x nbf for MPA and MMPA.
void run_composition_loop(const Calculation& calculation, const Options& options,
                          const Fragments& fragments, const Matrix& overlap, LoopResults& results,
                          Outputs& outputs, LoopFiles& files);

}  // namespace qorix::composition
