#include "fragorbital/options.hpp"

#include <cmath>
#include <iterator>
#include <string_view>

#include "common/parameter_file.hpp"
#include "common/text_reader.hpp"
#include "platform/console.hpp"

namespace qorix::fragorbital {
namespace {

constexpr std::size_t kRecordLength = 256;

// Horizontal positions of the energy-level diagram: the fragments stand at 1..NF (at most 9999),
// and the molecule's column beside them.
constexpr SettingRange kDiagramPositionRange{-9999.0, 9999.0};

struct Keyword {
  const char* text;
  void (*apply)(Options&, std::string_view record, TextWriter& console);
};

// A refused value is named with the reason on the console; the setting keeps its value.
void refuse_setting(TextWriter& console, std::string_view text, std::string_view reason) {
  console.end_line();
  console.write_free("Parameter value refused: ", fmt::trim(text));
  console.write_free(reason);
}

// A fixed-column number of the record. A field that holds no number, or a number outside the
// setting's range, leaves the setting alone.
void set_from_field(float& setting, std::string_view record, int first, int last,
                    const SettingRange& range, std::string_view name, TextWriter& console) {
  const std::string_view field = columns(record, first, last);
  const SettingNumber number = setting_field(field, 1, range);
  if (number.value) {
    setting = static_cast<float>(*number.value);
    return;
  }
  refuse_setting(console, field,
                 std::string("The ") + std::string(name) + " must be " + range.text() +
                     " in columns " + std::to_string(first) + "-" + std::to_string(last) +
                     "; the setting is not changed.");
}

// Tested in this order; a later match overrides an earlier one in the same record.
const Keyword kKeywords[] = {
    {"FO OVERLAP", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptFoOverlap] = 1; }},
    {"LCFO", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptLcfo] = 1; }},
    {"LCFO=OFF", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptLcfo] = 0; }},
    {"FO OVERLAP=OFF", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptFoOverlap] = 0; }},
    {"FORMAT.P = 0", [](Options& o, std::string_view, TextWriter&) { o.print_threshold = 1.0f; }},
    {"FORMAT.P = 1", [](Options& o, std::string_view, TextWriter&) { o.print_threshold = 0.1f; }},
    {"FORMAT.P = 2", [](Options& o, std::string_view, TextWriter&) { o.print_threshold = 0.01f; }},
    {"MO-FO", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptMoFo] = 1; }},
    {"ZQ-MASTER", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptMaster] = 1; }},
    {"NOCHECK", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptMaster] = 2; }},
    {"NOSYMM", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptNoSymm] = 1; }},
    {"XPOSE",
     [](Options& o, std::string_view r, TextWriter& console) {
       set_from_field(o.xpose, r, 7, 12, kDiagramPositionRange, "XPOSE value", console);
     }},
    {"CORE",
     [](Options& o, std::string_view r, TextWriter& console) {
       set_from_field(o.energy_window, r, 6, 11, kEnergySettingRange, "CORE energy window (eV)",
                      console);
     }},
    {"NO-NORM-CHECK", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptNoNormCheck] = 1; }},
    {"MIXING", [](Options& o, std::string_view, TextWriter&) { o.opts[kOptMixing] = 1; }},
};

// The mixing values stand in fixed columns: "MIXING " records for the alpha set, "MIXINGBETA"
// records for the beta set, each column group shifted by the longer keyword.
void collect_mixing(std::string_view record, Options& options) {
  auto add = [&](int spin, int shift) {
    MixingRecord mix;
    mix.spin = spin;
    mix.record = std::string(record);
    const auto a = parse_int_field(columns(record, 7 + shift, 10 + shift));
    const auto b = parse_int_field(columns(record, 11 + shift, 14 + shift));
    const auto x = parse_real_field(columns(record, 15 + shift, 21 + shift), 3);
    const auto s = parse_real_field(columns(record, 22 + shift, 28 + shift), 3);
    mix.readable = a && b && x && s;
    mix.fo1 = a ? static_cast<int>(*a) : 0;
    mix.fo2 = b ? static_cast<int>(*b) : 0;
    mix.fraction = x ? *x : 0.0;
    mix.overlap = s ? *s : 0.0;
    options.mixing.push_back(std::move(mix));
  };
  if (has_keyword(record, "MIXING ")) add(1, 0);
  if (has_keyword(record, "MIXINGBETA")) add(2, 4);
}

void apply_flip(std::string_view record, CalculationTable& table, TextWriter& console) {
  using platform::cp437;
  using platform::repeat;
  for (int k = 1; k <= table.nf; ++k) {
    if (!has_keyword(record, " " + std::to_string(k) + "x")) continue;
    table[k].spin_map = {2, 1};
    console.end_line();
    console.write_free(repeat(cp437(0xC4), 4), " if applicable: ", repeat(cp437(0xC4), 36));
    console.line(" Fragment " + fmt::I(k, 4) + ": swapping alpha- and beta-spin FOs");
    console.write_free(repeat(cp437(0xC4), 56));
  }
}

// The three values of the FO parameter record, in their order, with the range of each.
struct FoParameter {
  float Options::*setting;
  const char* name;
  SettingRange range;
};
const FoParameter kFoParameters[] = {
    {&Options::drawing_threshold, "drawing threshold (%)", {0.0, 100.0}},
    {&Options::shift_first, "FO energy shift of fragment 1 (eV)", kEnergySettingRange},
    {&Options::shift_rest, "FO energy shift of fragments 2..NF (eV)", kEnergySettingRange},
};

// The three values after the marker, read in free format from as many records as they need.
// Returns the index of the last record consumed. A word that is no number ends the read; the
// settings not reached keep their values. A number outside its range is passed over (the
// drawing threshold then becomes 4.0) and the read goes on.
std::size_t read_fo_parameters(const std::vector<std::string>& records, std::size_t marker,
                               Options& options, TextWriter& console) {
  std::size_t filled = 0;
  std::size_t i = marker;
  while (filled < std::size(kFoParameters) && i + 1 < records.size()) {
    ++i;
    for (std::string_view word : free_format_words(records[i])) {
      const FoParameter& parameter = kFoParameters[filled++];
      const SettingNumber number = setting_number(word, parameter.range);
      if (!number.readable) {
        refuse_setting(console, word,
                       "The FO parameter record must hold three numbers; the settings not read"
                       " are not changed.");
        return i;
      }
      if (number.value) {
        options.*parameter.setting = static_cast<float>(*number.value);
      } else {
        const bool threshold = parameter.setting == &Options::drawing_threshold;
        if (threshold) options.drawing_threshold = 4.0f;
        refuse_setting(console, word,
                       std::string("The ") + parameter.name + " must be " + parameter.range.text() +
                           (threshold ? "; it becomes 4.0." : "; the setting is not changed."));
      }
      if (filled == std::size(kFoParameters)) break;
    }
  }
  return i;
}

}  // namespace

void apply_parameter_records(const std::vector<std::string>& raw, Options& options,
                             CalculationTable& table, TextWriter& console) {
  std::vector<std::string> records;
  records.reserve(raw.size());
  for (const std::string& record : raw) records.push_back(fixed_length(record, kRecordLength));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view record = records[i];
    // Every record meets the marker test, then the comment test, then the keywords: a marker
    // record without "#" may carry keywords of its own. The value records the marker consumes
    // take no further part.
    std::size_t last_consumed = i;
    if (has_keyword(record, "Qorix-FO")) last_consumed = read_fo_parameters(records, i, options, console);
    if (!is_comment_line(record)) {
      for (const Keyword& keyword : kKeywords)
        if (has_keyword(record, keyword.text)) keyword.apply(options, record, console);
      if (has_keyword(record, "MIXING")) collect_mixing(record, options);
      if (has_keyword(record, "FLIP")) apply_flip(record, table, console);
    }
    i = last_consumed;
  }
}

void read_parameter_file(Options& options, CalculationTable& table, TextWriter& console) {
  const ParameterFile file = ParameterFile::load(kRecordLength);
  options.parameter_file_present = file.present();
  console.end_line();
  if (!file.present()) {
    console.write_free("           using the default program parameters - [ON]");
  } else {
    console.write_free("Reading the Qorix parameter file (qorixpar.txt)...");
    apply_parameter_records(file.lines(), options, table, console);
  }
  options.energy_window = std::fabs(options.energy_window);
}

void print_execution_parameters(TextWriter& console, const Options& options) {
  console.end_line();
  console.write_free("----- The execution parameters from QORIXPAR.TXT -----");
  console.put(" Orb. contrib.% threshold for drawing: " + fmt::F(options.drawing_threshold, 6, 2) +
              " %");
  if (options.drawing_threshold == 4.0f)
    console.write_free(" (default)");
  else
    console.end_line();
  console.line(" Shift the FO energies (fragment 1) by" + fmt::F(options.shift_first, 7, 2) + " eV");
  console.line(" Shift the FO energies (fragment 2) by" + fmt::F(options.shift_rest, 7, 2) + " eV");
  console.line(" Energy range for drawing the MO diagram: from " +
               fmt::F(-options.energy_window, 7, 1) + " to " + fmt::F(options.energy_window, 7, 1) +
               " eV");
}

void print_option_status(TextWriter& console, const Options& options) {
  const OptionVector& o = options.opts;
  if (o[kOptMaster] == 1) console.write_free("                                      master - [ON]");
  console.write_free(o[kOptRunMode] == 1 ? "         donation and back-donation printing - [ON]"
                                         : "         donation and back-donation printing - [N/A]");
  console.write_free(o[kOptFoOverlap] == 1 ? "                  FO overlap matrix printing - [ON]"
                                           : "                  FO overlap matrix printing - [OFF]");
  console.write_free(o[kOptLcfo] == 1 ? "                     LCFO-MO matrix printing - [ON]"
                                      : "                     LCFO-MO matrix printing - [OFF]");
  console.write_free(o[kOptNoSymm] == 1 ? "                                    symmetry - [OFF]"
                                        : "                  use symmetry (if possible) - [ON]");
  if (o[kOptNoNormCheck] == 1)
    console.write_free("                 orbital normalization check - [OFF]");
}

}  // namespace qorix::fragorbital
