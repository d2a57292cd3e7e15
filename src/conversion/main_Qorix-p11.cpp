// Qorix-p11: turns the package output file INPUT.qor into the intermediate file set.
#include "conversion/converter.hpp"
#include "platform/lifetime.hpp"

int main(int argc, char** argv) {
  qorix::platform::begin_program(argc > 0 ? argv[0] : nullptr);
  qorix::platform::end_program(qorix::conversion::QORIXP11());
}
