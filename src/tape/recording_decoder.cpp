#include "tape/recording_decoder.h"

#include <algorithm>
#include <utility>

#include "tape/tape_copies.h"

namespace kelm {

namespace {

// Whether some channel is still reading a leader or a file that began near
// start: its reading of the same file is yet to come.
bool still_reading(const RecordingDecoder& recording, double start) {
    for (const TapeDecoder& decoder : recording.channels) {
        if (decoder_busy(decoder) && decoder_leader_seconds(decoder) - start < same_file_seconds) {
            return true;
        }
    }
    return false;
}

// Better read: no fault first, then a checksum error over a file cut short,
// then the more data.
bool better(const FoundFile& a, const FoundFile& b) {
    const auto rank = [](TapeFault fault) {
        return fault == TapeFault::none ? 0 : fault == TapeFault::checksum_error ? 1 : 2;
    };
    if (rank(a.fault) != rank(b.fault)) {
        return rank(a.fault) < rank(b.fault);
    }
    return a.file.data.size() > b.file.data.size();
}

// Moves what a channel's decoder has found to the files waiting to be
// matched with the other channels' readings.
void collect_found(TapeDecoder& decoder, std::vector<FoundFile>& pending) {
    for (FoundFile& file : decoder.found) {
        pending.push_back(std::move(file));
    }
    decoder.found.clear();
}

}  // namespace

void start_recording(RecordingDecoder& recording, double rate, std::size_t channels) {
    recording = RecordingDecoder{};
    recording.channels.resize(channels);
    for (TapeDecoder& decoder : recording.channels) {
        start_decoder(decoder, rate);
    }
}

void decode_frames(RecordingDecoder& recording, const float* samples, std::size_t frames) {
    const std::size_t count = recording.channels.size();
    if (count == 1) {
        // Mono, the usual recording: with a stride the compiler knows, the
        // decoder's loops run faster on the same arithmetic.
        decode_samples(recording.channels[0], samples, frames, 1);
        collect_found(recording.channels[0], recording.pending);
        return;
    }
    for (std::size_t c = 0; c < count; ++c) {
        TapeDecoder& decoder = recording.channels[c];
        decode_samples(decoder, samples + c, frames, count);
        collect_found(decoder, recording.pending);
    }
}

void finish_recording(RecordingDecoder& recording) {
    for (TapeDecoder& decoder : recording.channels) {
        finish_decoder(decoder);
        collect_found(decoder, recording.pending);
    }
    recording.finished = true;
}

void start_recording_front(RecordingFront& front, double rate, std::size_t channels) {
    front.channels.assign(channels, DecoderFront{});
    const RunningReadings readings = readings_from_environment();
    for (DecoderFront& channel : front.channels) {
        start_front(channel, rate, readings);
    }
}

void front_frames(RecordingFront& front, const float* samples, std::size_t frames,
                  std::vector<FrontBlock>& blocks) {
    const std::size_t count = front.channels.size();
    blocks.resize(count);
    constexpr auto all = static_cast<std::size_t>(-1);
    if (count == 1) {
        // (As decode_frames: a stride the compiler knows.)
        front_samples(front.channels[0], samples, frames, 1, blocks[0], all);
        return;
    }
    for (std::size_t c = 0; c < count; ++c) {
        front_samples(front.channels[c], samples + c, frames, count, blocks[c], all);
    }
}

void finish_recording_front(RecordingFront& front, std::vector<FrontBlock>& blocks) {
    blocks.resize(front.channels.size());
    for (std::size_t c = 0; c < front.channels.size(); ++c) {
        finish_front(front.channels[c], blocks[c]);
    }
}

void decode_front_blocks(RecordingDecoder& recording, const std::vector<FrontBlock>& blocks) {
    for (std::size_t c = 0; c < recording.channels.size() && c < blocks.size(); ++c) {
        TapeDecoder& decoder = recording.channels[c];
        decode_front_block(decoder, blocks[c]);
        collect_found(decoder, recording.pending);
    }
}

void finish_front_blocks(RecordingDecoder& recording, const std::vector<FrontBlock>& blocks) {
    for (std::size_t c = 0; c < recording.channels.size() && c < blocks.size(); ++c) {
        TapeDecoder& decoder = recording.channels[c];
        finish_front_block(decoder, blocks[c]);
        collect_found(decoder, recording.pending);
    }
    recording.finished = true;
}

void take_files(RecordingDecoder& recording, std::vector<FoundFile>& files) {
    auto& pending = recording.pending;
    if (recording.channels.size() == 1) {
        for (FoundFile& file : pending) {
            files.push_back(std::move(file));
        }
        pending.clear();
        return;
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const FoundFile& a, const FoundFile& b) { return a.seconds < b.seconds; });
    while (!pending.empty()) {
        // The first file and every other channel's reading of it.
        const double start = pending.front().seconds;
        auto last = pending.begin();
        while (last != pending.end() && last->seconds - start < same_file_seconds) {
            ++last;
        }
        if (!recording.finished && still_reading(recording, start)) {
            return;
        }
        auto best = pending.begin();
        for (auto it = pending.begin(); it != last; ++it) {
            if (better(*it, *best)) {
                best = it;
            }
        }
        // (What the other channels read well of a damaged file checks its
        // repair.)
        for (auto it = pending.begin(); it != last; ++it) {
            if (it != best && best->fault != TapeFault::none) {
                note_other_reading(*best, *it);
            }
        }
        files.push_back(std::move(*best));
        pending.erase(pending.begin(), last);
    }
}

double recording_seconds(const RecordingDecoder& recording) {
    return recording.channels.empty() ? 0 : decoder_seconds(recording.channels.front());
}

}  // namespace kelm
