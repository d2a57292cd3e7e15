#pragma once
// The user's own grouping of basis functions or atoms into labelled fragments: read and checked
// against INPUT.c, unclaimed basis functions collected as "Leftovers", and written as the
// fragment table INPUT.s03 and the fragment map INPUT.ind.
#include <string>

namespace qorix::jobcontrol {

enum FragmentListResult : int {
  kFragmentsDefined = 0,
  kFragmentsNoMemory = 1,
  kFragmentListErrors = 2,
};

// atom_list: the converter's map INPUT.ind gives the atom of every basis function, so fragments
// may list atoms. With errors, INPUT.s03 is written all the same and INPUT.ind is removed, so the
// analyses that follow see no fragment map.
int DEFINEFRAGMENTS(const std::string& list_file, bool atom_list);

}  // namespace qorix::jobcontrol
