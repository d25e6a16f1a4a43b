// Windows, through the C runtime and the Win32 API. The commands carry a manifest
// (utf8.manifest) that makes UTF-8 the process's code page, so argv and the
// C runtime's narrow file names are UTF-8 as on other systems; only
// std::filesystem needs its names converted (fs::u8path).

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "os/platform.h"
#include "os/system_calls.h"

namespace kelm {

namespace {

// A scratch file: for reading and writing, removed when the last handle to
// it closes (_O_TEMPORARY), however the process ends.
std::FILE* create_scratch_file(const std::filesystem::path& path, bool& taken) {
    const int descriptor =
        _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
               _S_IREAD | _S_IWRITE);
    return stream_of_new_file(descriptor, path, "w+b", taken);
}

// Creates a new file (a scratch file, or one for writing) in folder, named
// prefix and six random letters and digits, and sets path to it. Creating
// fails when the name is taken; a few more tries find a free one.
std::FILE* create_at_free_name(const std::filesystem::path& folder, const char* prefix,
                               bool scratch, std::filesystem::path& path) {
    std::random_device seed;
    std::uniform_int_distribution<int> digit(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            name += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(seed)];
        }
        path = folder / name;
        bool taken = false;
        std::FILE* stream =
            scratch ? create_scratch_file(path, taken) : create_new_file(path, taken);
        if (stream != nullptr || !taken) {
            return stream;
        }
    }
    return nullptr;
}

}  // namespace

void use_binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
}

void use_binary_standard_input() {
    _setmode(_fileno(stdin), _O_BINARY);
}

FileKind kind_of_file(const std::filesystem::path& path) {
    // Opened for no access at all, which works for folders and devices too.
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return FileKind::other;
        }
        // A name longer than a file system keeps (255 UTF-16 units a part)
        // is only "not found" too.
        for (const std::filesystem::path& part : path) {
            if (part.native().size() > 255) {
                return FileKind::other;
            }
        }
        return FileKind::none;
    }
    // NUL, CON and the like are character devices, whatever their names
    // look like.
    BY_HANDLE_FILE_INFORMATION information{};
    const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
    const bool folder = on_disk && GetFileInformationByHandle(file, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(file);
    if (!on_disk) {
        return FileKind::device;
    }
    return folder ? FileKind::other : FileKind::regular;
}

bool marked_read_only(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::FILE* open_path(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), std::wstring(mode, mode + std::strlen(mode)).c_str());
}

int create_new_descriptor(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* stream_of(int descriptor, const char* mode) {
    return _fdopen(descriptor, mode);
}

void close_descriptor(int descriptor) {
    _close(descriptor);
}

void remove_path(const std::filesystem::path& path) {
    _wunlink(path.c_str());
}

std::FILE* make_temp_file(const std::filesystem::path& final_path, bool /*final_exists*/,
                          std::string& temp_path) {
    // Windows has no permission bits to keep: a read-only output has been
    // refused before, and a new file is writable as fopen would make it.
    std::filesystem::path path;
    std::FILE* stream = create_at_free_name(folder_of(final_path), ".kelm-", false, path);
    if (stream != nullptr) {
        temp_path = path.u8string();
    }
    return stream;
}

std::FILE* make_scratch_file() {
    // The C runtime's tmpfile would make it in the drive's root folder,
    // which ordinary users may not write.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return nullptr;
    }
    std::filesystem::path path;
    return create_at_free_name(folder, "kelm-scratch-", true, path);
}

bool standard_error_is_terminal() {
    // A console answers GetConsoleMode; a file, a pipe or NUL (which
    // _isatty counts as a terminal) does not.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) != 0 &&
           SetConsoleMode(console,
                          mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void write_to_terminal(const std::string& text) {
    // u8path converts any UTF-8 text, a name or not, to UTF-16.
    const std::wstring wide = std::filesystem::u8path(text).native();
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
}

// The Windows sound system's libraries do not talk on standard error.
int hide_standard_error() {
    return -1;
}

void restore_standard_error(int /*saved*/) {}

void remove_file_now(const char* path) {
    _unlink(path);
}

std::vector<int> stop_signals() {
    // SIGBREAK is Ctrl-Break.
    return {SIGINT, SIGTERM, SIGBREAK};
}

}  // namespace kelm
