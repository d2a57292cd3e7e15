// `make demo` as cmake/demo.sh runs it on the built programs: each job of the bundled example in
// a folder of its own, the files each job wrote listed after it, and a status that is 0 only when
// every job ended normally.
#include <gtest/gtest.h>

#include <filesystem>

#include "job_runner.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

// The text from the line that begins with `heading` to the next line that begins with "=== ",
// empty when there is no such line.
std::string section(const std::string& output, const std::string& heading) {
  const std::size_t begin = output.find("\n" + heading);
  if (begin == std::string::npos) return {};
  const std::size_t end = output.find("\n=== ", begin + 1);
  return output.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(Demo, AFailedJobFailsTheDemoYetEveryJobRunsAndListsWhatItWrote) {
  const fs::path examples = fs::path(QORIX_TEST_DATA) / ".." / "examples";
  const fs::path script = fs::path(QORIX_TEST_DATA) / ".." / "cmake" / "demo.sh";
  struct Case {
    const char* what;
    const char* cut;  // example file cut short before its basis set; nullptr for none
    bool fo_fails, molecule_fails;
  };
  const Case cases[] = {
      {"the bundled example", nullptr, false, false},
      {"a fragment output cut short", "fragm1.log", true, false},
      {"the molecule's output cut short", "complex.log", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory("examples");
    for (const char* name : {"complex.log", "fragm1.log", "fragm2.log"})
      fs::copy_file(examples / name, fs::path("examples") / name);
    if (c.cut != nullptr) {
      const std::string text = read_file(examples / c.cut);
      const std::size_t basis = text.find("Standard basis");
      ASSERT_NE(basis, std::string::npos);
      write_file(fs::path("examples") / c.cut, text.substr(0, basis));
    }
    const fs::path jobs = fs::current_path() / "demo";
    const ProgramRun run =
        run_program("/bin/bash", {script.string(), bin_dir().string(), jobs.string(),
                                  (fs::current_path() / "examples").string()},
                    {}, std::chrono::seconds(120));
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_status, c.fo_fails || c.molecule_fails ? 1 : 0) << run.output;

    struct Job {
      std::string words, folder, report;  // a report a normal end leaves
      bool fails;
    };
    const Job demo_jobs[] = {{"complex.log FO", "fo", "Qorix-FO.txt", c.fo_fails},
                             {"complex.log", "molecule", "Qorix-MPA-orb.txt", c.molecule_fails}};
    for (const Job& job : demo_jobs) {
      SCOPED_TRACE(job.words);
      const std::string listing = section(
          run.output, "=== Reports written by Qorix " + job.words + " in " + (jobs / job.folder).string() + ":");
      ASSERT_FALSE(listing.empty()) << run.output;
      // What the folder holds besides the example files and the parameter file, one per line.
      for (const auto& entry : fs::directory_iterator(jobs / job.folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "qorixpar.txt" || fs::exists(fs::path("examples") / name)) continue;
        EXPECT_NE(listing.find("\n    " + name + "\n"), std::string::npos) << name << "\n" << listing;
      }
      EXPECT_EQ(fs::exists(jobs / job.folder / job.report), !job.fails);
      EXPECT_EQ(run.output.find("\n=== Qorix " + job.words + " failed (exit status 1).\n") !=
                    std::string::npos,
                job.fails)
          << run.output;
    }
  }
}

}  // namespace
}  // namespace qorix::testing
