#pragma once
// The fragment map INPUT.ind and the fragment table INPUT.s03, for every writer and reader.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/intermediate_files.hpp"

namespace qorix {

struct FragmentMap {
  int mode = 0;             // 0 user fragments or fragment calculations, 2 every atom a fragment
  std::vector<int> owner;   // owner[i - 1]: fragment (or atom) of basis function i, from 1
  int fragment_count() const;  // the largest owner
};

enum class MapLayout { kFragments, kAtoms };  // (2I8) by driver and Qorix-FO; (I8,3X,I4) by the converter

void write_fragment_map(const std::string& path, const FragmentMap& map, MapLayout layout);
// std::nullopt when the file does not exist. Throws QorixError (code 9, naming the file) on a
// short file, an index out of place or an owner below 1. basis_count < 0 reads to the end.
std::optional<FragmentMap> read_fragment_map(const std::string& path, int basis_count);

// How an analysis program reads INPUT.ind (the mode and the pairs in free format) and answers
// its faults; a missing file is the caller's to interpret (std::nullopt).
struct MapReading {
  IndexFault index_fault;  // a basis-function number out of place
  int lowest_owner = 1;    // owners outside lowest_owner..highest_owner(mode) are owner_fault_code
  // The highest owner a map of the given mode may name, asked once the mode is read; missing or
  // 0: no upper bound.
  std::function<int(int mode)> highest_owner;
  int owner_fault_code = 9;
  // The detail lines for basis function i given owner at line `line`, where owners run up to
  // highest.
  std::function<std::string(int i, int owner, long line, int highest)> owner_fault_line;
};
// Every owner is checked before the map is returned, so nothing is sized by an owner out of
// range; a record after the last basis function's is error 9 (check_no_surplus).
std::optional<FragmentMap> read_fragment_map(const std::string& path, int basis_count,
                                             const MapReading& rules);
// The highest owner a map of `mode` may name in a calculation of basis_count basis functions,
// for every program that reads INPUT.ind: every atom and every fragment calculation owns a basis
// function, so no fragment number exceeds NBF; a user's list (mode 0) may also name empty
// fragments, up to the number its fragment table INPUT.s03 describes.
int highest_map_owner(int mode, int basis_count);
// The line that names INPUT.ind, the line of basis function i and the fragments' range.
std::string owner_out_of_range_line(const std::string& path, int i, int owner, long line,
                                    int highest);

struct FragmentEntry {
  std::string label;     // up to 80 characters
  int type = 1;          // 0 fragment calculation, 1 basis-function list, 2 atom list
  int listed = 0;        // entries listed
  int basis_count = 0;   // basis functions owned
};

void write_fragment_table(const std::string& path, const std::vector<FragmentEntry>& fragments);
// Reads count fragments; labels cut to label_length. Throws QorixError(9) on a short file.
std::vector<FragmentEntry> read_fragment_table(const std::string& path, int count,
                                               std::size_t label_length);
// The number of fragments a table can describe, two records each (0 when the file is missing):
// a ceiling for the fragment numbers of a map written with it.
int fragment_table_capacity(const std::string& path);

}  // namespace qorix
