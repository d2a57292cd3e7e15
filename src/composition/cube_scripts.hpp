#pragma once
// Command scripts that run Gaussian's formchk and cubegen next to the checkpoint file, one in
// the UNIX form and one in the Windows form. The system writes them; it never runs them.
#include <array>
#include <string>
#include <string_view>

namespace qorix::composition {

struct CubeRequest {
  std::string checkpoint;   // checkpoint name (trailing blanks are ignored)
  std::string title;        // molecule title (cut before its first "(" when that is not first)
  int range = 5;            // MOs on each side of the HOMO, or -1 for every MO
  bool esp = false;         // potential and density cubes
  bool local = false;       // UNIX commands run from the working directory ("./")
  int spin_sets = 1;
  int mo_count = 0;
  std::array<int, 2> occupied{};
};

// The integer written without blanks, every digit kept.
std::string IPR(long long n);

// The title as the cube names use it: the text before the first "(" unless it stands first,
// without leading or trailing blanks.
std::string cube_title(std::string_view title);

// One shell word: unchanged when it holds only harmless characters, else quoted so that blanks
// and shell characters stay part of the file name.
std::string unix_word(std::string_view word);
std::string windows_word(std::string_view word);

// Writes Qorix-cube.bat and Qorix-cube-win.bat in the working directory.
void write_cube_files(const CubeRequest& request);

}  // namespace qorix::composition
