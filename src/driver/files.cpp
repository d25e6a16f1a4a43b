#include "driver/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The temporary file of the output being written, for the signal handler:
// a run stopped by Ctrl-C, a hang-up or a kill leaves no stray file behind.
// It points into the OutputFile's temp_path, which outlives the run.
const char* volatile pending_temp = nullptr;

extern "C" void remove_pending_temp(int signal_number) {
    const char* temp = pending_temp;
    if (temp != nullptr) {
        unlink(temp);
    }
    // End as the signal would have ended the process.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch_signals() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal_number, remove_pending_temp);
    }
}

// The file a name finally designates: symbolic links followed, so that a
// link stays a link and its target gets the new content.
fs::path final_path_of(const std::string& name) {
    fs::path path = name;
    std::error_code error;
    // As many links as the system would follow before giving up.
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++links) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// The permission bits fopen would give a new file: 0666 less the umask.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Makes the temporary file beside final_path, with the permissions (and, as
// far as allowed, the owner) that the output is to have. Null when the
// folder takes no new file.
std::FILE* make_temp_beside(const fs::path& final_path, const struct stat* existing,
                            std::string& temp_path) {
    const fs::path folder = final_path.has_parent_path() ? final_path.parent_path() : ".";
    std::string pattern = (folder / ".kelm-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return nullptr;
    }
    temp_path = pattern;
    pending_temp = temp_path.c_str();
    if (existing != nullptr) {
        // Best effort: only root may give a file away; others keep it.
        const int given = fchown(fd, existing->st_uid, existing->st_gid);
        static_cast<void>(given);
    }
    const mode_t mode = existing != nullptr ? existing->st_mode & 07777 : new_file_mode();
    std::FILE* stream = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (stream == nullptr) {
        close(fd);
        unlink(temp_path.c_str());
        pending_temp = nullptr;
        temp_path.clear();
    }
    return stream;
}

void forget_temp(OutputFile& output) {
    if (!output.temp_path.empty()) {
        unlink(output.temp_path.c_str());
        pending_temp = nullptr;
        output.temp_path.clear();
    }
}

}  // namespace

std::FILE* open_input(const std::string& name) {
    std::error_code error;
    // A directory opens for reading here but yields no bytes.
    if (fs::is_directory(name, error)) {
        return nullptr;
    }
    return std::fopen(name.c_str(), "rb");
}

bool is_same_file(const std::string& input_name, const std::string& output_name) {
    std::error_code error;
    // Compares device and inode; false (with an error) when the output does
    // not exist yet.
    return fs::equivalent(input_name, output_name, error);
}

bool open_output(const std::string& name, OutputFile& output) {
    output.name = name;
    output.final_path = final_path_of(name).string();
    output.temp_path.clear();
    output.stream = nullptr;
    watch_signals();

    struct stat existing {};
    const bool exists = stat(output.final_path.c_str(), &existing) == 0;
    if (exists ? !S_ISREG(existing.st_mode) : errno != ENOENT) {
        // A device, a FIFO (or a folder, which fails to open): written
        // directly, as nothing could replace it. So is a name that cannot
        // stand for a new file (too long, below a file), to fail as such.
        output.stream = std::fopen(name.c_str(), "wb");
        return output.stream != nullptr;
    }
    if (exists) {
        // Its owner's protection holds, although a rename could replace it.
        std::FILE* check = std::fopen(output.final_path.c_str(), "r+b");
        if (check == nullptr) {
            return false;
        }
        std::fclose(check);
    }
    output.stream =
        make_temp_beside(output.final_path, exists ? &existing : nullptr, output.temp_path);
    if (output.stream == nullptr) {
        // No room for a temporary file in the folder: in place, then.
        output.stream = std::fopen(name.c_str(), "wb");
    }
    return output.stream != nullptr;
}

bool commit_output(OutputFile& output) {
    const bool closed = close_stream(output.stream);
    output.stream = nullptr;
    if (!closed) {
        discard_output(output);
        return false;
    }
    if (output.temp_path.empty()) {
        return true;
    }
    std::error_code error;
    fs::rename(output.temp_path, output.final_path, error);
    if (error) {
        discard_output(output);
        return false;
    }
    pending_temp = nullptr;
    output.temp_path.clear();
    return true;
}

void discard_output(OutputFile& output) {
    if (output.stream != nullptr) {
        std::fclose(output.stream);
        output.stream = nullptr;
    }
    if (!output.temp_path.empty()) {
        forget_temp(output);
        return;
    }
    // Written in place: what is there is neither the old file nor a whole
    // new one.
    std::error_code error;
    if (fs::is_regular_file(output.final_path, error)) {
        fs::resize_file(output.final_path, 0, error);
    }
}

bool close_stream(std::FILE* stream) {
    const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

int fail(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    return EXIT_FAILURE;
}
