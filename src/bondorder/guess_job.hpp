#pragma once
// The Gaussian guess job Qorix-guess-cards.gjf: the calculation's own route and title, the
// geometry from the geometry tool and the MO coefficients of every spin as the initial guess.
#include <string>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

inline constexpr const char* kGuessJobFile = "Qorix-guess-cards.gjf";
inline constexpr const char* kGeometryFile = "Qorix-fragments.xyz";

struct GuessJobCounts {
  int charge = 0;
  int alpha_electrons = 0, beta_electrons = 0;
};

// Runs the geometry tool on INPUT.qor and writes the job up to the format record of the
// orbitals: checkpoint line, resources, route with GUESS=CARDS, title and notes, charge and
// multiplicity, the geometry (left out, with a console line, when the tool wrote none).
TextWriter open_guess_job(const GuessJobCounts& counts, TextWriter& console);
// One spin's block: "   -1", then each of the first mo_count MOs (rows of c) with its
// basis_count coefficients, five to a record.
void write_guess_orbitals(TextWriter& job, const Matrix& c, int mo_count, int basis_count);
// The closing records.
void close_guess_job(TextWriter& job);

}  // namespace qorix::bondorder
