// Stands in for the suite's other programs in the driver's tests. Copied into the test's working
// directory under a program's name, it appends one line about its start to chain.log and then
// acts as the lines of fake-plan.txt that begin with its name say:
//   <name> status N [at I]  write an error record N (a converter: only for file index I)
//   <name> silent           write no status record
//   <name> remove           delete the status record
//   <name> empty            leave an empty status record
//   <name> map              (converter) also write the atom map INPUT.ind, two functions per atom
//   <name> nbf N            (converter) number of basis functions in qorix.c (default 8)
//   <name> exit N           end with exit status N, the status record untouched
//   <name> exit N status M  end with exit status N after writing the error record M
//   <name> fsize            write Qorix-MPA-orb.txt beyond a small file-size limit: ended by
//                           SIGXFSZ
//   <name> hold S [deaf]    first write a partial Qorix-MPA-orb.txt, start a helper program that
//                           sleeps as long, write "<own pid> <helper's pid>" to <name>.pids and
//                           sleep S seconds, then go on; "deaf": both ignore SIGTERM
//   <name> read             first read a line from standard input into chain.log ("read=...")
//   <name> await F          first wait until the file F exists (a minute at most), so that a
//                           test lets the step go on once the state it needs is reached
//   <name> kill-starter     write its process number to orphan.pid, kill the program that started
//                           it (SIGKILL), then act as an orphan would after a while: a message, a
//                           normal-end record and orphan.txt
//   <name> write FILE       first write FILE (a report or scratch file it has begun)
//   <name> copy FROM TO     first copy FROM to TO (what the driver handed it, kept for the test)
//   <name> linger S         after the rest, when it finds a status record (the job-end tool's last
//                           run), write <name>.lingering and wait S seconds before it ends
//   <name> raise N          end by signal N, sent to itself alone
// Without a plan a converter writes qorix.* files and a success record, Qorix-S and Qorix-FO
// write their normal-end records, and the other programs write nothing.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::vector<std::string>> plan_for(const std::string& name) {
  std::vector<std::vector<std::string>> actions;
  std::ifstream plan("fake-plan.txt");
  std::string line;
  while (std::getline(plan, line)) {
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.size() >= 2 && parts[0] == name) actions.emplace_back(parts.begin() + 1, parts.end());
  }
  return actions;
}

struct Record {
  bool present = false;
  int values[5] = {0, 0, 0, 0, 0};
  std::string file_name;
};

Record read_record() {
  Record record;
  std::ifstream in("jobstat.txt");
  if (!in) return record;
  std::string first;
  std::getline(in, first);
  // Fields of four columns that may touch, as the suite writes them.
  first.resize(20, ' ');
  for (int i = 0; i < 5; ++i) {
    const std::string field = first.substr(static_cast<std::size_t>(i) * 4, 4);
    record.values[i] = field.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(field);
  }
  record.present = true;
  if (std::getline(in, record.file_name)) {
    const auto last = record.file_name.find_last_not_of(' ');
    record.file_name.resize(last == std::string::npos ? 0 : last + 1);
  }
  return record;
}

void write_record(int a, int b, int c, int d, int e) {
  std::FILE* out = std::fopen("jobstat.txt", "w");
  std::fprintf(out, "%4d%4d%4d%4d%4d\n", a, b, c, d, e);
  std::fclose(out);
}

void append_log(const std::string& text) {
  std::ofstream log("chain.log", std::ios::app);
  log << text << '\n';
}

std::string map_mode() {
  std::ifstream in("INPUT.ind");
  int mode = 0;
  if (!(in >> mode)) return "none";
  return std::to_string(mode);
}

void write_converter_files(int file_index, int basis_count, bool with_map) {
  for (const char* extension : {"ao", "c", "e", "g", "o", "aa", "ab"}) {
    std::ofstream out(std::string("qorix.") + extension);
    if (std::string(extension) == "c") {
      for (int record = 1; record <= 6; ++record) out << " header " << record << '\n';
      out << basis_count << ' ' << basis_count << " 4 4 1 0 0\n";
    } else {
      out << "qorix." << extension << " of file " << file_index << '\n';
    }
  }
  if (with_map) {
    std::FILE* out = std::fopen("INPUT.ind", "w");
    std::fprintf(out, "%4d\n", 2);
    for (int i = 1; i <= basis_count; ++i) std::fprintf(out, "%8d   %4d\n", i, (i + 1) / 2);
    std::fclose(out);
  }
}

int count_fragment_sets() {
  int count = 0;
  while (std::filesystem::exists("INPUT.c" + std::to_string(count + 1))) ++count;
  return count;
}

void hold(const std::string& name, int seconds, bool deaf) {
  if (deaf) signal(SIGTERM, SIG_IGN);
  std::ofstream("Qorix-MPA-orb.txt") << "partial report\n";
  const pid_t helper = fork();
  if (helper == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    _exit(0);
  }
  // Written whole under another name first: the test waits for the file to appear.
  std::ofstream(name + ".pids.new") << getpid() << ' ' << helper << '\n';
  std::filesystem::rename(name + ".pids.new", name + ".pids");
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void act_as_orphan() {
  std::ofstream("orphan.pid.new") << getpid() << '\n';
  std::filesystem::rename("orphan.pid.new", "orphan.pid");
  kill(getppid(), SIGKILL);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::cout << " The file INPUT.c is not found." << std::endl;
  write_record(0, 0, 0, 0, 0);
  std::ofstream("orphan.txt") << "written after the starter ended\n";
}

}  // namespace

int main(int, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  const Record record = read_record();
  const bool converter = name == "Qorix-p11" || name == "Qorix-P8";

  std::string entry = name;
  if (converter) {
    for (int value : record.values) entry += " " + std::to_string(value);
    entry += " name=" + record.file_name;
  } else if (name == "Qorix-p9") {
    entry += record.present ? " status=" + std::to_string(record.values[0]) : " status=none";
  } else {
    entry += " map=" + map_mode();
  }
  append_log(entry);

  int basis_count = 8;
  bool with_map = false;
  for (const auto& action : plan_for(name)) {
    if (action[0] == "nbf" && action.size() > 1) basis_count = std::stoi(action[1]);
    if (action[0] == "map") with_map = true;
  }
  for (const auto& action : plan_for(name)) {
    if (action[0] == "write" && action.size() > 1) std::ofstream(action[1]) << "partial\n";
    if (action[0] == "copy" && action.size() > 2)
      std::filesystem::copy_file(action[1], action[2], std::filesystem::copy_options::overwrite_existing);
    if (action[0] == "raise" && action.size() > 1) {
      signal(std::stoi(action[1]), SIG_DFL);
      raise(std::stoi(action[1]));
    }
    if (action[0] == "read") {
      std::string line;
      std::getline(std::cin, line);
      append_log(name + " read=" + line);
    }
    if (action[0] == "await" && action.size() > 1) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!std::filesystem::exists(action[1]) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (action[0] == "hold" && action.size() > 1)
      hold(name, std::stoi(action[1]), action.size() > 2 && action[2] == "deaf");
    if (action[0] == "kill-starter") {
      act_as_orphan();
      return 0;
    }
  }
  for (const auto& action : plan_for(name)) {
    if (action[0] == "silent") return 0;
    if (action[0] == "remove") {
      std::filesystem::remove("jobstat.txt");
      return 0;
    }
    if (action[0] == "empty") {
      std::ofstream("jobstat.txt", std::ios::trunc);
      return 0;
    }
    if (action[0] == "exit" && action.size() > 1) {
      if (action.size() > 3 && action[2] == "status")
        write_record(std::stoi(action[3]), 0, 0, converter ? record.values[3] : 0, 0);
      return std::stoi(action[1]);
    }
    if (action[0] == "fsize") {
      const rlimit limit{1024, 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::FILE* out = std::fopen("Qorix-MPA-orb.txt", "w");
      const std::string block(4096, 'x');
      std::fwrite(block.data(), 1, block.size(), out);
      std::fclose(out);
      return 0;
    }
    if (action[0] == "status" && action.size() > 1) {
      if (action.size() > 3 && std::stoi(action[3]) != record.values[2]) continue;
      write_record(std::stoi(action[1]), 0, 0, converter ? record.values[3] : 0, 0);
      return 0;
    }
  }

  for (const auto& action : plan_for(name)) {
    if (action[0] == "linger" && action.size() > 1 && record.present) {
      std::ofstream(name + ".lingering") << "lingering\n";
      std::this_thread::sleep_for(std::chrono::seconds(std::stoi(action[1])));
    }
  }
  if (converter) {
    write_converter_files(record.values[2], basis_count, with_map);
    write_record(0, record.values[1], record.values[2], record.values[3], record.values[4]);
  } else if (name == "Qorix-S") {
    write_record(0, 0, 0, record.values[3], 1);
  } else if (name == "Qorix-FO") {
    write_record(0, 1, count_fragment_sets(), record.values[3], 0);
  }
  return 0;
}
