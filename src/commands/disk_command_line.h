// What a kelmdisk command line asks for.
#pragma once

#include <string>
#include <vector>

namespace kelm {

enum class DiskCommand { dir, extract, add, remove, make_new, help, version };

struct DiskOptions {
    DiskCommand command = DiskCommand::help;
    std::string disk;
    std::vector<std::string> names;  // extract's files, add's images, remove's file
    bool all = false;                // dir, extract: deleted entries and labels too
    std::string folder;              // extract's -d; "-" for standard output
    bool named = false;              // add's --name
    std::string name;
};

// Reads the arguments after the command's own name. Returns an empty string,
// or the one line that describes a usage error.
std::string parse_disk_command_line(const std::vector<std::string>& arguments,
                                    DiskOptions& options);

extern const char disk_usage[];  // the lines of kelmdisk --help

}  // namespace kelm
