// Changing a disk image in memory: a new empty disk, a file added, a file
// removed. Each change writes whole sectors with their sums where the
// sectors lie on the image, so that the rest of the image stays byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_reading.h"

namespace kelm {

// An empty disk in the layout most images have: 40 tracks of 16 sectors in
// the DOS's order, 5 0x80s before each ID mark and 6 before each data mark,
// 16 zero bytes after each track but the last; every sector zero.
std::vector<std::uint8_t> new_disk();

enum class DiskChange {
    done,
    directory_damaged,  // a track 0 sector is missing or its sums wrong
    directory_full,
    disk_full,
    name_taken,
    not_found,
};

// The name as it goes into an entry: upper case, cut to 8 bytes.
std::string disk_name(const std::string& name);

// Adds a file of type (basic_file_type or binary_file_type) at start: its
// bytes on the free sectors in logical order (track 1 sector 0 first) that
// no live file's chain holds, its entry in the first empty directory slot or
// else the first deleted one, the map updated. The name is taken as it
// stands (see disk_name). Nothing is changed unless the result is done.
DiskChange add_file(std::vector<std::uint8_t>& image, const std::string& name, std::uint8_t type,
                    std::uint16_t start, const std::vector<std::uint8_t>& data);

// Marks the live file of that name (letter case aside) deleted and frees the
// sectors of its chain that no other live file holds.
DiskChange remove_file(std::vector<std::uint8_t>& image, const std::string& name);

// Whether the disk names a live file so (letter case aside); its entry index.
bool find_file(const DiskReading& reading, const std::string& name, std::size_t& entry);

}  // namespace kelm
