#pragma once
// The state of a Qorix-S run in the parts that change at different times: the calculation of
// INPUT.c (fixed after its header is read), the options of the parameter file (fixed after the
// scan), the fragment set-up (fixed before the MO loop), the results of the MO loop and the open
// outputs. Each step receives only the parts it reads or fills.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "composition/mo_results.hpp"

namespace qorix::composition {

enum FragmentMode : int { kModeUser = 0, kModeBasis = 1, kModeAtoms = 2 };
enum Method : int { kScpa = -1, kZdo = 0, kMpa = 1, kMmpa = 2 };

// The most fragments for which the run keeps overlap populations, the summary and DOS files.
inline constexpr int kMaxSmallFragments = 13;
// s, p, d and f shells.
inline constexpr int kMaxShellTypes = 4;

// The calculation as the INPUT.c header gives it.
struct Calculation {
  std::string checkpoint_name = "chkname";
  std::string title;          // first 50 characters of record 2
  std::array<std::string, 4> title_records;  // records 1 to 4 as the report header shows them
  int method = kZdo;          // population method: the overlap mode, turned by SCPA or MMPA
  std::string method_label;   // "SCPA", "ZDO", "MPA" or "MMPA" (no padding)
  int spin_sets = 1;          // 1 restricted, 2 unrestricted
  int package_code = 0;
  int nbf = 0;                // basis functions
  int nmo = 0;                // MOs per spin set
  std::array<int, 2> nocc{};  // alpha and beta electrons = occupied MOs of each spin set
};

// What the parameter file asked for, as the option echo shows it. The run's own decisions
// (whether the shell rows, the overlap populations or the OP contributions apply) are made in
// the fragment set-up.
struct Options {
  bool master = false;                    // ZQ-MASTER
  int method_keyword = 0;                 // -1 SCPA, 1 MMPA, 0 neither
  bool net_populations = false;           // NETPOP
  int spdf = 0;                           // 0 off, 1 all, 2 by highest shell, 3 listed fragments
  bool hide_overlap_populations = false;  // OP=NONE or OP=OFF
  bool op_contributions = false;          // OP-CONTRIBUTIONS
  int cube_range = 0;                     // 0 off, 5, 10, 20, -1 all MOs
  bool esp = false;                       // ESP cube
  bool local = false;                     // LOCAL commands
  bool operator==(const Options&) const = default;
};

// The fragments and what the run does with them, fixed before the MO loop.
struct Fragments {
  int mode = kModeBasis;           // 0 user fragments, 1 every basis function, 2 every atom
  int nf = 0;
  std::vector<int> owner;          // owner[i-1]: fragment (1..nf) of basis function i
  std::vector<int> angular;        // angular[i-1]: angular momentum number of basis function i
  int nsh = 1;                     // shell types: highest angular momentum + 1 (at most kMaxShellTypes)
  std::vector<std::string> ao_labels;        // nbf labels of 12 characters (blank when unread)
  std::vector<std::string> element_symbols;  // nf symbols of 2 characters (blank unless atoms)
  // The shell rows: 0 off, else the SPDF option where the basis and the fragment lists allow it.
  int spdf = 0;
  std::vector<int> spdf_selection;           // nf entries; > 0 selects a fragment's shell rows
  bool html = false;                  // AO labels read and the HTML report written
  bool overlap_populations = false;   // overlap populations between fragments (MPA, 2..13 fragments)
  bool op_contributions = false;      // OP contributions in detail (MPA, two fragments)
  // Unordered fragment pairs (a < b), numbered from 1 in the order (1,2), (1,3) .. (nf-1,nf).
  int pair_count = 1;
  int pair_number(int a, int b) const;  // 1-based pair number of fragments a != b
};

// The per-MO results that the MO loop keeps for the later sections.
struct LoopResults {
  int nmo = 0, nf = 0, nsh = 1;  // the dimensions of the results below
  // Orbital energies in eV as the loop read them: energies[s][m-1], s = 0 alpha, 1 beta.
  std::array<std::vector<double>, 2> energies;
  // Symmetry labels (4 characters) as the loop read them: symmetry[s][m-1].
  std::array<std::vector<std::string>, 2> symmetry;
  // Gross fraction (not percent) of fragment f in MO m of spin s: gross(m, f, s), s = 1 or 2.
  // Kept when the later sections read it: nf <= 13 or every atom a fragment; empty otherwise.
  bool keeps_gross_fractions = false;
  std::array<MoResults, 2> gross_fractions;  // [s-1][(f-1) * nmo + (m-1)]
  double gross(int mo, int fragment, int spin) const {
    return gross_fractions[static_cast<std::size_t>(spin - 1)]
                          [static_cast<std::size_t>(fragment - 1) * static_cast<std::size_t>(nmo) +
                           static_cast<std::size_t>(mo - 1)];
  }
  // Overlap population (fraction) of pair p in MO m of spin s, when the run keeps them.
  std::array<MoResults, 2> overlap_populations;  // [s-1][(p-1) * nmo + (m-1)]
  // Sum over the occupied MOs of spin s of each fragment's shell fractions (slots 0..nsh-1) and
  // gross fraction (slot nsh): shell_population(f, l, s).
  std::vector<double> shell_populations;  // [(s-1) * nf * (nsh+1) + (f-1) * (nsh+1) + l]
  double& shell_population(int fragment, int slot, int spin) {
    return shell_populations[static_cast<std::size_t>(((spin - 1) * nf + (fragment - 1)) * (nsh + 1) + slot)];
  }
  double shell_population(int fragment, int slot, int spin) const {
    return shell_populations[static_cast<std::size_t>(((spin - 1) * nf + (fragment - 1)) * (nsh + 1) + slot)];
  }
  // Gross fraction of each fragment in the beta LUMO (MO nocc[1] + 1 of spin 2); zeros when the
  // beta set has no such MO. beta_lumo_filled tells whether it was filled.
  std::vector<double> beta_lumo_composition;
  bool beta_lumo_filled = false;

  // nmo x nf x nsh results of no MO yet: the shell sums and the beta LUMO zero.
  void start(int mo_count, int fragment_count, int shell_types);
};

// The console and the report, and the names of the files the run wrote.
struct Outputs {
  std::string base_name;  // e.g. Qorix-MPA-atom, Qorix-SCPA-orb, Qorix-MPA-fr3
  TextWriter console;     // standard output
  TextWriter report;      // base_name + ".txt", open until the report is closed
  // Set by the attribute-file section when it ran (the closing file list names the file).
  bool attribute_file_written = false;
  std::string attribute_file_name;
  // Set by the DOS sections when their curve files were written (a window too wide for its grid
  // leaves them out; the line files are written all the same).
  bool dos_curves_written = false;
  bool opdos_curves_written = false;
};

}  // namespace qorix::composition
