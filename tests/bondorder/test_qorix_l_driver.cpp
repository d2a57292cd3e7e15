// The driver runs a Gaussian output through the converter, Qorix-L and Qorix-S: the bond-order
// report stays, and Qorix-S keeps the attribute sections Qorix-L wrote first.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "qorix_l_test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;

TEST(QorixLDriver, GaussianRunKeepsTheBondOrderFilesAndTheirSectionsFirst) {
  qt::TempDir dir;
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_un_sp.log");
  for (const char* program : {"Qorix", "Qorix-p11", "Qorix-P8", "Qorix-L", "Qorix-S", "Qorix-p9", "Qorix-p1"})
    if (!fs::exists(qt::bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  fs::copy_file(qt::fixtures() / "gaussian/g09-dvb_un_sp.log", "mol.log");
  // The driver checks that the fragment-orbital program is present; until it is built a stand-in
  // in the working directory answers for it (an ordinary run never starts it).
  if (!fs::exists(qt::bin_dir() / "Qorix-FO")) {
    qt::write_file("Qorix-FO", "#!/bin/sh\nexit 0\n");
    chmod("Qorix-FO", 0755);
  }
  const std::string command = (qt::bin_dir() / "Qorix").string() + " mol.log > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string console = qt::read_file("console.txt");
  ASSERT_NE(console.find("Normal Termination"), std::string::npos) << console;
  const std::string report = qt::read_file("Qorix-atom.txt");
  EXPECT_NE(report.find(" 2-CENTER BOND ORDERS BETWEEN FRAGMENTS, B(AB) and its components,"), std::string::npos);
  EXPECT_NE(report.find(" Atom ======== (Mayer) Total and Free Atomic Valences ==="), std::string::npos);
  EXPECT_NE(report.find(" Finished at "), std::string::npos);
  EXPECT_NE(qt::read_file("Qorix-atom-chimera2.txt").find("@/serialNumber=1\t@/serialNumber=2\tblue\t"),
            std::string::npos);
  std::vector<std::string> attributes;
  for (const std::string& line : qt::read_lines("Qorix-atom-chimera.txt"))
    if (line.rfind("attribute: ", 0) == 0) attributes.push_back(line);
  ASSERT_GT(attributes.size(), 4u);
  EXPECT_EQ(attributes[0], "attribute: spin_MPA");
  EXPECT_EQ(attributes[1], "attribute: spin_LPA");
  EXPECT_EQ(attributes[2], "attribute: totalValence");
  EXPECT_EQ(attributes[3], "attribute: freeValence");
}
