#include "tape/conditioning.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

namespace kelm {

namespace {

// The bits' fundamentals lie near 0.9 and 1.9 kHz. The
// high-pass takes out DC, hum at 50 or 60 Hz and its first harmonics, and
// the slow droop that AC coupling leaves after a steady stretch; the
// low-pass some hiss above the edges.
constexpr double high_pass_hz = 200;
constexpr double low_pass_hz = 6000;
// A sample beyond this is not a number a recording holds (NaN, infinity).
constexpr float largest_sample = 1e6F;
// Samples are averaged in groups of a power of two (at most most_averaged)
// down to a rate of at least working_rate.
constexpr double working_rate = 22050;
// Level steps: a block lasts this long (so that step_window of them hold a
// whole long half-cycle at 40 % of the speed), and a step changes the level
// by this factor or more, and leaves at least 1 / most_step_gain of it.
constexpr double step_block_seconds = 0.0004;
constexpr float step_ratio = 3.0F;
constexpr float most_step_gain = 30.0F;

// Polynomials in 1/z, lowest power first.
template <std::size_t A, std::size_t B>
std::array<std::complex<double>, A + B - 1> times(const std::array<std::complex<double>, A>& a,
                                                  const std::array<std::complex<double>, B>& b) {
    std::array<std::complex<double>, A + B - 1> product{};
    for (std::size_t i = 0; i < A; ++i) {
        for (std::size_t k = 0; k < B; ++k) {
            product[i + k] += a[i] * b[k];
        }
    }
    return product;
}

// A sample that is not a number a recording holds (NaN fails every
// comparison, infinity this one) reads as silence.
float clean(float x) {
    return std::fabs(x) <= largest_sample ? x : 0.0F;
}

// The average of a group of factor cleaned samples, a pair at a time as
// whole groups are averaged, so that a group split between two calls gives
// the same working sample.
float group_average(std::array<float, most_averaged> group, std::size_t factor) {
    for (std::size_t width = factor; width > 1; width /= 2) {
        for (std::size_t n = 0; n < width / 2; ++n) {
            group[n] = (group[2 * n] + group[2 * n + 1]) * 0.5F;
        }
    }
    return group[0];
}

// Takes input samples (every stride-th of count) into the working samples
// of one stretch, averaged in groups of factor; returns how many it took,
// and sets made to the working samples now ready.
std::size_t average(Conditioner& c, const float* samples, std::size_t count, std::size_t stride,
                    std::size_t& made) {
    const std::size_t factor = c.working.factor;
    float* x = c.inputs.data() + filter_history + c.waiting;
    // The end of a group begun in the last call.
    std::size_t used = 0;
    made = 0;
    while (c.partial_count != 0 && used < count) {
        c.partial[c.partial_count] = clean(samples[used++ * stride]);
        if (++c.partial_count == factor) {
            x[made++] = group_average(c.partial, factor);
            c.partial_count = 0;
        }
    }
    // Whole groups, filter_stretch input samples at most at a time: the
    // samples cleaned and averaged a pair at a time (factor is a power of
    // two), from one buffer into another, each step a loop the compiler
    // vectorises.
    std::size_t groups = std::min((count - used) / factor, filter_stretch - made);
    while (groups > 0) {
        const std::size_t part = std::min(groups, filter_stretch / factor);
        const float* from = samples + used * stride;
        std::size_t width = part * factor;
        if (factor == 1) {
            for (std::size_t n = 0; n < width; ++n) {
                x[made + n] = clean(from[n * stride]);
            }
        } else {
            float* pairs = width == 2 * part ? x + made : c.scratch[0].data();
            width /= 2;
            if (stride == 1) {
                for (std::size_t n = 0; n < width; ++n) {
                    pairs[n] = (clean(from[2 * n]) + clean(from[2 * n + 1])) * 0.5F;
                }
            } else {
                for (std::size_t n = 0; n < width; ++n) {
                    pairs[n] =
                        (clean(from[2 * n * stride]) + clean(from[(2 * n + 1) * stride])) * 0.5F;
                }
            }
            for (std::size_t step = 1; width > part; ++step) {
                const float* in = c.scratch[(step + 1) % 2].data();
                float* out = width == 2 * part ? x + made : c.scratch[step % 2].data();
                width /= 2;
                for (std::size_t n = 0; n < width; ++n) {
                    out[n] = (in[2 * n] + in[2 * n + 1]) * 0.5F;
                }
            }
        }
        made += part;
        used += part * factor;
        groups -= part;
    }
    // The start of a group the next call ends.
    if (made < filter_stretch) {
        for (; used < count; ++used) {
            c.partial[c.partial_count++] = clean(samples[used * stride]);
        }
    }
    return used;
}

// Filters the working samples at buffer positions [from, to) into
// c.outputs (each after its history).
void filter(Conditioner& c, std::size_t from, std::size_t to) {
    const float* x = c.inputs.data() + filter_history;
    float* y = c.outputs.data() + filter_history;
    const auto& g = c.fir;
    const auto& e = c.feedback;
    // Written out so that the compiler computes four samples side by side:
    // the recursion looks back four at least. In one loop, the FIR's sums
    // fill the time each recursion step waits for the one before.
    for (std::size_t n = from; n < to; ++n) {
        const float* v = x + n;
        const float* out = y + n;  // the outputs before it lie before it in the buffer
        const float fir = ((g[0] * v[0] + g[1] * v[-1]) + (g[2] * v[-2] + g[3] * v[-3])) +
                          ((g[4] * v[-4] + g[5] * v[-5]) + (g[6] * v[-6] + g[7] * v[-7])) +
                          ((g[8] * v[-8] + g[9] * v[-9]) + (g[10] * v[-10] + g[11] * v[-11]));
        y[n] = fir - (e[0] * out[-4] + e[1] * out[-8] + e[2] * out[-12]);
    }
}

// From buffer position n on, the filter goes on as if the signal before it
// had had the step's level: its history of inputs scaled about the middle,
// of outputs (which hold no DC) as they are.
void take_step(Conditioner& c, std::size_t n, const LevelStep& step) {
    float* x = c.inputs.data() + n;
    float* y = c.outputs.data() + n;
    for (std::size_t k = 0; k < filter_history; ++k) {
        x[k] = step.middle + step.gain * (x[k] - step.middle);
        y[k] *= step.gain;
    }
}

// The first taken steps are behind the filter.
void taken_steps(Conditioner& c, std::size_t taken) {
    std::copy(c.steps.begin() + static_cast<std::ptrdiff_t>(taken),
              c.steps.begin() + static_cast<std::ptrdiff_t>(c.step_count), c.steps.begin());
    c.step_count -= taken;
}

// The first count samples waiting are filtered: keeps the history before
// the next, and the samples still waiting after it.
void keep_waiting(Conditioner& c, std::size_t count) {
    const std::size_t kept = filter_history + c.waiting - count;
    std::copy(c.inputs.begin() + static_cast<std::ptrdiff_t>(count),
              c.inputs.begin() + static_cast<std::ptrdiff_t>(count + kept), c.inputs.begin());
    for (std::size_t k = 0; k < filter_history; ++k) {
        const float in = c.inputs[k];
        c.inputs[k] = std::fabs(in) < tiny ? 0 : in;
    }
    c.waiting -= count;
    c.filtered += static_cast<std::int64_t>(count);
}

// Filters the first count samples waiting, through the steps found in
// them, and keeps the history for the next.
void filter_waiting(Conditioner& c, std::size_t count) {
    // The outputs before each step as they were: the step changes what the
    // filter goes on from, not what it gave out. (Not cleared: only those
    // of the steps taken are written and read.)
    std::array<std::array<float, filter_history>, most_steps> given;
    std::array<std::size_t, most_steps> given_at;  // in the buffer
    std::size_t from = 0;
    std::size_t taken = 0;
    for (; taken < c.step_count; ++taken) {
        const LevelStep& step = c.steps[taken];
        const std::int64_t at = step.at - c.filtered;
        if (at >= static_cast<std::int64_t>(count)) {
            break;
        }
        const std::size_t to =
            at < static_cast<std::int64_t>(from) ? from : static_cast<std::size_t>(at);
        filter(c, from, to);
        std::copy(c.outputs.begin() + static_cast<std::ptrdiff_t>(to),
                  c.outputs.begin() + static_cast<std::ptrdiff_t>(to + filter_history),
                  given[taken].begin());
        given_at[taken] = to;
        take_step(c, to, step);
        from = to;
    }
    filter(c, from, count);
    taken_steps(c, taken);
    for (std::size_t k = 0; k < filter_history; ++k) {
        const float out = c.outputs[count + k];
        c.outputs[k] = std::fabs(out) < tiny ? 0 : out;
    }
    keep_waiting(c, count);
    // The history kept (as the filter goes on from it), the outputs given
    // out as they were, the latest step's first: its outputs may hold an
    // earlier step's. Those before the stretch were given out already.
    for (std::size_t s = taken; s-- > 0;) {
        for (std::size_t k = 0; k < filter_history; ++k) {
            if (given_at[s] + k >= filter_history) {
                c.outputs[given_at[s] + k] = given[s][k];
            }
        }
    }
}

// Where the ring keeps the k-th oldest of the latest 2 * step_window blocks
// once blocks have been counted. (A ring rather than shifting, whose wide
// moves would wait on the narrow stores before them.)
std::size_t ring_slot(std::int64_t blocks, std::size_t k) {
    static_assert((2 * step_window & (2 * step_window - 1)) == 0, "a power of two");
    return (static_cast<std::size_t>(blocks) + k) % (2 * step_window);
}

// The lowest and highest of the step_window blocks up to the k-th oldest in
// the ring, kept with it, so that each boundary's check reads two windows
// rather than folding eight blocks. (Folds of values, not
// std::max_element: its branches on the signal are no pattern a predictor
// learns. The block first, as in widen. Inlined: it comes at every block.)
[[gnu::always_inline]] inline void take_window(Conditioner& c, std::size_t k) {
    const std::size_t first = k + 1 - step_window;
    float low = c.lows[ring_slot(c.blocks, first)];
    float high = c.highs[ring_slot(c.blocks, first)];
    for (std::size_t j = first + 1; j <= k; ++j) {
        low = std::min(c.lows[ring_slot(c.blocks, j)], low);
        high = std::max(c.highs[ring_slot(c.blocks, j)], high);
    }
    c.window_lows[ring_slot(c.blocks, k)] = low;
    c.window_highs[ring_slot(c.blocks, k)] = high;
}

// Whether the level drops at the boundary between the oldest step_window
// blocks kept and the newest (the boundary is block b), and if so, where.
// (Only drops: where the level rises again, the signal is large against
// the high-pass's answer to the step.)
void take_step_at(Conditioner& c, std::int64_t b, float middle, float before, float after);

// (Inlined: it comes at every block, and a step at few.)
[[gnu::always_inline]] inline void check_step(Conditioner& c, std::int64_t b) {
    const auto at_block = [&c](std::size_t k) { return ring_slot(c.blocks, k); };
    const float high = c.window_highs[at_block(step_window - 1)];
    const float low = c.window_lows[at_block(step_window - 1)];
    const float high_after = c.window_highs[at_block(2 * step_window - 1)];
    const float low_after = c.window_lows[at_block(2 * step_window - 1)];
    const float middle = (high + low) / 2;
    const float before = (high - low) / 2;
    const float after = std::max(high_after - middle, middle - low_after);
    // Only a signal that goes on about the same middle: a steady stretch
    // (the pause after the name) is no level of its own.
    if (!(before > tiny) || after * step_ratio > before || low_after > middle ||
        middle > high_after || c.step_count == most_steps) {
        return;
    }
    take_step_at(c, b, middle, before, after);
}

// The level drops at the boundary at block b: where, and the step taken.
void take_step_at(Conditioner& c, std::int64_t b, float middle, float before, float after) {
    const auto at_block = [&c](std::size_t k) { return ring_slot(c.blocks, k); };
    // The drop lies in the block before the boundary (the blocks after it
    // would otherwise have been all low one boundary sooner), after its last
    // sample at the old level.
    const float between = std::sqrt(before * std::max(after, before / 100));
    const auto block = static_cast<std::int64_t>(c.block);
    const std::int64_t boundary = b * block;
    const float* x = c.inputs.data() + filter_history;
    const auto sample = [&c, x](std::int64_t n) { return x[n - c.filtered]; };
    std::int64_t at = boundary - block;
    for (std::int64_t n = boundary - 1; n >= boundary - block; --n) {
        if (std::fabs(sample(n) - middle) > between) {
            at = n + 1;
            break;
        }
    }
    if (c.step_count > 0 && at <= c.steps[c.step_count - 1].at) {
        return;
    }
    // A drop into silence keeps a little of the high-pass's answer: the
    // signal's last swing back to zero still ends its last half-cycle.
    const float gain = std::max(after / before, 1 / most_step_gain);
    c.steps[c.step_count++] = LevelStep{at, gain, middle};
    // The blocks before the drop as the filter will now take them; the one
    // it lies in from its samples.
    for (std::size_t k = 0; k < 2 * step_window; ++k) {
        const std::size_t slot = at_block(k);
        const std::int64_t start =
            (b - static_cast<std::int64_t>(step_window) + static_cast<std::int64_t>(k)) * block;
        if (start + block <= at) {
            c.lows[slot] = middle + gain * (c.lows[slot] - middle);
            c.highs[slot] = middle + gain * (c.highs[slot] - middle);
        } else if (start < at) {
            float lowest = std::numeric_limits<float>::max();
            float highest = -lowest;
            for (std::int64_t n = start; n < start + block; ++n) {
                const float v = n < at ? middle + gain * (sample(n) - middle) : sample(n);
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
            c.lows[slot] = lowest;
            c.highs[slot] = highest;
        }
    }
    for (std::size_t k = step_window - 1; k < 2 * step_window; ++k) {
        take_window(c, k);
    }
}

// Takes a whole block's lowest and highest sample into the ring, and looks
// for a step at the boundary whose blocks after it are now all in.
void add_block(Conditioner& c, float low, float high) {
    // In the oldest one's slot.
    c.lows[ring_slot(c.blocks, 0)] = low;
    c.highs[ring_slot(c.blocks, 0)] = high;
    ++c.blocks;
    if (c.blocks >= static_cast<std::int64_t>(step_window)) {
        take_window(c, 2 * step_window - 1);
    }
    if (c.blocks >= static_cast<std::int64_t>(2 * step_window)) {
        check_step(c, c.blocks - static_cast<std::int64_t>(step_window));
    }
}

// Widens [low, high] to take in the count samples from x. (The sample
// first: of two equal, the sample is kept, which spares a copy a sample;
// only zeros of either sign are equal and differ, and no use of the level
// tells them apart.)
void widen(const float* x, std::size_t count, float& low, float& high) {
    for (std::size_t k = 0; k < count; ++k) {
        low = std::min(x[k], low);
        high = std::max(x[k], high);
    }
}

// Takes the made new samples waiting into the blocks' levels.
void find_steps(Conditioner& c, std::size_t made) {
    const float* x = c.inputs.data() + filter_history + c.waiting;
    const std::size_t block = c.block;
    std::size_t n = 0;
    // The end of a block begun in the last call.
    if (c.block_filled > 0) {
        n = std::min(made, block - c.block_filled);
        widen(x, n, c.block_low, c.block_high);
        c.block_filled += n;
        if (c.block_filled < block) {
            return;
        }
        c.block_filled = 0;
        add_block(c, c.block_low, c.block_high);
    }
    // Whole blocks, each from its own samples alone (so that one block's
    // comparisons need not wait for the last block's).
    for (; made - n >= block; n += block) {
        float low = x[n];
        float high = x[n];
        widen(x + n + 1, block - 1, low, high);
        add_block(c, low, high);
    }
    // The start of the next.
    if (n < made) {
        c.block_low = x[n];
        c.block_high = x[n];
        widen(x + n + 1, made - n - 1, c.block_low, c.block_high);
        c.block_filled = made - n;
    }
}

}  // namespace

void start_conditioner(Conditioner& c, double rate) {
    // (Field by field: a whole Conditioner{} would be a large temporary on
    // the stack, which is small in a browser.)
    c.partial.fill(0);
    c.partial_count = 0;
    c.inputs.fill(0);
    c.outputs.fill(0);
    c.waiting = 0;
    c.filtered = 0;
    c.block_filled = 0;
    c.block_low = 0;
    c.block_high = 0;
    c.lows.fill(0);
    c.highs.fill(0);
    c.window_lows.fill(0);
    c.window_highs.fill(0);
    c.blocks = 0;
    c.step_count = 0;
    // Halved while it stays above the working rate.
    WorkingRate& working = c.working;
    working.factor = 1;
    while (rate / static_cast<double>(2 * working.factor) >= working_rate &&
           working.factor < most_averaged) {
        working.factor *= 2;
    }
    working.scale = 1.0F / static_cast<float>(working.factor);
    working.position_scale = static_cast<double>(working.factor);
    working.position_offset = (working.position_scale - 1) / 2;
    const double work = rate / static_cast<double>(working.factor);
    c.block = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::lround(step_block_seconds * work)), 2, most_step_block);
    c.lag = (step_window + 1) * c.block;
    const double two_pi = 2 * 3.14159265358979323846;
    // The bilinear transform of a Butterworth pair of poles.
    const double w = two_pi * high_pass_hz / work;
    const double alpha = std::sin(w) / (2 * std::sqrt(0.5));
    const double a0 = 1 + alpha;
    const double b0 = (1 + std::cos(w)) / 2 / a0;
    const double a1 = -2 * std::cos(w) / a0;
    const double a2 = (1 - alpha) / a0;
    // At low rates the rate itself limits the band, and a filter would shift
    // each edge by how far the samples before it had settled. (Recordings
    // averaged down keep it, with the same time constant.)
    const double gain = rate < 4 * low_pass_hz ? 1.0 : 1 - std::exp(-two_pi * low_pass_hz / work);
    // The filter's poles: the high-pass pair and the low-pass one.
    using Complex = std::complex<double>;
    const Complex root = std::sqrt(Complex(a1 * a1 - 4 * a2));
    const std::array<Complex, 3> poles{(-a1 + root) / 2.0, (-a1 - root) / 2.0, Complex(1 - gain)};
    // Each pole p: 1 / (1 - p/z) = (1 + p/z + p^2/z^2 + p^3/z^3) / (1 - p^4/z^4).
    // Numerator and denominator both multiplied by the first factors, the
    // recursion looks back only 4, 8 and 12 samples; the poles stay where
    // they were, so it is as stable as the filter itself.
    std::array<std::array<Complex, filter_lookahead>, 3> ahead{};
    std::array<std::array<Complex, 2>, 3> back{};
    for (std::size_t k = 0; k < poles.size(); ++k) {
        Complex power = 1;  // by multiplication: std::pow(0, 0) is no number
        for (std::size_t n = 0; n < filter_lookahead; ++n) {
            ahead[k][n] = power;
            power *= poles[k];
        }
        back[k] = {1.0, -power};
    }
    // The high-pass's zeros, both at DC.
    const std::array<Complex, 3> zeros{gain * b0, -2 * gain * b0, gain * b0};
    const auto fir = times(times(times(zeros, ahead[0]), ahead[1]), ahead[2]);
    static_assert(fir.size() == filter_taps);
    for (std::size_t n = 0; n < filter_taps; ++n) {
        c.fir[n] = static_cast<float>(fir[n].real());
    }
    const auto feedback = times(times(back[0], back[1]), back[2]);
    for (std::size_t n = 0; n < c.feedback.size(); ++n) {
        c.feedback[n] = static_cast<float>(feedback[n + 1].real());
    }
}

Conditioned condition_stretch(Conditioner& c, const float* samples, std::size_t count,
                              std::size_t stride) {
    std::size_t averaged = 0;
    Conditioned stretch;
    stretch.used = average(c, samples, count, stride, averaged);
    find_steps(c, averaged);
    c.waiting += averaged;
    stretch.made = c.waiting > c.lag ? c.waiting - c.lag : 0;
    filter_waiting(c, stretch.made);
    return stretch;
}

std::size_t flush_conditioner(Conditioner& c) {
    const std::size_t count = c.waiting;
    filter_waiting(c, count);
    return count;
}

const float* conditioned_samples(const Conditioner& c) {
    return c.outputs.data() + filter_history;
}

double input_position(const WorkingRate& working, double n) {
    return n * working.position_scale + working.position_offset;
}

}  // namespace kelm
