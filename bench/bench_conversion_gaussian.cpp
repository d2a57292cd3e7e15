// Conversion speed of Qorix-p11 on a synthetic Gaussian 09 log of N basis functions (overlap
// printout and full MO coefficients, in the column layout of real logs, including the shifted
// MO rows of logs with more than 999 basis functions). Not a test: run by hand,
//   bench_conversion_gaussian [--keep] [N ...]      (default 1000 4000)
// --keep leaves the working folder (log and intermediate files of the last N) for a look.
// and read the figures: log size, wall time, MB of log per second, peak memory against the size
// of the coefficient and overlap matrices.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/converter.hpp"

namespace {

// A D14.6 field as Gaussian prints it: " 0.248362D+00" right-justified in 14 columns.
void put_d14(std::string& out, double v) {
  char buf[32];
  if (v == 0.0) {
    out += "  0.000000D+00";
    return;
  }
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  double mantissa = std::fabs(v) / std::pow(10.0, exponent);
  long digits = std::lround(mantissa * 1e6);
  if (digits >= 1000000) {
    digits /= 10;
    ++exponent;
  }
  std::snprintf(buf, sizeof buf, "%s0.%06ldD%c%02d", v < 0 ? " -" : "  ", digits,
                exponent < 0 ? '-' : '+', std::abs(exponent));
  out += buf;
}

void put_f10(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10.5f", v);
  out += buf;
}

// Writes the log; carbon atoms with five functions each (1S 2S 2PX 2PY 2PZ), one hydrogen
// filling up when N is not a multiple of 5.
void write_log(const std::string& path, int n) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::string out;
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), f);
    out.clear();
  };
  const int carbons = n / 5, hydrogens = n % 5;
  const int electrons = 6 * carbons + hydrogens + (hydrogens % 2);
  const int occupied = electrons / 2;
  char line[256];
  out += " Entering Gaussian System, Link 0=g09\n";
  out += " Gaussian 09:  EM64L-G09RevD.01 24-Apr-2013\n";
  out += " %chk=bench.chk\n";
  out += " ----------------------------------------------\n";
  out += " #p b3lyp/sto-3g pop=full iop(3/33=1) nosym\n";
  out += " ----------------------------------------------\n";
  std::snprintf(line, sizeof line, " Charge = %2d Multiplicity = 1\n", hydrogens % 2);
  out += line;
  std::snprintf(line, sizeof line, " Stoichiometry    C%dH%d\n", carbons, hydrogens);
  out += line;
  std::snprintf(line, sizeof line,
                " %5d basis functions,  %5d primitive gaussians,  %5d cartesian basis functions\n",
                n, 3 * n, n);
  out += line;
  std::snprintf(line, sizeof line, " %5d alpha electrons    %5d beta electrons\n", occupied, occupied);
  out += line;

  out += " *** Overlap *** \n";
  for (int offset = 0; offset < n; offset += 5) {
    const int width = std::min(5, n - offset);
    out += "       ";
    for (int j = 1; j <= width; ++j) {
      std::snprintf(line, sizeof line, "%14d", offset + j);
      out += line;
    }
    out += '\n';
    for (int row = offset + 1; row <= n; ++row) {
      std::snprintf(line, sizeof line, " %6d", row);
      out += line;
      const int values = std::min(width, row - offset);
      for (int j = 1; j <= values; ++j) put_d14(out, offset + j == row ? 1.0 : 0.3 * uniform(random));
      out += '\n';
    }
    if (out.size() > (1 << 22)) flush();
  }
  std::snprintf(line, sizeof line, " NBasis=  %5d NAE=  %5d NBE=  %5d NFC=     0 NFV=     0\n", n,
                occupied, occupied);
  out += line;
  std::snprintf(line, sizeof line, " NBsUse= %5d 1.00D-06 EigRej= -1.00D+00 NBFU= %5d\n", n, n);
  out += line;
  out += " SCF Done:  E(RB3LYP) =  -1234.56789012     A.U. after   12 cycles\n";

  static const char* kShells[5] = {"1", "2", "2", "2", "2"};
  static const char* kTypes[5] = {"S", "S", "PX", "PY", "PZ"};
  out += "     Molecular Orbital Coefficients:\n";
  for (int offset = 0; offset < n; offset += 5) {
    const int width = std::min(5, n - offset);
    out += "                    ";
    for (int j = 1; j <= width; ++j) {
      std::snprintf(line, sizeof line, "%10d", offset + j);
      out += line;
    }
    out += "\n                     ";
    for (int j = 1; j <= width; ++j) out += offset + j <= occupied ? "   (A)--O " : "   (A)--V ";
    out += "\n     Eigenvalues --  ";
    for (int j = 1; j <= width; ++j) put_f10(out, -10.0 + 20.0 * (offset + j) / n);
    out += '\n';
    for (int bf = 1; bf <= n; ++bf) {
      const int atom = (bf - 1) / 5 + 1;
      const bool first = (bf - 1) % 5 == 0;
      const bool hydrogen = atom > carbons;
      // Index, then the descriptor (atom, element, shell number, AO type): cols 1-5 and 6-17
      // up to 999 functions, cols 2-6 and 8-19 beyond; coefficients from col 22 in both.
      const std::string atom_text = first ? std::to_string(atom) : "";
      const char* element = first ? (hydrogen ? "H" : "C") : "";
      std::snprintf(line, sizeof line, n > 999 ? " %5d %-4s%-2s%2s%-4s  " : "%5d%-4s%-2s%2s%-4s    ", bf,
                    atom_text.c_str(), element, kShells[(bf - 1) % 5], kTypes[(bf - 1) % 5]);
      out += line;
      for (int j = 1; j <= width; ++j) put_f10(out, uniform(random));
      out += '\n';
    }
    if (out.size() > (1 << 22)) flush();
  }
  out += "     Density Matrix:\n";
  out += " Test job not archived.\n";
  out += " Normal termination of Gaussian 09.\n";
  flush();
  std::fclose(f);
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool keep = false;
  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--keep") keep = true;
    else sizes.push_back(std::atoi(argv[k]));
  }
  if (sizes.empty()) sizes = {1000, 4000};
  const auto root = std::filesystem::temp_directory_path() / ("qorix-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::filesystem::current_path(root);
  // The converter's console lines and its pause belong to a person watching; not timed here.
  std::fflush(stdout);
  const int console = dup(1);
  std::printf("%6s %10s %10s %10s %12s %12s\n", "N", "log MB", "seconds", "MB/s", "peak RSS MB",
              "matrices MB");
  for (int n : sizes) {
    write_log("INPUT.qor", n);
    std::FILE* status = std::fopen("jobstat.txt", "wb");
    std::fputs("   1   0   0  18   1\nbench.log\n", status);
    std::fclose(status);
    const double log_mb = std::filesystem::file_size("INPUT.qor") / 1e6;
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    const auto start = std::chrono::steady_clock::now();
    qorix::conversion::QORIXP11();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    dup2(console, 1);
    const double matrices_mb = 2.0 * 8.0 * n * static_cast<double>(n) / 1e6;
    std::printf("%6d %10.1f %10.2f %10.1f %12.1f %12.1f\n", n, log_mb, seconds, log_mb / seconds,
                peak_rss_mb(), matrices_mb);
    std::fflush(stdout);
    char check[64] = {};
    std::FILE* done = std::fopen("jobstat.txt", "rb");
    if (!done || !std::fgets(check, sizeof check, done) || std::string(check).substr(0, 4) != "   0")
      std::printf("       conversion failed: jobstat.txt reads \"%s\"\n", check);
    if (done) std::fclose(done);
  }
  std::filesystem::current_path("/");
  if (keep) std::printf("files kept in %s\n", root.c_str());
  else std::filesystem::remove_all(root);
  return 0;
}
