#pragma once
// The composition of every MO of every spin set, block by block, with the report table, the HTML
// rows and the per-MO results kept for the later sections.
#include "composition/report_header.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

// MOs read and analysed together (a whole number of blocks of ten). The Mulliken products keep
// this width: the BLAS sums of a product depend on its shape, and the reports on their last bits.
inline constexpr int kPanelWidth = 200;
// MMPA, whose sums are the same for every width, takes wider panels: a hundred tiles of eight
// MOs keep every core busy to the end of each panel. Below 4,000 basis functions the panel
// narrows with the basis (to kPanelWidth at most), so that its buffers stay a small part of
// the run's memory where the matrices themselves are small.
inline constexpr int kMmpaPanelWidth = 4 * kPanelWidth;
inline int mmpa_panel_width(int basis_count) {
  const int scaled = basis_count / 50 * 10;  // a fifth of the basis, in whole blocks of ten
  return scaled < kPanelWidth ? kPanelWidth : scaled > kMmpaPanelWidth ? kMmpaPanelWidth : scaled;
}

void run_composition_loop(RunState& state, LoopFiles& files);

}  // namespace qorix::composition
