// Test helper: child <output file> <exit status> [words...]
// Waits a moment, then writes one line per argument to the output file, so the file appears only
// if the starter waited for the end of the program. With the exit status "fsize" it writes
// beyond a small file-size limit instead and is ended by SIGXFSZ.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 98;
  if (std::string(argv[2]) == "fsize") {
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string block(4096, 'x');
    std::fwrite(block.data(), 1, block.size(), out);
    std::fclose(out);
    return 0;
  }
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", i == 0 ? "-" : argv[i]);
  std::fclose(out);
  return std::atoi(argv[2]);
}
