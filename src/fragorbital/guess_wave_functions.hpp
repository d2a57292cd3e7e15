#pragma once
// Guess wave functions of the whole system from the fragments' converged orbitals: the Gaussian
// job Qorix-fragment-wave.gjf (guess read from cards) and the GAMESS(US) orbital group
// Qorix-fragment-wave.dat ($VEC). Every occupied FO comes before every unoccupied one.
#include <functional>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

inline constexpr const char* kGaussianGuessFile = "Qorix-fragment-wave.gjf";
inline constexpr const char* kGamessGuessFile = "Qorix-fragment-wave.dat";

// What the guess needs of each fragment k = 1..NF (entry k - 1), from the headers with the spin
// map applied.
struct GuessFragments {
  std::vector<int> basis_count;       // NBF(k)
  std::vector<int> spin_sets;         // 1 or 2
  std::vector<int> alpha_occupied;    // NA(k)
  std::vector<int> beta_occupied;     // NB(k)
  std::vector<int> charge;            // Q(k)

  int count() const { return static_cast<int>(basis_count.size()); }
  int basis_total() const;
  int alpha_total() const;
  int beta_total() const;
  int charge_total() const;
};

// 2 (the spin-unrestricted form, one block per spin) when any fragment has two spin sets, else 1.
// A fragment without occupied alpha or without occupied beta orbitals counts as one set (its
// header made it so): radicals of that kind give one block, a restricted open-shell start whose
// occupied FOs are those of the alpha electrons.
int guess_spin_sets(const GuessFragments& fragments);

// The FOs (columns, from 1) in the order the guess lists them: positive signed fragment index
// (occupied) first, then negative, each in increasing column.
std::vector<int> guess_orbital_order(const std::vector<int>& signed_index);

// One spin set's orbitals as the guess writes them: the block-diagonal FO coefficient matrix
// (column c is FO c over all basis functions) and the signed fragment index of every FO.
struct GuessOrbitals {
  Matrix coefficients;
  std::vector<int> signed_index;
};

// Fills the orbitals of spin set s and checks them against the overlap matrix the guess uses
// (fragment blocks in new-guess mode and on the GAMESS path, the molecule's overlap in a run
// with FO mixing). Supplied by the run, which owns the input routines.
using PrepareGuessSpin = std::function<void(int spin, GuessOrbitals& orbitals)>;

// Orbital block of the Gaussian file: "   -1", then every orbital in guess order, five
// coefficients per record in 1PE16.8, each orbital on records of its own.
void NEWGUESSGAUSS(TextWriter& out, const GuessOrbitals& orbitals);
// Orbital lines of one spin set of the GAMESS file: (I2,I3) the orbital number modulo 100 and the
// line number within the orbital, then up to five coefficients in 1PE15.8.
void NEWGUESSGAMESS(TextWriter& out, const GuessOrbitals& orbitals);

// Collects the geometry of every fragment output file fragm<k>.log into Qorix-fragments.xyz with
// the geometry tool, after removing a file an earlier run left, and returns its records (the
// file is deleted). A fragment output file that is missing or yields no atoms (the tool wrote no
// file, an empty one or nothing more) stops the run with error 6 and a message naming it; a tool
// that could not be started, was ended by a signal or exited non-zero stops it with error 205
// naming the tool and how it ended. Either way the geometry collected so far is deleted.
std::vector<std::string> collect_fragment_geometry(int fragment_count);

// Title of fragment k's calculation: record 2 of INPUT.c<k> without trailing blanks.
std::string fragment_title(int k);

struct GuessRun {
  int package_code = 0;   // 17 GAMESS(US) or 18 Gaussian
  bool mixing = false;    // MIXING keyword (applied on the Gaussian path only)
  std::vector<MixingRecord> mixing_records;
};

// Writes the guess file of the package code with its console and report lines (steps 2 to 10 of
// the guess construction). Stops with error 14 when the fragments hold more beta than alpha
// electrons; the records written until then stay in the file.
void write_guess_wave_function(const GuessRun& run, const GuessFragments& fragments,
                               const PrepareGuessSpin& prepare, TextWriter& console,
                               TextWriter& report);

// The guess construction of a run: new-guess mode, or an analysis run with FO mixing (whose
// molecule must have as many basis functions as the fragments together, else error 5). The
// package code has been checked to be 17 or 18. In new-guess mode the molecule's basis-function
// count becomes the fragments' sum, the size every later step takes.
void build_guess_wave_function(const Options& options, CalculationTable& table, Outputs& out);

}  // namespace qorix::fragorbital
