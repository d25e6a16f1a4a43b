#include "tape/sign_edges.h"

#include <algorithm>
#include <array>
#include <cmath>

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
// A sample beyond this is not a number a recording holds (as conditioning.cpp).
constexpr float largest_sample = 1e6F;

float clean(float x) {
    return std::fabs(x) <= largest_sample ? x : 0.0F;
}

}  // namespace

void start_sign_edges(SignEdges& s, double rate) {
    s = SignEdges{};
    s.keep = static_cast<float>(
        std::exp(-2 * 3.14159265358979 * dc_block_hz * static_cast<double>(dc_step) / rate));
}

void find_sign_edges(SignEdges& s, const float* samples, std::size_t count, std::size_t stride,
                     std::vector<Edge>& edges) {
    std::array<float, dc_step> x{};
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(dc_step - s.filled, count - done);
        const float* from = samples + done * stride;
        float sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = clean(from[i * stride]);
            sum += x[i];
        }
        const float mean = s.mean;
        float previous = s.previous;
        bool high = s.high;
        for (std::size_t i = 0; i < n; ++i) {
            const float y = x[i] - mean;
            // A sample of exactly zero (digital silence) is on neither side.
            if (y != 0.0F && (y > 0.0F) != high) {
                if (s.sided) {
                    // Where the line between the two samples meets zero.
                    const double at = static_cast<double>(s.seen) + static_cast<double>(i) - 1 +
                                      static_cast<double>(previous / (previous - y));
                    edges.push_back(Edge{at, y > 0.0F});
                }
                high = y > 0.0F;
                s.sided = true;
            }
            previous = y != 0.0F ? y : previous;
        }
        s.previous = previous;
        s.high = high;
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

}  // namespace kelm
