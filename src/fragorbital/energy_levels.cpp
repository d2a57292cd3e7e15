/*
 * Writes one spin's FO and MO energies to two plot files. A level becomes two points of equal
 * energy, 0.2 to either side of its position, and an empty line that separates it from the next
 * level. FOs stand at the number of their fragment, MOs all at xpose.
 */
#include "fragorbital/energy_levels.hpp"

#include <cstdlib>

#include "common/fortran_format.hpp"

namespace qorix::fragorbital {
namespace {

// Half the width of a segment, in single precision like the positions it is added to.
constexpr float kHalfWidth = 0.2f;

std::string point(float position, const char* between, float energy) {
  return " " + fmt::F(position, 4, 1) + between + fmt::F(energy, 10, 3);
}

void segment(TextWriter& file, float position, const char* between, float energy) {
  file.line(point(position - kHalfWidth, between, energy));
  file.line(point(position + kHalfWidth, between, energy));
  file.end_line();
}

}  // namespace

void write_energy_level_files(int spin, const SpinOrbitals& orbitals, float xpose,
                              TextWriter& /*console*/) {
  const char* suffix = spin == 1 ? "-a.dat" : "-b.dat";
  {
    TextWriter fo_file(std::string("Qorix-FO-energies") + suffix);
    for (std::size_t a = 0; a < orbitals.fo_energy.size(); ++a) {
      const int k = orbitals.signed_fragment[a];
      // An entry k = -2 is drawn from 1.8 to 2.2, just like k = 2; the sign decides solely which
      // text stands between position and energy.
      segment(fo_file, static_cast<float>(std::abs(k)), k > 0 ? "" : "  20  ",
              orbitals.fo_energy[a]);
    }
    fo_file.close();
  }
  TextWriter mo_file(std::string("Qorix-MO-energies") + suffix);
  for (float energy : orbitals.mo_energy) segment(mo_file, xpose, "", energy);
  mo_file.close();
}

}  // namespace qorix::fragorbital
