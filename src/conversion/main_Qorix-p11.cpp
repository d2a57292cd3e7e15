// Qorix-p11: turns the package output file INPUT.qor into the intermediate file set.
#include "conversion/converter.hpp"

int main() { return qorix::conversion::QORIXP11(); }
