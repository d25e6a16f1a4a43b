// The tape reader's fourth stage: bits into bytes, and bytes into files.
//
// The leader's 0x80 shows where bytes begin; then the sync bytes, the type,
// the name and its 0x00, the pause, the addresses, the data and the
// checksum. Once a file has begun, a stretch that cannot be read does not
// end it: the bit stream is found again, the bits that were lost are
// counted from the time that passed, and the rest of the file is read (its
// length is known from its addresses). Bits read with no file start before
// them are kept as a fragment. Every file found goes out whole, with what
// went wrong in reading it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/cycles.h"
#include "tape/found_file.h"
#include "tape/tape_trace.h"

namespace kelm {

// Recovery: the bits read in step, one after another, before the stream
// counts as found again.
constexpr std::size_t relock_bits = 12;
// The bits read while lost that are kept for the guesses.
constexpr std::size_t most_lost_bits = 64;

// after_sum: a byte of the trailer, read after a damaged BASIC program's
// sum for its re-alignment (file_realign.h), which may need bits past it.
enum class ReadPhase { hunting, leader, sync, name, addresses, data, checksum, after_sum };

// Finding the bit stream again once it was lost inside a file.
struct Recovery {
    bool lost = false;
    bool after_pause = false;  // the stream starts afresh after the pause
    double lost_at = 0;        // the end of the last good bit
    double pause_end = 0;
    std::size_t remaining_bits = 0;  // of the file, from where it was lost
    // The bits read since, to be placed.
    std::array<std::uint8_t, relock_bits> relock_values{};
    std::array<double, relock_bits> relock_starts{};
    std::size_t relock_count = 0;
    // Every bit read while lost, for the guesses.
    std::array<std::uint8_t, most_lost_bits> lost_values{};
    std::array<double, most_lost_bits> lost_starts{};
    std::size_t lost_seen = 0;
    std::uint64_t leader_watch = 0;  // the latest bits, to see a new leader
    std::size_t leader_watch_count = 0;
};

struct FileReader {
    double rate = 0;
    ReadPhase phase = ReadPhase::hunting;
    unsigned bits = 0;       // shift register, most significant bit first
    int bit_count = 0;       // bits of the byte being assembled
    bool byte_lost = false;  // the byte being assembled holds lost bits
    double byte_start = 0;
    std::size_t count = 0;  // leader bytes, sync bytes or address bytes so far
    std::size_t leader_count = 0;
    std::array<std::uint8_t, 4> addresses{};
    std::uint16_t end = 0;
    std::uint16_t sum = 0;
    double leader_start = 0;  // in samples
    double good_edge = 0;     // the last edge that completed a good bit
    bool in_file = false;     // a file has begun: a loss is recovered from
    FoundFile current;
    TraceFile current_trace;
    TapeFault sum_fault = TapeFault::none;  // the file's, while after_sum is read
    std::vector<std::uint8_t> after_sum;
    Recovery recovery;

    // A leader whose header was not read: reported unless a file follows at once.
    bool pending_leader = false;
    double pending_seconds = 0;
    double pending_end = 0;

    // Bits with no file start: a fragment being collected, where fragments
    // are kept (a reading whose fragments would never be used leaves them,
    // and keeps no bits).
    bool keeps_fragments = true;
    std::vector<std::uint8_t> fragment_bits;  // one bit a byte
    double fragment_start = 0;
    double fragment_last = 0;
};

// Where the file reader puts what it finds: every file, in tape order, and
// where there is a trace, where each file's parts lie and the bytes read in
// its window.
struct Findings {
    std::vector<FoundFile>* files = nullptr;
    TapeTrace* trace = nullptr;
};

// Prepares the file reader for a recording at rate samples per second.
void start_file_reader(FileReader& reader, double rate);

// What the stages before need to know of the reading.
CycleCues cycle_cues(const FileReader& reader);
bool reader_in_pause(const FileReader& reader);
bool reader_lost(const FileReader& reader);  // inside a file, the stream lost

// What a cycle stage made (every reading's, whatever it is): a bit, a
// break, or the pause's end. Bits read well move the clock's bit period
// where the stream is found again. Returns the cues as they now are.
CycleCues take_cycle_event(FileReader& reader, BitClock& clock, const CycleEvent& event,
                           const Findings& findings);
// Each of them alone.
void read_bit(FileReader& reader, BitClock& clock, const Bit& bit, const Findings& findings);
void read_break(FileReader& reader, const BitClock& clock, const Findings& findings);
// The pause after the name has ended: the bits after it begin at resume.
void resume_after_pause(FileReader& reader, double resume);

// At an edge at sample, and where the samples read reach now: a file whose
// stream has been lost longer than the rest of it would take ends. Returns
// the cues as they now are, as do the two calls below.
CycleCues check_lost(FileReader& reader, const BitClock& clock, double sample,
                     const Findings& findings);
// After a block of samples that reaches sample now: a file whose signal has
// gone quiet is lost, and a leader whose header was not read is reported
// once nothing follows it.
CycleCues read_quiet(FileReader& reader, const BitClock& clock, double now,
                     const Findings& findings);
// The recording has ended at sample now: a file still being read is cut
// short, and what was collected goes out.
CycleCues finish_reading(FileReader& reader, const BitClock& clock, double now,
                         const Findings& findings);

// Whether the reader is in a leader or a file (which began at
// reader_leader_seconds), or collects a fragment.
bool reader_busy(const FileReader& reader);
double reader_leader_seconds(const FileReader& reader);

}  // namespace kelm
