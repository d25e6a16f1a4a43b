#include "tape/file_realign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case_name.h"
#include "tape/file_repair.h"
#include "tape/tape_format.h"

namespace kelm {

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr unsigned start = 0x7AE9;

// A program of lines made by hand: line n (10, 20, ...) holds PRINT (0xB2),
// a space, and 3 + n % 7 letters; each record's link is the address after
// its ending zero, and the end marker follows the last.
Bytes program(std::size_t lines) {
    Bytes data;
    for (std::size_t n = 0; n < lines; ++n) {
        const std::size_t at = data.size();
        const std::size_t letters = 3 + n % 7;
        const unsigned next = start + static_cast<unsigned>(at + 4 + 2 + letters + 1);
        const unsigned number = static_cast<unsigned>(10 * (n + 1));
        data.insert(data.end(),
                    {static_cast<std::uint8_t>(next & 0xFF), static_cast<std::uint8_t>(next >> 8),
                     static_cast<std::uint8_t>(number & 0xFF),
                     static_cast<std::uint8_t>(number >> 8), 0xB2, 0x20});
        for (std::size_t k = 0; k < letters; ++k) {
            data.push_back(static_cast<std::uint8_t>('A' + (n + k) % 26));
        }
        data.push_back(0);
    }
    data.insert(data.end(), {0, 0});
    return data;
}

std::uint16_t sum_of(const Bytes& data) {
    return tape_checksum(static_cast<std::uint16_t>(start),
                         static_cast<std::uint16_t>(start + data.size()), data.data(), data.size());
}

// A slip: at bit at of the recorded stream (data, sum and trailer), bits
// bits were lost (negative) or read twice (positive), and the reading broke
// off there, the byte it fell in and the next one read while lost.
struct Slip {
    std::size_t at;
    int bits;
};

// The program as a reader reads it through the slips: its bytes from the
// bits as they came (lost bits as 0), the two bytes around each slip marked
// damaged, the sum and a byte of the trailer after the data.
struct AsRead {
    FoundFile found;
    Bytes after_sum;
};

AsRead read_through(const Bytes& data, const std::vector<Slip>& slips) {
    Bytes recorded = data;
    const std::uint16_t sum = sum_of(data);
    recorded.insert(recorded.end(), {static_cast<std::uint8_t>(sum & 0xFF),
                                     static_cast<std::uint8_t>(sum >> 8), 0, 0, 0});
    std::vector<unsigned> bits;
    for (const std::uint8_t byte : recorded) {
        for (int k = 7; k >= 0; --k) {
            bits.push_back(byte >> k & 1U);
        }
    }
    // The read stream, and where in it each slip fell (slips in order).
    std::vector<unsigned> read;
    std::vector<std::size_t> slip_at;
    std::size_t next = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (next < slips.size() && i == slips[next].at) {
            slip_at.push_back(read.size());
            const int b = slips[next].bits;
            if (b < 0) {
                i += static_cast<std::size_t>(-b);
            } else {
                read.insert(read.end(), bits.begin() + static_cast<std::ptrdiff_t>(i),
                            bits.begin() + static_cast<std::ptrdiff_t>(i) + b);
            }
            ++next;
        }
        read.push_back(bits[i]);
    }
    AsRead r;
    FoundFile& f = r.found;
    f.file.type = 0xF0;
    f.file.name = "SLIPS";
    f.file.start = static_cast<std::uint16_t>(start);
    f.expected_size = data.size();
    f.fault = TapeFault::checksum_error;
    f.sum_read = true;
    Bytes bytes;
    for (std::size_t i = 0; i + 8 <= read.size(); i += 8) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            byte = byte << 1 | read[i + k];
        }
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    for (std::size_t s = 0; s < slip_at.size(); ++s) {
        const std::size_t first = slip_at[s] / 8;
        f.damaged.push_back({1.0 + static_cast<double>(s), first, 2});
        bytes[first] = 0;
        bytes[first + 1] = 0;
    }
    f.file.data.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(data.size()));
    f.recorded_sum = static_cast<std::uint16_t>(bytes[data.size()] | bytes[data.size() + 1] << 8);
    r.after_sum = {bytes[data.size() + 2]};
    return r;
}

struct RealignCase {
    const char* what;
    std::vector<Slip> slips;
};

class FileRealign : public testing::TestWithParam<RealignCase> {};

// Each slip's offset found, the bytes after it as recorded, the damaged
// bytes still marked, the sum found where the bits put it; the existing
// repair then makes the program whole from its links.
TEST_P(FileRealign, BytesAfterEachSlipComeOutRight) {
    const Bytes data = program(160);
    AsRead r = read_through(data, GetParam().slips);
    ASSERT_TRUE(realign_file(r.found, r.after_sum));
    const FoundFile& f = r.found;
    ASSERT_EQ(f.realigned.size(), GetParam().slips.size());
    for (std::size_t s = 0; s < f.realigned.size(); ++s) {
        EXPECT_EQ(f.realigned[s].bits, GetParam().slips[s].bits) << s;
        EXPECT_EQ(f.realigned[s].seconds, 1.0 + static_cast<double>(s)) << s;
    }
    std::vector<bool> damaged(data.size(), false);
    for (const DamagedStretch& d : f.damaged) {
        for (std::size_t k = d.offset; k < d.offset + d.count; ++k) {
            damaged[k] = true;
        }
    }
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < data.size(); ++k) {
        wrong += !damaged[k] && f.file.data[k] != data[k];
    }
    EXPECT_EQ(wrong, 0u);
    // Each slip's bytes stay damaged.
    for (const Slip& slip : GetParam().slips) {
        EXPECT_TRUE(damaged[slip.at / 8]) << slip.at;
    }
    EXPECT_TRUE(f.sum_read);
    EXPECT_EQ(f.recorded_sum, sum_of(data));
    EXPECT_EQ(f.fault, TapeFault::checksum_error);
}

INSTANTIATE_TEST_SUITE_P(Slips, FileRealign,
                         testing::Values(RealignCase{"one bit lost", {{1203, -1}}},
                                         RealignCase{"three bits read twice", {{2411, 3}}},
                                         RealignCase{"a byte lost", {{4000, -8}}},
                                         RealignCase{"lost, doubled, lost",
                                                     {{1203, -5}, {4410, 2}, {7777, -3}}},
                                         RealignCase{"doubled near the end", {{12100, 4}}}),
                         CaseName());

// Slips at the end of records (the damaged bytes an ending zero and a
// link): re-aligned, the links put those back, and the sum then comes
// right: the program is whole.
TEST(FileRealign, RepairThenMakesTheProgramWhole) {
    const Bytes data = program(160);
    // The ending zeros of lines 40, 80 and 120: each link points past one.
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (std::size_t n = 1; n <= 120; ++n) {
        at = (data[at] | data[at + 1] << 8) - start;
        if (n % 40 == 0) {
            ends.push_back(at - 1);
        }
    }
    AsRead r = read_through(data, {{8 * ends[0] + 2, -2}, {8 * ends[1] + 5, 3}, {8 * ends[2], -4}});
    ASSERT_TRUE(realign_file(r.found, r.after_sum));
    EXPECT_EQ(r.found.realigned.size(), 3u);
    FoundFile repaired;
    const FileRepair repair = repair_file(r.found, repaired);
    EXPECT_TRUE(repair.by_links);
    EXPECT_EQ(repaired.fault, TapeFault::none);
    EXPECT_EQ(repaired.file.data, data);
}

// Bits out of step by more than the offsets tried: no offset explains the
// bytes after the slip, and they stay as read, damaged.
TEST(FileRealign, ASlipNoOffsetExplainsStaysDamaged) {
    const Bytes data = program(160);
    AsRead r = read_through(data, {{2000, -12}});
    const FoundFile before = r.found;
    EXPECT_FALSE(realign_file(r.found, r.after_sum));
    EXPECT_TRUE(r.found.realigned.empty());
    EXPECT_EQ(r.found.file.data, before.file.data);
    EXPECT_EQ(r.found.damaged.size(), 1u);
}

// Bytes with no program's structure, a quarter of them zeros, damaged in
// places, some ending in two zeros (an end marker by chance): no offset
// agrees with them alone.
TEST(FileRealign, BytesWithoutLinesAreLeftAsRead) {
    std::uint32_t state = 5;
    const auto next = [&state] {
        state = state * 1664525U + 1013904223U;
        return state >> 8;
    };
    for (int k = 0; k < 2000; ++k) {
        const std::size_t size = next() % 600 + 2;
        Bytes data;
        for (std::size_t i = 0; i < size; ++i) {
            data.push_back(static_cast<std::uint8_t>(next() % 4 == 0 ? 0 : next() % 256));
        }
        if (k % 2 == 0) {
            data[size - 2] = 0;
            data[size - 1] = 0;
        }
        AsRead r = read_through(data, {{8 * (size / 2), static_cast<int>(next() % 9) - 4}});
        ASSERT_FALSE(realign_file(r.found, r.after_sum)) << k;
    }
}

// Machine code has no structure to check: it is left as read.
TEST(FileRealign, MachineCodeIsLeftAsRead) {
    const Bytes data = program(160);
    AsRead r = read_through(data, {{2000, -3}});
    r.found.file.type = 0xF1;
    const FoundFile before = r.found;
    EXPECT_FALSE(realign_file(r.found, r.after_sum));
    EXPECT_EQ(r.found.file.data, before.file.data);
}

// A slip read right (the reading broke off but lost no bit): nothing to move.
TEST(FileRealign, NoSlipMovesNothing) {
    const Bytes data = program(160);
    AsRead r = read_through(data, {{2000, 0}});
    EXPECT_FALSE(realign_file(r.found, r.after_sum));
    EXPECT_TRUE(r.found.realigned.empty());
}

}  // namespace

}  // namespace kelm
