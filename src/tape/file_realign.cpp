#include "tape/file_realign.h"

#include <cstddef>

#include "image/image_format.h"

namespace kelm {

namespace {

// How far after a damaged stretch the next line may begin, in bytes (a
// line holds at most 255 bytes of text).
constexpr long line_search = 264;
// A record: its link, its line number, its text and the zero that ends it.
constexpr long least_record = 5;
constexpr int no_stretch = -1;

long floor_div(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The bits as read: the data, the recorded sum and what follows, each lost
// bit marked with the damaged stretch it was read in.
struct ReadBits {
    std::vector<std::uint8_t> value;
    std::vector<int> stretch;  // no_stretch: read well
    long size = 0;             // the data, in bytes
    unsigned start = 0;
};

// A byte of the data moved by shift bits (the read bits it is made of
// begin shift bits after its own): its value, with lost bits as read, and
// the latest stretch of its lost bits (the last one's past the bits read).
struct Moved {
    unsigned value = 0;
    int stretch = no_stretch;
};

// (Bits before floor were read before the slip: those that the offset
// brings in are the stretch's, not known.)
Moved moved_byte(const ReadBits& b, long at, long shift, int last, long floor = 0,
                 int slipped = 0) {
    Moved m;
    const long first = 8 * at + shift;
    for (long k = first; k < first + 8; ++k) {
        const bool inside = k >= floor && k < static_cast<long>(b.value.size());
        const auto i = static_cast<std::size_t>(inside ? k : 0);
        m.value = m.value << 1 | (inside ? b.value[i] : 0U);
        const int from = inside ? b.stretch[i] : k < floor ? slipped : last;
        m.stretch = from > m.stretch ? from : m.stretch;
    }
    return m;
}

// A byte read well under shift, or -1.
long known_byte(const ReadBits& b, long at, long shift) {
    if (8 * at + shift < 0) {
        return -1;
    }
    const Moved m = moved_byte(b, at, shift, 0);
    return m.stretch == no_stretch ? static_cast<long>(m.value) : -1;
}

long known_word(const ReadBits& b, long at, long shift) {
    const long low = known_byte(b, at, shift);
    const long high = known_byte(b, at + 1, shift);
    return low < 0 || high < 0 ? -1 : low | high << 8;
}

// Whether the records from at on hold under shift: each link leads past
// its own line number to a zero that ends the record, the line numbers
// rise (from above line_before, where it is known), for realign_lines
// records or up to the end marker at the data's end (after least_lines
// records at least).
bool lines_hold(const ReadBits& b, long at, long shift, long line_before, std::size_t least_lines) {
    for (std::size_t n = 0; n < realign_lines; ++n) {
        const long link = known_word(b, at, shift);
        if (link == 0) {
            return at + 2 == b.size && n >= least_lines;
        }
        const long next = link - static_cast<long>(b.start);
        const long line = known_word(b, at + 2, shift);
        if (link < 0 || next < at + least_record || next + 2 > b.size || line < 0 ||
            line <= line_before || known_byte(b, next - 1, shift) != 0) {
            return false;
        }
        line_before = line;
        at = next;
    }
    return true;
}

// The chain of records read well before a damaged stretch beginning at
// offset from: where it says the next record after the stretch (at until
// or later) begins (or -1: it breaks off inside the stretch), and the
// last line number it read.
struct Chain {
    long next = -1;
    long line = -1;
};

Chain chain_before(const std::vector<std::uint8_t>& data, const std::vector<bool>& lost,
                   unsigned start, long from, long until) {
    Chain chain;
    long at = 0;
    while (at + 1 < from && !lost[static_cast<std::size_t>(at)] &&
           !lost[static_cast<std::size_t>(at + 1)]) {
        const auto i = static_cast<std::size_t>(at);
        const long link = data[i] | data[i + 1] << 8;
        const long next = link - static_cast<long>(start);
        if (link == 0 || next < at + least_record) {
            return chain;
        }
        if (at + 3 < from && !lost[i + 2] && !lost[i + 3]) {
            chain.line = data[i + 2] | data[i + 3] << 8;
        }
        if (next >= until) {
            chain.next = next;
            return chain;
        }
        at = next;
    }
    return chain;
}

// Whether the records after a damaged stretch, whose last lost bit read
// ends before bit end, hold under shift: from the record the chain before
// names, or from any record beginning after a zero within line_search.
bool holds_after(const ReadBits& b, long end, long shift, const Chain& chain) {
    const long first = floor_div(end - shift + 7, 8);
    if (chain.next >= 0) {
        return chain.next >= first && lines_hold(b, chain.next, shift, chain.line, 0);
    }
    // (Found by searching, a record must hold at least itself: two zero
    // bytes at the data's end alone say little.)
    for (long at = first; at < first + line_search && at + 2 <= b.size; ++at) {
        const long before = known_byte(b, at - 1, shift);
        if ((before == 0 || before < 0) && lines_hold(b, at, shift, chain.line, 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool realign_file(FoundFile& found, const std::vector<std::uint8_t>& after_sum) {
    if (found.file.type != image_type || found.fault != TapeFault::checksum_error ||
        found.header_damaged || found.damaged.empty() || !found.sum_read ||
        found.file.data.size() != found.expected_size) {
        return false;
    }
    std::vector<std::uint8_t>& data = found.file.data;
    ReadBits b;
    b.size = static_cast<long>(data.size());
    b.start = found.file.start;
    std::vector<std::uint8_t> bytes = data;
    bytes.push_back(static_cast<std::uint8_t>(found.recorded_sum & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(found.recorded_sum >> 8));
    bytes.insert(bytes.end(), after_sum.begin(), after_sum.end());
    for (const std::uint8_t byte : bytes) {
        for (int k = 7; k >= 0; --k) {
            b.value.push_back(static_cast<std::uint8_t>(byte >> k & 1U));
            b.stretch.push_back(no_stretch);
        }
    }
    const int stretches = static_cast<int>(found.damaged.size());
    for (int s = 0; s < stretches; ++s) {
        const DamagedStretch& d = found.damaged[static_cast<std::size_t>(s)];
        if (d.offset + d.count > data.size()) {
            return false;
        }
        for (std::size_t k = 8 * d.offset; k < 8 * (d.offset + d.count); ++k) {
            b.stretch[k] = s;
        }
    }

    // Stretch by stretch, in tape order: the data before it is as moved so
    // far, and an offset taken moves everything after it.
    std::vector<std::uint8_t> out = data;
    std::vector<int> out_stretch(data.size(), no_stretch);
    for (const DamagedStretch& d : found.damaged) {
        for (std::size_t k = d.offset; k < d.offset + d.count; ++k) {
            out_stretch[k] = static_cast<int>(&d - found.damaged.data());
        }
    }
    std::vector<Realignment> realigned;
    long shift = 0;
    for (int s = 0; s < stretches; ++s) {
        const DamagedStretch& d = found.damaged[static_cast<std::size_t>(s)];
        const long from = floor_div(8 * static_cast<long>(d.offset) - shift, 8);
        const long end = 8 * static_cast<long>(d.offset + d.count);
        std::vector<bool> lost(out.size());
        for (std::size_t k = 0; k < out.size(); ++k) {
            lost[k] = out_stretch[k] != no_stretch;
        }
        const Chain chain =
            chain_before(out, lost, b.start, from < 0 ? 0 : from, floor_div(end - shift, 8));
        int taken = 0;
        int holding = 0;
        for (int bits = -most_realigned_bits; bits <= most_realigned_bits; ++bits) {
            if (holds_after(b, end, shift + bits, chain)) {
                taken = bits;
                ++holding;
            }
        }
        if (holding != 1 || taken == 0) {
            continue;
        }
        shift += taken;
        const long first = from < 0 ? 0 : from;
        const long floor = 8 * static_cast<long>(d.offset);
        for (long at = first; at < b.size; ++at) {
            const Moved m = moved_byte(b, at, shift, stretches - 1, floor, s);
            out[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(m.value);
            out_stretch[static_cast<std::size_t>(at)] = m.stretch;
        }
        realigned.push_back(
            {d.seconds, static_cast<std::size_t>(floor_div(end - shift + 7, 8)), taken});
    }
    if (realigned.empty()) {
        return false;
    }
    // The damaged stretches as moved, and the sum where the bits put it.
    std::vector<DamagedStretch> damaged;
    for (std::size_t at = 0; at < out.size(); ++at) {
        const int s = out_stretch[at];
        if (s == no_stretch) {
            continue;
        }
        const double seconds = found.damaged[static_cast<std::size_t>(s)].seconds;
        if (damaged.empty() || damaged.back().seconds != seconds ||
            damaged.back().offset + damaged.back().count != at) {
            damaged.push_back({seconds, at, 0});
        }
        ++damaged.back().count;
    }
    const Moved low = moved_byte(b, b.size, shift, stretches - 1);
    const Moved high = moved_byte(b, b.size + 1, shift, stretches - 1);
    found.sum_read = low.stretch == no_stretch && high.stretch == no_stretch;
    found.recorded_sum = static_cast<std::uint16_t>(low.value | high.value << 8);
    data = std::move(out);
    found.damaged = std::move(damaged);
    found.realigned = std::move(realigned);
    return true;
}

}  // namespace kelm
