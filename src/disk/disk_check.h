// What is wrong on a disk: every sector that cannot be read well, every live
// file whose chain disagrees with its entry, the other live files or the
// map; and what the map says besides.
#pragma once

#include <cstddef>
#include <vector>

#include "disk/disk_reading.h"

namespace kelm {

enum class DiskFaultKind {
    sector_missing,
    id_sum_wrong,
    data_sum_wrong,
    chain_short,       // ends before the sectors the length needs
    chain_long,        // runs on past them
    chain_bad_link,    // links outside tracks 1-39
    chain_loop,        // links back into itself
    chain_unreadable,  // reaches a missing sector
    chain_crosses,     // holds sectors of an earlier live file: the first, and how many
    not_marked,        // holds sectors the map calls free: the first, and how many
};

struct DiskFault {
    DiskFaultKind kind = DiskFaultKind::sector_missing;
    int track = 0;  // the sector concerned
    int sector = 0;
    std::size_t entry = 0;  // the file, for a chain's fault
    std::size_t other = 0;  // the file crossed
    std::size_t count = 0;  // sectors in the chain; those concerned, for a crossing or not_marked
};

struct DiskCheck {
    std::vector<DiskFault> faults;  // sector faults in track order, then each file's
    std::size_t leftover = 0;       // sectors marked used that no live file holds
    std::size_t free = 0;           // sectors the map calls free
};

DiskCheck check_disk(const DiskReading& reading);

}  // namespace kelm
