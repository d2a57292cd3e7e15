#include "composition/later_outputs.hpp"

namespace qorix::composition {

void write_population_outputs(RunState& /*state*/) {}

void write_cube_scripts(RunState& /*state*/) {}

}  // namespace qorix::composition
