#pragma once
// File names as the suite's programs use them. A file someone names for reading is found without
// regard to letter case (an exact match wins); everything the suite deletes, moves or replaces is
// touched only under the exact name it writes, so that a user's file of the same name in another
// letter case is never lost. No shell is involved.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qorix::platform {

// The existing file that the name refers to for reading: the exact name when it exists, else the
// one entry of its directory that matches without regard to case. nullopt when there is none.
// The suite's own file names (is_suite_name) never take part in a match without regard to case:
// a user's "Input.ind" is neither read as the fragment map nor taken for the user's "input.IND".
std::optional<std::string> resolve_existing(std::string_view name);
bool file_exists(std::string_view name);
// True only when an entry of exactly this name exists (no other letter case).
bool exists_as_named(std::string_view name);
// True when the name (read as resolve_existing reads it) is a folder rather than a file.
bool is_folder(std::string_view name);
// What a name for reading refers to (found as resolve_existing finds it): nothing; a regular file
// the program may read; or an entry that exists but cannot be read as a file (a folder, a file
// without read permission, a link to nothing, a FIFO, a device). Only the first is a missing file:
// the last is a fault of its own even where the program could go on without the file. Nothing is
// opened, so a FIFO is never waited on.
enum class FileState { kMissing, kReadable, kNotReadable };
FileState file_state(std::string_view name);
// Opens an existing path for reading, the way file_state judges it: a regular file, or a pipe
// where pipe_allowed (a package output the driver copies once, such as `<(zcat job.log.gz)`).
// The kind is checked on the opened descriptor, which is opened without waiting, so that neither a
// FIFO without a writer nor a device can hold the program; anything else gives nullptr. A named
// pipe that is allowed is then waited on as a plain open waits for its writer.
std::FILE* open_for_reading(const std::string& path, bool pipe_allowed);
// True when both names exist and are one and the same file (also through links).
bool same_file(std::string_view a, std::string_view b);

// The path to create for a name: the name exactly as given. A file of that name in another
// letter case is someone else's and stays.
std::string path_for_create(std::string_view name);

// True only when an entry of exactly this name is a plain file itself: no link, FIFO, device or
// folder. What the suite extends must be such a file.
bool is_plain_file(std::string_view name);

// "del": true when a file of exactly this name was removed. A missing file does nothing.
bool delete_file(std::string_view name);
// "del" with the wildcards * and ? in the file part (e.g. "Qorix-*.txt"), letter case counting.
int delete_matching(std::string_view pattern);
// Deletes every file of the working directory whose name the rule accepts; returns how many.
int delete_named(bool (*is_named)(std::string_view file));
// "move": renames the file of exactly the source name, replacing a file of exactly the target
// name (whatever stands there, a link included, is replaced, never written through; a folder
// stays). False when the source is missing or the move fails.
bool move_file(std::string_view from, std::string_view to);
// Copies a file byte for byte (the source read as resolve_existing finds it) into a file created
// anew under exactly the target name, in place of whatever stood there (open_for_writing).
bool copy_file(std::string_view from, std::string_view to);

// True for a file name (without folder) that the suite itself writes, moves or deletes: the
// intermediate files ("INPUT.*", "qorix.*"), the status record and the result files the job-end
// tool removes. Letter case counts.
bool is_suite_name(std::string_view file);
// The "Qorix-*.txt" names the programs write: the analysis reports (Qorix-atom.txt,
// Qorix-fr<N>.txt, Qorix-MPA-orb.txt, Qorix-SCPA-fr<N>-DOS.txt, Qorix-FO.txt, ...), the attribute
// and pseudobond files, the scratch files and the converter's matrix print. A user's
// Qorix-notes.txt is none of them.
bool is_suite_text_file(std::string_view file);
// The scratch and temporary files of the programs: the converter's qorix.c.new and qorix.o.new,
// Qorix-S's Qorix-temp5.txt, Qorix-FO's Qorix-CDA-temp1.txt to Qorix-CDA-temp3.txt. Only a program
// that was stopped leaves one; the clean-up before and after every job removes them.
bool is_temporary_file(std::string_view file);
// Qorix-FO's diagram data files: Qorix-MO-FO-alpha.dat, Qorix-MO-FO-beta.dat, and the same names
// followed by "-" and a symmetry label of at most five characters before ".dat".
bool is_diagram_data_file(std::string_view file);

// Names equal but for the letter case of A-Z.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Match of a file name against a pattern with * and ?, letter case counting.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace qorix::platform
