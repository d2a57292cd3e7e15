// The manual's error-code table names every code a program can end with, for that program. The
// codes are collected from the error-code constants of the sources themselves, so a code added to
// a program without a line in the manual fails here.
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
