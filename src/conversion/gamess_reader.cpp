// Placeholder until the GAMESS(US) reader is built: no MO section can be read, so the
// converter ends through its error routine after saying why.
#include "conversion/converter_error.hpp"
#include "conversion/package_reader.hpp"

namespace qorix::conversion {

void READGAMESS(int, TextReader&, OrbitalData&) {
  throw QorixError(kErrNoMoSection, " The GAMESS(US) reader is not available in this build.");
}

}  // namespace qorix::conversion
