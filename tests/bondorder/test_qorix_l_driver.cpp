// The driver runs a Gaussian output through the converter, Qorix-L and Qorix-S: the bond-order
// report stays, and Qorix-S keeps the attribute sections Qorix-L wrote first. A user's fragment
// file with empty fragments runs through the same chain.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "common/fortran_format.hpp"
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

namespace {

// LiH in three basis functions: Li s, then H s and p.
fs::path lithium_hydride() {
  return fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "own" / "restricted.qor";
}

// What a job on LiH with a user's fragment file leaves of the bond orders of Li and H.
struct FragmentJob {
  std::string console;
  std::map<std::string, std::map<int, std::string>> attributes;  // per attribute, by fragment
  std::string pseudobonds;   // the Chimera pseudobond file
  std::string bond_orders;   // the row of the pair in the 2-center table, after the pair
};

// The values of every attribute of a Chimera attribute file, by serial number.
std::map<std::string, std::map<int, std::string>> attribute_values(const std::string& path) {
  std::map<std::string, std::map<int, std::string>> values;
  std::string attribute;
  for (const std::string& line : qt::read_lines(path)) {
    if (line.rfind("attribute: ", 0) == 0) attribute = line.substr(11);
    const std::size_t serial = line.find("@/serialNumber=");
    if (serial == std::string::npos) continue;
    values[attribute][std::stoi(line.substr(serial + 15))] = line.substr(line.find('\t', serial) + 1);
  }
  return values;
}

std::string serial_pair(int a, int b) {
  return "@/serialNumber=" + std::to_string(a) + "\t@/serialNumber=" + std::to_string(b) + "\t";
}

// Runs the driver in a fresh folder on LiH with the fragment file; `base` names the reports of
// the fragments, li and h the fragments of the two atoms.
FragmentJob run_fragment_job(const std::string& fragments, const std::string& base, int li, int h) {
  qt::TempDir dir;
  fs::copy_file(lithium_hydride(), "lih.qor");
  qt::write_file("frag.txt", fragments);
  const std::string command =
      (qt::bin_dir() / "Qorix").string() + " lih.qor frag.txt > console.txt 2>&1 < /dev/null";
  FragmentJob job;
  EXPECT_EQ(std::system(command.c_str()), 0);
  job.console = qt::read_file("console.txt");
  if (!fs::exists(base + ".txt")) return job;
  job.attributes = attribute_values(base + "-chimera.txt");
  job.pseudobonds = qt::read_file(base + "-chimera2.txt");
  const std::string pair = qorix::fmt::I(li, 4) + qorix::fmt::I(h, 6);
  for (const std::string& line : qt::read_lines(base + ".txt"))
    if (line.rfind(pair, 0) == 0 && job.bond_orders.empty()) job.bond_orders = line.substr(pair.size());
  return job;
}

}  // namespace

// A user's fragment file may name empty fragments (-1): the largest fragment number counts them,
// Qorix-L reads the map with the bound Qorix-S takes, and the job ends normally. The fragments
// that own basis functions get the numbers they get in a file without the empty ones, and the
// empty ones get zeros.
TEST(QorixLDriver, EmptyUserFragmentsLeaveTheNumbersOfTheOthersAsTheyWere) {
  for (const char* program : {"Qorix", "Qorix-p11", "Qorix-P8", "Qorix-L", "Qorix-S", "Qorix-p9", "Qorix-p1", "Qorix-FO"})
    if (!fs::exists(qt::bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  const FragmentJob plain = run_fragment_job("2\n1\nLi\n2 3\nH\n", "Qorix-fr2", 1, 2);
  ASSERT_NE(plain.console.find("Normal Termination"), std::string::npos) << plain.console;
  ASSERT_NE(plain.bond_orders, "") << plain.console;
  ASSERT_FALSE(plain.attributes.empty());
  struct Case {
    const char* what;
    std::string fragments;
    const char* base;
    int li, h;  // the fragments of Li and H
  };
  const Case cases[] = {
      {"empty fragments first and between", "4\n-1\nEmpty one\n1\nLi\n-1\nEmpty two\n2 3\nH\n", "Qorix-fr4", 2, 4},
      {"empty fragments last", "4\n1\nLi\n2 3\nH\n-1\nEmpty one\n-1\nEmpty two\n", "Qorix-fr2", 1, 2},
      {"three empty fragments before one of the whole molecule",
       "4\n-1\nEmpty one\n-1\nEmpty two\n-1\nEmpty three\n1 2 3\nAll of LiH\n", "Qorix-fr4", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FragmentJob job = run_fragment_job(c.fragments, c.base, c.li, c.h);
    EXPECT_NE(job.console.find("Normal Termination"), std::string::npos) << job.console;
    EXPECT_EQ(job.console.find("Error"), std::string::npos) << job.console;
    ASSERT_FALSE(job.attributes.empty()) << job.console;
    if (c.li == 0) continue;
    EXPECT_EQ(job.bond_orders, plain.bond_orders);
    std::string pseudobonds = plain.pseudobonds;
    pseudobonds.replace(0, serial_pair(1, 2).size(), serial_pair(c.li, c.h));
    EXPECT_EQ(job.pseudobonds, pseudobonds);
    EXPECT_EQ(job.attributes.size(), plain.attributes.size());
    for (const auto& [attribute, by_fragment] : job.attributes) {
      for (const auto& [fragment, value] : by_fragment) {
        const int same = fragment == c.li ? 1 : fragment == c.h ? 2 : 0;
        EXPECT_EQ(value, same > 0 ? plain.attributes.at(attribute).at(same) : "0.00")
            << attribute << " of fragment " << fragment;
      }
    }
  }
}
