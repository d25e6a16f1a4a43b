#include "tape/tape_decoder.h"

namespace kelm {

namespace {

Findings findings(TapeDecoder& decoder) {
    return Findings{&decoder.found, decoder.trace};
}

EdgeCues edge_cues(const TapeDecoder& decoder) {
    EdgeCues cues;
    cues.short_half = decoder.cycles.short_half;
    cues.last_edge = decoder.cycles.clock.last_edge;
    cues.in_file = decoder.reader_cues.in_file;
    cues.pause = decoder.reader_cues.pause;
    cues.cycles_begin_high = decoder.cycles.cycles_begin_high;
    return cues;
}

// The file reader has been called: the cues it gives the stages before it
// follow.
void reader_moved(TapeDecoder& decoder) {
    ReaderCues& cues = decoder.reader_cues;
    cues.cycles = cycle_cues(decoder.reader);
    cues.in_file = decoder.reader.in_file;
    cues.pause = reader_in_pause(decoder.reader);
}

double now(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen);
}

// What the cycle stage made of a half-cycle, through the file reader.
[[gnu::always_inline]] inline void pass_cycle_event(TapeDecoder& decoder, const CycleEvent& event,
                                                    const Findings& found) {
    FileReader& reader = decoder.reader;
    switch (event.output) {
        case CycleOutput::bit:
            if (decoder.trace != nullptr) {
                trace_bit(decoder.trace, decoder.rate,
                          TraceBit{event.bit.start, event.bit.end,
                                   static_cast<std::uint8_t>(event.bit.value)});
            }
            read_bit(reader, decoder.cycles.clock, event.bit, found);
            reader_moved(decoder);
            break;
        case CycleOutput::broken:
            read_break(reader, decoder.cycles.clock, found);
            reader_moved(decoder);
            break;
        case CycleOutput::pause_end:
            resume_after_pause(reader, event.resume);
            reader_moved(decoder);
            break;
        default:
            break;
    }
}

// An edge through the cycle stage, and what it makes of it through the file
// reader, which puts what it finds in found (made once a block). (Inlined,
// with the step before: a call at every edge costs the reading a few
// percent.)
[[gnu::always_inline]] inline void pass_edge(TapeDecoder& decoder, const Edge& edge,
                                             const Findings& found) {
    Cycles& cycles = decoder.cycles;
    FileReader& reader = decoder.reader;
    const CycleCues& cues = decoder.reader_cues.cycles;
    const Half half = take_edge(cycles, edge, cues);
    if (decoder.trace != nullptr) {
        trace_half(decoder.trace, decoder.rate,
                   TraceHalf{half.begin, half.length, half_kind(half.length, half.estimate),
                             !edge.rising});
    }
    if (reader_lost(reader)) {
        // The stream may have been lost for good.
        check_lost(reader, cycles.clock, edge.time, found);
        reader_moved(decoder);
    }
    pass_cycle_event(decoder, take_half(cycles, half, cues), found);
    while (cycles_waiting(cycles)) {
        pass_cycle_event(decoder, next_cycle_event(cycles, cues), found);
    }
}

// The edges in count working samples, made from input_count input samples.
void read_working(TapeDecoder& decoder, const float* working, std::size_t count,
                  std::size_t input_count) {
    EdgeFinder& edges = decoder.edges;
    const Findings found = findings(decoder);
    begin_edge_block(edges, edge_cues(decoder));
    Edge edge;
    while (find_edge(edges, edge_cues(decoder), working, count, edge)) {
        pass_edge(decoder, edge, found);
    }
    end_edge_block(edges, working, count);
    trace_rate(decoder.trace, decoder.rate);
    decoder.samples_seen += static_cast<std::int64_t>(input_count);
    read_quiet(decoder.reader, decoder.cycles.clock, now(decoder), found);
    reader_moved(decoder);
}

}  // namespace

void start_decoder(TapeDecoder& decoder, double rate) {
    decoder = TapeDecoder{};
    decoder.rate = rate;
    start_conditioner(decoder.conditioner, rate);
    start_edges(decoder.edges, rate, decoder.conditioner.working);
    start_cycles(decoder.cycles, rate);
    start_file_reader(decoder.reader, rate);
    reader_moved(decoder);
}

void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride) {
    // A stretch at a time: conditioned, then searched for edges.
    Conditioner& conditioner = decoder.conditioner;
    std::size_t done = 0;
    while (done < count) {
        const Conditioned stretch =
            condition_stretch(conditioner, samples + done * stride, count - done, stride);
        read_working(decoder, conditioned_samples(conditioner), stretch.made, stretch.used);
        done += stretch.used;
    }
}

void finish_decoder(TapeDecoder& decoder) {
    // The samples the filter still held back.
    const std::size_t rest = flush_conditioner(decoder.conditioner);
    read_working(decoder, conditioned_samples(decoder.conditioner), rest, 0);
    Edge edge;
    if (take_held_edge(decoder.edges, edge)) {
        pass_edge(decoder, edge, findings(decoder));
    }
    finish_reading(decoder.reader, decoder.cycles.clock, now(decoder), findings(decoder));
    reader_moved(decoder);
}

double decoder_seconds(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen) / decoder.rate;
}

bool decoder_busy(const TapeDecoder& decoder) {
    return reader_busy(decoder.reader);
}

double decoder_leader_seconds(const TapeDecoder& decoder) {
    return reader_leader_seconds(decoder.reader);
}

}  // namespace kelm
