#include "bondorder/two_center.hpp"

#include <algorithm>

#include "bondorder/chimera_files.hpp"
#include "common/constants.hpp"
#include "common/parallel.hpp"

namespace qorix::bondorder {

void ADDBO(const std::vector<int>& owner, std::size_t count, const Matrix& x, Matrix& b) {
  b.resize(count, count, 0.0);
  const std::size_t n = x.rows();
  const double* data = x.data();
  // Blocks of kBlock columns on all cores: each block sums into a table of its own, one column
  // per center that owns a column of the block, and the tables are added in block order, so the
  // sums do not depend on the number of cores.
  constexpr std::size_t kBlock = 64;
  struct Part {
    std::vector<int> centers;  // the distinct owners of the block's columns
    std::vector<double> sums;  // count x centers.size()
  };
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<Part> parts(blocks);
  // Work: one multiply-add for every element of the matrix.
  parallel_ranges(blocks, 1, double(n) * double(n), [&](std::size_t first, std::size_t last) {
    std::vector<std::size_t> slot_of(count + 1), slot(kBlock);
    for (std::size_t block = first; block < last; ++block) {
      const std::size_t jb = block * kBlock, je = std::min(n, jb + kBlock);
      Part& part = parts[block];
      for (std::size_t j = jb; j < je; ++j) {
        const auto c = static_cast<std::size_t>(owner[j]);
        if (std::find(part.centers.begin(), part.centers.end(), owner[j]) == part.centers.end()) {
          slot_of[c] = part.centers.size();
          part.centers.push_back(owner[j]);
        }
        slot[j - jb] = slot_of[c];
      }
      part.sums.assign(count * part.centers.size(), 0.0);
      // Square tiles of the pair space, so that the elements (i, j) and (j, i) stay in cache.
      for (std::size_t ib = 0; ib < n; ib += kBlock) {
        const std::size_t ie = std::min(n, ib + kBlock);
        for (std::size_t j = jb; j < je; ++j) {
          double* sums = part.sums.data() + slot[j - jb] * count;
          const double* column = data + j * n;
          for (std::size_t i = ib; i < ie; ++i)
            sums[static_cast<std::size_t>(owner[i] - 1)] += column[i] * data[i * n + j];
        }
      }
    }
  });
  for (const Part& part : parts)
    for (std::size_t k = 0; k < part.centers.size(); ++k) {
      double* target = b.column(static_cast<std::size_t>(part.centers[k]));
      const double* sums = part.sums.data() + k * count;
      for (std::size_t a = 0; a < count; ++a) target[a] += sums[a];
    }
}

void MAYERBONDPR(TextWriter& report, TextWriter& console, TextWriter& pseudobonds, int density_spins,
                 std::size_t count, const std::vector<std::string>& symbols, const Matrix& bond_orders,
                 const std::array<Matrix, 2>& spin_components,
                 std::array<Matrix, 2>& overlap_populations) {
  report.end_line();
  report.write_free("2-CENTER BOND ORDERS BETWEEN FRAGMENTS, B(AB) and its components,");
  report.write_free("2(PA*S)(PA*S) and 2(PB*S)(PB*S), and TOTAL OVERLAP POPULATIONS (TOPs)");
  for (Matrix& top : overlap_populations)
    for (std::size_t k = 0, size = top.rows() * top.cols(); k < size; ++k) top.data()[k] *= 2.0;
  const bool closed = density_spins == 1;
  Matrix mayer(count, count);
  for (std::size_t a = 1; a <= count; ++a)
    for (std::size_t c = 1; c <= count; ++c)
      mayer(c, a) = closed ? bond_orders(c, a) : spin_components[0](c, a) + spin_components[1](c, a);
  CHIMERA2(pseudobonds, console, count, mayer);
  report.end_line();
  report.write_free("              Wiberg     Mayer bond orders(>0.01)  Overlap populations");
  report.write_free("  A     B   (P*S)(P*S)    B(AB)  B(alpha) B(beta)  TOP(alpha) TOP(beta)");
  report.write_free("----- ----- ----------   ------- -------- -------  ---------  -------- ");
  const Matrix& top_beta = overlap_populations[closed ? 0 : 1];
  for (std::size_t a = 1; a < count; ++a) {
    for (std::size_t c = a + 1; c <= count; ++c) {
      const double total = mayer(c, a);
      if (!(total > kThreshold001)) continue;
      const double alpha = closed ? total / 2.0 : spin_components[0](c, a);
      const double beta = closed ? total / 2.0 : spin_components[1](c, a);
      report.line(" " + fmt::I(static_cast<long long>(a), 3) + fmt::left_justify(symbols[a - 1], 2) + " " +
                  fmt::I(static_cast<long long>(c), 3) + fmt::left_justify(symbols[c - 1], 2) + " " +
                  fmt::F(bond_orders(c, a), 8, 3) + "   " + fmt::F(total, 8, 3) + fmt::F(alpha, 8, 3) +
                  fmt::F(beta, 8, 3) + "   " + fmt::F(overlap_populations[0](c, a), 9, 3) +
                  fmt::F(top_beta(c, a), 9, 3));
    }
  }
  report.end_line();
}

}  // namespace qorix::bondorder
