// What a disk holds: the directory's entries, the free-sector map and each
// entry's chain of sectors, read from the sectors found on the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_format.h"
#include "disk/disk_sectors.h"

namespace kelm {

enum class EntryKind { file, deleted, label };

struct DiskEntry {
    std::size_t slot = 0;  // 0-119: sector slot / 8, entry slot % 8
    EntryKind kind = EntryKind::file;
    std::array<std::uint8_t, entry_size> bytes{};
    std::uint8_t type = 0;
    std::string name;  // trailing spaces dropped
    int track = 0;     // of the first sector
    int sector = 0;
    std::uint16_t start = 0;
    std::uint16_t end = 0;
};

// Why a chain stopped before its 00 00.
enum class ChainStop {
    end,        // at 00 00
    bad_link,   // a link outside tracks 1-39, sectors 0-15
    loop,       // back to a sector already in the chain
    unreadable  // a sector missing from the image
};

struct Chain {
    std::vector<int> sectors;  // sector_index of each sector read, in order
    ChainStop stop = ChainStop::end;
    int stop_track = 0;  // for a stop other than end: the link that failed
    int stop_sector = 0;
};

constexpr int no_owner = -1;

struct DiskReading {
    DiskSectors sectors;
    std::vector<DiskEntry> entries;           // in slot order, up to the first empty slot
    std::vector<Chain> chains;                // one per entry; none followed for a label
    bool map_read = false;                    // the map sector was found
    std::array<bool, disk_sectors> marked{};  // in use, by the map
    // The live file (entry index) whose chain holds each sector: the first
    // one, where two hold it.
    std::array<int, disk_sectors> owner{};
};

// Reads the sectors, then the directory, the map and every chain.
DiskReading read_disk(const std::uint8_t* image, std::size_t size);

// The sector's data, or null when it is missing.
const std::uint8_t* sector_data(const DiskReading& reading, const std::uint8_t* image, int index);

// Whether the entry's addresses give its length (end - start): they are not
// both zero, as a data file's are, and the end does not lie before the start.
constexpr bool sized(const DiskEntry& entry) {
    return (entry.start != 0 || entry.end != 0) && entry.end >= entry.start;
}

// How many sectors a sized entry's length needs: ceil(length / 126), and
// one for an empty file, whose entry names a first sector all the same; 0
// for an entry not sized.
std::size_t needed_sectors(const DiskEntry& entry);

// Whether the link's track and sector can name a file's sector.
constexpr bool file_sector(int track, int sector) {
    return track >= first_file_track && track < disk_tracks && sector >= 0 &&
           sector < sectors_per_track;
}

// A file's bytes as its chain holds them: for an entry with addresses, its
// length (end - start); for one without, every sector's 126 bytes. Where
// they could not be read well: a stretch per damaged sector (a wrong sum, a
// sector another live file holds too), and one for the bytes beyond where
// the chain failed.
struct DamagedPart {
    int track = 0;
    int sector = 0;
    std::size_t offset = 0;  // in the file
    std::size_t count = 0;
};
struct FileContents {
    std::vector<std::uint8_t> bytes;
    std::vector<DamagedPart> damaged;
};
FileContents read_file(const DiskReading& reading, const std::uint8_t* image, std::size_t entry);

}  // namespace kelm
