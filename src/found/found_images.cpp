/*
 * Chooses file names for what is read from a tape and writes the bytes under them without
 * replacing a file. A stem from safe_stem, or the fixed fragment stem, is joined to a number and
 * an extension that tells the fault; take_file_name walks the numbers until the name is new to
 * this run. store_file tries such names in the folder through write_new and stops at a file
 * written, a file already holding the same bytes, or a failure. The names taken live in
 * ImageFolder, so one ImageFolder has to serve a whole recording.
 */
#include "found/found_images.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "lines/line_record.h"
#include "os/files.h"
#include "os/platform.h"

namespace kelm {

namespace {

// Device names Windows keeps in every folder, whatever the extension.
constexpr std::array<std::string_view, 24> reserved_names = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

std::string upper_text(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(upper(static_cast<std::uint8_t>(c)));
    }
    return text;
}

// The whole stem has to match: "con " becomes CON and is reserved, while CONE is not.
bool is_reserved(const std::string& stem) {
    // Windows ignores spaces at the end of a name.
    std::string bare = upper_text(stem);
    while (!bare.empty() && bare.back() == ' ') {
        bare.pop_back();
    }
    for (std::string_view name : reserved_names) {
        if (bare == name) {
            return true;
        }
    }
    return false;
}

// Neither a dot nor a slash is kept, so a stem cannot lead into another folder: ../A becomes ___A.
bool keeps(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
}

// Whether a new file was written, or the name was taken.
enum class Written { ok, exists, failed };

Written write_new(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    bool taken = false;
    // taken tells a name already in use from other failures; store_file goes on to the next number
    // for the first and gives up on the second.
    std::FILE* file = create_new_file(std::filesystem::u8path(path), taken);
    if (file == nullptr) {
        return taken ? Written::exists : Written::failed;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing can fail too, when buffered bytes are flushed, so its result counts as much as
    // fwrite's. It comes before the removal below, as an open file may not be removable.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::error_code error;
        std::filesystem::remove(std::filesystem::u8path(path), error);
        return Written::failed;
    }
    return Written::ok;
}

// Whether the file at path holds exactly bytes.
bool holds(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = open_input(path);
    if (file == nullptr) {
        return false;
    }
    // One byte more than expected is asked for, so a longer file shows itself: for 100 bytes, a
    // file of 101 or more fills the buffer and compares unequal.
    std::vector<std::uint8_t> held(bytes.size() + 1);
    const std::size_t got = std::fread(held.data(), 1, held.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    held.resize(got);
    return !failed && held == bytes;
}

}  // namespace

std::string safe_stem(const std::string& tape_name) {
    // Spaces at the ends are dropped: a file system may drop them itself.
    const std::size_t first = tape_name.find_first_not_of(' ');
    const std::size_t last = tape_name.find_last_not_of(' ');
    const std::string name =
        first == std::string::npos ? std::string() : tape_name.substr(first, last - first + 1);
    std::string stem;
    for (char c : name) {
        stem += keeps(static_cast<unsigned char>(c)) ? c : '_';
    }
    if (stem.empty()) {
        stem = "TAPE";
    }
    // A name starting with - would read as an option to the next command.
    if (stem[0] == '-') {
        stem.insert(0, 1, '_');
    }
    // Tested last, on the stem as the steps above leave it: aux becomes aux_.
    if (is_reserved(stem)) {
        stem += '_';
    }
    return stem;
}

namespace {

std::string numbered_name(const std::string& stem, unsigned long number,
                          const std::string& extension) {
    // A number of 0 or 1 gives the bare name: A.vz first, then A-2.vz.
    return number > 1 ? stem + '-' + std::to_string(number) + extension : stem + extension;
}

std::string found_stem(const FoundFile& found) {
    return found.fault == TapeFault::fragment ? std::string(fragment_stem)
                                              : safe_stem(found.file.name);
}

std::string found_extension(const FoundFile& found) {
    switch (found.fault) {
        case TapeFault::none:
            return ".vz";
        case TapeFault::fragment:
            return ".raw";
        default:
            return ".bad.vz";
    }
}

}  // namespace

std::string take_file_name(ImageFolder& folder, const std::string& stem,
                           const std::string& extension, unsigned long& number) {
    for (;; ++number) {
        std::string name = numbered_name(stem, number, extension);
        // insert reports false in second when the upper-case name is already there, so game.vz
        // after GAME.vz becomes game-2.vz.
        if (folder.taken.insert(upper_text(name)).second) {
            return name;
        }
    }
}

std::string image_name(const FoundFile& found, unsigned long number) {
    return numbered_name(found_stem(found), number, found_extension(found));
}

std::string take_image_name(ImageFolder& images, const FoundFile& found, unsigned long& number) {
    return take_file_name(images, found_stem(found), found_extension(found), number);
}

Stored store_file(ImageFolder& folder, const std::string& stem, const std::string& extension,
                  const std::vector<std::uint8_t>& bytes, std::string& path) {
    const std::string prefix = folder.folder.empty() ? "" : folder.folder + "/";
    for (unsigned long number = 1;; ++number) {
        path = prefix + take_file_name(folder, stem, extension, number);
        const Written written = write_new(path, bytes);
        if (written == Written::ok) {
            return Stored::written;
        }
        if (written == Written::failed) {
            return Stored::failed;
        }
        // With A.vz present, equal bytes end here as same, while different bytes move on to
        // A-2.vz.
        if (holds(path, bytes)) {
            return Stored::same;
        }
    }
}

Stored store_image(ImageFolder& images, const FoundFile& found,
                   const std::vector<std::uint8_t>& image, std::string& path) {
    return store_file(images, found_stem(found), found_extension(found), image, path);
}

}  // namespace kelm
