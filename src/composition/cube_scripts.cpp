#include "composition/cube_scripts.hpp"

#include <algorithm>
#include <vector>

#include "common/fortran_format.hpp"

namespace qorix::composition {

namespace {

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool plain_word(std::string_view word, std::string_view harmless) {
  if (word.empty()) return false;
  return std::all_of(word.begin(), word.end(), [&](char c) {
    return is_alnum(c) || harmless.find(c) != std::string_view::npos;
  });
}

struct CubeMo {
  long long utility_number;  // beta MOs follow the alpha ones in the checkpoint file
  int mo;
  int spin;
  std::string place;  // "-HOMO-n" or "-LUMO+n"
};

std::vector<CubeMo> cube_mos(const CubeRequest& r) {
  std::vector<CubeMo> mos;
  for (int s = 1; s <= r.spin_sets; ++s) {
    const int homo = r.occupied[static_cast<std::size_t>(s - 1)];
    int first = 1, last = r.mo_count;
    if (r.range != -1) {
      first = std::max(1, homo - r.range);
      last = std::min(r.mo_count, homo + r.range);
    }
    for (int i = first; i <= last; ++i) {
      CubeMo m;
      m.utility_number = s == 1 ? i : static_cast<long long>(i) + r.mo_count;
      m.mo = i;
      m.spin = s;
      m.place = i <= homo ? "-HOMO-" + IPR(homo - i) : "-LUMO+" + IPR(i - homo - 1);
      mos.push_back(std::move(m));
    }
  }
  return mos;
}

std::string mo_cube_name(const std::string& title, const CubeMo& m) {
  return title + (m.spin == 1 ? "-A-" : "-B-") + IPR(m.mo) + m.place + ".cub";
}

// What differs between the UNIX and the Windows script; the commands are the same.
struct ScriptForm {
  const char* path;
  std::string run_prefix;       // before each program name
  const char* program_suffix;   // after each program name
  const char* formatted_suffix; // the formatted checkpoint file's extension
  std::string (*word)(std::string_view);
  bool clears_formatted;        // removes an earlier formatted checkpoint first
};

void write_script(const ScriptForm& form, const CubeRequest& request, const std::string& chk,
                  const std::string& title, const std::vector<CubeMo>& mos) {
  TextWriter out(form.path);
  const std::string formatted = form.word(chk + form.formatted_suffix);
  const std::string cubegen = form.run_prefix + "cubegen" + form.program_suffix + " 0 ";
  auto cube = [&](const std::string& what, const std::string& name) {
    out.line(cubegen + what + " " + formatted + " " + form.word(name) + " 0 h");
  };
  if (form.clears_formatted) {
    out.line("touch " + formatted);
    out.line("rm " + formatted);
  }
  out.line(form.run_prefix + "formchk" + form.program_suffix + " " + form.word(chk + ".chk"));
  if (request.esp) {
    cube("potential", title + "-ESP.cub");
    cube("density", title + "-density.cub");
  }
  if (request.spin_sets == 2) cube("spin", title + "-spin.cub");
  for (const CubeMo& m : mos) cube("MO=" + IPR(m.utility_number), mo_cube_name(title, m));
  out.close();
}

}  // namespace

std::string IPR(long long n) { return std::to_string(n); }

std::string cube_title(std::string_view title) {
  const std::size_t paren = title.find('(');
  if (paren != std::string_view::npos && paren >= 1) title = title.substr(0, paren);
  // Leading blanks only ever separated words on the command line; they are no part of a name.
  return std::string(fmt::trim(title));
}

std::string unix_word(std::string_view word) {
  if (plain_word(word, "._-+/:@,=%^")) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string windows_word(std::string_view word) {
  if (plain_word(word, "._-+/:@\\")) return std::string(word);
  // Inside double quotes cmd takes every character literally except the quote itself (which
  // no Windows file name holds) and the percent sign, which a batch file doubles.
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"') continue;
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void write_cube_files(const CubeRequest& request) {
  const std::string chk(fmt::trim_right(request.checkpoint));
  const std::string title = cube_title(request.title);
  const std::vector<CubeMo> mos = cube_mos(request);
  const std::string local = request.local ? "./" : "";
  write_script({"Qorix-cube.bat", local, "", ".fchk", &unix_word, true}, request, chk, title, mos);
  write_script({"Qorix-cube-win.bat", "", ".exe", ".fch", &windows_word, false}, request, chk, title,
               mos);
}

}  // namespace qorix::composition
