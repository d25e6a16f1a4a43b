#include "os/files.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "os/platform.h"

namespace kelm {

namespace fs = std::filesystem;

namespace {

// The temporary file of the output being written, for the signal handler:
// a run stopped by Ctrl-C, a hang-up or a kill leaves no stray file behind.
// It points into the OutputFile's temp_path, which outlives the run.
const char* volatile pending_temp = nullptr;

extern "C" void remove_pending_temp(int signal_number) {
    const char* temp = pending_temp;
    if (temp != nullptr) {
        remove_file_now(temp);
    }
    // End as the signal would have ended the process.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch_signals() {
    for (const int signal_number : stop_signals()) {
        std::signal(signal_number, remove_pending_temp);
    }
}

// The file a name finally designates: symbolic links followed, so that a
// link stays a link and its target gets the new content.
fs::path final_path_of(const std::string& name) {
    fs::path path = fs::u8path(name);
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

void forget_temp(OutputFile& output) {
    if (!output.temp_path.empty()) {
        remove_file_now(output.temp_path.c_str());
        pending_temp = nullptr;
        output.temp_path.clear();
    }
}

// Copies a staged output, complete in its scratch file, over the existing
// file, and cuts that file to the new length.
bool copy_over_final(OutputFile& output) {
    std::FILE* scratch = output.stream;
    output.stream = nullptr;
    const long size =
        std::fflush(scratch) == 0 && std::ferror(scratch) == 0 ? std::ftell(scratch) : -1;
    if (size < 0 || std::fseek(scratch, 0, SEEK_SET) != 0) {
        std::fclose(scratch);
        return false;
    }
    std::FILE* final_file = std::fopen(output.name.c_str(), "r+b");
    if (final_file == nullptr) {
        std::fclose(scratch);
        return false;  // nothing was written to it
    }
    std::array<char, 65536> block{};
    bool copied = true;
    std::size_t count = 0;
    while (copied && (count = std::fread(block.data(), 1, block.size(), scratch)) > 0) {
        copied = std::fwrite(block.data(), 1, count, final_file) == count;
    }
    copied = copied && std::ferror(scratch) == 0;
    std::fclose(scratch);
    copied = close_stream(final_file) && copied;
    std::error_code error;
    const fs::path final_path = fs::u8path(output.final_path);
    fs::resize_file(final_path, copied ? static_cast<std::uintmax_t>(size) : 0, error);
    return copied && !error;
}

}  // namespace

std::FILE* open_input(const std::string& name) {
    std::error_code error;
    // A directory opens for reading here but yields no bytes.
    if (fs::is_directory(fs::u8path(name), error)) {
        return nullptr;
    }
    return std::fopen(name.c_str(), "rb");
}

bool is_folder(const std::string& name) {
    std::error_code error;
    return fs::is_directory(fs::u8path(name), error);
}

bool is_device(const std::string& name) {
#ifndef _WIN32
    constexpr std::string_view devices = "/dev/";
    if (name.compare(0, devices.size(), devices) == 0) {
        return true;
    }
#endif
    return kind_of_file(fs::u8path(name)) == FileKind::device;
}

ExistingFile existing_file(const std::string& name) {
    ExistingFile file;
    const fs::path path = final_path_of(name);
    if (is_device(name) || kind_of_file(path) != FileKind::regular) {
        return file;
    }
    file.regular = true;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    file.size = error ? 1 : static_cast<std::size_t>(size);  // not known to be empty
    std::FILE* stream = std::fopen(path.u8string().c_str(), "rb");
    if (stream != nullptr) {
        file.count = std::fread(file.start.data(), 1, file.start.size(), stream);
        std::fclose(stream);
    }
    return file;
}

bool is_same_file(const std::string& input_name, const std::string& output_name) {
    std::error_code error;
    // Compares device and inode (on Windows, volume and file index); false
    // (with an error) when the output does not exist yet.
    return fs::equivalent(fs::u8path(input_name), fs::u8path(output_name), error);
}

bool open_output(const std::string& name, OutputFile& output) {
    output.name = name;
    const fs::path final_path = final_path_of(name);
    output.final_path = final_path.u8string();
    output.temp_path.clear();
    output.stream = nullptr;
    output.staged = false;
    watch_signals();

    const FileKind kind = kind_of_file(final_path);
    const bool exists = kind == FileKind::regular;
    if (kind == FileKind::other || kind == FileKind::device || is_device(name)) {
        // A device, a FIFO (or a folder, which fails to open): written
        // directly, as nothing could replace it. So is a name that cannot
        // stand for a new file (too long, below a file), to fail as such.
        output.stream = std::fopen(name.c_str(), "wb");
        return output.stream != nullptr;
    }
    if (exists && !is_writable(final_path)) {
        // Its owner's protection holds, although a rename could replace it.
        return false;
    }
    output.stream = make_temp_file(final_path, exists, output.temp_path);
    if (output.stream != nullptr) {
        pending_temp = output.temp_path.c_str();
    } else if (exists) {
        // No room for a temporary file in the folder: the existing file is
        // written over, but only once the output is whole.
        output.stream = make_scratch_file();
        output.staged = true;
    } else {
        // A new name in such a folder fails as it would anyway.
        output.stream = std::fopen(name.c_str(), "wb");
    }
    return output.stream != nullptr;
}

bool commit_output(OutputFile& output) {
    if (output.staged) {
        return copy_over_final(output);
    }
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
    // Replaces an existing file on Windows too (MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING in libstdc++), where C's rename would not.
    fs::rename(fs::u8path(output.temp_path), fs::u8path(output.final_path), error);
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
    forget_temp(output);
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

}  // namespace kelm
