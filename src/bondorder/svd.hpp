#pragma once
// Singular value decomposition of a real matrix by Householder bidiagonalisation and implicit-shift
// QR sweeps (Golub-Reinsch). The alpha/beta pairing takes the singular values of the MO overlap
// matrix as the overlaps of corresponding orbitals.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// sqrt(a^2 + b^2) without squaring a very large or very small number.
double PYTHAG(double a, double b);

// What a singular value that has not converged after 29 sweeps asks of the user before its
// 30th and last sweep: the console line "no convergence in svdcmp" and a typed line. A typed
// command is run and the message shown again; an empty line or the end of input goes on.
struct ConvergencePause {
  TextWriter* console = nullptr;                              // standard output when null
  std::function<std::optional<std::string>()> read_line;      // the console when empty
  std::function<int(std::string_view command)> run_command;  // the platform starter when empty
  void operator()() const;
};

// Decomposes the leading m x n block of a into U diag(w) V^T. On return that block of a holds U
// (orthonormal columns), w (resized to n) the singular values in the order the sweeps leave
// them (not sorted), and the leading n x n block of v the matrix V itself (not its transpose).
// a must have at least m rows and n columns, v at least n of each.
void SVDCMP(Matrix& a, std::size_t m, std::size_t n, std::vector<double>& w, Matrix& v,
            const ConvergencePause& pause = {});

}  // namespace qorix::bondorder
