// Sound files through libsndfile, at kelmtape's edge: the only code that
// knows of them. Frames are interleaved float samples, full scale at ±1 (a
// lossy codec's samples may pass it: they are handed on as they are, not
// clipped).
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelm {

// A recording being read, from a named file or from bytes in memory.
struct SoundReader {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    const std::uint8_t* bytes = nullptr;  // in memory: the bytes and the read position
    std::size_t size = 0;
    std::size_t position = 0;
};

// False when libsndfile cannot read it as sound.
bool open_sound(const std::string& name, SoundReader& reader);
bool open_sound_bytes(const std::uint8_t* bytes, std::size_t size, SoundReader& reader);

// Reads up to frames frames into frames * channels floats; returns the number
// read, 0 at the end. error is set when reading failed.
std::size_t read_frames(SoundReader& reader, float* buffer, std::size_t frames, bool& error);

// Whether the file holds 16-bit PCM that libsndfile makes floats of by a
// scale of 1 / 32768 alone (WAV, AIFF and their kin): its samples may then be
// read as they are stored (read_frames_16) and made floats where they are
// used (float_of_16), which gives every sample exactly as read_frames does,
// as a 16-bit number times a power of two is a float without rounding.
bool sound_is_16_bit(const SoundReader& reader);
std::size_t read_frames_16(SoundReader& reader, std::int16_t* buffer, std::size_t frames,
                           bool& error);
inline float float_of_16(std::int16_t sample) {
    return static_cast<float>(sample) * (1.0F / 32768);
}

void close_sound(SoundReader& reader);

// The libsndfile format a file name's extension asks for (.wav: 16-bit PCM
// WAV, .flac: 16-bit FLAC, .aif or .aiff: 16-bit AIFF), 0 for none of them.
int sound_format_for(const std::string& name);

// A recording being written to a stream that may seek, every write checked.
struct SoundWriter {
    SNDFILE* file = nullptr;
    std::FILE* stream = nullptr;
    bool failed = false;  // a write to the stream failed
};

// Starts a sound file of the given libsndfile format on stream.
bool open_sound_writer(std::FILE* stream, int format, int rate, int channels, SoundWriter& writer);
bool write_frames(SoundWriter& writer, const float* buffer, std::size_t frames);
// Completes the file (its header too); false when any write failed. The
// stream stays open.
bool close_sound_writer(SoundWriter& writer);

}  // namespace kelm
