// Mending a file from its copies: people saved important programs twice, and
// a tape damaged in one place may be whole in the other copy. A copy is the
// same file when its type, name, start address and length are the same.
#pragma once

#include <cstddef>
#include <vector>

#include "tape/tape_decoder.h"

namespace kelm {

// Whether two files found are copies of one file: the same type, name,
// start address and length.
bool same_tape_file(const FoundFile& a, const FoundFile& b);

// Notes in found what other, another reading or copy of the same file that
// did not make it whole with it, read well: the bytes found read well and
// other read otherwise, and other's values of the bytes found lost. A
// repair of found must agree with them.
void note_other_reading(FoundFile& found, const FoundFile& other);

// The damaged copies read so far, kept until the recording ends (at most a
// few dozen, each at most 64 KiB).
struct TapeCopies {
    std::vector<FoundFile> damaged;
    std::vector<FoundFile> whole;  // and those read well, to check a later copy's repair
};

// Keeps a file read well (at most a few dozen) for note_copies.
void keep_whole_copy(TapeCopies& copies, const FoundFile& found);

// Notes in found what its earlier copies read well (note_other_reading),
// the first earlier of the damaged ones.
void note_copies(const TapeCopies& copies, std::size_t earlier, FoundFile& found);

// Offers a file just read. When it is damaged, and it and the earlier
// damaged copies of the same file together hold every byte read well, and
// their sum is the checksum recorded, mended gets the whole file (with the
// first copy's position), copies the number of copies used, and the result
// is true. A file read well is never mended.
bool mend_from_copies(TapeCopies& copies, const FoundFile& found, FoundFile& mended,
                      std::size_t& copies_used);

}  // namespace kelm
