#include "loader_model.h"

#include <cstddef>
#include <cstdint>

namespace kelm {

namespace {

// The loader's reading of the input, on the samples: a read every 12 µs.
struct Machine {
    const Samples& samples;
    double rate;
    double t = 0;  // µs
    bool high() const {
        const auto at = static_cast<std::size_t>(t * rate / 1e6);
        return at < samples.size() && samples[at] > 0;
    }
    bool ended() const {
        return static_cast<std::size_t>(t * rate / 1e6) >= samples.size();
    }
};

constexpr double read_us = 12;
// Between a bit's count and the next bit's wait for the input to read
// high, the loader is busy with the bit: that its own recordings load from
// about 2 % slow, where the third high of a 1 bit ends about 100 clock
// cycles before the next bit's check reads, puts that check about 1.49 ms
// after the bit began, 125 µs after the count ends.
constexpr double after_count_us = 125;

// One bit: 0 or 1, or -1 when the loader gives up (or the recording ends).
int machine_bit(Machine& m) {
    for (;;) {
        const double give_up = m.t + 31000;
        int highs = 0;
        while (highs < 3) {
            if (m.t > give_up || m.ended()) {
                return -1;
            }
            highs = m.high() ? highs + 1 : 0;
            m.t += read_us;
        }
        m.t += 300;
        if (!m.high()) {
            break;
        }
        while (m.high()) {
            if (m.ended()) {
                return -1;
            }
            m.t += read_us;
        }
    }
    int pulses = 0;
    bool was_high = false;
    for (const double end = m.t + 1030; m.t < end; m.t += read_us) {
        const bool now = m.high();
        pulses += now && !was_high;
        was_high = now;
    }
    m.t += after_count_us;
    // An even count is a 1, an odd one a 0; none is a 1.
    return pulses % 2 == 0 ? 1 : 0;
}

// A byte, or -1 on a bit's timeout; where the loader ignores timeouts (in
// the type, the name and the checksum), a bit that timed out counts as 0,
// and only the recording's end stops it.
int machine_byte(Machine& m, bool timeouts_ignored = false) {
    int byte = 0;
    for (int i = 0; i < 8; ++i) {
        int bit = machine_bit(m);
        if (bit < 0 && (!timeouts_ignored || m.ended())) {
            return -1;
        }
        bit = std::max(bit, 0);
        byte = byte << 1 | bit;
    }
    return byte;
}

// After the name's 0x00 the loader is busy this long before it reads the
// start address.
constexpr double after_name_us = 1600;

// One file from where the machine is, or false when it gave up.
bool machine_file(Machine& m, TapeFile& file) {
    unsigned shift = 0;
    while ((shift & 0xFF) != leader_byte) {
        const int bit = machine_bit(m);
        if (m.ended()) {
            return false;
        }
        shift = bit < 0 ? 0 : shift << 1 | static_cast<unsigned>(bit);
    }
    int byte = 0;
    while ((byte = machine_byte(m)) == leader_byte) {
    }
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            byte = machine_byte(m);
        }
        if (byte != sync_byte) {
            return false;
        }
    }
    machine_byte(m);  // the fifth, unchecked
    const int type = machine_byte(m, true);
    if (type < 0) {
        return false;
    }
    file = TapeFile{};
    file.type = static_cast<std::uint8_t>(type);
    for (;;) {
        byte = machine_byte(m, true);
        if (byte < 0 || (byte != 0 && file.name.size() == max_name_length)) {
            return false;
        }
        if (byte == 0) {
            break;
        }
        file.name.push_back(static_cast<char>(byte));
    }
    m.t += after_name_us;
    std::array<int, 4> a{};
    for (int& v : a) {
        if ((v = machine_byte(m)) < 0) {
            return false;
        }
    }
    const int start = a[0] | a[1] << 8;
    const int end = a[2] | a[3] << 8;
    if (end < start) {
        return false;
    }
    file.start = static_cast<std::uint16_t>(start);
    unsigned sum = static_cast<unsigned>(a[0] + a[1] + a[2] + a[3]);
    for (int i = start; i < end; ++i) {
        if ((byte = machine_byte(m)) < 0) {
            return false;
        }
        file.data.push_back(static_cast<std::uint8_t>(byte));
        sum += static_cast<unsigned>(byte);
    }
    const int low = machine_byte(m, true);
    const int high = machine_byte(m, true);
    return low >= 0 && high >= 0 && static_cast<unsigned>(low | high << 8) == (sum & 0xFFFF);
}

}  // namespace

std::vector<TapeFile> machine_loads(const Samples& samples, double rate) {
    std::vector<TapeFile> files;
    Machine m{samples, rate};
    while (!m.ended()) {
        TapeFile file;
        if (machine_file(m, file)) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

}  // namespace kelm
