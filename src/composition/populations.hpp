#pragma once
// The population schemes on a panel of MOs: per basis function the part of each MO that the
// scheme gives it, the net part of each fragment and the overlap population of each fragment
// pair. Mulliken products run through the BLAS products of the matrix module.
#include <vector>

#include "common/matrix.hpp"

#include "composition/run_state.hpp"

namespace qorix::composition {

class PopulationKernel {
 public:
  // method: kScpa, kZdo, kMpa or kMmpa. Reads the basis-function map, the overlap-population
  // decision and the pair numbering of the fragments, and the overlap matrix (nbf x nbf for MPA
  // and MMPA), which must outlive the kernel. want_net: net parts of MPA.
  PopulationKernel(int method, const Fragments& fragments, const Matrix& overlap, bool want_net);

  // coefficients: nbf x width, column-major with leading dimension nbf (one MO per column).
  void analyse(const double* coefficients, int width);

  // Results of the last analyse(), MO column k (0-based):
  // the part of basis function i (0-based) in the MO (before the SCPA normalisation),
  double term(int i, int k) const { return terms_(static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(k) + 1); }
  // the net part of fragment f (1-based),
  double net(int f, int k) const { return net_[static_cast<std::size_t>(k) * nf_ + static_cast<std::size_t>(f - 1)]; }
  // the overlap population of pair p (1-based) when the fragments keep them,
  double pair(int p, int k) const { return pairs_[static_cast<std::size_t>(k) * pair_count_ + static_cast<std::size_t>(p - 1)]; }
  // and the plain sum of squared coefficients.
  double square_sum(int k) const { return square_sum_[static_cast<std::size_t>(k)]; }

 private:
  struct Run {
    std::size_t first, length;
  };
  void mulliken(const double* c, int width);
  void mmpa(const double* c, int width);

  int method_;
  const Fragments& fragments_;
  const Matrix& overlap_;
  std::size_t n_ = 0, nf_ = 0, pair_count_ = 0;
  bool want_net_ = false, want_pairs_ = false;
  std::vector<std::vector<Run>> runs_;  // contiguous basis-function runs of each fragment
  // The nbf x width buffers are matrices: their pages are touched first on all cores.
  Matrix terms_, work_;
  std::vector<double> net_, pairs_, square_sum_;
  std::vector<double> mmpa_scratch_;  // per worker thread: the tile, its squares, its sums
  bool mmpa_reciprocal_checked_ = false, mmpa_reciprocal_ = false;
};

}  // namespace qorix::composition
