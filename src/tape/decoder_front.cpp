/*
 * Cuts one channel's samples into stretches and puts each through the conditioner, the raw-sign
 * edge search or both, as the readings chosen at the start say. Results go to the end of a block's
 * flat arrays, and each stretch records only counts, so a reader must walk the stretches in order
 * to know which samples and edges are whose. The conditioner and edge search carry state between
 * calls: start_front comes first, finish_front last.
 */
#include "tape/decoder_front.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kelm {

RunningReadings readings_from_environment() {
    RunningReadings readings;
    const char* named = std::getenv("KELMTOK_READINGS");
    if (named == nullptr || *named == '\0') {
        return readings;
    }
    // Commas around both list and name let only whole entries match: "halves,whole" becomes
    // ",halves,whole,", which contains ",whole,". A space beside a name prevents the match.
    const std::string list = std::string(",") + named + ",";
    const auto has = [&list](const char* name) {
        return list.find(std::string(",") + name + ",") != std::string::npos;
    };
    readings.halves = has("halves");
    readings.whole = has("whole");
    return readings;
}

void start_front(DecoderFront& front, double rate, const RunningReadings& readings) {
    front.readings = readings;
    start_conditioner(front.conditioner, rate);
    start_sign_edges(front.sign, rate);
}

std::size_t front_samples(DecoderFront& front, const float* samples, std::size_t count,
                          std::size_t stride, FrontBlock& block, std::size_t most_stretches) {
    Conditioner& conditioner = front.conditioner;
    std::size_t done = 0;
    for (std::size_t n = 0; n < most_stretches && done < count; ++n) {
        // The count is in samples, the pointer in floats: with stride 2 and 100 done, reading
        // resumes at samples + 200.
        const float* from = samples + done * stride;
        FrontStretch stretch;
        stretch.used = count - done;
        if (front.readings.halves) {
            const Conditioned conditioned =
                condition_stretch(conditioner, from, stretch.used, stride);
            const float* made = conditioned_samples(conditioner);
            block.working.insert(block.working.end(), made, made + conditioned.made);
            stretch.used = conditioned.used;
            stretch.made = conditioned.made;
        } else {
            // (Stretches as long as conditioned ones, so that the later
            // stages look at the time as often.)
            stretch.used = std::min(stretch.used, filter_stretch * conditioner.working.factor);
        }
        // Comes after the conditioner has settled stretch.used, so that both readings cover the
        // same input.
        if (front.readings.whole) {
            front.found.clear();
            find_sign_edges(front.sign, from, stretch.used, stride, front.found);
            block.edges.insert(block.edges.end(), front.found.begin(), front.found.end());
            stretch.edges = front.found.size();
        }
        block.stretches.push_back(stretch);
        done += stretch.used;
    }
    return done;
}

void finish_front(DecoderFront& front, FrontBlock& block) {
    clear_front_block(block);
    block.last = true;
    // The working samples the filter still held back, and the raw sign's
    // edge held until the next: as one stretch of no input.
    FrontStretch stretch;
    stretch.made = flush_conditioner(front.conditioner);
    const float* made = conditioned_samples(front.conditioner);
    block.working.assign(made, made + stretch.made);
    Edge edge;
    // The held edge is taken out first, even where the whole-cycle readings are off and it is
    // dropped.
    if (take_held_sign_edge(front.sign, edge) && front.readings.whole) {
        block.edges.push_back(edge);
        stretch.edges = 1;
    }
    block.stretches.push_back(stretch);
}

// Clearing leaves the vectors their capacity, so a reused block seldom allocates.
void clear_front_block(FrontBlock& block) {
    block.stretches.clear();
    block.working.clear();
    block.edges.clear();
    block.last = false;
}

}  // namespace kelm
