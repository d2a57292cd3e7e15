// Test helper: child <output file> <exit status> [words...]
// Waits a moment, then writes one line per argument to the output file, so the file appears only
// if the starter waited for the end of the program. With the exit status "fsize" it writes
// beyond a small file-size limit instead and is ended by SIGXFSZ. With "wait" it writes its
// process number and sleeps half a minute; with "leave" it starts a helper that sleeps as long,
// writes both process numbers and ends at once. With "mask" it writes the lines of its blocked and
// ignored signals as the system shows them (SigBlk, SigIgn) and ends with 0.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::string mode = argv[2];
  if (mode == "wait" || mode == "leave") {
    const pid_t helper = mode == "leave" ? fork() : 0;
    if (helper == 0 && mode == "leave") {
      std::this_thread::sleep_for(std::chrono::seconds(30));
      _exit(0);
    }
    // Whole under its name at once: the test waits for it.
    const std::string part = std::string(argv[1]) + ".part";
    std::FILE* numbers = std::fopen(part.c_str(), "w");
    if (!numbers) return 98;
    std::fprintf(numbers, "%d %d\n", static_cast<int>(getpid()), static_cast<int>(helper));
    std::fclose(numbers);
    std::filesystem::rename(part, argv[1]);
    if (mode == "wait") std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 98;
  if (mode == "mask") {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
      if (std::string(line).starts_with("SigBlk:") || std::string(line).starts_with("SigIgn:"))
        std::fputs(line, out);
    if (status) std::fclose(status);
    std::fclose(out);
    return 0;
  }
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
