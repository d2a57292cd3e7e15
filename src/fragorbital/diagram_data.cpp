/*
 * Writes plot data that link each MO level to the levels of the FOs it is made of, one file per
 * symmetry type. write_diagram_files goes through the types, the MOs of each type inside the
 * energy window, and all FOs, and writes a small block of points for each pair that passes the
 * drawn test. In master mode that test also uses the share gaps, computed once before the loops.
 * MOs and FOs are equal in number here, so one n serves both.
 */
#include "fragorbital/diagram_data.hpp"

#include <cmath>
#include <vector>

#include "platform/files.hpp"

namespace qorix::fragorbital {

namespace {

// An FO whose contributions to the occupied and the unoccupied MOs differ by this much (per
// cent) takes no part in the bonding and is left out of the master-mode diagram.
constexpr double kMasterShareGap = 98.0;

// x positions of the diagram: the MO level spans 0.9..1.1, fragment 1's FO levels 0.1..0.3 on
// the left, the other fragments' 1.7..1.9 on the right.
struct Side {
  const char* mo_near;
  const char* mo_far;
  const char* fo_near;
  const char* fo_far;
};
// In member order the x values run one way: 1.1 to 0.9 draws the MO level, 0.9 to 0.3 the link and
// 0.3 to 0.1 the FO level. The right side is the mirror image.
constexpr Side kLeft{" 1.1", " 0.9", " 0.3", " 0.1"};
constexpr Side kRight{" 0.9", " 1.1", " 1.7", " 1.9"};

// |occupied - unoccupied| share of every FO, for the master filter.
std::vector<double> share_gaps(const DiagramSpin& data) {
  const std::size_t n = data.mo_energies.size();
  std::vector<double> gap(n);
  // Ready-made sums are used only if both have one entry per FO; otherwise the same difference is
  // built from the composition columns, occupied MOs counted plus and the others minus.
  if (data.occupied_sums.size() == n && data.unoccupied_sums.size() == n) {
    for (std::size_t fo = 0; fo < n; ++fo) gap[fo] = data.occupied_sums[fo] - data.unoccupied_sums[fo];
  } else {
    for (std::size_t mo = 0; mo < n; ++mo) {
      const double sign = static_cast<int>(mo) < data.molecule_occupied ? 1.0 : -1.0;
      const double* shares = data.composition->column(mo + 1);
      for (std::size_t fo = 0; fo < n; ++fo) gap[fo] += sign * shares[fo];
    }
  }
  // The sign goes last, since the two sums must first cancel: 99.5 against 0.5 gives 99 and the FO
  // is left out, 60 against 40 gives 20 and it stays.
  for (double& g : gap) g = std::fabs(g);
  return gap;
}

}  // namespace

std::string diagram_file_name(int spin, int type_count, const std::string& label) {
  std::string name = spin == 1 ? "Qorix-MO-FO-alpha" : "Qorix-MO-FO-beta";
  if (type_count > 1) {
    std::string part = label;
    for (char& ch : part) {
      // Where char is signed, bytes above 0x7F are negative and would pass for control characters
      // without this cast.
      const auto code = static_cast<unsigned char>(ch);
      if (ch == '"' || ch == '/' || code < 0x20 || code == 0x7F) ch = 'X';
    }
    name += "-" + part;
  }
  // Labels come padded with blanks, which must not end up before the extension: "A1   " gives
  // "-A1.dat", and A" becomes "-AX.dat".
  return std::string(fmt::trim_right(name)) + ".dat";
}

void write_diagram_files(const DiagramSpin& data, const DiagramSettings& settings,
                         TextWriter& console) {
  console.write_free();
  if (data.fragment_count == 1) {
    console.write_free("Orbital correlation diagram data are written to the following files:");
  } else if (data.fragment_count == 2) {
    console.write_free("Orbital interaction diagram data are written to the following files:");
  } else {
    console.line(" Orbital interaction (between Fragment 1 and Fragments 2-" +
                 fmt::I(data.fragment_count, 4) + ")");
    console.write_free("diagram data are written to the following files:");
  }

  const int type_count = data.symmetry_index[0];
  const std::size_t n = data.mo_energies.size();
  const std::vector<double> gaps = settings.master != 0 ? share_gaps(data) : std::vector<double>();
  auto drawn = [&](std::size_t fo, std::size_t mo) {
    // Written as a negated comparison so that a NaN share is not drawn; the energy window below
    // treats a NaN energy the same way.
    if (!(std::fabs((*data.composition)(fo + 1, mo + 1)) > static_cast<double>(settings.threshold)))
      return false;
    return settings.master == 0 || gaps[fo] < kMasterShareGap;
  };
  for (int t = 1; t <= type_count; ++t) {
    const std::string& label = data.symmetry_types[t - 1];
    const std::string name = diagram_file_name(data.spin, type_count, label);
    console.write_free(" symmetry ", fmt::left_justify(label, 5), " --> ", name);
    // Opened before any MO is tested, so a type without a drawable pair still gets its file.
    TextWriter out(platform::path_for_create(name));
    for (std::size_t mo = 0; mo < n; ++mo) {
      if (data.symmetry_index[mo + 1] != t) continue;
      const float energy = data.mo_energies[mo];
      if (!(std::fabs(energy) <= settings.energy_window)) continue;
      const std::string mo_energy = fmt::F(energy, 12, 3);
      for (std::size_t fo = 0; fo < n; ++fo) {
        if (!drawn(fo, mo)) continue;
        const bool first = std::abs(data.signed_index[fo]) == 1;
        const Side& side = first ? kLeft : kRight;
        // The shift is added in single precision, as the settings are held.
        const float fo_energy = data.fo_energies[fo] + (first ? settings.shift_first : settings.shift_others);
        const std::string fo_text = fmt::F(fo_energy, 12, 3);
        // The MO level is repeated for every FO linked to it, and an MO with no drawn FO does not
        // appear. The first point carries the MO number and the third the FO's share in per cent,
        // as labels for the plot.
        out.line(side.mo_near + mo_energy + fmt::I(static_cast<long long>(mo + 1), 6));
        out.line(side.mo_far + mo_energy);
        out.line(side.fo_near + fo_text + fmt::F((*data.composition)(fo + 1, mo + 1), 6, 1));
        out.line(side.fo_far + fo_text);
        out.write_free();
      }
    }
    out.close();
  }
}

}  // namespace qorix::fragorbital
