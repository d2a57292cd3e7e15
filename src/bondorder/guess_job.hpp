#pragma once
// The Gaussian guess job Qorix-guess-cards.gjf: the calculation's own route and title, the
// geometry from the geometry tool and the MO coefficients of every spin as the initial guess.
#include <array>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

inline constexpr const char* kGuessJobFile = "Qorix-guess-cards.gjf";
inline constexpr const char* kGeometryFile = "Qorix-fragments.xyz";

// Runs the geometry tool on INPUT.qor, then writes the whole job: checkpoint line, resources,
// route with GUESS=CARDS, title and notes, charge and multiplicity, the geometry (left out, with
// a console line, when the tool ended normally without writing any: no file, or an empty one,
// which is removed), and one block of orbitals per density spin (coefficients as Orbitals holds
// them; one spin set serves both spins). A tool that did not end normally (ended by a signal, or
// exited non-zero, as it does when it cannot write its output) stops the run with error 205
// naming it, before the job is created.
void write_guess_job(const Header& header, const std::array<Matrix, 2>& coefficients,
                     TextWriter& console);

// One spin's block: "   -1", then each MO (column of c, nbf x nmo) with its coefficients five
// to a record.
void write_guess_orbitals(TextWriter& job, const Matrix& c);

}  // namespace qorix::bondorder
