/*
 * Builds a disk of 40 tracks by 16 sectors in memory, then lays it out as an image. A HandDisk is
 * filled through hand_file, hand_entry and hand_mark, which all reach its bytes through
 * hand_sector; hand_image then adds syncs, marks and checksums. No range is checked, so callers
 * must keep tracks within 0-39 and sectors within 0-15.
 */
#include "hand_disk.h"

#include <algorithm>

namespace kelm {

std::vector<std::uint8_t> hand_image(const HandDisk& disk, const HandLayout& layout) {
    // Each sector is the one before plus 11, modulo 16: 11 + 11 = 22 gives 6.
    static constexpr int common[16] = {0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5};
    static constexpr int alternate[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
    std::vector<std::uint8_t> image;
    for (int track = 0; track < 40; ++track) {
        for (int position = 0; position < 16; ++position) {
            const int sector = layout.alternate ? alternate[position] : common[position];
            // The image follows the order on the track, the tables the sector number: position 1
            // of track 2 is sector 11, so index 43.
            const int index = track * 16 + sector;
            image.insert(image.end(), layout.swapped_syncs ? 6 : 5, 0x80);
            image.push_back(0x00);
            image.insert(image.end(), {0xFE, 0xE7, 0x18, 0xC3});
            image.push_back(static_cast<std::uint8_t>(track));
            image.push_back(static_cast<std::uint8_t>(sector));
            image.push_back(
                static_cast<std::uint8_t>(track + sector + (disk.bad_id_sum[index] ? 1 : 0)));
            // Both sync runs together make 11 bytes in either layout, which keeps a sector at 154.
            image.insert(image.end(), layout.swapped_syncs ? 5 : 6, 0x80);
            image.push_back(0x00);
            image.insert(image.end(), {0xC3, 0x18, 0xE7, 0xFE});
            const HandSector& data = disk.sectors[index];
            image.insert(image.end(), data.begin(), data.end());
            unsigned sum = 0;
            for (const std::uint8_t byte : data) {
                sum += byte;
            }
            // At most 128 * 255 + 1 = 32641, so two bytes hold the sum, low byte first.
            sum += disk.bad_data_sum[index] ? 1 : 0;
            image.push_back(static_cast<std::uint8_t>(sum & 0xFF));
            image.push_back(static_cast<std::uint8_t>(sum >> 8 & 0xFF));
        }
        if (layout.padded && track < 39) {
            image.insert(image.end(), 16, 0x00);
        }
    }
    if (layout.odd_byte) {
        image.push_back(0x80);
    }
    return image;
}

HandSector& hand_sector(HandDisk& disk, int track, int sector) {
    return disk.sectors[track * 16 + sector];
}

void hand_entry(HandDisk& disk, int slot, std::uint8_t type, const std::string& name, int track,
                int sector, std::uint16_t start, std::uint16_t end) {
    // Eight entries to a sector: slot 10 is sector 1, offset 32.
    std::uint8_t* entry =
        hand_sector(disk, 0, slot / 8).data() + static_cast<std::ptrdiff_t>(slot % 8) * 16;
    entry[0] = type;
    entry[1] = ':';
    std::fill(entry + 2, entry + 10, ' ');
    // At most 8 bytes of name fit before the track byte.
    std::copy(name.begin(), name.end(), entry + 2);
    entry[10] = static_cast<std::uint8_t>(track);
    entry[11] = static_cast<std::uint8_t>(sector);
    entry[12] = static_cast<std::uint8_t>(start & 0xFF);
    entry[13] = static_cast<std::uint8_t>(start >> 8);
    entry[14] = static_cast<std::uint8_t>(end & 0xFF);
    entry[15] = static_cast<std::uint8_t>(end >> 8);
}

void hand_mark(HandDisk& disk, int track, int sector) {
    // Two bytes per track, from track 1 on: track 2 sector 11 is bit 3 of byte 3.
    hand_sector(disk, 0, 15)[2 * (track - 1) + sector / 8] |=
        static_cast<std::uint8_t>(1 << (sector % 8));
}

void hand_file(HandDisk& disk, const std::vector<std::uint8_t>& bytes,
               const std::vector<std::pair<int, int>>& sectors) {
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        HandSector& data = hand_sector(disk, sectors[i].first, sectors[i].second);
        // Clears the last sector's link and unused tail too: 200 bytes fill 126, then 74.
        data.fill(0);
        for (std::size_t j = 0; j < 126 && i * 126 + j < bytes.size(); ++j) {
            data[j] = bytes[i * 126 + j];
        }
        if (i + 1 < sectors.size()) {
            data[126] = static_cast<std::uint8_t>(sectors[i + 1].first);
            data[127] = static_cast<std::uint8_t>(sectors[i + 1].second);
        }
        hand_mark(disk, sectors[i].first, sectors[i].second);
    }
}

}  // namespace kelm
