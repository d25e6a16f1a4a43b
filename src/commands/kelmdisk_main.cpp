// kelmdisk: lists, extracts, adds and removes the files on the machine's
// floppy disk images (.dsk), and makes new ones.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/disk_command_line.h"
#include "disk/disk_check.h"
#include "disk/disk_files.h"
#include "disk/disk_messages.h"
#include "disk/disk_reading.h"
#include "disk/disk_writer.h"
#include "driver/command_line.h"
#include "driver/messages.h"
#include "found/found_images.h"
#include "found/tape_messages.h"
#include "image/image_format.h"
#include "os/files.h"
#include "os/platform.h"
#include "tape/tape_format.h"

namespace kelm {

namespace {

constexpr int usage_status = 2;
// Far more than any disk: a larger file is not one, and is not read whole.
constexpr std::size_t largest_disk = 1 << 20;
// Room for the header and 65536 bytes after it.
constexpr std::size_t largest_image = header_size + 0x10000;

// Reads at most limit bytes of a file (one byte more tells that it is larger);
// the message when it cannot.
std::string read_whole(const std::string& name, std::size_t limit,
                       std::vector<std::uint8_t>& bytes) {
    std::FILE* input = open_input(name);
    if (input == nullptr) {
        return file_message(is_folder(name) ? is_folder_format : not_found_format, name);
    }
    // With a limit of 1048576, a larger file gives 1048577 bytes. That is no error here: the
    // caller has to look at the size.
    bytes.resize(limit + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), input));
    // Asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(input) != 0;
    std::fclose(input);
    return failed ? file_message(cannot_read_format, name) : std::string();
}

// The disk read, or the one line why it is no disk.
std::string read_disk_file(const std::string& name, std::vector<std::uint8_t>& disk,
                           DiskReading& reading) {
    std::string problem = read_whole(name, largest_disk, disk);
    if (!problem.empty()) {
        return problem;
    }
    reading = read_disk(disk.data(), disk.size());
    // A file over the limit was read only in part, so it is refused even when sectors were found
    // in it.
    if (reading.sectors.found == 0 || disk.size() > largest_disk) {
        return not_a_disk_message(name, disk.data(), disk.size());
    }
    return {};
}

// Puts the changed disk in place of the old one, whole or not at all.
int write_disk(const std::string& name, const std::vector<std::uint8_t>& disk) {
    // The new contents go to the output's own stream, and commit_output comes only after every
    // byte is written; a short write discards them instead.
    OutputFile output;
    if (!open_output(name, output)) {
        return fail(file_message(cannot_create_format, name));
    }
    if (std::fwrite(disk.data(), 1, disk.size(), output.stream) != disk.size()) {
        discard_output(output);
        return fail(file_message(cannot_write_format, name));
    }
    if (!commit_output(output)) {
        return fail(file_message(cannot_write_format, name));
    }
    return EXIT_SUCCESS;
}

// The exit status also tells the disk's state: a listing printed in full still ends in failure
// when check_disk found faults.
int list_directory(const DiskOptions& options, const DiskReading& reading) {
    const DiskCheck check = check_disk(reading);
    for (const std::string& line : directory_lines(reading, check, options.all, options.disk)) {
        std::fputs(line.c_str(), stdout);
    }
    // The results of the single fputs calls are not looked at. The stream keeps its error flag, so
    // one flush and one test at the end find any line that was lost.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail(file_message(cannot_write_format, "standard output"));
    }
    return check.faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

// The entries to extract: every file (and deleted one, with --all), or
// those named; false after a message for a name the disk does not hold.
bool chosen_entries(const DiskOptions& options, const DiskReading& reading,
                    std::vector<std::size_t>& chosen) {
    bool all_found = true;
    // The condition on names keeps this loop from running at all when names were given; the loop
    // below does nothing when there are none.
    for (std::size_t i = 0; options.names.empty() && i < reading.entries.size(); ++i) {
        const EntryKind kind = reading.entries[i].kind;
        if (kind == EntryKind::file || (options.all && kind == EntryKind::deleted)) {
            chosen.push_back(i);
        }
    }
    for (const std::string& name : options.names) {
        std::size_t entry = 0;
        const bool found = find_file(reading, name, entry);
        if (found) {
            chosen.push_back(entry);
        }
        bool deleted = false;
        // With --all a name brings the file itself first, then each deleted entry of that name, as
        // one name may have been deleted several times. Both names go through disk_name, so that
        // they are compared in the same form.
        for (std::size_t i = 0; options.all && i < reading.entries.size(); ++i) {
            if (reading.entries[i].kind == EntryKind::deleted &&
                disk_name(reading.entries[i].name) == disk_name(name)) {
                chosen.push_back(i);
                deleted = true;
            }
        }
        if (!found && !deleted) {
            // Lines already printed go out before the message on standard error, so that the two
            // keep their order when both go to one place.
            std::fflush(stdout);
            fail(change_message(DiskChange::not_found, options.disk, name));
            // The search goes on: the other names are still extracted, and only the exit status
            // shows that one was not found.
            all_found = false;
        }
    }
    return all_found;
}

// Writes one file into the folder, and its line; false when it could not be
// written or was damaged.
bool keep_file(const DiskReading& reading, const std::vector<std::uint8_t>& disk, std::size_t entry,
               ImageFolder& folder) {
    const ExtractedFile file = extract_file(reading, disk.data(), entry);
    // A deleted file whose contents no longer read is expected, not a failure: it gets its line,
    // nothing is stored, and the exit status stays as it was.
    if (reading.entries[entry].kind == EntryKind::deleted &&
        !still_reads(reading, entry, file.contents)) {
        std::fputs((entry_text(reading, entry) + "  not written\n").c_str(), stdout);
        return true;
    }
    std::string path;
    // store_file sets path, which then stands in the file's printed line: the path as it is,
    // marked as the same as a file, or replaced by the error message.
    const Stored stored = store_file(folder, safe_stem(reading.entries[entry].name), file.extension,
                                     file.bytes, path);
    if (stored == Stored::same) {
        path = "same as " + path;
    }
    if (stored == Stored::failed) {
        path = file_message(cannot_write_format, path);
        // The message ends with a newline, which would break the line it is put into; it is added
        // again for standard error below.
        path.pop_back();
    }
    std::fputs(extracted_line(reading, entry, file.contents, path).c_str(), stdout);
    if (stored == Stored::failed) {
        std::fflush(stdout);
        fail(path + "\n");
        return false;
    }
    // A damaged file has been stored all the same, but it makes the whole run end in failure.
    return file.contents.damaged.empty();
}

// The one file of -d -, on standard output; its line on standard error when
// it is damaged.
bool write_to_standard_output(const DiskReading& reading, const std::vector<std::uint8_t>& disk,
                              std::size_t entry) {
    const ExtractedFile file = extract_file(reading, disk.data(), entry);
    // Must come before the first byte: in text mode Windows would write each LF as CR LF and so
    // change the file.
    use_binary_standard_output();
    const bool written =
        std::fwrite(file.bytes.data(), 1, file.bytes.size(), stdout) == file.bytes.size() &&
        std::fflush(stdout) == 0;
    if (!written) {
        fail(file_message(cannot_write_format, "standard output"));
        return false;
    }
    // The bytes are already out by now; the false return only turns the exit status. The line
    // cannot go to standard output, which carries the file itself.
    if (!file.contents.damaged.empty()) {
        fail(extracted_line(reading, entry, file.contents, ""));
        return false;
    }
    return true;
}

// A damaged directory loses files: each of its sectors' faults, on standard
// error.
bool directory_whole(const DiskOptions& options, const DiskReading& reading) {
    // Every directory sector is looked at and each fault gets its own message. The result does not
    // stop the extraction, as the entries that could be read are still worth having.
    bool whole = true;
    for (int sector = 0; sector < directory_sector_count; ++sector) {
        const SectorState state =
            reading.sectors.places[sector_index(directory_track, sector)].state;
        if (state != SectorState::ok) {
            fail(options.disk + ": the directory's track 0 sector " + std::to_string(sector) +
                 (state == SectorState::missing ? " is missing\n" : " has a wrong sum\n"));
            whole = false;
        }
    }
    return whole;
}

int extract(const DiskOptions& options, const std::vector<std::uint8_t>& disk,
            const DiskReading& reading) {
    const bool to_output = options.folder == "-";
    std::error_code error;
    // An empty folder means the current one and needs no test. The calls that take an error code
    // do not throw, and a path that cannot be examined counts as no folder. Nothing has been
    // extracted at this point.
    if (!to_output && !options.folder.empty() &&
        !std::filesystem::is_directory(std::filesystem::u8path(options.folder), error)) {
        const bool exists = std::filesystem::exists(std::filesystem::u8path(options.folder), error);
        return fail(options.folder + (exists ? " is not a folder\n" : " does not exist\n"));
    }
    bool whole = directory_whole(options, reading);
    std::vector<std::size_t> chosen;
    // The call stands on the left of && so that it runs even when the directory is damaged; the
    // other way round, chosen would stay empty. The loop over keep_file below keeps the same
    // order, so that one bad file does not stop the rest.
    whole = chosen_entries(options, reading, chosen) && whole;
    if (to_output) {
        // The parser let only one name through, but with --all it may have matched several
        // entries. The first is the file that still exists, if there is one, since chosen_entries
        // puts it before the deleted ones. The file is written before whole is tested, so a
        // damaged directory still gives its contents.
        return !chosen.empty() && write_to_standard_output(reading, disk, chosen.front()) && whole
                   ? EXIT_SUCCESS
                   : EXIT_FAILURE;
    }
    ImageFolder folder;
    folder.folder = options.folder;
    // "out//" becomes "out", while "/" alone is kept, as without it the root would turn into the
    // current folder.
    while (folder.folder.size() > 1 && folder.folder.back() == '/') {
        folder.folder.pop_back();
    }
    for (const std::size_t entry : chosen) {
        whole = keep_file(reading, disk, entry, folder) && whole;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail(file_message(cannot_write_format, "standard output"));
    }
    return whole ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Reads an image to add; the message when it cannot go on a disk.
std::string read_program(const std::string& name, TapeFile& file) {
    std::vector<std::uint8_t> bytes;
    std::string problem = read_whole(name, largest_image, bytes);
    if (!problem.empty()) {
        return problem;
    }
    const ImageProblem image_problem = image_to_tape_file(bytes.data(), bytes.size(), file);
    // An image without a problem returns here too, so its message has to be empty: add takes an
    // empty string as leave to go on. Only an unknown type is worded below, since its message
    // speaks of disks.
    if (image_problem != ImageProblem::unknown_type) {
        return image_problem_message(image_problem, name, 0);
    }
    char type[8];
    std::snprintf(type, sizeof type, "0x%02X", bytes[image_type_offset]);
    return name + ": image type " + type + " does not go on a disk (only 0xF0 and 0xF1)\n";
}

// All images go into the disk in memory, and the file is written once, after the last. If the
// third of three is refused, the disk file is left without the first two as well.
int add(const DiskOptions& options, std::vector<std::uint8_t>& disk) {
    for (const std::string& image : options.names) {
        TapeFile file;
        const std::string image_problem = read_program(image, file);
        if (!image_problem.empty()) {
            return fail(image_problem);
        }
        // The name comes from --name, then from the image, then from the image's file name,
        // whichever is first to give one.
        std::string name = options.named ? options.name : file.name;
        if (name.empty()) {
            // No name in the image: its file's name, as kelmtok names a program.
            const NameField field = make_name_field(image);
            name.assign(field.begin(), field.end());
            // The field is cut at its first zero byte, which it must hold: without one, find
            // returns npos and erase throws.
            name.erase(name.find('\0'));
        }
        // From here on the name is in the disk's form, so a refusal by add_file shows it in that
        // form and not as it was given.
        name = disk_name(name);
        // read_program has turned away types that do not go on a disk, so what is not BASIC here
        // is machine code.
        const std::uint8_t type = file.type == image_type ? basic_file_type : binary_file_type;
        const DiskChange change = add_file(disk, name, type, file.start, file.data);
        if (change != DiskChange::done) {
            return fail(change_message(change, options.disk, name));
        }
    }
    return write_disk(options.disk, disk);
}

int remove(const DiskOptions& options, std::vector<std::uint8_t>& disk) {
    // check_words made sure that there is exactly one name.
    const std::string& name = options.names.front();
    const DiskChange change = remove_file(disk, name);
    // Anything but done returns before write_disk, so a name that is not found leaves the disk
    // file as it was.
    if (change != DiskChange::done) {
        return fail(change_message(change, options.disk, name));
    }
    return write_disk(options.disk, disk);
}

int make_disk(const DiskOptions& options) {
    // An empty disk written over a full one would lose every file on it.
    const ExistingFile existing = existing_file(options.disk);
    // Tested first, so that a folder gets its own message and not the one about an existing file.
    if (is_folder(options.disk)) {
        return fail(file_message(is_folder_format, options.disk));
    }
    // An empty regular file may be replaced, as it holds nothing to lose.
    if (existing.regular && existing.size > 0) {
        return fail(options.disk + " exists; not replaced\n");
    }
    return write_disk(options.disk, new_disk());
}

}  // namespace

}  // namespace kelm

int main(int argc, char** argv) {
    using namespace kelm;
    DiskOptions options;
    const std::string error =
        parse_disk_command_line(std::vector<std::string>(argv + 1, argv + argc), options);
    // The text already ends in a newline. The status 2 marks a wrong command line, as opposed to a
    // command that ran and failed.
    if (!error.empty()) {
        std::fputs(error.c_str(), stderr);
        return usage_status;
    }
    // These commands are done before any disk is read: help and version have none, and for new the
    // file need not exist yet.
    switch (options.command) {
        case DiskCommand::help:
            std::fputs(disk_usage, stdout);
            return EXIT_SUCCESS;
        case DiskCommand::version:
            std::printf("kelmdisk %s\n", KELMTOK_VERSION);
            return EXIT_SUCCESS;
        case DiskCommand::make_new:
            return make_disk(options);
        default:
            break;
    }
    std::vector<std::uint8_t> disk;
    DiskReading reading;
    const std::string problem = read_disk_file(options.disk, disk, reading);
    if (!problem.empty()) {
        return fail(problem);
    }
    // The reading describes the disk as it was loaded, so only dir and extract, which change
    // nothing, use it. add and remove get the bytes alone and alter them.
    switch (options.command) {
        case DiskCommand::dir:
            return list_directory(options, reading);
        case DiskCommand::extract:
            return extract(options, disk, reading);
        case DiskCommand::add:
            return add(options, disk);
        // Only remove is left here, the other commands having returned above or in the first
        // switch.
        default:
            return remove(options, disk);
    }
}
