// A second edge stage for the whole-cycle readings: the edges where the
// samples, as they come, change sides of zero; only a DC block of a few Hz
// before, no filter, no hysteresis.
//
// The conditioning and the hysteresis that the half-cycle reading needs
// (conditioning.h, edges.h) are tuned for halves of about equal length; on
// a steeply lopsided tape (halves of 1 to 2 right after the pause) their
// high-pass moves the short halves' crossings until they vanish. The
// machine's own input only looks at the sign of the signal, and whole
// cycles measured on it stay where the machine put them. The DC block
// follows a level moved by clipping after a channel's coupling; noise near
// zero makes pairs of edges here, which are taken out where they come
// closer than any half-cycle of a bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/edges.h"

namespace kelm {

struct SignEdges {
    float keep = 0;          // the DC block's share of the level kept at each step
    float mean = 0;          // the level it takes out
    float sum = 0;           // of the step's samples so far
    std::size_t filled = 0;  // how many
    float previous = 0;      // the last sample, less the level (high above 0)
    bool sided = false;      // a side has turned (the first turn is no edge)
    std::int64_t seen = 0;   // input samples before
    double spike = 0;        // edges closer than this, in samples, are a spike's
    Edge held_edge;          // the last edge, held until the next shows it is no spike's
    bool held = false;
};

// Prepares the stage for a recording at rate samples per second.
void start_sign_edges(SignEdges& sign, double rate);

// The edges in count samples, samples[0], samples[stride], ..., in input
// samples, appended to edges (each one edge behind: it is held until the
// next shows that the two are no spike).
void find_sign_edges(SignEdges& sign, const float* samples, std::size_t count, std::size_t stride,
                     std::vector<Edge>& edges);

// The recording has ended: the edge still held, if there is one.
bool take_held_sign_edge(SignEdges& sign, Edge& edge);

}  // namespace kelm
