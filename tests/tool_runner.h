// Runs one of the built commands in a scratch folder and collects what it
// says and leaves behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelm {

struct ToolRun {
    int status;          // exit status, or -1 if the command did not exit
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs binary with the given arguments (argv[1] on) in folder, with the
// file input (a full path) on standard input, or nothing when none is given.
ToolRun run_tool(const std::string& binary, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder, const std::filesystem::path& input = {});

// A fresh empty folder for one test, removed with the object.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder();
    ~ScratchFolder();
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The names in a folder, sorted, folders marked with a trailing slash.
std::vector<std::string> folder_listing(const std::filesystem::path& path);

#ifndef _WIN32
// Under root, whose permissions nothing stops, the tests that need a user
// whom they stop run the command as nobody (uid 65534). Empty when that
// works here, or else why not: nobody cannot run binary where the clone
// lies in a folder closed to others (such as root's home). Such a test
// skips with this message.
std::string why_nobody_cannot_run(const std::string& binary);

// Runs a shell command in folder as a user who may write the files there but
// may create no new file beside them: the folder is closed to writing for
// the run, and the files are opened to all. Under root, whose permissions
// nothing stops, the command runs as nobody.
ToolRun run_in_closed_folder(const std::string& command, const std::filesystem::path& folder);
#endif

}  // namespace kelm
