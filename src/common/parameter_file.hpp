#pragma once
// The parameter file qorixpar.txt: its default content, the recreate rule and the line reader
// that the driver and every analysis program scan for keywords.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorix {

// The 57 default lines, exactly as written.
const std::vector<std::string>& default_parameter_lines();

enum class ParameterFileState { kKept, kCreated, kNotReplaced };

// The driver's step: keeps a file whose first line holds "Version 6.5"; otherwise (missing, empty
// or outdated) writes the default file and prints the two notices. kNotReplaced: the old file
// could not be deleted or the new one not written; a message has been printed and the caller
// goes on with default settings. Never loops. A name that exists but cannot be read as a file
// (a folder) is error 6.
ParameterFileState ensure_parameter_file();

class ParameterFile {
 public:
  // Reads qorixpar.txt, every line cut to field_length characters (each reader sees only its own
  // field). A missing file gives no lines and present() == false; a name that exists but cannot
  // be read as a file (a folder) is error 6.
  static ParameterFile load(std::size_t field_length);

  bool present() const { return present_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // The line after index i, or nullptr at the end of the file (a marker's value line).
  const std::string* line_after(std::size_t i) const {
    return i + 1 < lines_.size() ? &lines_[i + 1] : nullptr;
  }

 private:
  bool present_ = false;
  std::vector<std::string> lines_;
};

// A line holding "#" anywhere is a comment for keyword tests.
inline bool is_comment_line(std::string_view line) { return line.find('#') != std::string_view::npos; }
// Keywords are case-sensitive substrings.
inline bool has_keyword(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

// ---- Numbers of settings ----------------------------------------------------------------------
// Every numeric setting of the file has a range that its meaning allows. A value outside it, or
// one that is no finite number (1e400 reads as infinity), can only spoil what the program draws
// or prints, so each reader refuses it as it refuses a word that is no number: with a console
// notice in its own words, the setting keeping the value it had.

struct SettingRange {
  double lowest = -std::numeric_limits<double>::max();
  double highest = std::numeric_limits<double>::max();

  bool holds(double value) const { return value >= lowest && value <= highest; }  // false for NaN
  // "a number from -1000000 to 1000000", "a number of at most 1000000", "a finite number".
  std::string text() const;
};

// Orbital energies of real calculations, the deepest core levels of the heaviest elements
// included, lie far inside +-1e6 eV: an energy setting beyond it cannot mean an energy.
inline constexpr double kEnergySettingBound = 1.0e6;
inline constexpr SettingRange kEnergySettingRange{-kEnergySettingBound, kEnergySettingBound};
inline constexpr SettingRange kFiniteSetting{};

// One number of a setting: readable tells whether the text held a number at all; value is set
// only when that number lies within the setting's range.
struct SettingNumber {
  bool readable = false;
  std::optional<double> value;
  bool refused() const { return readable && !value; }
};
// A free-format word.
SettingNumber setting_number(std::string_view word, const SettingRange& range);
// A fixed-column field (blanks ignored, implied decimals for a number without a point).
SettingNumber setting_field(std::string_view field, int implied_decimals, const SettingRange& range);

}  // namespace qorix
