// The little the commands need of the operating system beyond standard C++,
// behind one seam: platform_posix.cpp or platform_windows.cpp, chosen by the
// build, and platform.cpp for what both do alike. File names are UTF-8
// strings on every system.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kelm {

// Makes standard output pass bytes through unchanged. A listing's lines end
// in CR LF already; a Windows text stream would write CR CR LF.
void use_binary_standard_output();
// Makes standard input pass bytes through unchanged, for an image read there.
void use_binary_standard_input();

// What a file name designates, as far as writing an output there goes.
enum class FileKind {
    regular,  // an existing regular file
    none,     // nothing yet: a new file could get the name
    device,   // an existing device or FIFO (Windows's NUL, CON and the like too)
    other,    // a folder, or a name no file can have
};
FileKind kind_of_file(const std::filesystem::path& path);

// Whether an existing file may be written: its owner has not protected it.
bool is_writable(const std::filesystem::path& path);

// Makes a new temporary file, for binary writing, in the folder of
// final_path, with the permission bits the output is to have: those of the
// existing final file, or what fopen would give a new one. Sets temp_path
// to its name; null when the folder takes no new file.
std::FILE* make_temp_file(const std::filesystem::path& final_path, bool final_exists,
                          std::string& temp_path);

// A scratch file for binary reading and writing, in the system's folder for
// temporary files, gone once closed or when the process ends, however it
// ends; null when none can be made.
std::FILE* make_scratch_file();

// Creates a file for binary writing only if nothing of that name exists yet,
// not even a symbolic link; null otherwise, with taken set when the name was
// the reason.
std::FILE* create_new_file(const std::filesystem::path& path, bool& taken);

// Whether standard error is a terminal that a line can be redrawn on, with
// "\r" and the escape "\033[K" (on Windows: a console, now made to take it).
bool standard_error_is_terminal();

// Writes UTF-8 text to that terminal (a Windows console gets it in UTF-16, so
// that every name shows as it is).
void write_to_terminal(const std::string& text);

// Sends what is written to standard error nowhere until
// restore_standard_error, for a library that talks there by itself; returns
// what restores it (-1: nothing hidden).
int hide_standard_error();
void restore_standard_error(int saved);

// Removes a file; safe to call from a signal handler.
void remove_file_now(const char* path);

// The signals that stop a run from outside: Ctrl-C, a kill, a hang-up
// (which Windows does not have).
std::vector<int> stop_signals();

}  // namespace kelm
