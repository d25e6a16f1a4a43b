// Listings and recordings made in the tests: the listings of the project's
// fixtures and of the shared set, their images rendered by the encoder, the
// distortions an old tape and its transfer add, and the decoder's reading of
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tape/tape_decoder.h"
#include "tape/tape_encoder.h"

namespace kelm {

using Samples = std::vector<float>;

// The listings a test reads: the project's own fixtures (tests/fixtures: two
// everyday programs, one with every token, one with lines as long as a
// record holds, and a game of 17 KB), always there, or the shared listings
// that stand beside the source tree, an extra set (the tests that read them
// have SharedListings in their names, and the label shared).
enum class ListingSet { fixtures, shared };

// What a test reading the shared listings says when it skips.
inline constexpr const char* no_shared_listings =
    "no listings at " LISTINGS_DIR " (they stand beside the source tree)";

struct ListingText {
    std::string name;  // the listing's file name
    std::string text;  // its bytes as stored
};

// Every listing of a set, in name order; none where the shared listings are
// absent (a fixture folder without listings fails the test).
std::vector<ListingText> listing_texts(ListingSet set);

struct ListingImage {
    std::string name;  // the listing's file name
    std::vector<std::uint8_t> image;
};

// Every listing of a set converted to its image (named as kelmtok names it),
// in name order; of the shared set, every eighth only in a sanitizer build,
// and none where they are absent.
std::vector<ListingImage> listing_images(ListingSet set);

// An image's tape file; fails the test if the image cannot go on tape.
TapeFile tape_file_of(const std::vector<std::uint8_t>& image);

Samples render(const TapeFile& file, const EncoderSettings& settings = {});
// The files the decoder finds in samples at rate, fed in blocks of block.
std::vector<FoundFile> decode(const Samples& samples, double rate, std::size_t block = 4096);

// Distortions, each on the whole recording.
void add_noise(Samples& samples, double snr_db, unsigned seed);  // white, against the tone's power
void add_offset(Samples& samples, float offset);
void scale(Samples& samples, float gain);
void low_pass(Samples& samples, double rate, double corner_hz);  // second-order Butterworth
void add_hum(Samples& samples, double rate, double hz, float level);
void fade(Samples& samples, float from, float to);  // gain changing evenly over the recording
// Played back speed times as fast (0.88 is 12 % slow), by linear interpolation.
Samples change_speed(const Samples& samples, double speed);
// Played back at a speed wandering by depth (0.05: ±5 %) over period seconds.
Samples drift_speed(const Samples& samples, double rate, double depth, double period);

// The playback chain's AC coupling: a high-pass of one pole, or of two
// (Butterworth), at corner_hz.
void high_pass(Samples& samples, double rate, double corner_hz, int poles);
// A cassette deck's channel: AC coupling at 150 Hz (two poles), the head
// bump (a boost of 4 dB around 90 Hz), a band limit at 3.5 kHz and a phase
// shift (an all-pass around 1 kHz).
void tape_channel(Samples& samples, double rate);
// Clipped hard at level, or saturated softly (tanh) towards it.
void clip(Samples& samples, float level);
void saturate(Samples& samples, float level);
// The gain drops to gain for seconds from at (a dip; gain 0.03 is a dropout
// to -30 dB).
void dip(Samples& samples, double rate, double at, double seconds, float gain);
// A click (a spike of 1.5 times full scale, 0.2 ms long) per_second times a second.
void add_clicks(Samples& samples, double rate, double per_second);
// Clicks of a worn record or tape, per_second times a second: each a burst
// of 1 to 3 kHz decaying within 0.3 to 1.5 ms, from half to twice the
// signal's peak; every eighth a low thump of 20 ms instead.
void add_bursts(Samples& samples, double rate, double per_second, unsigned seed);
// Hum at hz with its second and third harmonics at half and a third of level.
void add_hum_harmonics(Samples& samples, double rate, double hz, float level);
// Every spacing-th sample, from the first, not a number (or infinite).
void spoil_samples(Samples& samples, std::size_t first, std::size_t spacing, float value);
// The samples with the leader cut to leader_bytes bytes (of a recording
// rendered by the encoder at rate and speed 100).
Samples shorten_leader(const Samples& samples, double rate, std::size_t leader_bytes);
// Quantised to 8 bits.
void quantise_8_bit(Samples& samples);

// A recording as other tools make it for the real machine: a square wave of
// short_us and long_us half-cycles at full scale, the pause after the name
// pause_us long, at rate, with half a second of silence around it.
Samples render_square(const TapeFile& file, double rate, double short_us, double long_us,
                      double pause_us);

// A square wave of its own timing: each cycle's high and low halves, in µs
// at 100 % speed, for a short and for a long cycle, with extra µs on the
// last low half of each byte (where the machine's saver does its
// bookkeeping), the pause after the name, the level, and the leader's
// length. Where duty_from is
// set, each cycle's high half is instead a share of the cycle wandering
// from duty_from to duty_to, cycle to cycle (lopsided halves).
struct SquareTiming {
    double short_high_us = 270;
    double short_low_us = 270;
    double long_high_us = 540;
    double long_low_us = 540;
    double byte_end_us = 0;
    double pause_us = 3000;
    float level = 1;
    double duty_from = 0;
    double duty_to = 0;
    unsigned seed = 1;
    std::size_t leader_bytes = leader_count;
};
Samples render_timed(const TapeFile& file, double rate, const SquareTiming& timing);
// The machine's own recordings: highs of 282 and 562 µs, lows of 295 and
// 575 µs, 20 µs more at the end of each byte, a pause of 3 ms, at the
// encoder's level.
SquareTiming machine_timing();

// A low-pass of four poles (Butterworth).
void low_pass_4(Samples& samples, double rate, double corner_hz);
// A tape channel without its phase shift (the all-pass).
void tape_channel_in_phase(Samples& samples, double rate);
// A stereo head out of azimuth, mixed to mono: the channel and a copy of it
// lagging half a period of null_hz, averaged (a comb with its first null
// there).
void azimuth_mix(Samples& samples, double rate, double null_hz);

}  // namespace kelm
