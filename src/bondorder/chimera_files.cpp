/*
 * Writes two kinds of text for UCSF Chimera: attribute sections with one value per atom, and
 * pseudobond lines for the atom pairs whose bond order is large enough. Both address atoms by the
 * same one-based serial number. For pseudobonds, the parameter records are first parsed into
 * settings, with refused values kept as notices. The writer then prints those notices and the
 * settings in effect to the console before it goes through the pairs.
 */
#include "bondorder/chimera_files.hpp"

#include <climits>

#include "common/parameter_file.hpp"
#include "common/text_reader.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kPseudobondRecordLength = 50;

std::string serial_number(std::size_t n) {
  return "@/serialNumber=" + std::string(fmt::trim(fmt::I(static_cast<long long>(n), 5)));
}

}  // namespace

void CHIMERA(TextWriter& attributes, int kind, std::span<const double> values) {
  switch (kind) {
    case kSpinMpa: attributes.line("attribute: spin_MPA"); break;
    case kSpinLpa: attributes.line("attribute: spin_LPA"); break;
    case kTotalValence: attributes.line("attribute: totalValence"); break;
    case kFreeValence: attributes.line("attribute: freeValence"); break;
    default: break;
  }
  attributes.line("recipient: atoms");
  attributes.line("match mode: 1-to-1");
  for (std::size_t n = 1; n <= values.size(); ++n)
    attributes.line("\t" + serial_number(n) + "\t" + std::string(fmt::trim(fmt::F(values[n - 1], 10, 2))));
}

PseudobondSettings pseudobond_settings(const std::vector<std::string>& records) {
  PseudobondSettings settings;
  for (const std::string& full : records) {
    const std::string_view record = std::string_view(full).substr(0, kPseudobondRecordLength);
    if (is_comment_line(record) || !has_keyword(record, "PSEUDOBONDS=")) continue;
    // The words after the equals sign count by position: digits, threshold, colour. A colour can
    // therefore be given only after two other words, as in "PSEUDOBONDS= 2 0.25 red".
    const auto words = free_format_words(record.substr(record.find('=') + 1));
    if (words.size() > 0) {
      if (const auto digits = parse_free_int(words[0])) {
        // Every value other than 1 and 2 means three decimals, also one beyond an integer.
        settings.digits = *digits >= INT_MIN && *digits <= INT_MAX ? static_cast<int>(*digits) : 3;
      } else {
        settings.notices.push_back("The PSEUDOBONDS= digits " + std::string(words[0]) +
                                   " are not a whole number; the setting is not changed.");
      }
    }
    if (words.size() > 1) {
      // A bond order between centers of many atoms has no fixed upper bound: any finite
      // threshold can mean something (a negative one becomes 0.0 below).
      const SettingNumber threshold = setting_number(words[1], kFiniteSetting);
      if (threshold.value) {
        settings.threshold = *threshold.value;
      } else {
        settings.notices.push_back("The PSEUDOBONDS= threshold " + std::string(words[1]) +
                                   " is not " + kFiniteSetting.text() +
                                   "; the setting is not changed.");
      }
    }
    if (words.size() > 2) settings.colour = std::string(words[2]);
  }
  return settings;
}

void CHIMERA2(TextWriter& pseudobonds, TextWriter& console, std::size_t count, const Matrix& bond_orders) {
  CHIMERA2(pseudobonds, console, count, bond_orders,
           pseudobond_settings(ParameterFile::load(kPseudobondRecordLength).lines()));
}

void CHIMERA2(TextWriter& pseudobonds, TextWriter& console, std::size_t count, const Matrix& bond_orders,
              const PseudobondSettings& given) {
  // A working copy, because the threshold may be raised to zero below while the caller's settings
  // stay as they are.
  PseudobondSettings settings = given;
  for (const std::string& notice : settings.notices) {
    console.end_line();
    console.write_free(notice);
  }
  if (settings.threshold < 0.0) settings.threshold = 0.0;
  const int decimals = settings.digits == 1 ? 1 : settings.digits == 2 ? 2 : 3;
  console.end_line();
  console.line(" UCSF Chimera pseudobonds: N." + std::string(static_cast<std::size_t>(decimals), 'N') +
               " threshold=" + fmt::F(settings.threshold, 5, 3) + " color=" + settings.colour);
  console.flush();
  // Indices are one-based and only elements below the diagonal are read, so each pair appears
  // once; a count of 0 or 1 writes no pairs.
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i + 1; j <= count; ++j) {
      const double value = bond_orders(j, i);
      // The negated test also skips a NaN bond order, which a plain "value < threshold" would let
      // through. The unrounded value is compared: with threshold 0.1, a bond order of 0.0996 is
      // left out although it would print as 0.100.
      if (!(value >= settings.threshold)) continue;
      // The width grows with the decimals, so six columns always remain before the point; 1.234
      // with two decimals is set in nine columns and trimmed to "1.23".
      pseudobonds.line(serial_number(i) + "\t" + serial_number(j) + "\t" + settings.colour + "\t" +
                       std::string(fmt::trim(fmt::F(value, 7 + decimals, decimals))));
    }
  }
}

}  // namespace qorix::bondorder
