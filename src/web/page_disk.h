// The page's entry points for disk images: a .dsk read as kelmdisk reads it,
// with dir's lines and, for each file, extract's line, the name it would be
// written under and its bytes. Plain C functions for the page's script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

struct PageDiskFile {
    std::string line;  // extract's line, without the file written
    std::string file_name;
    std::vector<std::uint8_t> bytes;
    bool image = false;  // a program image, which can be listed and played
    bool damaged = false;
};

struct PageDisk {
    bool ok = false;                  // a disk image
    std::string message;              // why not, as kelmdisk says it
    std::vector<std::string> lines;   // kelmdisk dir's, without line ends
    bool faults = false;              // a fault line among them
    std::vector<PageDiskFile> files;  // what kelmdisk extract writes
};

extern "C" {

// Reads a disk image as `kelmdisk dir NAME` and `kelmdisk extract NAME` do.
// The caller frees the result.
PageDisk* kelm_disk_read(const std::uint8_t* disk, std::size_t size, const char* name);
int kelm_disk_ok(const PageDisk* disk);
const char* kelm_disk_message(const PageDisk* disk);
int kelm_disk_faults(const PageDisk* disk);
std::size_t kelm_disk_line_count(const PageDisk* disk);
const char* kelm_disk_line(const PageDisk* disk, std::size_t i);
std::size_t kelm_disk_file_count(const PageDisk* disk);
const char* kelm_disk_file_line(const PageDisk* disk, std::size_t i);
const char* kelm_disk_file_name(const PageDisk* disk, std::size_t i);
const std::uint8_t* kelm_disk_file_bytes(const PageDisk* disk, std::size_t i);
std::size_t kelm_disk_file_size(const PageDisk* disk, std::size_t i);
int kelm_disk_file_is_image(const PageDisk* disk, std::size_t i);
int kelm_disk_file_damaged(const PageDisk* disk, std::size_t i);
void kelm_disk_free(PageDisk* disk);
}

}  // namespace kelm
