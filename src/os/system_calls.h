// The system's own calls that the platform layer's common part (platform.cpp)
// is written with, where POSIX and Windows name them differently or take
// file names in other forms (UTF-8 there, UTF-16 on Windows). Defined in
// platform_posix.cpp or platform_windows.cpp; used only in src/os.
#pragma once

#include <cstdio>
#include <filesystem>

namespace kelm {

// fopen, for a file name of either system.
std::FILE* open_path(const std::filesystem::path& path, const char* mode);

// Whether the owner marked an existing file read-only in a way that opening
// it for writing need not heed: Windows' read-only attribute, which Wine run
// by root passes over. POSIX has no such mark beside the permission bits.
bool marked_read_only(const std::filesystem::path& path);

// Creates a file for binary writing only if nothing of that name exists,
// not even a symbolic link: its descriptor, or -1 with errno set.
int create_new_descriptor(const std::filesystem::path& path);

// fdopen, close and unlink.
std::FILE* stream_of(int descriptor, const char* mode);
void close_descriptor(int descriptor);
void remove_path(const std::filesystem::path& path);

// Defined in platform.cpp for both systems:

// The folder a temporary file for final_path is made in: the final file's.
std::filesystem::path folder_of(const std::filesystem::path& final_path);

// The stream of a descriptor that creating path exclusively returned; null
// when it was not created (taken set when the name was the reason), or when
// no stream could be made, which closes the descriptor and removes the file.
std::FILE* stream_of_new_file(int descriptor, const std::filesystem::path& path, const char* mode,
                              bool& taken);

}  // namespace kelm
