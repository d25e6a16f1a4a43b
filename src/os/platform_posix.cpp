// POSIX systems: the platform layer's system-specific part and the calls of
// system_calls.h. Standard output already passes bytes through unchanged;
// temporary files come from mkstemp.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "os/platform.h"
#include "os/system_calls.h"

namespace kelm {

namespace {

// The permission bits fopen would give a new file: 0666 less the umask.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::FILE* open_path(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool marked_read_only(const std::filesystem::path& /*path*/) {
    return false;
}

int create_new_descriptor(const std::filesystem::path& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::FILE* stream_of(int descriptor, const char* mode) {
    return fdopen(descriptor, mode);
}

void close_descriptor(int descriptor) {
    close(descriptor);
}

void remove_path(const std::filesystem::path& path) {
    unlink(path.c_str());
}

void use_binary_standard_output() {}

void use_binary_standard_input() {}

FileKind kind_of_file(const std::filesystem::path& path) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode)) {
            return FileKind::regular;
        }
        return S_ISDIR(existing.st_mode) ? FileKind::other : FileKind::device;
    }
    // Any other failure (a name too long, a part of it not a folder) means
    // no file can have the name.
    return errno == ENOENT ? FileKind::none : FileKind::other;
}

std::FILE* make_temp_file(const std::filesystem::path& final_path, bool final_exists,
                          std::string& temp_path) {
    struct stat existing {};
    const bool keep = final_exists && stat(final_path.c_str(), &existing) == 0;
    std::string pattern = (folder_of(final_path) / ".kelm-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return nullptr;
    }
    if (keep) {
        // Best effort: only root may give a file away; others keep it.
        const int given = fchown(fd, existing.st_uid, existing.st_gid);
        static_cast<void>(given);
    }
    const mode_t mode = keep ? existing.st_mode & 07777 : new_file_mode();
    std::FILE* stream = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (stream == nullptr) {
        close(fd);
        unlink(pattern.c_str());
        return nullptr;
    }
    temp_path = pattern;
    return stream;
}

std::FILE* make_scratch_file() {
    return std::tmpfile();  // unlinked as soon as it is made
}

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

void write_to_terminal(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}

int hide_standard_error() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || nowhere < 0 || dup2(nowhere, STDERR_FILENO) < 0) {
        if (nowhere >= 0) {
            close(nowhere);
        }
        if (saved >= 0) {
            close(saved);
        }
        return -1;
    }
    close(nowhere);
    return saved;
}

void restore_standard_error(int saved) {
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
}

void remove_file_now(const char* path) {
    unlink(path);
}

std::vector<int> stop_signals() {
    return {SIGINT, SIGTERM, SIGHUP};
}

}  // namespace kelm
