#include "tape/sign_edges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelm {

namespace {

// The DC block's corner: far below the bits' fundamentals (0.9 and 1.9
// kHz), so that a lopsided cycle's own mean stays, and fast enough to
// follow a crossing level that clipping after the coupling moves.
constexpr double dc_block_hz = 4;
// The level it takes out moves once every this many samples (a few
// hundredths of its time constant): the samples between are compared
// with one level, which keeps the loop free of a recursion at every sample.
constexpr std::size_t dc_step = 64;
constexpr std::size_t word = 8;

// A sample beyond this is not a number a recording holds (as conditioning.cpp).
constexpr float largest_sample = 1e6F;

float clean(float x) {
    return std::fabs(x) <= largest_sample ? x : 0.0F;
}

// A turn and the turn back within this long are a spike near the level (a
// lossy codec's noise about zero, a crackle), not two edges: shorter than
// any half-cycle of a bit, lopsided 1 to 2 at twice the speed (90 µs).
constexpr double spike_seconds = 0.00006;

// The index of the lowest byte of a word whose bytes are each 0 or 1 (the
// word not 0), as memcpy lays the bytes out on a little-endian machine
// (every one the toolkit is built for: x86, ARM, WebAssembly).
std::size_t lowest_set_byte(std::uint64_t any) {
    static_assert(word == sizeof any);
    return static_cast<std::size_t>(__builtin_ctzll(any)) / 8;
}

// Each edge is held until the next shows it is no spike's.
void hold_edge(SignEdges& s, const Edge& edge, std::vector<Edge>& edges) {
    if (s.held) {
        if (edge.time - s.held_edge.time < s.spike) {
            s.held = false;
            return;
        }
        edges.push_back(s.held_edge);
    }
    s.held_edge = edge;
    s.held = true;
}

}  // namespace

void start_sign_edges(SignEdges& s, double rate) {
    s = SignEdges{};
    s.spike = spike_seconds * rate;
    s.keep = static_cast<float>(
        std::exp(-2 * 3.14159265358979 * dc_block_hz * static_cast<double>(dc_step) / rate));
}

namespace {

// A step's samples compared with one level: the side of each, and where
// it turns, in loops the compiler vectorises; only where a side turns does
// an edge cost more. (A sample of exactly the level counts as low.) Stride
// is a template's argument or a value: with a stride of 1 the compiler
// knows, the loops take the samples four at a time.
template <typename Stride>
void find_edges_in(SignEdges& s, const float* samples, std::size_t count, Stride stride,
                   std::vector<Edge>& edges) {
    // The samples less the level, after the last one of the step before.
    std::array<float, dc_step + 1> y;
    // (Padded to whole words, which are scanned for turns a word at a time.)
    std::array<std::uint8_t, dc_step + word> turns;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(dc_step - s.filled, count - done);
        const float* from = samples + done * stride;
        const float mean = s.mean;
        y[0] = s.previous;
        // The samples cleaned, summed and less the level in one pass. (The
        // sum in lanes, which the compiler keeps side by side: one running
        // sum would wait on every addition.)
        std::array<float, word> lanes{};
        std::size_t i = 0;
        for (; i + word <= n; i += word) {
            for (std::size_t k = 0; k < word; ++k) {
                const float x = clean(from[(i + k) * stride]);
                lanes[k] += x;
                y[i + k + 1] = x - mean;
            }
        }
        for (; i < n; ++i) {
            const float x = clean(from[i * stride]);
            lanes[0] += x;
            y[i + 1] = x - mean;
        }
        float sum = 0;
        for (const float lane : lanes) {
            sum += lane;
        }
        // A sample is high above the level; a turn is a sample on another
        // side than the one before.
        for (std::size_t k = 0; k < n; ++k) {
            turns[k] = (y[k] > 0.0F) != (y[k + 1] > 0.0F) ? 1 : 0;
        }
        std::fill(turns.begin() + static_cast<std::ptrdiff_t>(n),
                  turns.begin() + static_cast<std::ptrdiff_t>(n + word), std::uint8_t{0});
        for (std::size_t w = 0; w < n; w += word) {
            std::uint64_t any = 0;
            std::memcpy(&any, turns.data() + w, word);
            if (any == 0) {
                continue;
            }
            // Each turn is a byte of 1 in the word: the lowest set bit
            // gives the next one, so that only the turns themselves are
            // visited (a branch on each byte guessed wrong at most edges).
            for (; any != 0; any &= any - 1) {
                const std::size_t k = w + lowest_set_byte(any);
                if (s.sided) {
                    // Where the line between the two samples meets zero.
                    const float before = y[k];
                    const float after = y[k + 1];
                    const double at = static_cast<double>(s.seen) + static_cast<double>(k) - 1 +
                                      static_cast<double>(before / (before - after));
                    hold_edge(s, Edge{at, after > 0.0F}, edges);
                }
                s.sided = true;
            }
        }
        s.previous = y[n];
        s.sum += sum;
        s.filled += n;
        s.seen += static_cast<std::int64_t>(n);
        done += n;
        if (s.filled == dc_step) {
            // The level follows the steps' means.
            const float level = s.sum / static_cast<float>(dc_step);
            s.mean = level + (s.mean - level) * s.keep;
            s.mean = std::fabs(s.mean) < 1e-30F ? 0.0F : s.mean;
            s.sum = 0;
            s.filled = 0;
        }
    }
}

}  // namespace

void find_sign_edges(SignEdges& s, const float* samples, std::size_t count, std::size_t stride,
                     std::vector<Edge>& edges) {
    if (stride == 1) {
        find_edges_in(s, samples, count, std::integral_constant<std::size_t, 1>{}, edges);
    } else {
        find_edges_in(s, samples, count, stride, edges);
    }
}

bool take_held_sign_edge(SignEdges& s, Edge& edge) {
    if (!s.held) {
        return false;
    }
    edge = s.held_edge;
    s.held = false;
    return true;
}

}  // namespace kelm
