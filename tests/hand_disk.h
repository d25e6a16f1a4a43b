// Disk images built byte by byte in the tests, from the format's rules alone
// (not from the writer): sectors' contents set by track and sector, then laid
// out as the DOS writes a track, in either layout and interleave.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

using HandSector = std::array<std::uint8_t, 128>;

struct HandDisk {
    std::array<HandSector, 640> sectors{};  // track * 16 + sector
    std::array<bool, 640> bad_data_sum{};
    std::array<bool, 640> bad_id_sum{};
};

struct HandLayout {
    bool padded = true;          // 16 zero bytes after each track but the last
    bool alternate = false;      // 0, 8, 1, 9, ... instead of 0, 11, 6, 1, ...
    bool swapped_syncs = false;  // six 0x80s before the ID mark, five before the data mark
    bool odd_byte = false;       // one more 0x80 at the very end
};

// The image: 154 bytes per sector in the track's order.
std::vector<std::uint8_t> hand_image(const HandDisk& disk, const HandLayout& layout = {});

HandSector& hand_sector(HandDisk& disk, int track, int sector);

// A sector's place in HandDisk's tables.
constexpr std::size_t hand_index(int track, int sector) {
    return static_cast<std::size_t>(track) * 16 + static_cast<std::size_t>(sector);
}

// A directory entry in slot (0-119): type, ':', name padded with spaces,
// first track and sector, start and end little-endian.
void hand_entry(HandDisk& disk, int slot, std::uint8_t type, const std::string& name, int track,
                int sector, std::uint16_t start, std::uint16_t end);

// Marks a sector used in the map (track 0 sector 15).
void hand_mark(HandDisk& disk, int track, int sector);

// A file's bytes on the sectors given, in order, 126 per sector, each
// linking to the next and the last to 00 00; every sector marked used.
void hand_file(HandDisk& disk, const std::vector<std::uint8_t>& bytes,
               const std::vector<std::pair<int, int>>& sectors);

}  // namespace kelm
