#pragma once
// The fo-bh3co fixture (BH3 + CO) converted by the suite's converter, and the fragment-orbital
// quantities computed from it by plain code of the tests' own: the LCFO-MO matrix F^-1 C, the FO
// overlap matrix F^T S F and the charge decomposition sums over FO pairs.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "conversion/converted_files.hpp"

namespace qorix::testing {

struct FoBh3Co {
  static constexpr int kFragments = 2;
  int n = 0, occupied = 0;
  std::vector<int> basis, fragment_occupied;  // per fragment
  std::vector<int> sigma;                     // signed fragment index of each FO
  Matrix mo, overlap, fo;                     // C, S and the block-diagonal F

  // Converts one log of the fixture as Gaussian output, the way the driver hands it over.
  static ConvertedFiles convert(const std::string& log) {
    std::filesystem::copy_file(fixtures() / "fo-bh3co" / log, "INPUT.qor",
                               std::filesystem::copy_options::overwrite_existing);
    run_converter(18, log);
    return read_converted();
  }

  // Runs in a TempDir; the converter must be built and the fixture present.
  FoBh3Co() {
    const ConvertedFiles molecule = convert("complex.log");
    n = molecule.nbf;
    occupied = molecule.occupied[0];
    mo = Matrix(n, n);
    overlap = Matrix(n, n);
    fo = Matrix(n, n);
    for (int i = 1; i <= n; ++i)
      for (int mu = 1; mu <= n; ++mu) {
        mo(mu, i) = molecule.c(i, mu, 1);
        overlap(mu, i) = molecule.s(mu, i);
      }
    int offset = 0;
    for (const char* log : {"fragm1.log", "fragm2.log"}) {
      const ConvertedFiles fragment = convert(log);
      basis.push_back(fragment.nbf);
      fragment_occupied.push_back(fragment.occupied[0]);
      for (int j = 1; j <= fragment.nbf; ++j) {
        sigma.push_back(j <= fragment.occupied[0] ? static_cast<int>(basis.size())
                                                   : -static_cast<int>(basis.size()));
        for (int mu = 1; mu <= fragment.nbf; ++mu) fo(offset + mu, offset + j) = fragment.c(j, mu, 1);
      }
      offset += fragment.nbf;
    }
  }

  // L = F^-1 C by Gauss-Jordan elimination with partial pivoting on [F | C].
  Matrix plain_lcfo() const {
    Matrix a = fo, x = mo;
    for (int col = 1; col <= n; ++col) {
      int pivot = col;
      for (int r = col + 1; r <= n; ++r)
        if (std::fabs(a(r, col)) > std::fabs(a(pivot, col))) pivot = r;
      for (int c = 1; c <= n; ++c) {
        std::swap(a(col, c), a(pivot, c));
        std::swap(x(col, c), x(pivot, c));
      }
      const double d = a(col, col);
      for (int c = 1; c <= n; ++c) {
        a(col, c) /= d;
        x(col, c) /= d;
      }
      for (int r = 1; r <= n; ++r) {
        if (r == col || a(r, col) == 0.0) continue;
        const double factor = a(r, col);
        for (int c = 1; c <= n; ++c) {
          a(r, c) -= factor * a(col, c);
          x(r, c) -= factor * x(col, c);
        }
      }
    }
    return x;
  }

  // S' = F^T S F.
  Matrix plain_fo_overlap() const {
    Matrix sf(n, n), result(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) sf(i, j) += overlap(i, k) * fo(k, j);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) result(i, j) += fo(k, i) * sf(k, j);
    return result;
  }

  // Donation d(a, b), repulsion r(1, 2) and residue Delta(1, 2) summed over the occupied MOs:
  // 2 C'(p,i) C'(q,i) S'(p,q) over the FO pairs concerned.
  struct Sums {
    double donation[3][3] = {};
    double repulsion = 0.0, residue = 0.0;
  };
  Sums plain_cda(const Matrix& lcfo, const Matrix& fo_overlap) const {
    Sums sums;
    for (int i = 1; i <= occupied; ++i) {
      for (int p = 1; p <= n; ++p) {
        for (int q = 1; q <= n; ++q) {
          const int sp = sigma[p - 1], sq = sigma[q - 1];
          if (std::abs(sp) >= std::abs(sq)) continue;  // each pair of fragments once, p in 1
          const double term = 2.0 * lcfo(p, i) * lcfo(q, i) * fo_overlap(p, q);
          if (sp > 0 && sq < 0) sums.donation[sp][-sq] += term;
          if (sp < 0 && sq > 0) sums.donation[sq][-sp] += term;
          if (sp > 0 && sq > 0) sums.repulsion += term;
          if (sp < 0 && sq < 0) sums.residue += term;
        }
      }
    }
    return sums;
  }
};

}  // namespace qorix::testing
