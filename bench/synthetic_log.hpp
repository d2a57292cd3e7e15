#pragma once
// A Gaussian 09 log of a synthetic calculation, in the column layout of real logs (the overlap
// printout and the full MO coefficients, including the shifted MO rows of logs with more than
// 999 basis functions): carbon atoms with five functions each (1S 2S 2PX 2PY 2PZ), one hydrogen
// filling up when N is not a multiple of 5.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/matrix.hpp"
#include "synthetic_system.hpp"

namespace qorix::bench {

// A D14.6 field as Gaussian prints it: " 0.248362D+00" right-justified in 14 columns.
inline void put_d14(std::string& out, double v) {
  char buf[48];  // room for any exponent the compiler cannot rule out
  if (v == 0.0) {
    out += "  0.000000D+00";
    return;
  }
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  double mantissa = std::fabs(v) / std::pow(10.0, exponent);
  long digits = std::lround(mantissa * 1e6);
  if (digits >= 1000000) {
    digits /= 10;
    ++exponent;
  }
  std::snprintf(buf, sizeof buf, "%s0.%06ldD%c%02d", v < 0 ? " -" : "  ", digits,
                exponent < 0 ? '-' : '+', std::abs(exponent));
  out += buf;
}

inline void put_f10(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10.5f", v);
  out += buf;
}

// overlap(i, j) and coefficient(bf, mo) give the printed values (1-based); energies run evenly
// from -10 to 10 hartree. Returns false when the file cannot be written.
template <typename Overlap, typename Coefficient>
bool write_gaussian_log(const std::string& path, int n, Overlap overlap, Coefficient coefficient) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string out;
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), f);
    out.clear();
  };
  const int carbons = n / 5, hydrogens = n % 5;
  const int electrons = 6 * carbons + hydrogens + (hydrogens % 2);
  const int occupied = electrons / 2;
  char line[256];
  out += " Entering Gaussian System, Link 0=g09\n";
  out += " Gaussian 09:  EM64L-G09RevD.01 24-Apr-2013\n";
  out += " %chk=bench.chk\n";
  out += " ----------------------------------------------\n";
  out += " #p b3lyp/sto-3g pop=full iop(3/33=1) nosym\n";
  out += " ----------------------------------------------\n";
  std::snprintf(line, sizeof line, " Charge = %2d Multiplicity = 1\n", hydrogens % 2);
  out += line;
  std::snprintf(line, sizeof line, " Stoichiometry    C%dH%d\n", carbons, hydrogens);
  out += line;
  std::snprintf(line, sizeof line,
                " %5d basis functions,  %5d primitive gaussians,  %5d cartesian basis functions\n",
                n, 3 * n, n);
  out += line;
  std::snprintf(line, sizeof line, " %5d alpha electrons    %5d beta electrons\n", occupied, occupied);
  out += line;

  out += " *** Overlap *** \n";
  for (int offset = 0; offset < n; offset += 5) {
    const int width = std::min(5, n - offset);
    out += "       ";
    for (int j = 1; j <= width; ++j) {
      std::snprintf(line, sizeof line, "%14d", offset + j);
      out += line;
    }
    out += '\n';
    for (int row = offset + 1; row <= n; ++row) {
      std::snprintf(line, sizeof line, " %6d", row);
      out += line;
      const int values = std::min(width, row - offset);
      for (int j = 1; j <= values; ++j) put_d14(out, offset + j == row ? 1.0 : overlap(row, offset + j));
      out += '\n';
    }
    if (out.size() > (1 << 22)) flush();
  }
  std::snprintf(line, sizeof line, " NBasis=  %5d NAE=  %5d NBE=  %5d NFC=     0 NFV=     0\n", n,
                occupied, occupied);
  out += line;
  std::snprintf(line, sizeof line, " NBsUse= %5d 1.00D-06 EigRej= -1.00D+00 NBFU= %5d\n", n, n);
  out += line;
  out += " SCF Done:  E(RB3LYP) =  -1234.56789012     A.U. after   12 cycles\n";

  static const char* kShells[5] = {"1", "2", "2", "2", "2"};
  static const char* kTypes[5] = {"S", "S", "PX", "PY", "PZ"};
  out += "     Molecular Orbital Coefficients:\n";
  for (int offset = 0; offset < n; offset += 5) {
    const int width = std::min(5, n - offset);
    out += "                    ";
    for (int j = 1; j <= width; ++j) {
      std::snprintf(line, sizeof line, "%10d", offset + j);
      out += line;
    }
    out += "\n                     ";
    for (int j = 1; j <= width; ++j) out += offset + j <= occupied ? "   (A)--O " : "   (A)--V ";
    out += "\n     Eigenvalues --  ";
    for (int j = 1; j <= width; ++j) put_f10(out, -10.0 + 20.0 * (offset + j) / n);
    out += '\n';
    for (int bf = 1; bf <= n; ++bf) {
      const int atom = (bf - 1) / 5 + 1;
      const bool first = (bf - 1) % 5 == 0;
      const bool hydrogen = atom > carbons;
      // Index, then the descriptor (atom, element, shell number, AO type): cols 1-5 and 6-17
      // up to 999 functions, cols 2-6 and 8-19 beyond; coefficients from col 22 in both.
      const std::string atom_text = first ? std::to_string(atom) : "";
      const char* element = first ? (hydrogen ? "H" : "C") : "";
      std::snprintf(line, sizeof line, n > 999 ? " %5d %-4s%-2s%2s%-4s  " : "%5d%-4s%-2s%2s%-4s    ", bf,
                    atom_text.c_str(), element, kShells[(bf - 1) % 5], kTypes[(bf - 1) % 5]);
      out += line;
      for (int j = 1; j <= width; ++j) put_f10(out, coefficient(bf, offset + j));
      out += '\n';
    }
    if (out.size() > (1 << 22)) flush();
  }
  out += "     Density Matrix:\n";
  out += " Test job not archived.\n";
  out += " Normal termination of Gaussian 09.\n";
  flush();
  return std::fclose(f) == 0;
}

// The log of the synthetic system of N functions (build_system): an overlap matrix and orbitals
// with C^T S C = I, so that a whole job runs on it.
inline bool write_synthetic_system_log(const std::string& path, int n) {
  Matrix s, c;
  build_system(static_cast<std::size_t>(n), s, c);
  return write_gaussian_log(
      path, n, [&](int i, int j) { return s(static_cast<std::size_t>(i), static_cast<std::size_t>(j)); },
      [&](int bf, int mo) { return c(static_cast<std::size_t>(bf), static_cast<std::size_t>(mo)); });
}

}  // namespace qorix::bench
