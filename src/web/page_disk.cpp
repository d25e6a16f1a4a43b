/*
 * Reads a disk image held in memory once and keeps all that the page shows of it in one PageDisk:
 * the directory's lines and each file's bytes, name and state. kelm_disk_read does all the work;
 * the other functions only read its result, until kelm_disk_free ends it and the pointers they
 * gave out. Their indexes are not checked and must be below the matching count.
 */
#include "web/page_disk.h"

#include "disk/disk_check.h"
#include "disk/disk_files.h"
#include "disk/disk_messages.h"
#include "disk/disk_reading.h"
#include "found/found_images.h"

namespace kelm {

namespace {

std::string without_line_end(std::string line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

}  // namespace

extern "C" {

PageDisk* kelm_disk_read(const std::uint8_t* disk, std::size_t size, const char* name) {
    auto* page = new PageDisk;
    const DiskReading reading = read_disk(disk, size);
    // Without a single sector found, the page keeps ok false and holds only the message; it must
    // still be freed.
    if (reading.sectors.found == 0) {
        page->message = not_a_disk_message(name, disk, size);
        return page;
    }
    page->ok = true;
    const DiskCheck check = check_disk(reading);
    // Faults on the disk do not clear ok: its lines and files are still given.
    page->faults = !check.faults.empty();
    for (const std::string& line : directory_lines(reading, check, false, name)) {
        page->lines.push_back(without_line_end(line));
    }
    // One ImageFolder serves the whole disk, so that take_file_name is given the same names for
    // every file, while number starts again at 1 for each.
    ImageFolder names;
    for (std::size_t entry = 0; entry < reading.entries.size(); ++entry) {
        // Skipped entries leave no gap in files: if entry 1 of three is no file, files[1] is entry
        // 2, so an index into files is not a directory index.
        if (reading.entries[entry].kind != EntryKind::file) {
            continue;
        }
        ExtractedFile extracted = extract_file(reading, disk, entry);
        PageDiskFile file;
        file.line = without_line_end(extracted_line(reading, entry, extracted.contents, ""));
        unsigned long number = 1;
        file.file_name = take_file_name(names, safe_stem(reading.entries[entry].name),
                                        extracted.extension, number);
        // Only the bytes are moved out; extracted.contents is still whole for the test of damage
        // below.
        file.bytes = std::move(extracted.bytes);
        file.image = extracted.image;
        file.damaged = !extracted.contents.damaged.empty();
        page->files.push_back(std::move(file));
    }
    return page;
}

int kelm_disk_ok(const PageDisk* disk) {
    return disk->ok ? 1 : 0;
}

const char* kelm_disk_message(const PageDisk* disk) {
    return disk->message.c_str();
}

int kelm_disk_faults(const PageDisk* disk) {
    return disk->faults ? 1 : 0;
}

std::size_t kelm_disk_line_count(const PageDisk* disk) {
    return disk->lines.size();
}

const char* kelm_disk_line(const PageDisk* disk, std::size_t i) {
    return disk->lines[i].c_str();
}

std::size_t kelm_disk_file_count(const PageDisk* disk) {
    return disk->files.size();
}

const char* kelm_disk_file_line(const PageDisk* disk, std::size_t i) {
    return disk->files[i].line.c_str();
}

const char* kelm_disk_file_name(const PageDisk* disk, std::size_t i) {
    return disk->files[i].file_name.c_str();
}

const std::uint8_t* kelm_disk_file_bytes(const PageDisk* disk, std::size_t i) {
    return disk->files[i].bytes.data();
}

std::size_t kelm_disk_file_size(const PageDisk* disk, std::size_t i) {
    return disk->files[i].bytes.size();
}

int kelm_disk_file_is_image(const PageDisk* disk, std::size_t i) {
    return disk->files[i].image ? 1 : 0;
}

int kelm_disk_file_damaged(const PageDisk* disk, std::size_t i) {
    return disk->files[i].damaged ? 1 : 0;
}

void kelm_disk_free(PageDisk* disk) {
    delete disk;
}
}

}  // namespace kelm
