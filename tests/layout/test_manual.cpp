// The manual keeps up with the programs: its error-code table names every code a program can end
// with, for that program, and its parameter-file section every keyword a program tests. Both are
// collected from the sources themselves, so a code or keyword added without a line in the manual
// fails here. Its excerpts of reports and console output are compared with fresh runs of the
// programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"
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

// ---- Excerpts of real runs -----------------------------------------------------------------------
// A code block of the manual after the comment line
//   <!-- excerpt of "Qorix complex.log FO", file Qorix-FO.txt -->
// quotes the file Qorix-FO.txt that the run `Qorix complex.log FO` writes; "console" in place of
// "file NAME" quotes what the run prints, and "folder" lists, one name a line in sorted order, every
// file the run left in its folder (the whole list). ", settings NAME" before it says that the lines
// of the block after "<!-- file NAME -->" were added at the end of the default qorixpar.txt, and
// ", file size limit N kB" that the run was made under that limit (`ulimit -f N`). A line "..."
// stands for lines left out: every stretch of lines between two such lines stands in the run's
// text line for line, in the order of the excerpt. Only dates and times, which differ from run to
// run, are compared as any date and time.

struct CodeBlock {
  std::size_t manual_line = 0;  // of the comment before it, from 1
  std::string name;             // the file of a file block
  std::string command, settings, source;
  rlim_t size_limit_kb = 0;     // none when 0
  std::vector<std::string> lines;
};

struct MarkedBlocks {
  std::vector<CodeBlock> excerpts;
  std::map<std::string, std::string> files;  // name -> text of the marked file blocks
  std::vector<std::string> faults;           // markers without a code block after them
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

MarkedBlocks marked_blocks(const std::string& manual) {
  const std::regex excerpt(
      R"re(^\s*<!-- excerpt of "([^"]+)"(?:, settings (\S+))?(?:, file size limit ([0-9]+) kB)?, (?:file (\S+)|(console|folder)) -->\s*$)re");
  const std::regex file(R"(^\s*<!-- file (\S+) -->\s*$)");
  const std::vector<std::string> lines = lines_of(manual);
  MarkedBlocks found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    CodeBlock block;
    block.manual_line = i + 1;
    if (std::regex_match(lines[i], match, excerpt)) {
      block.command = match[1].str();
      block.settings = match[2].str();
      if (match[3].matched) block.size_limit_kb = std::stoul(match[3].str());
      block.source = match[4].matched ? match[4].str() : match[5].str();
    } else if (std::regex_match(lines[i], match, file)) {
      block.name = match[1].str();
    } else {
      continue;
    }
    // The fence's indent (a block inside a list item) is no part of the lines.
    const std::size_t indent = i + 1 < lines.size() ? lines[i + 1].find_first_not_of(' ') : std::string::npos;
    if (indent == std::string::npos || lines[i + 1].compare(indent, 3, "```") != 0) {
      found.faults.push_back("line " + std::to_string(i + 1) + ": no code block follows the marker");
      continue;
    }
    std::size_t j = i + 2;
    for (; j < lines.size(); ++j) {
      const std::size_t start = lines[j].find_first_not_of(' ');
      if (start != std::string::npos && lines[j].compare(start, 3, "```") == 0) break;
      const std::size_t cut = std::min(indent, lines[j].find_first_not_of(' '));
      block.lines.push_back(lines[j].substr(std::min(cut, lines[j].size())));
    }
    if (j == lines.size()) found.faults.push_back("line " + std::to_string(i + 1) + ": the code block does not end");
    if (block.name.empty()) {
      found.excerpts.push_back(block);
    } else {
      std::string text;
      for (const std::string& line : block.lines) text += line + "\n";
      found.files[block.name] = text;
    }
    i = j;
  }
  return found;
}

std::string without_dates(std::string line) {
  static const std::regex date(
      R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
  return std::regex_replace(line, date, "<date and time>");
}

// The first stretch of the excerpt that does not stand in the text in its place, or nothing.
std::optional<std::vector<std::string>> missing_stretch(const std::vector<std::string>& excerpt,
                                                        const std::string& text) {
  std::vector<std::string> have;
  for (const std::string& line : lines_of(text)) have.push_back(without_dates(line));
  std::vector<std::vector<std::string>> stretches(1);
  for (const std::string& line : excerpt) {
    if (line == "...") {
      stretches.emplace_back();
    } else {
      stretches.back().push_back(without_dates(line));
    }
  }
  std::size_t from = 0;
  for (const auto& stretch : stretches) {
    if (stretch.empty()) continue;
    const auto at = std::search(have.begin() + static_cast<std::ptrdiff_t>(from), have.end(), stretch.begin(), stretch.end());
    if (at == have.end()) return stretch;
    from = static_cast<std::size_t>(at - have.begin()) + stretch.size();
  }
  return std::nullopt;
}

const fs::path kExamples = kSource / "examples";

// Where an input file of a run comes from: the bundled example, a file block of the manual, or the
// fixture folder beside the repository (searched by name).
std::optional<fs::path> fixture_named(const std::string& name) {
  std::error_code ec;
  if (!fs::exists(fixtures(), ec)) return std::nullopt;
  for (const auto& entry : fs::recursive_directory_iterator(fixtures(), ec))
    if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
  return std::nullopt;
}

std::vector<std::string> words_of(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// True when every file the run names is bundled or written by the manual itself.
bool uses_bundled_files_only(const CodeBlock& excerpt, const MarkedBlocks& blocks) {
  const std::vector<std::string> words = words_of(excerpt.command);
  for (std::size_t k = 1; k < words.size(); ++k)
    if (words[k] != "FO" && !fs::exists(kExamples / words[k]) && !blocks.files.count(words[k])) return false;
  return true;
}

struct RunTexts {
  std::string console;
  fs::path folder;
  std::string fault;  // why the run could not be made
};

// Runs the command in a fresh folder below `base` as `make demo` does: the input files copied in,
// no input, the output through a pipe.
RunTexts run_for(const CodeBlock& excerpt, const MarkedBlocks& blocks, const fs::path& folder) {
  RunTexts run;
  run.folder = folder;
  fs::create_directories(folder);
  const std::vector<std::string> words = words_of(excerpt.command);
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string& word = words[k];
    if (word == "FO") {
      for (const char* fragment : {"fragm1.log", "fragm2.log"}) fs::copy_file(kExamples / fragment, folder / fragment);
    } else if (fs::exists(kExamples / word)) {
      fs::copy_file(kExamples / word, folder / word);
    } else if (blocks.files.count(word)) {
      write_file(folder / word, blocks.files.at(word));
    } else if (const auto fixture = fixture_named(word)) {
      fs::copy_file(*fixture, folder / word);
    } else {
      run.fault = "no input file " + word;
      return run;
    }
  }
  const fs::path old = fs::current_path();
  fs::current_path(folder);
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (!excerpt.settings.empty()) {
    // The default parameter file, as the first job in a folder writes it, with the lines added.
    run_program(bin_dir() / words[0], args);
    if (!blocks.files.count(excerpt.settings)) run.fault = "no file block " + excerpt.settings;
    else write_file("qorixpar.txt", read_file("qorixpar.txt") + blocks.files.at(excerpt.settings));
  }
  std::optional<FileSizeLimit> limit;
  if (excerpt.size_limit_kb != 0) limit.emplace(excerpt.size_limit_kb * 1024);
  const ProgramRun done = run_program(bin_dir() / words[0], args);
  limit.reset();
  fs::current_path(old);
  run.console = done.output;
  if (!done.finished) run.fault = "the run did not end";
  return run;
}

// Compares every excerpt of the chosen kind (bundled runs, or runs of the fixtures) with its run.
void compare_excerpts(bool bundled) {
  const std::string manual = read_file(kSource / "docs" / "Qorix-manual.md");
  const MarkedBlocks blocks = marked_blocks(manual);
  for (const std::string& fault : blocks.faults) ADD_FAILURE() << "Qorix-manual.md " << fault;
  TempDir temp;
  std::map<std::string, RunTexts> runs;
  std::set<std::string> commands;
  for (const CodeBlock& excerpt : blocks.excerpts) {
    if (uses_bundled_files_only(excerpt, blocks) != bundled) continue;
    commands.insert(excerpt.command);
    const std::string key = excerpt.command + " | " + excerpt.settings + " | " +
                            std::to_string(excerpt.size_limit_kb);
    if (!runs.count(key))
      runs[key] = run_for(excerpt, blocks, temp.path() / ("run" + std::to_string(runs.size() + 1)));
    const RunTexts& run = runs.at(key);
    const std::string where =
        "the excerpt at line " + std::to_string(excerpt.manual_line) + " of the manual (" +
        excerpt.command + (excerpt.settings.empty() ? "" : ", settings " + excerpt.settings) +
        (excerpt.size_limit_kb == 0 ? "" : ", limit " + std::to_string(excerpt.size_limit_kb) + " kB") +
        ", " + excerpt.source + ")";
    if (!run.fault.empty()) {
      ADD_FAILURE() << where << ": " << run.fault;
      continue;
    }
    if (excerpt.source == "folder") {
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(run.folder))
        left.push_back(entry.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, excerpt.lines) << where << ": the files the run left";
      continue;
    }
    const fs::path file = run.folder / excerpt.source;
    if (excerpt.source != "console" && !fs::exists(file)) {
      ADD_FAILURE() << where << ": the run wrote no " << excerpt.source;
      continue;
    }
    const std::string text = excerpt.source == "console" ? run.console : read_file(file);
    if (const auto stretch = missing_stretch(excerpt.lines, text)) {
      std::string shown;
      for (const std::string& line : *stretch) shown += "  [" + line + "]\n";
      ADD_FAILURE() << where << " does not match the run; these lines do not stand there in this order:\n"
                    << shown;
    }
  }
  // The collection itself must find the excerpts, or a changed marker would pass unnoticed.
  if (bundled)
    for (const char* demo : {"Qorix complex.log", "Qorix complex.log FO"})
      EXPECT_TRUE(commands.count(demo)) << "no excerpt of the run " << demo << " was found";
  else
    EXPECT_FALSE(commands.empty()) << "no excerpt of a fixture run was found";
}

TEST(ManualExcerpts, BundledExampleRunsMatchTheManual) { compare_excerpts(true); }

TEST(ManualExcerpts, FixtureRunsMatchTheManual) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  compare_excerpts(false);
}

}  // namespace
}  // namespace qorix::testing
