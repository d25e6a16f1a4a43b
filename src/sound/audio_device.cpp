/*
 * Opens, reads, writes and closes blocking PortAudio streams and lists the devices they can use.
 * start_audio has to succeed before the other calls; audio_devices then gives the records that
 * open_input and open_output take, and both hand their parameters to open_stream. The AudioStream
 * they fill carries the state between calls: its frame count is the clock by which read_input and
 * write_output place gaps. close_audio_stream ends a stream, and stop_audio comes last.
 */
#include "sound/audio_device.h"

#include <portaudio.h>

#include <algorithm>
#include <array>

#include "os/platform.h"
#include "sound/host_messages.h"

namespace kelm {

namespace {

// The mono samples of a two-channel output, written in pieces of this many
// frames.
constexpr std::size_t stereo_frames = 1024;

PaStream* stream_of(const AudioStream& stream) {
    return static_cast<PaStream*>(stream.stream);
}

// The stream's own time, from frames moved rather than a clock: 96000 frames at 48000 a second are
// 2.0 seconds. A stream not yet opened has rate 0 and gives 0 instead of a division by zero.
double seconds_of(const AudioStream& stream) {
    return stream.rate > 0 ? static_cast<double>(stream.frames) / stream.rate : 0;
}

// Opens and starts a stream, the host API's messages hidden (ALSA talks on
// opening too); a format the device does not take is said so.
bool open_stream(AudioStream& stream, const PaStreamParameters* input,
                 const PaStreamParameters* output, double rate, std::string& problem) {
    PaStream* opened = nullptr;
    const int hidden = hide_standard_error();
    // With no callback given (the null pointers), PortAudio opens the stream for blocking
    // Pa_ReadStream and Pa_WriteStream calls.
    PaError error = Pa_OpenStream(&opened, input, output, rate, paFramesPerBufferUnspecified,
                                  paClipOff, nullptr, nullptr);
    if (error == paNoError) {
        error = Pa_StartStream(opened);
        if (error != paNoError) {
            // A stream that opened but did not start still has to be closed. The caller's stream
            // field is not set on failure, so nothing else could release it.
            Pa_CloseStream(opened);
        }
    }
    // Restored before the result is looked at, so that success and failure alike give standard
    // error back.
    restore_standard_error(hidden);
    if (error != paNoError) {
        problem = Pa_GetErrorText(error);
        return false;
    }
    stream.stream = opened;
    stream.rate = rate;
    // Frames and gaps start afresh, so an AudioStream used again does not carry over the times of
    // its last run.
    stream.frames = 0;
    stream.gaps.clear();
    return true;
}

// Float samples, at the device's latency for a stream that need not be
// quick (which gives the most room before a gap).
PaStreamParameters stream_parameters(const DeviceName& device, int channels, bool input) {
    PaStreamParameters parameters{};
    parameters.device = device.index;
    parameters.channelCount = channels;
    parameters.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device.index);
    parameters.suggestedLatency =
        input ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
    return parameters;
}

}  // namespace

bool start_audio(std::string& problem) {
    // Debian's PortAudio probes every ALSA device and the JACK server here,
    // each failure a few lines on standard error; ALSA talks later too.
    quiet_sound_system();
    const int hidden = hide_standard_error();
    const PaError error = Pa_Initialize();
    restore_standard_error(hidden);
    if (error != paNoError) {
        problem = Pa_GetErrorText(error);
        return false;
    }
    return true;
}

// Streams should be closed first: Pa_Terminate closes those still open, which would leave their
// AudioStream pointers dangling.
void stop_audio() {
    const int hidden = hide_standard_error();
    Pa_Terminate();
    restore_standard_error(hidden);
}

std::vector<DeviceName> audio_devices() {
    std::vector<DeviceName> devices;
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    // A negative index is PortAudio's error code, not a host API; the list is then empty.
    const PaHostApiInfo* host_info = host < 0 ? nullptr : Pa_GetHostApiInfo(host);
    if (host_info == nullptr) {
        return devices;
    }
    for (int i = 0; i < host_info->deviceCount; ++i) {
        // The loop counts devices within this host API, while Pa_GetDeviceInfo, opening a stream
        // and the default devices compared below all use PortAudio's global index.
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        const PaDeviceInfo* info = index < 0 ? nullptr : Pa_GetDeviceInfo(index);
        if (info == nullptr) {
            continue;
        }
        DeviceName device;
        device.name = info->name != nullptr ? info->name : "";
        device.index = index;
        device.inputs = info->maxInputChannels;
        device.outputs = info->maxOutputChannels;
        device.rate = info->defaultSampleRate;
        device.default_input = index == host_info->defaultInputDevice;
        device.default_output = index == host_info->defaultOutputDevice;
        devices.push_back(device);
    }
    return devices;
}

bool open_input(AudioStream& input, const DeviceName& device, std::string& problem) {
    const PaStreamParameters parameters =
        stream_parameters(device, std::min(device.inputs, 2), true);
    // The caller needs this to size its buffer: a device with 8 inputs is opened with 2 channels,
    // one with a single input with 1.
    input.channels = parameters.channelCount;
    return open_stream(input, &parameters, nullptr, device.rate, problem);
}

bool open_output(AudioStream& output, const DeviceName& device, int rate, std::string& problem) {
    PaStreamParameters parameters = stream_parameters(device, 1, false);
    // Mono is tried first. A device that refuses it and has fewer than two outputs stays at mono,
    // so that open_stream reports the reason.
    if (Pa_IsFormatSupported(nullptr, &parameters, rate) != paFormatIsSupported &&
        device.outputs >= 2) {
        parameters.channelCount = 2;
    }
    output.channels = parameters.channelCount;
    return open_stream(output, nullptr, &parameters, rate, problem);
}

bool read_input(AudioStream& input, float* buffer, std::size_t frames) {
    const PaError error =
        Pa_ReadStream(stream_of(input), buffer, static_cast<unsigned long>(frames));
    if (error == paInputOverflowed) {
        // An overflow lost sound before this block, but the block itself is filled. The gap is
        // therefore placed at the block's start, before its frames are counted, and reading goes
        // on.
        input.gaps.push_back(seconds_of(input));
    } else if (error != paNoError) {
        return false;
    }
    input.frames += frames;
    return true;
}

bool write_output(AudioStream& output, const float* samples, std::size_t frames) {
    std::array<float, 2 * stereo_frames> stereo{};
    // Mono output goes out in one write. For two channels the samples pass through the fixed
    // buffer, so 2500 frames are written as 1024, 1024 and 452.
    for (std::size_t done = 0; done < frames;) {
        const float* piece = samples + done;
        std::size_t count = frames - done;
        if (output.channels == 2) {
            count = std::min(count, stereo_frames);
            for (std::size_t i = 0; i < count; ++i) {
                stereo[2 * i] = stereo[2 * i + 1] = samples[done + i];
            }
            piece = stereo.data();
        }
        const PaError error =
            Pa_WriteStream(stream_of(output), piece, static_cast<unsigned long>(count));
        if (error == paOutputUnderflowed) {
            // An underflow is no failure: the piece was still written, so it is counted below like
            // any other.
            output.gaps.push_back(seconds_of(output));
        } else if (error != paNoError) {
            return false;
        }
        output.frames += count;
        done += count;
    }
    return true;
}

void close_audio_stream(AudioStream& stream, bool drain) {
    // A stream that never opened, or is closed already, needs nothing, so closing twice does no
    // harm.
    if (stream.stream == nullptr) {
        return;
    }
    if (drain) {
        // Pa_StopStream waits until the pending buffers have played; Pa_AbortStream drops them.
        Pa_StopStream(stream_of(stream));
    } else {
        Pa_AbortStream(stream_of(stream));
    }
    Pa_CloseStream(stream_of(stream));
    // Frames and gaps are kept, so the gaps can still be told after closing.
    stream.stream = nullptr;
}

}  // namespace kelm
