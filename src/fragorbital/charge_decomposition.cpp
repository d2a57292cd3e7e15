/*
 * Splits each occupied MO, written in fragment orbitals, into terms between pairs of fragments. In
 * the full mode a cross term 2 c(p) c(q) S(p,q) counts as donation, repulsion or residue according
 * to which of the two FOs are occupied; in the orthogonal mode squared coefficients give donations
 * alone. FRENKING has cda_terms compute the terms batch by batch, lists the MOs with a noticeable
 * donation and adds every MO to the sums. It runs once per spin on a shared DonationTotals, and
 * write_donation_sum_row needs both spin slots filled, by a second run or by copy_alpha_to_beta.
 */
#include "fragorbital/charge_decomposition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qorix::fragorbital {

// Overwrites the beta slot, so it belongs after the alpha run of FRENKING; the sum row then shows
// twice the alpha donations.
void DonationTotals::copy_alpha_to_beta() {
  for (int a = 1; a <= fragments_; ++a)
    for (int b = 1; b <= fragments_; ++b) (*this)(a, b, 2) = (*this)(a, b, 1);
}

// m counts from 0, fragments from 1. With 3 fragments, m = 1, a = 2, b = 3 is element (1 * 3 + 2)
// * 3 + 1 = 16. The casts make the products size_t, so large tables do not overflow int.
double& CdaTerms::at(std::vector<double>& table, int m, int a, int b) {
  return table[(static_cast<std::size_t>(m) * fragment_count + static_cast<std::size_t>(b - 1)) *
                   fragment_count + static_cast<std::size_t>(a - 1)];
}
double CdaTerms::at(const std::vector<double>& table, int m, int a, int b) const {
  return table[(static_cast<std::size_t>(m) * fragment_count + static_cast<std::size_t>(b - 1)) *
                   fragment_count + static_cast<std::size_t>(a - 1)];
}

namespace {

// A run of consecutive FOs with the same signed fragment index: one fragment's occupied or
// unoccupied FOs. block_end is where the fragment's FOs around the run end.
struct FoRun {
  std::size_t begin = 0, end = 0, block_end = 0;  // FO positions from 0, end exclusive
  int sigma = 0;
};

// The first pass cuts the list wherever the signed index changes, the second finds where each
// fragment's block ends. Indices 1 1 -1 2 -2 give the runs [0,2), [2,3), [3,4), [4,5) with
// block_end 3, 3, 5, 5.
std::vector<FoRun> fo_runs(std::span<const int> sigma) {
  std::vector<FoRun> runs;
  for (std::size_t p = 0; p < sigma.size();) {
    FoRun run;
    run.begin = p;
    run.sigma = sigma[p];
    while (p < sigma.size() && sigma[p] == run.sigma) ++p;
    run.end = p;
    runs.push_back(run);
  }
  // Only neighbouring runs are merged into a block, so a fragment whose FOs lie in two separate
  // places gets two blocks.
  for (std::size_t r = 0; r < runs.size();) {
    std::size_t last = r;
    while (last + 1 < runs.size() && std::abs(runs[last + 1].sigma) == std::abs(runs[r].sigma)) ++last;
    for (std::size_t x = r; x <= last; ++x) runs[x].block_end = runs[last].end;
    r = last + 1;
  }
  return runs;
}

// Each unordered pair of FOs from two fragments enters twice (both orders), hence the factor 2.
void add_pair_term(CdaTerms& terms, int m, int sigma_row, int sigma_column, double twice) {
  // Donation goes from the occupied FO's fragment to the unoccupied one's, whichever is the row:
  // row -2 with column 1 is booked as 1 to 2, just as row 1 with column -2 is.
  if (sigma_row > 0 && sigma_column < 0) {
    terms.at(terms.donation, m, sigma_row, -sigma_column) += twice;
  } else if (sigma_row < 0 && sigma_column > 0) {
    terms.at(terms.donation, m, sigma_column, -sigma_row) += twice;
  } else if (sigma_row > 0) {
    // Repulsion and residue have no direction. Ordering the two indices puts every such term at a
    // < b, the only place where the tables are read for printing.
    terms.at(terms.repulsion, m, std::min(sigma_row, sigma_column), std::max(sigma_row, sigma_column)) += twice;
  } else {
    terms.at(terms.residue, m, std::min(-sigma_row, -sigma_column),
             std::max(-sigma_row, -sigma_column)) += twice;
  }
}

}  // namespace

CdaTerms cda_terms(const CdaInput& input, int first_mo, int mo_count) {
  const int nf = input.fragment_count;
  CdaTerms terms;
  terms.fragment_count = nf;
  terms.first_mo = first_mo;
  terms.mo_count = mo_count;
  const std::size_t table_size = static_cast<std::size_t>(mo_count) * nf * nf;
  terms.donation.assign(table_size, 0.0);
  terms.repulsion.assign(table_size, 0.0);
  terms.residue.assign(table_size, 0.0);
  const Matrix& lcfo = *input.lcfo;
  const std::size_t n = input.signed_fragment.size();
  const std::span<const int> sigma = input.signed_fragment;
  if (mo_count <= 0 || n == 0) return terms;
  // Columns lie one after another with one row per FO, so MO first_mo + m starts m * n values
  // further on. This needs lcfo to have exactly as many rows as signed_fragment has entries.
  const double* mo_columns = lcfo.column(static_cast<std::size_t>(first_mo));

  if (input.overlap_mode != 1) {
    // Orthogonal FOs: the weight of a fragment's unoccupied FOs in the MO is the donation from
    // the other fragment into it.
    for (int m = 0; m < mo_count; ++m) {
      const double* c = mo_columns + static_cast<std::size_t>(m) * n;
      for (std::size_t l = 0; l < n; ++l) {
        if (sigma[l] >= 0) continue;
        const int into = -sigma[l];
        // With two fragments nf + 1 - into is the other one: 3 - 2 = 1. A coefficient of 0.2 on an
        // unoccupied FO of fragment 2 adds 0.04 to the donation from 1 to 2.
        terms.at(terms.donation, m, nf + 1 - into, into) += c[l] * c[l];
      }
    }
    return terms;
  }

  // For the FOs H of one run, Y = S'(rows, H) C'(H, MOs) over the rows of every FO after H's
  // fragment; the sum over the FOs p of a later run R of C'(p, i) Y(p, i) is the sum of
  // C'(p, i) C'(q, i) S'(p, q) over p in R and q in H for every MO i at once.
  const Matrix& overlap = *input.fo_overlap;
  const std::vector<FoRun> runs = fo_runs(sigma);
  std::vector<double> y;
  for (const FoRun& h : runs) {
    // Taking just the rows behind H's block meets each pair of blocks once; the doubling further
    // down stands for the opposite order. The last block has no rows behind it and is skipped.
    const std::size_t row0 = h.block_end;
    if (row0 >= n) continue;
    const std::size_t rows = n - row0;
    y.assign(rows * static_cast<std::size_t>(mo_count), 0.0);
    // Multiplies a block of the overlap matrix in place: the offset leads to row row0 of column
    // h.begin, for example 2 * 5 + 3 = 13 for n = 5, and the stride stays n. The result has its
    // own stride, rows, because it starts at row0.
    gemm_raw(Op::kNone, Op::kNone, rows, static_cast<std::size_t>(mo_count), h.end - h.begin, 1.0,
             overlap.data() + h.begin * n + row0, n, mo_columns + h.begin, n, 0.0, y.data(), rows);
    for (const FoRun& r : runs) {
      // Runs before row0 have no rows in y, and p - row0 would wrap around for them. The second
      // test drops a later block of the same fragment, since terms within a fragment are not part
      // of the analysis.
      if (r.begin < row0 || std::abs(r.sigma) == std::abs(h.sigma)) continue;
      for (int m = 0; m < mo_count; ++m) {
        const double* c = mo_columns + static_cast<std::size_t>(m) * n;
        const double* ym = y.data() + static_cast<std::size_t>(m) * rows;
        double w = 0.0;
        for (std::size_t p = r.begin; p < r.end; ++p) w += c[p] * ym[p - row0];
        // Coefficients 0.5 and 0.2 with overlap 0.1 make w = 0.01, and 0.02 is booked.
        add_pair_term(terms, m, r.sigma, h.sigma, 2.0 * w);
      }
    }
  }
  return terms;
}

namespace {

// Fragment pairs (a, b), a < b, in the order (1,2), (1,3), ..., (NF-1,NF).
std::vector<std::pair<int, int>> fragment_pairs(int nf) {
  // Headings, rows and totals all walk this list, which keeps their columns aligned. A single
  // fragment gives an empty list and so no value columns.
  std::vector<std::pair<int, int>> pairs;
  for (int a = 1; a < nf; ++a)
    for (int b = a + 1; b <= nf; ++b) pairs.emplace_back(a, b);
  return pairs;
}

// Both texts are 14 characters, which with a blank on either side match the 16 columns of a row
// head.
const char* spin_column_head(int spin) { return spin == 1 ? "Alpha-spin MO " : "Beta-spin MO  "; }

void write_separator(TextWriter& out, std::size_t pairs) {
  out.line(" " + std::string(15, '-') + std::string(14 * pairs, '-'));
}

// A table of NF x NF values, element (a, b) at [(b-1) * NF + a-1].
class PairTable {
 public:
  explicit PairTable(int nf) : nf_(nf), values_(static_cast<std::size_t>(nf) * nf, 0.0) {}
  double& operator()(int a, int b) {
    return values_[static_cast<std::size_t>(b - 1) * nf_ + static_cast<std::size_t>(a - 1)];
  }

 private:
  int nf_;
  std::vector<double> values_;
};

// Every MO row of both tables begins the same way, 16 columns wide.
void write_row_head(TextWriter& out, int mo, int occupied) {
  // The last occupied MO is HOMO 0 and lower ones count down: MO 8 of 10 prints "HOMO  -2 (#  8)".
  out << " " << "HOMO" << fmt::I(mo - occupied, 4) << " (#" << fmt::I(mo, 3) << ")";
}

void end_row(TextWriter& out, bool several_types, const std::string& label) {
  if (several_types) out << " " << fmt::trim_right(label);
  out.end_line();
}

// MOs of this many per batch keep the per-MO term tables near 32 MB whatever the fragment count.
int batch_size(int nf, int occupied) {
  // 2^22 doubles are 32 MB, shared by three tables of nf * nf per MO: two fragments allow 349525
  // MOs, which is then cut to the occupied count. The lower limit of 1 keeps the batch loop
  // moving, and the inner max keeps the clamp's bounds in order when nothing is occupied.
  constexpr std::size_t kBudget = std::size_t{1} << 22;
  const std::size_t per_mo = 3 * static_cast<std::size_t>(nf) * nf;
  return static_cast<int>(std::clamp<std::size_t>(kBudget / std::max<std::size_t>(per_mo, 1), 1,
                                                  static_cast<std::size_t>(std::max(occupied, 1))));
}

}  // namespace

void FRENKING(const CdaInput& input, TextWriter& report, TextWriter& repulsion_table,
              DonationTotals& totals) {
  const int nf = input.fragment_count;
  const int occupied = input.molecule_occupied;
  // Without symmetry data all MOs count as type 1, and neither labels nor subtotals per type are
  // printed.
  const int types = input.symmetry_index.empty() ? 1 : input.symmetry_index[0];
  const bool several_types = types > 1;
  const bool full = input.overlap_mode == 1;
  const auto pairs = fragment_pairs(nf);
  PairTable repulsion_sum(nf), residue_sum(nf);
  std::vector<PairTable> by_type(static_cast<std::size_t>(std::max(types, 1)), PairTable(nf));

  report.end_line();
  report.end_line();
  report.write_free("       ===== CHARGE DECOMPOSITION ANALYSIS (CDA) =====");
  report.end_line();
  report.write_free("Electron donation between fragments (<0.001e for any omitted MO)");
  report.write_free("================================================================");
  report.write_free("  The donation values in the table below are ");
  report.write_free("  evaluated according to the method of Dapprich and Frenking");
  report.write_free("  [J. Phys. Chem. 1995, v.99, p.9352] and include both charge");
  report.write_free("  donation and electronic polarization contributions");
  report.write_free("================================================================");
  report << " " << spin_column_head(input.spin) << " ";
  for (const auto& [a, b] : pairs) {
    report << "  " << fmt::I(a, 1) << "->" << fmt::I(b, 1) << " ";
    report << "  " << fmt::I(b, 1) << "->" << fmt::I(a, 1) << " ";
  }
  report.end_line();
  if (full) {
    repulsion_table.end_line();
    repulsion_table.write_free("Repulsion and residue (Delta) terms between fragments");
    repulsion_table.write_free("[J. Phys. Chem. 1995, v.99, p.9352]");
    repulsion_table.write_free("=====================================================");
    repulsion_table << " " << spin_column_head(input.spin) << " ";
    for (const auto& [a, b] : pairs)
      repulsion_table << "  " << fmt::I(a, 1) << "<->" << fmt::I(b, 1) << "  Delta";
    repulsion_table.end_line();
  }

  // The single-precision constant is slightly above 0.001 once widened, so a donation of exactly
  // 0.001 in double precision does not get its MO listed.
  const double listing_threshold = static_cast<double>(0.001f);
  const int batch = batch_size(nf, occupied);
  for (int first = 1; first <= occupied; first += batch) {
    // The last batch may be shorter: 10 occupied MOs in batches of 4 run as 1-4, 5-8 and 9-10.
    const int count = std::min(batch, occupied - first + 1);
    CdaTerms terms = cda_terms(input, first, count);
    for (int m = 0; m < count; ++m) {
      const int mo = first + m;
      const int type = input.symmetry_index.empty() ? 1 : input.symmetry_index[static_cast<std::size_t>(mo)];
      bool listed = false;
      for (int a = 1; a <= nf; ++a) {
        for (int b = 1; b <= nf; ++b) {
          const double d = terms.at(terms.donation, m, a, b);
          // One donation of either sign at or above the threshold lists the MO. The same flag
          // governs its row in the repulsion table, so both tables show the same MOs.
          listed = listed || std::fabs(d) >= listing_threshold;
          by_type[static_cast<std::size_t>(type - 1)](a, b) += d;
          totals(a, b, input.spin) += d;
          repulsion_sum(a, b) += terms.at(terms.repulsion, m, a, b);
          residue_sum(a, b) += terms.at(terms.residue, m, a, b);
        }
      }
      // The skip must stay behind the sums: an MO that is not listed still counts in the subtotals
      // and totals, which can therefore exceed the sum of the printed rows.
      if (!listed) continue;
      const std::string& label =
          several_types ? input.symmetry_types[static_cast<std::size_t>(type - 1)] : std::string();
      write_row_head(report, mo, occupied);
      for (const auto& [a, b] : pairs) {
        report << fmt::F(terms.at(terms.donation, m, a, b), 7, 3)
               << fmt::F(terms.at(terms.donation, m, b, a), 7, 3);
      }
      end_row(report, several_types, label);
      if (full) {
        write_row_head(repulsion_table, mo, occupied);
        for (const auto& [a, b] : pairs) {
          repulsion_table << fmt::F(terms.at(terms.repulsion, m, a, b), 7, 3)
                          << fmt::F(terms.at(terms.residue, m, a, b), 7, 3);
        }
        end_row(repulsion_table, several_types, label);
      }
    }
  }

  write_separator(report, pairs.size());
  if (several_types) {
    for (int t = 1; t <= types; ++t) {
      report << " " << fmt::left_justify(input.symmetry_types[static_cast<std::size_t>(t - 1)], 5)
             << " orbitals:";
      PairTable& sums = by_type[static_cast<std::size_t>(t - 1)];
      for (const auto& [a, b] : pairs) report << fmt::F(sums(a, b), 7, 3) << fmt::F(sums(b, a), 7, 3);
      report.end_line();
    }
    write_separator(report, pairs.size());
  }
  report << " " << "Total over OMOs";
  // Printed from the caller's totals, not from a local sum, so a slot that was not zero before the
  // call would show here.
  for (const auto& [a, b] : pairs)
    report << fmt::F(totals(a, b, input.spin), 7, 3) << fmt::F(totals(b, a, input.spin), 7, 3);
  report.end_line();
  report.line(" ===============" + [&] {
    std::string closing;
    for (std::size_t p = 0; p < pairs.size(); ++p) closing += "==============";
    return closing;
  }());
  report.write_free("          === The end of the CDA section === ");
  report.end_line();

  if (full) {
    write_separator(repulsion_table, pairs.size());
    repulsion_table << " " << "Total over OMOs";
    for (const auto& [a, b] : pairs)
      repulsion_table << fmt::F(repulsion_sum(a, b), 7, 3) << fmt::F(residue_sum(a, b), 7, 3);
    repulsion_table.end_line();
  }
}

// Adds the two slots as they stand, in the same pair order as the table above it.
void write_donation_sum_row(TextWriter& report, const DonationTotals& totals) {
  report << " " << "TotalALPHA+BETA";
  for (const auto& [a, b] : fragment_pairs(totals.fragment_count())) {
    report << fmt::F(totals(a, b, 1) + totals(a, b, 2), 7, 3)
           << fmt::F(totals(b, a, 1) + totals(b, a, 2), 7, 3);
  }
  report.end_line();
}

}  // namespace qorix::fragorbital
