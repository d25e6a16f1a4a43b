// Sound devices through PortAudio, at kelmtape's edge beside sound_file.h:
// the only code that knows of it. A stream is read or written in blocks of
// interleaved float frames, blocking, by one thread; a gap in the sound (an
// input overflow, an output underflow) is counted where it fell, as the
// stream's own time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/device_choice.h"

namespace kelm {

// Starts PortAudio, keeping its host APIs' messages from standard error;
// false (with what went wrong in problem) when it cannot start.
bool start_audio(std::string& problem);
void stop_audio();

// The devices of the system's own sound interface (ALSA, WASAPI), in its
// order.
std::vector<DeviceName> audio_devices();

struct AudioStream {
    void* stream = nullptr;  // PortAudio's
    int channels = 0;
    double rate = 0;
    std::uint64_t frames = 0;  // read or written so far
    std::vector<double> gaps;  // where the sound had a gap, in seconds
};

// Opens the device for reading at its own rate, with up to two channels (a
// stereo line-in may carry the tape on one of them).
bool open_input(AudioStream& input, const DeviceName& device, std::string& problem);
// Opens the device for writing mono at rate (two channels, the same on
// both, where the device takes no mono).
bool open_output(AudioStream& output, const DeviceName& device, int rate, std::string& problem);

// Reads frames frames (frames * channels floats); false when reading failed.
bool read_input(AudioStream& input, float* buffer, std::size_t frames);
// Writes frames mono samples; false when writing failed.
bool write_output(AudioStream& output, const float* samples, std::size_t frames);

// Lets what was written play out (drain true) or stops at once, and closes
// the stream.
void close_audio_stream(AudioStream& stream, bool drain);

}  // namespace kelm
