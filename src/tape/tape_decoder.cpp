#include "tape/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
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

// The raw sign's edges in count input samples, through the whole-cycle
// readings on them.
void read_sign(TapeDecoder& decoder, const float* samples, std::size_t count, std::size_t stride) {
    std::vector<Edge>& edges = decoder.sign_found;
    edges.clear();
    find_sign_edges(decoder.sign, samples, count, stride, edges);
    for (const Edge& edge : edges) {
        pass_whole_edge(decoder, edge.rising ? sign_rising : sign_falling, edge);
    }
}

// After a block that reaches sample now: a file whose signal has gone
// quiet, in each reading.
void block_read(TapeDecoder& decoder, std::size_t input_count) {
    decoder.samples_seen += static_cast<std::int64_t>(input_count);
    step_every_reader(decoder, read_quiet, now(decoder), false);
}

// The readings named in KELMTOK_READINGS, or all.
RunningReadings readings_from_environment() {
    RunningReadings readings;
    const char* named = std::getenv("KELMTOK_READINGS");
    if (named == nullptr || *named == '\0') {
        return readings;
    }
    const std::string list = std::string(",") + named + ",";
    const auto has = [&list](const char* name) {
        return list.find(std::string(",") + name + ",") != std::string::npos;
    };
    readings.halves = has("halves");
    readings.whole = has("whole");
    return readings;
}

}  // namespace

void start_decoder(TapeDecoder& decoder, double rate) {
    decoder = TapeDecoder{};
    decoder.rate = rate;
    decoder.readings = readings_from_environment();
    start_conditioner(decoder.conditioner, rate);
    start_edges(decoder.edges, rate, decoder.conditioner.working);
    start_sign_edges(decoder.sign, rate);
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
    // A stretch at a time: conditioned, then searched for edges; and the
    // raw sign's edges in the same samples.
    Conditioner& conditioner = decoder.conditioner;
    const bool conditioned = decoder.readings.halves;
    std::size_t done = 0;
    while (done < count) {
        const float* from = samples + done * stride;
        std::size_t used = count - done;
        if (conditioned) {
            const Conditioned stretch = condition_stretch(conditioner, from, used, stride);
            read_working(decoder, conditioned_samples(conditioner), stretch.made);
            used = stretch.used;
        } else {
            used = std::min(used, filter_stretch * conditioner.working.factor);
        }
        if (decoder.readings.whole) {
            read_sign(decoder, from, used, stride);
        }
        done += used;
        block_read(decoder, used);
    }
}

void finish_decoder(TapeDecoder& decoder) {
    // The samples the filter still held back.
    const std::size_t rest = flush_conditioner(decoder.conditioner);
    read_working(decoder, conditioned_samples(decoder.conditioner), rest);
    block_read(decoder, 0);
    Edge edge;
    if (take_held_edge(decoder.edges, edge) && decoder.readings.halves) {
        pass_half_edge(decoder, edge);
    }
    if (take_held_sign_edge(decoder.sign, edge) && decoder.readings.whole) {
        pass_whole_edge(decoder, edge.rising ? sign_rising : sign_falling, edge);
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
