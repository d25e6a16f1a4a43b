// What the tape reader hands out: each file as it was found on the
// recording, where it lies, and what went wrong in reading it.
#pragma once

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

// Where a BASIC program's bits were re-aligned after a damaged stretch
// (file_realign.h): the bytes after it were read bits out of step.
struct Realignment {
    double seconds = 0;      // the damaged stretch's
    std::size_t offset = 0;  // the first data byte moved
    int bits = 0;            // read too many (positive) or too few (negative)
};

// A data byte that another reading or copy of the file read well, where
// this reading lost it.
struct WitnessedByte {
    std::size_t offset = 0;
    std::uint8_t value = 0;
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
    std::vector<Realignment> realigned;  // in tape order
    // What the other readings and copies of the file that did not make it
    // whole read well, for checking a repair (file_repair.h): how many of
    // the bytes this reading read well they read otherwise, and their
    // values of the bytes this reading lost.
    std::size_t disputed = 0;
    std::vector<WitnessedByte> witnessed;
};

}  // namespace kelm
