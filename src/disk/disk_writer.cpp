/*
 * Edits a disk image held as a byte vector, and lays out an empty one. add_file and remove_file
 * both start from a fresh read_disk and refuse unless every track 0 sector is sound, since the map
 * and directory there are read, altered and written back whole. They settle every reason to refuse
 * before the first write, so a refused change leaves the image as it was. The reading is a
 * snapshot: its sector offsets stay valid because writes never move or resize anything, but its
 * entries and chains show the disk before the change.
 */
#include "disk/disk_writer.h"

#include <algorithm>
#include <array>

#include "image/image_format.h"
#include "lines/line_record.h"

namespace kelm {

namespace {

using SectorBytes = std::array<std::uint8_t, sector_size>;

// Works byte by byte through upper; the cast to an unsigned byte keeps characters above 127 from
// reaching it as negative values.
std::string upper_name(const std::string& name) {
    std::string upper_case = name;
    for (char& c : upper_case) {
        c = static_cast<char>(upper(static_cast<std::uint8_t>(c)));
    }
    return upper_case;
}

// Writes a sector's data and its sum where the sector was found.
void write_sector(std::vector<std::uint8_t>& image, const DiskReading& reading, int index,
                  const SectorBytes& data) {
    // The index must be of a sector that was found: a missing one has offset 0, and the write
    // would land on the start of the image. Marks and ID field are left alone, so a wrong ID sum
    // is not mended here.
    const std::size_t at = reading.sectors.places[index].data_offset;
    std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    const auto sum = little_endian(sector_sum(data.data()));
    image[at + sector_size] = sum[0];
    image[at + sector_size + 1] = sum[1];
}

SectorBytes read_sector(const DiskReading& reading, const std::vector<std::uint8_t>& image,
                        int index) {
    SectorBytes data{};
    // A missing sector yields null, which is not tested here. Callers read only track 0 sectors,
    // after track0_whole has passed.
    const std::uint8_t* bytes = sector_data(reading, image.data(), index);
    std::copy(bytes, bytes + sector_size, data.begin());
    return data;
}

// Asks for ok, not just readable: write_sector computes a new sum, so writing back a damaged
// sector would make its bad bytes look sound.
bool track0_whole(const DiskReading& reading) {
    for (int sector = 0; sector < sectors_per_track; ++sector) {
        if (reading.sectors.places[sector_index(directory_track, sector)].state !=
            SectorState::ok) {
            return false;
        }
    }
    return true;
}

// Takes file sectors only, as a track below first_file_track would index before the map. Index 37
// is track 2, sector 5: bit 5 (0x20) in the first byte of that track's group. A set bit means in
// use.
void set_map_bit(SectorBytes& map, int index, bool used) {
    const int track = index / sectors_per_track;
    const int sector = index % sectors_per_track;
    std::uint8_t& byte = map[(track - first_file_track) * map_bytes_per_track + sector / 8];
    const auto bit = static_cast<std::uint8_t>(1U << (sector % 8));
    byte = static_cast<std::uint8_t>(used ? byte | bit : byte & ~bit);
}

// Whether a live file other than entry holds the sector in its chain.
bool held_by_another(const DiskReading& reading, std::size_t entry, int index) {
    // Deleted entries may still have chains that run through sectors since given to other files,
    // so only live files count as holders.
    for (std::size_t other = 0; other < reading.entries.size(); ++other) {
        const std::vector<int>& chain = reading.chains[other].sectors;
        if (other != entry && reading.entries[other].kind == EntryKind::file &&
            std::find(chain.begin(), chain.end(), index) != chain.end()) {
            return true;
        }
    }
    return false;
}

constexpr int map_index = sector_index(directory_track, map_sector);

void write_entry(std::vector<std::uint8_t>& image, const DiskReading& reading, std::size_t slot,
                 const std::array<std::uint8_t, entry_size>& entry) {
    // Slot 19 lies in sector 2 as its entry 3. The sector is read from the image as it is now, and
    // the other entries in it go back unchanged.
    const int index = sector_index(directory_track, static_cast<int>(slot / entries_per_sector));
    SectorBytes data = read_sector(reading, image, index);
    std::copy(entry.begin(), entry.end(), data.begin() + (slot % entries_per_sector) * entry_size);
    write_sector(image, reading, index, data);
}

}  // namespace

std::vector<std::uint8_t> new_disk() {
    std::vector<std::uint8_t> image;
    image.reserve(padded_disk_size);
    for (int track = 0; track < disk_tracks; ++track) {
        for (const std::uint8_t sector : sector_order) {
            image.insert(image.end(), id_sync_count, disk_sync_byte);
            image.push_back(disk_sync_end);
            image.insert(image.end(), id_mark.begin(), id_mark.end());
            image.push_back(static_cast<std::uint8_t>(track));
            image.push_back(sector);
            // The ID's check byte, the same sum find_sectors tests; the largest, 39 + 15 = 54,
            // fits a byte.
            image.push_back(static_cast<std::uint8_t>(track + sector));
            image.insert(image.end(), data_sync_count, disk_sync_byte);
            image.push_back(disk_sync_end);
            image.insert(image.end(), data_mark.begin(), data_mark.end());
            image.insert(image.end(), sector_size + data_sum_size, 0);  // zeros sum to zero
        }
        if (track + 1 < disk_tracks) {
            image.insert(image.end(), track_padding, 0);
        }
    }
    return image;
}

std::string disk_name(const std::string& name) {
    return upper_name(name.substr(0, disk_name_size));
}

// The first match in slot order wins, and entry is left untouched when there is none. The given
// name is compared whole, not cut to disk_name_size first.
bool find_file(const DiskReading& reading, const std::string& name, std::size_t& entry) {
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
        if (reading.entries[i].kind == EntryKind::file &&
            upper_name(reading.entries[i].name) == upper_name(name)) {
            entry = i;
            return true;
        }
    }
    return false;
}

DiskChange add_file(std::vector<std::uint8_t>& image, const std::string& name, std::uint8_t type,
                    std::uint16_t start, const std::vector<std::uint8_t>& data) {
    const DiskReading reading = read_disk(image.data(), image.size());
    if (!track0_whole(reading)) {
        return DiskChange::directory_damaged;
    }
    std::size_t existing = 0;
    if (find_file(reading, name, existing)) {
        return DiskChange::name_taken;
    }
    // Entries run in slot order up to the first empty slot, so their count is that slot's number.
    // Deleted slots are reused only once no empty one is left.
    std::size_t slot = reading.entries.size();
    if (slot >= directory_entries) {
        const auto deleted =
            std::find_if(reading.entries.begin(), reading.entries.end(),
                         [](const DiskEntry& entry) { return entry.kind == EntryKind::deleted; });
        if (deleted == reading.entries.end()) {
            return DiskChange::directory_full;
        }
        slot = deleted->slot;
    }
    // A file takes one sector at least: its entry names its first.
    const std::size_t needed =
        std::max<std::size_t>(1, (data.size() + chain_data_size - 1) / chain_data_size);
    std::vector<int> free;
    for (int index = sector_index(first_file_track, 0);
         index < disk_sectors && free.size() < needed; ++index) {
        const SectorState state = reading.sectors.places[index].state;
        const bool writable = state == SectorState::ok || state == SectorState::data_sum_wrong;
        // A bad data sum is no obstacle, since data and sum are both rewritten; a bad ID sum would
        // remain, so such a sector is passed over. The owner test protects live files whose
        // sectors the map wrongly shows as free.
        if (writable && !reading.marked[index] && reading.owner[index] == no_owner) {
            free.push_back(index);
        }
    }
    if (free.size() < needed) {
        return DiskChange::disk_full;
    }

    SectorBytes map = read_sector(reading, image, map_index);
    for (std::size_t i = 0; i < needed; ++i) {
        SectorBytes sector{};
        const std::size_t offset = i * chain_data_size;
        // For 200 bytes the first sector takes 126 and the second 74, the rest of it staying zero.
        // The last sector's link also stays zero, and that 00 00 ends the chain.
        const std::size_t count =
            std::min(chain_data_size, data.size() - std::min(offset, data.size()));
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset),
                  data.begin() + static_cast<std::ptrdiff_t>(offset + count), sector.begin());
        if (i + 1 < needed) {
            sector[chain_link_offset] = static_cast<std::uint8_t>(free[i + 1] / sectors_per_track);
            sector[chain_link_offset + 1] =
                static_cast<std::uint8_t>(free[i + 1] % sectors_per_track);
        }
        write_sector(image, reading, free[i], sector);
        set_map_bit(map, free[i], true);
    }
    // The bits were gathered in a local copy, so the map sector is written once, after all the
    // data sectors.
    write_sector(image, reading, map_index, map);

    std::array<std::uint8_t, entry_size> entry{};
    entry[entry_type_offset] = type;
    entry[entry_colon_offset] = entry_colon;
    std::fill_n(entry.begin() + entry_name_offset, disk_name_size, ' ');
    std::copy(name.begin(),
              name.begin() + static_cast<std::ptrdiff_t>(std::min(name.size(), disk_name_size)),
              entry.begin() + entry_name_offset);
    entry[entry_track_offset] = static_cast<std::uint8_t>(free[0] / sectors_per_track);
    entry[entry_sector_offset] = static_cast<std::uint8_t>(free[0] % sectors_per_track);
    const auto start_bytes = little_endian(start);
    // The end is the address just past the last byte: 300 bytes at 0x8000 end at 0x812C.
    const auto end_bytes = little_endian(static_cast<std::uint16_t>(start + data.size()));
    std::copy(start_bytes.begin(), start_bytes.end(), entry.begin() + entry_start_offset);
    std::copy(end_bytes.begin(), end_bytes.end(), entry.begin() + entry_end_offset);
    write_entry(image, reading, slot, entry);
    return DiskChange::done;
}

DiskChange remove_file(std::vector<std::uint8_t>& image, const std::string& name) {
    const DiskReading reading = read_disk(image.data(), image.size());
    if (!track0_whole(reading)) {
        return DiskChange::directory_damaged;
    }
    std::size_t entry = 0;
    if (!find_file(reading, name, entry)) {
        return DiskChange::not_found;
    }
    SectorBytes map = read_sector(reading, image, map_index);
    // Only sectors the reading could follow are freed; past a broken link nothing is known to
    // belong to this file. Their data is not wiped, only their map bits are cleared.
    for (const int index : reading.chains[entry].sectors) {
        if (!held_by_another(reading, entry, index)) {
            set_map_bit(map, index, false);
        }
    }
    write_sector(image, reading, map_index, map);
    // Only the type byte changes, so the deleted entry keeps its name, first sector and addresses.
    std::array<std::uint8_t, entry_size> bytes = reading.entries[entry].bytes;
    bytes[entry_type_offset] = deleted_entry;
    write_entry(image, reading, reading.entries[entry].slot, bytes);
    return DiskChange::done;
}

}  // namespace kelm
