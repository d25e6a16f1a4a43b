#include "tape/tape_encoder.h"

#include <algorithm>
#include <cmath>

namespace kelm {

namespace {

// The parts of a rendering, in order.
enum Part { lead_silence, bits, pause, end_silence, done };

std::uint64_t sample_at(const TapeEncoder& encoder, std::uint64_t time_us) {
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(time_us) * encoder.samples_per_us));
}

bool current_bit(const TapeEncoder& encoder) {
    return ((encoder.bytes[encoder.byte_index] >> encoder.bit_index) & 1) != 0;
}

// Moves past the half-cycle just written to the next one, or to the pause
// after the name's 0x00, or to the closing silence.
void step_half(TapeEncoder& encoder) {
    const int halves = current_bit(encoder) ? 6 : 4;
    if (++encoder.half_index < halves) {
        return;
    }
    encoder.half_index = 0;
    if (--encoder.bit_index >= 0) {
        return;
    }
    encoder.bit_index = 7;
    const bool name_ended = encoder.byte_index == encoder.name_end_index;
    ++encoder.byte_index;
    if (encoder.byte_index == encoder.bytes.size()) {
        encoder.part = end_silence;
    } else if (name_ended) {
        encoder.part = pause;
    }
}

// Sets the level and the length of the span that starts now.
void begin_span(TapeEncoder& encoder) {
    std::uint64_t length_us = 0;
    switch (encoder.part) {
        case lead_silence:  // fall through: both silences are alike
        case end_silence:
            encoder.level = 0;
            length_us = silence_us;
            break;
        case pause:
            // The steady low level that ends the name's last cycle.
            encoder.level = -encoder.high;
            length_us = pause_us;
            break;
        case bits: {
            // A 0 bit's third and fourth halves form its long cycle.
            const bool long_half = !current_bit(encoder) && encoder.half_index >= 2;
            encoder.level = encoder.half_index % 2 == 0 ? encoder.high : -encoder.high;
            length_us = long_half ? long_half_us : short_half_us;
            break;
        }
        default:
            encoder.level = 0;
            return;
    }
    encoder.edge_us += length_us;
    encoder.edge_sample = sample_at(encoder, encoder.edge_us);
}

// The span just finished: on to the next part or half-cycle.
void end_span(TapeEncoder& encoder) {
    switch (encoder.part) {
        case lead_silence:
            encoder.part = bits;
            break;
        case bits:
            step_half(encoder);
            break;
        case pause:
            encoder.part = bits;
            break;
        default:
            encoder.part = done;
            break;
    }
}

}  // namespace

void start_encoder(TapeEncoder& encoder, const TapeFile& file, const EncoderSettings& settings) {
    encoder = TapeEncoder{};
    encoder.bytes = tape_bytes(file, encoder.name_end_index);
    encoder.samples_per_us = settings.rate / 1e6 * 100.0 / settings.speed_percent;
    encoder.high = settings.invert ? -tape_level : tape_level;
    encoder.bit_index = 7;
    encoder.part = lead_silence;
    // Both bits take the same time, so the length is known beforehand.
    const std::uint64_t total_us = 2 * silence_us + pause_us + bit_us * 8 * encoder.bytes.size();
    encoder.total_samples = sample_at(encoder, total_us);
    begin_span(encoder);
}

std::size_t encode_samples(TapeEncoder& encoder, float* samples, std::size_t capacity) {
    std::size_t written = 0;
    while (written < capacity && encoder.part != done) {
        const std::uint64_t run =
            std::min<std::uint64_t>(encoder.edge_sample - encoder.sample, capacity - written);
        std::fill_n(samples + written, run, encoder.level);
        written += run;
        encoder.sample += run;
        if (encoder.sample == encoder.edge_sample) {
            end_span(encoder);
            begin_span(encoder);
        }
    }
    return written;
}

}  // namespace kelm
