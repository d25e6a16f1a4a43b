// What the platform layer does alike on every system, written with the calls
// of system_calls.h.

#include "os/platform.h"

#include <cerrno>

#include "os/system_calls.h"

namespace kelm {

std::filesystem::path folder_of(const std::filesystem::path& final_path) {
    // A bare name such as prog.wav has an empty parent path, so the current folder stands in.
    return final_path.has_parent_path() ? final_path.parent_path() : ".";
}

std::FILE* stream_of_new_file(int descriptor, const std::filesystem::path& path, const char* mode,
                              bool& taken) {
    // Read before any other call can change errno, which means something only when the descriptor
    // is negative.
    taken = descriptor < 0 && errno == EEXIST;
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* stream = stream_of(descriptor, mode);
    if (stream == nullptr) {
        // No stream took over the descriptor, so it is closed here, and before the removal, since
        // Windows keeps open files.
        close_descriptor(descriptor);
        remove_path(path);
    }
    return stream;
}

bool is_writable(const std::filesystem::path& path) {
    if (marked_read_only(path)) {
        return false;
    }
    // Mode r+b neither creates nor truncates, so the check leaves the contents alone; wb would
    // empty the file.
    std::FILE* check = open_path(path, "r+b");
    if (check == nullptr) {
        return false;
    }
    std::fclose(check);
    return true;
}

std::FILE* create_new_file(const std::filesystem::path& path, bool& taken) {
    return stream_of_new_file(create_new_descriptor(path), path, "wb", taken);
}

}  // namespace kelm
