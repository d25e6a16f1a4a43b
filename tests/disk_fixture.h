// The small disk the disk tests share, built by hand: a BASIC program over
// two tracks, out of order, with bytes after its end link; a machine-code
// file of exactly one sector; a deleted file; a label.
#pragma once

#include <cstdint>
#include <vector>

#include "hand_disk.h"

namespace kelm {

// 200 bytes: one line (10 PRINT"HI") linked at 0x7AE9, the end link, then
// bytes up to the length the directory gives.
inline std::vector<std::uint8_t> game_bytes() {
    std::vector<std::uint8_t> bytes = {0xF3, 0x7A, 0x0A, 0x00, 0xB2, '"',
                                       'H',  'I',  '"',  0x00, 0x00, 0x00};
    for (std::size_t i = bytes.size(); i < 200; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    return bytes;
}

inline std::vector<std::uint8_t> code_bytes() {
    std::vector<std::uint8_t> bytes(126, 0x00);
    bytes[0] = 0x3E;  // LD A,0x41
    bytes[1] = 0x41;
    bytes[125] = 0xC9;  // RET
    return bytes;
}

inline HandDisk fixture_disk() {
    HandDisk disk;
    hand_entry(disk, 0, 'T', "GAME", 3, 5, 0x7AE9, 0x7AE9 + 200);
    hand_file(disk, game_bytes(), {{3, 5}, {1, 0}});
    hand_entry(disk, 1, 0x01, "OLD", 5, 0, 0x7AE9, 0x7AE9 + 10);
    hand_file(disk, std::vector<std::uint8_t>(10, 0x55), {{5, 0}});
    // A deleted file's sectors are free again.
    hand_sector(disk, 0, 15)[2 * 4] = 0;
    hand_entry(disk, 2, 'B', "CODE", 2, 15, 0x8000, 0x8000 + 126);
    hand_file(disk, code_bytes(), {{2, 15}});
    hand_entry(disk, 3, '*', "*DISK*", 0x20, 0x20, 0x2020, 0x2020);
    return disk;
}

}  // namespace kelm
