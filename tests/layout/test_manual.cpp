// The manual keeps up with the programs: its error-code table names every code a program can end
// with, for that program, and its parameter-file section every keyword a program tests. Both are
// collected from the sources themselves, so a code or keyword added without a line in the manual
// fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = QORIX_SOURCE_DIR;

// "kErrFormat = 9", "kCodeNoFragmentFiles = 204", enum entries alike; an alias of another
// constant ("= kErrFileMissing") or a negative marker ("= -1") is no code of its own.
const std::regex kCodeConstant(R"(\b(k(?:Err|Code)\w*)\s*=\s*([0-9]+)\b)");

struct Constant {
  std::string name;
  int code;
};

std::vector<Constant> constants_in(const std::string& text) {
  std::vector<Constant> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kCodeConstant);
       it != std::sregex_iterator(); ++it)
    found.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
  return found;
}

std::vector<fs::path> sources_of(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".hpp" || extension == ".cpp") files.push_back(entry.path());
  }
  return files;
}

std::string text_of(const std::vector<fs::path>& files) {
  std::string text;
  for (const fs::path& file : files) text += read_file(file) + "\n";
  return text;
}

bool names(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("\\b" + word + "\\b"));
}

// A constant of the shared folder reaches a program when the program's sources name it, or name
// an error class that the shared header builds from it (StepFailure carries the code of a failed
// step).
struct SharedConstant {
  Constant constant;
  std::vector<std::string> carriers;  // the error classes built from it
};

std::vector<SharedConstant> shared_constants() {
  const std::regex error_class(R"(class\s+(\w+)\s*:\s*public\s+QorixError\s*\{([^}]*))");
  std::vector<SharedConstant> shared;
  for (const fs::path& file : sources_of(kSource / "src" / "common")) {
    const std::string text = read_file(file);
    for (const Constant& constant : constants_in(text)) {
      SharedConstant entry{constant, {}};
      for (auto it = std::sregex_iterator(text.begin(), text.end(), error_class);
           it != std::sregex_iterator(); ++it)
        if (names((*it)[2].str(), constant.name)) entry.carriers.push_back((*it)[1].str());
      shared.push_back(entry);
    }
  }
  return shared;
}

// The codes each program can end with: the constants of its own folder and the shared ones it
// uses.
std::map<std::string, std::set<int>> codes_from_sources() {
  const struct {
    const char* program;
    const char* folder;
  } programs[] = {
      {"Qorix", "jobcontrol"},     // the driver, the job-end tool and the stand-in Qorix-P8
      {"Qorix-p11", "conversion"}, {"Qorix-S", "composition"},
      {"Qorix-L", "bondorder"},    {"Qorix-FO", "fragorbital"},
  };
  const std::vector<SharedConstant> shared = shared_constants();
  std::map<std::string, std::set<int>> codes;
  for (const auto& p : programs) {
    const std::string text = text_of(sources_of(kSource / "src" / p.folder));
    for (const Constant& constant : constants_in(text)) codes[p.program].insert(constant.code);
    for (const SharedConstant& s : shared) {
      bool used = names(text, s.constant.name);
      for (const std::string& carrier : s.carriers) used = used || names(text, carrier);
      if (used) codes[p.program].insert(s.constant.code);
    }
  }
  return codes;
}

// The rows of the manual's error-code section: the code of the first cell, the program names of
// the second.
std::map<int, std::set<std::string>> codes_in_manual(const std::string& manual) {
  std::map<int, std::set<std::string>> rows;
  std::istringstream lines(manual);
  std::string line;
  bool in_section = false;
  const std::regex row(R"(^\|\s*([0-9]+)\s*\|([^|]*)\|)");
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line.find("Error codes") != std::string::npos;
    std::smatch match;
    if (!in_section || !std::regex_search(line, match, row)) continue;
    std::string cell = match[2].str();
    for (char& c : cell)
      if (c == ',' || c == '`' || c == '/') c = ' ';
    std::istringstream words(cell);
    for (std::string word; words >> word;) rows[std::stoi(match[1].str())].insert(word);
  }
  return rows;
}

// The text of the manual from the line that starts with `heading` to the next heading of the
// same or a higher level ("### 2.4" ends at the next "### " or "## ").
std::string manual_section(const std::string& manual, const std::string& heading) {
  const std::size_t start = manual.find("\n" + heading);
  if (start == std::string::npos) return {};
  const std::string level = heading.substr(0, heading.find(' '));
  std::size_t end = manual.find('\n', start + 1);
  while (end != std::string::npos) {
    const std::size_t hashes = manual.find_first_not_of('#', end + 1) - (end + 1);
    if (hashes > 0 && hashes <= level.size() && manual[end + 1 + hashes] == ' ') break;
    end = manual.find('\n', end + 1);
  }
  return manual.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every keyword the programs look for in the parameter file: the texts handed to has_keyword and
// to the scanners' own tests, and the entries of their keyword tables.
std::set<std::string> keywords_from_sources() {
  const std::regex tested(R"re(\bhas(?:_keyword)?\((?:[^"()]*,\s*)?"([^"]+)")re");
  const std::regex table_entry(R"re(\{"([^"]+)",\s*(?:kOpt\w+|\[\]))re");
  std::set<std::string> keywords;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = read_file(entry.path());
    for (const std::regex* pattern : {&tested, &table_entry})
      for (auto it = std::sregex_iterator(text.begin(), text.end(), *pattern);
           it != std::sregex_iterator(); ++it)
        if ((*it)[1].str().find_first_not_of(' ') != std::string::npos)
          keywords.insert((*it)[1].str());
  }
  return keywords;
}

TEST(ManualKeywords, EveryParameterKeywordIsDescribed) {
  const std::string section =
      manual_section(read_file(kSource / "docs" / "Qorix-manual.md"), "### 2.4");
  ASSERT_FALSE(section.empty()) << "the manual has no section 2.4 on the parameter file";
  const std::set<std::string> keywords = keywords_from_sources();
  // The collection itself must see the keywords of every program.
  for (const char* known : {"NOCLEANUP", "ENERGYRANGE", "MO-ANALYSIS", "NO-NORM-CHECK"})
    ASSERT_TRUE(keywords.count(known)) << known;
  for (const std::string& keyword : keywords)
    EXPECT_NE(section.find(keyword), std::string::npos)
        << "the manual's parameter-file section does not name the keyword \"" << keyword << "\"";
}

TEST(ManualErrorCodes, EveryCodeOfEveryProgramHasARow) {
  const fs::path manual_path = kSource / "docs" / "Qorix-manual.md";
  ASSERT_TRUE(fs::exists(manual_path)) << manual_path;
  const auto manual = codes_in_manual(read_file(manual_path));
  const auto sources = codes_from_sources();
  // The collection itself must see the codes, or an empty set would pass unnoticed.
  ASSERT_TRUE(sources.count("Qorix-FO") && sources.at("Qorix-FO").count(12));
  ASSERT_TRUE(sources.count("Qorix-p11") && sources.at("Qorix-p11").count(260));
  ASSERT_TRUE(sources.count("Qorix-L") && sources.at("Qorix-L").count(205));
  for (const auto& [program, codes] : sources) {
    for (int code : codes) {
      const auto row = manual.find(code);
      EXPECT_TRUE(row != manual.end() && row->second.count(program))
          << "the manual's error-code table has no row for code " << code << " of " << program;
    }
  }
}

}  // namespace
}  // namespace qorix::testing
