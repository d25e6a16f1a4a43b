#include "tape/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace kelm {

namespace {

template <typename Stage>
Findings findings(DecoderReading<Stage>& reading, TapeTrace* trace = nullptr) {
    return Findings{&reading.found, trace};
}

constexpr std::array<ReadingKind, whole_count> whole_kinds = {ReadingKind::whole_rising,
                                                              ReadingKind::whole_falling};
static_assert(sign_rising == 0 && sign_falling == 1);

double now(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen);
}

// The files a reading has just found, to the choice, handed out at sample
// time.
template <typename Stage>
void offer_found(TapeDecoder& decoder, DecoderReading<Stage>& reading, ReadingKind kind,
                 double spread, double time) {
    for (FoundFile& file : reading.found) {
        offer_file(decoder.choice, ReadFile{std::move(file), time / decoder.rate, kind, spread});
    }
    reading.found.clear();
}

void offer_halves(TapeDecoder& decoder, double time) {
    offer_found(decoder, decoder.halves, ReadingKind::halves, 0, time);
}

void offer_whole(TapeDecoder& decoder, std::size_t k, double time) {
    DecoderReading<WholeCycles>& whole = decoder.whole[k];
    offer_found(decoder, whole, whole_kinds[k], whole.cycles.spread, time);
}

ReadingState reading_state(const FileReader& reader) {
    return ReadingState{reader_busy(reader), reader_leader_seconds(reader)};
}

// The files whose readings are all in go out, in found.
void settle(TapeDecoder& decoder, bool finished) {
    std::array<ReadingState, reading_count> states{};
    states[static_cast<std::size_t>(ReadingKind::halves)] = reading_state(decoder.halves.reader);
    for (std::size_t k = 0; k < whole_count; ++k) {
        states[static_cast<std::size_t>(whole_kinds[k])] = reading_state(decoder.whole[k].reader);
    }
    settle_files(decoder.choice, states, finished, decoder.found);
}

EdgeCues edge_cues(const TapeDecoder& decoder) {
    const DecoderReading<Cycles>& halves = decoder.halves;
    EdgeCues cues;
    cues.short_half = halves.cycles.short_half;
    cues.last_edge = halves.cycles.clock.last_edge;
    cues.in_file = halves.reader.in_file;
    cues.pause = reader_in_pause(halves.reader);
    cues.cycles_begin_high = halves.cycles.cycles_begin_high;
    return cues;
}

// What a reading's cycle stage made, through its file reader, whose cues
// follow. (Inlined, as every step at an edge: a call at every edge costs
// the reading a few percent.)
template <typename Stage>
[[gnu::always_inline]] inline void pass_event(DecoderReading<Stage>& reading,
                                              const CycleEvent& event, const Findings& found) {
    if (event.output != CycleOutput::nothing) {
        reading.cues = take_cycle_event(reading.reader, reading.cycles.clock, event, found);
    }
}

// Before an edge at time: a file whose stream was lost may be lost for good.
template <typename Stage>
[[gnu::always_inline]] inline void check_reading(DecoderReading<Stage>& reading, double time,
                                                 const Findings& found) {
    if (reader_lost(reading.reader)) {
        reading.cues = check_lost(reading.reader, reading.cycles.clock, time, found);
    }
}

// An edge through the half-cycle reading.
[[gnu::always_inline]] inline void pass_half_edge(TapeDecoder& decoder, const Edge& edge) {
    DecoderReading<Cycles>& halves = decoder.halves;
    const Findings found = findings(halves, decoder.trace);
    const Half half = take_edge(halves.cycles, edge, halves.cues);
    if (decoder.trace != nullptr) {
        trace_half(decoder.trace, decoder.rate,
                   TraceHalf{half.begin, half.length, half_kind(half.length, half.estimate),
                             !edge.rising});
    }
    check_reading(halves, edge.time, found);
    CycleEvent event = take_half(halves.cycles, half, halves.cues);
    for (;;) {
        if (event.output == CycleOutput::bit && decoder.trace != nullptr) {
            trace_bit(decoder.trace, decoder.rate,
                      TraceBit{event.bit.start, event.bit.end,
                               static_cast<std::uint8_t>(event.bit.value)});
        }
        pass_event(halves, event, found);
        if (!cycles_waiting(halves.cycles)) {
            break;
        }
        event = next_cycle_event(halves.cycles, halves.cues);
    }
    if (!halves.found.empty()) {
        offer_halves(decoder, edge.time);
    }
}

// An edge through the whole-cycle reading k.
[[gnu::always_inline]] inline void pass_whole_edge(TapeDecoder& decoder, std::size_t k,
                                                   const Edge& edge) {
    DecoderReading<WholeCycles>& whole = decoder.whole[k];
    const Findings found = findings(whole);
    check_reading(whole, edge.time, found);
    pass_event(whole, take_whole_edge(whole.cycles, edge, whole.cues), found);
    if (!whole.found.empty()) {
        offer_whole(decoder, k, edge.time);
    }
}

// The readings' files found by time, to the choice, and those settled out.
void collect(TapeDecoder& decoder, double time, bool finished) {
    offer_halves(decoder, time);
    for (std::size_t k = 0; k < whole_count; ++k) {
        offer_whole(decoder, k, time);
    }
    settle(decoder, finished);
}

// A file reader's step at time (read_quiet, finish_reading), taken in every
// reading, and the files it settles to the choice.
using ReaderStep = CycleCues (*)(FileReader&, const BitClock&, double, const Findings&);
void step_every_reader(TapeDecoder& decoder, ReaderStep step, double time, bool finished) {
    DecoderReading<Cycles>& halves = decoder.halves;
    halves.cues = step(halves.reader, halves.cycles.clock, time, findings(halves, decoder.trace));
    for (DecoderReading<WholeCycles>& whole : decoder.whole) {
        whole.cues = step(whole.reader, whole.cycles.clock, time, findings(whole));
    }
    collect(decoder, time, finished);
}

// The edges in count working samples.
void read_working(TapeDecoder& decoder, const float* working, std::size_t count) {
    EdgeFinder& edges = decoder.edges;
    begin_edge_block(edges, edge_cues(decoder));
    Edge edge;
    while (find_edge(edges, edge_cues(decoder), working, count, edge)) {
        pass_half_edge(decoder, edge);
    }
    end_edge_block(edges, working, count);
    trace_rate(decoder.trace, decoder.rate);
}

// The raw sign's edges, through the whole-cycle readings on them.
void read_sign(TapeDecoder& decoder, const Edge* edges, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const Edge& edge = edges[k];
        pass_whole_edge(decoder, edge.rising ? sign_rising : sign_falling, edge);
    }
}

// After a block that reaches sample now: a file whose signal has gone
// quiet, in each reading.
void block_read(TapeDecoder& decoder, std::size_t input_count) {
    decoder.samples_seen += static_cast<std::int64_t>(input_count);
    step_every_reader(decoder, read_quiet, now(decoder), false);
}

// Stretches for decode_samples to make at a time, and read.
constexpr std::size_t stretches_at_once = 64;

}  // namespace

void start_decoder(TapeDecoder& decoder, double rate) {
    decoder = TapeDecoder{};
    decoder.rate = rate;
    decoder.readings = readings_from_environment();
    start_front(decoder.front, rate, decoder.readings);
    start_edges(decoder.edges, rate, decoder.front.conditioner.working);
    start_cycles(decoder.halves.cycles, rate);
    start_file_reader(decoder.halves.reader, rate);
    decoder.halves.cues = cycle_cues(decoder.halves.reader);
    for (std::size_t k = 0; k < whole_count; ++k) {
        DecoderReading<WholeCycles>& whole = decoder.whole[k];
        start_whole_cycles(whole.cycles, rate, k == sign_rising);
        start_file_reader(whole.reader, rate);
        // (Fragments of the whole-cycle readings never go out: on the wrong
        // kind of edge every file's stretch would be one, and the page's
        // copies of the decoder would each hold it.)
        whole.reader.keeps_fragments = false;
        whole.cues = cycle_cues(whole.reader);
    }
}

void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride) {
    FrontBlock& block = decoder.front_made;
    std::size_t done = 0;
    while (done < count) {
        clear_front_block(block);
        done += front_samples(decoder.front, samples + done * stride, count - done, stride, block,
                              stretches_at_once);
        decode_front_block(decoder, block);
    }
    // (Empty between calls: the page keeps copies of the decoder.)
    clear_front_block(block);
}

void decode_front_block(TapeDecoder& decoder, const FrontBlock& block) {
    // A stretch at a time: its working samples searched for edges, the raw
    // sign's edges in the same samples, and the time.
    const float* working = block.working.data();
    const Edge* edges = block.edges.data();
    for (const FrontStretch& stretch : block.stretches) {
        if (decoder.readings.halves) {
            read_working(decoder, working, stretch.made);
        }
        if (decoder.readings.whole) {
            read_sign(decoder, edges, stretch.edges);
        }
        working += stretch.made;
        edges += stretch.edges;
        block_read(decoder, stretch.used);
    }
}

void finish_decoder(TapeDecoder& decoder) {
    finish_front(decoder.front, decoder.front_made);
    finish_front_block(decoder, decoder.front_made);
}

void finish_front_block(TapeDecoder& decoder, const FrontBlock& last) {
    // The samples the filter still held back.
    const FrontStretch rest = last.stretches.empty() ? FrontStretch{} : last.stretches.front();
    read_working(decoder, last.working.data(), rest.made);
    block_read(decoder, 0);
    Edge edge;
    if (take_held_edge(decoder.edges, edge) && decoder.readings.halves) {
        pass_half_edge(decoder, edge);
    }
    if (decoder.readings.whole) {
        read_sign(decoder, last.edges.data(), rest.edges);
    }
    step_every_reader(decoder, finish_reading, now(decoder), true);
}

double decoder_seconds(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen) / decoder.rate;
}

bool decoder_busy(const TapeDecoder& decoder) {
    bool busy = reader_busy(decoder.halves.reader) || choice_waiting(decoder.choice);
    for (const DecoderReading<WholeCycles>& whole : decoder.whole) {
        busy = busy || reader_busy(whole.reader);
    }
    return busy;
}

double decoder_leader_seconds(const TapeDecoder& decoder) {
    double first = std::numeric_limits<double>::infinity();
    const auto take = [&first](const FileReader& reader) {
        if (reader_busy(reader)) {
            first = std::min(first, reader_leader_seconds(reader));
        }
    };
    take(decoder.halves.reader);
    first = std::min(first, choice_first_seconds(decoder.choice));
    for (const DecoderReading<WholeCycles>& whole : decoder.whole) {
        take(whole.reader);
    }
    return std::isinf(first) ? reader_leader_seconds(decoder.halves.reader) : first;
}

}  // namespace kelm
