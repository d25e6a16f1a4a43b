// Each file from the reading that read it best: the decoder reads every
// file three ways at once (its half-cycles, and whole cycles from the
// rising and from the falling edges of the samples' raw sign), and the files each reading finds
// wait here until the readings of the same stretch of tape can be compared.
//
// A file the half-cycle reading read well goes out as it was read. Else a
// whole-cycle reading's file of the same stretch whose checksum is right
// takes its place (of the two kinds of edge, the one whose cycles were
// steadier), and that of the half-cycle reading's fragments and leaders
// without a header there. Where no reading is right, the damaged readings
// of the same file are merged byte by byte as copies are (tape_copies.h);
// where that does not make the file whole, the half-cycle reading's files
// go out as they were, unless the steadier whole-cycle reading's file holds
// more than each of them (a header, or more bytes read well: a lossy
// codec's ringing splits halves and leaves whole cycles), or where it found
// nothing, the steadier whole-cycle reading's file, with what the other
// readings of it read well noted (note_other_reading), against which its
// repair is checked. A whole-cycle
// reading's fragments and leaders without a header are left out: on the
// edges of the wrong kind such a reading reads noise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/found_file.h"

namespace kelm {

enum class ReadingKind : std::uint8_t { halves, whole_rising, whole_falling };
constexpr std::size_t reading_count = 3;

// A file as one reading found it.
struct ReadFile {
    FoundFile found;
    double out = 0;  // where the reading handed it out, in seconds
    ReadingKind kind = ReadingKind::halves;
    double spread = 0;  // a whole-cycle reading's: how far its cycles strayed
};

// Where a reading is: inside a leader or a file that began at leader
// seconds, or not.
struct ReadingState {
    bool busy = false;
    double leader = 0;
};

// The stretches of tape whose files have gone out lately, so that a
// reading's later damaged file of the same stretch is left out (a
// half-cycle reading's only where another reading's file took the place of
// its own).
constexpr std::size_t settled_kept = 8;

struct ReadingChoice {
    std::vector<ReadFile> pending;  // in tape order once settled
    std::array<double, settled_kept> settled_from{};
    std::array<double, settled_kept> settled_to{};
    std::array<bool, settled_kept> settled_replaced{};
    std::size_t settled_count = 0;
};

// A file a reading has found.
void offer_file(ReadingChoice& choice, ReadFile file);

// Hands out, in tape order, the files whose readings are all in: every
// reading has read past them (or finished). A file the half-cycle reading
// read well goes out at once.
void settle_files(ReadingChoice& choice, const std::array<ReadingState, reading_count>& states,
                  bool finished, std::vector<FoundFile>& out);

// Whether files wait, and where the first begins, in seconds.
bool choice_waiting(const ReadingChoice& choice);
double choice_first_seconds(const ReadingChoice& choice);

}  // namespace kelm
