#include "tape/file_repair.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/image_format.h"

namespace kelm {

namespace {

// A record: its link (2 bytes), its line number (2), its text and the zero
// that ends it. The program ends with a link of 0x0000, the end marker: in
// the last two bytes of the data, or, read well, before bytes saved with
// the program (machine code after it).
constexpr std::size_t link_size = 2;
constexpr std::size_t text_offset = 4;
constexpr std::size_t least_record = text_offset + 1;

// Whether the records from an offset on link up to the end marker: not
// at all, in one way only, or in more than one (a lost byte that may or
// may not be a record's end).
enum class Chain : std::uint8_t { broken, holds, ambiguous };

// The data as read, the bytes lost marked.
struct Reading {
    std::vector<std::uint8_t> data;
    std::vector<bool> lost;
};

bool may_be(const Reading& r, std::size_t at, std::uint8_t value) {
    return r.lost[at] || r.data[at] == value;
}

// Whether a link to the record at next fits the link's bytes as read.
bool link_fits(const Reading& r, std::size_t at, unsigned link) {
    return may_be(r, at, static_cast<std::uint8_t>(link & 0xFF)) &&
           may_be(r, at + 1, static_cast<std::uint8_t>(link >> 8));
}

// How the records link up from every offset, worked out from the end back
// (links point forward), and the next record's offset from each.
struct LinkChain {
    std::vector<Chain> from;
    std::vector<std::uint32_t> next;
};

LinkChain link_chain(const Reading& r, unsigned start) {
    const std::size_t size = r.data.size();
    const std::size_t marker = size - link_size;
    LinkChain chain;
    chain.from.assign(size, Chain::broken);
    chain.next.assign(size, 0);
    // For each offset, the first from there on that may hold a zero.
    std::vector<std::uint32_t> zero_from(size + 1, static_cast<std::uint32_t>(size));
    for (std::size_t at = size; at-- > 0;) {
        zero_from[at] = may_be(r, at, 0) ? static_cast<std::uint32_t>(at) : zero_from[at + 1];
    }
    chain.from[marker] =
        may_be(r, marker, 0) && may_be(r, marker + 1, 0) ? Chain::holds : Chain::broken;
    chain.next[marker] = static_cast<std::uint32_t>(marker);
    for (std::size_t at = marker; at-- > 0;) {
        if (!r.lost[at] && !r.lost[at + 1] && r.data[at] == 0 && r.data[at + 1] == 0) {
            chain.from[at] = Chain::holds;  // an end marker read well
            chain.next[at] = static_cast<std::uint32_t>(at);
            continue;
        }
        if (at + least_record > marker) {
            continue;  // no room for a record before the end marker
        }
        if (!r.lost[at] && !r.lost[at + 1]) {
            const unsigned link = from_little_endian(&r.data[at]);
            if (link < start + at + least_record || link > start + marker ||
                !may_be(r, link - start - 1, 0)) {
                continue;
            }
            chain.next[at] = static_cast<std::uint32_t>(link - start);
            chain.from[at] = chain.from[link - start];
            continue;
        }
        // A lost link: the record ends at the first zero after which the
        // chain goes on (a zero inside a line's text is passed over). A lost
        // byte there may have been that zero or not: then it is not known.
        for (std::size_t end = zero_from[at + text_offset]; end < marker;
             end = zero_from[end + 1]) {
            const std::size_t next = end + 1;
            if (chain.from[next] == Chain::broken || !link_fits(r, at, start + next)) {
                continue;
            }
            chain.from[at] = r.lost[end] ? Chain::ambiguous : chain.from[next];
            chain.next[at] = static_cast<std::uint32_t>(next);
            break;
        }
    }
    return chain;
}

// Puts back what the links say; lost bytes put back are no longer lost.
void repair_links(Reading& r, unsigned start, std::vector<bool>& repaired) {
    if (r.data.size() < link_size) {
        return;
    }
    const LinkChain chain = link_chain(r, start);
    if (chain.from[0] != Chain::holds) {
        return;
    }
    const auto put = [&](std::size_t at, std::uint8_t value) {
        if (r.lost[at]) {
            r.data[at] = value;
            r.lost[at] = false;
            repaired[at] = true;
        }
    };
    // The chain ends where a record's next is itself: the end marker.
    std::size_t at = 0;
    while (chain.next[at] != at) {
        const std::size_t next = chain.next[at];
        const unsigned link = start + next;
        put(at, static_cast<std::uint8_t>(link & 0xFF));
        put(at + 1, static_cast<std::uint8_t>(link >> 8));
        put(next - 1, 0);
        at = next;
    }
    put(at, 0);
    put(at + 1, 0);
}

// The damaged stretches narrowed to the bytes still lost.
std::vector<DamagedStretch> still_lost(const std::vector<DamagedStretch>& stretches,
                                       const std::vector<bool>& lost) {
    std::vector<DamagedStretch> left;
    for (const DamagedStretch& stretch : stretches) {
        for (std::size_t at = stretch.offset; at < stretch.offset + stretch.count; ++at) {
            if (!lost[at]) {
                continue;
            }
            if (left.empty() || left.back().seconds != stretch.seconds ||
                left.back().offset + left.back().count != at) {
                left.push_back({stretch.seconds, at, 0});
            }
            ++left.back().count;
        }
    }
    return left;
}

bool repairable(const FoundFile& found) {
    if (found.fault != TapeFault::checksum_error || found.header_damaged || found.name_damaged ||
        found.damaged.empty() || found.file.data.size() != found.expected_size) {
        return false;
    }
    return std::all_of(found.damaged.begin(), found.damaged.end(), [&](const DamagedStretch& s) {
        return s.offset + s.count <= found.file.data.size();
    });
}

}  // namespace

FileRepair repair_file(const FoundFile& found, FoundFile& repaired) {
    repaired = found;
    if (!repairable(found)) {
        return {};
    }
    Reading r;
    r.data = found.file.data;
    r.lost.assign(r.data.size(), false);
    for (const DamagedStretch& stretch : found.damaged) {
        std::fill_n(r.lost.begin() + static_cast<std::ptrdiff_t>(stretch.offset), stretch.count,
                    true);
    }
    std::vector<bool> put_back(r.data.size(), false);
    const unsigned start = found.file.start;
    const auto end = static_cast<std::uint16_t>(start + r.data.size());

    FileRepair repair;
    if (found.file.type == image_type) {
        repair_links(r, start, put_back);
        repair.by_links = std::find(put_back.begin(), put_back.end(), true) != put_back.end();
    }
    const auto left = static_cast<std::size_t>(std::count(r.lost.begin(), r.lost.end(), true));
    // The sum gives a lost byte only where every other byte is right. Where
    // another reading of the file read one of them otherwise, one of the
    // two readings misread it unnoticed, and a byte chosen to make the sum
    // come right may only make up for that.
    if (left == 1 && found.sum_read && found.disputed == 0) {
        const auto at = static_cast<std::size_t>(std::find(r.lost.begin(), r.lost.end(), true) -
                                                 r.lost.begin());
        r.data[at] = 0;
        const auto missing = static_cast<std::uint16_t>(
            found.recorded_sum -
            tape_checksum(found.file.start, end, r.data.data(), r.data.size()));
        if (missing > 0xFF) {
            return {};  // the sum cannot come right: something read well is not
        }
        r.data[at] = static_cast<std::uint8_t>(missing);
        r.lost[at] = false;
        // A byte that makes the sum come right may still be a guess: where
        // the reader slipped a bit after a loss, the bytes it read well
        // afterwards are wrong, and one value in 256 makes up for them. A
        // BASIC program's links would not then lead to its end.
        if (found.file.type == image_type &&
            (r.data.size() < link_size || link_chain(r, start).from[0] != Chain::holds)) {
            return {};
        }
        put_back[at] = true;
        repair.by_checksum = true;
    }
    const bool whole = left == 0 || repair.by_checksum;
    if (whole && found.sum_read &&
        tape_checksum(found.file.start, end, r.data.data(), r.data.size()) != found.recorded_sum) {
        return {};
    }
    // What another reading read well of a byte put back holds.
    for (const WitnessedByte& witness : found.witnessed) {
        if (witness.offset < r.data.size() && put_back[witness.offset] &&
            r.data[witness.offset] != witness.value) {
            return {};
        }
    }
    repair.count = static_cast<std::size_t>(std::count(put_back.begin(), put_back.end(), true));
    if (repair.count == 0) {
        return {};
    }
    repair.first_offset = static_cast<std::size_t>(
        std::find(put_back.begin(), put_back.end(), true) - put_back.begin());
    repaired.file.data = std::move(r.data);
    repaired.damaged = still_lost(found.damaged, r.lost);
    if (whole) {
        repaired.fault = TapeFault::none;
    }
    return repair;
}

}  // namespace kelm
