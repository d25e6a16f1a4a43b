#include "tape/tape_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "case_name.h"
#include "cycle_reading.h"
#include "distortions.h"
#include "found/tape_messages.h"
#include "loader_model.h"
#include "tape/file_repair.h"
#include "tape/tape_format.h"
#include "tape_signal.h"

namespace kelm {

namespace {

constexpr double rate = 44100;

TapeFile small_file(const std::string& name, std::uint8_t type = 0xF0, std::uint16_t start = 0x7AE9,
                    std::size_t size = 300) {
    TapeFile file;
    file.type = type;
    file.name = name;
    file.start = start;
    for (std::size_t i = 0; i < size; ++i) {
        file.data.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
    return file;
}

void expect_file(const FoundFile& found, const TapeFile& file) {
    EXPECT_EQ(found.fault, TapeFault::none);
    EXPECT_EQ(found.file.type, file.type);
    EXPECT_EQ(found.file.name, file.name);
    EXPECT_EQ(found.file.start, file.start);
    EXPECT_EQ(found.file.data, file.data);
}

Samples join(const std::vector<Samples>& parts) {
    Samples all;
    for (const Samples& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(TapeDecoder, ReadsWhatTheEncoderWrites) {
    const TapeFile file = small_file("HELLO");
    const std::vector<FoundFile> found = decode(render(file), rate);
    ASSERT_EQ(found.size(), 1u);
    expect_file(found[0], file);
    // The leader starts after the second of silence.
    EXPECT_NEAR(found[0].seconds, 1.0, 0.05);
}

TEST(TapeDecoder, BlockSizeDoesNotMatter) {
    const TapeFile file = small_file("BLOCKS", 0xF0, 0x7AE9, 40);
    const Samples samples = render(file);
    for (std::size_t block : {1u, 3u, 1000u, 1u << 20}) {
        const std::vector<FoundFile> found = decode(samples, rate, block);
        ASSERT_EQ(found.size(), 1u) << block;
        expect_file(found[0], file);
    }
}

// Two readings alike: the same files at the same places with the same
// faults.
void expect_same(const std::vector<FoundFile>& a, const std::vector<FoundFile>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].fault, b[i].fault) << i;
        EXPECT_EQ(a[i].seconds, b[i].seconds) << i;
        EXPECT_EQ(a[i].fault_seconds, b[i].fault_seconds) << i;
        EXPECT_EQ(a[i].file.name, b[i].file.name) << i;
        EXPECT_EQ(a[i].file.data, b[i].file.data) << i;
        EXPECT_EQ(a[i].damaged.size(), b[i].damaged.size()) << i;
    }
}

// One channel of interleaved stereo reads as the same channel alone.
TEST(TapeDecoder, StrideReadsOneChannel) {
    Samples mono = render(small_file("LEFT", 0xF0, 0x7AE9, 100));
    add_noise(mono, 25, 4);
    Samples stereo;
    for (const float sample : mono) {
        stereo.push_back(sample);
        stereo.push_back(0.0F);  // the other channel silent
    }
    TapeDecoder left;
    start_decoder(left, rate);
    decode_samples(left, stereo.data(), mono.size(), 2);
    finish_decoder(left);
    ASSERT_EQ(left.found.size(), 1u);
    expect_same(left.found, decode(mono, rate));
}

// The page keeps copies of the decoder as checkpoints, and reads a window
// again from one: a copy goes on exactly as the decoder it was taken from,
// from anywhere (here: inside the leader, the header, the data).
TEST(TapeDecoder, ACopyGoesOnAsTheOriginal) {
    Samples samples = render(small_file("COPY", 0xF0, 0x7AE9, 200));
    dip(samples, rate, 4.7, 0.01, 0.0F);  // a dropout, to recover from
    const std::vector<FoundFile> whole = decode(samples, rate);
    ASSERT_EQ(whole.size(), 1u);
    for (const double seconds : {2.0, 4.4, 4.71, 5.5}) {
        const auto at = static_cast<std::size_t>(seconds * rate);
        TapeDecoder decoder;
        start_decoder(decoder, rate);
        decode_samples(decoder, samples.data(), at);
        TapeDecoder copy = decoder;
        decode_samples(copy, samples.data() + at, samples.size() - at);
        finish_decoder(copy);
        expect_same(copy.found, whole);
    }
}

struct FileCase {
    const char* what;
    TapeFile file;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.what;
}

const FileCase file_cases[] = {
    {"machine code at 0x8000", small_file("MC", 0xF1, 0x8000)},
    {"empty program", small_file("EMPTY", 0xF0, 0x7AE9, 0)},
    {"empty name", small_file("")},
    {"name of 17 bytes", small_file("ABCDEFGHIJKLMNOPQ")},
    {"any bytes in the name", small_file("\x01\x80\xFF/..")},
    {"type skipped by the loader", small_file("F2", 0xF2)},
    {"data up to 0xFFFF", small_file("TOP", 0xF1, 0xFFFF - 300)},
};

class TapeDecoderFile : public testing::TestWithParam<FileCase> {};

TEST_P(TapeDecoderFile, ReadsItBack) {
    const std::vector<FoundFile> found = decode(render(GetParam().file), rate);
    ASSERT_EQ(found.size(), 1u);
    expect_file(found[0], GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, TapeDecoderFile, testing::ValuesIn(file_cases), CaseName());

TEST(TapeDecoder, ThreeProgramsInTapeOrder) {
    const TapeFile files[] = {small_file("ONE"), small_file("TWO", 0xF1, 0x9000, 500),
                              small_file("THREE", 0xF0, 0x7AE9, 20)};
    const std::vector<FoundFile> found =
        decode(join({render(files[0]), render(files[1]), render(files[2])}), rate);
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        expect_file(found[i], files[i]);
    }
    EXPECT_LT(found[0].seconds, found[1].seconds);
    EXPECT_LT(found[1].seconds, found[2].seconds);
}

// A dropout inside the data: the reading resumes after it, the image keeps
// its length, and only the bytes under the dropout are wrong.
TEST(TapeDecoder, ResumesAfterADropoutInsideTheData) {
    const TapeFile files[] = {small_file("ONE", 0xF0, 0x7AE9, 1000), small_file("TWO")};
    // The data begins near 4.6 s; each byte takes 8 bits of 1.62 ms.
    const double data_start =
        1.0 + (leader_count + sync_count + 1 + 3 + 1) * 0.01296 + 0.003 + 4 * 0.01296;
    for (const double seconds : {0.002, 0.02, 0.2}) {
        Samples first = render(files[0]);
        const auto from = static_cast<std::size_t>(10 * rate);
        std::fill(first.begin() + static_cast<std::ptrdiff_t>(from),
                  first.begin() + static_cast<std::ptrdiff_t>(from + seconds * rate), 0.0F);
        const std::vector<FoundFile> found = decode(join({first, render(files[1])}), rate);
        ASSERT_EQ(found.size(), 2u) << seconds;
        const FoundFile& one = found[0];
        EXPECT_EQ(one.fault, TapeFault::checksum_error) << seconds;
        ASSERT_EQ(one.file.data.size(), 1000u) << seconds;
        ASSERT_EQ(one.damaged.size(), 1u) << seconds;
        EXPECT_NEAR(one.damaged[0].seconds, 10.0, 0.01);
        // The bytes the dropout covers, and one on each side that it cut.
        const auto first_byte = static_cast<std::size_t>((10.0 - data_start) / 0.01296);
        const auto last_byte = static_cast<std::size_t>((10.0 + seconds - data_start) / 0.01296);
        EXPECT_LE(one.damaged[0].offset, first_byte + 1) << seconds;
        EXPECT_GE(one.damaged[0].offset + one.damaged[0].count, last_byte) << seconds;
        EXPECT_LE(one.damaged[0].count, last_byte - first_byte + 3) << seconds;
        for (std::size_t i = 0; i < 1000; ++i) {
            const bool under =
                i >= one.damaged[0].offset && i < one.damaged[0].offset + one.damaged[0].count;
            if (!under) {
                ASSERT_EQ(one.file.data[i], files[0].data[i]) << seconds << " at " << i;
            }
        }
        expect_file(found[1], files[1]);
    }
}

// The pause after the name as a lossy codec leaves it: the steady low with
// a ripple of half the signal's level on it (still below zero, so the
// machine's loader sees one steady low), from half a millisecond before the
// pause to its end. Once the high-pass has let the pause decay towards
// zero, the ripple must make no edges that shift the bits after it.
TEST(TapeDecoder, RippleInThePauseMakesNoEdges) {
    const TapeFile file = small_file("PAUSE");
    // The pause begins after a second of silence and the leader, sync,
    // type, name and 0x00 bytes, of 8 bits of six 270 µs half-cycles each.
    const double bit_seconds = 6 * 270e-6;
    const double pause =
        1.0 +
        static_cast<double>(leader_count + sync_count + 1 + file.name.size() + 1) * 8 * bit_seconds;
    const double two_pi = 2 * 3.14159265358979323846;
    for (const double hz : {2500.0, 3000.0, 4000.0}) {
        Samples samples = render(file);
        const auto from = static_cast<std::size_t>((pause - 0.0005) * rate);
        const auto to = static_cast<std::size_t>((pause + 0.003) * rate);
        for (std::size_t i = from; i < to; ++i) {
            samples[i] += 0.5F * tape_level *
                          static_cast<float>(std::sin(two_pi * hz * static_cast<double>(i) / rate));
        }
        ASSERT_EQ(machine_loads(samples, rate).size(), 1u) << hz;
        const std::vector<FoundFile> found = decode(samples, rate);
        ASSERT_EQ(found.size(), 1u) << hz;
        expect_file(found[0], file);
    }
}

// A real cassette's lopsided signal (cycle_reading.h: CassetteCycles), made
// by hand at 22,050 Hz, only the falling edges where the machine put them
// (the file was copied through an inverting chain); and the same inverted.
// Half a cycle cannot be told short or long, but the whole cycles between
// the edges of the one kind read the file byte for byte.
Samples lopsided_cassette(const TapeFile& file, double at_rate, float polarity) {
    CassetteCycles cassette{4321};
    // Each cycle begins low, at a falling edge.
    const CycleShape shape = [&cassette](bool is_short, std::size_t, bool) {
        return cassette.cycle(is_short);
    };
    return render_cycles(tape_bits(file), at_rate, shape, 3000, -0.6F * polarity);
}

TEST(TapeDecoder, ReadsLopsidedHalvesByWholeCycles) {
    constexpr double cassette_rate = 22050;
    const TapeFile file = small_file("CASSETTE", 0xF0, 0x7AE9, 600);
    for (const float polarity : {1.0F, -1.0F}) {
        const std::vector<FoundFile> found =
            decode(lopsided_cassette(file, cassette_rate, polarity), cassette_rate);
        ASSERT_EQ(found.size(), 1u) << polarity;
        expect_file(found[0], file);
    }
}

// Right after the pause, as on a real cassette, the halves of each cycle
// run 1 to 2: a short cycle of 543 µs is a high of 181 µs and a low of 362
// µs, a long one of 1,000 µs a high of 333 µs and a low of 667 µs; before
// the pause the halves are even; all through a cassette deck's channel.
// The file reads, and the bit count starts afresh after the pause as the
// loader's does.
TEST(TapeDecoder, ReadsHalvesOfOneToTwoAfterThePause) {
    const TapeFile file = small_file("STEEP", 0xF0, 0x7AE9, 400);
    const CycleShape steep = [](bool is_short, std::size_t, bool after_pause) {
        if (!after_pause) {
            return even_halves(is_short, 0, false);
        }
        return is_short ? CycleHalves{181, 362} : CycleHalves{333, 667};
    };
    for (const double pause_us : {3000.0, 4500.0}) {
        Samples samples = render_cycles(tape_bits(file), rate, steep, pause_us);
        tape_channel(samples, rate);
        const std::vector<FoundFile> found = decode(samples, rate);
        ASSERT_EQ(found.size(), 1u) << pause_us;
        expect_file(found[0], file);
    }
}

// Bits lost or read twice in three places of a long program, each where a
// dropout of 3 bits broke the reading off (the reader counts the bits it
// missed from the time that passed, and so comes out of step by those
// bits): the bytes after each place come out right, re-aligned, and the
// line says so.
TEST(TapeDecoder, ReAlignsAProgramAfterBitSlips) {
    std::vector<ListingImage> images = listing_images(ListingSet::fixtures);
    const auto largest = std::max_element(images.begin(), images.end(),
                                          [](const ListingImage& a, const ListingImage& b) {
                                              return a.image.size() < b.image.size();
                                          });
    const TapeFile file = tape_file_of(largest->image);
    ASSERT_GT(file.data.size(), 12000u);
    TapeBits t = tape_bits(file);
    // The data begins after the addresses, 4 bytes after the pause.
    const std::size_t data_bit = t.pause_after + 1 + 32;
    struct Place {
        std::size_t byte;
        int bits;  // lost (negative) or read twice
    };
    const std::vector<Place> places = {{2000, -3}, {7000, 5}, {12000, -1}};
    std::vector<std::size_t> dropouts;  // bits under a dropout
    for (auto p = places.rbegin(); p != places.rend(); ++p) {
        const std::size_t at = data_bit + 8 * p->byte + 3;
        const auto from = t.bits.begin() + static_cast<std::ptrdiff_t>(at);
        if (p->bits < 0) {
            t.bits.erase(from, from + -p->bits);
        } else {
            const std::vector<unsigned> twice(from, from + p->bits);
            t.bits.insert(from, twice.begin(), twice.end());
        }
        for (std::size_t& d : dropouts) {
            d = static_cast<std::size_t>(static_cast<long>(d) - p->bits);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            dropouts.push_back(at - 1 + k);
        }
    }
    const CycleShape shape = [](bool is_short, std::size_t bit, bool) {
        return even_halves(is_short, bit, false);
    };
    Samples samples = render_cycles(t, rate, shape);
    // Each dropout: silence where its 3 bits were.
    const double bit_us = 6 * 277.8;
    for (const std::size_t bit : dropouts) {
        const double at =
            0.5 + (static_cast<double>(bit) * bit_us + (bit > t.pause_after ? 3000 : 0)) / 1e6;
        dip(samples, rate, at, bit_us / 1e6, 0.0F);
    }
    const std::vector<FoundFile> found = decode(samples, rate);
    ASSERT_EQ(found.size(), 1u);
    const FoundFile& f = found[0];
    ASSERT_EQ(f.realigned.size(), places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        EXPECT_EQ(f.realigned[k].bits, places[k].bits) << k;
        EXPECT_NEAR(static_cast<double>(f.realigned[k].offset), static_cast<double>(places[k].byte),
                    3)
            << k;
    }
    ASSERT_EQ(f.file.data.size(), file.data.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < file.data.size(); ++i) {
        const bool damaged = std::any_of(f.damaged.begin(), f.damaged.end(), [i](const auto& d) {
            return i >= d.offset && i < d.offset + d.count;
        });
        wrong += !damaged && f.file.data[i] != file.data[i];
    }
    EXPECT_EQ(wrong, 0u);
    // The first place lost 3 bits.
    EXPECT_NE(found_line(f, "").find(", 3 bits re-aligned) and in 2 more places"),
              std::string::npos)
        << found_line(f, "");
}

// A signal that breaks off inside a file and never comes back.
TEST(TapeDecoder, SignalLostInsideAFile) {
    Samples samples = render(small_file("ONE", 0xF0, 0x7AE9, 1000));
    const auto from = static_cast<std::size_t>(8 * rate);
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(), 0.0F);
    const std::vector<FoundFile> found = decode(samples, rate);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::signal_lost);
    EXPECT_NEAR(found[0].fault_seconds, 8.0, 0.01);
}

// A leader whose sync bytes and type cannot be read still gets its line.
TEST(TapeDecoder, DamagedHeaderGetsALine) {
    Samples samples = render(small_file("ONE"));
    // The sync bytes begin after a second of silence and 255 leader bytes.
    const double sync_at = 1.0 + leader_count * 0.01296;
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(sync_at * rate),
              samples.begin() + static_cast<std::ptrdiff_t>((sync_at + 0.2) * rate), 0.0F);
    const std::vector<FoundFile> found = decode(samples, rate);
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found[0].fault, TapeFault::none);
    EXPECT_NEAR(found[0].seconds, 1.0, 0.05);
}

// A recording that starts inside a program: its bytes are kept as a fragment.
TEST(TapeDecoder, RecordingStartingInsideAProgramIsAFragment) {
    const TapeFile files[] = {small_file("ONE", 0xF0, 0x7AE9, 1000), small_file("TWO")};
    Samples first = render(files[0]);
    first.erase(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(8 * rate));
    const std::vector<FoundFile> found = decode(join({first, render(files[1])}), rate);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].fault, TapeFault::fragment);
    // About (17.6 - 8) s of data bytes, and the checksum and trailer.
    EXPECT_GT(found[0].file.data.size(), 650u);
    EXPECT_LT(found[0].file.data.size(), 800u);
    // The fragment's bytes are the end of the data, in step.
    const std::vector<std::uint8_t>& bytes = found[0].file.data;
    const auto at = std::search(files[0].data.begin(), files[0].data.end(), bytes.begin() + 10,
                                bytes.begin() + 40);
    EXPECT_NE(at, files[0].data.end());
    expect_file(found[1], files[1]);
}

// The trace holds what a view of the signal shows, for its window only.
TEST(TapeDecoder, TraceHoldsTheWindowsHalvesBitsAndBytes) {
    const TapeFile file = small_file("HELLO");
    const Samples samples = render(file);
    TapeDecoder decoder;
    start_decoder(decoder, rate);
    TapeTrace trace;
    // The first data bytes: after the leader, sync, type, name and pause.
    trace.from_seconds = 4.6;
    trace.to_seconds = 4.8;
    decoder.trace = &trace;
    decode_samples(decoder, samples.data(), samples.size());
    finish_decoder(decoder);
    ASSERT_EQ(decoder.found.size(), 1u);
    EXPECT_EQ(trace.rate, rate);
    ASSERT_EQ(trace.files.size(), 1u);
    EXPECT_NEAR(trace.files[0].leader / rate, 1.0, 0.05);
    EXPECT_LT(trace.files[0].header, trace.files[0].data);
    EXPECT_GT(trace.files[0].end / rate, 8.0);
    // 0.2 s: about 123 bits of six short halves each.
    EXPECT_NEAR(static_cast<double>(trace.bits.size()), 123, 3);
    for (const TraceHalf& half : trace.halves) {
        ASSERT_GE(half.start / rate, 4.6);
        ASSERT_LE(half.start / rate, 4.8);
        EXPECT_NE(half.kind, HalfKind::other);
    }
    std::size_t data_bytes = 0;
    for (const TraceByte& byte : trace.bytes) {
        if (byte.part == TracePart::data) {
            EXPECT_EQ(byte.value, file.data[byte.offset]) << byte.offset;
            ++data_bytes;
        }
    }
    EXPECT_GT(data_bytes, 10u);
    EXPECT_FALSE(trace.truncated);
    // A bound on the events keeps memory bounded.
    TapeDecoder bounded;
    start_decoder(bounded, rate);
    TapeTrace small;
    small.to_seconds = 100;
    small.max_events = 50;
    bounded.trace = &small;
    decode_samples(bounded, samples.data(), samples.size());
    EXPECT_EQ(small.halves.size(), 50u);
    EXPECT_TRUE(small.truncated);
}

TEST(TapeDecoder, EndOfRecordingCutsTheFileShort) {
    Samples samples = render(small_file("ONE", 0xF0, 0x7AE9, 1000));
    samples.resize(static_cast<std::size_t>(8 * rate));
    const std::vector<FoundFile> found = decode(samples, rate);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::cut_short);
    EXPECT_NEAR(found[0].fault_seconds, 8.0, 0.01);
}

TEST(TapeDecoder, WrongDataByteIsAChecksumError) {
    const TapeFile file = small_file("SUM");
    TapeEncoder encoder;
    start_encoder(encoder, file, {});
    // The stream: leader, sync, type, name, 0x00, 4 address bytes, data.
    const std::size_t first_data = leader_count + sync_count + 1 + file.name.size() + 1 + 4;
    encoder.bytes[first_data + 7] ^= 0x10;
    Samples samples(encoder.total_samples);
    encode_samples(encoder, samples.data(), samples.size());
    const std::vector<FoundFile> found = decode(samples, rate);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::checksum_error);
    EXPECT_EQ(found[0].file.data.size(), file.data.size());
    EXPECT_EQ(found[0].file.data[7], file.data[7] ^ 0x10);
}

TEST(TapeDecoder, EndBeforeStartIsAFault) {
    TapeEncoder encoder;
    start_encoder(encoder, small_file("BACK", 0xF0, 0x7AE9, 0), {});
    const std::size_t end_high = leader_count + sync_count + 1 + 4 + 1 + 3;
    encoder.bytes[end_high] = 0x10;  // end 0x10E9, before the start
    Samples samples(encoder.total_samples);
    encode_samples(encoder, samples.data(), samples.size());
    const std::vector<FoundFile> found = decode(samples, rate);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::bad_addresses);
}

TEST(TapeDecoder, NoiseAloneHoldsNoFile) {
    Samples samples(static_cast<std::size_t>(30 * rate));
    add_noise(samples, 0, 7);
    EXPECT_TRUE(decode(samples, rate).empty());
    Samples hum(static_cast<std::size_t>(5 * rate));
    add_hum(hum, rate, 50, 0.5F);
    add_noise(hum, 30, 8);
    EXPECT_TRUE(decode(hum, rate).empty());
}

// Every listing of images at stride, through the row's distortion: where
// the machine's loader reads the recording (or the row says it must be
// read), the decoder finds that one file, whole (or, where the row says so,
// made whole by the repair). Wherever else, a file that reads as whole,
// read well or repaired as kelmtape load repairs it, is the listing's image:
// no wrong image goes out as a good one.
void survives(const Distortion& row, const std::vector<ListingImage>& images, std::size_t stride) {
    std::size_t machine_read = 0;
    for (std::size_t i = 0; i < images.size(); i += stride) {
        const ListingImage& listing = images[i];
        const TapeFile file = tape_file_of(listing.image);
        const Samples samples = row_recording(row, file);
        bool machine = false;
        for (const TapeFile& loaded : machine_loads(samples, rate)) {
            machine = machine || (loaded.type == file.type && loaded.name == file.name &&
                                  loaded.start == file.start && loaded.data == file.data);
        }
        machine_read += machine;
        std::vector<FoundFile> found = decode(samples, rate);
        std::string lines;
        for (FoundFile& f : found) {
            lines += found_line(f, "");
            FoundFile repaired;
            const bool made_whole = repair_file(f, repaired).count > 0;
            EXPECT_TRUE(repaired.fault != TapeFault::none ||
                        tape_file_to_image(repaired.file) == listing.image)
                << listing.name << (made_whole ? " repaired wrong\n" : " read wrong\n") << lines;
            if (row.repaired && made_whole) {
                f = std::move(repaired);
            }
        }
        if (!machine && !row.must_read) {
            continue;
        }
        ASSERT_EQ(found.size(), 1u)
            << listing.name << (machine ? " (the machine loads it)\n" : "\n") << lines;
        EXPECT_EQ(found[0].fault, TapeFault::none) << listing.name << "\n" << lines;
        EXPECT_TRUE(tape_file_to_image(found[0].file) == listing.image) << listing.name;
    }
    std::printf("the machine's loader read %zu of the listings\n", machine_read);
}

class TapeDecoderDistortion : public testing::TestWithParam<Distortion> {};

// Every fixture, whatever the row's stride: they are few and small.
TEST_P(TapeDecoderDistortion, FixturesSurvive) {
    const std::vector<ListingImage> images = listing_images(ListingSet::fixtures);
    ASSERT_FALSE(images.empty()) << "no listings at " << FIXTURES_DIR;
    survives(GetParam(), images, 1);
}

TEST_P(TapeDecoderDistortion, SharedListingsSurvive) {
    const std::vector<ListingImage> images = listing_images(ListingSet::shared);
    if (images.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    survives(GetParam(), images, GetParam().stride);
}

INSTANTIATE_TEST_SUITE_P(Rows, TapeDecoderDistortion,
                         testing::ValuesIn(distortions, distortions + distortion_count),
                         CaseName());

}  // namespace

namespace {

// Not a test but a measurement for docs/tape-reader.md: how far each
// distortion may go before some of every tenth shared listing fails. Run it
// with --gtest_also_run_disabled_tests --gtest_filter='*Tolerance*'.
using Distort = Samples (*)(Samples samples, double amount);

bool all_survive(const std::vector<ListingImage>& images, Distort distort, double amount) {
    for (std::size_t i = 0; i < images.size(); i += 10) {
        const std::vector<FoundFile> found =
            decode(distort(render(tape_file_of(images[i].image)), amount), rate);
        if (found.size() != 1 || found[0].fault != TapeFault::none ||
            tape_file_to_image(found[0].file) != images[i].image) {
            return false;
        }
    }
    return true;
}

// The last amount in the sweep that every listing survives.
void sweep(const char* what, const std::vector<ListingImage>& images, Distort distort, double from,
           double step, int steps) {
    double last = from;
    for (int i = 0; i <= steps; ++i) {
        const double amount = from + step * i;
        if (!all_survive(images, distort, amount)) {
            break;
        }
        last = amount;
    }
    std::printf("%-40s %g\n", what, last);
}

void quantise(Samples& samples) {
    for (float& sample : samples) {
        sample = std::round(std::clamp(sample, -1.0F, 1.0F) * 32767) / 32767;
    }
}

TEST(TapeDecoderTolerance, DISABLED_MeasureOnSharedListings) {
    const std::vector<ListingImage> images = listing_images(ListingSet::shared);
    if (images.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    sweep(
        "slowest speed", images, [](Samples s, double a) { return change_speed(s, a); }, 1.0, -0.01,
        60);
    sweep(
        "fastest speed", images, [](Samples s, double a) { return change_speed(s, a); }, 1.0, 0.01,
        100);
    sweep(
        "lowest SNR, dB", images,
        [](Samples s, double a) {
            add_noise(s, a, 3);
            return s;
        },
        30, -1, 30);
    sweep(
        "lowest gain in 16 bits", images,
        [](Samples s, double a) {
            scale(s, static_cast<float>(a));
            quantise(s);
            return s;
        },
        0.01, -0.0005, 19);
    sweep(
        "largest DC offset, clipped at full scale", images,
        [](Samples s, double a) {
            add_offset(s, static_cast<float>(a));
            quantise(s);
            return s;
        },
        0.3, 0.05, 20);
    sweep(
        "lowest low-pass corner, Hz", images,
        [](Samples s, double a) {
            low_pass(s, rate, a);
            return s;
        },
        3000, -100, 25);
    sweep(
        "deepest drift over 3 s", images,
        [](Samples s, double a) { return drift_speed(s, rate, a, 3); }, 0.05, 0.01, 40);
    sweep(
        "deepest flutter over 0.1 s", images,
        [](Samples s, double a) { return drift_speed(s, rate, a, 0.1); }, 0.0, 0.005, 60);
    sweep(
        "strongest 50 Hz hum, of the level", images,
        [](Samples s, double a) {
            add_hum(s, rate, 50, static_cast<float>(a) * tape_level);
            return s;
        },
        0.2, 0.1, 30);
}

}  // namespace

namespace {

// Recordings that other tools make for the real machine: 22,050 Hz, 8 bits,
// a square wave of 272 and 567 µs, a pause of 4 ms, machine code at 0x8000.
void reads_recordings_of_other_tools(const std::vector<ListingImage>& images, std::size_t stride) {
    constexpr double tool_rate = 22050;
    for (std::size_t i = 0; i < images.size(); i += stride) {
        TapeFile file = tape_file_of(images[i].image);
        file.type = 0xF1;
        file.start = 0x8000;
        Samples samples = render_square(file, tool_rate, 272, 567, 4000);
        quantise_8_bit(samples);
        const std::vector<TapeFile> loaded = machine_loads(samples, tool_rate);
        ASSERT_EQ(loaded.size(), 1u) << images[i].name << ": the machine loads it";
        EXPECT_EQ(loaded[0].data, file.data);
        const std::vector<FoundFile> found = decode(samples, tool_rate);
        ASSERT_EQ(found.size(), 1u) << images[i].name;
        EXPECT_EQ(found[0].fault, TapeFault::none) << images[i].name;
        EXPECT_EQ(found[0].file.start, 0x8000);
        EXPECT_EQ(found[0].file.data, file.data) << images[i].name;
    }
}

TEST(TapeDecoder, ReadsFixturesRecordedByOtherTools) {
    const std::vector<ListingImage> images = listing_images(ListingSet::fixtures);
    ASSERT_FALSE(images.empty()) << "no listings at " << FIXTURES_DIR;
    reads_recordings_of_other_tools(images, 1);
}

TEST(TapeDecoder, ReadsSharedListingsRecordedByOtherTools) {
    const std::vector<ListingImage> images = listing_images(ListingSet::shared);
    if (images.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    reads_recordings_of_other_tools(images, 3);
}

}  // namespace

}  // namespace kelm
