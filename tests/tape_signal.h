// Recordings made in the tests: the shared listings' images rendered by the
// encoder, the distortions an old tape and its transfer add, and the
// decoder's reading of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tape/tape_decoder.h"
#include "tape/tape_encoder.h"

using Samples = std::vector<float>;

struct ListingImage {
    std::string name;  // the listing's file name
    std::vector<std::uint8_t> image;
};

// Every shared listing converted to its image (named as kelmtok names it), in
// name order; every eighth only in a sanitizer build; empty where the
// listings are absent.
std::vector<ListingImage> listing_images();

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
