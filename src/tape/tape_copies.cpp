/*
 * Rebuilds a damaged file byte by byte from several readings of it, and notes where one reading
 * fills in or contradicts another. Each byte comes from the earliest copy that read it well, and
 * the result stands only if its sum equals a checksum that one of the copies carried. A damaged
 * file that cannot be mended yet joins the damaged list, so that a later copy may complete it. The
 * whole copies are a separate list that mending does not draw on.
 */
#include "tape/tape_copies.h"

#include <algorithm>
#include <cstdint>

namespace kelm {

namespace {

// At most this many damaged copies are kept: memory stays bounded.
constexpr std::size_t most_copies = 32;

// Whether a copy's byte at offset was read well.
bool read_well(const FoundFile& copy, std::size_t offset) {
    // The data may stop short of the expected size; what lies past its end counts as lost.
    if (offset >= copy.file.data.size()) {
        return false;
    }
    for (const DamagedStretch& stretch : copy.damaged) {
        if (offset >= stretch.offset && offset < stretch.offset + stretch.count) {
            return false;
        }
    }
    return true;
}

// Whether the file can be mended: a fault in the data, addresses and
// name read well.
bool mendable(const FoundFile& found) {
    return !found.header_damaged &&
           (found.fault == TapeFault::checksum_error || found.fault == TapeFault::cut_short ||
            found.fault == TapeFault::signal_lost) &&
           found.expected_size > 0;
}

}  // namespace

bool same_tape_file(const FoundFile& a, const FoundFile& b) {
    return a.file.type == b.file.type && a.file.name == b.file.name &&
           a.file.start == b.file.start && a.expected_size == b.expected_size;
}

void note_other_reading(FoundFile& found, const FoundFile& other) {
    if (!same_tape_file(found, other) || other.header_damaged || other.name_damaged ||
        other.fault == TapeFault::fragment || other.fault == TapeFault::no_header) {
        return;
    }
    // Bytes past the end of found's data are not noted, even where other has them.
    const std::size_t size = std::min(found.file.data.size(), other.file.data.size());
    for (std::size_t i = 0; i < size; ++i) {
        if (!read_well(other, i)) {
            continue;
        }
        if (!read_well(found, i)) {
            found.witnessed.push_back({i, other.file.data[i]});
        } else if (found.file.data[i] != other.file.data[i]) {
            ++found.disputed;
        }
    }
}

void keep_whole_copy(TapeCopies& copies, const FoundFile& found) {
    // Copies of one file whose data differ are both kept; only an exact repeat is dropped.
    if (found.fault == TapeFault::none && copies.whole.size() < most_copies &&
        std::none_of(copies.whole.begin(), copies.whole.end(), [&](const FoundFile& copy) {
            return same_tape_file(copy, found) && copy.file.data == found.file.data;
        })) {
        copies.whole.push_back(found);
    }
}

void note_copies(const TapeCopies& copies, std::size_t earlier, FoundFile& found) {
    // A failed mend_from_copies can append found itself to the damaged list; the bound lets the
    // caller keep it from being its own witness.
    for (std::size_t k = 0; k < earlier && k < copies.damaged.size(); ++k) {
        note_other_reading(found, copies.damaged[k]);
    }
    for (const FoundFile& copy : copies.whole) {
        note_other_reading(found, copy);
    }
}

bool mend_from_copies(TapeCopies& copies, const FoundFile& found, FoundFile& mended,
                      std::size_t& copies_used) {
    if (!mendable(found)) {
        return false;
    }
    std::vector<const FoundFile*> same;
    for (const FoundFile& copy : copies.damaged) {
        if (same_tape_file(copy, found)) {
            same.push_back(&copy);
        }
    }
    same.push_back(&found);
    bool whole = same.size() > 1;
    std::vector<std::uint8_t> data(found.expected_size);
    std::vector<bool> used(same.size());
    for (std::size_t i = 0; i < data.size() && whole; ++i) {
        whole = false;
        // No vote is taken. If the first copy lost bytes 10 to 19 and the second 15 to 24, bytes
        // 10 to 14 come from the second, and the loop gives up at 15, which neither has.
        for (std::size_t c = 0; c < same.size() && !whole; ++c) {
            if (read_well(*same[c], i)) {
                data[i] = same[c]->file.data[i];
                used[c] = true;
                whole = true;
            }
        }
    }
    bool summed = false;
    if (whole) {
        const auto start = found.file.start;
        // Wraps at 16 bits: start 0xF000 with 0x1000 bytes gives end 0.
        const auto end = static_cast<std::uint16_t>(start + found.expected_size);
        const std::uint16_t sum = tape_checksum(start, end, data.data(), data.size());
        for (const FoundFile* copy : same) {
            summed = summed || (copy->sum_read && copy->recorded_sum == sum);
        }
    }
    if (!whole || !summed) {
        if (copies.damaged.size() < most_copies) {
            // This may move the copies that same points to, so same must not be used afterwards.
            copies.damaged.push_back(found);
        }
        return false;
    }
    mended = *same.front();
    mended.file.data = std::move(data);
    mended.fault = TapeFault::none;
    mended.damaged.clear();
    copies_used = 0;
    // Only copies that supplied a byte count, so this can be 1.
    for (const bool u : used) {
        copies_used += u ? 1 : 0;
    }
    return true;
}

}  // namespace kelm
