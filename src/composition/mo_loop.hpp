#pragma once
// The composition of every MO of every spin set, block by block, with the report table, the HTML
// rows and the per-MO results kept for the later sections.
#include "composition/report_header.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

// MOs read and analysed together (a whole number of blocks of ten).
inline constexpr int kPanelWidth = 200;

void run_composition_loop(RunState& state, LoopFiles& files);

}  // namespace qorix::composition
