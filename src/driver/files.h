// Opening, checking and closing the tools' files, so that a failed run
// neither writes over its input nor leaves a half-written output behind.
#pragma once

#include <cstdio>
#include <string>

// Opens a file for binary reading; null when it cannot be read, a directory
// included.
std::FILE* open_input(const std::string& name);

// Whether output_name designates an existing file that is input_name itself,
// under any spelling, hard link or symbolic link.
bool is_same_file(const std::string& input_name, const std::string& output_name);

// Creates or truncates a file for binary writing; null on failure.
std::FILE* create_output(const std::string& name);

// Flushes and closes an output; false when any of it failed.
bool close_output(std::FILE* output);

// Reports a failure as the tools do: one line on standard error, the format
// naming the file through its %s; returns the exit status, 1.
int fail(const char* format, const std::string& name);

// Removes a closed output that failed if it is a regular file, so that no
// partial result is left behind (a device or a link is left alone).
void remove_partial_output(const std::string& name);
