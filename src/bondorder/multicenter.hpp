#pragma once
// Multi-center bond indices of 3 to 6 centers from one (P*S) product: for an ordered tuple of
// centers the index is the sum, over one basis function of each center, of the cyclic product
// of (P*S) elements, that is the trace of the product of the (P*S) blocks between neighbours.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// The basis functions of each center side by side: (P*S) with its rows and columns reordered so
// that the basis functions of center 1 come first, then those of center 2, ... (each center's in
// ascending order). Every block between two centers is then a plain sub-matrix, and traces of
// block products do not change under the reordering.
class CenterBlocks {
 public:
  // owner: the center (1..centers) of each basis function.
  CenterBlocks(const Matrix& ps, const std::vector<int>& owner, int centers);

  int centers() const { return centers_; }
  std::size_t basis_count() const { return n_; }
  std::size_t offset(int center) const { return offset_[static_cast<std::size_t>(center - 1)]; }
  std::size_t count(int center) const { return count_[static_cast<std::size_t>(center - 1)]; }
  // The block of rows of center `row` and columns of center `col`; leading dimension basis_count().
  const double* block(int row, int col) const { return ps_.data() + offset(col) * n_ + offset(row); }
  const Matrix& matrix() const { return ps_; }

 private:
  int centers_;
  std::size_t n_;
  std::vector<std::size_t> offset_, count_;
  Matrix ps_;
};

// The n-center index array. Order 3: one value per ordered triple of centers, the first index
// running fastest (centers^3 values). Orders 4 to 6: one value per increasing tuple of centers
// alone (C(centers, order) values), the only tuples those sections list.
class CenterTupleArray {
 public:
  // Reserves and clears the array. False when it cannot be held: a value count or byte count
  // beyond what the machine can address, more bytes than byte_limit, or a failed allocation.
  bool allocate(int centers, int order, std::size_t byte_limit);
  void release();
  bool allocated() const { return !values_.empty(); }

  int centers() const { return centers_; }
  int order() const { return order_; }
  void clear();
  double sum() const;  // order 3: the trace of the cube of (P*S) once every element is filled
  // 1-based centers, tuple[0] running fastest; from order 4 on the centers must increase.
  double& at(const int* tuple) { return values_[index(tuple)]; }
  double at(const int* tuple) const { return values_[index(tuple)]; }
  double& at(std::initializer_list<int> tuple) { return at(tuple.begin()); }
  double at(std::initializer_list<int> tuple) const { return at(tuple.begin()); }

 private:
  std::size_t index(const int* tuple) const;
  int centers_ = 0, order_ = 0;
  std::vector<double> values_;
  std::vector<std::size_t> binomial_;  // from order 4 on: C(m, k + 1) at k centers + m
};

// The byte count of an n-center array (centers^3 values for order 3, C(centers, order) from
// order 4 on), or false when it is beyond what std::size_t holds.
bool center_array_bytes(int centers, int order, std::size_t& bytes);

// Three centers, every ordered triple (repeated centers included): the products of the (P*S)
// blocks of the first center with everything, formed once per first center through the matrix
// module, contracted with (P*S) block by block.
void three_center_indices(const CenterBlocks& blocks, CenterTupleArray& b3);

// Orders 4 to 6, every increasing tuple A < B < ... in its own cyclic order. The chain of blocks
// from A is split at a middle center C: the products from A up to C and from C back to A are
// formed once and shared by every tuple that contains them, and all tuples through A and C come
// out of one product of the two stacks. Other elements are left as they are.
void increasing_tuple_indices(const CenterBlocks& blocks, CenterTupleArray& bn);

// The plain loops over all basis-function tuples (orders 4 and 5), kept as the check that master
// mode prints: every increasing tuple of bn receives its sum, and the return value is the sum
// over all tuples, repeated centers included (the trace of the order-th power of (P*S)).
// progress(i) is called after each basis function i (1-based) of the outer loop.
double reference_indices(const Matrix& ps, const std::vector<int>& owner, CenterTupleArray& bn,
                       const std::function<void(std::size_t)>& progress);

// Everything one call of MULTIC needs besides the two writers.
struct MulticenterCall {
  int highest_order = 0;  // 0, 3, 4, 5 or 6
  int spin = 0;           // 0 closed shell (total density), 1 alpha, 2 beta
  int centers = 0;
  int electrons = 0;  // alpha electrons for spin 0 and 1, beta electrons for spin 2
  const std::vector<int>* owner = nullptr;          // center of each basis function, 1..centers
  const Matrix* ps = nullptr;                       // (P*S) of the density, NBF x NBF
  const std::vector<std::string>* labels = nullptr;  // 2-character label of each center
  bool master = false;
  // The largest n-center array the call may reserve; beyond it the section is skipped as if the
  // allocation had failed. The default is the machine's physical memory.
  std::size_t memory_limit = 0;
};

// The multi-center sections of orders 3 to the highest order, with their console progress and
// report tables (nothing for fewer than three centers).
void MULTIC(const MulticenterCall& call, TextWriter& console, TextWriter& report);

// The run's call for one density: spin 0 the total density of a closed shell (alpha electron
// count), 1 or 2 that spin's density alone; nothing unless the highest order is 3 or more.
void run_multicenter(int spin, const Header& header, const Options& options,
                     const Fragments& fragments, const Matrix& ps, TextWriter& console,
                     TextWriter& report);

}  // namespace qorix::bondorder
