#include "conversion/geometry_tool.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::geometry {
namespace {

// Every input record is taken as its first 133 characters.
constexpr std::size_t kLineWidth = 133;
constexpr const char* kMopacGeometryFile = "mopac.mop";

bool contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

TextWriter& console() {
  static TextWriter out = TextWriter::standard_output();
  return out;
}

// The input as the tool sees it: each line cut to the record width.
class InputLines {
 public:
  explicit InputLines(const std::string& name) : reader_(name) {}
  bool is_open() const { return reader_.is_open(); }
  const std::string& path() const { return reader_.path(); }
  bool next(std::string_view& line) {
    if (!reader_.next(line)) return false;
    if (line.size() > kLineWidth) line = line.substr(0, kLineWidth);
    return true;
  }

 private:
  TextReader reader_;
};

// Opens an output file; one that is the input itself (mopac.mop given as the input) is refused
// before it is touched, since replacing it would destroy the geometry being read.
TextWriter open_output(const std::string& name, bool append, const std::string& input_name) {
  if (platform::same_file(name, input_name)) {
    throw QorixError(kErrFileMissing,
                     "The file " + name + " is the input file and is not replaced; give the " +
                         "output file another name.",
                     name);
  }
  return TextWriter(name, append);
}

// MOPAC prints its geometry table heading with four or five blanks before the last column
// title depending on the version; both are the same table.
bool is_mopac_table_heading(std::string_view line) {
  constexpr std::string_view head = "NUMBER   SYMBOL      (ANGSTROMS)";
  constexpr std::string_view title = "(ANGSTROMS)";
  std::size_t pos = line.find(head);
  if (pos == std::string_view::npos) return false;
  pos += head.size();
  for (int column = 0; column < 2; ++column) {
    std::size_t start = pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos == start || line.substr(pos, title.size()) != title) return false;
    pos += title.size();
  }
  return true;
}

// A row number field: a blank field counts as 0; text that is no integer ends the table too.
std::optional<int> row_number(std::string_view line, int first, int last) {
  auto value = parse_int_field(columns(line, first, last));
  if (!value) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(*value, -1, 1'000'000'000));
}

// A coordinate of a MOPAC row. Older versions print each coordinate inside its columns; newer
// ones print two more decimals, so the number runs past its columns and the optimisation flag
// "*" of the previous coordinate reaches into them. The number that overlaps the columns is the
// coordinate in both layouts.
std::optional<float> mopac_coordinate(std::string_view line, int first, int last) {
  std::size_t begin = static_cast<std::size_t>(first - 1);
  std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(last), line.size());
  if (begin >= end) return std::nullopt;
  std::size_t pos = begin;
  // Start at the beginning of the word that reaches into the columns from the left.
  while (pos > 0 && line[pos] != ' ' && line[pos - 1] != ' ') --pos;
  while (pos < end) {
    while (pos < end && line[pos] == ' ') ++pos;
    if (pos >= end) break;
    std::size_t word_end = pos;
    while (word_end < line.size() && line[word_end] != ' ') ++word_end;
    if (auto value = parse_free_real(line.substr(pos, word_end - pos))) {
      return static_cast<float>(*value);
    }
    pos = word_end;
  }
  return std::nullopt;
}

std::string padded_columns(std::string_view line, int first, int last) {
  return fmt::left_justify(columns(line, first, last), last - first + 1);
}

class GeometryReader {
 public:
  GeometryReader(const std::string& input_name, InputLines& input)
      : mode_(output_mode_for(input_name)), input_name_(input.path()),
        output_name_(output_file_for(input_name)), input_(input) {}

  GeometryResult run() {
    std::string_view line;
    while (input_.next(line)) {
      if (result_.package == GeometryPackage::kNone) {
        detect_package(line);
        continue;
      }
      bool go_on = result_.package == GeometryPackage::kMopac ? mopac_line(line)
                                                               : gaussian_line(line);
      if (!go_on) break;
    }
    return result_;
  }

 private:
  void detect_package(std::string_view line) {
    if (contains(line, "MOPAC")) result_.package = GeometryPackage::kMopac;
    if (contains(line, "Gaussian")) result_.package = GeometryPackage::kGaussian;
    if (result_.package == GeometryPackage::kMopac) {
      console().write_free("The atomic coordinates from the MOPAC calculation.");
    }
  }

  // False when the input has ended.
  bool mopac_line(std::string_view line) {
    std::string current(line);
    if (contains(current, "CALCULATION DONE:")) {
      std::string_view next;
      if (!input_.next(next)) return false;
      current.assign(next);
      if (!contains(current, "*")) {
        title1_ = current;
        if (!input_.next(next)) return false;
        title2_.assign(next);
      }
    }
    if (is_mopac_table_heading(current)) {
      if (!mopac_table(current)) return false;
    }
    if (contains(current, "CURRENT VALUE OF GEOMETRY")) {
      if (!mopac_incomplete_list(current)) return false;
    }
    return true;
  }

  // The next line of a table or list, kept as the current line; false at the end of the input.
  bool next_row(std::string_view& line, std::string& current) {
    if (!input_.next(line)) return false;
    current.assign(line);
    return true;
  }

  void write_mopac_titles(TextWriter& mop) const {
    mop.line(fmt::trim_right(title1_));
    mop.line(fmt::trim_right(title2_));
    mop.end_line();
  }

  // A complete geometry table; current ends as the line that ended the table.
  bool mopac_table(std::string& current) {
    TextWriter mop = open_output(kMopacGeometryFile, false, input_name_);
    std::string_view line;
    if (!input_.next(line)) {
      mop.close();
      return false;
    }
    TextWriter xyz = open_output(output_name_, false, input_name_);
    write_mopac_titles(mop);
    result_.largest_atom_number = 0;
    result_.translation_vectors = 0;
    // The XYZ count line needs the whole table, so its atom lines wait here.
    std::vector<std::string> atom_lines;
    std::array<float, 3> origin = origin_;
    bool more = true;
    while ((more = next_row(line, current))) {
      auto number = row_number(line, 1, 6);
      if (!number || *number <= 0) break;
      auto x = mopac_coordinate(line, 22, 32);
      auto y = mopac_coordinate(line, 38, 48);
      auto z = mopac_coordinate(line, 53, 63);
      if (!x || !y || !z) break;
      result_.largest_atom_number = std::max(result_.largest_atom_number, *number);
      std::array<float, 3> xyz_values{*x, *y, *z};
      if (*number == 1) origin = xyz_values;
      std::string symbol = padded_columns(line, 11, 16);
      if (!contains(line, "Tv")) {
        for (int k = 0; k < 3; ++k) xyz_values[k] -= origin[k];
        std::string record = symbol;
        for (float v : xyz_values) record += fmt::F(v, 11, 6);
        atom_lines.push_back(std::move(record));
      } else {
        ++result_.translation_vectors;
      }
      std::string record = symbol;
      for (int k = 0; k < 3; ++k) {
        record += fmt::F(xyz_values[k], 11, 6);
        record += k < 2 ? " +1 " : " +1";
      }
      mop.line(record);
    }
    origin_ = origin;
    xyz.line(fmt::I(result_.largest_atom_number - result_.translation_vectors, 4));
    xyz.end_line();
    for (const auto& record : atom_lines) xyz.line(record);
    xyz.close();
    mop.close();
    ++result_.tables_written;
    return more;
  }

  // The geometry list of a calculation that stopped before its end.
  bool mopac_incomplete_list(std::string& current) {
    console().write_free("INCOMPLETE CALCULATION");
    std::string_view line;
    if (!input_.next(line)) return false;
    if (!input_.next(line)) return false;
    title1_.assign(line);
    if (!input_.next(line)) return false;
    title2_.assign(line);
    if (!input_.next(line)) return false;
    TextWriter xyz = open_output(output_name_, false, input_name_);
    xyz.line(fmt::I(0, 4));
    xyz.end_line();
    TextWriter mop = open_output(kMopacGeometryFile, false, input_name_);
    write_mopac_titles(mop);
    bool more = true;
    while ((more = next_row(line, current))) {
      if (!contains(line, "+1")) break;
      mop.write_free(padded_columns(line, 1, 60));
      if (!contains(line, "Tv")) {
        xyz.write_free(padded_columns(line, 1, 4) + padded_columns(line, 8, 23) +
                       padded_columns(line, 27, 39) + padded_columns(line, 42, 55));
      }
    }
    xyz.close();
    mop.close();
    ++result_.tables_written;
    return more;
  }

  // False when reading stops: the input has ended, or the first table of a fragment is done.
  bool gaussian_line(std::string_view line) {
    if (!(contains(line, "Center ") && contains(line, " Coordinates (Angstroms)"))) return true;
    std::string_view row;
    if (!input_.next(row) || !input_.next(row)) return false;
    TextWriter out = open_output(output_name_, mode_ == OutputMode::kFragment, input_name_);
    result_.largest_atom_number = 0;
    bool more = true;
    for (;;) {
      if (!input_.next(row)) {
        more = false;
        break;
      }
      if (contains(row, "-----")) break;
      auto number = row_number(row, 2, 8);
      if (!number || *number <= 0) break;
      result_.largest_atom_number = std::max(result_.largest_atom_number, *number);
      std::string record = padded_columns(row, 12, 20);
      record += fmt::trim_right(columns(row, 33, static_cast<int>(kLineWidth)));
      out.line(record);
    }
    out.close();
    ++result_.tables_written;
    return more && mode_ != OutputMode::kFragment;
  }

  OutputMode mode_;
  std::string input_name_;  // the file actually read
  std::string output_name_;
  InputLines& input_;
  GeometryResult result_;
  std::string title1_, title2_;
  std::array<float, 3> origin_{0.0f, 0.0f, 0.0f};
};

void write_banner() {
  using namespace platform::box;
  TextWriter& out = console();
  out.line(std::string(kTopLeft) + platform::repeat(kH, 51) + kTopRight);
  out.line(std::string(kV) + "  Qorix - XYZ" + std::string(26, ' ') + "v. 01-2009  " + kV);
  out.line(std::string(kBottomLeft) + platform::repeat(kH, 51) + kBottomRight);
}

// The first free-format word of a typed line, whole: a name cut short could name another file.
// At end of input no file was read and nothing written, which is a failed run and not a normal
// end: the program that started the tool must not take the geometry files of an earlier run for
// this one's.
std::string prompt_for_name() {
  TextWriter& out = console();
  out.end_line();
  out.write_free("Enter the name of the output file to be processed:");
  out.end_line();
  out.flush();
  const std::optional<std::string> answer = platform::read_line();
  if (!answer) {
    throw QorixError(kErrFileMissing,
                     "End of input: no file to read was named; the program stops.");
  }
  auto words = free_format_words(*answer);
  if (words.empty()) return {};
  return std::string(words.front());
}

}  // namespace

OutputMode output_mode_for(std::string_view input_name) {
  if (input_name.starts_with("fragm")) return OutputMode::kFragment;
  if (fmt::trim_right(input_name) == files::kInputCopy) return OutputMode::kInputCopy;
  return OutputMode::kNamed;
}

std::string output_file_for(std::string_view input_name) {
  if (output_mode_for(input_name) == OutputMode::kNamed) {
    return std::string(fmt::trim_right(input_name)) + ".xyz";
  }
  return files::kGeometry;
}

GeometryResult extract_geometry(const std::string& input_name) {
  InputLines input(input_name);
  if (!input.is_open()) {
    throw QorixError(kErrFileMissing, "The file " + input_name + " cannot be read.", input_name);
  }
  GeometryReader reader(input_name, input);
  return reader.run();
}

void QORIXP1(int argc, char** argv) {
  std::string name;
  if (argc > 1) {
    name = argv[1];
  } else {
    name = prompt_for_name();
  }
  for (;;) {
    if (platform::is_folder(name)) {
      console().end_line();
      console().line(" " + name + " is a folder, not a file.");
    } else if (name.empty() || !platform::file_exists(name)) {
      console().end_line();
      console().line(" No file with this name in the current directory!");
    } else {
      break;
    }
    name = prompt_for_name();
  }
  OutputMode mode = output_mode_for(name);
  if (mode == OutputMode::kInputCopy) write_banner();
  console().flush();

  GeometryResult result = extract_geometry(name);

  int atoms = result.largest_atom_number - result.translation_vectors;
  TextWriter& out = console();
  if (mode == OutputMode::kFragment) {
    out.line(" " + std::string(fmt::trim_right(name)) + "   number of atoms:" + fmt::I(atoms, 5));
    out.flush();
  } else {
    out.line("  number of atoms:              " + fmt::I(atoms, 6));
    out.line("  number of translation vectors:" + fmt::I(result.translation_vectors, 6));
    out.flush();
    platform::pause_seconds(3);
  }
}

}  // namespace qorix::geometry
