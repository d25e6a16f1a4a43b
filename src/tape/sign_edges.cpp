#include "tape/sign_edges.h"

#include <cmath>

namespace kelm {

namespace {

// The DC block's corner: far below the bits' fundamentals (0.9 and 1.9
// kHz), so that a lopsided cycle's own mean stays, and fast enough to
// follow a crossing level that clipping after the coupling moves.
constexpr double dc_block_hz = 4;
// A sample beyond this is not a number a recording holds (as conditioning.cpp).
constexpr float largest_sample = 1e6F;

float clean(float x) {
    return std::fabs(x) <= largest_sample ? x : 0.0F;
}

}  // namespace

void start_sign_edges(SignEdges& s, double rate) {
    s = SignEdges{};
    s.keep = static_cast<float>(std::exp(-2 * 3.14159265358979 * dc_block_hz / rate));
}

void find_sign_edges(SignEdges& s, const float* samples, std::size_t count, std::size_t stride,
                     std::vector<Edge>& edges) {
    const float keep = s.keep;
    const float take = 1 - keep;
    float mean = s.mean;
    float previous = s.previous;
    bool high = s.high;
    bool sided = s.sided;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = clean(samples[i * stride]);
        const float y = x - mean;
        mean = mean * keep + x * take;
        // A sample of exactly zero (digital silence) is on neither side.
        const bool off = y != 0.0F;
        if (off && (y > 0.0F) != high) {
            if (sided) {
                // Where the line between the two samples meets zero.
                const double at = static_cast<double>(s.seen + static_cast<std::int64_t>(i)) - 1 +
                                  static_cast<double>(previous / (previous - y));
                edges.push_back(Edge{at, y > 0.0F});
            }
            high = y > 0.0F;
            sided = true;
        }
        previous = off ? y : previous;
    }
    s.mean = mean < 1e-30F && mean > -1e-30F ? 0.0F : mean;
    s.previous = previous;
    s.high = high;
    s.sided = sided;
    s.seen += static_cast<std::int64_t>(count);
}

}  // namespace kelm
