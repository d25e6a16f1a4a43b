#include "tape/tape_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tape_signal.h"

namespace kelm {

namespace {

// At a million samples a second, one sample is one microsecond.
constexpr int microsecond_rate = 1000000;

struct LevelRun {
    float level;
    std::size_t length;
    bool operator==(const LevelRun& other) const {
        return level == other.level && length == other.length;
    }
};

std::ostream& operator<<(std::ostream& os, const LevelRun& run) {
    return os << run.level << " x " << run.length;
}

std::vector<LevelRun> runs_of(const Samples& samples) {
    std::vector<LevelRun> runs;
    for (float sample : samples) {
        if (runs.empty() || runs.back().level != sample) {
            runs.push_back({sample, 0});
        }
        ++runs.back().length;
    }
    return runs;
}

// Type F0, no name, start 0x7AE9, no data: 255 + 5 + 1 + 1 + 4 + 2 + 20 bytes.
TapeFile empty_program() {
    TapeFile file;
    file.type = 0xF0;
    file.start = 0x7AE9;
    return file;
}
constexpr std::size_t empty_program_bytes = 288;

// A 1 bit: three short cycles; a 0 bit: a short cycle and a long one.
void add_bit(std::vector<LevelRun>& runs, bool one, std::size_t short_half, float high) {
    const std::size_t second = one ? short_half : 2 * short_half;
    runs.push_back({high, short_half});
    runs.push_back({-high, short_half});
    for (int i = 0; i < (one ? 2 : 1); ++i) {
        runs.push_back({high, second});
        runs.push_back({-high, second});
    }
}

TEST(TapeEncoder, SilenceThenTheLeaderBitByBit) {
    const std::vector<LevelRun> runs = runs_of(render(empty_program(), {microsecond_rate}));
    ASSERT_GT(runs.size(), 40u);
    EXPECT_EQ(runs[0], (LevelRun{0.0F, 1000000}));
    // 0x80, high first: a 1, then seven 0s.
    std::vector<LevelRun> expected;
    add_bit(expected, true, 270, 0.8F);
    for (int i = 0; i < 7; ++i) {
        add_bit(expected, false, 270, 0.8F);
    }
    EXPECT_EQ(std::vector<LevelRun>(runs.begin() + 1,
                                    runs.begin() + 1 + static_cast<long>(expected.size())),
              expected);
}

TEST(TapeEncoder, PauseAfterTheName) {
    const std::vector<LevelRun> runs = runs_of(render(empty_program(), {microsecond_rate}));
    // The only run longer than a long half-cycle, the silences aside: the
    // last low half of the name's 0x00, held 3 ms longer.
    std::vector<std::size_t> long_runs;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
        if (runs[i].length != 270 && runs[i].length != 540) {
            long_runs.push_back(i);
        }
    }
    ASSERT_EQ(long_runs.size(), 1u);
    EXPECT_EQ(runs[long_runs[0]], (LevelRun{-0.8F, 540 + 3000}));
    // Before it, the bits of 0x80 x 255, 0xFE x 5, 0xF0 and 0x00, each
    // bit of 1 six runs, each 0 bit four; the zero's last run is the pause.
    const std::size_t ones = 255 * 1 + 5 * 7 + 4;
    const std::size_t zeros = std::size_t{255 + 5 + 2} * 8 - ones;
    EXPECT_EQ(long_runs[0], ones * 6 + zeros * 4);
    // Then E9 starts with a 1: a short high half.
    EXPECT_EQ(runs[long_runs[0] + 1], (LevelRun{0.8F, 270}));
}

TEST(TapeEncoder, LengthIsBitsPausesAndSilences) {
    const Samples samples = render(empty_program(), {microsecond_rate});
    EXPECT_EQ(samples.size(), 2000000u + 3000 + empty_program_bytes * 8 * 1620);
    EXPECT_EQ(runs_of(samples).back(), (LevelRun{0.0F, 1000000}));
}

TEST(TapeEncoder, SpeedScalesEveryLength) {
    EncoderSettings settings{microsecond_rate, 125, false};
    const std::vector<LevelRun> runs = runs_of(render(empty_program(), settings));
    // 270 * 100 / 125 = 216 µs.
    EXPECT_EQ(runs[0], (LevelRun{0.0F, 800000}));
    EXPECT_EQ(runs[1], (LevelRun{0.8F, 216}));
    EXPECT_EQ(runs[8], (LevelRun{-0.8F, 216}));  // the first 0 bit: its short cycle
    EXPECT_EQ(runs[9], (LevelRun{0.8F, 432}));   // and its long one
}

TEST(TapeEncoder, InvertedStartsLow) {
    EncoderSettings settings{microsecond_rate, 100, true};
    const std::vector<LevelRun> runs = runs_of(render(empty_program(), settings));
    EXPECT_EQ(runs[1], (LevelRun{-0.8F, 270}));
    EXPECT_EQ(runs[2], (LevelRun{0.8F, 270}));
}

TEST(TapeEncoder, EdgesOnTheNearestSampleWithoutDrift) {
    TapeFile file = empty_program();
    file.data.assign(2000, 0x5A);
    const std::vector<LevelRun> exact = runs_of(render(file, {microsecond_rate}));
    const std::vector<LevelRun> runs = runs_of(render(file, {44100}));
    ASSERT_EQ(runs.size(), exact.size());
    std::uint64_t exact_time = 0;
    std::uint64_t time = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        exact_time += exact[i].length;
        time += runs[i].length;
        ASSERT_EQ(time, static_cast<std::uint64_t>(std::llround(exact_time * 0.0441))) << i;
    }
}

TEST(TapeEncoder, BlocksOfAnySize) {
    const Samples whole = render(empty_program());
    TapeEncoder encoder;
    start_encoder(encoder, empty_program(), {});
    Samples pieces;
    std::vector<float> block(333);
    std::size_t count = 0;
    while ((count = encode_samples(encoder, block.data(), block.size())) > 0) {
        pieces.insert(pieces.end(), block.begin(), block.begin() + static_cast<long>(count));
    }
    EXPECT_EQ(pieces, whole);
}

}  // namespace

}  // namespace kelm
