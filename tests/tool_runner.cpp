// The scratch folders and file helpers the command tests share on every
// system; run_tool itself is in tool_runner_posix.cpp or
// tool_runner_windows.cpp.

#include "tool_runner.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace kelm {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    // Creating a folder fails when the name is taken, so the first name
    // created is this test's alone.
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code error;
    do {
        path = fs::temp_directory_path() / ("kelm-test-" + std::to_string(random()));
    } while (!fs::create_directory(path, error) && !error);
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path, error);
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

std::vector<std::string> folder_listing(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(entry.path().filename().u8string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelm
