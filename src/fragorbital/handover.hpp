#pragma once
// The end of an analysis run: the fragment table and map for Qorix-S, the Qorix-S run and the
// status record.
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// INPUT.s03: per fragment calculation the label "CDA fragment k" and the counts 0, NBF(k), NBF(k).
void write_fragment_table_file(const CalculationTable& table);
// INPUT.ind: mode 0 and, per basis function, the fragment calculation it comes from.
void write_fragment_map_file(const CalculationTable& table);
// Starts Qorix-S and waits for it. Qorix-S that could not be started, was ended by a signal or
// exited non-zero without its own error record stops Qorix-FO with error 205 naming it.
void run_composition_program(TextWriter& console);
// jobstat.txt: 0, 1, NF, package code, CDA flag, unless Qorix-S left an error code there, which
// stays so that the job end reports the failure.
void write_final_status(const CalculationTable& table, const Options& options);

}  // namespace qorix::fragorbital
