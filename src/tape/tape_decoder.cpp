#include "tape/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kelm {

namespace {

Findings findings(TapeDecoder& decoder) {
    return Findings{&decoder.read, decoder.trace};
}

Findings whole_findings(WholeReading& whole) {
    return Findings{&whole.found, nullptr};
}

constexpr std::size_t rising_reading = 0;
constexpr std::size_t falling_reading = 1;

// The files a reading has just found, to the choice, handed out at sample
// time.
void offer_found(TapeDecoder& decoder, std::vector<FoundFile>& found, ReadingKind kind,
                 double spread, double time) {
    for (FoundFile& file : found) {
        offer_file(decoder.choice, ReadFile{std::move(file), time / decoder.rate, kind, spread});
    }
    found.clear();
}

void offer_whole(TapeDecoder& decoder, std::size_t k, double time) {
    WholeReading& whole = decoder.whole[k];
    offer_found(decoder, whole.found,
                k == rising_reading ? ReadingKind::whole_rising : ReadingKind::whole_falling,
                whole.cycles.spread, time);
}

ReadingState reading_state(const FileReader& reader) {
    return ReadingState{reader.phase != ReadPhase::hunting || reader.pending_leader,
                        reader_leader_seconds(reader)};
}

// The files whose readings are all in go out, in found.
void settle(TapeDecoder& decoder, bool finished) {
    const std::array<ReadingState, reading_count> states = {
        reading_state(decoder.reader), reading_state(decoder.whole[rising_reading].reader),
        reading_state(decoder.whole[falling_reading].reader)};
    settle_files(decoder.choice, states, finished, decoder.found);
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

// An edge through the whole-cycle reading of its kind, and what it makes of
// it through that reading's file reader.
[[gnu::always_inline]] inline void pass_whole_edge(TapeDecoder& decoder, const Edge& edge) {
    const std::size_t k = edge.rising ? rising_reading : falling_reading;
    WholeReading& whole = decoder.whole[k];
    FileReader& reader = whole.reader;
    const Findings found = whole_findings(whole);
    if (reader_lost(reader)) {
        check_lost(reader, whole.cycles.clock, edge.time, found);
        whole.cues = cycle_cues(reader);
    }
    const CycleEvent event = take_whole_edge(whole.cycles, edge, whole.cues);
    switch (event.output) {
        case CycleOutput::bit:
            read_bit(reader, whole.cycles.clock, event.bit, found);
            break;
        case CycleOutput::broken:
            read_break(reader, whole.cycles.clock, found);
            break;
        case CycleOutput::pause_end:
            resume_after_pause(reader, event.resume);
            break;
        default:
            return;
    }
    whole.cues = cycle_cues(reader);
    if (!whole.found.empty()) {
        offer_whole(decoder, k, edge.time);
    }
}

// An edge through every reading.
[[gnu::always_inline]] inline void pass_edge_on(TapeDecoder& decoder, const Edge& edge,
                                                const Findings& found) {
    pass_edge(decoder, edge, found);
    if (!decoder.read.empty()) {
        offer_found(decoder, decoder.read, ReadingKind::halves, 0, edge.time);
    }
    pass_whole_edge(decoder, edge);
}

// The readings' files found by time, to the choice, and those settled out.
void collect(TapeDecoder& decoder, double time, bool finished) {
    offer_found(decoder, decoder.read, ReadingKind::halves, 0, time);
    for (std::size_t k = 0; k < decoder.whole.size(); ++k) {
        offer_whole(decoder, k, time);
    }
    settle(decoder, finished);
}

// A file reader's step at time (read_quiet, finish_reading), taken in every
// reading, and the files it settles to the choice.
using ReaderStep = void (*)(FileReader&, const BitClock&, double, const Findings&);
void step_every_reader(TapeDecoder& decoder, ReaderStep step, double time, bool finished) {
    step(decoder.reader, decoder.cycles.clock, time, findings(decoder));
    reader_moved(decoder);
    for (WholeReading& whole : decoder.whole) {
        step(whole.reader, whole.cycles.clock, time, whole_findings(whole));
        whole.cues = cycle_cues(whole.reader);
    }
    collect(decoder, time, finished);
}

// After a block that reaches sample now: a file whose signal has gone
// quiet, in each reading.
void block_read(TapeDecoder& decoder) {
    step_every_reader(decoder, read_quiet, now(decoder), false);
}

// The edges in count working samples, made from input_count input samples.
void read_working(TapeDecoder& decoder, const float* working, std::size_t count,
                  std::size_t input_count) {
    EdgeFinder& edges = decoder.edges;
    const Findings found = findings(decoder);
    begin_edge_block(edges, edge_cues(decoder));
    Edge edge;
    while (find_edge(edges, edge_cues(decoder), working, count, edge)) {
        pass_edge_on(decoder, edge, found);
    }
    end_edge_block(edges, working, count);
    trace_rate(decoder.trace, decoder.rate);
    decoder.samples_seen += static_cast<std::int64_t>(input_count);
    block_read(decoder);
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
    for (std::size_t k = 0; k < decoder.whole.size(); ++k) {
        WholeReading& whole = decoder.whole[k];
        start_whole_cycles(whole.cycles, rate, k == rising_reading);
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
        pass_edge_on(decoder, edge, findings(decoder));
    }
    step_every_reader(decoder, finish_reading, now(decoder), true);
}

double decoder_seconds(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen) / decoder.rate;
}

bool decoder_busy(const TapeDecoder& decoder) {
    bool busy = reader_busy(decoder.reader) || choice_waiting(decoder.choice);
    for (const WholeReading& whole : decoder.whole) {
        busy = busy || reading_state(whole.reader).busy;
    }
    return busy;
}

double decoder_leader_seconds(const TapeDecoder& decoder) {
    double first = reader_busy(decoder.reader) ? reader_leader_seconds(decoder.reader)
                                               : std::numeric_limits<double>::infinity();
    first = std::min(first, choice_first_seconds(decoder.choice));
    for (const WholeReading& whole : decoder.whole) {
        const ReadingState state = reading_state(whole.reader);
        if (state.busy) {
            first = std::min(first, state.leader);
        }
    }
    return std::isinf(first) ? reader_leader_seconds(decoder.reader) : first;
}

}  // namespace kelm
