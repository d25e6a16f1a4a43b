// Reads tape files out of a recording's samples, fed block after block; keeps
// the same small state whatever the recording's length, and collects every
// file it finds. Knows nothing of sound files.
//
// The reading is a pipeline of stages, each a step of its own below:
//   conditioning  a sample that is not a number reads as silence; a
//                 high-pass takes out DC, hum and the droop that AC coupling
//                 leaves; a gentle low-pass takes out hiss;
//   edges         where the conditioned signal changes sides of zero, like
//                 the machine, which only looks at which side its input is
//                 on; a small hysteresis against the recent level keeps
//                 noise near zero from making edges, and a pair of edges too
//                 close together (a click, a crackle) is taken out again
//                 (the samples may first be cut into runs of one sign, on
//                 a thread of their own, and the runs read mostly whole);
//   cycles        half-cycles paired into cycles, called short or long
//                 against a running estimate of the short half-cycle, which
//                 follows the speed and its drift from whole bits (each six
//                 short half-cycles long, wherever a tape channel moves the
//                 edges inside it);
//   bits          a short cycle, then two short ones for a 1 or a long one
//                 for a 0;
//   bytes, files  leader, sync, type, name, the pause, addresses, data and
//                 checksum;
//   recovery      once a file has begun, a stretch that cannot be read does
//                 not end it: the bit stream is found again, the bits that
//                 were lost are counted from the time that passed, and the
//                 rest of the file is read (its length is known from its
//                 addresses). Bits read with no file start before them are
//                 kept as a fragment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/tape_format.h"

namespace kelm {

enum class TapeFault {
    none,
    checksum_error,  // all bytes read, but their sum is not the one recorded
    cut_short,       // the recording ended inside the file, at fault_seconds
    signal_lost,     // the signal broke off at fault_seconds and never came back
    bad_addresses,   // the end address lies before the start address
    name_damaged,    // the type or name was read while lost, and the checksum does not cover them
    no_header,       // a leader, but the header after it could not be read
    fragment,        // bits with no file start before them (file.data holds them)
};

// A stretch of a file read while the bit stream was lost: its bytes are
// guesses (their lost bits read as 0).
struct DamagedStretch {
    double seconds = 0;      // where the stream was lost
    std::size_t offset = 0;  // the first damaged data byte
    std::size_t count = 0;   // how many
};

struct FoundFile {
    TapeFile file;       // what was read: for a faulty file, as far as it got
    double seconds = 0;  // where its leader begins in the recording
    TapeFault fault = TapeFault::none;
    double fault_seconds = 0;             // for cut_short and signal_lost: the last edge read well
    std::size_t expected_size = 0;        // the data size its addresses announce
    std::vector<DamagedStretch> damaged;  // in the data, in tape order
    bool header_damaged = false;          // the type, name or addresses were read while lost
    bool name_damaged = false;            // the type or name, which the checksum does not cover
    double header_damage_seconds = 0;
    bool sum_read = false;  // the recorded checksum was read (not lost)
    std::uint16_t recorded_sum = 0;
};

// What a view of the signal needs to show, collected only when the decoder's
// trace points to one: where each file's parts lie, and for the window
// [from_seconds, to_seconds] the half-cycles, bits and bytes read there.
// Positions are in samples of the channel read (fractions of a sample for
// edges); divide by rate for seconds. Each list holds at most max_events
// entries (truncated is then set), so memory stays bounded for any window.
enum class HalfKind : std::uint8_t { short_half, long_half, other };
enum class TracePart : std::uint8_t { leader, sync, type, name, addresses, data, checksum, none };

struct TraceHalf {
    double start = 0;   // the edge that begins it
    double length = 0;  // in samples
    HalfKind kind = HalfKind::other;
    bool high = false;  // the signal above zero during it
};

struct TraceBit {
    double start = 0;
    double end = 0;
    std::uint8_t value = 0;
};

struct TraceByte {
    double start = 0;  // where its first bit begins
    std::uint8_t value = 0;
    TracePart part = TracePart::none;
    std::size_t offset = 0;  // for data: its offset in the file's data
};

struct TraceFile {
    double leader = 0;  // where the leader, the sync bytes, the data begin
    double header = 0;
    double data = 0;
    double end = 0;  // where reading it ended
    TapeFault fault = TapeFault::none;
    double fault_seconds = 0;
    std::vector<DamagedStretch> damaged;
};

struct TapeTrace {
    double from_seconds = 0;  // the window
    double to_seconds = 0;
    std::size_t max_events = 100000;
    double rate = 0;  // set by the decoder
    std::vector<TraceHalf> halves;
    std::vector<TraceBit> bits;
    std::vector<TraceByte> bytes;
    std::vector<TraceFile> files;  // every file found, window or not (at most max_events)
    bool truncated = false;
};

// Conditioning. At rates of 44.1 kHz and more the samples are first
// averaged in groups of factor, a power of two, down to a working rate of at
// least 22,050 Hz (the bits' band ends below 6 kHz, and every later stage
// has fewer samples to look at). The high-pass and the low-pass are
// then one filter of third order, run as a look-ahead form: an FIR part,
// then a recursion in which each output waits only on the outputs 4, 8 and
// 12 samples back, so that four outputs at a time can be computed side by
// side (the compiler vectorises the loop; a plain recursion would wait on
// every output for the one before).
constexpr std::size_t filter_taps = 12;      // of the FIR part
constexpr std::size_t filter_lookahead = 4;  // the recursion's nearest step back
constexpr std::size_t filter_history = 12;   // samples kept from one stretch to the next
constexpr std::size_t filter_stretch = 256;  // working samples conditioned at a time
constexpr std::size_t most_averaged = 8;     // input samples to a working sample
static_assert(filter_history >= filter_taps - 1 && filter_history >= 3 * filter_lookahead,
              "the history holds every input and output a stretch's first sample needs");

// Level steps. Where the level drops at once (a dropout, a dip), the
// high-pass would answer the step with a swing of its own, as large as the
// step and a millisecond long, which swamps a dipped signal. So the level
// is kept as the range of each block of working samples, and where the
// blocks after a boundary lie within a step_ratio-th of the level of the
// blocks before it, about the same middle, the filter goes on from the step
// as if the signal before it had had the new level. (Not where it rises:
// there the signal is large against the filter's answer.) The filter runs
// behind the averaging by the blocks this needs (step_window after the
// boundary, and the block before it, in which a drop lies).
constexpr std::size_t step_window = 4;       // blocks on each side of a boundary
constexpr std::size_t most_step_block = 24;  // working samples a block, at most
constexpr std::size_t most_filter_lag = (step_window + 1) * most_step_block;
constexpr std::size_t most_steps = 8;  // found and not yet reached by the filter

struct LevelStep {
    std::int64_t at = 0;  // the working sample from which the new level holds
    float gain = 1;       // the new level over the old
    float middle = 0;     // the signal's middle, about which the level is taken
};

struct Conditioner {
    // False where it only averages and finds the level steps, for another
    // conditioner to filter (on another thread).
    bool filters = true;
    std::size_t factor = 1;  // input samples averaged into each working sample
    float scale = 1;         // 1 / factor
    // Where working sample n lies in the input: n * position_scale +
    // position_offset, in the middle of its group.
    double position_scale = 1;
    double position_offset = 0;
    // An unfinished group's samples, cleaned.
    std::array<float, most_averaged> partial{};
    std::size_t partial_count = 0;
    std::array<float, filter_taps> fir{};
    std::array<float, 3> feedback{};  // for y[n-4], y[n-8], y[n-12]
    // The working samples: the last filter_history filtered, then those
    // waiting for the filter, then a stretch's new ones.
    std::array<float, filter_history + most_filter_lag + filter_stretch> inputs{};
    std::size_t waiting = 0;
    std::int64_t filtered = 0;  // working samples filtered so far
    // The outputs, with the last filter_history of the stretch before in
    // front.
    std::array<float, filter_history + most_filter_lag + filter_stretch> outputs{};
    // The samples being averaged, a pair at a time from one into the other.
    std::array<std::array<float, filter_stretch / 2>, 2> scratch{};

    // Level steps.
    std::size_t block = 8;  // working samples a block
    std::size_t lag = 40;   // working samples the filter waits for
    std::size_t block_filled = 0;
    float block_low = 0;  // of the block being filled
    float block_high = 0;
    // The latest whole blocks, in a ring, and how many there were.
    std::array<float, 2 * step_window> lows{};
    std::array<float, 2 * step_window> highs{};
    // Of each block and the step_window - 1 before it.
    std::array<float, 2 * step_window> window_lows{};
    std::array<float, 2 * step_window> window_highs{};
    std::int64_t blocks = 0;
    std::array<LevelStep, most_steps> steps{};  // in order
    std::size_t step_count = 0;
};

// Edges are found in two steps, which may run on different threads: the
// working samples are cut into runs of one sign, which needs nothing of the
// decoder's state, then the decoder reads the runs, most of them whole.
struct SignRun {
    std::uint32_t start = 0;  // in the samples cut
    std::uint32_t length = 0;
    float peak = 0;                // the largest size of a sample in it
    std::uint32_t peak_index = 0;  // the first sample of that size, in the run
    std::int8_t sign = 0;          // 1 above zero, -1 below, 0 exactly zero
};
// The most samples cut into runs at a time (their positions fit the fields).
constexpr std::size_t most_run_block = 0xFFFFFFFF;

constexpr std::size_t decay_steps = 256;

// The samples since the level was last updated: their peak, how many, and
// how many up to the peak.
struct LevelRun {
    float peak = 0;
    std::size_t length = 0;
    std::size_t peak_at = 0;
};

struct TapeDecoder {
    double rate = 0;
    Conditioner conditioner;

    // Edges.
    // How much of the level is left after n working samples.
    std::array<float, decay_steps> decays{};
    float level = 0;                // the recent peak of the conditioned signal
    LevelRun run;                   // the samples since it was last updated
    float previous = 0;             // the last conditioned sample
    std::size_t beyond = 0;         // samples in a row on the side the hysteresis has not taken
    double crossing = 0;            // the last zero crossing, in working samples
    double pending_edge = -1;       // an edge held back until the next shows it is no glitch
    double last_edge = 0;           // the last edge passed on
    std::int64_t samples_seen = 0;  // input samples
    std::int64_t worked = 0;        // working samples conditioned

    // Cycles.
    double short_half = 0;  // the estimate, in samples
    double min_short = 0;   // its bounds
    double max_short = 0;
    std::array<double, 16> recent{};  // the latest half-cycles while hunting
    std::size_t recent_count = 0;
    double first_half = 0;   // the cycle's first half-cycle
    double cycle_start = 0;  // the edge that began it
    int cycle_phase = 0;     // where in a bit the next cycle falls
    double bit_start = 0;    // the edge that began the bit being read
    double bit_period = 0;   // the measured length of a bit, in samples

    // Bytes and files.
    int phase = 0;      // hunting, leader, sync, name, addresses, data, checksum
    unsigned bits = 0;  // shift register, most significant bit first
    int bit_count = 0;  // bits of the byte being assembled
    double byte_start = 0;
    std::size_t count = 0;  // leader bytes, sync bytes or address bytes so far
    std::size_t leader_count = 0;
    std::array<std::uint8_t, 4> addresses{};
    std::uint16_t end = 0;
    std::uint16_t sum = 0;
    double leader_start = 0;  // in samples
    double good_edge = 0;     // the last edge that completed a good bit
    FoundFile current;
    TraceFile current_trace;

    // Recovery.
    double lost_at = 0;  // the end of the last good bit
    double pause_end = 0;
    std::size_t remaining_bits = 0;                // of the file, from where it was lost
    std::array<std::uint8_t, 12> relock_values{};  // the bits read since, to be placed
    std::array<double, 12> relock_starts{};
    std::size_t relock_count = 0;
    std::array<std::uint8_t, 64> lost_values{};  // every bit read while lost, for the guesses
    std::array<double, 64> lost_starts{};
    std::size_t lost_seen = 0;
    std::uint64_t leader_watch = 0;  // while lost: the latest bits, to see a new leader
    std::size_t leader_watch_count = 0;

    // A leader whose header was not read: reported unless a file follows at once.
    double pending_seconds = 0;
    double pending_end = 0;

    // Bits with no file start: a fragment being collected.
    std::vector<std::uint8_t> fragment_bits;  // one bit a byte
    double fragment_start = 0;
    double fragment_last = 0;

    // The stages' flags, kept together.
    bool high = false;              // the hysteresis' side
    bool second_half = false;       // the next half-cycle completes a cycle
    bool first_half_high = false;   // it was above zero
    bool half_high = false;         // the half-cycle being paired is above zero
    bool cycles_begin_high = true;  // the side of the recording's first half-cycles
    bool byte_lost = false;         // the byte being assembled holds lost bits
    bool in_file = false;           // a file has begun: a loss is recovered from
    bool lost = false;
    bool after_pause = false;  // the stream starts afresh after the pause
    bool pending_leader = false;

    TapeTrace* trace = nullptr;  // set by the caller to collect a trace

    // Every file found, in tape order. The caller may take them out between
    // blocks.
    std::vector<FoundFile> found;
};

// Prepares the decoder for a recording at rate samples per second (at least
// 8000). A trace, when wanted, is set afterwards (decoder.trace = &trace).
void start_decoder(TapeDecoder& decoder, double rate);

// Reads count samples, samples[0], samples[stride], ... (stride 2 reads one
// channel of interleaved stereo).
void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride = 1);

// The same in two steps, which may run on different threads: conditioning
// appends the working samples of count input samples to working (with a
// conditioner started at the decoder's rate), and decoding reads them.
void start_conditioner(Conditioner& conditioner, double rate);
void condition_samples(Conditioner& conditioner, const float* samples, std::size_t count,
                       std::size_t stride, std::vector<float>& working);
void decode_conditioned(TapeDecoder& decoder, const float* working, std::size_t count,
                        std::size_t input_count);
// The recording has ended: appends the working samples still waiting.
void end_conditioning(Conditioner& conditioner, std::vector<float>& working);
// Or conditioning in two steps, which may run on different threads too: a
// conditioner started with filters then set false averages the samples and
// finds the level steps in them, and another filters what it hands on (the
// working samples the same as condition_samples makes); end_conditioning
// then ends the second.
// The filter follows the stretches the averaging conditioner went by, so
// that the history it keeps from one to the next (its smallest values set
// to zero) is the same too.
struct Stretch {
    std::size_t averaged = 0;  // working samples made
    std::size_t filtered = 0;  // and filtered after them
};
struct AveragedSamples {
    std::vector<float> samples;
    std::vector<LevelStep> steps;  // found in them, in order
    std::vector<Stretch> stretches;
};
// Appends to averaged.
void average_samples(Conditioner& averager, const float* samples, std::size_t count,
                     std::size_t stride, AveragedSamples& averaged);
void filter_averaged(Conditioner& conditioner, const AveragedSamples& averaged,
                     std::vector<float>& working);
// Or decoding in two steps, the runs cut beforehand (count at most
// most_run_block), which finds the same edges as decode_conditioned.
void find_sign_runs(const float* working, std::size_t count, std::vector<SignRun>& runs);
void decode_runs(TapeDecoder& decoder, const float* working, std::size_t count,
                 const std::vector<SignRun>& runs, std::size_t input_count);

// The recording has ended: the samples still being conditioned are read,
// and a file still being read is cut short.
void finish_decoder(TapeDecoder& decoder);

// Whether the decoder is in a leader or a file (which began at leader_seconds).
bool decoder_busy(const TapeDecoder& decoder);

// Where the leader being read began, in seconds.
double decoder_leader_seconds(const TapeDecoder& decoder);

// Where the decoder has got to, in seconds.
double decoder_seconds(const TapeDecoder& decoder);

}  // namespace kelm
