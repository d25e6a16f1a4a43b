#include "tape/reading_choice.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tape/tape_copies.h"

namespace kelm {

namespace {

bool good(const ReadFile& f) {
    return f.found.fault == TapeFault::none;
}

bool from_halves(const ReadFile& f) {
    return f.kind == ReadingKind::halves;
}

bool overlaps(double from, double to, const ReadFile& f) {
    return f.found.seconds <= to && from <= f.out;
}

// The whole-cycle reading's file of a group whose cycles were the
// steadiest, among those that fit.
template <typename Fits>
const ReadFile* steadiest(const std::vector<ReadFile*>& group, Fits fits) {
    const ReadFile* best = nullptr;
    for (const ReadFile* f : group) {
        if (!from_halves(*f) && fits(*f) && (best == nullptr || f->spread < best->spread)) {
            best = f;
        }
    }
    return best;
}

// The group's files made one where they can be: the half-cycle reading's
// damaged file, or else the steadier whole-cycle one's, with the other
// readings' damaged files of the same file as its copies.
bool merge(const std::vector<ReadFile*>& group, FoundFile& merged) {
    const ReadFile* base = nullptr;
    for (const ReadFile* f : group) {
        if (from_halves(*f) && f->found.fault != TapeFault::fragment &&
            f->found.fault != TapeFault::no_header) {
            base = f;
            break;
        }
    }
    if (base == nullptr) {
        base = steadiest(group, [](const ReadFile&) { return true; });
    }
    if (base == nullptr) {
        return false;
    }
    std::vector<const ReadFile*> others;
    for (const ReadFile* f : group) {
        if (f != base && f->found.fault != TapeFault::fragment &&
            f->found.fault != TapeFault::no_header) {
            others.push_back(f);
        }
    }
    std::stable_sort(others.begin(), others.end(), [](const ReadFile* a, const ReadFile* b) {
        return from_halves(*a) != from_halves(*b) ? from_halves(*a) : a->spread < b->spread;
    });
    if (others.empty()) {
        return false;
    }
    TapeCopies copies;
    for (const ReadFile* f : others) {
        copies.damaged.push_back(f->found);
    }
    std::size_t used = 0;
    FoundFile mended;
    if (!mend_from_copies(copies, base->found, mended, used)) {
        return false;
    }
    mended.seconds = base->found.seconds;
    merged = std::move(mended);
    return true;
}

// The files that go out for a group of readings of one stretch of tape.
void choose(const std::vector<ReadFile*>& group, std::vector<FoundFile>& out) {
    const bool halves_good = std::any_of(
        group.begin(), group.end(), [](const ReadFile* f) { return from_halves(*f) && good(*f); });
    if (!halves_good) {
        if (const ReadFile* best = steadiest(group, good)) {
            out.push_back(best->found);
            return;
        }
        FoundFile merged;
        if (merge(group, merged)) {
            out.push_back(std::move(merged));
            return;
        }
    }
    bool any_halves = false;
    for (const ReadFile* f : group) {
        if (from_halves(*f)) {
            out.push_back(f->found);
            any_halves = true;
        }
    }
    if (!any_halves) {
        if (const ReadFile* best = steadiest(group, [](const ReadFile&) { return true; })) {
            out.push_back(best->found);
        }
    }
}

void remember_settled(ReadingChoice& choice, double from, double to) {
    const std::size_t at = choice.settled_count++ % settled_kept;
    choice.settled_from[at] = from;
    choice.settled_to[at] = to;
}

bool settled_already(const ReadingChoice& choice, const ReadFile& f) {
    const std::size_t kept = std::min(choice.settled_count, settled_kept);
    for (std::size_t k = 0; k < kept; ++k) {
        if (overlaps(choice.settled_from[k], choice.settled_to[k], f)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void offer_file(ReadingChoice& choice, ReadFile file) {
    if (!from_halves(file)) {
        if (file.found.fault == TapeFault::fragment || file.found.fault == TapeFault::no_header ||
            settled_already(choice, file)) {
            return;
        }
    } else if (!good(file) && settled_already(choice, file)) {
        // The stretch has gone out from a whole-cycle reading.
        return;
    }
    choice.pending.push_back(std::move(file));
}

void settle_files(ReadingChoice& choice, const std::array<ReadingState, reading_count>& states,
                  bool finished, std::vector<FoundFile>& out) {
    auto& pending = choice.pending;
    std::stable_sort(pending.begin(), pending.end(), [](const ReadFile& a, const ReadFile& b) {
        return a.found.seconds < b.found.seconds;
    });
    while (!pending.empty()) {
        // The first file and every reading that overlaps it, or overlaps
        // one that does.
        const double from = pending.front().found.seconds;
        double to = pending.front().out;
        std::vector<ReadFile*> group;
        for (ReadFile& f : pending) {
            if (f.found.seconds <= to) {
                group.push_back(&f);
                to = std::max(to, f.out);
            }
        }
        const auto any = [&group](bool (*test)(const ReadFile&)) {
            return std::any_of(group.begin(), group.end(),
                               [test](const ReadFile* f) { return test(*f); });
        };
        const bool halves_good = any([](const ReadFile& f) { return from_halves(f) && good(f); });
        const bool whole_good = any([](const ReadFile& f) { return !from_halves(f) && good(f); });
        if (!finished && !halves_good) {
            // A reading still inside this stretch may yet read it better.
            bool waits = false;
            for (std::size_t k = 0; k < reading_count; ++k) {
                const bool halves = k == static_cast<std::size_t>(ReadingKind::halves);
                waits =
                    waits || (states[k].busy && states[k].leader <= to && (halves || !whole_good));
            }
            if (waits) {
                return;
            }
        }
        choose(group, out);
        remember_settled(choice, from, to);
        std::vector<ReadFile> rest;
        for (ReadFile& f : pending) {
            if (std::find(group.begin(), group.end(), &f) == group.end()) {
                rest.push_back(std::move(f));
            }
        }
        pending = std::move(rest);
    }
}

bool choice_waiting(const ReadingChoice& choice) {
    return !choice.pending.empty();
}

double choice_first_seconds(const ReadingChoice& choice) {
    double first = std::numeric_limits<double>::infinity();
    for (const ReadFile& f : choice.pending) {
        first = std::min(first, f.found.seconds);
    }
    return first;
}

}  // namespace kelm
