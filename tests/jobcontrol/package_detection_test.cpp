// Package detection from marker texts, on small files and on the real package outputs.
#include <gtest/gtest.h>

#include <fstream>

#include "common/constants.hpp"
#include "jobcontrol/package_detection.hpp"
#include "test_support.hpp"

namespace qorix::jobcontrol {
namespace {

using qorix::testing::TempDir;
using qorix::testing::write_file;

struct Detected {
  int code;
  int mode;
};

Detected detect(const std::string& text, Detected start = {0, 1}) {
  write_file("INPUT.qor", text);
  QMPACKAGE("INPUT.qor", start.code, start.mode);
  return start;
}

TEST(Qmpackage, EachMarkerOnItsOwn) {
  TempDir dir;
  struct Case {
    const char* text;
    int code;
    int mode;
  };
  const Case cases[] = {
      {"nothing to see\nat all\n", 0, 1},
      {"title\n Entering Gaussian System, Link 0=g09\n", 18, 1},
      {" Entering Gaussian System ZINDO\n", 1, 0},
      {"x\nHyperChem log\nab initio\n", 2, -1},
      {"x\nHyperChem log\nSemiEmpirical run\n", 2, 0},
      {"SemiEmpirical HyperChem\nnext line\n", 2, 0},  // pass 2 reads the first line
      {"HyperChem\n", 0, 1},                          // no line after the banner
      {"   ZINDO   \n", 3, 0},
      {"INPUT =====> keywords\n", 4, 0},
      {"Spartan output\n", 5, -1},
      {"SPARTAN output\nlater\n Overlap Matrix\n", 5, 1},
      {"** MOPAC2016 **\n", 6, 0},
      {"[Qorix Format]\n", 11, 1},
      {"| Density Functional based Tight Binding with a lot of extensions (DFTB+) |\n", 14, 1},
      {"Welcome to Q-Chem, Version 3.2\n", 15, 1},
      {"Amsterdam Density Functional  (ADF) 2007\n", 16, 1},
      {"Amsterdam Density Functional (ADF)\n", 0, 1},  // one blank only: no marker
      {"  *  GAMESS VERSION = 20 APR 2017  *\n", 17, 1},
      {"Jaguar version 7.0\n", 19, 1},
      {"gaussian in lower case\n", 0, 1},
      {"MOPAC and Gaussian\n", 18, 0},  // MOPAC's mode stays; Gaussian sets none
      {"Gaussian and MOPAC\n", 18, 0},  // the order of the tests decides, not the place
  };
  for (const Case& c : cases) {
    const Detected got = detect(c.text);
    EXPECT_EQ(got.code, c.code) << c.text;
    EXPECT_EQ(got.mode, c.mode) << c.text;
  }
}

TEST(Qmpackage, MarkersBeyondColumn250AreNotSeen) {
  TempDir dir;
  EXPECT_EQ(detect(std::string(250, ' ') + "Gaussian\n").code, 0);
  EXPECT_EQ(detect(std::string(242, ' ') + "Gaussian\n").code, 18);
}

TEST(Qmpackage, LaterFilesKeepTheCodeUnlessTheirFirstLineSaysOtherwise) {
  TempDir dir;
  // A fragment file whose first line is empty keeps Gaussian and the main file's mode.
  Detected got = detect("\n Gaussian\n", {18, 0});
  EXPECT_EQ(got.code, 18);
  EXPECT_EQ(got.mode, 0);
  // A GAMESS file after a Gaussian main file: only its first line is tested.
  got = detect("\n GAMESS VERSION = 2017\n", {18, 1});
  EXPECT_EQ(got.code, 18);
  // A marker in the first line still changes the package.
  got = detect(" MOPAC2016\n", {18, 1});
  EXPECT_EQ(got.code, 6);
  EXPECT_EQ(got.mode, 0);
}

TEST(Qmpackage, RealPackageOutputs) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  TempDir dir;
  struct Case {
    const char* file;
    int code;
    int mode;
  };
  const Case cases[] = {
      {"gaussian/g09-dvb_sp.out", kPkgGaussian, 1},
      {"gaussian/g09-dvb_un_sp.log", kPkgGaussian, 1},
      {"gaussian/g09-Mo4OCl4-sp.log", kPkgGaussian, 1},
      {"gaussian/g09-C_bigbasis.out", kPkgGaussian, 1},
      {"gaussian/g03-BH3CO-sp.log", kPkgGaussian, 1},
      {"fo-bh3co/fragm1.log", kPkgGaussian, 1},
      {"gamess/gamess2017-dvb_sp.out", kPkgGamess, 1},
      {"gamess/gamess2017-dvb_un_sp.out", kPkgGamess, 1},
      {"gamess/gamess2017-MoOCl4-sp.out", kPkgGamess, 1},
      {"mopac/mopac2016-benzene.out", kPkgMopac, 0},
      {"mopac/mopac2012-co-.out", kPkgMopac, 0},
  };
  for (const Case& c : cases) {
    // The first 40 lines hold every package's banner; the whole file must agree.
    std::ifstream in(qorix::testing::fixtures() / c.file);
    std::string head, line;
    for (int n = 0; n < 40 && std::getline(in, line); ++n) head += line + "\n";
    Detected got = detect(head);
    EXPECT_EQ(got.code, c.code) << c.file;
    EXPECT_EQ(got.mode, c.mode) << c.file;
    int code = 0, mode = 1;
    QMPACKAGE((qorix::testing::fixtures() / c.file).string(), code, mode);
    EXPECT_EQ(code, c.code) << c.file;
    EXPECT_EQ(mode, c.mode) << c.file;
  }
}

}  // namespace
}  // namespace qorix::jobcontrol
