// Placeholder until the own text format reader is built: no MO section can be read, so the
// converter ends through its error routine after saying why.
#include "conversion/converter_error.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {

void READTURBO(TextReader&, OrbitalData&) {
  throw QorixError(kErrNoMoSection, " The own text format reader is not available in this build.");
}

}  // namespace qorix::conversion
