#pragma once
// The small sorting routines of Qorix-L; its eigen-solver is the shared one.
#include <span>

#include "common/fortran_format.hpp"
#include "common/linear_algebra.hpp"

namespace qorix::bondorder {

// Ascending straight insertion; equal values keep their order.
void SORT(std::span<double> values);

// The min(6, n) lowest values, ascending, under their heading in the report.
void SORTS(TextWriter& report, std::span<const double> values);

}  // namespace qorix::bondorder
