// The tests' model of the machine's loader: what the machine itself would
// load of a recording, against which kelmtape's reading is judged.
#pragma once

#include <vector>

#include "tape/tape_format.h"
#include "tape_signal.h"

namespace kelm {

// A model of the machine's loader, from how its ROM reads the cassette
// input: only the input's side of zero counts. For each bit it waits for
// the input to read high three times in a row (giving up after 31 ms),
// waits 300 µs, expects the input low (else it waits for the high to end
// and starts the bit again), then counts the high pulses over 1.03 ms: an
// even count means 1, an odd one 0 (none is a 1). Bytes start after 0x80;
// four sync bytes are compared, the fifth read unchecked. Timeouts in the
// type, the name and the checksum are ignored; after the name's 0x00 it is
// busy 1.6 ms. Returns the files it loads with a right checksum, in tape
// order.
std::vector<TapeFile> machine_loads(const Samples& samples, double rate);

}  // namespace kelm
