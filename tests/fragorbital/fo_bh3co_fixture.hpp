#pragma once
// Fragment-orbital quantities computed by plain code of the tests' own (the LCFO-MO matrix F^-1 C,
// the FO overlap matrix F^T S F and the charge decomposition sums over FO pairs), and the
// fo-bh3co fixture (BH3 + CO) converted by the suite's converter.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "conversion/converted_files.hpp"

namespace qorix::testing {

// L = F^-1 C by Gauss-Jordan elimination with partial pivoting on [F | C].
inline Matrix plain_lcfo(const Matrix& f, const Matrix& c) {
  const std::size_t n = f.rows();
  Matrix a = f, x = c;
  for (std::size_t col = 1; col <= n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r <= n; ++r)
      if (std::fabs(a(r, col)) > std::fabs(a(pivot, col))) pivot = r;
    for (std::size_t k = 1; k <= n; ++k) {
      std::swap(a(col, k), a(pivot, k));
      std::swap(x(col, k), x(pivot, k));
    }
    const double d = a(col, col);
    for (std::size_t k = 1; k <= n; ++k) {
      a(col, k) /= d;
      x(col, k) /= d;
    }
    for (std::size_t r = 1; r <= n; ++r) {
      if (r == col || a(r, col) == 0.0) continue;
      const double factor = a(r, col);
      for (std::size_t k = 1; k <= n; ++k) {
        a(r, k) -= factor * a(col, k);
        x(r, k) -= factor * x(col, k);
      }
    }
  }
  return x;
}

// S' = F^T S F.
inline Matrix plain_fo_overlap(const Matrix& f, const Matrix& s) {
  const std::size_t n = f.rows();
  Matrix sf(n, n), result(n, n);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t k = 1; k <= n; ++k) sf(i, j) += s(i, k) * f(k, j);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t k = 1; k <= n; ++k) result(i, j) += f(k, i) * sf(k, j);
  return result;
}

// Donation d(a, b) between two fragments, repulsion r(1, 2) and residue Delta(1, 2) summed over
// the occupied MOs: 2 C'(p,i) C'(q,i) S'(p,q) over the FO pairs concerned.
struct PlainCda {
  double donation[3][3] = {};
  double repulsion = 0.0, residue = 0.0;
};
inline PlainCda plain_cda(const Matrix& lcfo, const Matrix& fo_overlap,
                          const std::vector<int>& sigma, int occupied) {
  PlainCda sums;
  const int n = static_cast<int>(sigma.size());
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

struct FoBh3Co {
  static constexpr int kFragments = 2;
  int n = 0, occupied = 0;
  std::vector<int> basis, fragment_occupied;  // per fragment
  std::vector<int> sigma;                     // signed fragment index of each FO
  Matrix mo, overlap, fo;                     // C, S and the block-diagonal F

  // Converts one log of the fixture as Gaussian output and moves the converter's files into
  // place the way the driver does (INPUT.c for the molecule, INPUT.c<k> for fragment k).
  static ConvertedFiles convert(const std::string& log, int k) {
    std::filesystem::copy_file(fixtures() / "fo-bh3co" / log, "INPUT.qor",
                               std::filesystem::copy_options::overwrite_existing);
    run_converter(18, log);
    ConvertedFiles files = read_converted();
    for (const char* extension : {"c", "e", "g", "o", "aa", "ab", "ao"}) {
      const std::string from = std::string("qorix.") + extension;
      if (std::filesystem::exists(from))
        std::filesystem::rename(from, "INPUT." + std::string(extension) + (k > 0 ? std::to_string(k) : ""));
    }
    return files;
  }

  // Runs in a TempDir, which then holds the intermediate files of all three calculations; the
  // converter must be built and the fixture present.
  FoBh3Co() {
    const ConvertedFiles molecule = convert("complex.log", 0);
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
      const ConvertedFiles fragment = convert(log, static_cast<int>(basis.size()) + 1);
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

};

}  // namespace qorix::testing
