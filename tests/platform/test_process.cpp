#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.hpp"
#include "test_support.hpp"

namespace qorix::platform {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
namespace fs = std::filesystem;

// Places the test child program in the working directory under the given name.
void install_child(const std::string& name) {
  fs::copy_file(QORIX_TEST_CHILD, name, fs::copy_options::overwrite_existing);
}

TEST(Programs, ExeNameRunsTheProgramAndWaitsForItsEnd) {
  TempDir dir;
  install_child("Qorix-Child");
  // A program of the name in another letter case is never started in its place.
  install_child("qorix-child");
  EXPECT_EQ(find_program("Qorix-Child.exe"), "./Qorix-Child");
  fs::remove("qorix-child");
  EXPECT_FALSE(find_program("qorix-child.exe").has_value());
  // The suite's own programs may be spelled in any letter case and are found under their own
  // names only: a user's qorix-p9 is not the job-end tool.
  install_child("qorix-p9");
  EXPECT_FALSE(find_program("Qorix-p9.exe").has_value());
  EXPECT_FALSE(find_program("qorix-p9.exe").has_value());
  install_child("Qorix-p1");
  EXPECT_EQ(find_program("qorix-p1.exe"), "./Qorix-p1");
  const int status = run_command("Qorix-Child.exe   out.txt  7 INPUT.qor");
  // The child writes its file only after a delay: it exists now only if run_command waited.
  ASSERT_TRUE(fs::exists("out.txt"));
  EXPECT_EQ(read_file("out.txt"), "-\nout.txt\n7\nINPUT.qor\n");
  EXPECT_EQ(status, 7);
}

TEST(Programs, ArgumentsAreWordsAndNeverAShell) {
  TempDir dir;
  install_child("child");
  // Characters a shell would act on arrive as plain text.
  EXPECT_EQ(run_command("child.exe out.txt 0 a;b $(x) >y"), 0);
  EXPECT_EQ(read_file("out.txt"), "-\nout.txt\n0\na;b\n$(x)\n>y\n");
  EXPECT_FALSE(fs::exists("y"));
}

TEST(Programs, MissingProgramIsReportedNotRun) {
  TempDir dir;
  EXPECT_FALSE(find_program("Qorix-Z9.exe").has_value());
  EXPECT_EQ(run_command("Qorix-Z9.exe"), -1);
  EXPECT_EQ(run_command("   "), -1);
  // A folder of that name is no program.
  fs::create_directory("Qorix-S");
  EXPECT_FALSE(find_program("Qorix-S.exe").has_value());
}

TEST(Programs, WorkingDirectoryIsSearchedBeforeTheProgramFolder) {
  TempDir dir;
  init_program_location(nullptr);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  ASSERT_EQ(program_folder(), self.parent_path().string() + "/");
  const std::string own_name = self.filename().string();

  // Not in the working directory: found beside the running program, under its exact name only.
  std::string upper = own_name;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(find_program(own_name + ".exe"), self.string());
  EXPECT_FALSE(find_program(upper + ".exe").has_value());

  // A file of that name in the working directory wins.
  install_child(own_name);
  EXPECT_EQ(find_program(own_name + ".exe"), "./" + own_name);
}

}  // namespace
}  // namespace qorix::platform
