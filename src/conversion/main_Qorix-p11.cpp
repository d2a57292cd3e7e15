// Qorix-p11: turns the package output file INPUT.qor into the intermediate file set.
#include "common/matrix.hpp"
#include "conversion/converter.hpp"
#include "platform/lifetime.hpp"

int main() {
  qorix::start_blas(qorix::BlasStart::kNoProducts);
  qorix::platform::end_program(qorix::conversion::QORIXP11());
}
