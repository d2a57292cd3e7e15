#pragma once
// File names as the suite's programs expect them: matched without regard to letter case in the
// working directory (an exact match wins), deletes and moves done without any shell.
#include <optional>
#include <string>
#include <string_view>

namespace qorix::platform {

// The existing file that the name refers to: the exact name when it exists, else the one entry
// of its directory that matches without regard to case. nullopt when there is none.
std::optional<std::string> resolve_existing(std::string_view name);
bool file_exists(std::string_view name);

// The path to create for a name: when a file of that name exists in another letter case, that
// file is removed first so that the new file replaces it.
std::string path_for_create(std::string_view name);

// "del": true when a file was removed. A missing file does nothing.
bool delete_file(std::string_view name);
// "del" with the wildcards * and ? in the file part (e.g. "Qorix-*.txt"); case-insensitive.
int delete_matching(std::string_view pattern);
// "move": renames, replacing the target. False when the source is missing or the move fails.
bool move_file(std::string_view from, std::string_view to);
// Copies a file byte for byte, replacing the target.
bool copy_file(std::string_view from, std::string_view to);

// Names equal but for the letter case of A-Z.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Case-insensitive match of a file name against a pattern with * and ?.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace qorix::platform
