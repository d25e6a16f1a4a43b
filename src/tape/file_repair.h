// Putting back bytes lost in reading a file where the file itself says what
// they were, and only there. The checksum is the sum of the four address
// bytes and every data byte: with one byte lost, and the sum read, it gives
// that byte. A BASIC program's links are the addresses of the next records:
// a lost link is the address just after its own record's ending zero, as
// the chain of the other links confirms, and the zero that ends a linked
// record, or the end marker the last link points to, is known too. Nothing
// else is guessed: a file that needs more stays damaged. A byte from the
// checksum uses the checksum up (the sum then comes right whatever else was
// misread), so it must agree with every other reading of the file.
#pragma once

#include <cstddef>

#include "tape/found_file.h"

namespace kelm {

// What was put back: how many bytes, the first of them (an offset in the
// data), and by what.
struct FileRepair {
    std::size_t count = 0;
    std::size_t first_offset = 0;
    bool by_links = false;
    bool by_checksum = false;
};

// Repairs a file read to its end whose checksum came out wrong, its type,
// name and addresses read well, and some data bytes read while the stream
// was lost. repaired gets the file with the bytes put back and its damaged
// stretches narrowed to the bytes still unknown; once none are left it is
// read well (TapeFault::none). Links are worked out first, then the
// checksum gives a single byte left; where the sum was read, it must come
// out right over the whole result, else nothing is put back. What other
// readings and copies read well (found.disputed, found.witnessed) must
// agree: no byte comes from the checksum where they read a byte otherwise,
// and a byte put back must be the one they read. For any other
// file, or when nothing can be put back, repaired is the file as found and
// the count is 0.
FileRepair repair_file(const FoundFile& found, FoundFile& repaired);

}  // namespace kelm
