// What a cycle stage (the half-cycle or the whole-cycle reading) makes of
// the edges it is given, collected for the tests that compare it with what
// the edges hold.
#pragma once

#include <cstddef>
#include <vector>

#include "tape/cycles.h"

namespace kelm {

struct Reading {
    std::vector<Bit> bits;
    std::size_t breaks = 0;
    std::vector<double> resumes;  // where the bits begin after a pause
};

inline void take(Reading& reading, const CycleEvent& event) {
    switch (event.output) {
        case CycleOutput::bit:
            reading.bits.push_back(event.bit);
            break;
        case CycleOutput::broken:
            ++reading.breaks;
            break;
        case CycleOutput::pause_end:
            reading.resumes.push_back(event.resume);
            break;
        default:
            break;
    }
}

}  // namespace kelm
