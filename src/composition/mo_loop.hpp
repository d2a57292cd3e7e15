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
// MOs keep every core busy to the end of each panel.
inline constexpr int kMmpaPanelWidth = 4 * kPanelWidth;

void run_composition_loop(RunState& state, LoopFiles& files);

}  // namespace qorix::composition
