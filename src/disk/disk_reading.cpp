/*
 * Builds the tables that the rest of the disk code works from, out of the raw image. read_disk
 * finds the sectors first, since directory, map and chains are reached through their places, then
 * reads the entries and the map, and last follows the chains to settle which live file owns each
 * sector. read_file later uses those tables with the same image to gather a file's bytes, noting
 * the parts that are damaged, shared or lost.
 */
#include "disk/disk_reading.h"

#include <algorithm>

#include "image/image_format.h"

namespace kelm {

namespace {

EntryKind kind_of(std::uint8_t type) {
    if (type == deleted_entry) {
        return EntryKind::deleted;
    }
    const bool letter = (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z');
    // Anything that is neither a letter nor the deleted mark counts as a label. The empty mark
    // does not get here, as read_disk stops at it.
    return letter ? EntryKind::file : EntryKind::label;
}

DiskEntry entry_from(const std::uint8_t* bytes, std::size_t slot) {
    DiskEntry entry;
    entry.slot = slot;
    std::copy(bytes, bytes + entry_size, entry.bytes.begin());
    entry.type = bytes[entry_type_offset];
    entry.kind = kind_of(entry.type);
    // The fixed size keeps zero bytes inside the name; only trailing spaces are cut, and a name of
    // spaces alone becomes empty.
    entry.name.assign(reinterpret_cast<const char*>(bytes + entry_name_offset), disk_name_size);
    entry.name.erase(entry.name.find_last_not_of(' ') + 1);
    entry.track = bytes[entry_track_offset];
    entry.sector = bytes[entry_sector_offset];
    entry.start = from_little_endian(bytes + entry_start_offset);
    entry.end = from_little_endian(bytes + entry_end_offset);
    return entry;
}

// Ends on any image: each round either stops or marks a new sector as seen, and the disk has a
// fixed number of them.
Chain follow_chain(const DiskReading& reading, const std::uint8_t* image, int track, int sector) {
    Chain chain;
    std::array<bool, disk_sectors> seen{};
    for (;;) {
        const int index = sector_index(track, sector);
        ChainStop stop = ChainStop::end;
        // Must come first, because index may lie outside both tables until the track and sector
        // have passed.
        if (!file_sector(track, sector)) {
            stop = ChainStop::bad_link;
        } else if (seen[index]) {
            stop = ChainStop::loop;
        } else if (!readable(reading.sectors.places[index].state)) {
            stop = ChainStop::unreadable;
        }
        if (stop != ChainStop::end) {
            chain.stop = stop;
            chain.stop_track = track;
            chain.stop_sector = sector;
            return chain;
        }
        seen[index] = true;
        chain.sectors.push_back(index);
        const std::uint8_t* data = sector_data(reading, image, index);
        track = data[chain_link_offset];
        sector = data[chain_link_offset + 1];
        // Tested before the next round, where track 0 would count as a bad link. The last sector
        // is already in the chain by then.
        if (track == 0 && sector == 0) {
            return chain;
        }
    }
}

}  // namespace

// The result points into image, so this must be the buffer the reading was made from, and it must
// outlive the pointer.
const std::uint8_t* sector_data(const DiskReading& reading, const std::uint8_t* image, int index) {
    const SectorPlace& place = reading.sectors.places[index];
    return readable(place.state) ? image + place.data_offset : nullptr;
}

std::size_t needed_sectors(const DiskEntry& entry) {
    if (!sized(entry)) {
        return 0;
    }
    const std::size_t length = entry.end - entry.start;
    // Rounds up: 126 bytes need 1 sector and 127 need 2. An empty file still needs 1, as its chain
    // has a first sector.
    return std::max<std::size_t>(1, (length + chain_data_size - 1) / chain_data_size);
}

DiskReading read_disk(const std::uint8_t* image, std::size_t size) {
    DiskReading reading;
    reading.sectors = find_sectors(image, size);
    for (int sector = 0; sector < directory_sector_count; ++sector) {
        const std::uint8_t* data =
            sector_data(reading, image, sector_index(directory_track, sector));
        if (data == nullptr) {
            continue;  // its entries are lost; the later sectors may hold more
        }
        std::size_t slot = 0;
        for (; slot < entries_per_sector; ++slot) {
            const std::uint8_t* bytes = data + slot * entry_size;
            if (bytes[entry_type_offset] == empty_entry) {
                break;
            }
            // The slot counts from the start of the directory, so it skips numbers where a sector
            // was lost, while the index into entries does not: sector 2, slot 3 is 19.
            reading.entries.push_back(entry_from(bytes, sector * entries_per_sector + slot));
        }
        if (slot < entries_per_sector) {
            break;
        }
    }
    const std::uint8_t* map =
        sector_data(reading, image, sector_index(directory_track, map_sector));
    reading.map_read = map != nullptr;
    for (int track = first_file_track; map != nullptr && track < disk_tracks; ++track) {
        for (int sector = 0; sector < sectors_per_track; ++sector) {
            // Track 3 sector 11 is bit 3 of byte 5: two tracks of two bytes, then the second byte.
            const std::uint8_t byte =
                map[(track - first_file_track) * map_bytes_per_track + sector / 8];
            reading.marked[sector_index(track, sector)] = (byte >> (sector % 8) & 1) != 0;
        }
    }
    reading.owner.fill(no_owner);
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
        const DiskEntry& entry = reading.entries[i];
        // A label gets an empty chain so that chains and entries keep the same index.
        reading.chains.push_back(entry.kind == EntryKind::label
                                     ? Chain{}
                                     : follow_chain(reading, image, entry.track, entry.sector));
        if (entry.kind != EntryKind::file) {
            continue;
        }
        for (const int index : reading.chains.back().sectors) {
            // The earlier entry in the directory keeps a shared sector; the later one is then
            // reported as crossing it.
            if (reading.owner[index] == no_owner) {
                reading.owner[index] = static_cast<int>(i);
            }
        }
    }
    return reading;
}

FileContents read_file(const DiskReading& reading, const std::uint8_t* image, std::size_t entry) {
    const DiskEntry& file = reading.entries[entry];
    const Chain& chain = reading.chains[entry];
    const bool by_length = sized(file);
    const std::size_t length =
        by_length ? file.end - file.start : chain.sectors.size() * chain_data_size;
    FileContents contents;
    for (const int index : chain.sectors) {
        const std::size_t offset = contents.bytes.size();
        if (offset >= length) {
            break;
        }
        // A length of 300 takes 126, 126 and 48 bytes.
        const std::size_t count = std::min(chain_data_size, length - offset);
        const std::uint8_t* data = sector_data(reading, image, index);
        contents.bytes.insert(contents.bytes.end(), data, data + count);
        // For a deleted file, a live file now has the sector; for a live one, an earlier file
        // holds it too. The bytes are kept but counted as damaged.
        const bool shared =
            reading.owner[index] != static_cast<int>(entry) && reading.owner[index] != no_owner;
        if (reading.sectors.places[index].state != SectorState::ok || shared) {
            contents.damaged.push_back(
                {index / sectors_per_track, index % sectors_per_track, offset, count});
        }
    }
    // Either the chain gave fewer bytes than the length asks, or there is no length and the chain
    // failed, so more may have followed.
    if (contents.bytes.size() < length || (!by_length && chain.stop != ChainStop::end)) {
        // The rest is lost where the chain failed, or after its last sector.
        const bool at_link = chain.stop != ChainStop::end || chain.sectors.empty();
        const int last = chain.sectors.empty() ? 0 : chain.sectors.back();
        const std::size_t offset = contents.bytes.size();
        // With a length of 300 and 126 bytes read, 174 are lost. Without a length the loss is
        // unknown and is put at one sector's 126 bytes.
        const std::size_t count = length > offset ? length - offset : chain_data_size;
        contents.damaged.push_back({at_link ? chain.stop_track : last / sectors_per_track,
                                    at_link ? chain.stop_sector : last % sectors_per_track, offset,
                                    count});
    }
    return contents;
}

}  // namespace kelm
