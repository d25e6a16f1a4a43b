// Finding every sector of a disk image by its marks and ID, whatever the
// image's size, padding or interleave, and checking its sums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/disk_format.h"

namespace kelm {

enum class SectorState : std::uint8_t {
    missing,         // no ID mark with its number, or no data after it
    id_sum_wrong,    // found only under an ID whose sum is wrong
    data_sum_wrong,  // the data does not add up to the sum after it
    ok,
};

// Where a sector's data lies in the image, when it was found.
struct SectorPlace {
    SectorState state = SectorState::missing;
    std::size_t data_offset = 0;
};

struct DiskSectors {
    std::array<SectorPlace, disk_sectors> places{};
    std::size_t found = 0;  // sectors found, damaged or not
    bool padded = false;    // 16 bytes after each track but the last
    // The image ends inside a sector, or is shorter than a whole disk of its
    // layout with sectors missing: it was cut short.
    bool cut_short = false;
};

// The 16-bit sum of a sector's 128 data bytes.
std::uint16_t sector_sum(const std::uint8_t* data);

// Reads the image's track streams. The first well-read copy of a sector
// counts; a sector's data is skipped once read, so that bytes in it that
// look like marks are never taken for a sector.
DiskSectors find_sectors(const std::uint8_t* image, std::size_t size);

// Whether a sector's bytes are there to read (damaged or not).
constexpr bool readable(SectorState state) {
    return state != SectorState::missing;
}

}  // namespace kelm
