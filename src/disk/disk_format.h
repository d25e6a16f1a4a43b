// The machine's floppy disk as a .dsk image holds it: each track's byte
// stream as the DOS writes it, sector by sector with its marks and sums, and
// on it the directory, the free-sector map and the files' sector chains.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelm {

constexpr int disk_tracks = 40;
constexpr int sectors_per_track = 16;
constexpr int disk_sectors = disk_tracks * sectors_per_track;
constexpr std::size_t sector_size = 128;

// One sector on the track: a sync run (0x80s, then 0x00), the ID mark, track,
// sector and their sum; a second sync run; the data mark, the data and its
// 16-bit sum, low byte first. The two sync runs share 13 bytes between them.
constexpr std::uint8_t disk_sync_byte = 0x80;
constexpr std::uint8_t disk_sync_end = 0x00;
constexpr std::array<std::uint8_t, 4> id_mark = {0xFE, 0xE7, 0x18, 0xC3};
constexpr std::array<std::uint8_t, 4> data_mark = {0xC3, 0x18, 0xE7, 0xFE};
constexpr std::size_t id_field_size = 3;    // track, sector, their sum
constexpr std::size_t data_sum_size = 2;    // after the data
constexpr std::size_t id_sync_count = 5;    // 0x80s before the ID mark, as written
constexpr std::size_t data_sync_count = 6;  // and before the data mark
constexpr std::size_t sector_record_size = id_sync_count + 1 + id_mark.size() + id_field_size +
                                           data_sync_count + 1 + data_mark.size() + sector_size +
                                           data_sum_size;
static_assert(sector_record_size == 154);
// The data mark follows the ID field after the second sync run: at most this
// far on (a few bytes more than the 7 seen, for a run written longer).
constexpr std::size_t data_mark_reach = 16;

// Padded images have these bytes (zeros) after each track but the last.
constexpr std::size_t track_padding = 16;
constexpr std::size_t track_record_size = sectors_per_track * sector_record_size;
constexpr std::size_t padded_disk_size =
    disk_tracks * track_record_size + (disk_tracks - 1) * track_padding;
static_assert(padded_disk_size == 99184);
constexpr std::size_t unpadded_disk_size = disk_tracks * track_record_size;

// The order in which the DOS lays the sectors on each track.
constexpr std::array<std::uint8_t, sectors_per_track> sector_order = {0, 11, 6,  1, 12, 7,  2,  13,
                                                                      8, 3,  14, 9, 4,  15, 10, 5};

// Track 0 holds the directory (sectors 0-14, eight 16-byte entries each) and
// the free-sector map (sector 15).
constexpr int directory_track = 0;
constexpr int directory_sector_count = 15;
constexpr std::size_t entry_size = 16;
constexpr std::size_t entries_per_sector = sector_size / entry_size;
constexpr std::size_t directory_entries = directory_sector_count * entries_per_sector;
static_assert(directory_entries == 120);
constexpr int map_sector = 15;

// A directory entry, in byte order: type, ':', the name padded with spaces,
// the first sector's track and sector, start and end address (one past the
// last byte), little-endian.
constexpr std::size_t entry_type_offset = 0;
constexpr std::size_t entry_colon_offset = 1;
constexpr std::size_t entry_name_offset = 2;
constexpr std::size_t disk_name_size = 8;
constexpr std::size_t entry_track_offset = entry_name_offset + disk_name_size;
constexpr std::size_t entry_sector_offset = entry_track_offset + 1;
constexpr std::size_t entry_start_offset = entry_sector_offset + 1;
constexpr std::size_t entry_end_offset = entry_start_offset + 2;
static_assert(entry_end_offset + 2 == entry_size);

constexpr std::uint8_t basic_file_type = 'T';
constexpr std::uint8_t binary_file_type = 'B';
constexpr std::uint8_t data_file_type = 'D';
constexpr std::uint8_t deleted_entry = 0x01;
constexpr std::uint8_t empty_entry = 0x00;  // the directory ends at the first
constexpr std::uint8_t entry_colon = ':';

// A file's sector holds 126 of its bytes, then the next sector's track and
// sector; 00 00 ends the chain.
constexpr std::size_t chain_data_size = 126;
constexpr std::size_t chain_link_offset = chain_data_size;
static_assert(chain_link_offset + 2 == sector_size);

// The map: two bytes per track from track 1 on, bit n of the first for
// sector n, of the second for sector 8 + n; 1 = in use.
constexpr int first_file_track = 1;
constexpr std::size_t map_bytes_per_track = 2;

// A sector's place in the tables below: track * 16 + sector.
constexpr int sector_index(int track, int sector) {
    return track * sectors_per_track + sector;
}

}  // namespace kelm
